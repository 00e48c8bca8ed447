// SPDX-License-Identifier: MIT
// The slots through which the page scripts (`page_scripts/*.js` of webview, shell and the
// bridge) name what page_call_protocol.h defines, so each such name is spelled there alone.
// A script writes `$NAME$` where the name goes: `$` is a letter to JavaScript, so the file
// still parses as it is. Each slot has one form, chosen for where the value may go.
// Adding a name to the contract: its constant in page_call_protocol.h, one row here, then
// `$NAME$` in the script; the build fails on a slot the row does not define, and a unit test
// on a row that no script uses.
#pragma once

#include <string>
#include <string_view>

#include "webview/page_call_protocol.h"

namespace tavolo::webview {

enum class SlotForm {
  Word,          // the text as it is, a plain word: for an identifier, a property, or inside quotes
  Text,          // the text as a JavaScript string literal
  Number,        // a whole number, as a numeric literal
  MessageLines,  // the script message's text: its lines' names (kMessageLineNames) joined in
                 // order, with the separator between them, as a JavaScript expression
};

struct ContractSlot {
  std::string_view name;
  SlotForm form;
  std::string_view text = {};
  int number = 0;
};

inline constexpr ContractSlot kContractSlots[] = {
    // The call's transport.
    {"BASE", SlotForm::Text, kCallBase},
    {"ARGUMENTS_HEADER", SlotForm::Text, kCallArgumentsHeader},
    {"MESSAGE_HANDLER", SlotForm::Word, kMessageHandlerName},
    {"MESSAGE_LINES", SlotForm::MessageLines},
    {"DOCUMENT_ID_WORDS", SlotForm::Number, {}, kDocumentIdWords},
    {"DOCUMENT_ID_RADIX", SlotForm::Number, {}, kDocumentIdRadix},
    // The globals of the page scripts.
    {"INVOKE", SlotForm::Word, kInvokeGlobal},
    {"RESOLVE", SlotForm::Word, kResolveGlobal},
    {"OS_GLOBAL", SlotForm::Word, kOsGlobal},
    {"LABELS", SlotForm::Word, kLabelsGlobal},
    {"INTERFACE", SlotForm::Word, kPageInterfaceGlobal},
    {"EVENT", SlotForm::Word, kEventGlobal},
    {"SHELL_MARKER", SlotForm::Word, kShellMarkerGlobal},
    // Listening: the commands, their arguments, the target aimed at unless the page says.
    {"LISTEN", SlotForm::Word, kListenKey},
    {"UNLISTEN", SlotForm::Word, kUnlistenKey},
    {"EVENT_ARGUMENT", SlotForm::Word, kEventArgument},
    {"TARGET_ARGUMENT", SlotForm::Word, kTargetArgument},
    {"HANDLER_ARGUMENT", SlotForm::Word, kHandlerArgument},
    {"EVENT_ID_ARGUMENT", SlotForm::Word, kEventIdArgument},
    {"TARGET_KIND_FIELD", SlotForm::Word, kTargetKindField},
    {"TARGET_LABEL_FIELD", SlotForm::Word, kTargetLabelField},
    {"TARGET_KIND_WINDOW", SlotForm::Word, kTargetKindWindow},
    // The message that delivers one event.
    {"DELIVERY_EVENT", SlotForm::Word, kDeliveryEventField},
    {"DELIVERY_ID", SlotForm::Word, kDeliveryIdField},
    {"DELIVERY_HANDLER", SlotForm::Word, kDeliveryHandlerField},
    {"DELIVERY_PAYLOAD", SlotForm::Word, kDeliveryPayloadField},
};

// A slot's name is what may stand between the `$`s: an uppercase letter, then uppercase
// letters, digits and "_".
constexpr bool is_slot_name(std::string_view name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

constexpr const ContractSlot* find_contract_slot(std::string_view name) {
  for (const auto& slot : kContractSlots)
    if (slot.name == name) return &slot;
  return nullptr;
}

constexpr bool contract_slots_are_sound() {
  for (size_t i = 0; i < std::size(kContractSlots); ++i) {
    const ContractSlot& slot = kContractSlots[i];
    if (!is_slot_name(slot.name) || find_contract_slot(slot.name) != &slot) return false;
    // A word goes into the script as it is: it must need no escaping wherever it may stand.
    if (slot.form == SlotForm::Word && !is_plain_script_name(slot.text, false)) return false;
  }
  for (const auto name : kMessageLineNames)
    if (!is_plain_script_name(name, true)) return false;
  return true;
}
static_assert(contract_slots_are_sound());

// The script text that fills the slot.
std::string contract_slot_value(const ContractSlot& slot);

}  // namespace tavolo::webview
