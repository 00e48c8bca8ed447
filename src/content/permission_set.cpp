// SPDX-License-Identifier: MIT
#include "content/permission_set.h"

namespace tavolo::content {

PermissionSet build_permission_set() { return {}; }

}  // namespace tavolo::content
