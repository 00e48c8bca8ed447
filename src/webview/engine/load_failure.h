// SPDX-License-Identifier: MIT
// Internal to the engine module: which failed main-frame loads mean "the platform cannot be
// reached" and so get the offline page instead of the engine's error page. Decided by the
// error's domain and code only, never by its message. Needs only the engine's headers, so
// the unit tests compile it alone.
#pragma once

#include <webkit2/webkit2.h>

namespace tavolo::webview {

// Name resolution, connection refused/reset/closed, timeouts, unreachable hosts and the
// engine's transport error. Not: cancelled loads, downloads, ignored navigations, TLS and
// certificate errors, malformed responses, unknown schemes, restricted ports.
bool means_no_connection(const GError& error);

// A load of an http(s) address that failed before any response arrived, for lack of a connection.
bool shows_offline_page(WebKitLoadEvent failed_at, const char* failing_address, const GError& error);

}  // namespace tavolo::webview
