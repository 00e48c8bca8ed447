// SPDX-License-Identifier: MIT
// The deadline's arithmetic and the one GDBus wait loop.
#include "desktop/bus_wait.h"

#include <algorithm>
#include <climits>

namespace tavolo::desktop {

// A deadline turns into a millisecond time-out, which bounds both kinds of wait here. The general
// wait runs a private main context until its condition holds or its own timer fires. A method call
// is started on such a context and leaves the limit to GDBus, then waits for the callback without
// a second timer.
int BusDeadline::timeout_ms() const {
  if (!at_) return INT_MAX;
  // Rounding up keeps 0 for a passed deadline: 0.3 ms left gives 1.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at_ - Clock::now()).count();
  // The upper bound leaves INT_MAX to mean no deadline.
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX - 1));
}

bool BusWaiter::wait(const std::function<bool()>& done, BusDeadline deadline) const {
  bool expired = false;
  GSourcePtr timer;
  if (deadline.timeout_ms() != INT_MAX) {
    timer.reset(g_timeout_source_new(static_cast<guint>(deadline.timeout_ms())));
    g_source_set_callback(
        timer.get(),
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    g_source_attach(timer.get(), context_);
  }
  while (!done() && !expired) g_main_context_iteration(context_, TRUE);
  // The timer points at the local `expired`, so it must not outlive this call.
  if (timer) g_source_destroy(timer.get());
  // Asked again so that an answer arriving together with the expiry still counts.
  return done();
}

BusReply call_within(GDBusConnection* connection, const char* destination, const char* path,
                     const char* interface, const char* method, GVariant* parameters,
                     const GVariantType* reply_type, BusDeadline deadline) {
  BusReply reply;
  const int timeout = deadline.timeout_ms();
  if (timeout == 0) {
    // No call will consume the floating parameters, so they are sunk and freed here.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    reply.timed_out = true;
    return reply;
  }
  struct Answer {
    GVariant* value = nullptr;
    GError* error = nullptr;
    bool done = false;
  } answer;
  const BusWaiter waiter;
  // GDBus delivers the callback to the context that is thread-default when the call starts, so
  // only the start needs it pushed.
  g_main_context_push_thread_default(waiter.context());
  g_dbus_connection_call(
      connection, destination, path, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
      timeout, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Answer*>(data);
        out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &out->error);
        out->done = true;
      },
      &answer);
  g_main_context_pop_thread_default(waiter.context());
  // GDBus ends the call itself at the time-out, with G_IO_ERROR_TIMED_OUT, so this returns.
  waiter.wait([&answer] { return answer.done; }, BusDeadline::never());
  reply.value.reset(answer.value);
  reply.error.reset(answer.error);
  reply.timed_out = g_error_matches(answer.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) != FALSE;
  return reply;
}

}  // namespace tavolo::desktop
