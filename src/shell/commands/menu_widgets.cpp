// SPDX-License-Identifier: MIT
#include "shell/commands/menu_widgets.h"

#include <algorithm>
#include <utility>

#include "base/glib_owners.h"

namespace tavolo::shell::commands {
namespace {

constexpr int kIconSize = 16;  // logical pixels, the toolkit's menu icon size

// What an item's "activate" handler needs; owned by the handler's closure, so it goes with
// the widget. Weak pointers: neither the item nor the group is kept alive by a widget.
struct ActivationTarget {
  std::weak_ptr<MenuNode> item;
  std::weak_ptr<MenuActivation> activation;
  WindowId window;
};

void on_activate(GtkMenuItem* widget, gpointer data) {
  const auto& target = *static_cast<ActivationTarget*>(data);
  const auto item = target.item.lock();
  const auto activation = target.activation.lock();
  if (!item || !activation) return;
  if (item->kind == MenuKind::Check)
    item->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != FALSE;
  activation->activated(*item, target.window);
}

// The widgets of one menu tree; `accelerators` binds the items' keys (menu bars only).
struct Builder {
  WindowId window;
  std::weak_ptr<MenuActivation> activation;
  GtkAccelGroup* accelerators = nullptr;

  GtkWidget* label_for(const MenuNode& node, GtkWidget* item) const {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (node.icon) {
      GdkPixbuf* icon = node.icon.get();
      Pixbuf scaled;
      const int height = gdk_pixbuf_get_height(icon);
      if (height > kIconSize) {
        const int width = std::max(1, gdk_pixbuf_get_width(icon) * kIconSize / height);
        scaled.reset(gdk_pixbuf_scale_simple(icon, width, kIconSize, GDK_INTERP_BILINEAR));
        if (scaled) icon = scaled.get();
      }
      gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(icon), FALSE, FALSE, 0);
    }
    // Plain text: an underscore in a page's text is shown, not taken as a mnemonic.
    GtkWidget* label = gtk_accel_label_new(node.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    if (node.accelerator) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), node.accelerator->key, node.accelerator->modifiers);
      if (accelerators)
        gtk_widget_add_accelerator(item, "activate", accelerators, node.accelerator->key,
                                   node.accelerator->modifiers, GTK_ACCEL_VISIBLE);
    }
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    return box;
  }

  GtkWidget* item_for(const std::shared_ptr<MenuNode>& node) const {
    if (node->kind == MenuKind::Separator) return gtk_separator_menu_item_new();
    GtkWidget* item = node->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    if (node->kind == MenuKind::Check)
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
    gtk_container_add(GTK_CONTAINER(item), label_for(*node, item));
    gtk_widget_set_sensitive(item, node->enabled);
    if (node->kind == MenuKind::Submenu) {
      GtkWidget* submenu = gtk_menu_new();
      if (accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
      fill(GTK_MENU_SHELL(submenu), *node);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      // After the check item's own handler, so the model reads the toggled state.
      g_signal_connect_data(
          item, "activate", G_CALLBACK(on_activate), new ActivationTarget{node, activation, window},
          [](gpointer data, GClosure*) { delete static_cast<ActivationTarget*>(data); }, G_CONNECT_AFTER);
    }
    return item;
  }

  void fill(GtkMenuShell* shell, const MenuNode& menu) const {
    for (const auto& node : menu.items) gtk_menu_shell_append(shell, item_for(node));
  }
};

class MenuBarDisplay : public MenuDisplay {
 public:
  MenuBarDisplay(const MenuNode& menu, WindowId window, GtkWindow* gtk,
                 std::weak_ptr<MenuActivation> activation)
      : window_(ref_object(gtk)),
        accelerators_(gtk_accel_group_new()),
        builder_{window, std::move(activation)} {
    builder_.accelerators = accelerators_.get();
    gtk_window_add_accel_group(gtk, accelerators_.get());
    build(menu);
  }
  ~MenuBarDisplay() override {
    remove_bar();
    GSList* groups = gtk_accel_groups_from_object(G_OBJECT(window_.get()));
    if (g_slist_find(groups, accelerators_.get()))
      gtk_window_remove_accel_group(window_.get(), accelerators_.get());
  }
  void refresh(const MenuNode& menu) override {
    remove_bar();
    build(menu);
  }

 private:
  void build(const MenuNode& menu) {
    // The window's content is a vertical box holding the web view.
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window_.get()));
    if (!GTK_IS_BOX(content)) return;
    GtkWidget* bar = gtk_menu_bar_new();
    builder_.fill(GTK_MENU_SHELL(bar), menu);
    bar_ = ref_object(bar);
    gtk_box_pack_start(GTK_BOX(content), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(content), bar, 0);
    gtk_widget_show_all(bar);
  }
  void remove_bar() {
    if (bar_) gtk_widget_destroy(bar_.get());
    bar_.reset();
  }

  GObjectPtr<GtkWindow> window_;
  GObjectPtr<GtkAccelGroup> accelerators_;
  Builder builder_;
  GObjectPtr<GtkWidget> bar_;
};

class PopupDisplay : public MenuDisplay {
 public:
  explicit PopupDisplay(GtkWidget* menu) : menu_(GTK_WIDGET(g_object_ref_sink(menu))) {}
  ~PopupDisplay() override { gtk_widget_destroy(menu_.get()); }
  void refresh(const MenuNode&) override {}  // an open popup stays as it was; the next one shows the change

 private:
  GObjectPtr<GtkWidget> menu_;
};

// The toolkit wants the event that opened a popup; a page's call has none, so it gets a
// press of no button at the current time, from the pointer.
GdkEvent* synthetic_trigger(GdkWindow* surface) {
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(surface));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface)))
    gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  return trigger;
}

}  // namespace

std::unique_ptr<MenuDisplay> show_menu_bar(const MenuNode& menu, WindowId window, GtkWindow* gtk,
                                           std::weak_ptr<MenuActivation> activation) {
  return std::make_unique<MenuBarDisplay>(menu, window, gtk, std::move(activation));
}

std::unique_ptr<MenuDisplay> show_popup(const MenuNode& menu, WindowId window, GtkWindow* gtk,
                                        std::optional<WindowPoint> at,
                                        std::weak_ptr<MenuActivation> activation) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk));
  GtkWidget* popup = gtk_menu_new();
  auto display = std::make_unique<PopupDisplay>(popup);
  Builder{window, std::move(activation)}.fill(GTK_MENU_SHELL(popup), menu);
  gtk_widget_show_all(popup);
  if (surface == nullptr) return display;  // not realised: nowhere to show it

  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    rect.x = static_cast<int>(at->x);
    rect.y = static_cast<int>(at->y);
  } else if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface))) {
    gdk_window_get_device_position(surface, gdk_seat_get_pointer(seat), &rect.x, &rect.y, nullptr);
  }
  GdkEvent* trigger = synthetic_trigger(surface);
  gtk_menu_popup_at_rect(GTK_MENU(popup), surface, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  gdk_event_free(trigger);
  return display;
}

}  // namespace tavolo::shell::commands
