// SPDX-License-Identifier: MIT
// The InvokeKey: a per-process key made of 16 random bytes, Z85-encoded (20 characters),
// that the page bridge uses to recognise calls of our own pages. Never printed or stored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace tavolo::shell {

using RandomSource = std::function<Result<std::array<uint8_t, 16>>()>;

// getrandom(), or /dev/urandom when getrandom is missing or refused (ENOSYS, EPERM).
[[nodiscard]] Result<std::array<uint8_t, 16>> system_random_16();
[[nodiscard]] Result<std::string> make_invoke_key(const RandomSource& random = system_random_16);

}  // namespace tavolo::shell
