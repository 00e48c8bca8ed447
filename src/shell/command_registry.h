// SPDX-License-Identifier: MIT
// The shell's command groups by name, in registration order. The launch registers the
// built-in groups (path, event, window, webview, app, resources, image, menu) and then the
// channel-data group; the page bridge dispatches to them. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavolo::shell {

inline constexpr std::string_view kBuiltinCommandGroups[] = {"path", "event", "window", "webview",
                                                             "app",  "resources", "image", "menu"};
inline constexpr std::string_view kChannelDataGroup = "casco_channel";

class CommandRegistry {
 public:
  // false when a group of that name is already registered.
  bool add(std::string name);
  bool contains(std::string_view name) const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace tavolo::shell
