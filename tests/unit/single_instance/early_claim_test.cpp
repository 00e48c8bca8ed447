// SPDX-License-Identifier: MIT
// The claim started before the toolkit: only a copy that goes on is told so, the plugin gets
// the same outcome as from its own claim, and calls reach the handler only once it is set.
#include "single_instance/early_claim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "call_recorder.h"
#include "private_bus.h"
#include "support/held_socket.h"
#include "support/silent_socket.h"

namespace tavolo::single_instance {
namespace {

using testing::CallRecorder;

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
    std::atomic<int> answered = 0;
    std::thread::id told_on;
    EarlyClaim claim;
    claim.start("a.b-c", c.address,
                {.on_bus_answered =
                     [&] {
                       ++answered;
                       return true;
                     },
                 .on_bus_unanswered = nullptr,
                 .on_first_copy =
                     [&] {
                       told_on = std::this_thread::get_id();
                       ++told;
                     }});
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
    EXPECT_EQ(answered.load(), c.expected == Expected::Owner ? 1 : 0);
    if (told.load() == 1) {
      EXPECT_NE(told_on, std::this_thread::get_id()) << "told on the claim's thread";
    }
    if (auto* owned = std::get_if<std::unique_ptr<NameOwner>>(&outcome)) (*owned)->release_name();
  }
}

TEST_F(EarlyClaimTest, CallsBeforeTheHandlerIsSetAreAnsweredAndDropped) {
  EarlyClaim claim;
  std::promise<void> told;
  claim.start(
      "a.b-c", address_,
      {.on_bus_answered = nullptr, .on_bus_unanswered = nullptr, .on_first_copy = [&] { told.set_value(); }});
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

// A bus that takes the connection and never answers: the launch learns it before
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
    std::atomic<bool> given_up = false;
    std::thread::id given_up_on;
    std::atomic<bool> goes_on = false;
    EarlyClaim claim;
    claim.start("a.b-c", c.address,
                {.on_bus_answered = nullptr,
                 .on_bus_unanswered =
                     [&] {
                       given_up_on = std::this_thread::get_id();
                       given_up = true;
                     },
                 .on_first_copy = [&] { goes_on = true; }});
    const auto started = std::chrono::steady_clock::now();
    claim.wait_for_bus();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kBusAnswerLimit + std::chrono::seconds(2));
    EXPECT_EQ(given_up.load(), c.unanswered);
    if (given_up) {
      EXPECT_NE(given_up_on, std::this_thread::get_id()) << "on the claim's thread";
    }
    CallRecorder recorder;
    EXPECT_TRUE(std::holds_alternative<BusUnavailable>(claim.finish(recorder.handler())));
    EXPECT_TRUE(goes_on) << "without a bus this copy runs on its own";
  }
}

// The bus answered the claim, then stopped answering the launch's next use of it: given up on
// like a bus that never answered, before the wait ends, while the name stays this copy's.
TEST_F(EarlyClaimTest, ABusThatStopsAnsweringAfterTheClaimIsGivenUpBeforeTheWaitEnds) {
  std::atomic<bool> given_up = false;
  std::atomic<bool> goes_on = false;
  EarlyClaim claim;
  claim.start("a.b-c", address_,
              {.on_bus_answered = [] { return false; },
               .on_bus_unanswered = [&] { given_up = true; },
               .on_first_copy = [&] { goes_on = true; }});
  claim.wait_for_bus();
  EXPECT_TRUE(given_up);
  CallRecorder recorder;
  auto outcome = claim.finish(recorder.handler());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(outcome));
  EXPECT_TRUE(goes_on);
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
    std::atomic<bool> given_up = false;
    std::atomic<bool> goes_on = false;
    EarlyClaim claim;
    claim.start("a.b-c", slow_bus.address(),
                {.on_bus_answered = [] { return true; },
                 .on_bus_unanswered = [&] { given_up = true; },
                 .on_first_copy = [&] { goes_on = true; }});
    claim.wait_for_bus();
    EXPECT_TRUE(given_up) << "the launch goes on without the bus";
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
  claim.start(
      "not a name..", "unix:path=/nonexistent/tavolo-test/bus",
      {.on_bus_answered = nullptr, .on_bus_unanswered = nullptr, .on_first_copy = [&] { told = true; }});
  EXPECT_FALSE(claim.started()) << "the plugin's own claim reports the identifier";
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace tavolo::single_instance
