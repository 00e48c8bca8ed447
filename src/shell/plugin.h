// SPDX-License-Identifier: MIT
// A plugin of the web-view shell: registered on the builder, initialised once after the
// command groups, asked about every navigation, told about page loads and the final exit.
// Every hook runs on the main thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "webview/policy_hooks.h"

namespace tavolo::url {
class Url;
}

namespace tavolo::shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // May end the process (a second copy hands over and exits); an error is fatal at launch.
  [[nodiscard]] virtual Result<void> initialize(App& /*app*/) { return {}; }
  // false refuses the navigation; every plugin of this program allows.
  virtual bool on_navigation(const url::Url& /*address*/) { return true; }
  virtual void on_page_load(webview::LoadEvent /*event*/, std::string_view /*address*/) {}
  // The final exit notice, before the shell releases its resources.
  virtual void on_exit() {}
};

}  // namespace tavolo::shell
