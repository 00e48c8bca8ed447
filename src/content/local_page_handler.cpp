// SPDX-License-Identifier: MIT
// One request address in, one complete response out. Unknown paths fall back to the
// offline page, so the web view always has something to show.
#include "content/local_page_handler.h"

#include <array>

#include "base/percent_decoding.h"
#include "base/utf8.h"

#include "content/content_security_policy.h"
#include "content/content_type.h"
#include "url/url.h"

namespace tavolo::content {
namespace {

// Turns a request address into a full response from the built-in files. respond reduces the
// address to a decoded name, look_up tries the keys that name can stand for, and the file found
// supplies the body, the type and, for HTML, the policy. A 500 answer remains for when even the
// offline page cannot be read.
constexpr std::string_view kFallbackKey = "/index.html";

// The path of an address of our pages; "" (the offline page) for any other address.
std::string request_path(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed || !is_local_page(*parsed)) return {};
  return parsed->pathname();
}

std::string file_name_of(std::string_view path) {
  // Cut before decoding, so an escaped slash at the end, "%2F", stays in the name. "/docs/"
  // becomes "docs", while "/" becomes empty and so "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = repair_utf8(percent_decode(path), Utf8Repair::PerByte);
  if (name.empty()) return "index.html";
  if (name.starts_with('/')) name.erase(0, 1);
  return name;
}

std::string key_of(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 1);
  if (!name.starts_with('/')) key += '/';
  key += name;
  return key;
}

struct Found {
  std::string key;
  // Points into the asset table's own entries, so it is valid only as long as they are.
  const AssetFile* file;
  std::string content;
};

// First hit of: the name, the name + ".html", the name + "/index.html", the offline page.
std::optional<Found> look_up(const AssetTable& assets, const std::string& name) {
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  const std::array<std::string, 4> candidates = {key_of(name), key_of(name + ".html"),
                                                 key_of(name + "/index.html"), std::string(kFallbackKey)};
  for (const std::string& key : candidates) {
    const AssetFile* file = assets.find(key);
    if (!file) continue;
    // A file that fails to decompress is passed over like a missing one, and the next key is
    // tried.
    if (auto content = assets.get(key)) return Found{key, file, std::move(*content)};
  }
  return std::nullopt;
}

}  // namespace

PageResponse LocalPageHandler::respond(std::string_view request_address) const {
  const std::string name = file_name_of(request_path(request_address));

  std::optional<Found> found;
  if (context_.assets) found = look_up(*context_.assets, name);
  if (!found) {
    PageResponse error;
    error.status = 500;
    error.content_type = "text/plain";
    error.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", page_origin_}};
    error.body = "asset not found: " + name;
    return error;
  }

  PageResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", page_origin_);
  std::optional<std::string> policy;
  // Tests the key found, not the name asked for, so "docs" served from "/docs.html" also gets its
  // policy.
  if (found->key.ends_with(".html") && context_.content_security_policy) {
    response.body = repair_utf8(std::move(found->content), Utf8Repair::PerByte);
    auto csp = ContentSecurityPolicy::parse(*context_.content_security_policy);
    csp.add_hash_sources(context_.assets->hash_sources(found->key), [this](std::string_view directive) {
      return context_.may_modify_directive(directive);
    });
    policy = csp.to_string();
  } else {
    response.body = std::move(found->content);
  }
  // The name here is the requested one. The found file's recorded type goes first, so that name's
  // extension matters only when the bytes identify nothing.
  response.content_type = content_type_for(name, response.body, found->file->sniffed_type);
  response.headers.emplace_back("Content-Type", response.content_type);
  if (policy) response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
  return response;
}

}  // namespace tavolo::content
