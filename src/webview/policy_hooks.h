// SPDX-License-Identifier: MIT
// What the shell decides for a view's navigations, downloads and file drops, in plain C++.
// Given to the view when it is built; called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavolo::url {
class Url;
}

namespace tavolo::webview {

struct DropEvent {
  enum class Phase { Enter, Over, Drop, Leave };
  Phase phase;
  std::vector<std::string> paths;  // Enter and Drop
  int32_t x = 0;
  int32_t y = 0;
};

enum class LoadEvent { Started, Finished };

struct PolicyHooks {
  // The decision chain for one navigation; false ignores it. Unset: every navigation is used.
  std::function<bool(const url::Url& address)> allow_navigation;
  // Page loads: Started at commit, Finished at the end, with the view's address.
  std::function<void(LoadEvent, const std::string& address)> on_page_load;
  // A download is about to start: may change the path; false cancels it.
  std::function<bool(const std::string& address, std::string& path)> on_download_start;
  // A file drag over the view; the answer of a Drop says whether the shell took it.
  std::function<bool(const DropEvent&)> on_drop;
  // Runs work in a later turn of the main loop; drops need it to defer a leave.
  std::function<void(std::function<void()>)> post;
};

}  // namespace tavolo::webview
