// SPDX-License-Identifier: MIT
// The launcher indicator against a stand-in library that records every call to a file.
#include "desktop/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "unity_standin_log.h"

using namespace tavolo::desktop;

namespace {

using LauncherTest = UnityStandinTest;

}  // namespace

TEST_F(LauncherTest, RequestsDriveTheEntry) {
  // A name that does not open comes first: the next one in order is used.
  LauncherIndicator launcher("tavolo.desktop", {directory_ + "/libunity.so.4", TAVOLO_UNITY_STANDIN});
  struct Step {
    const char* what;
    std::function<void()> request;
    const char* calls;
  };
  // Percentages become fractions: 42 is logged as 0.420, and 150 is held at 1.000. A missing
  // percentage leaves out the progress line and a missing status the visibility line, so a request
  // touches only what it names.
  const Step steps[] = {
      {"150% normal", [&] { launcher.set_progress({150, ProgressStatus::Normal}); },
       "entry tavolo.desktop\nprogress 1.000\nprogress_visible 1\n"},
      {"42% none", [&] { launcher.set_progress({42, ProgressStatus::None}); },
       "entry tavolo.desktop\nprogress 0.420\nprogress_visible 0\n"},
      {"status only", [&] { launcher.set_progress({std::nullopt, ProgressStatus::Paused}); },
       "entry tavolo.desktop\nprogress_visible 1\n"},
      {"percentage only", [&] { launcher.set_progress({0, std::nullopt}); },
       "entry tavolo.desktop\nprogress 0.000\n"},
      {"count", [&] { launcher.set_count(5); }, "entry tavolo.desktop\ncount 5\ncount_visible 1\n"},
      {"cleared count", [&] { launcher.set_count(std::nullopt); },
       "entry tavolo.desktop\ncount 0\ncount_visible 0\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.request();
    EXPECT_EQ(take_calls(), step.calls);
  }
}

TEST_F(LauncherTest, NoRunningLauncherLeavesTheEntryAlone) {
  // Set before the launcher exists. The fixture unsets it again in SetUp and TearDown, so it does
  // not reach other tests.
  setenv("TAVOLO_UNITY_STANDIN_RUNNING", "0", 1);
  LauncherIndicator launcher("tavolo.desktop", {TAVOLO_UNITY_STANDIN});
  launcher.set_progress({50, ProgressStatus::Normal});
  launcher.set_count(3);
  EXPECT_EQ(take_calls(), "");
}

TEST_F(LauncherTest, WithoutAUsableLibraryRequestsDoNothingAndSayNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> libraries;
  };
  const Case cases[] = {
      {"no library at all", {directory_ + "/libunity.so.4", directory_ + "/libunity.so.6"}},
      // The first library that opens decides, even when a later one would be complete.
      {"a function missing", {TAVOLO_UNITY_STANDIN_INCOMPLETE, TAVOLO_UNITY_STANDIN}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherIndicator launcher("tavolo.desktop", c.libraries);
    // Capturing starts after construction, so the silence checked here is that of the two
    // requests.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    launcher.set_progress({50, ProgressStatus::Normal});
    launcher.set_count(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(take_calls(), "");
  }
}

TEST_F(LauncherTest, AFailedLoadIsNotRetried) {
  const std::string later = directory_ + "/libunity.so.4";
  LauncherIndicator launcher("tavolo.desktop", {later});
  // The fresh folder holds no such file yet, so by the end of this request the load has failed.
  launcher.set_count(1);
  // The library appears after the first request: still nothing.
  ASSERT_EQ(symlink(TAVOLO_UNITY_STANDIN, later.c_str()), 0);
  launcher.set_count(2);
  EXPECT_EQ(take_calls(), "");
}
