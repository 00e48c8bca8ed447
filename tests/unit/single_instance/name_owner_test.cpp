// SPDX-License-Identifier: MIT
// The name claim, the served ExecuteCallback object and the hand-over, on a private bus.
#include "single_instance/name_owner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>

#include "call_recorder.h"
#include "private_bus.h"
#include "single_instance/hand_over.h"
#include "support/silent_socket.h"

namespace tavolo::single_instance {
namespace {

using testing::CallRecorder;

// Exercises claim_name, NameOwner and hand_over together against the fixture's bus. Typically a
// test claims the name through claim_owner, sends D-Bus calls from separate connections, and reads
// a CallRecorder to see whether the handler ran and with what. The owner must stay alive while its
// calls are to be served, so tests keep it in a local even where they do not use it again. The
// NameClaim tests do without the fixture, since their buses are silent or cannot be reached.
class NameOwnerTest : public testing::PrivateBus {
 protected:
  const ServiceNames names_ = *service_names("a.b-c");

  // Moves the owner out of the outcome, or returns null when the claim ended otherwise.
  // ADD_FAILURE records the failure but does not stop the test, so callers still assert on the
  // pointer before using it.
  std::unique_ptr<NameOwner> claim_owner(CallRecorder& recorder) {
    auto outcome = claim_name(address_, names_, recorder.handler());
    auto* owner = std::get_if<std::unique_ptr<NameOwner>>(&outcome);
    if (!owner) {
      ADD_FAILURE() << "the first claim did not get the name";
      return nullptr;
    }
    return std::move(*owner);
  }

  // Opens a new connection for the call, so the request reaches the owner over the bus as one from
  // another program would.
  Reply call_service(const char* member, GVariant* parameters) {
    auto connection = connect();
    return call(connection.get(), names_.bus_name.c_str(), names_.object_path.c_str(),
                "org.SingleInstance.DBus", member, parameters);
  }
};

TEST_F(NameOwnerTest, SecondClaimIsTakenAndItsHandOverReachesTheOwner) {
  CallRecorder recorder;
  auto owner = claim_owner(recorder);
  ASSERT_TRUE(owner);

  CallRecorder second;
  auto outcome = claim_name(address_, names_, second.handler());
  auto* taken = std::get_if<NameTaken>(&outcome);
  ASSERT_TRUE(taken && taken->connection);
  // The refused connection no longer serves the object: a call there would reach nobody.
  auto probe = connect();
  const char* probe_argv[] = {"probe", nullptr};
  // Addressed to the refused connection's unique name. The well-known name would route the call to
  // the first owner, which does serve the object, and the check would prove nothing.
  const auto refused = call(probe.get(), g_dbus_connection_get_unique_name(taken->connection.get()),
                            names_.object_path.c_str(), "org.SingleInstance.DBus", "ExecuteCallback",
                            g_variant_new("(^ass)", probe_argv, "/"));
  EXPECT_FALSE(refused.body);

  // The hand-over travels on that same connection. Element 0 travels too; an invalid byte
  // sequence arrives as U+FFFD.
  EXPECT_EQ(hand_over(std::move(taken->connection), names_,
                      {"/usr/bin/tavolo", "--flag", "caf\xc3\xa9", "x\xffy", ""}, "/tmp/w\xfe"),
            HandOverOutcome::Done);
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);  // hand_over waits for the reply, which follows the handler
  // Only the invalid byte changes: \xff becomes the three bytes ef bf bd, while the valid c3 a9
  // pair and the empty last element arrive as sent.
  EXPECT_EQ(calls[0].argv,
            (std::vector<std::string>{"/usr/bin/tavolo", "--flag", "caf\xc3\xa9", "x\xef\xbf\xbdy", ""}));
  EXPECT_EQ(calls[0].cwd, "/tmp/w\xef\xbf\xbd");
  EXPECT_NE(calls[0].thread, std::this_thread::get_id()) << "calls must be served on the bus worker thread";
  EXPECT_TRUE(second.calls().empty());
}

TEST_F(NameOwnerTest, ExternalCallGetsAnEmptyReply) {
  CallRecorder recorder;
  auto owner = claim_owner(recorder);
  ASSERT_TRUE(owner);
  const char* argv[] = {"tool", nullptr};
  // In the format string, ^as builds a string array from a C array and finds its end by the null
  // entry, so argv must keep its terminator.
  const auto reply = call_service("ExecuteCallback", g_variant_new("(^ass)", argv, ""));
  ASSERT_TRUE(reply.body) << reply.error;
  // An empty tuple is still a reply body, which tells a successful call without results from a
  // failed one.
  EXPECT_STREQ(g_variant_get_type_string(reply.body.get()), "()");
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].argv, std::vector<std::string>{"tool"});
  EXPECT_EQ(recorder.calls()[0].cwd, "");
}

TEST_F(NameOwnerTest, IntrospectionShowsTheOneMethodAndTheStandardInterfaces) {
  CallRecorder recorder;
  auto owner = claim_owner(recorder);
  ASSERT_TRUE(owner);
  auto connection = connect();
  const auto reply = call(connection.get(), names_.bus_name.c_str(), names_.object_path.c_str(),
                          "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
  ASSERT_TRUE(reply.body) << reply.error;
  const char* xml = nullptr;
  // &s lends a pointer into the reply instead of copying, so xml is valid only while reply.body
  // lives.
  g_variant_get(reply.body.get(), "(&s)", &xml);
  std::unique_ptr<GDBusNodeInfo, decltype(&g_dbus_node_info_unref)> node(
      g_dbus_node_info_new_for_xml(xml, nullptr), g_dbus_node_info_unref);
  ASSERT_TRUE(node) << xml;

  std::set<std::string> interfaces;
  // GDBus ends its info arrays with a null pointer; the loop here and the index checks below rely
  // on that.
  for (auto** interface = node->interfaces; *interface; ++interface) interfaces.insert((*interface)->name);
  EXPECT_EQ(interfaces,
            (std::set<std::string>{"org.SingleInstance.DBus", "org.freedesktop.DBus.Introspectable",
                                   "org.freedesktop.DBus.Peer", "org.freedesktop.DBus.Properties"}));

  const GDBusInterfaceInfo* service =
      g_dbus_node_info_lookup_interface(node.get(), "org.SingleInstance.DBus");
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->methods[0]);
  EXPECT_FALSE(service->methods[1]) << "exactly one method";
  // An interface without signals may have no array at all or one that is empty, so both forms are
  // accepted. The same goes for properties and out_args.
  EXPECT_FALSE(service->signals && service->signals[0]);
  EXPECT_FALSE(service->properties && service->properties[0]);
  const GDBusMethodInfo* method = service->methods[0];
  EXPECT_STREQ(method->name, "ExecuteCallback");
  ASSERT_TRUE(method->in_args[0] && method->in_args[1]);
  EXPECT_FALSE(method->in_args[2]);
  EXPECT_STREQ(method->in_args[0]->name, "argv");
  EXPECT_STREQ(method->in_args[0]->signature, "as");
  EXPECT_STREQ(method->in_args[1]->name, "cwd");
  EXPECT_STREQ(method->in_args[1]->signature, "s");
  EXPECT_FALSE(method->out_args && method->out_args[0]);
  // The parser also files an argument without a direction under in_args: check the text.
  for (const char* arg : {"name=\"argv\" direction=\"in\"", "name=\"cwd\" direction=\"in\""}) {
    EXPECT_NE(std::string(xml).find(arg), std::string::npos) << arg;
  }
}

TEST_F(NameOwnerTest, MalformedCallsGetAnErrorAndDoNotRunTheHandler) {
  CallRecorder recorder;
  auto owner = claim_owner(recorder);
  ASSERT_TRUE(owner);
  const char* argv[] = {"a", nullptr};
  struct Case {
    const char* name;
    const char* member;
    // g_variant_new returns a floating reference, which the first taker claims, so each row's
    // value is good for one call.
    GVariant* parameters;
  };
  // The method takes (ass). The rows up to the last break that signature, for example (sas) when
  // swapped; the last has the right arguments but names a member the interface lacks.
  const Case cases[] = {
      {"no body", "ExecuteCallback", nullptr},
      {"only argv", "ExecuteCallback", g_variant_new("(^as)", argv)},
      {"only cwd", "ExecuteCallback", g_variant_new("(s)", "/")},
      {"swapped", "ExecuteCallback", g_variant_new("(s^as)", "/", argv)},
      {"cwd of another type", "ExecuteCallback", g_variant_new("(^asi)", argv, 7)},
      {"one argument too many", "ExecuteCallback", g_variant_new("(^asss)", argv, "/", "x")},
      {"another member", "Activate", g_variant_new("(^ass)", argv, "/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = call_service(c.member, c.parameters);
    EXPECT_FALSE(reply.body);
    EXPECT_TRUE(reply.error.starts_with("org.freedesktop.DBus.Error.")) << reply.error;
  }
  EXPECT_TRUE(recorder.calls().empty());

  // The owner keeps serving well-formed calls.
  const auto reply = call_service("ExecuteCallback", g_variant_new("(^ass)", argv, "/"));
  EXPECT_TRUE(reply.body) << reply.error;
  EXPECT_EQ(recorder.calls().size(), 1u);
}

TEST_F(NameOwnerTest, NameIsFreeAgainAfterReleaseOrDisconnect) {
  struct Case {
    const char* name;
    bool release;  // false: the owner's connection just goes away, as when it is killed
  };
  for (const Case c : {Case{"released", true}, Case{"disconnected", false}}) {
    SCOPED_TRACE(c.name);
    CallRecorder first;
    auto owner = claim_owner(first);
    ASSERT_TRUE(owner);
    // After release_name() the owner object still exists, so the name must have been given up
    // explicitly. With reset() the owner is destroyed and its connection goes with it.
    if (c.release)
      owner->release_name();
    else
      owner.reset();

    CallRecorder next;
    auto outcome = claim_name(address_, names_, next.handler());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(outcome));
    // Sent to the well-known name from a fresh connection, so it shows where the bus now routes
    // calls: to the new claim's handler and not to the first one's.
    EXPECT_EQ(hand_over(connect(), names_, {"second"}, "/"), HandOverOutcome::Done);
    EXPECT_EQ(next.calls().size(), 1u);
    EXPECT_TRUE(first.calls().empty());
  }
}

// A bus that stops answering while we own the name (the daemon stopped): giving the name back
// waits a moment, not the 25 s of a call's default limit. The bus frees it when we disconnect.
TEST_F(NameOwnerTest, ReleaseDoesNotWaitOnABusThatStoppedAnswering) {
  CallRecorder recorder;
  auto owner = claim_owner(recorder);
  ASSERT_TRUE(owner);
  auto probe = connect();
  // Asks the daemon for the process id behind its own bus name. This has to happen before the
  // daemon is stopped, as it could not answer afterwards.
  const auto daemon =
      call(probe.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.DBus"));
  ASSERT_TRUE(daemon.body) << daemon.error;
  guint32 pid = 0;
  g_variant_get(daemon.body.get(), "(u)", &pid);
  // kill() with 0 would signal the test's own process group, and 1 is the init process, so a bad
  // answer must end the test here.
  ASSERT_GT(pid, 1u);

  // A stopped process keeps its sockets open, so the owner sees a bus that is connected but
  // silent, not a disconnect.
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGSTOP), 0);
  const auto started = std::chrono::steady_clock::now();
  owner->release_name();
  const auto waited = std::chrono::steady_clock::now() - started;
  // The daemon is resumed before the timing checks, so it runs again whether or not they pass.
  kill(static_cast<pid_t>(pid), SIGCONT);
  EXPECT_GE(waited, kReleaseLimit / 2) << "the release was sent and waited for, briefly";
  EXPECT_LT(waited, kReleaseLimit + std::chrono::milliseconds(800));
}

TEST_F(NameOwnerTest, HandOverToAnOwnerWithoutTheObjectReturns) {
  // Another program holds the name but exports nothing: the bus or the peer answers with
  // an error, which the hand-over ignores.
  auto squatter = connect();
  // Flag 4 is the D-Bus DO_NOT_QUEUE flag: the request takes the name at once or is refused, and
  // never waits in line for it.
  const auto reply =
      call(squatter.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "RequestName", g_variant_new("(su)", names_.bus_name.c_str(), 4u));
  ASSERT_TRUE(reply.body) << reply.error;
  CallRecorder recorder;
  EXPECT_TRUE(std::holds_alternative<NameTaken>(claim_name(address_, names_, recorder.handler())));
  // Returns rather than waiting forever, and as a hand-over that was answered.
  EXPECT_EQ(hand_over(connect(), names_, {"x"}, "/"), HandOverOutcome::Done);
  EXPECT_TRUE(recorder.calls().empty());
}

TEST(NameClaim, ABusThatNeverAnswersIsGivenUpWithinTheLimit) {
  const ServiceNames names = *service_names("a.b-c");
  const testing::SilentSocket silent;
  // Passed to claim_name in place of its default limit, to keep the silent case short.
  constexpr std::chrono::milliseconds kLimit{300};
  struct Case {
    const char* name;
    std::string address;
    bool unanswered;
  };
  const Case cases[] = {
      {"takes the connection and never answers", silent.address(), true},
      {"nothing listens", "unix:path=/nonexistent/tavolo-test/bus", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallRecorder recorder;
    const auto started = std::chrono::steady_clock::now();
    const ClaimOutcome outcome = claim_name(c.address, names, recorder.handler(), kLimit);
    const auto waited = std::chrono::steady_clock::now() - started;
    const auto* none = std::get_if<BusUnavailable>(&outcome);
    ASSERT_TRUE(none);
    // Both cases end as BusUnavailable; unanswered tells a bus that accepted the connection and
    // stayed silent from one that was not there.
    EXPECT_EQ(none->unanswered, c.unanswered);
    // The limit, then a moment for the cancelled attempt to end.
    EXPECT_LT(waited, kLimit + kReleaseLimit + std::chrono::milliseconds(800));
  }
}

TEST(NameClaim, UnusableBusLeavesTheServiceOut) {
  const ServiceNames names = *service_names("a.b-c");
  // The addresses fail in different ways, from a missing socket to text that does not parse. In a
  // D-Bus address a comma separates key=value pairs, so the last one reads as the path /tmp/a
  // followed by a key b without a value.
  for (const char* address :
       {"unix:path=/nonexistent/tavolo-test/bus", "not an address", "", "tcp:host=", "unix:path=/tmp/a,b"}) {
    SCOPED_TRACE(address);
    CallRecorder recorder;
    EXPECT_TRUE(std::holds_alternative<BusUnavailable>(claim_name(address, names, recorder.handler())));
  }
}

}  // namespace
}  // namespace tavolo::single_instance
