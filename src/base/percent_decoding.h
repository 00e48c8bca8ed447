// SPDX-License-Identifier: MIT
// Percent-decoding of text taken from addresses. The result is bytes, not yet UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavolo {

// "%" followed by two hexadecimal digits becomes that byte; any other "%" stays as it is.
// This is the URL Standard's percent-decode.
std::string percent_decode(std::string_view text);

// Every "%" must start such an escape and no escape may give the byte 0; otherwise there
// is no result, so that a caller can keep broken text as it came.
std::optional<std::string> percent_decode_strict(std::string_view text);

}  // namespace tavolo
