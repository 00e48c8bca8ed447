// SPDX-License-Identifier: MIT
#include "shell/commands/window_resources.h"

#include "base/glib_owners.h"

namespace tavolo::shell::commands {

// The "destroy" handler of one window; disconnected when the watch ends, so the handler never
// outlives the table it releases from.
struct WindowResources::Watch {
  Watch(WindowResources& owner, WindowId window, GtkWindow* gtk)
      : owner(owner), window(window), instance(ref_object(G_OBJECT(gtk))) {
    handler = g_signal_connect(gtk, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                 auto* watch = static_cast<Watch*>(data);
                                 watch->owner.release(watch->window);  // ends this watch
                               }),
                               this);
  }
  ~Watch() { g_signal_handler_disconnect(instance.get(), handler); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  WindowResources& owner;
  WindowId window;
  GObjectPtr<GObject> instance;
  gulong handler = 0;
};

WindowResources::WindowResources(App& app) : app_(app) {}
WindowResources::~WindowResources() = default;

Result<ResourceId> WindowResources::id_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_number_unsigned())
    return fail(std::string("argument '") + name + "' must be a resource id (a whole number)");
  return args[name].get<ResourceId>();
}

Result<ResourceId> WindowResources::add(const CallContext& call, std::shared_ptr<Resource> resource) {
  GtkWindow* gtk = call.window ? app_.gtk_window(*call.window) : nullptr;
  if (gtk == nullptr) return fail("the window is gone");
  if (!watches_.contains(*call.window))
    watches_.emplace(*call.window, std::make_unique<Watch>(*this, *call.window, gtk));
  return table_.add(*call.window, std::move(resource));
}

Result<void> WindowResources::close(const CallContext& call, const Json& args) {
  const auto id = TAVOLO_TRY(id_arg(args, "rid"));
  if (!call.window || !table_.close(*call.window, id))
    return fail("resource " + std::to_string(id) + " does not exist");
  return {};
}

void WindowResources::release(WindowId window) {
  table_.release_window(window);
  // Ends the watch, from inside its own handler: disconnecting during the emission is safe,
  // and the handler touches nothing after this call.
  watches_.erase(window);
}

}  // namespace tavolo::shell::commands
