// SPDX-License-Identifier: MIT
#include "content/page_origin.h"

namespace tavolo::content {

std::string page_origin_of(const url::Url& address) {
  const auto& host = address.serialized_host();
  // Only data: and an address with no host at all are opaque; file:/// has an empty host.
  if (address.scheme() == "data" || !host) return "null";
  std::string origin = address.scheme() + "://" + *host;
  if (const auto port = address.port_number()) {
    origin += ':';
    origin += std::to_string(*port);
  }
  return origin;
}

}  // namespace tavolo::content
