// SPDX-License-Identifier: MIT
// Turns the caller's bytes into what the state machine reads: leading and trailing C0
// controls and spaces cut off, ASCII tab and newline removed anywhere, and every
// ill-formed UTF-8 sequence replaced by U+FFFD. Copies only when something must change.
#pragma once

#include <string>
#include <string_view>

namespace tavolo::url {

// Returns a view of `input` itself, or of `storage` when a cleaned copy was needed.
std::string_view prepare_input(std::string_view input, std::string& storage);

}  // namespace tavolo::url
