// SPDX-License-Identifier: MIT
// The default window icon, decoded from icons/32x32.png at build time (generated source).
#pragma once

#include <cstdint>
#include <span>

namespace tavolo::content {

inline constexpr int kBuiltinIconSize = 32;

// 32 x 32 pixels of straight RGBA, rows top to bottom: 4,096 bytes.
std::span<const uint8_t> builtin_window_icon_rgba();

}  // namespace tavolo::content
