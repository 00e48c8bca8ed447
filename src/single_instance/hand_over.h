// SPDX-License-Identifier: MIT
// The second copy's side of the single-instance service: what it hands to the running
// copy (its own argument vector and working directory, as valid UTF-8) and the call that
// carries them. Main thread; blocks until the running copy or the bus answers, or the
// limit passes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/glib_owners.h"
#include "single_instance/service_names.h"

namespace tavolo::single_instance {

// This process's whole argument vector as it was given at exec, element 0 included,
// each element made valid text. Empty when it cannot be read.
std::vector<std::string> own_argument_vector();

// The working directory as valid text; empty when it cannot be determined (for example
// because it has been deleted).
std::string own_working_directory();

// How long a second copy waits for the running copy's answer: D-Bus's customary reply
// time-out. The running copy answers from its bus worker thread, not from its main loop, so
// a busy window does not delay the answer; only a stopped or hung process, or a program
// that took the name and never answers, lets the limit pass.
inline constexpr std::chrono::milliseconds kHandOverLimit{25'000};

enum class HandOverOutcome {
  Done,       // the owner answered (with anything), or nobody could be reached: end with status 0
  NoAnswer,   // the call went out and the limit passed without an answer
  OwnerGone,  // the bus says the owner has gone (before or during the call): nobody was handed anything
};

// Calls ExecuteCallback on the name's owner over `connection` (a message-bus connection,
// typically the one whose name request was refused) with argv and cwd, waiting for any
// answer for at most `limit`, then drops the connection without waiting for it to close (the
// caller ends the process). The bus's "no such owner" replies, and its "recipient disconnected
// without replying", are OwnerGone; every other
// error reply, and a connection failure, counts as done. Nothing is printed.
[[nodiscard]] HandOverOutcome hand_over(GObjectPtr<GDBusConnection> connection, const ServiceNames& names,
                                        const std::vector<std::string>& argv, const std::string& cwd,
                                        std::chrono::milliseconds limit = kHandOverLimit);

}  // namespace tavolo::single_instance
