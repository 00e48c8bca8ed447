// SPDX-License-Identifier: MIT
// Writes the fatal start-up report and ends the process.
#include "app/fatal_report.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tavolo::app {
namespace {

// Source locations are absolute paths of the build machine; the report names them from the
// project's root, which is where this very file sits two levels down.
std::string_view project_relative(std::string_view file) {
  constexpr std::string_view kThisFile = __FILE__;
  constexpr std::string_view kFromRoot = "src/app/fatal_report.cpp";
  if (!kThisFile.ends_with(kFromRoot)) return file;
  const std::string_view root = kThisFile.substr(0, kThisFile.size() - kFromRoot.size());
  return file.starts_with(root) ? file.substr(root.size()) : file;
}

std::string current_thread_name(long tid) {
  if (tid == static_cast<long>(getpid())) return "main";
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0') return name;
  return "<unnamed>";
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string format_fatal_report(std::string_view thread_name, long thread_id,
                                const std::source_location& where, std::string_view message) {
  std::string report = "thread '";
  report.append(thread_name).append("' (").append(std::to_string(thread_id)).append(") panicked at ");
  report.append(project_relative(where.file_name())).append(":").append(std::to_string(where.line()));
  report.append(":").append(std::to_string(where.column())).append(":\n");
  report.append(message).append("\n");
  report += "note: run with `TAVOLO_BACKTRACE=1` environment variable to display a backtrace\n";
  return report;
}

void fatal_report(std::string_view message, const std::source_location& where) {
  const long tid = syscall(SYS_gettid);
  std::fflush(stdout);
  const char* backtrace_switch = std::getenv("TAVOLO_BACKTRACE");
  const bool want_backtrace = backtrace_switch && std::strcmp(backtrace_switch, "1") == 0;
  write_all(STDERR_FILENO, format_fatal_report(current_thread_name(tid), tid, where, message));
  if (want_backtrace) {
    write_all(STDERR_FILENO, "stack backtrace:\n");
    void* frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
  }
  _exit(kFatalExitStatus);
}

}  // namespace tavolo::app
