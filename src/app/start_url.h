// SPDX-License-Identifier: MIT
// StartUrl: the start address text, from TAVOLO_URL unchanged, or the built-in default when
// the variable is unset or not valid UTF-8. Not parsed here (the setup step does that).
#pragma once

#include <string>
#include <string_view>

namespace tavolo::app {

inline constexpr std::string_view kDefaultStartUrl = "https://tavolo.com.br/inicio";

// The rule on a variable's raw value; nullptr means unset.
std::string start_url_from(const char* tavolo_url);
// Reads TAVOLO_URL from the environment.
std::string read_start_url();

}  // namespace tavolo::app
