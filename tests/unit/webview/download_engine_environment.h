// SPDX-License-Identifier: MIT
// For tests that run real engine downloads: a private X server for the process (its display
// number read from -displayfd), and a home of its own, removed at the end, whose download
// folder is `downloads`. No session bus: nothing here may start one that outlives the test.
// GTK and GLib only, so a test with no code of ours can use it too.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tavolo::webview {

class DownloadEngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* argv[] = {"Xvfb",    "-displayfd", "1",          "-nolisten", "tcp",
                          "-screen", "0",          "640x480x24", nullptr};
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH |
                                                           G_SPAWN_STDERR_TO_DEV_NULL),
                                  nullptr, nullptr, &xvfb_, nullptr, &out, nullptr, &error)) {
      FAIL() << "cannot start Xvfb: " << error->message;
    }
    std::string display;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') display += c;
    close(out);
    ASSERT_FALSE(display.empty()) << "Xvfb named no display";

    char* made = g_dir_make_tmp("download-engine-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    home = made;
    g_free(made);
    downloads = home + "/Downloads";
    g_mkdir(downloads.c_str(), 0700);
    g_mkdir((home + "/.config").c_str(), 0700);
    set_download_folder(downloads);
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus").c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display at :" << display;
  }

  void TearDown() override {
    if (!home.empty()) std::filesystem::remove_all(home);
    if (xvfb_ == 0) return;
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
    g_spawn_close_pid(xvfb_);
  }

  // Names `folder` as the user's download folder in user-dirs.dirs.
  static void set_download_folder(const std::string& folder) {
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder << "\"\n";
  }

  static inline std::string home;
  static inline std::string downloads;

 private:
  GPid xvfb_ = 0;
};

}  // namespace tavolo::webview
