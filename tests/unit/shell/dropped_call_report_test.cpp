// SPDX-License-Identifier: MIT
// What standard error is told about dropped calls, and how it is written: at most one line a
// second however many calls a page makes, and never a wait on a reader that does not read.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <vector>

#include "shell/bridge/dropped_call_report.h"
#include "shell/bridge/line_writer.h"

using namespace tavolo::shell::bridge;
using namespace std::chrono_literals;

namespace {

TEST(DroppedCallReport, OneLineASecondWithTheCountOfTheRest) {
  // Each step: a drop at `at` (ms), or the timer at `at`; what is written then.
  struct Step {
    int at;
    bool timer;
    const char* line;  // nullptr: nothing
  };
  const char* kFirst = "page bridge: the call key did not match; the call was dropped\n";
  const std::vector<Step> steps = {
      {0, false, kFirst},
      {10, false, nullptr},
      {20, false, nullptr},
      {999, false, nullptr},
      {900, true, nullptr},  // an early timer tells nothing yet
      {1000, true,
       "page bridge: the call key did not match; 3 more calls were dropped since the last line\n"},
      {1500, false, nullptr},  // a second counted from the count line
      {2000, true, "page bridge: the call key did not match; 1 more call was dropped since the last line\n"},
      {3000, true, nullptr},  // nothing dropped since: nothing told
      {3100, false, kFirst},  // quiet for a second: told at once again
      {3200, true, nullptr},
  };
  DroppedCallReport report;
  const auto start = DroppedCallReport::Clock::time_point{} + 1h;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.at) + (step.timer ? " ms, timer" : " ms, drop"));
    const auto now = start + std::chrono::milliseconds(step.at);
    const auto line = step.timer ? report.on_due(now) : report.on_drop("call", now);
    EXPECT_EQ(line.value_or("(nothing)"), step.line ? step.line : "(nothing)");
  }
}

TEST(DroppedCallReport, AFloodWritesOneLineASecond) {
  DroppedCallReport report;
  const auto start = DroppedCallReport::Clock::time_point{} + 1h;
  size_t lines = 0;
  uint64_t told = 0;
  // 10,000 drops a second for 10 s, the timer running when the report asks for it.
  for (int tick = 0; tick < 100'000; ++tick) {
    const auto now = start + std::chrono::microseconds(tick * 100);
    if (const auto due = report.due(); due && *due <= now) {
      if (const auto line = report.on_due(now)) {
        ++lines;
        told += std::stoull(line->substr(line->find("; ") + 2));
      }
    }
    if (report.on_drop("message", now)) ++lines, ++told;
  }
  EXPECT_LE(lines, 11u);
  EXPECT_GE(lines, 10u);
  EXPECT_GE(told, 100'000u - 10'000u);  // all but the last second's count, still to come
}

// A pipe that nobody reads: the writer's thread blocks, its caller never does, and what the
// reader finally gets is whole lines, in order.
TEST(LineWriter, NeverWaitsForAReaderThatDoesNotRead) {
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string filler(4000, 'f');
  std::vector<bool> accepted;
  {
    LineWriter writer(ends[1]);
    auto writing = std::async(std::launch::async, [&] {
      for (int i = 0; i < 200; ++i) accepted.push_back(writer.write(filler + std::to_string(i) + "\n"));
    });
    // 200 lines of 4 KB are 800 KB, twelve times what the pipe holds.
    ASSERT_EQ(writing.wait_for(5s), std::future_status::ready) << "write() waited for the reader";
    writing.get();
  }
  size_t kept = 0;
  for (bool a : accepted) kept += a;
  EXPECT_LT(kept, accepted.size());  // the queue is bounded: the rest was dropped
  EXPECT_GE(kept, LineWriter::kMaxQueuedLines);

  // Drained now, the writer's thread writes the rest of its queue and ends.
  std::string read_back;
  char buffer[65536];
  for (pollfd readable{ends[0], POLLIN, 0}; poll(&readable, 1, 500) > 0;) {
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    read_back.append(buffer, static_cast<size_t>(n));
  }
  // The lines accepted, and only those, arrive whole and in order.
  size_t at = 0;
  int expected = 0;
  while (at < read_back.size()) {
    const size_t end = read_back.find('\n', at);
    if (end == std::string::npos) break;
    while (expected < 200 && !accepted[static_cast<size_t>(expected)]) ++expected;
    EXPECT_EQ(read_back.substr(at, end - at), filler + std::to_string(expected));
    ++expected;
    at = end + 1;
  }
  EXPECT_EQ(at, read_back.size());
  size_t lines = 0;
  for (char c : read_back) lines += c == '\n';
  EXPECT_EQ(lines, kept);
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
