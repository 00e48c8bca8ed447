// SPDX-License-Identifier: MIT
// The names and payloads under which pages receive window events.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/window_event.h"

namespace tavolo::shell::bridge {

inline constexpr std::string_view kCloseRequestedEvent = "casco://close-requested";

std::string_view window_event_name(const WindowEvent& event);
nlohmann::json window_event_payload(const WindowEvent& event);

}  // namespace tavolo::shell::bridge
