// SPDX-License-Identifier: MIT
// What the bare engine reports when a download's body is cut short, next to what it reports
// for the same body whole. No code of ours runs here: a web context, its downloads and their
// signals, with the bytes on the wire set by the test. Where the two reports are the same, the
// engine gives an application nothing to tell a cut body from a whole one, and the download
// policy cannot discard it; where they differ, it does (download_policy_test.cpp).
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "download_engine_environment.h"
#include "download_wire_cases.h"
#include "support/main_loop_wait.h"

namespace tavolo::webview {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DownloadEngineEnvironment);

// Everything the engine tells about a download that has ended.
struct Report {
  bool failed = false;
  std::string error;
  guint64 declared = 0;  // the response's Content-Length, 0 when none
  guint64 received = 0;  // what was written to the file
  std::string content_encoding, transfer_encoding;
  std::string saved;  // the file's content, as the engine left it
};

std::string describe(const Report& r) {
  std::ostringstream out;
  out << (r.failed ? "failed (" + r.error + ")" : "finished") << ", declared " << r.declared << ", received "
      << r.received << ", Content-Encoding '" << r.content_encoding << "', Transfer-Encoding '"
      << r.transfer_encoding << "', saved " << r.saved.size() << " bytes";
  return out.str();
}

// What a report lets an application conclude about the body.
std::string verdict(const Report& r) {
  if (r.failed) return "failed";
  if (r.declared > 0 && r.received < r.declared) return "short of the declared length";
  return "nothing missing that can be seen";
}

template <typename T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, Unref<T>>;

struct Download {
  std::string destination;
  Report report;
  bool ended = false;
};

Report download(WebKitWebContext* context, const std::string& address, const std::string& destination) {
  g_unlink(destination.c_str());
  Download state{destination, {}, false};
  GObjectPtr<WebKitDownload> download{webkit_web_context_download_uri(context, address.c_str())};
  g_signal_connect(download.get(), "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, const char*, gpointer data) -> gboolean {
                     webkit_download_set_destination(d, static_cast<Download*>(data)->destination.c_str());
                     return TRUE;
                   }),
                   &state);
  g_signal_connect(download.get(), "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                     auto& report = static_cast<Download*>(data)->report;
                     report.failed = true;
                     report.error = error->message;
                   }),
                   &state);
  g_signal_connect(download.get(), "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                     static_cast<Download*>(data)->ended = true;
                   }),
                   &state);
  testing::spin_until([&] { return state.ended; }, std::chrono::seconds(20));
  EXPECT_TRUE(state.ended) << address << " never ended";

  Report& report = state.report;
  report.received = webkit_download_get_received_data_length(download.get());
  if (WebKitURIResponse* response = webkit_download_get_response(download.get())) {
    report.declared = webkit_uri_response_get_content_length(response);
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
      const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
      const char* transfer = soup_message_headers_get_one(headers, "Transfer-Encoding");
      report.content_encoding = coding ? coding : "";
      report.transfer_encoding = transfer ? transfer : "";
    }
  }
  gchar* contents = nullptr;
  gsize length = 0;
  if (g_file_get_contents(destination.c_str(), &contents, &length, nullptr))
    report.saved.assign(contents, length);
  g_free(contents);
  return report;
}

TEST(DownloadEngineEndings, ACutBodyIsToldApartOnlyWhereTheEngineReportsIt) {
  const auto cases = wire::endings();
  WireServer server(wire::replies(cases));
  GObjectPtr<WebKitWebContext> context{webkit_web_context_new_ephemeral()};

  std::map<std::string, Report> reports;
  for (const auto& c : cases)
    reports[c.name] = download(context.get(), server.url(std::string("/") + c.name),
                               DownloadEngineEnvironment::downloads + "/" + c.name);

  for (const auto& c : cases) {
    const Report& report = reports[c.name];
    std::cout << c.name << ": " << describe(report) << "\n";  // what this engine gives, for the record
    SCOPED_TRACE(std::string(c.name) + ": " + describe(report));
    if (!c.whole_twin) {
      EXPECT_FALSE(report.failed);
      EXPECT_EQ(report.saved, wire::body()) << "a whole body is saved decoded";
      EXPECT_EQ(verdict(report), "nothing missing that can be seen");
      continue;
    }
    const Report& whole = reports[c.whole_twin];
    SCOPED_TRACE(std::string("whole: ") + describe(whole));
    EXPECT_LT(report.received, whole.received) << "the body was not cut short";
    if (c.engine_tells) {
      EXPECT_NE(verdict(report), verdict(whole));
    } else {
      // The engine reports the cut body as it reports the whole one: no failure, and no declared
      // length it falls short of (none at all when chunked; with a content coding the declared
      // length counts coded bytes and the received length decoded ones, which both exceed).
      EXPECT_EQ(verdict(report), verdict(whole));
      EXPECT_EQ(report.content_encoding, whole.content_encoding);
      EXPECT_EQ(report.transfer_encoding, whole.transfer_encoding);
    }
  }
}

}  // namespace
}  // namespace tavolo::webview
