// SPDX-License-Identifier: MIT
// Which addresses are our own pages: the rule, and the local page handler answering by it.
#include "content/local_page_address.h"

#include <gtest/gtest.h>

#include "asset_fixture.h"
#include "content/local_page_handler.h"
#include "support/local_page_addresses.h"

namespace tavolo::content {
namespace {

TEST(LocalPageAddress, TheRuleAndTheHandlerAnswerAlike) {
  const testing::AssetFixture fixture(
      {testing::compressed("/index.html", "<p>offline</p>"), testing::compressed("/offline.js", "retry();")});
  const LocalPageHandler handler(fixture.context(), "tavolo://localhost");
  for (const auto& [address, ours] : tavolo::testing::kLocalPageAddresses) {
    SCOPED_TRACE(address);
    EXPECT_EQ(is_local_page(std::string_view(address)), ours);
    if (const auto parsed = url::parse(address)) {
      EXPECT_EQ(is_local_page(*parsed), ours);
    }
    // Ours: the path is served. Any other address of the scheme: the offline page.
    const bool script = ours && tavolo::testing::names_the_script(address);
    EXPECT_EQ(handler.respond(address).body, script ? "retry();" : "<p>offline</p>");
  }
}

}  // namespace
}  // namespace tavolo::content
