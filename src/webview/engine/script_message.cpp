// SPDX-License-Identifier: MIT
#include "webview/engine/script_message.h"

#include <memory>

#include "base/glib_owners.h"
#include "webview/page_call_protocol.h"

namespace tavolo::webview::engine {
namespace {

// The length of an array; none for anything else.
std::optional<int32_t> array_length(JSCValue* value) {
  if (!jsc_value_is_array(value)) return std::nullopt;
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
  if (!length || !jsc_value_is_number(length.get())) return std::nullopt;
  return jsc_value_to_int32(length.get());
}

}  // namespace

std::optional<std::string> message_call_key(JSCValue* message) {
  // A non-array gives an empty optional, which also compares unequal to 2, so this one test
  // rejects both a wrong type and a wrong length.
  if (array_length(message) != 2) return std::nullopt;
  GObjectPtr<JSCValue> codes(jsc_value_object_get_property_at_index(message, 0));
  const auto count = array_length(codes.get());
  // Checked before the loop, so a huge array costs one length lookup and no element reads.
  if (!count || *count <= 0 || static_cast<size_t>(*count) > kMaxCallKeyBytes) return std::nullopt;
  std::string key;
  for (int32_t i = 0; i < *count; ++i) {
    GObjectPtr<JSCValue> code(jsc_value_object_get_property_at_index(codes.get(), static_cast<guint>(i)));
    if (!jsc_value_is_number(code.get())) return std::nullopt;
    const double number = jsc_value_to_double(code.get());
    // The negated range also rejects NaN, and testing it first keeps the cast to int defined; 65.5
    // truncates to 65, differs and is refused.
    if (!(number >= 0 && number <= 255) || number != static_cast<double>(static_cast<int>(number)))
      return std::nullopt;
    key += static_cast<char>(static_cast<int>(number));
  }
  return key;
}

std::function<std::string()> message_text_reader(JSCValue* message) {
  // Shared ownership because std::function needs a copyable callable; the last copy drops the
  // reference.
  std::shared_ptr<JSCValue> text(jsc_value_object_get_property_at_index(message, 1), g_object_unref);
  return [text]() -> std::string {
    if (!text || !jsc_value_is_string(text.get())) return "";
    // The returned string is copied before the temporary owner frees the buffer.
    return GMallocPtr<char>(jsc_value_to_string(text.get())).get();
  };
}

}  // namespace tavolo::webview::engine
