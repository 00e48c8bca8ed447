// SPDX-License-Identifier: MIT
#include "shell/run_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tavolo::shell {
namespace {

// Turns the default context like the program turns GTK's loop.
void turn() { g_main_context_iteration(nullptr, TRUE); }

TEST(RunLoop, PostsFromSeveralThreadsArriveInOrderPerThread) {
  RunLoop loop;
  ASSERT_TRUE(loop.enter());
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  // Sized before the threads start. Messages run on the loop's thread only, so they can fill these
  // vectors and count in delivered without a lock.
  std::vector<std::vector<int>> seen(kThreads);
  int delivered = 0;
  std::vector<std::thread> posters;
  posters.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        ASSERT_TRUE(loop.post([&, t, i] {
          seen[t].push_back(i);
          // The last of the 4 * 500 = 2000 messages ends the loop with 0, while the watchdog ends
          // it with 2, so the result of run tells success from a lost wake-up.
          if (++delivered == kThreads * kPerThread) loop.request_exit(0);
        }));
      }
    });
  }
  // A watchdog instead of a hang when a wake-up is lost.
  GSource* timer = g_timeout_source_new(10000);
  g_source_set_callback(
      timer,
      [](gpointer l) -> gboolean {
        static_cast<RunLoop*>(l)->request_exit(2);
        return G_SOURCE_REMOVE;
      },
      &loop, nullptr);
  g_source_attach(timer, nullptr);
  EXPECT_EQ(loop.run(turn), 0);
  // The source must leave the default context here: it holds a plain pointer to this test's loop,
  // and later tests turn the same context. Unref then drops the test's own reference.
  g_source_destroy(timer);
  g_source_unref(timer);
  for (auto& poster : posters) poster.join();
  loop.leave();
  // Each thread's numbers must read 0 to 499 without a gap or swap. How the threads interleave is
  // left open.
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

// A post from the loop's own thread, from inside a message or from a handler the loop is
// running, waits behind what was queued before it: the poster is never re-entered.
TEST(RunLoop, LoopThreadPostsWaitTheirTurn) {
  RunLoop loop;
  ASSERT_TRUE(loop.enter());
  std::vector<std::string> order;
  ASSERT_TRUE(loop.post([&] {
    order.emplace_back("first");
    ASSERT_TRUE(loop.post([&] {
      order.emplace_back("posted by first");
      loop.request_exit(0);
      // Posting still succeeds between the exit request and leave, but the message is not run; its
      // text is missing from the expected order.
      ASSERT_TRUE(loop.post([&] { order.emplace_back("dropped after exit"); }));
    }));
    order.emplace_back("first again");
  }));
  ASSERT_TRUE(loop.post([&] { order.emplace_back("second"); }));
  GSource* idle = g_idle_source_new();  // a toolkit handler on the loop's thread
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        auto& [loop, order] = *static_cast<std::pair<RunLoop*, std::vector<std::string>*>*>(data);
        order->emplace_back("handler");
        EXPECT_TRUE(loop->post([order] { order->emplace_back("posted by handler"); }));
        order->emplace_back("handler again");
        return G_SOURCE_REMOVE;
      },
      new std::pair<RunLoop*, std::vector<std::string>*>(&loop, &order),
      [](gpointer data) { delete static_cast<std::pair<RunLoop*, std::vector<std::string>*>*>(data); });
  // High priority puts the handler ahead of the two messages already queued, so its own post has
  // something to wait behind.
  g_source_set_priority(idle, G_PRIORITY_HIGH);
  g_source_attach(idle, nullptr);
  // The context holds a reference from the attach until the handler returns G_SOURCE_REMOVE; the
  // pair is then deleted by the destroy callback.
  g_source_unref(idle);
  EXPECT_EQ(loop.run(turn), 0);
  loop.leave();
  // "first" and "second" are queued before run, the handler adds the third message and "first"
  // adds the fourth, so they run in just that order. The "again" entries show that each poster
  // finishes before its message starts.
  EXPECT_EQ(order, (std::vector<std::string>{"handler", "handler again", "first", "first again", "second",
                                             "posted by handler", "posted by first"}));
}

TEST(RunLoop, PostAfterTheLoopEndedFails) {
  RunLoop loop;
  ASSERT_TRUE(loop.enter());
  // An exit requested before run still counts: run gives back the first code, 0, and not 5.
  loop.request_exit(0);
  loop.request_exit(5);  // an exit, once set, is never changed
  EXPECT_EQ(loop.run(turn), 0);
  loop.leave();
  bool ran = false;
  // After leave, a post is refused from another thread as well as from the loop's own, and the
  // refused message is not run.
  std::thread other([&] { EXPECT_FALSE(loop.post([&] { ran = true; }).has_value()); });
  other.join();
  EXPECT_FALSE(loop.post([&] { ran = true; }).has_value());
  EXPECT_FALSE(ran);
}

TEST(RunLoop, CannotEnterWhileAnotherThreadOwnsTheContext) {
  std::atomic<bool> owned = false;
  std::atomic<bool> done = false;
  std::thread owner([&] {
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    // Set only after the acquire, so enter is tried while the other thread surely owns the
    // context. GLib lets one thread own a context at a time.
    owned = true;
    while (!done) std::this_thread::yield();
    g_main_context_release(g_main_context_default());
  });
  while (!owned) std::this_thread::yield();
  RunLoop loop;
  EXPECT_FALSE(loop.enter());
  // Must come before the join, since the owner spins until it sees this flag.
  done = true;
  owner.join();
}

}  // namespace
}  // namespace tavolo::shell
