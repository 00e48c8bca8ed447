// SPDX-License-Identifier: MIT
// How a download's body can end on the wire: whole, or cut short in each way a server or a
// network can cut it. A 1 MiB text body (it compresses about 4:1), sent with a declared length,
// chunked, or gzip-coded, closed in order or reset. Shared by the test of what the engine
// reports for each ending and the test of what the download policy keeps.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "download_wire_server.h"

namespace tavolo::webview::wire {

inline const std::string& body() {
  static const std::string text = [] {
    std::string out;
    char line[32];
    for (unsigned i = 0; out.size() < (1u << 20); ++i) {
      std::snprintf(line, sizeof line, "line %07u of the file\n", i * 7919u % 1000003u);
      out += line;
    }
    out.resize(1u << 20);
    return out;
  }();
  return text;
}

inline std::string gzipped(const std::string& text) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1);
  std::string out(text.size() + 1024, '\0');
  gsize read = 0;
  gsize written = 0;
  g_converter_convert(G_CONVERTER(compressor), text.data(), text.size(), out.data(), out.size(),
                      G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(compressor);
  out.resize(written);
  return out;
}

inline std::string head(const std::string& name, const std::string& fields, bool connection_close) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"" +
         name + "\"\r\n" + fields + (connection_close ? "Connection: close\r\n" : "") + "\r\n";
}

inline std::string chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

struct Ending {
  const char* name;  // also the path and the suggested file name
  WireServer::Reply reply;
  // For a body cut short: the whole body sent the same way. nullptr for a whole body.
  const char* whole_twin;
  // Whether what the engine reports for the cut body differs from its report for the whole one.
  bool engine_tells;
};

// A chunked body that ends before its last chunk: libsoup 3.6 (Debian 13) reports the
// download failed, libsoup 3.2 (Debian 12) reports it finished like a whole one.
inline bool engine_tells_missing_last_chunk() { return soup_check_version(3, 6, 0); }

inline std::vector<Ending> endings() {
  const std::string& text = body();
  const std::string coded = gzipped(text);
  const std::string length = "Content-Length: " + std::to_string(text.size()) + "\r\n";
  const std::string coded_length =
      "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(coded.size()) + "\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  const std::string gzip_chunked = "Content-Encoding: gzip\r\n" + chunked;
  const auto third = text.substr(0, text.size() / 3);
  const auto coded_third = coded.substr(0, coded.size() / 3);
  const auto two_chunks = chunk(text.substr(0, 300000)) + chunk(text.substr(300000)) + "0\r\n\r\n";
  const bool last_chunk = engine_tells_missing_last_chunk();
  using enum WireServer::Ending;
  const auto reply = [](const char* name, const std::string& fields, bool close, const std::string& body,
                        WireServer::Ending ending = Close) {
    return WireServer::Reply{head(name, fields, close) + body, ending};
  };
  return {
      {"length.bin", reply("length.bin", length, true, text), nullptr, false},
      // "Connection: close" makes the engine take the end of the connection for the end of the body.
      {"length-cut-close.bin", reply("length-cut-close.bin", length, true, third), "length.bin", true},
      {"length-cut-kept.bin", reply("length-cut-kept.bin", length, false, third), "length.bin", true},
      {"length-reset.bin", reply("length-reset.bin", length, true, third, Reset), "length.bin", true},
      {"chunked.bin", reply("chunked.bin", chunked, true, two_chunks), nullptr, false},
      // One 300,000-byte chunk, then the connection closes before the next chunk begins.
      {"chunked-cut-between.bin",
       reply("chunked-cut-between.bin", chunked, true, chunk(text.substr(0, 300000))), "chunked.bin",
       last_chunk},
      {"chunked-cut-between-kept.bin",
       reply("chunked-cut-between-kept.bin", chunked, false, chunk(text.substr(0, 300000))), "chunked.bin",
       last_chunk},
      // A chunk that declares the whole megabyte (100000 in hex), of which 300,000 bytes arrive.
      {"chunked-cut-inside.bin",
       reply("chunked-cut-inside.bin", chunked, true, "100000\r\n" + text.substr(0, 300000)), "chunked.bin",
       true},
      {"gzip.bin", reply("gzip.bin", coded_length, true, coded), nullptr, false},
      {"gzip-cut-close.bin", reply("gzip-cut-close.bin", coded_length, true, coded_third), "gzip.bin", false},
      {"gzip-cut-kept.bin", reply("gzip-cut-kept.bin", coded_length, false, coded_third), "gzip.bin", true},
      {"gzip-chunked.bin", reply("gzip-chunked.bin", gzip_chunked, true, chunk(coded) + "0\r\n\r\n"), nullptr,
       false},
      {"gzip-chunked-cut.bin", reply("gzip-chunked-cut.bin", gzip_chunked, true, chunk(coded_third)),
       "gzip-chunked.bin", last_chunk},
  };
}

inline std::map<std::string, WireServer::Reply> replies(const std::vector<Ending>& cases) {
  std::map<std::string, WireServer::Reply> out;
  for (const auto& c : cases) out.emplace(std::string("/") + c.name, c.reply);
  return out;
}

}  // namespace tavolo::webview::wire
