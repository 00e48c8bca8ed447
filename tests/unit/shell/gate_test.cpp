// SPDX-License-Identifier: MIT
// The page-call gate: page classification, the check, and the three refusal texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "shell/bridge/gate.h"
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

}  // namespace
