// SPDX-License-Identifier: MIT
// The main window and its start page.
#include "app/setup_step.h"

#include "content/local_page_handler.h"
#include "content/main_window.h"
#include "url/url.h"

namespace tavolo::app {

std::string start_page_for(const std::string& start_url) {
  const auto parsed = url::parse(start_url);
  // The reason a text does not parse is not reported anywhere.
  return parsed ? parsed->href() : std::string(content::kOfflinePageAddress);
}

shell::WindowSettings main_window_settings(std::string start_page) {
  return shell::WindowSettings{content::kMainLabel,  "Tavolo", 1280.0, 820.0, 380.0, 600.0,
                               std::move(start_page)};
}

Result<void> run_setup_step(shell::App& app, const std::string& start_url) {
  TAVOLO_TRY(app.create_window(main_window_settings(start_page_for(start_url))));
  return {};  // the window lives on in the shell's store; we keep no handle
}

}  // namespace tavolo::app
