// SPDX-License-Identifier: MIT
// The record's build-time values and the package-type marker of the executable.
#include "content/app_context.h"

#include "content/builtin_icon.h"

namespace tavolo::content {
namespace {

constexpr size_t kPackageTypeMarkerSize = 64;

// A packaging step finds this text in the executable and rewrites the value after "=" in
// place, so its width is fixed and the compiler must neither drop it nor fold its value
// away. The name appears nowhere else in the executable, so the search finds this copy.
[[gnu::used]] volatile const char kPackageTypeMarker[kPackageTypeMarkerSize] = "__TAVOLO_PACKAGE_TYPE__=deb";

std::string read_package_type() {
  std::string marker;
  for (size_t i = 0; i < kPackageTypeMarkerSize && kPackageTypeMarker[i] != '\0'; ++i) {
    marker += kPackageTypeMarker[i];
  }
  const size_t equals = marker.find('=');
  return equals == std::string::npos ? std::string() : marker.substr(equals + 1);
}

}  // namespace

std::string_view AppContext::package_type() const {
  static const std::string type = read_package_type();
  return type;
}

Result<AppContext> build_app_context() {
  AppContext context;
  context.product_name = "Tavolo";
  context.version_text = "0.1.0";
  context.identifier = "br.com.tavolo.app";
  context.package_name = "tavolo";
  context.content_security_policy = "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'";

  auto version = TAVOLO_TRY(parse_semver(context.version_text));
  context.version = std::move(version);

  context.permissions = build_permission_set();
  context.default_window_icon = {kBuiltinIconSize, kBuiltinIconSize, builtin_window_icon_rgba()};
  context.assets = &builtin_assets();
  return context;
}

}  // namespace tavolo::content
