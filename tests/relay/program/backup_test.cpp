// Backups, and their restoring into data folders.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "relay/program/backup/command.h"
#include "relay/program/backup_fixture.h"
#include "support/waiting.h"

namespace vlk::relay {
namespace {

namespace fs = std::filesystem;

TEST_F(BackupTest, RestoredFolderHasTheSameStateAndKeysAndNoLogIns) {
  change(
      data_ + "/relay.db",
      "INSERT INTO logins(token_hash, person, stage, created_at, last_used, expires_at, idle_limit, address) "
      "VALUES(x'01', 1, 'full', 1, 1, 9999999999, 0, '')");
  const BackupMade made = backup();
  EXPECT_EQ(text_of(made.counts), "0 machines, 3 people, 3 rows of the trail");
  EXPECT_EQ(made.bytes, fs::file_size(file_));
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const BackupRestored restored = restore(other_);
  EXPECT_EQ(restored.counts.people, 3);
  EXPECT_EQ(restored.kept, "");
  for (const SmallFile& small : kSmallFiles) {
    const fs::path file = fs::path(other_) / small.name;
    EXPECT_EQ(bytes_of(file), bytes_of(fs::path(data_) / small.name));
    EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), small.mode) << small.name;
  }
  EXPECT_EQ(number_in(data_, "SELECT count(*) FROM logins"), 1);
  EXPECT_EQ(number_in(other_, "SELECT count(*) FROM logins"), 0);
  EXPECT_EQ(number_in(other_, "SELECT count(*) FROM people"), 3);
  EXPECT_EQ(number_in(other_, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'backup_f%'"), 0);
  EXPECT_EQ(bytes_of(fs::path(other_) / "relay.db").find("PRIVATE KEY"), std::string::npos);
  const TrailVerdict verdict =
      verify_database(other_ + "/relay.db", read_trail_public_key(other_ + "/trail-key.pub"));
  EXPECT_TRUE(verdict.intact) << verdict.problem;
}

TEST_F(BackupTest, TrailHasARowForABackupAndForARestore) {
  static_cast<void>(backup());
  EXPECT_EQ(number_in(data_, "SELECT id FROM trail WHERE code = 'backup.made' AND actor = '(command line)'"),
            4);
  static_cast<void>(restore(other_));
  EXPECT_EQ(number_in(other_, "SELECT id FROM trail WHERE code = 'backup.restored'"), 4);
}

TEST_F(BackupTest, BackupIsOneFileAndReplacesAnOlderOne) {
  static_cast<void>(backup());
  change(data_ + "/relay.db", "DELETE FROM people WHERE name = 'carla'");
  EXPECT_EQ(backup().counts.people, 2);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_.path()))
    names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"data", "relay.backup"}));
}

TEST_F(BackupTest, CommandsNameTheServersToolsForADatabaseThatIsNotAFile) {
  Options options;
  options.data = data_;
  options.file = file_;
  options.database = "postgresql://relay:secret@db.example/vantelink";
  for (const auto command : {backup_command, restore_command}) {
    std::ostringstream out;
    try {
      command(options, out);
      ADD_FAILURE() << out.str();
    } catch (const std::runtime_error& error) {
      const std::string sentence = error.what();
      EXPECT_NE(sentence.find("pg_dump"), std::string::npos) << sentence;
      EXPECT_NE(sentence.find(data_), std::string::npos) << sentence;
      EXPECT_EQ(sentence.find("secret"), std::string::npos) << sentence;
    }
  }
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(BackupTest, FileThatIsNoBackupIsNotReplaced) {
  folder_.write("relay.backup", "a diary");
  EXPECT_THROW(static_cast<void>(backup()), std::runtime_error);
  EXPECT_EQ(folder_.read("relay.backup"), "a diary");
  EXPECT_THROW(static_cast<void>(make_backup(DataFolder(data_), data_ + "/relay.db")), std::runtime_error);
  EXPECT_EQ(number_in(data_, "SELECT count(*) FROM people"), 3);
}

TEST_F(BackupTest, LeftoverOfABackupThatWasCutOffDoesNotMatter) {
  folder_.write("relay.backup.new", std::string(100'000, 'x'));
  EXPECT_EQ(backup().counts.people, 3);
  EXPECT_FALSE(fs::exists(file_ + ".new"));
}

TEST_F(BackupTest, SecondBackupToTheSameFileIsRefusedMeanwhile) {
  const auto lock = FileLock::take_or_make(file_ + ".new", FileLock::Mode::Exclusive);
  EXPECT_THROW(static_cast<void>(backup()), std::runtime_error);
  EXPECT_TRUE(fs::exists(file_ + ".new")) << "the draft belongs to the other backup";
}

TEST_F(BackupTest, CopyHasTheStateOfItsBeginAlthoughAnotherConnectionWrites) {
  const std::string file = data_ + "/relay.db";
  change(file, "CREATE TABLE ballast(content BLOB); INSERT INTO ballast VALUES(zeroblob(8000000))");
  Database writer(file);
  Database source(file);
  folder_.write("copy", "");
  Database copy = Database::draft(folder_.path() / "copy");
  int pauses = 0;
  source.copy_to(copy, [&] {
    const std::string name = "person " + std::to_string(++pauses);
    writer.execute(
        ("INSERT INTO people(name, password, role, created_at) VALUES('" + name + "', '', 'auditor', 1)")
            .c_str());
    // A copy that began again after each write would never end.
    if (pauses > 100) throw std::runtime_error("the copy does not end");
  });
  EXPECT_GT(pauses, 5);
  Statement count(copy, "SELECT count(*) FROM people");
  EXPECT_TRUE(count.step());
  EXPECT_EQ(count.number(0), 3);
  EXPECT_EQ(number_in(data_, "SELECT count(*) FROM people"), 3 + pauses);
}

TEST_F(BackupTest, BackupsDuringWritesAreWhole) {
  std::atomic<bool> end = false;
  std::atomic<int> written = 0;
  std::thread writer([&] {
    Store store(data_ + "/relay.db");
    while (!end) {
      store.add_user("writer " + std::to_string(++written), "hash");
      // Like the relay, the writer leaves gaps in which others can write.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  for (int i = 0; i < 3; ++i) {
    const int before = written;
    EXPECT_TRUE(vantelink_test::eventually([&] { return written > before + 5; })) << "the writer is held up";
    EXPECT_GE(backup().counts.people, 3 + before);
  }
  end = true;
  writer.join();
  EXPECT_EQ(restore(other_).kept, "");
}

TEST_F(BackupTest, FolderWithADatabaseIsRefusedWithoutReplace) {
  static_cast<void>(backup());
  expect_refused(data_, "with --replace", false);
}

TEST_F(BackupTest, ReplacedDataAreKept) {
  static_cast<void>(backup());
  change(data_ + "/relay.db", "DELETE FROM people WHERE name = 'carla'");
  folder_.write("data/first-password", "old");
  const std::string key = bytes_of(data_ + "/trail-key.pem");
  const BackupRestored restored = restore(data_, true);
  EXPECT_EQ(number_in(data_, "SELECT count(*) FROM people"), 3);
  EXPECT_EQ(number_in(restored.kept, "SELECT count(*) FROM people"), 2);
  EXPECT_EQ(bytes_of(restored.kept + "/trail-key.pem"), key);
  EXPECT_EQ(bytes_of(restored.kept + "/first-password"), "old");
  EXPECT_FALSE(fs::exists(data_ + "/first-password"));
  EXPECT_NE(restore(data_, true).kept, restored.kept);
}

TEST_F(BackupTest, TruncatedBackupsAreRefused) {
  static_cast<void>(backup());
  const std::string whole = folder_.read("relay.backup");
  for (int i = 0; i < 24; ++i) {
    folder_.write("relay.backup", whole.substr(0, whole.size() * static_cast<unsigned>(i) / 24));
    expect_refused(data_, "relay.backup");
  }
  folder_.write("relay.backup", whole.substr(0, whole.size() - 1));
  expect_refused(data_, "relay.backup");
}

TEST_F(BackupTest, GarbageIsRefused) {
  static_cast<void>(backup());
  const std::string whole = folder_.read("relay.backup");
  folder_.write("relay.backup", std::string(50'000, '\xa5'));
  expect_refused(data_, "is not a backup of the relay");
  folder_.write("relay.backup", bytes_of(data_ + "/relay.db"));
  expect_refused(data_, "is not a backup of the relay");
  // The header is whole, and all pages after the first are not.
  folder_.write("relay.backup", whole.substr(0, 4096) + std::string(whole.size() - 4096, '\xa5'));
  expect_refused(data_, "was not restored, and the data are as they were");
  fs::remove(file_);
  expect_refused(data_, "is not a file");
  fs::create_directory(file_);
  expect_refused(data_, "is not a file");
}

TEST_F(BackupTest, BackupsOfANewerRelayAreRefused) {
  static_cast<void>(backup());
  change(file_, "PRAGMA user_version = 99");
  expect_refused(data_, "a newer version of the relay");
}

TEST_F(BackupTest, BackupsWithAChangedTrailAreRefused) {
  static_cast<void>(backup());
  change(file_, "DROP TRIGGER trail_changed; UPDATE trail SET actor = 'eve' WHERE id = 2");
  expect_refused(data_, "audit trail was touched: Row 2");
}

TEST_F(BackupTest, BackupsWithOtherFilesOrKeysAreRefused) {
  static_cast<void>(backup());
  const std::string whole = folder_.read("relay.backup");
  change(file_, "INSERT INTO backup_files VALUES('../evil', x'01')");
  expect_refused(data_, "a file that no backup has");
  folder_.write("relay.backup", whole);
  change(file_,
         "UPDATE backup_files SET content = (SELECT content FROM backup_files WHERE name = 'relay-key.pem') "
         "WHERE name = 'trail-key.pem'");
  expect_refused(data_, "not an Ed25519 key");
}

TEST_F(BackupTest, DatabaseWhoseTrailWasTouchedIsNotBackedUp) {
  static_cast<void>(backup());
  const std::string whole = folder_.read("relay.backup");
  change(data_ + "/relay.db", "DROP TRIGGER trail_changed; UPDATE trail SET actor = 'eve' WHERE id = 1");
  EXPECT_THROW(static_cast<void>(backup()), std::runtime_error);
  EXPECT_EQ(folder_.read("relay.backup"), whole);
  EXPECT_FALSE(fs::exists(file_ + ".new"));
}

TEST_F(BackupTest, LocksKeepASecondRelayAndARestoreOut) {
  static_cast<void>(backup());
  const DataFolder used(data_);
  const FileLock relay = claim_for_relay(data_);
  EXPECT_THROW(static_cast<void>(claim_for_relay(data_)), std::runtime_error);
  EXPECT_THROW(DataFolder(data_, FileLock::Mode::Exclusive), std::runtime_error);
  EXPECT_NO_THROW(DataFolder{data_});
  EXPECT_EQ(relay_of(data_), ::getpid());
  const DataFolder restoring(other_, FileLock::Mode::Exclusive);
  EXPECT_THROW(DataFolder{other_}, std::runtime_error);
}

}  // namespace
}  // namespace vlk::relay
