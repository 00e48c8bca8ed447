// SPDX-License-Identifier: MIT
// The application record's built-in answers.
#include "content/app_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "asset_fixture.h"
#include "base/glib_owners.h"

namespace tavolo::content {
namespace {

// The record's values are checked where they are seen (the page's calls, the bus name, the
// served policy); here, what holds them together.
TEST(AppContext, BuildsAConsistentRecord) {
  const auto context = build_app_context();
  ASSERT_TRUE(context.has_value()) << context.error().message;
  EXPECT_EQ(context->version.to_string(), context->version_text);  // the version text parses
  EXPECT_EQ(context->package_type(), "deb");                       // the marker below, not yet rewritten
  EXPECT_TRUE(context->may_modify_directive("script-src"));
  EXPECT_TRUE(context->may_modify_directive("style-src"));
  EXPECT_EQ(context->assets, &builtin_assets());
}

// A packaging step rewrites the package type in place: it must find one marker only.
TEST(AppContext, PackageTypeMarkerAppearsOnceInTheExecutable) {
  std::string name = "=__EPYT_EGAKCAP_OLOVAT__";  // reversed, so this test adds no copy
  std::ranges::reverse(name);
  gchar* contents = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents("/proc/self/exe", &contents, &length, nullptr));
  const GMallocPtr<gchar> owner(contents);
  const std::string_view executable(contents, length);
  const size_t first = executable.find(name);
  ASSERT_NE(first, std::string_view::npos);
  EXPECT_EQ(executable.substr(first + name.size(), 4), std::string_view("deb\0", 4));
  EXPECT_EQ(executable.find(name, first + 1), std::string_view::npos);
}

TEST(AppContext, WindowIconIsTheDecoded32PixelPng) {
  const auto context = build_app_context();
  ASSERT_TRUE(context.has_value());
  const WindowIcon& icon = context->default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);

  const std::string png = testing::read_source_file("icons/32x32.png");
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                                      nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader.get(), nullptr));
  GObjectPtr<GdkPixbuf> decoded(
      gdk_pixbuf_add_alpha(gdk_pixbuf_loader_get_pixbuf(loader.get()), FALSE, 0, 0, 0));
  ASSERT_EQ(gdk_pixbuf_get_width(decoded.get()), 32);
  const int stride = gdk_pixbuf_get_rowstride(decoded.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(decoded.get());
  for (int row = 0; row < 32; ++row) {
    SCOPED_TRACE(row);
    const std::ptrdiff_t offset = std::ptrdiff_t{row} * stride;
    const std::ptrdiff_t rgba_offset = std::ptrdiff_t{row} * 128;
    const std::vector<uint8_t> expected(pixels + offset, pixels + offset + 128);
    const std::vector<uint8_t> actual(icon.rgba.begin() + rgba_offset, icon.rgba.begin() + rgba_offset + 128);
    EXPECT_EQ(actual, expected);
  }
}

}  // namespace
}  // namespace tavolo::content
