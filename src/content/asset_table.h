// SPDX-License-Identifier: MIT
// The built-in files, Brotli-compressed at build time, with the policy hash sources of
// each HTML page. Constant data: safe to read from any thread without locking.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavolo::content {

struct HashSource {
  enum class Kind { Script, Style };
  Kind kind;
  std::string_view source;  // e.g. "'sha256-…='", 53 characters
};

struct AssetFile {
  std::string_view key;             // "/index.html"
  std::span<const uint8_t> brotli;  // compressed content
  // What the body's leading bytes identify ("" for nothing), found by the build step with
  // the same sniffer the server would run: the content never changes, and sniffing costs
  // ten times a decode. nullopt (hand-made tables) makes the server sniff at run time.
  std::optional<std::string_view> sniffed_type = std::nullopt;
};

struct PageHashes {
  std::string_view page_key;            // "/index.html"
  std::span<const HashSource> sources;  // this page's own list
};

class AssetTable {
 public:
  AssetTable(std::span<const AssetFile> files, std::span<const HashSource> global,
             std::span<const PageHashes> per_page)
      : files_(files), global_(global), per_page_(per_page) {}

  // Decompressed content, or nullopt when the key is unknown or the stream is incomplete.
  std::optional<std::string> get(std::string_view key) const;
  // The global list followed by the page's own list.
  std::vector<HashSource> hash_sources(std::string_view page_key) const;
  // The table's entry for the key, or nullptr.
  const AssetFile* find(std::string_view key) const;
  std::span<const AssetFile> files() const { return files_; }

 private:
  std::span<const AssetFile> files_;
  std::span<const HashSource> global_;
  std::span<const PageHashes> per_page_;
};

// The table generated from dist/ at build time.
const AssetTable& builtin_assets();

}  // namespace tavolo::content
