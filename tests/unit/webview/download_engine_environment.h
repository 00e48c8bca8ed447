// SPDX-License-Identifier: MIT
// For tests that run real engine downloads: a private X server for the process (its display
// from the shared PrivateDisplay), and a home of its own, removed at the end, whose download
// folder is `downloads`. No session bus: nothing here may start one that outlives the test.
// GTK and GLib only, so a test with no code of ours can use it too.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/private_display.h"

namespace tavolo::webview {

class DownloadEngineEnvironment : public testing::PrivateDisplay {
 public:
  void SetUp() override {
    char* made = g_dir_make_tmp("download-engine-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    home = made;
    g_free(made);
    downloads = home + "/Downloads";
    g_mkdir(downloads.c_str(), 0700);
    g_mkdir((home + "/.config").c_str(), 0700);
    set_download_folder(downloads);
    // Before the toolkit starts: GLib reads these once.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus").c_str(), 1);
    PrivateDisplay::SetUp();
  }

  void TearDown() override {
    PrivateDisplay::TearDown();
    if (!home.empty()) std::filesystem::remove_all(home);
  }

  // Names `folder` as the user's download folder in user-dirs.dirs.
  static void set_download_folder(const std::string& folder) {
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder << "\"\n";
  }

  static inline std::string home;
  static inline std::string downloads;
};

}  // namespace tavolo::webview
