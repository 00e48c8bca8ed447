// SPDX-License-Identifier: MIT
// The one way a start-up failure is shown: a short report on standard error naming the
// thread and the failed step, the message, and how to get a backtrace; then the process
// ends with status 70. Used by the launch sequence and by the run loop's setup step.
// The report's lines and the messages handed to it are fixed texts: users quote them and
// scripts and the end-to-end tests match them, so reword none of them.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace tavolo::app {

inline constexpr int kFatalExitStatus = 70;  // EX_SOFTWARE
// What the application's own fatal messages start with.
inline constexpr char kCannotOpen[] = "não foi possível abrir a Tavolo: ";

// The report's text, without writing it (the thread's name and kernel id are given).
std::string format_fatal_report(std::string_view thread_name, long thread_id,
                                const std::source_location& where, std::string_view message);

// Writes the report for the calling thread (and a backtrace when TAVOLO_BACKTRACE=1), then
// ends the process with kFatalExitStatus.
[[noreturn]] void fatal_report(std::string_view message,
                               const std::source_location& where = std::source_location::current());

}  // namespace tavolo::app
