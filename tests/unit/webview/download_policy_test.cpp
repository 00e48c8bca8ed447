// SPDX-License-Identifier: MIT
// The download policy of a web context that serves several views: each download asks the
// hook of the view it came from, and a download no view started is saved without asking. What
// arrives whole is saved; what the engine shows to be cut short is not; a folder that cannot
// take the file gives way to the working directory.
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
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/glib_owners.h"
#include "download_engine_environment.h"
#include "download_wire_cases.h"
#include "support/main_loop_wait.h"
#include "webview/engine/download_policy.h"
#include "webview/engine/view_record.h"

namespace tavolo::webview {
namespace {

using EngineEnvironment = DownloadEngineEnvironment;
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
  const bool ended = testing::spin_until([&] { return done; }, std::chrono::seconds(20));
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

// Every entry of `folder`, hidden ones too: name and content ("<dir>" for a folder).
std::map<std::string, std::string> entries(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string content = "<dir>";
    if (!entry.is_directory()) {
      std::ifstream file(entry.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(file), {});
    }
    found.emplace(entry.path().filename().string(), std::move(content));
  }
  return found;
}

void empty_folder(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    std::filesystem::remove_all(entry.path());
}

TEST(DownloadPolicy, KeepsWholeBodiesAndDiscardsWhatTheEngineShowsCutShort) {
  const auto cases = wire::endings();
  WireServer server(wire::replies(cases));
  GObjectPtr<WebKitWebContext> context{webkit_web_context_new_ephemeral()};
  connect_download_policy(context.get());

  for (const auto& c : cases) {
    // Bodies the engine reports exactly as whole ones are beyond the policy's reach
    // (download_engine_endings_test.cpp shows which).
    if (c.whole_twin && !c.engine_tells) continue;
    SCOPED_TRACE(c.name);
    empty_folder(EngineEnvironment::downloads);
    GObjectPtr<WebKitDownload> download{
        webkit_web_context_download_uri(context.get(), server.url(std::string("/") + c.name).c_str())};
    ASSERT_TRUE(wait_for_end(download.get())) << "the download never ended";
    const auto saved = entries(EngineEnvironment::downloads);
    if (c.whole_twin) {
      EXPECT_TRUE(saved.empty()) << "left behind: " << saved.begin()->first;
    } else {
      ASSERT_EQ(saved.size(), 1u);
      EXPECT_EQ(saved.begin()->first, c.name);
      EXPECT_TRUE(saved.begin()->second == wire::body())
          << "saved " << saved.begin()->second.size() << " bytes";
    }
  }
  empty_folder(EngineEnvironment::downloads);
}

// Moves the process into `folder` for the scope of a test case.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(DownloadPolicy, AFolderThatCannotTakeTheFileGivesWayToTheWorkingDirectory) {
  const std::string source = EngineEnvironment::home + "/notes.txt";
  std::ofstream(source) << "notes";
  const std::string working = EngineEnvironment::home + "/working";
  std::filesystem::create_directory(working);
  // Nobody may make entries in /proc/sys, root included: a folder that cannot be written
  // whatever the user (the end-to-end test makes a read-only one).
  const std::string unwritable = "/proc/sys";

  struct Case {
    const char* what;
    std::string download_folder, working_directory;
    bool saved_in_working_directory;
  };
  const Case cases[] = {
      {"download folder cannot be written", unwritable, working, true},
      {"neither can the working directory", unwritable, unwritable, false},
  };
  GObjectPtr<WebKitWebContext> context{webkit_web_context_new_ephemeral()};
  connect_download_policy(context.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    empty_folder(working);
    EngineEnvironment::set_download_folder(c.download_folder);
    {
      WorkingDirectory inside(c.working_directory);
      GObjectPtr<WebKitDownload> download{
          webkit_web_context_download_uri(context.get(), file_address(source).c_str())};
      ASSERT_TRUE(wait_for_end(download.get())) << "the download never ended";
    }
    using Entries = std::map<std::string, std::string>;
    const Entries expected = c.saved_in_working_directory ? Entries{{"notes.txt", "notes"}} : Entries{};
    EXPECT_EQ(entries(working), expected);
  }
  EngineEnvironment::set_download_folder(EngineEnvironment::downloads);
  EXPECT_TRUE(entries(EngineEnvironment::downloads).empty());
}

}  // namespace
}  // namespace tavolo::webview
