// SPDX-License-Identifier: MIT
#include "webview/web_data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <glib.h>

namespace tavolo::webview {
namespace {

constexpr char kId[] = "br.com.tavolo.app";

TEST(WebDataDir, ResolvesFromTheEnvironmentAndThePasswordDatabase) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    // nullopt stands for a user with no home in the password database.
    std::optional<std::string> password_home;
    std::optional<std::string> expected;
  };
  // XDG_DATA_HOME counts only when it is an absolute path; relative or empty, it gives way to HOME
  // plus .local/share. HOME in turn gives way to the password database when unset or empty. A
  // trailing slash must not be doubled: "/data/" gives "/data/br.com.tavolo.app". With no source
  // left the result is nullopt, not a guessed path.
  const Case cases[] = {
      {"home only", {{"HOME", "/home/u"}}, "/pw", "/home/u/.local/share/br.com.tavolo.app"},
      {"absolute data home",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}},
       "/pw",
       "/data/br.com.tavolo.app"},
      {"data home with slash", {{"XDG_DATA_HOME", "/data/"}}, std::nullopt, "/data/br.com.tavolo.app"},
      {"relative data home",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}},
       "/pw",
       "/home/u/.local/share/br.com.tavolo.app"},
      {"empty data home",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}},
       "/pw",
       "/home/u/.local/share/br.com.tavolo.app"},
      {"empty home", {{"HOME", ""}}, "/pw", "/pw/.local/share/br.com.tavolo.app"},
      {"no home", {}, "/pw", "/pw/.local/share/br.com.tavolo.app"},
      {"no home anywhere", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Behaves like getenv: nullptr for an unset name, and a pointer to an empty string for one set
    // to nothing, so the two cases stay distinct. The pointer refers to the string in c.env, which
    // outlives the call.
    const DataDirSources sources{[&](const char* name) -> const char* {
                                   auto found = c.env.find(name);
                                   return found == c.env.end() ? nullptr : found->second.c_str();
                                 },
                                 [&] { return c.password_home; }};
    EXPECT_EQ(resolve_web_data_dir(kId, sources), c.expected);
  }
}

// Gives each test a temporary directory of its own and removes it with its contents afterwards.
class PreparedDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("web-data-dir-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string root_;
};

// Uses lstat, so a link is described by itself and not by its target. The result still carries the
// file type bits, which is why callers mask with 07777 before comparing permissions.
mode_t mode_of(const std::string& path) {
  struct stat info{};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST_F(PreparedDir, CreatesItPrivateAndMissingParentsAsUsual) {
  const std::string path = root_ + "/a/b/" + kId;
  // The parents' expected mode depends on the umask: 0777 without 022 is 0755. The test fixes it
  // and restores the old value before the first ASSERT, which could leave the function early.
  const mode_t previous = umask(022);
  const bool prepared = prepare_web_data_dir(path).has_value();
  umask(previous);
  ASSERT_TRUE(prepared);
  EXPECT_TRUE(S_ISDIR(mode_of(path)));
  EXPECT_EQ(mode_of(path) & 07777, 0700U);
  EXPECT_EQ(mode_of(root_ + "/a/b") & 07777, 0755U);
}

TEST_F(PreparedDir, AnExistingOneOthersCanReadIsClosed) {
  const std::string path = root_ + "/" + kId;
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // mkdir's mode is narrowed by the umask. Under 077 the directory would already be 0700 and the
  // test would prove nothing, so chmod sets 0755 exactly.
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  std::ofstream(path + "/cookies") << "kept";
  ASSERT_TRUE(prepare_web_data_dir(path).has_value());
  EXPECT_EQ(mode_of(path) & 07777, 0700U);
  std::ifstream cookies(path + "/cookies");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cookies), {}), "kept");
}

TEST_F(PreparedDir, AUsersLinkInItsPlaceIsLeftAsItIs) {
  const std::string target = root_ + "/elsewhere";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  ASSERT_EQ(chmod(target.c_str(), 0755), 0);
  ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + kId).c_str()), 0);
  EXPECT_TRUE(prepare_web_data_dir(root_ + "/" + kId).has_value());
  // Checks the target and not the link: a call that followed the link and closed the directory
  // would leave 0700 here.
  EXPECT_EQ(mode_of(target) & 07777, 0755U);
}

TEST_F(PreparedDir, AFileAboveFailsWithTheSystemError) {
  // A regular file stands where a parent directory is needed, so nothing can be created below it
  // and the system's reason must reach the message.
  std::ofstream(root_ + "/share") << "not a directory";
  const auto prepared = prepare_web_data_dir(root_ + "/share/" + kId);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_NE(prepared.error().message.find("Not a directory"), std::string::npos) << prepared.error().message;
}

TEST_F(PreparedDir, AnExistingFileInItsPlaceIsLeftAlone) {
  const std::string path = root_ + "/" + kId;
  std::ofstream(path) << "x";
  // Success here does not mean that the path is a directory: a file already there is accepted and
  // stays a regular file.
  EXPECT_TRUE(prepare_web_data_dir(path).has_value());
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

}  // namespace
}  // namespace tavolo::webview
