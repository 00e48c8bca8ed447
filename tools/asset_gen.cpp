// SPDX-License-Identifier: MIT
// Build-time tool: turns the front-end directory and the 32 px window icon into one C++
// source with the built-in asset table (Brotli streams, script hash sources, per-page hash
// lists, sniffed content types) and the default window icon as straight RGBA.
// Usage: tavolo_asset_gen OUTPUT.cpp DIST_DIR ICON_32x32.png DIST_FILE...
// The output is rewritten only when its text changes, so an unchanged table rebuilds nothing.
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/glib_owners.h"
#include "base/result.h"
#include "content/content_sniffing.h"

namespace {

using tavolo::fail;
using tavolo::Result;
namespace fs = std::filesystem;

constexpr int kIconSize = 32;

struct DistFile {
  std::string key;      // "/index.html"
  std::string content;  // exact bytes
};

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

Result<std::string> read_file(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* raw = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &raw)) {
    tavolo::GErrorPtr error(raw);
    return fail("cannot read " + path + ": " + error->message);
  }
  tavolo::GMallocPtr<gchar> owner(contents);
  return std::string(contents, length);
}

Result<std::string> key_of(const fs::path& dist, const fs::path& file) {
  const fs::path relative = fs::relative(fs::absolute(file), fs::absolute(dist));
  const std::string text = relative.generic_string();
  if (text.empty() || text.starts_with("..")) return fail(file.string() + " is not inside " + dist.string());
  return "/" + text;
}

Result<std::vector<uint8_t>> compress(std::string_view content) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  size_t size = out.size();
  if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const uint8_t*>(content.data()), &size, out.data())) {
    return fail("Brotli could not compress the file");
  }
  out.resize(size);
  return out;
}

// "'sha256-" + Base64 of the SHA-256 of the exact bytes + "'".
std::string hash_source(std::string_view content) {
  tavolo::GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(content.data()),
                    static_cast<gssize>(content.size()));
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &digest_size);
  tavolo::GMallocPtr<gchar> base64(g_base64_encode(digest, digest_size));
  return std::string("'sha256-") + base64.get() + "'";
}

// The body the server sends for a file: HTML pages go out as repaired UTF-8.
std::string served_body(const DistFile& file) {
  if (!ends_with(file.key, ".html")) return file.content;
  tavolo::GMallocPtr<gchar> valid(
      g_utf8_make_valid(file.content.data(), static_cast<gssize>(file.content.size())));
  return valid.get();
}

Result<std::vector<uint8_t>> icon_rgba(const std::string& path) {
  GError* raw = nullptr;
  tavolo::GObjectPtr<GdkPixbuf> loaded(gdk_pixbuf_new_from_file(path.c_str(), &raw));
  if (!loaded) {
    tavolo::GErrorPtr error(raw);
    return fail("cannot read the window icon " + path + ": " + error->message);
  }
  if (gdk_pixbuf_get_width(loaded.get()) != kIconSize || gdk_pixbuf_get_height(loaded.get()) != kIconSize) {
    return fail(path + " must be 32 x 32 pixels");
  }
  if (gdk_pixbuf_get_colorspace(loaded.get()) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(loaded.get()) != 8) {
    return fail(path + " must be 8-bit RGB or RGBA");
  }
  // Takes a reference of its own either way, so the owner below is always right.
  tavolo::GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (!rgba) return fail("cannot add an alpha channel to " + path);
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(kIconSize) * kIconSize * 4);
  for (int row = 0; row < kIconSize; ++row) {
    const guint8* start = pixels + static_cast<ptrdiff_t>(row) * stride;
    out.insert(out.end(), start, start + static_cast<ptrdiff_t>(kIconSize) * 4);
  }
  return out;
}

std::string byte_array(std::string_view name, std::span<const uint8_t> bytes) {
  std::string out = "constexpr uint8_t " + std::string(name) + "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += (i % 16 == 0) ? "\n    " : " ";
    out += std::to_string(bytes[i]) + ",";
  }
  out += "\n};\n";
  return out;
}

// A C++ string literal holding the text exactly (keys and hash sources are plain ASCII,
// but nothing stops a file name from holding a quote or a byte above 127).
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                            static_cast<char>('0' + (c & 7))};
      out.append(octal, sizeof octal);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

Result<std::string> generate(const std::vector<DistFile>& files, std::span<const uint8_t> icon) {
  std::string out =
      "// Generated by tavolo_asset_gen from dist/ and icons/32x32.png. Do not edit.\n"
      "#include \"content/asset_table.h\"\n"
      "#include \"content/builtin_icon.h\"\n\n"
      "namespace tavolo::content {\nnamespace {\n\n";
  std::string table = "constexpr AssetFile kFiles[] = {\n";
  std::string global;
  std::string pages;
  for (size_t i = 0; i < files.size(); ++i) {
    const DistFile& file = files[i];
    const auto compressed = TAVOLO_TRY(compress(file.content));
    const std::string name = "kFile" + std::to_string(i);
    out += "// " + file.key + "\n" + byte_array(name, compressed);
    table += "    {" + literal(file.key) + ", " + name + ", std::string_view(" +
             literal(tavolo::content::sniff_content_type(served_body(file))) + ")},\n";
    if (ends_with(file.key, ".js")) {
      global += "    {HashSource::Kind::Script, " + literal(hash_source(file.content)) + "},\n";
    }
    if (ends_with(file.key, ".html")) pages += "    {" + literal(file.key) + ", {}},\n";
  }
  out += "\n" + table + "};\n\n";
  const bool has_global = !global.empty();
  const bool has_pages = !pages.empty();
  if (has_global) out += "constexpr HashSource kGlobal[] = {\n" + global + "};\n\n";
  if (has_pages) out += "constexpr PageHashes kPages[] = {\n" + pages + "};\n\n";
  out += byte_array("kIcon", icon);
  out += "\n}  // namespace\n\n";
  out += "const AssetTable& builtin_assets() {\n  static const AssetTable table(kFiles, ";
  out += has_global ? "kGlobal" : "std::span<const HashSource>()";
  out += ", ";
  out += has_pages ? "kPages" : "std::span<const PageHashes>()";
  out += ");\n  return table;\n}\n\n";
  out += "std::span<const uint8_t> builtin_window_icon_rgba() { return kIcon; }\n\n";
  out += "}  // namespace tavolo::content\n";
  return out;
}

Result<void> write_if_changed(const std::string& path, const std::string& text) {
  if (auto old = read_file(path); old && *old == text) return {};
  GError* raw = nullptr;
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &raw)) {
    tavolo::GErrorPtr error(raw);
    return fail("cannot write " + path + ": " + error->message);
  }
  return {};
}

Result<void> run(int argc, char** argv) {
  if (argc < 4) return fail("usage: tavolo_asset_gen OUTPUT.cpp DIST_DIR ICON_32x32.png DIST_FILE...");
  const std::string output = argv[1];
  const fs::path dist = argv[2];
  std::vector<DistFile> files;
  for (int i = 4; i < argc; ++i) {
    auto key = TAVOLO_TRY(key_of(dist, argv[i]));
    auto content = TAVOLO_TRY(read_file(argv[i]));
    files.push_back({std::move(key), std::move(content)});
  }
  if (files.empty()) return fail("no files in " + dist.string());
  // The same order on every machine, whatever order the build system lists them in.
  std::ranges::sort(files, {}, &DistFile::key);
  const auto icon = TAVOLO_TRY(icon_rgba(argv[3]));
  const auto text = TAVOLO_TRY(generate(files, icon));
  return write_if_changed(output, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = run(argc, argv); !done) {
    std::fprintf(stderr, "tavolo_asset_gen: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
