// What is particular to PostgreSQL: its connection, its texts, and the order of transactions of several
// relays.
#include "relay/storage/engine/postgres.h"

#include <poll.h>

#include <array>
#include <fstream>
#include <future>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "relay/storage/cluster/relay_store.h"
#include "relay/storage/machines/machine_store.h"
#include "relay/storage/people/access_store.h"
#include "relay/storage/store.h"
#include "relay/storage/test_database.h"
#include "support/temp_folder.h"

namespace vlk::relay {
namespace {

class PostgresTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!uses_postgresql()) GTEST_SKIP() << "This test needs a PostgreSQL server.";
    address_ = database_in(folder_.path());
    store_ = std::make_unique<Store>(address_);
  }
  Database& database() { return store_->database(); }
  // Ends the connection of the store from the server's side.
  void cut() {
    Statement pid(database(), "SELECT pg_backend_pid()");
    ASSERT_TRUE(pid.step());
    Database other(address_);
    Statement(other, "SELECT pg_terminate_backend(?)").bind(pid.number(0)).run();
  }
  std::int64_t count(const char* query) {
    Database other(address_);
    Statement statement(other, query);
    return statement.step() ? statement.number(0) : -1;
  }

  vantelink_test::TempFolder folder_;
  std::string address_;
  std::unique_ptr<Store> store_;
};

TEST_F(PostgresTest, BytesAndTextsComeBackAsTheyWereStored) {
  Bytes bytes;
  for (int i = 0; i < 256; ++i)
    bytes.push_back(static_cast<std::uint8_t>(i));
  Statement query(database(), "SELECT ?::bytea, ?::text, ?::text, ?::bigint, ?::bytea");
  query.bind(bytes).bind("Þórður 'quoted' \\ $1 \n").bind_null().bind(std::int64_t{-1} << 62).bind(Bytes());
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.bytes(0), bytes);
  EXPECT_EQ(query.text(1), "Þórður 'quoted' \\ $1 \n");
  EXPECT_TRUE(query.is_null(2));
  EXPECT_EQ(query.text(2), "");
  EXPECT_EQ(query.number(2), 0);
  EXPECT_EQ(query.number(3), std::int64_t{-1} << 62);
  EXPECT_FALSE(query.is_null(4));
  EXPECT_FALSE(query.step());
}

TEST_F(PostgresTest, TextThatTheServerCannotStoreFailsAlone) {
  Transaction transaction(database());
  const std::string text("a\0b", 3);
  EXPECT_THROW(store_setting(database(), {"key", text}), DatabaseError);
  store_setting(database(), {"key", "whole"});
  transaction.commit();
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE value = 'whole'"), 1);
}

TEST_F(PostgresTest, CommitAfterAFailedStatementFails) {
  Transaction transaction(database());
  store_setting(database(), {"key", "value"});
  EXPECT_THROW(database().execute("SELECT * FROM nothing"), DatabaseError);
  EXPECT_THROW(transaction.commit(), DatabaseError);
}

TEST_F(PostgresTest, TransactionsOfTwoRelaysDoNotOverlap) {
  auto first = std::make_unique<Transaction>(database());
  auto second = std::async(std::launch::async, [&] {
    Store other(address_);  // waits too, since it looks whether the tables are there
    return load_settings(other.database()).size();
  });
  store_setting(database(), {"a", "1"});
  // The other one waits for the lock that this transaction holds.
  while (count("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted") == 0)
    std::this_thread::yield();
  store_setting(database(), {"b", "1"});
  first->commit();
  EXPECT_EQ(second.get(), 2u);
}

TEST_F(PostgresTest, ChangeOfAnotherConnectionIsSeenAndAnOwnOneIsNot) {
  Engine& engine = database().engine();
  (void)engine.changed_elsewhere();
  store_setting(database(), {"own", ""});
  EXPECT_FALSE(engine.changed_elsewhere());
  Store other(address_);
  add_machine(other.database(), {.id = "m"});
  const auto wait_for_news = [&] {
    while (!engine.changed_elsewhere())
      std::this_thread::yield();
  };
  wait_for_news();
  EXPECT_FALSE(engine.changed_elsewhere());
  touch_machines(other.database(), {"m"}, 5);
  EXPECT_FALSE(engine.changed_elsewhere()) << "the time \"last seen\" is not reported";
  rename_machine(other.database(), "m", "name");
  wait_for_news();
}

TEST_F(PostgresTest, TransactionThatDoesNotGetTheLockLeavesTheConnectionUsable) {
  Database other(address_);
  other.engine().begin_writing();
  database().execute("SET lock_timeout = '20ms'");
  EXPECT_THROW(database().engine().begin_writing(), DatabaseError);
  EXPECT_FALSE(database().engine().in_transaction());
  other.engine().commit();
  Transaction transaction(database());
  store_setting(database(), {"a", ""});
  transaction.commit();
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 1);
}

// Each change lets all other relays read everything again.
TEST_F(PostgresTest, NoteOfLifeIsNoChange) {
  Store other(address_);
  RelayRow relay{join_relays(other.database(), "north", "https://north.example"), "north", {}, false};
  Engine& engine = database().engine();
  (void)engine.changed_elsewhere();
  EXPECT_TRUE(note_life(other.database(), relay));
  EXPECT_TRUE(remove_silent_relays(other.database(), 60).empty());
  // The server delivers in order: with the report that is waited for, an earlier one would be there too.
  store_presence(other.database(), relay.id, {"m"}, {});
  while (engine.take_reports().empty())
    std::this_thread::yield();
  EXPECT_FALSE(engine.changed_elsewhere());
  relay.draining = true;
  EXPECT_TRUE(note_life(other.database(), relay));
  while (!engine.changed_elsewhere())
    std::this_thread::yield();
  EXPECT_EQ(load_relays(other.database()).at(0).draining, true);
  EXPECT_EQ(remove_silent_relays(other.database(), -60), std::vector<std::string>{"north"});
}

TEST_F(PostgresTest, LostConnectionIsReportedAndConnectsAgain) {
  Engine& engine = database().engine();
  (void)engine.changed_elsewhere();
  cut();
  EXPECT_THROW(store_setting(database(), {"a", ""}), DatabaseLost);
  EXPECT_TRUE(engine.lost());
  EXPECT_THROW(store_setting(database(), {"a", ""}), DatabaseLost);
  engine.reconnect();
  EXPECT_FALSE(engine.lost());
  EXPECT_TRUE(engine.changed_elsewhere()) << "what was changed meanwhile is unknown";
  store_setting(database(), {"a", ""});
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 1);
}

TEST_F(PostgresTest, LossWithinATransactionStoresNothing) {
  {
    Transaction transaction(database());
    store_setting(database(), {"a", ""});
    cut();
    EXPECT_THROW(transaction.commit(), DatabaseLost);
  }
  EXPECT_FALSE(database().engine().in_transaction());
  database().engine().reconnect();
  EXPECT_FALSE(database().engine().last_commit_stored());
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 0);
}

// Passes a connection on to a server, which it cuts in place of the answer to a COMMIT, and the next one to
// the same or another server.
class CuttingProxy {
 public:
  CuttingProxy(unsigned short first, unsigned short second)
      : thread_([this, first, second] {
          pass_on(first, true);
          pass_on(second, false);
        }) {}
  ~CuttingProxy() { thread_.join(); }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;
  [[nodiscard]] unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  using tcp = boost::asio::ip::tcp;
  void pass_on(unsigned short port, bool cuts) {
    tcp::socket client = acceptor_.accept();
    tcp::socket server(io_);
    server.connect({boost::asio::ip::address_v4::loopback(), port});
    bool commits = false;
    std::array<char, 65536> buffer{};
    boost::system::error_code error;
    while (!error) {
      pollfd ends[] = {{client.native_handle(), POLLIN, 0}, {server.native_handle(), POLLIN, 0}};
      ::poll(ends, 2, -1);
      const bool asks = ends[0].revents != 0;
      const std::size_t size = (asks ? client : server).read_some(boost::asio::buffer(buffer), error);
      if (asks && std::string_view(buffer.data(), size).find("COMMIT") != std::string_view::npos)
        commits = true;
      if (error || (!asks && commits && cuts)) return;
      boost::asio::write(asks ? server : client, boost::asio::buffer(buffer.data(), size), error);
    }
  }

  boost::asio::io_context io_;
  tcp::acceptor acceptor_{io_, {boost::asio::ip::address_v4::loopback(), 0}};
  std::thread thread_;
};

// The port in an address, and the address with another one.
unsigned short port_in(const std::string& address) {
  const std::size_t colon = address.rfind(':');
  return static_cast<unsigned short>(std::stoi(address.substr(colon + 1)));
}
std::string with_port(const std::string& address, unsigned short port) {
  const std::size_t colon = address.rfind(':');
  return address.substr(0, colon + 1) + std::to_string(port) + address.substr(address.find('/', colon));
}

TEST_F(PostgresTest, TransactionWhoseAnswerIsLostIsKnownToBeStored) {
  const unsigned short port = port_in(address_);
  CuttingProxy proxy(port, port);
  Database other(with_port(address_, proxy.port()));
  other.engine().begin_writing();
  store_setting(other, {"a", ""});
  EXPECT_THROW(other.engine().commit(), DatabaseLost);
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 1);
  other.engine().reconnect();
  EXPECT_TRUE(other.engine().last_commit_stored());
}

// A server that has taken the place of another one without its last transactions has not given their numbers
// yet.
TEST_F(PostgresTest, TransactionThatTheNextServerDoesNotKnowIsNotStored) {
  const vantelink_test::TempFolder folder;
  ASSERT_TRUE(run_test_server("start", folder.path()));
  std::ifstream file(folder.path() / "url");
  std::string next;
  std::getline(file, next);
  database().execute("CREATE TABLE numbers(x INTEGER)");
  for (int i = 0; i < 300; ++i)  // more transactions than a new server has had
    database().execute("INSERT INTO numbers VALUES(1)");
  {
    CuttingProxy proxy(port_in(address_), port_in(next));
    Database other(with_port(address_, proxy.port()));
    other.engine().begin_writing();
    store_setting(other, {"a", ""});
    EXPECT_THROW(other.engine().commit(), DatabaseLost);
    other.engine().reconnect();
    EXPECT_FALSE(other.engine().last_commit_stored());
  }
  EXPECT_TRUE(run_test_server("stop", folder.path()));
}

TEST_F(PostgresTest, ServerThatIsNotThereIsNamedWithoutThePassword) {
  try {
    const Database database("postgresql://somebody:hidden@127.0.0.1:1/db?sslpassword=hidden");
    FAIL() << "there is no server";
  } catch (const DatabaseError& failure) {
    const std::string text = failure.what();
    EXPECT_NE(text.find("postgresql://somebody:...@127.0.0.1:1/db"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
  }
}

TEST(DatabaseAddress, PasswordsAreNotShown) {
  EXPECT_EQ(shown_address("/data/relay.db"), "/data/relay.db");
  EXPECT_EQ(shown_address("postgresql://h/d"), "postgresql://h/d");
  EXPECT_EQ(shown_address("postgresql://u@h:5432/d?x=1"), "postgresql://u@h:5432/d");
  EXPECT_EQ(shown_address("postgres://u:p@s@h:5432/d"), "postgres://u:...@h:5432/d");
  EXPECT_EQ(shown_address("postgresql://u:p/q@h/d"), "postgresql://u:...@h/d");
}

}  // namespace
}  // namespace vlk::relay
