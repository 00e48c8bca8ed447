// SPDX-License-Identifier: MIT
// The menu descriptions and accelerator texts pages give, decoded or refused with a reason.
#include "shell/commands/menu_model.h"

#include <gtest/gtest.h>

namespace tavolo::shell::commands {
namespace {

TEST(MenuModel, AcceleratorsInEitherSpelling) {
  const auto ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK, alt = GDK_MOD1_MASK, super = GDK_SUPER_MASK;
  struct Case {
    const char* text;
    guint key;
    GdkModifierType modifiers;
  };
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
  EXPECT_EQ(layout->items[3].layout, nullptr);
  const MenuItemLayout& more = *layout->items[4].layout;
  ASSERT_EQ(more.items.size(), 1u);
  EXPECT_EQ(more.items[0].layout->action, MenuAction::Quit);
}

TEST(MenuModel, DescriptionsThatCannotBeBuiltAreRefused) {
  std::string deep = R"({"kind": "separator"})";
  for (int i = 0; i < 20; ++i)
    deep = std::string(R"({"kind": "submenu", "items": [)").append(deep).append("]}");
  struct Case {
    std::string description;
    const char* error;
  };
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

}  // namespace
}  // namespace tavolo::shell::commands
