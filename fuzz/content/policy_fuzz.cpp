// SPDX-License-Identifier: MIT
// Fuzzes the policy rewrite: any policy text, extended with a script and a style hash,
// must keep them in script-src and style-src after 'self', and reading the written
// policy again must write it the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/content_security_policy.h"

namespace {

using namespace tavolo::content;

void require(bool condition) {
  if (!condition) std::abort();
}

size_t count(const std::vector<std::string>& sources, std::string_view source) {
  size_t n = 0;
  for (const std::string& s : sources) n += (s == source);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const HashSource sources[] = {{HashSource::Kind::Script, "'sha256-SCRIPT'"},
                                {HashSource::Kind::Style, "'sha256-STYLE'"}};
  auto policy = ContentSecurityPolicy::parse(text);
  const size_t before = policy.directives().size();
  policy.add_hash_sources(sources, [](std::string_view) { return true; });
  require(policy.directives().size() <= before + 2);

  for (const auto& [name, list] : policy.directives()) {
    require(!name.empty());
    for (const std::string& source : list) require(!source.empty());
    if (name == "script-src" || name == "style-src") {
      const std::string_view hash = name == "script-src" ? "'sha256-SCRIPT'" : "'sha256-STYLE'";
      require(count(list, "'self'") >= 1);
      require(count(list, hash) >= 1);
      require(list.back() == hash);
    }
  }

  const std::string written = policy.to_string();
  require(ContentSecurityPolicy::parse(written).to_string() == written);
  return 0;
}
