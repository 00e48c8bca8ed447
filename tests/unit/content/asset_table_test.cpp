// SPDX-License-Identifier: MIT
// The asset table: decompression in steps, unreadable streams as absent files, the hash
// lists, and the table the build step generated from dist/.
#include "content/asset_table.h"

#include <gtest/gtest.h>

#include "asset_fixture.h"
#include "content/content_sniffing.h"

namespace tavolo::content {
namespace {

using testing::AssetFixture;
using testing::compressed;

// Bytes that do not compress, so the stream is longer than one 4,096-byte input step.
std::string noise(size_t size) {
  std::string text(size, '\0');
  uint32_t state = 2463534242u;
  for (char& c : text) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return text;
}

TEST(AssetTable, ReadsWholeFilesOfAnySizeAndShape) {
  const std::string cases[] = {
      "", "x", std::string(1 << 20, 'a'),  // the output outgrows the first buffer many times over
      noise(20000),                        // the input spans several steps
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content.size());
    const AssetFixture fixture({compressed("/file", content)});
    EXPECT_EQ(fixture.table().get("/file"), content);
  }
}

TEST(AssetTable, AnUnreadableStreamIsAnAbsentFile) {
  const std::string content = noise(9000);
  std::vector<uint8_t> truncated = testing::brotli(content);
  truncated.resize(truncated.size() - 1);
  std::vector<uint8_t> trailing = testing::brotli(content);
  trailing.push_back('!');
  std::vector<uint8_t> flipped = testing::brotli("<p>hello</p>");
  flipped[1] ^= 0xff;
  const AssetFixture fixture({{"/truncated", truncated},
                              {"/trailing", trailing},
                              {"/flipped", flipped},
                              {"/empty", {}},
                              {"/garbage", {0xff, 0xff, 0xff, 0xff}}});
  for (const char* key :
       {"/truncated", "/trailing", "/flipped", "/empty", "/garbage", "/unknown", "", "truncated"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(fixture.table().get(key).has_value());
  }
}

TEST(AssetTable, HashSourcesAreTheGlobalListThenThePagesOwn) {
  const HashSource global[] = {{HashSource::Kind::Script, "'g1'"}, {HashSource::Kind::Style, "'g2'"}};
  const HashSource own[] = {{HashSource::Kind::Style, "'p1'"}};
  const PageHashes pages[] = {{"/a.html", own}, {"/b.html", {}}};
  const AssetTable table({}, global, pages);
  auto texts = [&](std::string_view key) {
    std::vector<std::string_view> out;
    for (const HashSource& source : table.hash_sources(key)) out.push_back(source.source);
    return out;
  };
  EXPECT_EQ(texts("/a.html"), (std::vector<std::string_view>{"'g1'", "'g2'", "'p1'"}));
  EXPECT_EQ(texts("/b.html"), (std::vector<std::string_view>{"'g1'", "'g2'"}));
  EXPECT_EQ(texts("/unknown.html"), (std::vector<std::string_view>{"'g1'", "'g2'"}));
}

TEST(BuiltinAssets, HoldTheDistFilesAndTheScriptsHash) {
  const AssetTable& table = builtin_assets();
  const std::string page = testing::read_source_file("dist/index.html");
  const std::string script = testing::read_source_file("dist/offline.js");
  EXPECT_EQ(page.size(), 873u);
  EXPECT_EQ(script.size(), 252u);
  EXPECT_EQ(table.get("/index.html"), page);
  EXPECT_EQ(table.get("/offline.js"), script);
  EXPECT_EQ(table.files().size(), 2u);

  const auto sources = table.hash_sources("/index.html");
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].kind, HashSource::Kind::Script);
  EXPECT_EQ(sources[0].source, testing::sha256_source(script));
  EXPECT_EQ(sources[0].source.size(), 53u);
}

// The build step records what the server's sniffer would say; both must agree.
TEST(BuiltinAssets, RecordedContentTypesMatchTheSniffer) {
  for (const AssetFile& file : builtin_assets().files()) {
    SCOPED_TRACE(file.key);
    ASSERT_TRUE(file.sniffed_type.has_value());
    EXPECT_EQ(*file.sniffed_type, sniff_content_type(*builtin_assets().get(file.key)));
  }
  EXPECT_EQ(builtin_assets().find("/index.html")->sniffed_type, "text/html");
  EXPECT_EQ(builtin_assets().find("/offline.js")->sniffed_type, "");  // GIO calls it C source
}

}  // namespace
}  // namespace tavolo::content
