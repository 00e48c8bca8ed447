// SPDX-License-Identifier: MIT
// The menu descriptions and accelerator texts pages give, decoded or refused with a reason;
// trees built and edited from them, within the nesting limit however they are put together.
#include "shell/commands/menu_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "shell/commands/menu_tree.h"

namespace tavolo::shell::commands {
namespace {

// Parses accelerator texts and JSON menu descriptions, then builds real menu trees from them to
// probe the depth limit and the ban on cycles. The parsing tests need no store: they compare the
// decoded layout or the error text. The tree tests go through `Store`, which hands out ids; a
// description is parsed, built into nodes and kept, and later descriptions or appends refer to
// those nodes by id. Depth is counted in levels below the top, so a lone submenu has height 0 and
// 16 is the largest height accepted.
TEST(MenuModel, AcceleratorsInEitherSpelling) {
  // GDK's flags are a plain C enum, so combining two with | gives an integer; the table below
  // casts such pairs back to GdkModifierType.
  const auto ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK, alt = GDK_MOD1_MASK, super = GDK_SUPER_MASK;
  struct Case {
    const char* text;
    guint key;
    GdkModifierType modifiers;
  };
  // A letter gives its lower-case key whatever its case in the text: 'N' becomes GDK_KEY_n, and
  // Shift comes only from the modifier. In "Ctrl++" the first plus separates and the second is the
  // key.
  const Case cases[] = {
      {"Ctrl+Shift+N", GDK_KEY_n, GdkModifierType(ctrl | shift)},
      {"CmdOrCtrl+q", GDK_KEY_q, ctrl},
      {"ctrl + a", GDK_KEY_a, ctrl},
      {"Alt+F4", GDK_KEY_F4, alt},
      {"Super+Space", GDK_KEY_space, super},
      {"F11", GDK_KEY_F11, GdkModifierType(0)},
      {"Ctrl++", GDK_KEY_plus, ctrl},
      {"Shift+PageDown", GDK_KEY_Page_Down, shift},
      {"Ctrl+1", GDK_KEY_1, ctrl},
      {"<Control><Shift>n", GDK_KEY_n, GdkModifierType(ctrl | shift)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto accelerator = parse_accelerator(c.text);
    ASSERT_TRUE(accelerator) << accelerator.error().message;
    EXPECT_EQ(*accelerator, (Accelerator{c.key, c.modifiers}));
  }
}

TEST(MenuModel, TextsThatAreNoAcceleratorAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A text needs a key after its modifiers, so "Ctrl+" and "Shift" alone fail. An unknown modifier
  // in the plus spelling is named by itself in the error, while the angle-bracket spelling reports
  // the whole text.
  const Case cases[] = {
      {"", "'' is not an accelerator"},
      {"Ctrl+", "'Ctrl+' is not an accelerator"},
      {"Shift", "'Shift' is not an accelerator"},
      {"Ctrl+NoSuchKey", "'Ctrl+NoSuchKey' is not an accelerator"},
      {"Hyper+X", "'Hyper' in accelerator 'Hyper+X' is not a modifier"},
      {"<Bogus>x", "'<Bogus>x' is not an accelerator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto accelerator = parse_accelerator(c.text);
    ASSERT_FALSE(accelerator);
    EXPECT_NE(accelerator.error().message.find(c.error), std::string::npos) << accelerator.error().message;
  }
}

TEST(MenuModel, DescriptionsDecodeWithTheirChildren) {
  // An entry of 'items' is either an object, decoded into a layout of its own, or a bare number,
  // kept as the id of an existing item. Parsing has no store to look in, so 12 is accepted here
  // without such an item.
  const auto layout = parse_menu_item(Json::parse(R"({"kind": "menu", "items": [
      {"text": "Open", "id": "open", "accelerator": "Ctrl+O", "icon": 7},
      {"kind": "check", "text": "Wrap", "checked": true, "enabled": false},
      {"kind": "separator"},
      12,
      {"kind": "submenu", "text": "More", "items": [{"kind": "predefined", "text": "Quit", "action": "quit"}]}]})"));
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(layout->kind, MenuKind::Menu);
  ASSERT_EQ(layout->items.size(), 5u);
  const MenuItemLayout& open = *layout->items[0].layout;
  // The description gives no 'kind', so this checks the default.
  EXPECT_EQ(open.kind, MenuKind::Item);
  EXPECT_EQ(open.id, "open");
  EXPECT_EQ(open.accelerator, (Accelerator{GDK_KEY_o, GDK_CONTROL_MASK}));
  EXPECT_EQ(open.icon, 7u);
  const MenuItemLayout& wrap = *layout->items[1].layout;
  EXPECT_EQ(wrap.kind, MenuKind::Check);
  EXPECT_TRUE(wrap.checked);
  EXPECT_FALSE(wrap.enabled);
  EXPECT_EQ(layout->items[2].layout->kind, MenuKind::Separator);
  EXPECT_EQ(layout->items[3].existing, 12u);
  // Exactly one side of an entry is filled: with an id there is no layout, so code walking the
  // entries must check before it dereferences.
  EXPECT_EQ(layout->items[3].layout, nullptr);
  const MenuItemLayout& more = *layout->items[4].layout;
  ASSERT_EQ(more.items.size(), 1u);
  EXPECT_EQ(more.items[0].layout->action, MenuAction::Quit);
}

TEST(MenuModel, DescriptionsThatCannotBeBuiltAreRefused) {
  // Wraps a separator in 17 submenus, which puts it 17 levels below the outermost one, one more
  // than the limit.
  std::string deep = R"({"kind": "separator"})";
  for (int i = 0; i < 17; ++i)
    deep = std::string(R"({"kind": "submenu", "items": [)").append(deep).append("]}");
  struct Case {
    std::string description;
    const char* error;
  };
  // Each description has one fault, so the expected text can only come from that check. The faulty
  // text inside a menu shows that a child's error fails the whole description, and the empty
  // 'items' that the key itself is refused on a plain item, not just its contents.
  const Case cases[] = {
      {R"("Open")", "described by an object"},
      {R"({"kind": "button"})", "'kind' must be one of"},
      {R"({"id": 5})", "'id' must be a string"},
      {R"({"text": true})", "'text' must be a string"},
      {R"({"enabled": "yes"})", "'enabled' must be true or false"},
      {R"({"kind": "check", "checked": 1})", "'checked' must be true or false"},
      {R"({"accelerator": "Ctrl+Nope"})", "is not an accelerator"},
      {R"({"accelerator": 5})", "'accelerator' must be a string"},
      {R"({"icon": "a.png"})", "'icon' must be the id of an image"},
      {R"({"kind": "predefined"})", "'action' of a predefined item must be one of"},
      {R"({"kind": "predefined", "action": "about"})", "'action' of a predefined item must be one of"},
      {R"({"text": "Open", "items": []})", "only a menu or a submenu has 'items'"},
      {R"({"kind": "submenu", "items": {}})", "'items' must be an array"},
      {R"({"kind": "menu", "items": [{"kind": "menu"}]})", "a menu cannot be an item of another menu"},
      {R"({"kind": "menu", "items": [{"kind": "item", "text": 3}]})", "'text' must be a string"},
      {deep, "menus nest at most 16 deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const auto layout = parse_menu_item(Json::parse(c.description));
    ASSERT_FALSE(layout);
    EXPECT_NE(layout.error().message.find(c.error), std::string::npos) << layout.error().message;
  }
}

// The page's window as the tree sees it: nodes kept under ids that count up.
class Store : public MenuNodeStore {
 public:
  Result<std::shared_ptr<MenuNode>> item(ResourceId id) override {
    const auto found = nodes_.find(id);
    if (found == nodes_.end()) return fail("menu item " + std::to_string(id) + " does not exist");
    return found->second;
  }
  // Fails for every id, so trees built on this store must not ask for icons.
  Result<Pixbuf> image(ResourceId id) override {
    return fail("image " + std::to_string(id) + " does not exist");
  }
  // The store shares ownership and never drops a node, so a tree stays alive between calls even
  // when the test holds only ids. Ids start at 1 and are not reused.
  Result<ResourceId> keep(std::shared_ptr<MenuNode> node) override {
    nodes_.emplace(next_, std::move(node));
    return next_++;
  }
  // Only for ids the test knows to exist, as the result is unwrapped unchecked.
  std::shared_ptr<MenuNode> node(ResourceId id) { return item(id).value(); }

  // `menu|new` with that description.
  Result<ResourceId> make(const std::string& description) {
    const auto layout = TAVOLO_TRY(parse_menu_item(Json::parse(description)));
    return TAVOLO_TRY(build_menu(*this, layout))->rid;
  }
  // `menu|append` of those entries.
  Result<void> append(ResourceId menu, const std::string& entries) {
    const auto parsed = TAVOLO_TRY(parse_menu_entries(Json::parse(entries)));
    TAVOLO_TRY(insert_menu_items(*this, node(menu), parsed, std::nullopt));
    return {};
  }
  // A submenu with `levels` levels below it, made one `menu|new` at a time from ids; its
  // deepest submenu in `bottom`.
  ResourceId chain(int levels, ResourceId* bottom = nullptr) {
    // The first submenu made is the deepest; each round wraps the current top by its id, so
    // chain(3) makes four submenus and returns one of height 3. The value() calls need levels to
    // be at most 16, since a further wrap is refused.
    ResourceId top = make(R"({"kind": "submenu"})").value();
    if (bottom) *bottom = top;
    for (int i = 0; i < levels; ++i)
      top = make(R"({"kind": "submenu", "items": [)" + std::to_string(top) + "]}").value();
    return top;
  }

 private:
  std::map<ResourceId, std::shared_ptr<MenuNode>> nodes_;
  ResourceId next_ = 1;
};

// Drops the id but passes a failure on, so that creating and appending fit the same signature in
// the case table.
Result<void> done(const Result<ResourceId>& made) {
  TAVOLO_TRY(made);
  return {};
}

// Writes ids as a JSON array, so 3 and 4 become "[3,4]"; a text longer than the opening bracket
// means an id is already in, and a comma is due.
std::string ids(std::initializer_list<ResourceId> list) {
  std::string text = "[";
  for (ResourceId id : list) text += (text.size() > 1 ? "," : "") + std::to_string(id);
  return text + "]";
}

TEST(MenuTree, EveryWayOfBuildingTooDeepIsRefused) {
  const std::string too_deep = "menus nest at most 16 deep";
  const std::string itself = "a submenu cannot contain itself";
  struct Case {
    const char* way;
    std::function<Result<void>(Store&)> build;  // what the page does last
    std::string error;
  };
  const Case cases[] = {
      {"a new submenu around a chain of 16 ids",
       [](Store& s) {
         const ResourceId top = s.chain(16);
         return done(s.make(R"({"kind": "submenu", "items": )" + ids({top}) + "}"));
       },
       too_deep},
      {"a description inside a description around a chain of 15",
       [](Store& s) {
         // The chain alone has height 15; the inner submenu makes it 16 and the menu around it 17.
         const ResourceId top = s.chain(15);
         return done(
             s.make(R"({"kind": "menu", "items": [{"kind": "submenu", "items": )" + ids({top}) + "}]}"));
       },
       too_deep},
      {"an item appended to the bottom of a chain of 16",
       [](Store& s) {
         ResourceId bottom = 0;
         s.chain(16, &bottom);
         return s.append(bottom, R"([{"text": "one too deep"}])");
       },
       too_deep},
      {"an id appended to the bottom of a chain of 16",
       [](Store& s) {
         ResourceId bottom = 0;
         s.chain(16, &bottom);
         return s.append(bottom, ids({s.make(R"({"text": "made before"})").value()}));
       },
       too_deep},
      {"a chain of 8 appended to the bottom of a chain of 8",
       [](Store& s) {
         // Neither chain is too deep alone. The first one's bottom is at level 8, the appended top
         // lands at 9 and its deepest submenu at 17, so the depth above the insertion point has to
         // count too.
         ResourceId bottom = 0;
         s.chain(8, &bottom);
         return s.append(bottom, ids({s.chain(8)}));
       },
       too_deep},
      {"a description holding a chain, appended under a menu",
       [](Store& s) {
         // Here the menu is at level 0, the described submenu at 1, the chain's top at 2 and its
         // bottom at 17.
         const ResourceId menu = s.make(R"({"kind": "menu"})").value();
         return s.append(menu, R"([{"kind": "submenu", "items": )" + ids({s.chain(15)}) + "}]");
       },
       too_deep},
      {"a submenu appended to itself",
       [](Store& s) {
         const ResourceId top = s.chain(0);
         return s.append(top, ids({top}));
       },
       itself},
      {"the top of a chain appended to its bottom",
       [](Store& s) {
         ResourceId bottom = 0;
         const ResourceId top = s.chain(3, &bottom);
         return s.append(bottom, ids({top}));
       },
       itself},
      {"the top of a chain inside a description appended to its bottom",
       [](Store& s) {
         // Two new submenus stand between the bottom and the top, so the cycle shows only if the
         // search goes through described items down to the ids they hold. The depth stays well
         // below 16, which leaves the cycle as the sole reason to refuse.
         ResourceId bottom = 0;
         const ResourceId top = s.chain(3, &bottom);
         return s.append(
             bottom, R"([{"kind": "submenu", "items": [{"kind": "submenu", "items": )" + ids({top}) + "}]}]");
       },
       itself},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    // A fresh store for each case, so no tree or id carries over.
    Store store;
    const auto built = c.build(store);
    EXPECT_FALSE(built) << "accepted";
    if (!built) {
      EXPECT_EQ(built.error().message, c.error);
    }
  }
}

TEST(MenuTree, TheLimitItselfIsAllowed) {
  Store store;
  ResourceId bottom = 0;
  const ResourceId top = store.chain(15, &bottom);
  // The bottom is at level 15, so the item lands at 16. The second tree reaches the same height by
  // joining: 8, plus 1 for the appended top, plus the 7 below it.
  ASSERT_TRUE(store.append(bottom, R"([{"text": "sixteen below the top"}])"));
  EXPECT_EQ(menu_height(*store.node(top)), 16);
  ResourceId other_bottom = 0;
  const ResourceId other = store.chain(8, &other_bottom);
  ASSERT_TRUE(store.append(other_bottom, ids({store.chain(7)})));
  EXPECT_EQ(menu_height(*store.node(other)), 16);
}

TEST(MenuTree, ARefusedEditLeavesEveryTreeAsItWas) {
  Store store;
  ResourceId bottom = 0;
  const ResourceId top = store.chain(3, &bottom);
  const ResourceId loose = store.make(R"({"text": "loose"})").value();
  // The loose item is taken first, then the tree's own top makes the whole call fail.
  const auto refused = store.append(
      bottom, R"([)" + std::to_string(loose) + R"(, {"kind": "submenu", "items": )" + ids({top}) + "}]");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "a submenu cannot contain itself");
  EXPECT_TRUE(store.node(bottom)->items.empty());
  // The parent is a weak link, so a null lock means the item hangs under nothing.
  EXPECT_EQ(store.node(loose)->parent.lock(), nullptr);
  EXPECT_EQ(store.node(top)->parent.lock(), nullptr);
  // The loose item can still be added afterwards, so the refused call did not leave it half
  // attached.
  ASSERT_TRUE(store.append(bottom, ids({loose})));
  EXPECT_EQ(store.node(loose)->parent.lock(), store.node(bottom));
}

// A page repeating `menu|new {kind: "submenu", items: [<previous>]}`: once the limit is
// reached every further call is refused at once, and the tree stays 16 deep.
TEST(MenuTree, AnEndlessChainOfIdsStopsAtTheLimit) {
  Store store;
  ResourceId top = store.make(R"({"kind": "submenu"})").value();
  int refused = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto made = store.make(R"({"kind": "submenu", "items": )" + ids({top}) + "}");
    // The top moves only on success. After 16 wraps its height is 16, and the remaining 19984
    // calls all try to wrap that same tree.
    if (made)
      top = *made;
    else
      ++refused;
  }
  EXPECT_EQ(menu_height(*store.node(top)), 16);
  EXPECT_EQ(refused, 20000 - 16);
}

}  // namespace
}  // namespace tavolo::shell::commands
