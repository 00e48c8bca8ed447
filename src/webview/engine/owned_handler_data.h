// SPDX-License-Identifier: MIT
// Connects a signal handler together with C++ data that the handler's closure owns, so
// the data lives exactly as long as the connection (freed when the instance goes away).
// Internal to the engine module.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tavolo::webview {

template <typename Data>
gulong connect_with_owned_data(gpointer instance, const char* signal, GCallback callback, Data data,
                               GConnectFlags flags = GConnectFlags(0)) {
  return g_signal_connect_data(
      instance, signal, callback, new Data(std::move(data)),
      [](gpointer owned, GClosure*) { delete static_cast<Data*>(owned); }, flags);
}

}  // namespace tavolo::webview
