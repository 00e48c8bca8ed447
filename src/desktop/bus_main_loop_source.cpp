// SPDX-License-Identifier: MIT
// One GSource per libdbus connection. Watches are file descriptors added to that source
// (so a quiet connection costs nothing), timeouts are GLib timeouts libdbus asks for,
// and whatever the connection has queued is dispatched in the source's dispatch step.
#include "desktop/bus_main_loop_source.h"

#include <algorithm>
#include <vector>

namespace tavolo::desktop {
namespace {

// The constructor registers add, remove and toggle callbacks with libdbus, and these keep two
// lists in step with what libdbus wants watched. On each turn of the main loop, GLib asks prepare
// and check whether a descriptor is ready or messages are queued, and dispatch then feeds the
// ready watches to libdbus before it drains the queue. Timeouts run beside this as separate timer
// sources on the same context. All callbacks share one BusSource, so libdbus has to let go of it
// before it is destroyed.
struct WatchEntry {
  DBusWatch* watch;
  gpointer tag;  // null while libdbus has the watch disabled
};

// GLib allocates this as raw zeroed memory and runs no C++ constructor, hence the vectors behind
// pointers. The GSource has to stay the first member, because the same address is used as GSource
// and as BusSource.
struct BusSource {
  GSource base;
  DBusConnection* connection;
  GMainContext* context;
  std::vector<WatchEntry>* watches;
  std::vector<DBusTimeout*>* timeouts;
};

BusSource* as_bus_source(void* data) { return static_cast<BusSource*>(data); }

// Hang-up and error are always polled for, even for a watch that asks for neither reading nor
// writing.
GIOCondition condition_for(unsigned int flags) {
  int condition = G_IO_HUP | G_IO_ERR;
  if (flags & DBUS_WATCH_READABLE) condition |= G_IO_IN;
  if (flags & DBUS_WATCH_WRITABLE) condition |= G_IO_OUT;
  return static_cast<GIOCondition>(condition);
}

unsigned int flags_for(GIOCondition condition) {
  unsigned int flags = 0;
  if (condition & G_IO_IN) flags |= DBUS_WATCH_READABLE;
  if (condition & G_IO_OUT) flags |= DBUS_WATCH_WRITABLE;
  if (condition & G_IO_HUP) flags |= DBUS_WATCH_HANGUP;
  if (condition & G_IO_ERR) flags |= DBUS_WATCH_ERROR;
  return flags;
}

// The source sets no time limit on the poll. Messages already read into the queue make it ready at
// once, since the descriptor may stay silent and the poll would sleep on them.
gboolean source_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  auto* self = reinterpret_cast<BusSource*>(source);
  return dbus_connection_get_dispatch_status(self->connection) == DBUS_DISPATCH_DATA_REMAINS;
}

gboolean source_check(GSource* source) {
  auto* self = reinterpret_cast<BusSource*>(source);
  for (const WatchEntry& entry : *self->watches) {
    if (entry.tag != nullptr && g_source_query_unix_fd(source, entry.tag) != 0) return TRUE;
  }
  return dbus_connection_get_dispatch_status(self->connection) == DBUS_DISPATCH_DATA_REMAINS;
}

gboolean source_dispatch(GSource* source, GSourceFunc, gpointer) {
  auto* self = reinterpret_cast<BusSource*>(source);
  // This reference keeps the connection alive until the end of the step, whatever a message
  // handler releases.
  DBusConnection* connection = dbus_connection_ref(self->connection);
  // Handling one watch may add or remove others: work from a copy and skip the gone.
  const std::vector<WatchEntry> ready = *self->watches;
  for (const WatchEntry& entry : ready) {
    if (entry.tag == nullptr) continue;
    // The tag is compared as well as the watch: a watch toggled by an earlier handler has dropped
    // its old tag, which must not be queried any more.
    const auto still_there = std::ranges::find_if(
        *self->watches, [&](const WatchEntry& e) { return e.watch == entry.watch && e.tag == entry.tag; });
    if (still_there == self->watches->end()) continue;
    const GIOCondition revents = g_source_query_unix_fd(source, entry.tag);
    if (revents != 0) dbus_watch_handle(entry.watch, flags_for(revents));
  }
  while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  dbus_connection_unref(connection);
  return G_SOURCE_CONTINUE;
}

// Runs when the last reference goes; GLib frees the BusSource itself afterwards.
void source_finalize(GSource* source) {
  auto* self = reinterpret_cast<BusSource*>(source);
  delete self->watches;
  delete self->timeouts;
}

GSourceFuncs kBusSourceFuncs = {source_prepare,  source_check, source_dispatch,
                                source_finalize, nullptr,      nullptr};

// Expects an entry without a tag, as an existing one would be overwritten and its descriptor left
// registered.
void enable_watch(BusSource* self, WatchEntry& entry) {
  entry.tag = g_source_add_unix_fd(&self->base, dbus_watch_get_unix_fd(entry.watch),
                                   condition_for(dbus_watch_get_flags(entry.watch)));
}

// A disabled watch is recorded too, so that a later toggle finds its entry.
dbus_bool_t add_watch(DBusWatch* watch, void* data) {
  BusSource* self = as_bus_source(data);
  WatchEntry entry{watch, nullptr};
  if (dbus_watch_get_enabled(watch)) enable_watch(self, entry);
  self->watches->push_back(entry);
  return TRUE;
}

void remove_watch(DBusWatch* watch, void* data) {
  BusSource* self = as_bus_source(data);
  std::erase_if(*self->watches, [&](const WatchEntry& entry) {
    if (entry.watch != watch) return false;
    if (entry.tag != nullptr) g_source_remove_unix_fd(&self->base, entry.tag);
    return true;
  });
}

// The descriptor is always removed first and added again only if enabled, which also picks up
// changed flags and avoids registering it twice.
void toggle_watch(DBusWatch* watch, void* data) {
  BusSource* self = as_bus_source(data);
  for (WatchEntry& entry : *self->watches) {
    if (entry.watch != watch) continue;
    if (entry.tag != nullptr) g_source_remove_unix_fd(&self->base, entry.tag);
    entry.tag = nullptr;
    if (dbus_watch_get_enabled(watch)) enable_watch(self, entry);
  }
}

gboolean on_timeout(gpointer timeout) {
  dbus_timeout_handle(static_cast<DBusTimeout*>(timeout));
  return G_SOURCE_CONTINUE;  // libdbus removes or toggles the timeout itself
}

// The timer lives in the timeout's data slot. Clearing the slot makes a second call do nothing, so
// removal, toggling and the destructor may all call this.
void disarm_timeout(DBusTimeout* timeout) {
  if (auto* timer = static_cast<GSource*>(dbus_timeout_get_data(timeout))) {
    g_source_destroy(timer);
    g_source_unref(timer);
    dbus_timeout_set_data(timeout, nullptr, nullptr);
  }
}

// The slot keeps the reference from creation, which disarm_timeout gives back. An earlier timer
// must be disarmed first, or its pointer is lost.
void arm_timeout(BusSource* self, DBusTimeout* timeout) {
  GSource* timer = g_timeout_source_new(static_cast<guint>(dbus_timeout_get_interval(timeout)));
  g_source_set_callback(timer, on_timeout, timeout, nullptr);
  g_source_attach(timer, self->context);
  dbus_timeout_set_data(timeout, timer, nullptr);
}

dbus_bool_t add_timeout(DBusTimeout* timeout, void* data) {
  BusSource* self = as_bus_source(data);
  self->timeouts->push_back(timeout);
  if (dbus_timeout_get_enabled(timeout)) arm_timeout(self, timeout);
  return TRUE;
}

void remove_timeout(DBusTimeout* timeout, void* data) {
  disarm_timeout(timeout);
  std::erase(*as_bus_source(data)->timeouts, timeout);
}

// Arming anew reads the interval again, in case libdbus has changed it.
void toggle_timeout(DBusTimeout* timeout, void* data) {
  disarm_timeout(timeout);
  if (dbus_timeout_get_enabled(timeout)) arm_timeout(as_bus_source(data), timeout);
}

void wake_context(void* data) { g_main_context_wakeup(as_bus_source(data)->context); }

}  // namespace

BusMainLoopSource::BusMainLoopSource(DBusConnection* connection, GMainContext* context)
    : connection_(connection), context_(context != nullptr ? context : g_main_context_get_thread_default()) {
  GSource* source = g_source_new(&kBusSourceFuncs, sizeof(BusSource));
  auto* self = reinterpret_cast<BusSource*>(source);
  self->connection = connection_;
  self->context = context_;  // null means the global default context for GLib too
  self->watches = new std::vector<WatchEntry>;
  self->timeouts = new std::vector<DBusTimeout*>;
  g_source_set_name(source, "portal settings bus");
  g_source_attach(source, context_);
  // libdbus calls the add functions for its existing watches and timeouts during these calls, so
  // the lists and the context must be set by now. Failure means it ran out of memory.
  if (!dbus_connection_set_watch_functions(connection_, add_watch, remove_watch, toggle_watch, self,
                                           nullptr) ||
      !dbus_connection_set_timeout_functions(connection_, add_timeout, remove_timeout, toggle_timeout, self,
                                             nullptr)) {
    // Unhooking comes before the source is released, because the remove functions still use its
    // lists.
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_source_destroy(source);
    g_source_unref(source);
    return;
  }
  dbus_connection_set_wakeup_main_function(connection_, wake_context, self, nullptr);
  // Set only after full success, so attached() stays false on failure and the destructor has
  // nothing to undo.
  source_ = source;
}

BusMainLoopSource::~BusMainLoopSource() {
  if (source_ == nullptr) return;
  auto* self = reinterpret_cast<BusSource*>(source_);
  // Replacing the functions hands every current watch and timeout to the old remove
  // functions; disarm whatever might still be left so no timer outlives its DBusTimeout.
  dbus_connection_set_wakeup_main_function(connection_, nullptr, nullptr, nullptr);
  dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (DBusTimeout* timeout : *self->timeouts) disarm_timeout(timeout);
  self->timeouts->clear();
  // Destroying detaches the source from its context; the unref then gives up the reference from
  // g_source_new.
  g_source_destroy(source_);
  g_source_unref(source_);
}

}  // namespace tavolo::desktop
