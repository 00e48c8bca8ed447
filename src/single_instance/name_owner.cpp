// SPDX-License-Identifier: MIT
// Claims the single-instance bus name and serves ExecuteCallback on a bus worker thread.
//
// GDBus delivers a method call to the thread-default main context that was current when
// the object was registered. We register with a context of our own pushed, and run that
// context on one worker thread, so calls are served there, one at a time, in arrival order.
//
// Sandboxed runs (FLATPAK_ID set) need every outgoing message to leave in the order of its
// serial number. GDBus already guarantees that for every connection: it numbers a message
// and queues it for writing in one step under the connection's lock, and one thread
// writes the queue in order. So nothing extra is done for it here.
#include "single_instance/name_owner.h"

#include <gio/gio.h>

#include <optional>
#include <utility>

#include "base/glib_owners.h"
#include "base/own_thread.h"
#include "desktop/bus_wait.h"

namespace tavolo::single_instance {
namespace {

// org.freedesktop.DBus.RequestName flags and replies.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;
constexpr guint32 kAlreadyOwner = 4;

constexpr const char* kIntrospectionXml =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg name='argv' type='as' direction='in'/>"
    "      <arg name='cwd' type='s' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};

}  // namespace

struct NameOwner::State {
  CallHandler handler;
  std::string bus_name;
  GObjectPtr<GDBusConnection> connection;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::optional<OwnThread> worker;
  guint registration = 0;
  bool released = false;

  ~State() {
    if (worker) {
      // Quit from inside the loop: a quit issued before the worker has entered
      // g_main_loop_run would be forgotten, and the join would never return.
      GSourcePtr stop(g_idle_source_new());
      g_source_set_callback(
          stop.get(),
          [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
          },
          loop, nullptr);
      g_source_attach(stop.get(), context);
      worker->join();  // no call is served after this
    }
    if (registration) g_dbus_connection_unregister_object(connection.get(), registration);
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    connection.reset();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  void start_worker() {
    if (worker) return;
    auto started = OwnThread::start("tavolo-bus", [this] {
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
    // Without a thread the calls are never served; a second copy's hand-over then ends at its
    // limit with the report that this copy did not answer.
    if (started) worker.emplace(std::move(*started));
  }
};

namespace {

// Bus worker thread. GDBus has already answered calls to unknown members and bodies that
// do not match the introspection data; the checks here keep that true on their own.
void on_method_call(GDBusConnection*, const char*, const char*, const char* interface, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* state = static_cast<NameOwner::State*>(data);
  if (!interface || !method || kInterfaceName != interface || kMethodName != method) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "No such method");
    return;
  }
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                               "ExecuteCallback takes (as argv, s cwd)");
    return;
  }
  std::vector<std::string> argv;
  GVariantPtr list(g_variant_get_child_value(parameters, 0));
  GMallocPtr<const char*> items(g_variant_get_strv(list.get(), nullptr));
  for (const char* const* item = items.get(); *item; ++item) argv.emplace_back(*item);
  GVariantPtr cwd(g_variant_get_child_value(parameters, 1));
  try {
    state->handler(std::move(argv), g_variant_get_string(cwd.get(), nullptr));
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing may unwind through GDBus
    // The handler only posts work; a call it could not post is answered all the same.
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

constexpr GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

// The connection's outcome, shared with GDBus's callback. Left behind (and so never freed)
// when even the cancelled attempt does not end: the callback may then still come.
struct PendingConnection {
  GDBusConnection* connection = nullptr;
  bool done = false;
};

// The bus's own RequestName, answered within `deadline`.
struct NameReply {
  std::optional<guint32> code;
  bool timed_out = false;
};
NameReply request_name(GDBusConnection* connection, const std::string& bus_name,
                       desktop::BusDeadline deadline) {
  const desktop::BusReply reply = desktop::call_within(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), deadline);
  if (!reply.value) return {std::nullopt, reply.timed_out};
  guint32 code = 0;
  g_variant_get(reply.value.get(), "(u)", &code);
  return {code, false};
}

}  // namespace

NameOwner::NameOwner(std::unique_ptr<State> state) : state_(std::move(state)) {}

NameOwner::~NameOwner() = default;

void NameOwner::serve() { state_->start_worker(); }

void NameOwner::release_name() {
  if (state_->released) return;
  state_->released = true;
  // The outcome does not matter: at worst the bus frees the name when we disconnect.
  (void)desktop::call_within(state_->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "ReleaseName",
                             g_variant_new("(s)", state_->bus_name.c_str()), nullptr,
                             desktop::BusDeadline::after(kReleaseLimit));
}

// One claim's connection attempt and the state it hands to the owner. GDBus's own connect
// waits without limit in the authentication and the greeting, so it runs asynchronously,
// answering on the waiter's context.
struct NameClaim::Attempt {
  std::string address;
  std::string object_path;
  std::unique_ptr<NameOwner::State> state = std::make_unique<NameOwner::State>();
  desktop::BusWaiter waiter;  // a callback still to come keeps its context alive itself
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  PendingConnection* pending = nullptr;  // shared with GDBus's callback until it has come

  ~Attempt() {
    if (pending && !pending->done) {
      // The attempt's reads watch the cancellable, so it ends at once; give it a moment.
      g_cancellable_cancel(cancellable.get());
      wait_for_connection(desktop::BusDeadline::after(kReleaseLimit));
    }
    if (pending && pending->done) {
      if (pending->connection) g_object_unref(pending->connection);
      delete pending;
    }
  }

  bool wait_for_connection(desktop::BusDeadline deadline) const {
    const PendingConnection* connecting = pending;
    return waiter.wait([connecting] { return connecting->done; }, deadline);
  }

  void start_connecting() {
    pending = new PendingConnection;
    g_main_context_push_thread_default(waiter.context());
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<PendingConnection*>(data);
          out->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
          out->done = true;
        },
        pending);
    g_main_context_pop_thread_default(waiter.context());
  }

  // Takes the connection once the attempt has ended; false when it failed.
  bool take_connection() {
    state->connection.reset(pending->connection);
    pending->connection = nullptr;
    return state->connection != nullptr;
  }

  // Exports the object (once) and asks for the name.
  ClaimOutcome request(desktop::BusDeadline deadline, bool& timed_out) {
    if (!state->registration) {
      std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
          g_dbus_node_info_new_for_xml(kIntrospectionXml, nullptr));
      g_main_context_push_thread_default(state->context);
      state->registration =
          g_dbus_connection_register_object(state->connection.get(), object_path.c_str(), node->interfaces[0],
                                            &kVTable, state.get(), nullptr, nullptr);
      g_main_context_pop_thread_default(state->context);
      if (!state->registration) return BusUnavailable{};
    }
    const NameReply reply = request_name(state->connection.get(), state->bus_name, deadline);
    timed_out = reply.timed_out;
    if (!reply.code) return BusUnavailable{reply.timed_out};
    if (*reply.code == kPrimaryOwner || *reply.code == kAlreadyOwner) {
      return std::make_unique<NameOwner>(std::move(state));
    }
    if (*reply.code == kExists) {
      // Nobody may call the object of a copy that is about to leave; the connection stays.
      g_dbus_connection_unregister_object(state->connection.get(), state->registration);
      state->registration = 0;
      return NameTaken{std::move(state->connection)};
    }
    return BusUnavailable{};
  }
};

NameClaim::NameClaim(std::string address, const ServiceNames& names, CallHandler handler)
    : attempt_(std::make_unique<Attempt>()) {
  attempt_->address = std::move(address);
  attempt_->object_path = names.object_path;
  attempt_->state->handler = std::move(handler);
  attempt_->state->bus_name = names.bus_name;
}

NameClaim::~NameClaim() = default;

ClaimOutcome NameClaim::try_within(std::chrono::milliseconds limit) {
  attempt_->start_connecting();
  if (!attempt_->wait_for_connection(desktop::BusDeadline::after(limit))) {
    awaiting_ = Awaiting::Connection;
    return BusUnavailable{true};
  }
  if (!attempt_->take_connection()) return BusUnavailable{};
  bool timed_out = false;
  ClaimOutcome outcome = attempt_->request(desktop::BusDeadline::after(limit), timed_out);
  if (timed_out) awaiting_ = Awaiting::Name;
  return outcome;
}

ClaimOutcome NameClaim::wait_without_limit() {
  const Awaiting awaiting = std::exchange(awaiting_, Awaiting::Nothing);
  if (awaiting == Awaiting::Nothing) return BusUnavailable{};
  if (awaiting == Awaiting::Connection) {
    attempt_->wait_for_connection(desktop::BusDeadline::never());
    if (!attempt_->take_connection()) return BusUnavailable{};
  }
  // A request whose answer came too late may have been granted all the same: asked again, the
  // bus then says this connection owns the name already.
  bool timed_out = false;
  return attempt_->request(desktop::BusDeadline::never(), timed_out);
}

ClaimOutcome claim_name(const std::string& address, const ServiceNames& names, CallHandler handler,
                        std::chrono::milliseconds limit) {
  NameClaim claim(address, names, std::move(handler));
  ClaimOutcome outcome = claim.try_within(limit);
  if (auto* owner = std::get_if<std::unique_ptr<NameOwner>>(&outcome)) (*owner)->serve();
  return outcome;
}

}  // namespace tavolo::single_instance
