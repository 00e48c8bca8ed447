// SPDX-License-Identifier: MIT
// The home folder and working directory as every layer finds them.
#include "base/process_directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace tavolo {
namespace {

TEST(HomeDirectory, HomeWhenSetAndNotEmptyElseThePasswordDatabase) {
  struct Case {
    const char* name;
    const char* home_variable;
    std::optional<std::string> password_home;
    std::optional<std::string> expected;
    bool asks_the_database;
  };
  const Case cases[] = {
      {"HOME set", "/home/ana", "/pw", "/home/ana", false},
      {"HOME not absolute is still HOME", "ana", "/pw", "ana", false},
      {"HOME empty", "", "/pw", "/pw", true},
      {"HOME unset", nullptr, "/pw", "/pw", true},
      {"nothing anywhere", nullptr, std::nullopt, std::nullopt, true},
      {"an empty database entry counts as none", "", "", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    // The lookup is passed as a callable so that the test can see whether it ran: a non-empty HOME
    // must be answered without asking the database.
    const auto home = home_directory_from(c.home_variable, [&] {
      asked = true;
      return c.password_home;
    });
    EXPECT_EQ(home, c.expected);
    EXPECT_EQ(asked, c.asks_the_database);
  }
}

// GLib's g_get_home_dir() keeps its first answer; ours follows HOME as it is now.
TEST(HomeDirectory, TheProcessesOwnFollowsHomeAsItIsNow) {
  const char* saved = std::getenv("HOME");
  // Copied into a string because the setenv() calls below may invalidate the pointer from
  // getenv().
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("HOME", "/first", 1);
  EXPECT_EQ(home_directory(), "/first");
  setenv("HOME", "/second", 1);
  EXPECT_EQ(home_directory(), "/second");
  unsetenv("HOME");
  // The account's home differs between machines, so the expectation is the database's own answer
  // rather than a fixed path.
  EXPECT_EQ(home_directory(), password_database_home());
  // If HOME was unset at the start, the unsetenv() above has already restored that state.
  if (before) setenv("HOME", before->c_str(), 1);
}

// Each case enters a folder below a fresh temporary root and reads the working directory there.
class WorkingDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // getcwd() reports a path free of symbolic links, so the temporary folder is resolved first.
    // Without this, the comparisons would fail wherever that folder is reached through a link.
    char* made = realpath(::testing::TempDir().c_str(), nullptr);
    ASSERT_NE(made, nullptr);
    root_ = std::string(made) + "/working-directory-XXXXXX";
    std::free(made);
    // mkdtemp() replaces the six X characters in place, so `root_` holds the real folder name from
    // here on.
    ASSERT_NE(mkdtemp(root_.data()), nullptr);
    char* start = getcwd(nullptr, 0);
    ASSERT_NE(start, nullptr);
    start_ = start;
    std::free(start);
  }
  void TearDown() override {
    // Leaves the test folder before deleting it; otherwise the process would stay in a removed
    // folder and the getcwd() in the next SetUp would fail.
    ASSERT_EQ(chdir(start_.c_str()), 0);
    const std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // Makes `relative` (with its parents) below the root and enters it; its absolute path.
  std::string enter(const std::string& relative) {
    std::string path = root_;
    // Creates one level per pass. For "a/b", the first pass makes root/a and moves `from` to 2;
    // the second finds no slash, takes the size 3 as the end, makes root/a/b and sets `from` to 4,
    // which ends the loop.
    for (size_t from = 0; from < relative.size();) {
      const size_t slash = std::min(relative.find('/', from), relative.size());
      path += "/" + relative.substr(from, slash - from);
      // An existing folder counts as a failure, so paths entered within one test must not share a
      // first component.
      EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
      from = slash + 1;
    }
    EXPECT_EQ(chdir(path.c_str()), 0) << path;
    return path;
  }
  std::string root_;
  std::string start_;
};

TEST_F(WorkingDirectory, IsTheFolderTheProcessIsIn) {
  // Each component stays below the usual 255-byte limit for a name, while three of them with their
  // slashes add 602 characters to the root's path.
  const std::string long_name(200, 'w');
  const std::pair<const char*, std::string> cases[] = {
      {"an ordinary folder", "plain"},
      {"a name with spaces and non-ASCII", "pasta com espaço ç"},
      {"a path longer than the first guess of its length", long_name + "/" + long_name + "/" + long_name},
  };
  for (const auto& [name, relative] : cases) {
    SCOPED_TRACE(name);
    const std::string expected = enter(relative);
    const auto directory = working_directory();
    ASSERT_TRUE(directory.has_value()) << directory.error().message;
    EXPECT_EQ(*directory, expected);
  }
}

// A folder removed while the process is in it has no path: an error, never "/".
TEST_F(WorkingDirectory, ADeletedFolderIsAnError) {
  const std::string path = enter("gone");
  // Linux lets an empty folder be removed while a process is in it, and getcwd() then fails with
  // ENOENT. TearDown can still leave because `start_` is absolute.
  ASSERT_EQ(rmdir(path.c_str()), 0);
  const auto directory = working_directory();
  ASSERT_FALSE(directory.has_value()) << *directory;
  EXPECT_EQ(directory.error().message,
            "the working directory cannot be read: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavolo
