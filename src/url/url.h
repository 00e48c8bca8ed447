// SPDX-License-Identifier: MIT
// Parses and serialises URLs exactly as the WHATWG URL Standard does (the "basic URL
// parser" with an optional base), IDNA included. Knows nothing else of the program, so
// tools, tests and fuzzers can link it alone. Thread-safe: no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolo::url {

class Url {
 public:
  // The URL Standard's API getters, each serialised as text.
  std::string href() const;
  std::string origin() const;    // "null" for opaque origins
  std::string protocol() const;  // scheme + ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;  // host + (":" + port)
  std::string hostname() const;
  std::string port() const;  // "" when none or default
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment

  // Components as the standard's URL record holds them.
  const std::string& scheme() const { return scheme_; }
  bool has_host() const { return host_.has_value(); }
  const std::optional<std::string>& serialized_host() const { return host_; }
  std::optional<uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;

 private:
  friend class Parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // already serialised (domain, IPv4, "[IPv6]", opaque)
  std::optional<uint16_t> port_;
  bool opaque_path_ = false;
  std::vector<std::string> path_;  // segments; one element when opaque_path_
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Input is UTF-8; an invalid sequence reads as U+FFFD. Returns nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace tavolo::url
