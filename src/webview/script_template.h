// SPDX-License-Identifier: MIT
// Renders a page script from its template (a `page_scripts/*.js` file, as the build turns it
// into a constant): every `$NAME$` slot is filled, the contract's from webview/page_contract.h
// and the caller's from the values it gives, in one pass, so a value that happens to hold
// "$NAME$" stays as it is. The slots a caller fills are named where the template is declared,
// and checked against the text when it compiles: a slot that nobody fills, a name that is no
// slot of the text, or one that shadows the contract's, fails the build.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview/page_contract.h"

namespace tavolo::webview {

// ASCII-only JSON is a valid script literal, whatever the value holds.
std::string script_literal(const nlohmann::json& value);

// Calls `visit(name)` for every slot of the text, in order, and returns false at text that
// looks like the start of a slot but is none ("$x", "$A" without its closing "$").
template <typename Visit>
constexpr bool for_each_slot(std::string_view text, Visit&& visit) {
  for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at)) {
    const size_t end = text.find('$', at + 1);
    if (end == std::string_view::npos || !is_slot_name(text.substr(at + 1, end - at - 1))) return false;
    visit(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return true;
}

// The text as rendered: each slot replaced by its caller's value (names[i] by values[i]) or
// by the contract's.
std::string render_script(std::string_view text, std::span<const std::string_view> names,
                          std::span<const std::string> values);

template <size_t N>
class ScriptTemplate {
 public:
  // `slots`: the names the caller fills, in the order render() takes their values.
  consteval ScriptTemplate(std::string_view text, std::array<std::string_view, N> slots)
      : text_(text), slots_(slots) {
    std::array<bool, N> used{};
    const bool well_formed = for_each_slot(text, [&](std::string_view name) {
      bool known = find_contract_slot(name) != nullptr;
      for (size_t i = 0; i < N; ++i) {
        if (slots_[i] == name) used[i] = known = true;
      }
      if (!known) throw "the script names a slot that neither the contract nor its caller fills";
    });
    if (!well_formed) throw "the script holds a '$' that starts no slot";
    for (size_t i = 0; i < N; ++i) {
      if (!used[i]) throw "the caller fills a slot that the script does not have";
      if (find_contract_slot(slots_[i])) throw "the caller fills a slot of the contract";
    }
  }

  std::string render(const std::array<std::string, N>& values) const {
    return render_script(text_, slots_, values);
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::array<std::string_view, N> slots_;
};

}  // namespace tavolo::webview
