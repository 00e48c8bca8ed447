// SPDX-License-Identifier: MIT
// The claim started before the toolkit: the bus's owner is told what the claim found before
// the launch's wait ends, only a copy that goes on is told so, the plugin gets the same
// outcome as from its own claim, and calls reach the handler only once it is set.
#include "single_instance/early_claim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "call_recorder.h"
#include "private_bus.h"
#include "support/held_socket.h"
#include "support/silent_socket.h"

namespace tavolo::single_instance {
namespace {

using desktop::BusState;
using testing::CallRecorder;

// What the bus's owner was told, and on which thread.
struct Settled {
  std::mutex mutex;
  int times = 0;
  BusState found = BusState::None;
  bool name_is_ours = false;
  std::thread::id on;

  EarlyClaim::SettleBus record() {
    return [this](BusState state, bool ours) {
      std::scoped_lock lock(mutex);
      ++times;
      found = state;
      name_is_ours = ours;
      on = std::this_thread::get_id();
    };
  }
};

class EarlyClaimTest : public testing::PrivateBus {
 protected:
  const ServiceNames names_ = *service_names("a.b-c");

  Reply execute_callback(const char* element) {
    auto connection = connect();
    const char* argv[] = {element, nullptr};
    return call(connection.get(), names_.bus_name.c_str(), names_.object_path.c_str(),
                "org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^ass)", argv, "/"));
  }
};

enum class Expected { Owner, Taken, Unavailable };

TEST_F(EarlyClaimTest, OnlyACopyThatGoesOnIsToldAndTheOutcomeIsTheClaims) {
  struct Case {
    const char* name;
    bool name_owned;
    std::string address;
    Expected expected;
  };
  const Case cases[] = {
      {"the name is free", false, address_, Expected::Owner},
      {"another copy owns the name", true, address_, Expected::Taken},
      {"no bus listens", false, "unix:path=/nonexistent/tavolo-test/bus", Expected::Unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallRecorder first;
    std::unique_ptr<NameOwner> holder;
    if (c.name_owned) {
      auto claimed = claim_name(address_, names_, first.handler());
      ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(claimed));
      holder = std::move(std::get<std::unique_ptr<NameOwner>>(claimed));
    }
    std::atomic<int> told = 0;
    std::thread::id told_on;
    Settled settled;
    EarlyClaim claim;
    claim.start("a.b-c", c.address, settled.record(), [&] {
      told_on = std::this_thread::get_id();
      ++told;
    });
    ASSERT_TRUE(claim.started());
    CallRecorder recorder;
    auto outcome = claim.finish(recorder.handler());
    switch (c.expected) {
      case Expected::Owner:
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(outcome));
        break;
      case Expected::Taken:
        ASSERT_TRUE(std::holds_alternative<NameTaken>(outcome));
        EXPECT_TRUE(std::get<NameTaken>(outcome).connection) << "the hand-over needs the refused connection";
        break;
      case Expected::Unavailable:
        EXPECT_TRUE(std::holds_alternative<BusUnavailable>(outcome));
        break;
    }
    EXPECT_EQ(told.load(), c.expected == Expected::Taken ? 0 : 1)
        << "a copy that hands over must not load the engine";
    EXPECT_EQ(settled.times, 1);
    EXPECT_EQ(settled.found, c.expected == Expected::Unavailable ? BusState::None : BusState::Answering);
    EXPECT_EQ(settled.name_is_ours, c.expected == Expected::Owner);
    if (told.load() == 1) {
      EXPECT_NE(told_on, std::this_thread::get_id()) << "told on the claim's thread";
    }
    if (auto* owned = std::get_if<std::unique_ptr<NameOwner>>(&outcome)) (*owned)->release_name();
  }
}

TEST_F(EarlyClaimTest, CallsBeforeTheHandlerIsSetAreAnsweredAndDropped) {
  EarlyClaim claim;
  std::promise<void> told;
  claim.start("a.b-c", address_, nullptr, [&] { told.set_value(); });
  // Once the claim's thread has said so, the name is ours and served, but nobody handles yet.
  ASSERT_EQ(told.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto early = execute_callback("early");
  EXPECT_TRUE(early.body) << early.error;

  CallRecorder recorder;
  auto outcome = claim.finish(recorder.handler());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(outcome));
  const auto late = execute_callback("late");
  EXPECT_TRUE(late.body) << late.error;
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, std::vector<std::string>{"late"});
}

// A bus that takes the connection and never answers: its owner learns it before
// wait_for_bus() returns (so it can give the bus up for everything else), and this copy goes on.
TEST(EarlyClaim, ABusThatNeverAnswersIsReportedBeforeTheWaitEnds) {
  const testing::SilentSocket silent;
  struct Case {
    const char* name;
    std::string address;
    bool unanswered;
  };
  const Case cases[] = {
      {"never answers", silent.address(), true},
      {"no bus listens", "unix:path=/nonexistent/tavolo-test/bus", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> goes_on = false;
    Settled settled;
    EarlyClaim claim;
    claim.start("a.b-c", c.address, settled.record(), [&] { goes_on = true; });
    const auto started = std::chrono::steady_clock::now();
    claim.wait_for_bus();
    EXPECT_LT(std::chrono::steady_clock::now() - started, desktop::kBusAnswerLimit + std::chrono::seconds(2));
    {
      std::scoped_lock lock(settled.mutex);
      EXPECT_EQ(settled.times, 1) << "told before the wait ends";
      EXPECT_EQ(settled.found, c.unanswered ? BusState::Slow : BusState::None);
      EXPECT_NE(settled.on, std::this_thread::get_id()) << "on the claim's thread";
    }
    CallRecorder recorder;
    EXPECT_TRUE(std::holds_alternative<BusUnavailable>(claim.finish(recorder.handler())));
    EXPECT_TRUE(goes_on) << "without a bus this copy runs on its own";
  }
}

// The owner settles the bus while the launch waits, and before the bus worker serves anything
// or this copy is told it goes on: the environment it may write is read by nothing yet.
TEST_F(EarlyClaimTest, TheBusIsSettledBeforeTheWaitEndsAndBeforeAnyCallIsServed) {
  std::atomic<bool> settled = false;
  std::atomic<bool> served_while_settling = false;
  std::atomic<bool> goes_on_before_settled = false;
  EarlyClaim claim;
  claim.start(
      "a.b-c", address_,
      [&](BusState, bool name_is_ours) {
        ASSERT_TRUE(name_is_ours);
        // The name is ours already, so the bus routes the call; nobody may serve it yet.
        auto connection = connect();
        const char* argv[] = {"while settling", nullptr};
        GVariantPtr reply(g_dbus_connection_call_sync(
            connection.get(), names_.bus_name.c_str(), names_.object_path.c_str(), "org.SingleInstance.DBus",
            "ExecuteCallback", g_variant_new("(^ass)", argv, "/"), nullptr, G_DBUS_CALL_FLAGS_NONE, 300,
            nullptr, nullptr));
        served_while_settling = reply != nullptr;
        settled = true;
      },
      [&] { goes_on_before_settled = !settled; });
  claim.wait_for_bus();
  EXPECT_TRUE(settled) << "the wait ends only once the bus is settled";
  EXPECT_FALSE(served_while_settling) << "the bus worker started before the bus was settled";
  CallRecorder recorder;
  auto outcome = claim.finish(recorder.handler());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(outcome));
  EXPECT_FALSE(goes_on_before_settled);
  const auto call = execute_callback("after");
  EXPECT_TRUE(call.body) << call.error << ": served once settled";
  std::get<std::unique_ptr<NameOwner>>(outcome)->release_name();
}

// A bus that is only slow: the launch stops waiting at the limit and goes on without it, and
// the claim, going on, still decides the copy as soon as the bus answers: the name is this
// copy's and its calls are served, or it is the other copy's, which this one hands over to.
TEST_F(EarlyClaimTest, ABusThatAnswersAfterTheLimitStillDecidesWhichCopyRuns) {
  for (const bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "another copy got the name meanwhile" : "the name is free");
    CallRecorder other;
    std::unique_ptr<NameOwner> holder;
    if (owned)
      holder = std::move(std::get<std::unique_ptr<NameOwner>>(claim_name(address_, names_, other.handler())));
    testing::HeldSocket slow_bus(address_);
    std::atomic<bool> goes_on = false;
    Settled settled;
    EarlyClaim claim;
    claim.start("a.b-c", slow_bus.address(), settled.record(), [&] { goes_on = true; });
    claim.wait_for_bus();
    {
      std::scoped_lock lock(settled.mutex);
      EXPECT_EQ(settled.found, BusState::Slow) << "the launch goes on without the bus";
    }
    std::promise<ClaimOutcome> late;
    auto late_outcome = late.get_future();
    CallRecorder recorder;
    auto outcome =
        claim.finish(recorder.handler(), [&late](ClaimOutcome answer) { late.set_value(std::move(answer)); });
    EXPECT_TRUE(std::holds_alternative<BusUnavailable>(outcome));
    EXPECT_TRUE(goes_on);

    slow_bus.release();
    ASSERT_EQ(late_outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "no late outcome";
    auto answer = late_outcome.get();
    if (owned) {
      ASSERT_TRUE(std::holds_alternative<NameTaken>(answer));
      EXPECT_TRUE(std::get<NameTaken>(answer).connection) << "the hand-over needs the refused connection";
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(answer));
    const auto call = execute_callback("after the bus answered");
    EXPECT_TRUE(call.body) << call.error;
    ASSERT_EQ(recorder.calls().size(), 1u);
    std::get<std::unique_ptr<NameOwner>>(answer)->release_name();
  }
}

TEST(EarlyClaim, AnIdentifierThatMakesNoNameStartsNothing) {
  EarlyClaim claim;
  bool told = false;
  claim.start("not a name..", "unix:path=/nonexistent/tavolo-test/bus", nullptr, [&] { told = true; });
  EXPECT_FALSE(claim.started()) << "the plugin's own claim reports the identifier";
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace tavolo::single_instance
