// SPDX-License-Identifier: MIT
#include "shell/commands/menu_model.h"

#include <gtk/gtk.h>

#include <array>
#include <cctype>
#include <utility>

namespace tavolo::shell::commands {
namespace {

// Read in both directions: named turns a page's text into a kind, menu_kind_name turns a kind back
// into text. The array size must equal the number of rows; a larger one would add rows with an
// empty name that stand for Menu.
constexpr std::array<std::pair<std::string_view, MenuKind>, 6> kKinds{{
    {"menu", MenuKind::Menu},
    {"item", MenuKind::Item},
    {"check", MenuKind::Check},
    {"separator", MenuKind::Separator},
    {"submenu", MenuKind::Submenu},
    {"predefined", MenuKind::Predefined},
}};

// The error text in parse_item spells these names out again, so a new action has to be added in
// both places.
constexpr std::array<std::pair<std::string_view, MenuAction>, 5> kActions{{
    {"close_window", MenuAction::CloseWindow},
    {"minimize", MenuAction::Minimize},
    {"maximize", MenuAction::Maximize},
    {"fullscreen", MenuAction::Fullscreen},
    {"quit", MenuAction::Quit},
}};

// The cast to unsigned char matters: a byte above 0x7F may be a negative char, and std::tolower is
// undefined for negative values other than EOF.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's text, so it lives no longer than that text. Only spaces
// are cut, not tabs; a text of spaces alone becomes empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Case does not matter. "CmdOrCtrl" means Control, while "Cmd" alone means Super. An empty or
// unknown name gives no value, which the caller reports as an error.
std::optional<GdkModifierType> modifier_named(std::string_view name) {
  static const std::pair<const char*, GdkModifierType> kModifiers[] = {
      {"ctrl", GDK_CONTROL_MASK},      {"control", GDK_CONTROL_MASK},
      {"cmdorctrl", GDK_CONTROL_MASK}, {"commandorcontrol", GDK_CONTROL_MASK},
      {"shift", GDK_SHIFT_MASK},       {"alt", GDK_MOD1_MASK},
      {"option", GDK_MOD1_MASK},       {"super", GDK_SUPER_MASK},
      {"meta", GDK_SUPER_MASK},        {"cmd", GDK_SUPER_MASK},
      {"command", GDK_SUPER_MASK},
  };
  const std::string key = lower(name);
  for (const auto& [known, modifier] : kModifiers)
    if (key == known) return modifier;
  return std::nullopt;
}

// Tries the aliases in any case, then a single character, then GDK's own names. "PageUp" becomes
// Page_Up and "n" its own key. The last step passes the name as written because GDK's names are
// case-sensitive; an unknown one gives GDK_KEY_VoidSymbol, which parse_accelerator refuses.
guint key_named(std::string_view name) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"enter", "Return"},        {"return", "Return"}, {"esc", "Escape"},
      {"escape", "Escape"},       {"space", "space"},   {"tab", "Tab"},
      {"backspace", "BackSpace"}, {"delete", "Delete"}, {"insert", "Insert"},
      {"home", "Home"},           {"end", "End"},       {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},  {"up", "Up"},         {"down", "Down"},
      {"left", "Left"},           {"right", "Right"},   {"plus", "plus"},
      {"minus", "minus"},
  };
  const std::string key = lower(name);
  for (const auto& [alias, gdk_name] : kAliases)
    if (key == alias) return gdk_keyval_from_name(gdk_name);
  // The size counts bytes, so this covers ASCII only; a character such as "é" takes two bytes in
  // UTF-8 and goes to the name lookup below.
  if (name.size() == 1) return gdk_unicode_to_keyval(static_cast<unsigned char>(name[0]));
  return gdk_keyval_from_name(std::string(name).c_str());  // F1…F24 and GDK's own names
}

// A missing field and an explicit null both give the fallback. Other types are errors, so 1 does
// not pass for true.
Result<bool> flag(const Json& description, const char* name, bool fallback) {
  if (!description.contains(name) || description[name].is_null()) return fallback;
  if (!description[name].is_boolean()) return fail(std::string("'") + name + "' must be true or false");
  return description[name].get<bool>();
}

// The value a name stands for in one of the tables above.
template <typename Value, size_t N>
std::optional<Value> named(const std::array<std::pair<std::string_view, Value>, N>& table, const Json& name) {
  // The type is tested before get, which would throw for a number or null. Such values simply
  // match no row.
  for (const auto& [known, value] : table)
    if (name.is_string() && name.get<std::string>() == known) return value;
  return std::nullopt;
}

// Declared ahead because parse_entries and parse_item call each other, once per level of nesting.
Result<MenuItemLayout> parse_item(const Json& description, int depth);

// `depth` is how far the entries lie below the top of the description. With a limit of 16, entries
// at depth 16 are read and a non-empty list at 17 is refused; an empty list there passes, since it
// adds no node.
Result<std::vector<MenuEntrySpec>> parse_entries(const Json& list, int depth) {
  if (!list.is_array()) return fail("'items' must be an array of item descriptions or item ids");
  // Refused before it is read, so that decoding never goes deeper than a tree may.
  if (depth > kMaxMenuDepth && !list.empty())
    return fail("menus nest at most " + std::to_string(kMaxMenuDepth) + " deep");
  std::vector<MenuEntrySpec> entries;
  for (const Json& entry : list) {
    // An id is only recorded here; whether it names a menu item is not checked during decoding.
    if (entry.is_number_unsigned()) {
      entries.push_back({entry.get<ResourceId>(), nullptr});
      continue;
    }
    auto layout = TAVOLO_TRY(parse_item(entry, depth));
    // parse_item accepts kind `menu`, because a top-level description may have it, so the ban on
    // nesting one is applied here.
    if (layout.kind == MenuKind::Menu) return fail("a menu cannot be an item of another menu; use a submenu");
    // Each entry has exactly one of its two members set. The layout sits behind a pointer because
    // MenuItemLayout is still incomplete where MenuEntrySpec is defined.
    entries.push_back({std::nullopt, std::make_shared<MenuItemLayout>(std::move(layout))});
  }
  return entries;
}

// Decodes without touching any node or image, stopping at the first bad field. Unknown keys are
// ignored.
Result<MenuItemLayout> parse_item(const Json& description, int depth) {
  if (!description.is_object()) return fail("a menu item is described by an object or given by its id");
  MenuItemLayout layout;
  // A missing `kind` means item, but an explicit null is refused: value falls back only when the
  // key is absent, and null matches no name.
  const auto kind = named(kKinds, description.value("kind", Json("item")));
  if (!kind) return fail("'kind' must be one of menu, item, check, separator, submenu, predefined");
  layout.kind = *kind;

  // Left unset when absent or null, so a later step can tell "no id given" from an empty string.
  if (description.contains("id") && !description["id"].is_null()) {
    if (!description["id"].is_string()) return fail("'id' must be a string");
    layout.id = description["id"].get<std::string>();
  }
  if (description.contains("text") && !description["text"].is_null()) {
    if (!description["text"].is_string()) return fail("'text' must be a string");
    layout.text = description["text"].get<std::string>();
  }
  layout.enabled = TAVOLO_TRY(flag(description, "enabled", true));
  layout.checked = TAVOLO_TRY(flag(description, "checked", false));
  if (description.contains("accelerator") && !description["accelerator"].is_null()) {
    if (!description["accelerator"].is_string())
      return fail("'accelerator' must be a string such as \"Ctrl+N\"");
    layout.accelerator = TAVOLO_TRY(parse_accelerator(description["accelerator"].get<std::string>()));
  }
  if (description.contains("icon") && !description["icon"].is_null()) {
    if (!description["icon"].is_number_unsigned()) return fail("'icon' must be the id of an image");
    layout.icon = description["icon"].get<ResourceId>();
  }
  if (layout.kind == MenuKind::Predefined) {
    // A missing action reads as null, matches no name and fails, so predefined items must give
    // one. For other kinds the key is not looked at.
    const auto action = named(kActions, description.value("action", Json()));
    if (!action)
      return fail(
          "'action' of a predefined item must be one of close_window, minimize, maximize, fullscreen, quit");
    layout.action = *action;
  }
  // A menu without `items` is valid and starts empty. This is the only place where the depth
  // grows, by one for each nested list.
  if (layout.kind == MenuKind::Menu || layout.kind == MenuKind::Submenu) {
    if (description.contains("items"))
      layout.items = TAVOLO_TRY(parse_entries(description["items"], depth + 1));
  } else if (description.contains("items")) {
    // Presence alone is refused, so even an empty or null `items` on a plain item is an error.
    return fail("only a menu or a submenu has 'items'");
  }
  return layout;
}

}  // namespace

// The view points to a string literal and stays valid. "item" is returned only for a value that
// has no row in kKinds.
std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [name, value] : kKinds)
    if (value == kind) return name;
  return "item";
}

// A leading '<' hands the text to GTK's parser; otherwise it is split at '+'. "Ctrl+Shift+N" peels
// off Control, then Shift, and leaves "N", stored as the key n with both modifiers.
Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  if (text.starts_with('<')) {
    // GTK reports a failed parse by setting key and modifiers to 0, which the check at the end
    // catches.
    gtk_accelerator_parse(std::string(text).c_str(), &accelerator.key, &accelerator.modifiers);
  } else {
    std::string_view rest = text;
    while (true) {
      // "Ctrl++" names the plus key: a "+" right after a separator is the key itself.
      const size_t plus = rest.size() > 1 ? rest.find('+', 1) : std::string_view::npos;
      // No separator left means `rest` is the key. For "Ctrl++" the first search finds index 4,
      // leaving "+", which is one character long and so is not searched again.
      if (plus == std::string_view::npos) break;
      const auto modifier = modifier_named(trimmed(rest.substr(0, plus)));
      // Built with append: "literal" + a temporary string draws a false -Wrestrict from GCC 12 at
      // -O3 (GCC bug 105651).
      if (!modifier)
        return fail(std::string("'")
                        .append(trimmed(rest.substr(0, plus)))
                        .append("' in accelerator '")
                        .append(text)
                        .append("' is not a modifier (Ctrl, Shift, Alt, Super)"));
      // In C++ the | of two C enum values is an int, hence the cast. Naming a modifier twice
      // changes nothing.
      accelerator.modifiers = GdkModifierType(accelerator.modifiers | *modifier);
      rest.remove_prefix(plus + 1);
    }
    rest = trimmed(rest);
    // Lowering the key makes "Ctrl+N" and "Ctrl+n" equal; Shift is carried by the modifiers alone.
    // After "Ctrl+" nothing is left, so the key stays 0 and the text is refused below.
    if (!rest.empty()) accelerator.key = gdk_keyval_to_lower(key_named(rest));
  }
  if (accelerator.key == 0 || accelerator.key == GDK_KEY_VoidSymbol ||
      !gtk_accelerator_valid(accelerator.key, accelerator.modifiers))
    return fail(std::string("'").append(text).append(
        "' is not an accelerator: a key, with modifiers before it joined by '+'"));
  return accelerator;
}

Result<MenuItemLayout> parse_menu_item(const Json& description) { return parse_item(description, 0); }

// Starts at 1 because the entries will sit at least one level below a menu. How deep that menu
// itself lies is not known here.
Result<std::vector<MenuEntrySpec>> parse_menu_entries(const Json& list) { return parse_entries(list, 1); }

// Climbs the weak parent links, holding each node while it looks further up. The node must be
// owned by a shared_ptr, or shared_from_this throws, and the links must not form a cycle, or the
// climb would not end.
std::shared_ptr<MenuNode> MenuNode::root() {
  auto node = shared_from_this();
  while (auto up = node->parent.lock()) node = up;
  // A tree not yet placed in a menu has some other kind at its top, such as a lone submenu, and
  // gives null.
  return node->kind == MenuKind::Menu ? node : nullptr;
}

}  // namespace tavolo::shell::commands
