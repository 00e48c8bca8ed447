// SPDX-License-Identifier: MIT
// Resources kept for pages: per-process ids, per-window reach, release with the window.
#include "shell/resource_table.h"

#include <gtest/gtest.h>

namespace tavolo::shell {
namespace {

// Two empty types that differ only in identity, enough to show that a lookup checks the type as
// well as the id.
struct Thing : Resource {};
struct OtherThing : Resource {};

TEST(ResourceTable, IdsAreNeverHandedOutTwice) {
  ResourceTable table;
  const ResourceId first = table.add(1, std::make_shared<Thing>());
  // Closed before the next add, so a table that reused freed ids would hand out the same number
  // again and fail below. One sequence serves all windows: the id for window 2 is also larger than
  // those before it.
  ASSERT_TRUE(table.close(1, first));
  const ResourceId second = table.add(1, std::make_shared<Thing>());
  const ResourceId elsewhere = table.add(2, std::make_shared<Thing>());
  EXPECT_GT(second, first);
  EXPECT_GT(elsewhere, second);
  EXPECT_EQ(table.get<Thing>(1, first), nullptr);  // closed stays closed
  EXPECT_FALSE(table.close(1, first));
}

TEST(ResourceTable, AWindowReachesOnlyItsOwnOfTheRightType) {
  ResourceTable table;
  const ResourceId mine = table.add(1, std::make_shared<Thing>());
  struct Case {
    const char* what;
    WindowId caller;
    ResourceId id;
    bool found;
  };
  // Only one resource was added, so mine + 100 has not been issued.
  const Case cases[] = {
      {"own", 1, mine, true}, {"another window's", 2, mine, false}, {"unknown", 1, mine + 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(table.get<Thing>(c.caller, c.id) != nullptr, c.found);
  }
  EXPECT_EQ(table.get<OtherThing>(1, mine), nullptr);
  EXPECT_FALSE(table.close(2, mine));
  EXPECT_NE(table.get<Thing>(1, mine), nullptr);  // the refused close changed nothing
}

TEST(ResourceTable, TheWindowsEndReleasesOnlyItsResources) {
  ResourceTable table;
  auto gone = std::make_shared<Thing>();
  auto kept = std::make_shared<Thing>();
  // Weak pointers watch without keeping anything alive. Both strong references are moved into the
  // table, so an expired pointer means that the table itself let go.
  const std::weak_ptr<Thing> watch_gone = gone, watch_kept = kept;
  table.add(1, std::move(gone));
  const ResourceId other = table.add(2, std::move(kept));
  table.release_window(1);
  EXPECT_TRUE(watch_gone.expired());
  EXPECT_FALSE(watch_kept.expired());
  EXPECT_NE(table.get<Thing>(2, other), nullptr);
}

}  // namespace
}  // namespace tavolo::shell
