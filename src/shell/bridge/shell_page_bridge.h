// SPDX-License-Identifier: MIT
// The shell's page bridge: renders the page scripts with the call key, takes each page call
// off the `ipc` scheme, drops calls without the right key, runs the permission gate and the
// command groups, and hands window events to listening pages. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/bridge/call_decoding.h"
#include "shell/bridge/dropped_call_report.h"
#include "shell/bridge/line_writer.h"
#include "shell/bridge/page_listeners.h"
#include "shell/bridge/page_scripts.h"
#include "shell/commands/command_group.h"
#include "shell/page_bridge.h"

namespace tavolo::shell::bridge {

class ShellPageBridge final : public PageBridge {
 public:
  ShellPageBridge(App& app, std::string os_name, const std::string& invoke_key);
  ~ShellPageBridge() override;
  ShellPageBridge(const ShellPageBridge&) = delete;
  ShellPageBridge& operator=(const ShellPageBridge&) = delete;

  // Registration order is kept; a name registered twice keeps the first group.
  void register_group(std::unique_ptr<commands::CommandGroup> group);
  PageListeners& listeners() { return listeners_; }

  std::vector<webview::PageScript> page_scripts(const std::string& window_label,
                                                const std::string& webview_label) const override;
  void handle_call(webview::SchemeRequest request, webview::SchemeResponder respond) override;
  void on_window_event(const std::string& window_label, const WindowEvent& event) override;
  bool has_close_listener(const std::string& window_label) const override;
  void on_webview_destroyed(const std::string& webview_label) override {
    listeners_.forget_webview(webview_label);
  }

  // A view started showing a new document: the old document's listeners are gone with it.
  void on_document_started(const std::string& webview_label) { listeners_.forget_webview(webview_label); }

 private:
  commands::CommandGroup* find_group(std::string_view name) const;
  enum class CallKey { OurPages, OtherPages };
  // Which of our keys a call carries; none: the call is dropped.
  std::optional<CallKey> admit(std::optional<std::string_view> invoke_key) const;
  // The gate, then the arguments, then the command group: the answer or the refusal.
  Result<nlohmann::json> run_call(const CallEnvelope& call, CallKey key,
                                  const webview::SchemeRequest& request);
  // One dropped call: a line on standard error when the report allows one, else counted
  // and told when the report's second is over.
  void report_drop(const char* transport);
  void arm_report_timer();

  App& app_;
  std::string os_name_;
  BridgeKeys keys_;
  PageListeners listeners_;
  std::vector<std::unique_ptr<commands::CommandGroup>> groups_;
  DroppedCallReport dropped_;
  LineWriter stderr_lines_;
  guint report_timer_ = 0;  // the count line's timeout, while one is armed
};

// The bridge with the built-in groups and the channel-data group registered, in order.
std::unique_ptr<ShellPageBridge> make_page_bridge(App& app, std::string os_name,
                                                  const std::string& invoke_key);

}  // namespace tavolo::shell::bridge
