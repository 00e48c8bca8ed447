// SPDX-License-Identifier: MIT
#include "webview/engine/load_failure.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace tavolo::webview {
namespace {

bool one_of(int code, std::initializer_list<int> codes) {
  return std::ranges::find(codes, code) != codes.end();
}

bool is_web_address(const char* address) {
  if (!address) return false;
  const char* scheme = g_uri_peek_scheme(address);  // interned, lower case; NULL when there is none
  return scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

}  // namespace

bool means_no_connection(const GError& error) {
  if (error.domain == G_RESOLVER_ERROR) return true;  // not found, temporary or internal: no name, no host
  if (error.domain == G_IO_ERROR) {
    // PARTIAL_INPUT and CONNECTION_CLOSED: the connection ended before a whole response.
    return one_of(error.code,
                  {G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_CONNECTION_CLOSED, G_IO_ERROR_NOT_CONNECTED,
                   G_IO_ERROR_PARTIAL_INPUT, G_IO_ERROR_TIMED_OUT, G_IO_ERROR_HOST_NOT_FOUND,
                   G_IO_ERROR_HOST_UNREACHABLE, G_IO_ERROR_NETWORK_UNREACHABLE, G_IO_ERROR_PROXY_FAILED});
  }
  if (error.domain == WEBKIT_NETWORK_ERROR) return error.code == WEBKIT_NETWORK_ERROR_TRANSPORT;
  // TLS: a bad certificate or a broken handshake is a security matter, not a missing network;
  // the engine's page says so and the certificate is never accepted. Policy and download
  // errors are ignored navigations and downloads; anything else is the engine's to show.
  return false;
}

bool shows_offline_page(WebKitLoadEvent failed_at, const char* failing_address, const GError& error) {
  // After the commit a response has arrived, and the server's page stays as sent.
  return failed_at == WEBKIT_LOAD_STARTED && is_web_address(failing_address) && means_no_connection(error);
}

}  // namespace tavolo::webview
