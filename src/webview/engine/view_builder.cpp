// SPDX-License-Identifier: MIT
// The engine module's view builder (web_view.h's functions behind the module table).
// Builds one engine view, in this order: data directory, web context, view properties,
// input method, scrollbars, settings, signals and policies, packing, label, page scripts,
// schemes, first load, show and focus.
#include "webview/engine/view_builder.h"

#include <webkit2/webkit2.h>

#include "base/glib_owners.h"
#include "content/local_page_address.h"
#include "content/page_origin.h"
#include "url/url.h"
#include "webview/engine/crash_recovery.h"
#include "webview/engine/drop_tracking.h"
#include "webview/engine/navigation_policy.h"
#include "webview/engine/offline_fallback.h"
#include "webview/engine/scheme_handlers.h"
#include "webview/engine/script_message.h"
#include "webview/engine/side_buttons.h"
#include "webview/engine/view_record.h"
#include "webview/engine/web_context_registry.h"
#include "webview/message_bridge_script.h"
#include "webview/page_call_protocol.h"
#include "webview/web_data_dir.h"

namespace tavolo::webview {
namespace {

std::string origin_of_start(const std::string& address) {
  const auto parsed = url::parse(address);
  return parsed ? content::page_origin_of(*parsed) : std::string("null");
}

void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  ViewRecord* record = view_record(view);
  if (!record) return;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  if (event == WEBKIT_LOAD_COMMITTED) {
    record->load.committed_address = address;
    if (!record->committed) {
      record->committed = true;
      auto pending = std::move(record->pending_scripts);
      record->pending_scripts.clear();
      for (const auto& script : pending) run_script(view, script);
    }
    if (record->hooks.on_page_load) record->hooks.on_page_load(LoadEvent::Started, address);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    if (record->hooks.on_page_load) record->hooks.on_page_load(LoadEvent::Finished, address);
  }
}

// A page that closes itself takes only the view with it; the window stays.
void on_close(WebKitWebView* view, gpointer) { gtk_widget_destroy(GTK_WIDGET(view)); }

// Page calls that a page's own policy keeps off the `ipc` scheme (the offline page allows no
// connect-src) arrive as script messages instead and go to the same handler; their answers
// travel back as scripts the bridge runs in the page, so the responder is not used. A page can
// post anything: only its key is read here, and the rest of the call is converted to text
// only when the bridge asks for it, after the key has matched.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(data);
  ViewRecord* record = view_record(view);
  if (!record || !record->message_handler) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  SchemeRequest call;
  call.transport = CallTransport::ScriptMessage;
  // Without a key of the right shape the bridge counts a call without a key.
  if (auto key = engine::message_call_key(value)) {
    call.script_message_key = std::move(*key);
    call.read_script_message = engine::message_text_reader(value);
  }
  call.webview_label = record->label;
  call.page_address = record->load.committed_address;
  record->message_handler(std::move(call), [](const content::PageResponse&) {});
}

void add_top_frame_script(WebKitUserContentManager* manager, const PageScript& page_script) {
  const char* const local_pages[] = {content::kLocalPagesPattern, nullptr};
  const char* const* allow = page_script.pages == PageScript::Pages::LocalOnly ? local_pages : nullptr;
  WebKitUserScript* script =
      webkit_user_script_new(page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void register_scheme_once(ContextEntry& entry, const std::string& scheme,
                          WebKitURISchemeRequestCallback handler) {
  if (entry.schemes.contains(scheme)) return;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(entry.context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // Pages of any origin reach the call scheme; the bridge's gate decides what they may call.
  if (scheme == kCallScheme)
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(entry.context.get(), scheme.c_str(), handler, nullptr, nullptr);
  entry.schemes.insert(scheme);
}

void pack(GtkContainer* container, GtkWidget* view) {
  if (GTK_IS_BOX(container)) {
    gtk_box_pack_start(GTK_BOX(container), view, TRUE, TRUE, 0);
  } else {
    gtk_container_add(container, view);
  }
}

}  // namespace

namespace engine {

Result<GtkWidget*> build_web_view(GtkContainer* container, const content::AppContext& context,
                                  WebViewOptions options) {
  const auto data_dir = resolve_web_data_dir(context.identifier);
  if (data_dir) {
    TAVOLO_TRY(prepare_web_data_dir(*data_dir));
  }
  ContextEntry& entry = WebContextRegistry::instance().context_for(data_dir, context);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager,
                              "is-controlled-by-automation", entry.automation_allowed ? TRUE : FALSE,
                              "website-policies", policies, "web-context", entry.context.get(), nullptr));
  g_object_unref(policies);
  g_object_unref(manager);  // the view holds it now
  if (!widget) return fail("runtime error: failed to create webview: the engine returned no view");
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);

  auto* record = new ViewRecord{options.label,
                                std::move(options.hooks),
                                content::LocalPageHandler(context, origin_of_start(options.start_address)),
                                std::move(options.message_handler),
                                false,
                                {},
                                {}};
  attach_view_record(view, record);

  if (WebKitInputMethodContext* input = webkit_web_view_get_input_method_context(view)) {
    webkit_input_method_context_set_enable_preedit(input, FALSE);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // still honoured by the engine; the view draws its own scrollbars
      webkit_web_context_set_use_system_appearance_for_scrollbars(entry.context.get(), FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_page_cache(settings, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  webkit_settings_set_user_agent(settings, nullptr);

  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  gtk_widget_add_events(widget, 0x120);  // button press + button-1 motion
  connect_side_buttons(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  connect_offline_fallback(view);  // before the navigation policy, which decides every navigation
  connect_crash_recovery(view);
  connect_navigation_policy(view, record->hooks);
  const std::string handler_name(kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler(manager, handler_name.c_str());
  g_signal_connect_object(manager, ("script-message-received::" + handler_name).c_str(),
                          G_CALLBACK(on_script_message), view, GConnectFlags(0));
  connect_drop_tracking(view, record->hooks);
  if (entry.automation_allowed && !entry.automation_view) {
    entry.automation_view = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&entry.automation_view));
  }

  pack(container, widget);

  add_top_frame_script(manager, PageScript{message_bridge_script()});
  for (const auto& script : options.page_scripts) add_top_frame_script(manager, script);

  register_scheme_once(entry, std::string(content::kLocalScheme), serve_local_page);
  register_scheme_once(entry, std::string(kCallScheme), serve_message);

  webkit_web_view_load_uri(view, options.start_address.c_str());
  gtk_widget_show(widget);
  gtk_widget_grab_focus(widget);
  return widget;
}

std::string web_view_label(GtkWidget* widget) {
  if (!WEBKIT_IS_WEB_VIEW(widget)) return {};
  const ViewRecord* record = view_record(WEBKIT_WEB_VIEW(widget));
  return record ? record->label : std::string();
}

void evaluate_script(GtkWidget* widget, std::string script) {
  if (!WEBKIT_IS_WEB_VIEW(widget)) return;
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  ViewRecord* record = view_record(view);
  if (record && !record->committed) {
    record->pending_scripts.push_back(std::move(script));
    return;
  }
  run_script(view, script);
}

}  // namespace engine
}  // namespace tavolo::webview
