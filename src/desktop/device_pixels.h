// SPDX-License-Identifier: MIT
// Window geometry from the toolkit's logical pixels to the device pixels the window-event
// stream reports: multiplied by the window's scale factor, rounded to nearest (halves away
// from zero), saturated to the 32-bit range. Pure arithmetic, any thread.
#pragma once

#include <cstdint>

namespace tavolo::desktop {

// A position (moved): signed, saturated to [INT32_MIN, INT32_MAX].
int32_t device_position(double logical, double scale_factor);

// A length (resized): unsigned, saturated to [0, UINT32_MAX].
uint32_t device_length(double logical, double scale_factor);

}  // namespace tavolo::desktop
