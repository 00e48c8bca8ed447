// SPDX-License-Identifier: MIT
// Process preparation before any program logic: standard descriptors open, SIGPIPE ignored,
// and a stack-overflow report for SIGSEGV/SIGBUS on the main thread's guard area.
#pragma once

namespace tavolo::app {

void prepare_runtime();

}  // namespace tavolo::app
