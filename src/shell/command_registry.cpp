// SPDX-License-Identifier: MIT
// Command groups by name.
#include "shell/command_registry.h"

#include <algorithm>

namespace tavolo::shell {

bool CommandRegistry::add(std::string name) {
  if (contains(name)) return false;
  names_.push_back(std::move(name));
  return true;
}

bool CommandRegistry::contains(std::string_view name) const { return std::ranges::find(names_, name) != names_.end(); }

}  // namespace tavolo::shell
