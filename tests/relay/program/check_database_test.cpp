// What the commands say about a database in a PostgreSQL server.
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "relay/program/backup/command.h"
#include "relay/program/check/checks.h"
#include "relay/program/findings_text.h"
#include "relay/storage/schema.h"
#include "relay/storage/store.h"
#include "relay/storage/test_database.h"
#include "support/temp_folder.h"

namespace vlk::relay {
namespace {

class CheckDatabaseTest : public testing::Test {
 protected:
  std::string found() {
    Findings findings;
    check_database(options_, findings);
    return text_of(findings);
  }

  vantelink_test::TempFolder folder_;
  Options options_;
};

TEST_F(CheckDatabaseTest, ServerThatIsNotThereIsNamedWithoutThePassword) {
  options_.database = "postgresql://somebody:hidden@127.0.0.1:1/relay";
  const std::string none = found();
  EXPECT_TRUE(
      none.starts_with("wrong: the database postgresql://somebody:...@127.0.0.1:1/relay cannot be used: "))
      << none;
  EXPECT_EQ(none.find("hidden"), std::string::npos) << none;
}

TEST_F(CheckDatabaseTest, BackupAndRestoreAreForFiles) {
  options_.database = "postgresql://somebody@127.0.0.1:1/relay";
  EXPECT_THROW(backup_command(options_, std::cout), std::runtime_error);
  EXPECT_THROW(restore_command(options_, std::cout), std::runtime_error);
}

TEST_F(CheckDatabaseTest, DatabaseOfAServerIsJudged) {
  if (!uses_postgresql()) GTEST_SKIP() << "This test needs a PostgreSQL server.";
  options_.database = database_in(folder_.path());
  EXPECT_TRUE(found().starts_with("ok: the database ")) << "empty: " << found();
  Store(options_.database).add_user("ada", "hash");
  EXPECT_TRUE(found().starts_with("ok: the database ")) << found();
  Store(options_.database).database().engine().set_version(kSchemaVersion + 1);
  EXPECT_TRUE(found().starts_with("wrong: the database was written by a newer version")) << found();
}

}  // namespace
}  // namespace vlk::relay
