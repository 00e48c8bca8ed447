// SPDX-License-Identifier: MIT
#include "shell/bridge/page_scripts.h"

#include <array>

#include "shell/bridge/page_script_sources.h"
#include "webview/script_template.h"

namespace tavolo::shell::bridge {
namespace {

namespace sources = page_script_sources;
using webview::script_literal;
using webview::ScriptTemplate;

// render() receives bare values without names, so the order of this list and the order of the
// values in shell_scripts must change together.
constexpr ScriptTemplate kKeyBridge(sources::kKeyBridge,
                                    std::to_array<std::string_view>({"KEY", "KEY_METHOD", "OURS_ONLY",
                                                                     "OS"}));
constexpr ScriptTemplate kIdentity(sources::kIdentity,
                                   std::to_array<std::string_view>({"WINDOW", "WEBVIEW"}));
// The script has no placeholders, and the size cannot be deduced from an empty list, so it is
// given as 0.
constexpr ScriptTemplate<0> kPageFunctions(sources::kPageFunctions, {});
constexpr ScriptTemplate kCallAnswer(sources::kCallAnswer,
                                     std::to_array<std::string_view>({"DOCUMENT", "CALLBACK", "OK",
                                                                      "VALUE"}));
constexpr ScriptTemplate kEventDelivery(sources::kEventDelivery,
                                        std::to_array<std::string_view>({"MESSAGE"}));

}  // namespace

std::vector<webview::PageScript> shell_scripts(std::string_view os_name, const BridgeKeys& keys,
                                               std::string_view window_label,
                                               std::string_view webview_label) {
  // Renders the same bridge source for either key. Text goes through script_literal to become a
  // quoted literal, while the flag is inserted bare as a JavaScript boolean.
  const auto key_bridge = [&](std::string_view key, bool ours_only) {
    return kKeyBridge.render({script_literal(key), script_literal(webview::call_method_of_key(key)),
                              ours_only ? "true" : "false", script_literal(os_name)});
  };
  using Pages = webview::PageScript::Pages;
  // The last two entries name no page set and so take PageScript's default.
  return {
      // In this order: the other pages' copy stands down where ours has given the key.
      {key_bridge(keys.local_pages, true), Pages::LocalOnly},
      {key_bridge(keys.other_pages, false), Pages::All},
      {kIdentity.render({script_literal(window_label), script_literal(webview_label)})},
      {kPageFunctions.render({})},
  };
}

std::string call_answer_script(std::string_view document, uint64_t callback, bool ok,
                               const nlohmann::json& value) {
  // `value` holds the result when `ok` is true and the refusal text otherwise. The callback number
  // is inserted as bare digits, the document as a literal, in the order of kCallAnswer's names.
  return kCallAnswer.render(
      {script_literal(document), std::to_string(callback), ok ? "true" : "false", script_literal(value)});
}

std::string event_delivery_script(const nlohmann::json& message) {
  // The whole message is embedded as one literal, so payload text cannot break out into script
  // code.
  return kEventDelivery.render({script_literal(message)});
}

}  // namespace tavolo::shell::bridge
