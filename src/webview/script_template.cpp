// SPDX-License-Identifier: MIT
#include "webview/script_template.h"

#include <iterator>

namespace tavolo::webview {
namespace {

// The contract's values, made once: they never change while the program runs.
const std::array<std::string, std::size(kContractSlots)>& contract_values() {
  // Initialised once, on the first call, even with several threads; entry i belongs to
  // kContractSlots[i].
  static const auto values = [] {
    std::array<std::string, std::size(kContractSlots)> made;
    for (size_t i = 0; i < made.size(); ++i) made[i] = contract_slot_value(kContractSlots[i]);
    return made;
  }();
  return values;
}

// The caller's names win over the contract's. The pointer reaches into `values` or the static
// array, so it must not outlive the caller's strings.
const std::string* value_of(std::string_view name, std::span<const std::string_view> names,
                            std::span<const std::string> values) {
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i] == name) return &values[i];
  for (size_t i = 0; i < std::size(kContractSlots); ++i)
    if (kContractSlots[i].name == name) return &contract_values()[i];
  return nullptr;
}

}  // namespace

std::string script_literal(const nlohmann::json& value) {
  // Escapes non-ASCII characters, and turns invalid UTF-8 into U+FFFD where the default handler
  // would throw.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string render_script(std::string_view text, std::span<const std::string_view> names,
                          std::span<const std::string> values) {
  std::string out;
  out.reserve(text.size() + 256);
  size_t done = 0;
  for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', done)) {
    const size_t end = text.find('$', at + 1);
    if (end == std::string_view::npos) break;
    const std::string* value = value_of(text.substr(at + 1, end - at - 1), names, values);
    if (!value) {  // not a slot (ScriptTemplate rules that out): the text goes on as it is
      // Consumes just the opening `$`, since the next one may open a real slot: in "$x $BASE$", "x
      // " fails at 0, then BASE matches from 3.
      out.append(text, done, at + 1 - done);
      done = at + 1;
      continue;
    }
    out.append(text, done, at - done);
    out += *value;
    done = end + 1;
  }
  // The tail after the last slot, including a `$` that has no partner.
  out.append(text, done);
  return out;
}

}  // namespace tavolo::webview
