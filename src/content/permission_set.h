// SPDX-License-Identifier: MIT
// The shell commands that pages may call: the build-time inventory of every command
// group's permissions, the resolved allow and deny tables, and the resolver.
// Constant after start-up; read from any thread without locking.
#pragma once

namespace tavolo::content {

// Filled in by the page bridge work: until then the set grants nothing.
class PermissionSet {};

PermissionSet build_permission_set();

}  // namespace tavolo::content
