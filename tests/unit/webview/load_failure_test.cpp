// SPDX-License-Identifier: MIT
// Which failed loads get the offline page: by the error's domain and code, for an http(s)
// address that failed before any response.
#include "webview/engine/load_failure.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/glib_owners.h"

namespace tavolo::webview {
namespace {

GErrorPtr make_error(GQuark domain, int code) {
  // The message is deliberately misleading: only the domain and the code may count.
  return GErrorPtr(g_error_new_literal(domain, code, "Could not connect: Connection refused"));
}

TEST(LoadFailure, NoConnectionByDomainAndCode) {
  struct Case {
    const char* name;
    GQuark domain;
    int code;
    bool no_connection;
  };
  const Case cases[] = {
      // What this engine reports for an unreachable server (seen with a real view).
      {"connection refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
      {"name not found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
      {"resolver temporary failure", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true},
      {"resolver internal error", G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, true},
      {"closed before a response", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, true},
      {"connection reset", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true},
      {"not connected", G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, true},
      {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
      {"host not found", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, true},
      {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
      {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true},
      {"proxy unreachable", G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, true},
      {"engine transport error", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true},
      // Not "no connection": the user stopped it, it became a download, the policy ignored
      // it, the server or the certificate is at fault, or the engine cannot show it.
      {"cancelled (GIO)", G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
      {"cancelled (engine)", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},
      {"generic GIO failure", G_IO_ERROR, G_IO_ERROR_FAILED, false},
      {"proxy authentication", G_IO_ERROR, G_IO_ERROR_PROXY_AUTH_FAILED, false},
      {"engine generic failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, false},
      {"unknown protocol", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, false},
      {"file does not exist", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, false},
      {"became a download", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       false},
      {"cannot show the address", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, false},
      {"cannot show the type", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, false},
      {"restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, false},
      {"download network error", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, false},
      {"bad certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},
      {"not TLS", G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, false},
      {"TLS handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false},
      {"TLS cut short", G_TLS_ERROR, G_TLS_ERROR_EOF, false},
      // A code of one domain means nothing in another.
      {"refused's code in the engine's domain", WEBKIT_NETWORK_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false},
      {"transport's code in GIO's domain", G_IO_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, false},
      {"an unknown domain", g_quark_from_static_string("tavolo-test-error"), G_IO_ERROR_CONNECTION_REFUSED,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(means_no_connection(*make_error(c.domain, c.code)), c.no_connection);
  }
}

TEST(LoadFailure, OnlyWebAddressesThatFailedBeforeAResponse) {
  const auto refused = make_error(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
  struct Case {
    WebKitLoadEvent failed_at;
    const char* address;
    bool offline_page;
  };
  const Case cases[] = {
      {WEBKIT_LOAD_STARTED, "https://tavolo.com.br/inicio", true},
      {WEBKIT_LOAD_STARTED, "http://127.0.0.1:8080/", true},
      {WEBKIT_LOAD_STARTED, "HTTPS://TAVOLO.COM.BR/", true},
      // After the commit a response arrived: the server's page stays.
      {WEBKIT_LOAD_COMMITTED, "https://tavolo.com.br/inicio", false},
      // Only web addresses stand for the platform.
      {WEBKIT_LOAD_STARTED, "tavolo://localhost/index.html", false},
      {WEBKIT_LOAD_STARTED, "file:///tmp/page.html", false},
      {WEBKIT_LOAD_STARTED, "httpx://host/", false},
      {WEBKIT_LOAD_STARTED, "", false},
      {WEBKIT_LOAD_STARTED, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "(null)");
    EXPECT_EQ(shows_offline_page(c.failed_at, c.address, *refused), c.offline_page);
  }
  const auto cancelled = make_error(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  EXPECT_FALSE(shows_offline_page(WEBKIT_LOAD_STARTED, "https://tavolo.com.br/inicio", *cancelled));
}

}  // namespace
}  // namespace tavolo::webview
