// SPDX-License-Identifier: MIT
#include "shell/bridge/dropped_call_report.h"

namespace tavolo::shell::bridge {

std::optional<std::string> DroppedCallReport::on_drop(std::string_view transport, Clock::time_point now) {
  if (counted_ == 0 && (!next_line_ || now >= *next_line_)) {
    next_line_ = now + kInterval;
    // Neither key is printed: the expected one is a secret, the given one may be close to it.
    return "page bridge: the call key did not match; the " + std::string(transport) + " was dropped\n";
  }
  ++counted_;
  return std::nullopt;
}

std::optional<DroppedCallReport::Clock::time_point> DroppedCallReport::due() const {
  if (counted_ == 0) return std::nullopt;
  return next_line_;
}

std::optional<std::string> DroppedCallReport::on_due(Clock::time_point now) {
  if (counted_ == 0 || (next_line_ && now < *next_line_)) return std::nullopt;
  const uint64_t count = counted_;
  counted_ = 0;
  next_line_ = now + kInterval;
  return "page bridge: the call key did not match; " + std::to_string(count) +
         (count == 1 ? " more call was" : " more calls were") + " dropped since the last line\n";
}

}  // namespace tavolo::shell::bridge
