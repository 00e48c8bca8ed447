// SPDX-License-Identifier: MIT
// Lookup and decompression of the built-in files. Every read decodes again: the files are
// tiny and nothing is kept between requests.
#include "content/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tavolo::content {
namespace {

constexpr size_t kInputStep = 4096;

struct DecoderFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The whole stream, or nullopt when it is corrupt, ends early or has bytes after its end.
std::optional<std::string> decompress(std::span<const uint8_t> stream) {
  if (stream.empty()) return std::nullopt;  // even an empty file's stream has a byte
  std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out(std::max<size_t>(stream.size(), 1), '\0');
  size_t produced = 0;
  const uint8_t* next_in = stream.data();
  const uint8_t* const end = stream.data() + stream.size();
  size_t available_in = 0;
  while (true) {
    if (available_in == 0) available_in = std::min<size_t>(kInputStep, static_cast<size_t>(end - next_in));
    size_t available_out = out.size() - produced;
    uint8_t* next_out = reinterpret_cast<uint8_t*>(out.data()) + produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0 || next_in != end) return std::nullopt;
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (next_in == end) return std::nullopt;  // the stream stops before its end
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

const AssetFile* AssetTable::find(std::string_view key) const {
  const auto found = std::ranges::find(files_, key, &AssetFile::key);
  return found == files_.end() ? nullptr : &*found;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const AssetFile* file = find(key);
  if (!file) return std::nullopt;
  return decompress(file->brotli);
}

std::vector<HashSource> AssetTable::hash_sources(std::string_view page_key) const {
  std::vector<HashSource> sources(global_.begin(), global_.end());
  if (const auto page = std::ranges::find(per_page_, page_key, &PageHashes::page_key);
      page != per_page_.end()) {
    sources.insert(sources.end(), page->sources.begin(), page->sources.end());
  }
  return sources;
}

}  // namespace tavolo::content
