// SPDX-License-Identifier: MIT
// Percent-decoding of a local page path: "%" and two hexadecimal digits become that byte;
// any other "%" stays as it is. The result is bytes, not yet UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tavolo::content {

std::string percent_decode(std::string_view text);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string repair_utf8(std::string text);

}  // namespace tavolo::content
