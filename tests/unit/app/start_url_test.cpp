// SPDX-License-Identifier: MIT
#include "app/start_url.h"
#include "app/setup_step.h"

#include <gtest/gtest.h>

namespace tavolo::app {
namespace {

// Only a null pointer or invalid UTF-8 selects the default address. An empty or padded value
// passes through as it is, which leaves judging it as an address to start_page_for.
TEST(StartUrl, TakenUnchangedUnlessUnsetOrNotUtf8) {
  struct Case {
    const char* name;
    const char* value;
    std::string expected;
  };
  // In the truncated case, the byte C3 announces one continuation byte, but the string ends there.
  const Case cases[] = {
      {"unset", nullptr, "https://tavolo.com.br/inicio"},
      {"invalid UTF-8", "https://tavolo.com.br/\xff\xfe", "https://tavolo.com.br/inicio"},
      {"truncated sequence", "http://x/\xc3", "https://tavolo.com.br/inicio"},
      {"empty stays empty", "", ""},
      {"spaces kept", "  http://127.0.0.1:8000/  ", "  http://127.0.0.1:8000/  "},
      {"UTF-8 kept", "https://café.example/ã", "https://café.example/ã"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(start_url_from(c.value), c.expected);
  }
}

TEST(StartPage, ParsedAddressOrTheOfflinePage) {
  struct Case {
    const char* start_url;
    const char* page;
  };
  const Case cases[] = {
      {"https://tavolo.com.br/inicio", "https://tavolo.com.br/inicio"},
      {"", "tavolo://localhost/index.html"},
      {"tavolo.com.br", "tavolo://localhost/index.html"},
      {"localhost:8080", "localhost:8080"},  // a name, a colon and a port parse with the name as scheme
      {"127.0.0.1:8080", "tavolo://localhost/index.html"},
      {"  https://tavolo.com.br/a  ", "https://tavolo.com.br/a"},
      {"file:///tmp/page.html", "file:///tmp/page.html"},
      {"https://exa mple.com/", "tavolo://localhost/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start_url);
    EXPECT_EQ(start_page_for(c.start_url), c.page);
  }
}

TEST(MainWindow, LabelTitleAndSizes) {
  const auto settings = main_window_settings("tavolo://localhost/index.html");
  EXPECT_EQ(settings.label, "main");
  EXPECT_EQ(settings.title, "Tavolo");
  // Comparing pairs makes a failure print both dimensions together.
  EXPECT_EQ(std::make_pair(settings.width, settings.height), std::make_pair(1280.0, 820.0));
  EXPECT_EQ(std::make_pair(settings.min_width, settings.min_height), std::make_pair(380.0, 600.0));
}

}  // namespace
}  // namespace tavolo::app
