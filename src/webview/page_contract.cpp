// SPDX-License-Identifier: MIT
#include "webview/page_contract.h"

#include "webview/script_template.h"

namespace tavolo::webview {

// Turns one contract row into the script text that replaces its slot: words go in verbatim, texts
// become quoted and escaped literals, numbers turn decimal, and message lines form a concatenation
// expression.
std::string contract_slot_value(const ContractSlot& slot) {
  switch (slot.form) {
    case SlotForm::Word:
      return std::string(slot.text);
    case SlotForm::Text:
      return script_literal(slot.text);
    case SlotForm::Number:
      return std::to_string(slot.number);
    case SlotForm::MessageLines: {
      // "documentId + '\n' + callback + ..."; the separator is a control character, escaped.
      const std::string separator = " + " + script_literal(std::string(1, kMessageLineSeparator)) + " + ";
      std::string joined;
      for (const auto name : kMessageLineNames)
        joined += (joined.empty() ? "" : separator) + std::string(name);
      return joined;
    }
  }
  // Reached only when `form` holds no enumerator's value, as each case above returns.
  return {};
}

}  // namespace tavolo::webview
