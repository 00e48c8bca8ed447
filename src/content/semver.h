// SPDX-License-Identifier: MIT
// Semantic versions (major.minor.patch[-pre-release][+build]); a malformed text is an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavolo::content {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;  // without the "-"; empty when none
  std::string build;        // without the "+"; empty when none
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

}  // namespace tavolo::content
