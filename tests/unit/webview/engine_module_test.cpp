// SPDX-License-Identifier: MIT
// Loading the engine module: where it is looked for, and that every way it can be unusable
// (missing, not a library, built for another table) fails with a message naming the path
// instead of crashing or being skipped.
#include "webview/engine_module.h"

#include <glib.h>
#include <gmodule.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace tavolo::webview {
namespace {

std::string temp_dir() {
  char* dir = g_dir_make_tmp("engine-module-XXXXXX", nullptr);
  std::string path = dir;
  g_free(dir);
  return path;
}

TEST(EngineModule, CandidatesSitBesideTheExecutableThenInTheInstalledFolder) {
  const auto candidates = engine_module_candidates("/opt/x/bin");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], "/opt/x/bin/libtavolo-webview.so");
  EXPECT_TRUE(candidates[1].starts_with("/opt/x/bin/"));
  EXPECT_TRUE(candidates[1].ends_with("/tavolo/libtavolo-webview.so"));
}

TEST(EngineModule, UnusableModulesFailNamingThePath) {
  const std::string dir = temp_dir();
  const std::string junk = dir + "/libtavolo-webview.so";
  std::ofstream(junk) << "not a shared library";

  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::string must_mention;
  };
  const Case cases[] = {
      {"nothing there", {dir + "/missing/a.so", dir + "/missing/b.so"}, dir + "/missing/a.so"},
      {"not a library", {junk}, junk},
      {"another table version", {TAVOLO_STANDIN_ENGINE}, "another version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = load_engine_module(c.candidates);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().message.find(c.must_mention), std::string::npos) << loaded.error().message;
  }
}

TEST(EngineModule, TheBuiltModuleLoadsWithACompleteTable) {
  const auto loaded = load_engine_module({TAVOLO_ENGINE_MODULE});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ((*loaded)->version, kEngineTableVersion);
  EXPECT_NE((*loaded)->build_web_view, nullptr);
}

// The engine loads on a thread while the main thread starts GTK, which loads modules through
// GModule. A constructor in the engine's tree that calls GModule under the loader's lock must
// not deadlock against such a load on another thread.
TEST(EngineModule, ALoadOnAThreadAndAGModuleLoadOnAnotherBothFinish) {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::fputs("deadlock: the engine load and a GModule load on another thread wait for each other\n",
               stderr);
    std::_Exit(1);
  }).detach();
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  setenv("TAVOLO_TEST_CONSTRUCTOR_FD", std::to_string(pipe_fds[1]).c_str(), 1);

  Result<const EngineTable*> loaded = fail("not loaded");
  std::thread loading([&loaded] { loaded = load_engine_module({TAVOLO_GMODULE_IN_CONSTRUCTOR}); });
  char byte = 0;
  ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1);  // its constructor runs, under the loader's lock
  GModule* self = g_module_open(nullptr, G_MODULE_BIND_LAZY);
  ASSERT_NE(self, nullptr) << g_module_error();
  g_module_close(self);
  loading.join();

  unsetenv("TAVOLO_TEST_CONSTRUCTOR_FD");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_FALSE(loaded.has_value());  // it loaded, and has no entry point
  EXPECT_NE(loaded.error().message.find(TAVOLO_GMODULE_IN_CONSTRUCTOR), std::string::npos)
      << loaded.error().message;
}

}  // namespace
}  // namespace tavolo::webview
