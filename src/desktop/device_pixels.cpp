// SPDX-License-Identifier: MIT
// Logical to device pixels with saturation; a product that is not a number counts as 0.
#include "desktop/device_pixels.h"

#include <cmath>
#include <limits>

namespace tavolo::desktop {
namespace {

template <typename Int>
Int saturate_rounded(double logical, double scale_factor) {
  const double device = std::round(logical * scale_factor);
  if (std::isnan(device)) return 0;
  constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
  if (device <= low) return std::numeric_limits<Int>::min();
  if (device >= high) return std::numeric_limits<Int>::max();
  return static_cast<Int>(device);
}

}  // namespace

int32_t device_position(double logical, double scale_factor) {
  return saturate_rounded<int32_t>(logical, scale_factor);
}

uint32_t device_length(double logical, double scale_factor) {
  return saturate_rounded<uint32_t>(logical, scale_factor);
}

}  // namespace tavolo::desktop
