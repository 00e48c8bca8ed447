// SPDX-License-Identifier: MIT
// The download policy of a web context that serves several views: each download asks the
// hook of the view it came from, and a download no view started is saved without asking.
// Real engine views on a private X server (Xvfb), so the engine's own signals drive it.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/glib_owners.h"
#include "webview/engine/view_policies.h"
#include "webview/engine/view_record.h"

namespace tavolo::webview {
namespace {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

// A private X server for the process, its display number read from -displayfd, and a home
// of its own (removed at the end) whose download folder is `downloads`.
class EngineEnvironment : public ::testing::Environment {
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

    GMallocPtr<char> made(g_dir_make_tmp("download-policy-XXXXXX", nullptr));
    home = made.get();
    downloads = home + "/Downloads";
    g_mkdir(downloads.c_str(), 0700);
    g_mkdir((home + "/.config").c_str(), 0700);
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads << "\"\n";
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // No session bus: nothing here may start one that outlives the test.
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

  static inline std::string home;
  static inline std::string downloads;

 private:
  GPid xvfb_ = 0;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

std::string file_address(const std::string& path) {
  GMallocPtr<char> address(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return address.get();
}

const content::AppContext kNoApplication{};

// A view of `context` whose download hook notes its label and refuses, so nothing is saved.
WebKitWebView* refusing_view(WebKitWebContext* context, const std::string& label,
                             std::vector<std::string>& asked) {
  auto* view =
      WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
  PolicyHooks hooks;
  hooks.on_download_start = [label, &asked](const std::string&, std::string&) {
    asked.push_back(label);
    return false;
  };
  attach_view_record(
      view,
      new ViewRecord{
          label, std::move(hooks), content::LocalPageHandler(kNoApplication, "null"), {}, false, {}, {}});
  return view;
}

// Runs the main loop until the download has ended ("finished" follows "failed" too), at most 20 s.
bool wait_for_end(WebKitDownload* download) {
  bool done = false;
  const gulong handler = g_signal_connect(
      download, "finished",
      G_CALLBACK(+[](WebKitDownload*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &done);
  const bool ended = spin_until([&] { return done; }, std::chrono::seconds(20));
  g_signal_handler_disconnect(download, handler);
  return ended;
}

TEST(DownloadPolicy, AsksTheHookOfTheViewTheDownloadCameFrom) {
  const std::string source = EngineEnvironment::home + "/report.txt";
  std::ofstream(source) << "figures";

  GObjectPtr<WebKitWebContext> context{webkit_web_context_new_ephemeral()};
  connect_download_policy(context.get());
  std::vector<std::string> asked;
  GObjectPtr<WebKitWebView> first{refusing_view(context.get(), "first", asked)};
  GObjectPtr<WebKitWebView> second{refusing_view(context.get(), "second", asked)};

  for (const auto& [view, label] : {std::pair{second.get(), "second"}, std::pair{first.get(), "first"}}) {
    SCOPED_TRACE(label);
    asked.clear();
    GObjectPtr<WebKitDownload> download{webkit_web_view_download_uri(view, file_address(source).c_str())};
    ASSERT_TRUE(wait_for_end(download.get())) << "the download never ended";
    EXPECT_EQ(asked, std::vector<std::string>{label});
  }
  GMallocPtr<char> saved(g_build_filename(EngineEnvironment::downloads.c_str(), "report.txt", nullptr));
  EXPECT_FALSE(g_file_test(saved.get(), G_FILE_TEST_EXISTS)) << "a refused download was saved";
}

TEST(DownloadPolicy, ADownloadOfNoViewIsSavedWithoutAsking) {
  const std::string source = EngineEnvironment::home + "/minutes.txt";
  std::ofstream(source) << "minutes";

  GObjectPtr<WebKitWebContext> context{webkit_web_context_new_ephemeral()};
  connect_download_policy(context.get());
  std::vector<std::string> asked;
  GObjectPtr<WebKitWebView> view{refusing_view(context.get(), "main", asked)};

  GObjectPtr<WebKitDownload> download{
      webkit_web_context_download_uri(context.get(), file_address(source).c_str())};
  ASSERT_TRUE(wait_for_end(download.get())) << "the download never ended";
  EXPECT_TRUE(asked.empty());
  GMallocPtr<char> saved(g_build_filename(EngineEnvironment::downloads.c_str(), "minutes.txt", nullptr));
  gchar* contents = nullptr;
  ASSERT_TRUE(g_file_get_contents(saved.get(), &contents, nullptr, nullptr)) << saved.get();
  EXPECT_STREQ(GMallocPtr<char>(contents).get(), "minutes");
}

}  // namespace
}  // namespace tavolo::webview
