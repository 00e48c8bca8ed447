// SPDX-License-Identifier: MIT
// The resource table the `resources`, `image` and `menu` groups share, keyed by the calling
// page's window. The first resource of a window starts watching that window, and its
// destruction releases all of them. Main thread only.
#pragma once

#include <map>
#include <memory>

#include "shell/commands/command_group.h"
#include "shell/resource_table.h"

namespace tavolo::shell::commands {

class WindowResources {
 public:
  explicit WindowResources(App& app);
  ~WindowResources();
  WindowResources(const WindowResources&) = delete;
  WindowResources& operator=(const WindowResources&) = delete;

  // Fails when the caller's window is gone.
  [[nodiscard]] Result<ResourceId> add(const CallContext& call, std::shared_ptr<Resource> resource);

  // The caller's resource named by the argument (a whole number), or a sentence saying why not.
  template <typename T>
  [[nodiscard]] Result<std::shared_ptr<T>> get(const CallContext& call, const Json& args, const char* name,
                                               const char* what) const {
    const auto id = TAVOLO_TRY(id_arg(args, name));
    auto found = call.window ? table_.get<T>(*call.window, id) : nullptr;
    if (!found) return fail(std::string(what) + " " + std::to_string(id) + " does not exist");
    return found;
  }
  // Releases the caller's resource named by "rid".
  [[nodiscard]] Result<void> close(const CallContext& call, const Json& args);

  static Result<ResourceId> id_arg(const Json& args, const char* name);
  App& app() const { return app_; }

 private:
  struct Watch;
  void release(WindowId window);

  App& app_;
  ResourceTable table_;
  std::map<WindowId, std::unique_ptr<Watch>> watches_;  // after the table: disconnected first
};

}  // namespace tavolo::shell::commands
