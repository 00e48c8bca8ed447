// SPDX-License-Identifier: MIT
// Z85 encoding (ZeroMQ RFC 32): 4 bytes become 5 printable characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavolo::shell {

// nullopt when the input length is not a multiple of 4, as the encoding requires.
std::optional<std::string> z85_encode(std::span<const uint8_t> bytes);

}  // namespace tavolo::shell
