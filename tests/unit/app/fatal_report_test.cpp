// SPDX-License-Identifier: MIT
#include "app/fatal_report.h"

#include <gtest/gtest.h>

namespace tavolo::app {
namespace {

TEST(FatalReport, NamesThreadLocationMessageAndTheBacktraceSwitch) {
  const auto where = std::source_location::current();
  const std::string report = format_fatal_report("main", 4242, where, "Failed to initialize gtk backend!: x");
  // The line and column come from the captured location rather than being typed in, so edits above
  // this test don't break it. Only the file path is fixed text, and it must change if the file
  // moves.
  const std::string expected_head = "thread 'main' (4242) panicked at tests/unit/app/fatal_report_test.cpp:" +
                                    std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                                    ":\n";
  EXPECT_EQ(report, expected_head +
                        "Failed to initialize gtk backend!: x\n"
                        "note: run with `TAVOLO_BACKTRACE=1` environment variable to display a backtrace\n");
}

TEST(FatalReportDeathTest, EndsWithStatus70) {
  // The call runs in a child process, because it ends the process. The pattern is searched for in
  // the child's stderr, and the wildcard covers the location.
  EXPECT_EXIT(fatal_report("não foi possível abrir a Tavolo: boom"),
              ::testing::ExitedWithCode(kFatalExitStatus),
              "panicked at .*\nnão foi possível abrir a Tavolo: boom\nnote: run with `TAVOLO_BACKTRACE=1`");
}

}  // namespace
}  // namespace tavolo::app
