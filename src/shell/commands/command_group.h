// SPDX-License-Identifier: MIT
// One group of shell commands that pages call through the page bridge ("plugin:" + group +
// "|" + command). The gate has already let the call through when handle() runs. Every call
// is on the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"

namespace tavolo::shell::commands {

using Json = nlohmann::json;

// Who is calling: the page's view and the window that holds it.
struct CallContext {
  std::string window_label;
  std::string webview_label;
  std::optional<WindowId> window;  // absent when the view's window is already gone
};

class CommandGroup {
 public:
  virtual ~CommandGroup() = default;
  virtual std::string_view name() const = 0;
  // Whether the group has this command at all; the gate refuses the others by name.
  virtual bool handles(std::string_view command) const = 0;
  // Every command the group has, for the check that each is in the permission set.
  virtual std::vector<std::string_view> commands() const = 0;
  // The command's answer, or a sentence the page receives as its call's failure.
  [[nodiscard]] virtual Result<Json> handle(std::string_view command, const Json& args,
                                            const CallContext& call) = 0;
};

}  // namespace tavolo::shell::commands
