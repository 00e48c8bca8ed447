// SPDX-License-Identifier: MIT
// What standard error is told about page calls dropped because their call key did not
// match. A page decides how many calls it drops, never how much is written: the first drop
// after a quiet second is told at once, the drops that follow within that second are only
// counted, and the count is told in one line when the second is over. So at most one line a
// second reaches standard error whatever a page sends. Pure: the clock is the caller's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavolo::shell::bridge {

class DroppedCallReport {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);

  // A call dropped at `now` ("call" or "message"): the line to write now, if any.
  std::optional<std::string> on_drop(std::string_view transport, Clock::time_point now);
  // When the count line is due, while drops are being counted.
  std::optional<Clock::time_point> due() const;
  // At or after due(): the line with the count of drops since the last line, if any.
  std::optional<std::string> on_due(Clock::time_point now);

 private:
  std::optional<Clock::time_point> next_line_;  // no line before this time
  uint64_t counted_ = 0;
};

}  // namespace tavolo::shell::bridge
