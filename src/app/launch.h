// SPDX-License-Identifier: MIT
// The launch sequence, from process entry to the run loop. Never returns: the process ends
// from inside the loop, by a second copy's hand-over, or by a fatal report.
#pragma once

namespace tavolo::app {

[[noreturn]] void launch(int argc, char** argv);

}  // namespace tavolo::app
