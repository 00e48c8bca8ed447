// SPDX-License-Identifier: MIT
// Lets a GLib main context serve a libdbus connection: the connection's watches become
// file descriptors of one GSource, its timeouts become GLib timeouts, and queued
// messages are dispatched from that source. Private to src/desktop.
//
// Why libdbus for the portal while GDBus serves the single-instance service: the portal
// read is one blocking call at each window creation over a private connection opened and
// closed around it, and libdbus does that on the calling thread alone; the change watch
// shares that plumbing. libdbus has no maintained GLib main-loop binding, hence this
// adapter. The single-instance service exports an object and serves it on a worker thread,
// which GDBus does by itself under a thread-default main context (name_owner.cpp).
#pragma once

#include <dbus/dbus.h>
#include <glib.h>

namespace tavolo::desktop {

class BusMainLoopSource {
 public:
  // Attaches to `context` (the thread-default one when null). The connection must stay
  // alive until this object is destroyed.
  BusMainLoopSource(DBusConnection* connection, GMainContext* context);
  ~BusMainLoopSource();  // detaches every watch and timeout from the connection
  BusMainLoopSource(const BusMainLoopSource&) = delete;
  BusMainLoopSource& operator=(const BusMainLoopSource&) = delete;

  bool attached() const { return source_ != nullptr; }

 private:
  DBusConnection* connection_;
  GMainContext* context_;
  GSource* source_ = nullptr;
};

}  // namespace tavolo::desktop
