// SPDX-License-Identifier: MIT
// The application record: identity, page policy, built-in files, permission set and
// default window icon, all fixed at build time. Built once at launch, then read-only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/asset_table.h"
#include "content/permission_set.h"
#include "content/semver.h"

namespace tavolo::content {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> rgba;  // straight alpha, rows top to bottom, width * 4 bytes each
};

// Only what the program reads at run time; the build inputs (dist/, icons/32x32.png) are
// named in src/content/CMakeLists.txt, which turns them into the asset table and the icon.
struct AppContext {
  std::string product_name;  // "Tavolo"
  std::string version_text;  // "0.1.0"
  SemVer version;            // parsed from version_text
  std::string identifier;    // "br.com.tavolo.app"
  std::string package_name;  // "tavolo"
  std::optional<std::string> content_security_policy;
  WindowIcon default_window_icon;      // from icons/32x32.png
  const AssetTable* assets = nullptr;  // the executable's constant table
  PermissionSet permissions;

  // Whether the local page server may add hash sources to this directive.
  bool may_modify_directive(std::string_view /*directive*/) const { return true; }
  // The package format stamped into the executable ("deb").
  std::string_view package_type() const;
};

// Builds the record from the build-time values; fails only on a malformed version text.
[[nodiscard]] Result<AppContext> build_app_context();

}  // namespace tavolo::content
