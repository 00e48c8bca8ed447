// SPDX-License-Identifier: MIT
// Addresses and whether each is one of our own pages. Every part that asks is tested over
// this one table: the rule itself, the local page handler and the page-call gate. Each
// address names the script where it has a path, so the handler's answer shows whether it
// took the address as ours (the script) or not (the offline page).
#pragma once

#include <string_view>

namespace tavolo::testing {

struct LocalPageAddress {
  const char* address;
  bool ours;
};

inline constexpr LocalPageAddress kLocalPageAddresses[] = {
    {"tavolo://localhost/offline.js", true},
    // The scheme and the host in any case; the engine keeps the host's case.
    {"TAVOLO://LOCALHOST/offline.js", true},
    {"tavolo://LocalHost/offline.js", true},
    // Any port.
    {"tavolo://localhost:8080/offline.js", true},
    {"tavolo://localhost:/offline.js", true},
    {"tavolo://localhost:99999/offline.js", false},  // does not parse
    {"tavolo://localhost:port/offline.js", false},
    // The path, query and fragment are the page's business.
    {"tavolo://localhost/offline.js?v=100%#%zz", true},
    {"tavolo://localhost/x/../offline.js", true},
    {"tavolo://localhost/a b/<é>", true},
    {"tavolo://localhost/%00", true},
    // No user name or password.
    {"tavolo://user@localhost/offline.js", false},
    {"tavolo://:secret@localhost/offline.js", false},
    {"tavolo://user:secret@localhost/offline.js", false},
    {"tavolo://localhost@evil/offline.js", false},
    // The host is opaque: escapes in it are not decoded, so these are other hosts.
    {"tavolo://local%68ost/offline.js", false},
    {"tavolo://%EF%BD%8Cocalhost/offline.js", false},
    {"tavolo://localhost%00/offline.js", false},
    {"tavolo://localhost%2Foffline.js", false},
    // Trailing dots and look-alikes.
    {"tavolo://localhost./offline.js", false},
    {"tavolo://localhost../offline.js", false},
    {"tavolo://localhost.evil/offline.js", false},
    {"tavolo://localhostx/offline.js", false},
    {"tavolo://evil.localhost/offline.js", false},
    {"tavolo://xn--localhost/offline.js", false},
    {"tavolo://[::1]/offline.js", false},
    {"tavolo://127.0.0.1/offline.js", false},
    {"tavolo://local host/offline.js", false},
    // No path: the engine's pattern for our pages needs one.
    {"tavolo://localhost", false},
    {"tavolo://localhost?offline.js", false},
    {"tavolo://localhost#/offline.js", false},
    // Not a host at all.
    {"tavolo:localhost/offline.js", false},
    {"tavolo:/localhost/offline.js", false},
    {"tavolo:///offline.js", false},
    {"tavolo://", false},
    // Other schemes.
    {"tavolo-x://localhost/offline.js", false},
    {"ipc://localhost/offline.js", false},
    {"blob:tavolo://localhost/offline.js", false},
    {"https://localhost/offline.js", false},
    {"http://127.0.0.1:8000/offline.js", false},
    {"https://tavolo.com.br/offline.js", false},
    {"file://localhost/offline.js", false},
    {"file:///offline.js", false},
    {"data:text/html,tavolo://localhost/offline.js", false},
    {"about:blank", false},
    {"not an address", false},
    {"", false},
};

// Whether the address asks for the script (the others ask for a page or nothing).
constexpr bool names_the_script(std::string_view address) {
  return address.find("offline.js") != std::string_view::npos;
}

}  // namespace tavolo::testing
