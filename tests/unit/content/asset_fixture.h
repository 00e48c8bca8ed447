// SPDX-License-Identifier: MIT
// Hand-made asset tables for tests: files given as plain text are compressed here, files
// given as raw bytes are stored as they are (to model corrupt or truncated streams).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/app_context.h"
#include "content/asset_table.h"

namespace tavolo::content::testing {

std::vector<uint8_t> brotli(std::string_view content);
// The file under TAVOLO_SOURCE_DIR (the source tree), exact bytes; fails the test if absent.
std::string read_source_file(const std::string& relative);
// "'sha256-" + Base64 of SHA-256 + "'".
std::string sha256_source(std::string_view content);

class AssetFixture {
 public:
  struct File {
    std::string key;
    std::vector<uint8_t> stored;  // the Brotli stream as stored
  };
  explicit AssetFixture(std::vector<File> files, std::vector<std::string> global_script_hashes = {});
  AssetFixture(const AssetFixture&) = delete;  // the table points into this object
  AssetFixture& operator=(const AssetFixture&) = delete;

  const AssetTable& table() const { return table_; }
  // A record like the built-in one, but serving this table.
  const AppContext& context() const { return context_; }

 private:
  std::vector<File> files_;
  std::vector<std::string> hash_texts_;
  std::vector<AssetFile> entries_;
  std::vector<HashSource> global_;
  AssetTable table_;
  AppContext context_;
};

inline AssetFixture::File compressed(std::string key, std::string_view content) {
  return {std::move(key), brotli(content)};
}

}  // namespace tavolo::content::testing
