// SPDX-License-Identifier: MIT
// The engine answers local page requests on worker threads, all over the one shared record. Answers given
// side by side must equal the answers given one at a time; under ThreadSanitizer (the reliability suite) this
// also shows that answering writes nothing the workers share.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "content/local_page_handler.h"

namespace tavolo::content {
namespace {

bool same(const PageResponse& a, const PageResponse& b) {
  return a.status == b.status && a.content_type == b.content_type && a.headers == b.headers &&
         a.body == b.body;
}

TEST(LocalPageWorkers, AnswersSideBySideEqualAnswersOneAtATime) {
  auto built = build_app_context();
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const AppContext& context = *built;
  const LocalPageHandler handler(context, "tavolo://localhost");
  const std::vector<std::string> addresses = {
      "tavolo://localhost/index.html", "tavolo://localhost/offline.js", "tavolo://localhost/missing",
      "tavolo://localhost/%69ndex.html", "tavolo://localhost/index.html?q#f"};
  std::vector<PageResponse> expected;
  expected.reserve(addresses.size());
  for (const auto& address : addresses) expected.push_back(handler.respond(address));

  constexpr int kWorkers = 4;
  constexpr int kRounds = 25;
  std::vector<int> mismatches(kWorkers, 0);
  {
    std::vector<std::jthread> workers;
    workers.reserve(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (int round = 0; round < kRounds; ++round) {
          for (size_t i = 0; i < addresses.size(); ++i) {
            if (!same(handler.respond(addresses[i]), expected[i])) ++mismatches[w];
          }
        }
      });
    }
  }
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(mismatches[w], 0) << "worker " << w;
}

}  // namespace
}  // namespace tavolo::content
