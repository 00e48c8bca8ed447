// SPDX-License-Identifier: MIT
// The shipped permission set: its inventory and grants, and the resolver's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "content/permission_set.h"

using tavolo::content::build_permission_set;
using tavolo::content::ExecutionContext;
using tavolo::content::Grant;
using tavolo::content::GrantTable;
using tavolo::content::PageOrigin;
using tavolo::content::PermissionSet;

namespace {

// Checks the set from build_permission_set() first, then the resolver on hand-made tables. The two
// tests on the shipped set tie its inventory to its allow table: a default command must have a key
// there, and a key there must come from a default command. The two resolver tests run ResolveCase
// rows through resolve() and count a non-empty result as granted. Keys read "plugin:group|command"
// and keep the command's underscores, while permission names go through permission_name() and
// carry dashes.
TEST(PermissionSet, GrantsExactlyTheDefaultCommandsToLocalMain) {
  const auto set = build_permission_set();
  EXPECT_TRUE(set.denied().empty());
  EXPECT_FALSE(set.has_app_manifest());
  // Rebuilt from the inventory, so group "window" with command "title" gives
  // "plugin:window|title". Comparing whole sets at the end catches a missing grant as well as an
  // extra one.
  std::set<std::string> defaults;
  for (const auto& group : set.inventory()) {
    for (const auto& command : group.default_commands)
      defaults.insert("plugin:" + group.group + "|" + command);
  }
  std::set<std::string> granted;
  for (const auto& [key, grants] : set.allowed()) {
    SCOPED_TRACE(key);
    granted.insert(key);
    // Has to be an ASSERT: the lines below index grants[0], which an empty list does not have.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].context.kind, PageOrigin::Kind::Local);
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
    // With no webview pattern the window alone decides, which is why a view called "other" inside
    // "main" is still granted in the resolver test below.
    EXPECT_TRUE(grants[0].webview_patterns.empty());
    EXPECT_FALSE(grants[0].scope.has_value());
  }
  EXPECT_EQ(granted, defaults);  // the group default sets together, nothing more
  for (const char* key :
       {"plugin:window|title", "plugin:app|casco_version", "plugin:path|resolve_directory",
        "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:tray|set_icon_with_as_template"}) {
    EXPECT_TRUE(set.allowed().contains(key)) << key;
  }
  // The deny table is empty, so these commands are refused for lack of an allow entry, not by a
  // deny entry.
  for (const char* key :
       {"plugin:window|set_title", "plugin:window|close", "plugin:webview|set_webview_size"}) {
    EXPECT_FALSE(set.allowed().contains(key)) << key;
  }
}

TEST(PermissionSet, InventoryHasAllowAndDenyForEveryCommand) {
  const auto set = build_permission_set();
  for (const auto& group : set.inventory()) {
    SCOPED_TRACE(group.group);
    const std::set<std::string> names(group.permissions.begin(), group.permissions.end());
    // The set drops duplicates, so equal sizes mean that no permission name is listed twice in the
    // group.
    EXPECT_EQ(names.size(), group.permissions.size());
    for (const auto& command : group.default_commands) {
      // The two spellings meet here: "casco_version" is looked up as "allow-casco-version" among
      // the names, but as "plugin:app|casco_version" among the keys.
      const auto mangled = tavolo::content::permission_name(command);
      EXPECT_TRUE(names.contains("allow-" + mangled)) << command;
      EXPECT_TRUE(names.contains("deny-" + mangled)) << command;
      EXPECT_TRUE(set.allowed().contains("plugin:" + group.group + "|" + command)) << command;
    }
    for (const auto& name : names) EXPECT_EQ(name.find('_'), std::string::npos) << name;
  }
  const auto& window =
      *std::ranges::find(set.inventory(), std::string("window"), &tavolo::content::PermissionGroup::group);
  EXPECT_TRUE(std::ranges::count(window.permissions, "deny-set-title"));  // known, never granted
}

TEST(PermissionSet, PermissionNameWritesUnderscoresAsDashes) {
  EXPECT_EQ(tavolo::content::permission_name("bundle_type"), "bundle-type");
  EXPECT_EQ(tavolo::content::permission_name("set_as_help_menu_for_nsapp"), "set-as-help-menu-for-nsapp");
  EXPECT_EQ(tavolo::content::permission_name("title"), "title");
}

// A key asked from a window and view by a page of an origin, and whether it is granted.
struct ResolveCase {
  const char* key;
  const char* window;
  const char* webview;
  PageOrigin origin;
  // Compared only with whether resolve() returns anything, not with which grants it returns.
  bool granted;
};

TEST(PermissionSet, ShippedSetResolvesOnlyForLocalPagesOfMain) {
  const auto set = build_permission_set();
  // A pattern without wildcards must match the whole window label, case included: "main2" is too
  // long, "mai" too short and "Main" differs in case.
  const ResolveCase cases[] = {
      {"plugin:window|title", "main", "main", PageOrigin::local(), true},
      {"plugin:window|title", "main", "other", PageOrigin::local(), true},
      {"plugin:window|title", "main2", "main", PageOrigin::local(), false},  // webview patterns are empty
      {"plugin:window|title", "mai", "mai", PageOrigin::local(), false},
      {"plugin:window|title", "Main", "Main", PageOrigin::local(), false},
      {"plugin:window|title", "", "", PageOrigin::local(), false},
      {"plugin:window|title", "main", "main", PageOrigin::remote("https://tavolo.com.br/inicio"), false},
      {"plugin:window|set_title", "main", "main", PageOrigin::local(), false},
      {"foo", "main", "main", PageOrigin::local(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.window + "/" + c.webview);
    EXPECT_EQ(!set.resolve(c.key, c.window, c.webview, c.origin).empty(), c.granted);
  }
}

// Builds one table entry. Local entries pass "" as the remote address, and the trailing {} leaves
// the last member, the scope, empty.
Grant grant(PageOrigin::Kind kind, std::string remote, std::vector<std::string> windows,
            std::vector<std::string> webviews) {
  return Grant{ExecutionContext{kind, std::move(remote)}, std::move(windows), std::move(webviews), {}};
}

TEST(PermissionSet, ResolverGlobsContextsAndDenyFirst) {
  GrantTable allowed;
  // The star may stand for nothing, so "ma" matches, but the pattern is anchored at the start, so
  // "amain" does not.
  allowed["k:glob"].push_back(grant(PageOrigin::Kind::Local, "", {"ma*"}, {}));
  // Without window patterns the view alone can carry the grant, from any window. The question mark
  // takes exactly one character: "view-1" matches, "view-12" does not.
  allowed["k:view"].push_back(grant(PageOrigin::Kind::Local, "", {}, {"view-?"}));
  // The address is matched from its beginning, so one that merely contains the granted address
  // further on is refused. A local page in "main" is refused too, because the kind of origin
  // differs.
  allowed["k:remote"].push_back(grant(PageOrigin::Kind::Remote, "https://tavolo.com.br/*", {"main"}, {}));
  allowed["k:denied"].push_back(grant(PageOrigin::Kind::Local, "", {"*"}, {}));
  allowed["k:denied-remote"].push_back(grant(PageOrigin::Kind::Local, "", {"*"}, {}));
  GrantTable denied;
  // A deny entry with neither window nor webview patterns still applies, and it beats the "*"
  // allow entry under the same key.
  denied["k:denied"].push_back(grant(PageOrigin::Kind::Local, "", {}, {}));
  denied["k:denied-remote"].push_back(grant(PageOrigin::Kind::Remote, "*", {}, {}));
  const PermissionSet set({}, {}, allowed, denied, false);

  const auto local = PageOrigin::local();
  const ResolveCase cases[] = {
      {"k:glob", "main", "x", local, true},
      {"k:glob", "mars", "x", local, true},
      {"k:glob", "ma", "x", local, true},
      {"k:glob", "amain", "x", local, false},
      {"k:view", "any", "view-1", local, true},
      {"k:view", "any", "view-12", local, false},
      {"k:remote", "main", "main", PageOrigin::remote("https://tavolo.com.br/inicio"), true},
      {"k:remote", "main", "main", PageOrigin::remote("https://evil.example/https://tavolo.com.br/"), false},
      {"k:remote", "main", "main", local, false},
      {"k:denied", "main", "main", local, false},
      // A deny entry only counts for the origin it names.
      {"k:denied-remote", "main", "main", local, true},
      {"k:missing", "main", "main", local, false},
  };
  for (const auto& c : cases) {
    // The origin's address is part of the trace because the "k:remote" rows share key, window and
    // view and differ only in their origin.
    SCOPED_TRACE(std::string(c.key) + " " + c.window + "/" + c.webview + " " + c.origin.address);
    EXPECT_EQ(!set.resolve(c.key, c.window, c.webview, c.origin).empty(), c.granted);
  }
}

}  // namespace
