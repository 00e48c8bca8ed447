// SPDX-License-Identifier: MIT
// The names (webview/page_call_protocol.h) and payloads under which pages receive window events.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/window_event.h"
#include "webview/page_call_protocol.h"

namespace tavolo::shell::bridge {

std::string_view window_event_name(const WindowEvent& event);
nlohmann::json window_event_payload(const WindowEvent& event);

}  // namespace tavolo::shell::bridge
