// SPDX-License-Identifier: MIT
// The page origin a web view's local page answers carry.
#include "content/page_origin.h"

#include <gtest/gtest.h>

namespace tavolo::content {
namespace {

TEST(PageOrigin, FromTheFirstAddress) {
  struct Case {
    const char* address;
    const char* origin;
  };
  const Case cases[] = {
      {"tavolo://localhost/index.html", "tavolo://localhost"},
      {"https://tavolo.com.br/inicio", "https://tavolo.com.br"},
      {"https://tavolo.com.br:443/inicio", "https://tavolo.com.br"},  // a default port is not named
      {"http://127.0.0.1:8080/page?q#f", "http://127.0.0.1:8080"},
      {"tavolo://localhost:99/x", "tavolo://localhost:99"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"HTTPS://TAVOLO.COM.BR/", "https://tavolo.com.br"},
      {"data:text/html,<p>hi</p>", "null"},
      {"about:blank", "null"},
      {"file:///home/user/page.html", "file://"},  // an empty host is still a host
      {"file://server/share/page.html", "file://server"},
      {"mailto:someone@example.com", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto address = url::parse(c.address);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(page_origin_of(*address), c.origin);
  }
}

}  // namespace
}  // namespace tavolo::content
