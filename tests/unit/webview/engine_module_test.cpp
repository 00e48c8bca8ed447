// SPDX-License-Identifier: MIT
// Loading the engine module: where it is looked for, and that every way it can be unusable
// (missing, not a library, built for another table) fails with a message naming the path
// instead of crashing or being skipped.
#include "webview/engine_module.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace
}  // namespace tavolo::webview
