// SPDX-License-Identifier: MIT
// Logical to device pixels: scale, rounding and saturation at both ends of each range.
#include "desktop/device_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace tavolo::desktop;

namespace {
// Runs logical values and scales through device_position(), which is signed, and device_length(),
// which is unsigned. The rows expect the product rounded to the nearest whole number and held at
// the ends of the 32-bit range, with NaN giving 0.
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr uint32_t kUintMax = std::numeric_limits<uint32_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(DevicePixels, Positions) {
  struct Case {
    double logical;
    double scale;
    int32_t device;
  };
  // 7 x 1.25 is 8.75 and becomes 9. 1073741824 x 2 is 2147483648, just one past kIntMax, so it
  // tests the upper limit by the smallest step.
  const Case cases[] = {
      {100, 1, 100},
      {100, 2, 200},
      {-37, 2, -74},
      {10.25, 1, 10},
      {10.5, 1, 11},
      {-10.5, 1, -11},  // halves away from zero
      {7, 1.25, 9},
      {1, 1.5, 2},  // fractional scales round
      {2e9, 2, kIntMax},
      {-2e9, 2, kIntMin},  // saturated, not wrapped
      {kIntMax, 1, kIntMax},
      {kIntMin, 1, kIntMin},
      {1073741824, 2, kIntMax},
      {kInfinity, 1, kIntMax},
      {-kInfinity, 1, kIntMin},
      {kNaN, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.logical << " x " << c.scale);
    EXPECT_EQ(device_position(c.logical, c.scale), c.device);
  }
}

TEST(DevicePixels, Lengths) {
  struct Case {
    double logical;
    double scale;
    uint32_t device;
  };
  // A negative length becomes 0. 2147483647 x 2 is 4294967294, one below kUintMax, and stays
  // exact; 2147483648 x 2 is 4294967296, one above it, and is held at kUintMax.
  const Case cases[] = {
      {1280, 1, 1280},
      {1280, 2, 2560},
      {820, 1.5, 1230},
      {0.4, 1, 0},
      {0.5, 1, 1},
      {333, 1.25, 416},  // 416.25
      {-5, 2, 0},
      {3e9, 2, kUintMax},
      {2147483648.0, 2, kUintMax},
      {2147483647.0, 2, 4294967294u},
      {kNaN, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.logical << " x " << c.scale);
    EXPECT_EQ(device_length(c.logical, c.scale), c.device);
  }
}
