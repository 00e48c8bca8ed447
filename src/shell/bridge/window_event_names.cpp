// SPDX-License-Identifier: MIT
#include "shell/bridge/window_event_names.h"

namespace tavolo::shell::bridge {
namespace {

using namespace webview;  // the event names
// Turns one window event into what a page receives: a name and a JSON payload. Both public
// functions visit the same variant with a set of lambdas, which this helper joins into one
// callable by inheriting the call operator of each. There is no catch-all lambda, so an event type
// added to the variant does not compile until both functions handle it.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

std::string_view drag_name(DragDrop::Phase phase) {
  switch (phase) {
    case DragDrop::Phase::Enter:
      return kDragEnterEvent;
    case DragDrop::Phase::Over:
      return kDragOverEvent;
    case DragDrop::Phase::Drop:
      return kDragDropEvent;
    case DragDrop::Phase::Leave:
      return kDragLeaveEvent;
  }
  // Reached only by a value outside the four phases. With no default label above, the compiler can
  // still warn about a phase left out.
  return kDragLeaveEvent;
}

}  // namespace

std::string_view window_event_name(const WindowEvent& event) {
  return std::visit(Overloaded{
                        [](const CloseRequested&) { return kCloseRequestedEvent; },
                        [](const Destroyed&) { return kDestroyedEvent; },
                        [](const Focused& e) { return e.focused ? kFocusEvent : kBlurEvent; },
                        [](const Moved&) { return kMoveEvent; },
                        [](const Resized&) { return kResizeEvent; },
                        [](const ScaleFactorChanged&) { return kScaleChangeEvent; },
                        [](const ThemeChanged&) { return kThemeChangedEvent; },
                        [](const DragDrop& e) { return drag_name(e.phase); },
                    },
                    event);
}

// Events with nothing more to tell give JSON null; a focus change is told by its name alone.
nlohmann::json window_event_payload(const WindowEvent& event) {
  using nlohmann::json;
  return std::visit(Overloaded{
                        [](const CloseRequested&) { return json(); },
                        [](const Destroyed&) { return json(); },
                        [](const Focused&) { return json(); },
                        [](const Moved& e) { return json{{"x", e.x}, {"y", e.y}}; },
                        [](const Resized& e) { return json{{"width", e.width}, {"height", e.height}}; },
                        [](const ScaleFactorChanged& e) { return json{{"scaleFactor", e.scale_factor}}; },
                        [](const ThemeChanged& e) {
                          return json(e.theme == desktop::ColorScheme::Dark ? "dark" : "light");
                        },
                        [](const DragDrop& e) {
                          json payload;
                          // Enter gives paths and position, Over only the position, Drop both
                          // again. Leave assigns nothing, so its payload stays null.
                          if (e.phase == DragDrop::Phase::Enter || e.phase == DragDrop::Phase::Drop)
                            payload["paths"] = e.paths;
                          if (e.phase != DragDrop::Phase::Leave)
                            payload["position"] = {{"x", e.x}, {"y", e.y}};
                          return payload;
                        },
                    },
                    event);
}

}  // namespace tavolo::shell::bridge
