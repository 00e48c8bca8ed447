// SPDX-License-Identifier: MIT
#include "shell/bridge/page_listeners.h"

#include <algorithm>

#include "shell/bridge/page_scripts.h"
#include "webview/page_call_protocol.h"

namespace tavolo::shell::bridge {
namespace {

// Apart from Any, kinds are not compared, only labels. An emit to AnyLabel "main" fits a listener
// aimed at Webview "main", but not one aimed at Window "side".
bool fits(const EventTarget& wanted, const EventTarget& listener) {
  if (wanted.kind == EventTarget::Kind::Any || listener.kind == EventTarget::Kind::Any) return true;
  return wanted.label == listener.label;
}

}  // namespace

// Null gives Any, a bare text gives AnyLabel with that label, and an object is read by its kind;
// anything else is refused.
Result<EventTarget> parse_event_target(const nlohmann::json& value) {
  if (value.is_null()) return EventTarget{};
  if (value.is_string()) return EventTarget{EventTarget::Kind::AnyLabel, value.get<std::string>()};
  const std::string kind_field(webview::kTargetKindField);
  // The order of the tests matters: indexing a const JSON object with an absent key is undefined,
  // so contains() has to come before the lookup.
  if (!value.is_object() || !value.contains(kind_field) || !value[kind_field].is_string())
    return fail("an event target is a label or an object with a kind");
  const auto kind = value[kind_field].get<std::string>();
  // Decided before the label is read, so this kind needs no label.
  if (kind == webview::kTargetKindAny) return EventTarget{};
  // A missing label comes back as null and fails the string test below, so absent and mistyped
  // labels get the same refusal.
  const auto label = value.value(std::string(webview::kTargetLabelField), nlohmann::json());
  if (!label.is_string()) return fail("the event target '" + kind + "' needs a label");
  static constexpr std::pair<std::string_view, EventTarget::Kind> kKinds[] = {
      {webview::kTargetKindAnyLabel, EventTarget::Kind::AnyLabel},
      {webview::kTargetKindWindow, EventTarget::Kind::Window},
      {webview::kTargetKindWebview, EventTarget::Kind::Webview},
      {webview::kTargetKindWebviewWindow, EventTarget::Kind::WebviewWindow}};
  for (const auto& [name, k] : kKinds) {
    if (kind == name) return EventTarget{k, label.get<std::string>()};
  }
  return fail("unknown event target kind '" + kind + "'");
}

bool is_valid_event_name(std::string_view event) {
  return !event.empty() && std::ranges::all_of(event, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

uint64_t PageListeners::listen(std::string event, EventTarget target, std::string window_label,
                               std::string webview_label, uint64_t handler) {
  // Ids start at 1 and only grow, so a late unlisten cannot hit a newer listener. Registering the
  // same event twice makes two entries, and both are delivered to.
  const uint64_t id = next_id_++;
  listeners_.push_back(
      {id, std::move(event), std::move(target), std::move(window_label), std::move(webview_label), handler});
  return id;
}

void PageListeners::unlisten(std::string_view event, uint64_t id, std::string_view webview_label) {
  // Id, event and view must all match; otherwise nothing is removed and the caller is not told.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.id == id && l.event == event && l.webview_label == webview_label;
  });
}

void PageListeners::deliver(const Listener& listener, const nlohmann::json& payload) {
  // Carries the page's own handler number next to the listener id, so the page side can find the
  // function to call.
  const nlohmann::json message = {{webview::kDeliveryEventField, listener.event},
                                  {webview::kDeliveryIdField, listener.id},
                                  {webview::kDeliveryHandlerField, listener.handler},
                                  {webview::kDeliveryPayloadField, payload}};
  evaluate_(listener.webview_label, event_delivery_script(message));
}

void PageListeners::emit(std::string_view event, const nlohmann::json& payload) {
  // A default target is Any, which fits every listener, so only the event name filters.
  emit_to(EventTarget{}, event, payload);
}

void PageListeners::emit_to(const EventTarget& target, std::string_view event,
                            const nlohmann::json& payload) {
  // A handler may register or remove listeners while we deliver: deliver from a copy.
  const auto snapshot = listeners_;
  // Because of the copy, a listener removed during this loop still gets the event, and one added
  // during it does not.
  for (const auto& listener : snapshot) {
    if (listener.event == event && fits(target, listener.target)) deliver(listener, payload);
  }
}

// Any, AnyLabel and Webview targets do not count, even when the label is equal: a listener aimed
// at AnyLabel "main" leaves the answer for "main" false.
bool PageListeners::listens_on_window(std::string_view event, std::string_view window_label) const {
  return std::ranges::any_of(listeners_, [&](const Listener& l) {
    return l.event == event && l.target.label == window_label &&
           (l.target.kind == EventTarget::Kind::Window || l.target.kind == EventTarget::Kind::WebviewWindow);
  });
}

void PageListeners::forget_window(std::string_view window_label) {
  // Goes by where the listening page lives, not by its target: a listener in window "side" aimed
  // at "main" survives when "main" is forgotten.
  std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
}

// Drops what the view itself registered; listeners in other views aimed at this label stay.
void PageListeners::forget_webview(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

}  // namespace tavolo::shell::bridge
