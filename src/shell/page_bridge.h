// SPDX-License-Identifier: MIT
// The seam between the shell core (windows, web views, run loop) and the page bridge
// (page scripts, the `ipc` message scheme, the permission gate, command groups, page-side
// event listeners). The shell core calls it; every call is on the main thread.
#pragma once

#include <string>
#include <vector>

#include "shell/window_event.h"
#include "webview/page_script.h"
#include "webview/scheme_request.h"

namespace tavolo::shell {

class PageBridge {
 public:
  virtual ~PageBridge() = default;
  // Scripts injected at document start in the top frame of every view, in this order.
  virtual std::vector<webview::PageScript> page_scripts(const std::string& window_label,
                                                        const std::string& webview_label) const = 0;
  // One page call, carried by the `ipc` scheme; answered through the responder.
  virtual void handle_call(webview::SchemeRequest request, webview::SchemeResponder respond) = 0;
  // Delivers a window event to the pages that listen for it.
  virtual void on_window_event(const std::string& window_label, const WindowEvent& event) = 0;
  // Whether a page listens for the close request of this window (then the close is cancelled).
  virtual bool has_close_listener(const std::string& window_label) const = 0;
  // A view is gone (its page closed it, or its window went): its page's listeners go too.
  virtual void on_webview_destroyed(const std::string& webview_label) = 0;
};

}  // namespace tavolo::shell
