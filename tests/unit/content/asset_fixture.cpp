// SPDX-License-Identifier: MIT
#include "asset_fixture.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/glib_owners.h"

namespace tavolo::content::testing {

// Sizes the buffer for the encoder's worst case, compresses in one call, then cuts the buffer to
// the stream.
std::vector<uint8_t> brotli(std::string_view content) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  // In and out: the capacity going in, the stream's length coming back, which the resize below
  // relies on.
  size_t size = out.size();
  const bool done = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                          content.size(), reinterpret_cast<const uint8_t*>(content.data()),
                                          &size, out.data());
  EXPECT_TRUE(done);
  out.resize(size);
  return out;
}

std::string read_source_file(const std::string& relative) {
  const char* root = std::getenv("TAVOLO_SOURCE_DIR");
  EXPECT_NE(root, nullptr) << "TAVOLO_SOURCE_DIR is not set";
  // The check above does not stop the function, so a null root needs a fallback here; building a
  // string from null is undefined.
  const std::string path = std::string(root ? root : ".") + "/" + relative;
  gchar* contents = nullptr;
  gsize length = 0;
  const bool read = g_file_get_contents(path.c_str(), &contents, &length, nullptr);
  EXPECT_TRUE(read) << path;
  GMallocPtr<gchar> owner(contents);
  // Copied by length, so NUL bytes in a PNG survive, and before the owner frees the buffer.
  return read ? std::string(contents, length) : std::string();
}

std::string sha256_source(std::string_view content) {
  GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(content.data()),
                    static_cast<gssize>(content.size()));
  guint8 digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &size);
  GMallocPtr<gchar> base64(g_base64_encode(digest, size));
  // 32 digest bytes become 44 Base64 characters; with the 8-character prefix and the closing quote
  // the result is 53 long.
  return std::string("'sha256-") + base64.get() + "'";
}

AssetFixture::AssetFixture(std::vector<File> files, std::vector<std::string> global_script_hashes)
    : files_(std::move(files)), hash_texts_(std::move(global_script_hashes)), table_({}, {}, {}) {
  for (const File& file : files_) entries_.push_back({file.key, file.stored});
  for (const std::string& text : hash_texts_) global_.push_back({HashSource::Kind::Script, text});
  // The table can be built only now: the member initializers ran while its entries and hashes were
  // still empty.
  table_ = AssetTable(entries_, global_, {});
  auto built = build_app_context();
  EXPECT_TRUE(built.has_value());
  if (built) context_ = std::move(*built);
  // Must follow the move above, which would overwrite the pointer with the built-in table's.
  context_.assets = &table_;
}

}  // namespace tavolo::content::testing
