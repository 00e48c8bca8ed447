// SPDX-License-Identifier: MIT
// The icon becomes an RGBA pixbuf over the record's constant pixels (no copy: they live as
// long as the executable), then the window's icon.
#include "desktop/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/glib_owners.h"

namespace tavolo::desktop {

void set_window_icon(GtkWindow* window, const content::WindowIcon& icon) {
  if (icon.width <= 0 || icon.height <= 0) return;
  const size_t rowstride = static_cast<size_t>(icon.width) * 4;
  if (icon.rgba.size() < rowstride * static_cast<size_t>(icon.height)) return;
  GObjectPtr<GdkPixbuf> pixbuf{gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                        icon.width, icon.height, static_cast<int>(rowstride),
                                                        nullptr, nullptr)};
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace tavolo::desktop
