// SPDX-License-Identifier: MIT
// The URL record's serialiser, origin and API getters, and the special-scheme table.
#include "url/url.h"

#include <array>
#include <utility>

#include "url/scheme_defaults.h"

namespace tavolo::url {
namespace {

constexpr std::array<std::pair<std::string_view, std::optional<uint16_t>>, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const auto& entry : kSpecialSchemes) {
    if (entry.first == scheme) return true;
  }
  return false;
}

std::optional<uint16_t> default_port_for(std::string_view scheme) {
  for (const auto& entry : kSpecialSchemes) {
    if (entry.first == scheme) return entry.second;
  }
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

// URL Standard, "URL serializer" (fragment included).
std::string Url::href() const {
  // 1. Let output be url's scheme and U+003A (:) concatenated.
  std::string output = scheme_ + ":";
  // 2. If url's host is non-null: "//", credentials, host and port.
  if (host_) {
    output += "//";
    if (!username_.empty() || !password_.empty()) {
      output += username_;
      if (!password_.empty()) output += ":" + password_;
      output += "@";
    }
    output += *host_;
    // Appended in two steps: GCC 12 reports a false -Wrestrict inside std::string for
    // "literal" + a temporary string at -O3 (GCC bug 105651).
    if (port_) output.append(":").append(std::to_string(*port_));
  }
  // 3. A path that starts with an empty segment and has no host gets "/." so that it
  //    does not read as an authority when parsed again.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty()) output += "/.";
  // 4. Append the result of URL path serializing url to output.
  output += pathname();
  // 5-6. Query and fragment.
  if (query_) output += "?" + *query_;
  if (fragment_) output += "#" + *fragment_;
  return output;
}

// URL Standard, a URL's "origin", then "serialization of an origin".
std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The origin of the URL inside the path, when that is an http(s) URL.
    const auto path_url = parse(pathname());
    if (path_url && (path_url->scheme_ == "http" || path_url->scheme_ == "https")) return path_url->origin();
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    std::string output = scheme_ + "://" + host_.value_or(std::string());
    if (port_) output.append(":").append(std::to_string(*port_));  // as in href(): GCC bug 105651
    return output;
  }
  // "file" and every other scheme: an opaque origin.
  return "null";
}

std::string Url::protocol() const { return scheme_ + ":"; }
std::string Url::username() const { return username_; }
std::string Url::password() const { return password_; }

std::string Url::host() const {
  if (!host_) return std::string();
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(std::string()); }
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

// URL Standard, "URL path serializer".
std::string Url::pathname() const {
  if (opaque_path_) return path_.empty() ? std::string() : path_[0];
  std::string output;
  for (const auto& segment : path_) {
    output += '/';
    output += segment;
  }
  return output;
}

std::string Url::search() const { return (query_ && !query_->empty()) ? "?" + *query_ : std::string(); }
std::string Url::hash() const {
  return (fragment_ && !fragment_->empty()) ? "#" + *fragment_ : std::string();
}

}  // namespace tavolo::url
