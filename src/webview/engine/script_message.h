// SPDX-License-Identifier: MIT
// Reads a page call posted as a script message, [key codes, text], without trusting its shape:
// the key from the array of character codes alone (lengths and numbers, never a string), and
// the text only when asked, once the bridge has matched the key. Whatever else a page posts
// (a 32 MiB string, a deep object) is left as the engine made it.
#pragma once

#include <jsc/jsc.h>

#include <functional>
#include <optional>
#include <string>

namespace tavolo::webview::engine {

// The call key: each code a whole number from 0 to 255, 1 to kMaxCallKeyBytes of them; none
// for any other shape.
std::optional<std::string> message_call_key(JSCValue* message);

// Converts the message's text when called ("" when it is not a string). Only for a message
// that had a call key; it holds the value meanwhile.
std::function<std::string()> message_text_reader(JSCValue* message);

}  // namespace tavolo::webview::engine
