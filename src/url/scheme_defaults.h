// SPDX-License-Identifier: MIT
// The URL Standard's special schemes and their default ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavolo::url {

bool is_special_scheme(std::string_view scheme);
// Null for "file" and for schemes that are not special.
std::optional<uint16_t> default_port_for(std::string_view scheme);

}  // namespace tavolo::url
