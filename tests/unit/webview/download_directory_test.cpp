// SPDX-License-Identifier: MIT
// The download directory: the XDG_DOWNLOAD_DIR line of user-dirs.dirs, and the fallback
// to the working directory.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/glib_owners.h"
#include "webview/download_directory.h"

namespace tavolo::webview {
namespace {

namespace fs = std::filesystem;

TEST(UserDirs, DownloadEntry) {
  struct Case {
    const char* contents;
    const char* home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"# written by "
       "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
       "/home/ana", "/home/ana/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"/srv/dl\"", "/home/ana", "/srv/dl"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/Baixados/\"\n", "/home/ana", "/home/ana/Baixados"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ana", "/home/ana"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/home/ana", "/home/ana/My \"Files\""},
      {"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/home/ana", "/b"},
      {"XDG_DOWNLOAD_DIR=\"/a\"\r\n", "/home/ana", "/a"},
      // No usable entry.
      {"", "/home/ana", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/ana", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"/x\"\n", "/home/ana", std::nullopt},
      {"XDG_DOWNLOAD_DIRS=\"/x\"\n", "/home/ana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", "/home/ana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", "/home/ana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", "/home/ana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/x\"\n", "/home/ana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents);
    EXPECT_EQ(parse_user_dirs_download(c.contents, c.home), c.expected);
  }
}

class ConfigHome : public ::testing::Test {
 protected:
  void SetUp() override {
    GMallocPtr<char> made(g_dir_make_tmp("tavolo-config-XXXXXX", nullptr));
    ASSERT_TRUE(made);
    root_ = made.get();
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    previous_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    previous_ ? setenv("XDG_CONFIG_HOME", previous_->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }
  std::string root_;
  std::optional<std::string> previous_;
};

TEST_F(ConfigHome, ConfiguredFolderIsUsedAndCreated) {
  const std::string folder = root_ + "/Baixados";
  std::ofstream(root_ + "/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder << "\"\n";
  EXPECT_EQ(download_directory(), folder);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ConfigHome, WithoutEntryTheWorkingDirectoryIsUsed) {
  EXPECT_EQ(download_directory(), fs::current_path().string());
  std::ofstream(root_ + "/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
  EXPECT_EQ(download_directory(), fs::current_path().string());
}

TEST_F(ConfigHome, UncreatableFolderFallsBackToTheWorkingDirectory) {
  std::ofstream(root_ + "/file") << "x";
  std::ofstream(root_ + "/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << root_ << "/file/Downloads\"\n";
  EXPECT_EQ(download_directory(), fs::current_path().string());
}

}  // namespace
}  // namespace tavolo::webview
