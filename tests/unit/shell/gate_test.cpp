// SPDX-License-Identifier: MIT
// The page-call gate: page classification, the check, the three refusal texts, and the
// command inventory: the registered command groups and the permission set agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "content/permission_set.h"
#include "shell/bridge/gate.h"
#include "shell/bridge/page_listeners.h"
#include "shell/commands/builtin_groups.h"
#include "support/local_page_addresses.h"
#include "webview/page_call_protocol.h"

using namespace tavolo::shell::bridge;
using tavolo::shell::commands::CallContext;
using tavolo::shell::commands::CommandGroup;
using tavolo::shell::commands::Json;

namespace {

class FakeGroup : public CommandGroup {
 public:
  FakeGroup(std::string name, std::vector<std::string> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}
  std::string_view name() const override { return name_; }
  bool handles(std::string_view command) const override { return std::ranges::count(commands_, command) > 0; }
  std::vector<std::string_view> commands() const override { return {commands_.begin(), commands_.end()}; }
  tavolo::Result<Json> handle(std::string_view, const Json&, const CallContext&) override { return Json(); }

 private:
  std::string name_;
  std::vector<std::string> commands_;
};

TEST(Gate, ClassifiesOurPagesAsLocalAndEveryOtherAsRemoteWithItsAddress) {
  using Kind = tavolo::content::PageOrigin::Kind;
  for (const auto& [address, ours] : tavolo::testing::kLocalPageAddresses) {
    SCOPED_TRACE(address);
    const auto origin = classify_page(address);
    EXPECT_EQ(origin.kind, ours ? Kind::Local : Kind::Remote);
    EXPECT_EQ(origin.address, ours ? "" : address);
  }
}

TEST(Gate, DecidesAsTheShippedSetSays) {
  const auto permissions = tavolo::content::build_permission_set();
  std::vector<std::unique_ptr<CommandGroup>> groups;
  groups.push_back(std::make_unique<FakeGroup>("window", std::vector<std::string>{"title", "set_title"}));
  groups.push_back(std::make_unique<FakeGroup>("app", std::vector<std::string>{"version"}));
  groups.push_back(std::make_unique<FakeGroup>("image", std::vector<std::string>{"new"}));
  // A group that lacks one of its granted commands.
  groups.push_back(std::make_unique<FakeGroup>("menu", std::vector<std::string>{"new"}));
  groups.push_back(std::make_unique<FakeGroup>(std::string(tavolo::webview::kChannelDataGroup),
                                               std::vector<std::string>{"fetch"}));
  const GroupLookup lookup = [&](std::string_view name) -> CommandGroup* {
    for (auto& g : groups)
      if (g->name() == name) return g.get();
    return nullptr;
  };

  constexpr const char* kOffline = "tavolo://localhost/index.html";
  constexpr const char* kRemote = "http://127.0.0.1:8000/page.html";
  struct Case {
    const char* key;
    const char* window;
    const char* page;
    const char* refusal;       // nullptr: dispatched
    const char* command = "";  // the command dispatched
    bool remote_key = false;   // made with the key of pages that are not ours
  };
  const Case cases[] = {
      {"plugin:window|title", "main", kOffline, nullptr, "title"},
      {"plugin:app|version", "main", kOffline, nullptr, "version"},
      {"plugin:window|set_title", "main", kOffline, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:tray|set_tooltip", "main", kOffline, "plugin tray not found"},
      {"plugin:image|new", "main", kOffline, nullptr, "new"},
      {"plugin:menu|popup", "main", kOffline, "Command popup not found"},
      {"foo", "main", kOffline, "Command foo not found"},
      {"plugin:window", "main", kOffline, "Command plugin:window not found"},
      {"plugin:|title", "main", kOffline, "Command plugin:|title not found"},
      {"plugin:window|title", "other", kOffline, "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|title", "main", "tavolo://localhost.evil/index.html",
       "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|title", "main", kRemote, "Command plugin:window|title not allowed by ACL"},
      {"plugin:app|version", "main", kRemote, "Command plugin:app|version not allowed by ACL"},
      {"plugin:tray|new", "main", kRemote, "Command plugin:tray|new not allowed by ACL"},
      {"foo", "main", kRemote, "Command foo not allowed by ACL"},
      // The internal channel-data command is never checked against the grants, ...
      {"plugin:casco_channel|fetch", "main", kRemote, nullptr, "fetch"},
      {"plugin:casco_channel|fetch", "other", kOffline, nullptr, "fetch"},
      // ... but only from a view of one of our windows.
      {"plugin:casco_channel|fetch", "", kRemote, "Command plugin:casco_channel|fetch not allowed by ACL"},
      {"plugin:casco_channel|other", "main", kOffline,
       "Command plugin:casco_channel|other not allowed by ACL"},
      // Made with the other pages' key while the view already shows (or loads) a local page.
      {"plugin:window|title", "main", kOffline, "Command plugin:window|title not allowed by ACL", "", true},
      {"foo", "main", kOffline, "Command foo not allowed by ACL", "", true},
      {"plugin:casco_channel|fetch", "main", kOffline, nullptr, "fetch", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + c.page + " in " + c.window +
                 (c.remote_key ? " (other key)" : ""));
    const auto decision =
        decide(permissions, lookup, GateCall{c.key, c.window, c.window, c.page, c.remote_key});
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<Refusal>(decision));
      EXPECT_EQ(std::get<Refusal>(decision).text, c.refusal);
    } else {
      ASSERT_TRUE(std::holds_alternative<Dispatch>(decision));
      EXPECT_EQ(std::get<Dispatch>(decision).command, c.command);
    }
  }
}

TEST(Gate, ManifestFlagChecksApplicationCommandsOfLocalPages) {
  const tavolo::content::PermissionSet with_manifest({}, {}, {}, {}, true);
  const GroupLookup none = [](std::string_view) -> CommandGroup* { return nullptr; };
  const auto decision =
      decide(with_manifest, none, GateCall{"foo", "main", "main", "tavolo://localhost/index.html"});
  ASSERT_TRUE(std::holds_alternative<Refusal>(decision));
  EXPECT_EQ(std::get<Refusal>(decision).text, "Command foo not allowed by ACL");
}

// An application with no windows: enough to build the command groups, which touch no window
// until a command runs.
class NoWindowApp : public tavolo::shell::App {
 public:
  const tavolo::content::AppContext& context() const override { return context_; }
  tavolo::Result<void> post(std::function<void()>) override { return {}; }
  std::optional<tavolo::shell::WindowId> window_of_webview(const std::string&) const override { return {}; }
  std::optional<std::string> window_label(tavolo::shell::WindowId) const override { return {}; }
  std::vector<std::string> webview_labels(tavolo::shell::WindowId) const override { return {}; }
  GtkWindow* gtk_window(tavolo::shell::WindowId) const override { return nullptr; }
  bool is_minimized(tavolo::shell::WindowId) const override { return false; }
  void evaluate_in_webview(const std::string&, std::string) override {}
  void close_window(tavolo::shell::WindowId) override {}
  void cleanup_before_exit() override {}

 private:
  tavolo::content::AppContext context_;
};

// A command reaches pages only when both sides know it: its group registered in
// commands/builtin_groups.cpp, and its name in content/permission_set.cpp (a default, granted to
// our own pages in "main", or known and never granted). Missing from the permission set, every
// call of it is refused "not allowed by ACL"; missing from the groups, a grant reaches nothing.
TEST(Gate, RegisteredCommandsAndThePermissionSetAgree) {
  // The shipped set grants the tray group's defaults, but this program has no tray: its calls
  // pass the grants and are refused as a group that does not exist.
  const std::set<std::string> kGrantedWithoutGroup = {"tray"};
  // The launcher setters are the window group's, but the shipped set does not know them: every
  // page is refused them (checked below with the other commands no page is granted).
  const std::set<std::string> kRegisteredWithoutPermission = {"plugin:window|set_badge_count",
                                                              "plugin:window|set_progress_bar"};
  const auto permissions = tavolo::content::build_permission_set();
  NoWindowApp app;
  PageListeners listeners([](const std::string&, std::string) {});
  const auto groups = tavolo::shell::commands::make_builtin_command_groups(app, listeners);
  const GroupLookup lookup = [&](std::string_view name) -> CommandGroup* {
    for (const auto& g : groups)
      if (g->name() == name) return g.get();
    return nullptr;
  };
  const auto from_our_page = [&](const std::string& key) {
    return decide(permissions, lookup, GateCall{key, "main", "main", "tavolo://localhost/index.html"});
  };

  for (const auto& group : groups) {
    const std::string name(group->name());
    EXPECT_TRUE(std::ranges::count(permissions.inventory(), name, &tavolo::content::PermissionGroup::group))
        << "the command group " << name << " is registered, but content/permission_set.cpp does not list it";
  }
  for (const auto& listed : permissions.inventory()) {
    SCOPED_TRACE("group " + listed.group);
    const CommandGroup* group = lookup(listed.group);
    if (kGrantedWithoutGroup.contains(listed.group)) {
      EXPECT_EQ(group, nullptr);
      for (const auto& command : listed.default_commands) {
        const auto decision = from_our_page("plugin:" + listed.group + "|" + command);
        ASSERT_TRUE(std::holds_alternative<Refusal>(decision)) << command;
        EXPECT_EQ(std::get<Refusal>(decision).text, "plugin " + listed.group + " not found");
      }
      continue;
    }
    ASSERT_NE(group, nullptr) << "content/permission_set.cpp lists the group " << listed.group
                              << ", but no command group of that name is registered";
    // Every registered command is known to the permission set (its "allow-" permission), granted
    // or not; the set also knows commands no group has, which no page is granted.
    std::set<std::string> known;
    for (const auto& permission : listed.permissions)
      if (permission.starts_with("allow-")) known.insert(permission.substr(6));
    for (const auto command : group->commands()) {
      const std::string key = "plugin:" + listed.group + "|" + std::string(command);
      EXPECT_NE(known.contains(tavolo::content::permission_name(command)),
                kRegisteredWithoutPermission.contains(key))
          << key
          << (kRegisteredWithoutPermission.contains(key)
                  ? " is listed in content/permission_set.cpp now: take it off kRegisteredWithoutPermission"
                  : " is registered, but content/permission_set.cpp does not list it");
    }
    // Every grant names a registered command.
    for (const auto& command : listed.default_commands)
      EXPECT_TRUE(group->handles(command)) << command << " is granted, but the group has no such command";

    // From our own page in "main", the group's defaults are dispatched and the rest refused.
    for (const auto command : group->commands()) {
      const std::string key = "plugin:" + listed.group + "|" + std::string(command);
      SCOPED_TRACE(key);
      const auto decision = from_our_page(key);
      if (std::ranges::count(listed.default_commands, command)) {
        ASSERT_TRUE(std::holds_alternative<Dispatch>(decision));
        EXPECT_EQ(std::get<Dispatch>(decision).command, command);
      } else {
        ASSERT_TRUE(std::holds_alternative<Refusal>(decision));
        EXPECT_EQ(std::get<Refusal>(decision).text, "Command " + key + " not allowed by ACL");
      }
    }
  }
}

}  // namespace
