// SPDX-License-Identifier: MIT
// The label of the application's one window and of its web view: the setup step creates it,
// the permission set grants its own pages' calls, a second launch brings it back, and only its
// pages may set the application menu.
#pragma once

namespace tavolo::content {

inline constexpr char kMainLabel[] = "main";

}  // namespace tavolo::content
