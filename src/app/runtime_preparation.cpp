// SPDX-License-Identifier: MIT
// Standard descriptors, SIGPIPE and the stack-overflow handlers. Everything that runs in the
// signal handler is async-signal-safe (write, sigaction, _exit).
#include "app/runtime_preparation.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/thread_stack.h"
#include "desktop/session_bus_address.h"

namespace tavolo::app {
namespace {

constexpr uintptr_t kGuardReach = uintptr_t{64} * 1024;

void reopen_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void write_text(const char* text) {
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text, std::strlen(text));
}

void on_fault(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  const ThreadStack& stack = this_thread_stack();
  if (fault_action(info->si_code, address, stack.low) == FaultAction::ReportOverflow) {
    write_text("\nthread '");
    write_text(stack.name);
    write_text("' has overflowed its stack\nfatal runtime error: stack overflow\n");
    _exit(134);
  }
  // Restore the default action and send the signal again: it is blocked while this handler
  // runs and is delivered as we return, so an outside kill ends the process too (merely
  // returning would re-run a faulting instruction, but swallow a signal that was sent).
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void install_overflow_handlers() {
  // Static storage: the stack lives for the whole process, and nothing owns a heap block
  // that only the kernel points at.
  alignas(16) static char alternate_stack[64 * 1024];
  stack_t alternate = {};
  alternate.ss_sp = alternate_stack;
  alternate.ss_size = sizeof alternate_stack;
  if (sigaltstack(&alternate, nullptr) != 0) return;
  struct sigaction action = {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
}

// Main thread, from process start: the report covers the toolkit's start-up too.
void record_main_stack() {
  const auto* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  const auto page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t top =
      execfn ? main_stack_top(reinterpret_cast<uintptr_t>(execfn), std::strlen(execfn) + 1, page_size) : 0;
  rlimit limit = {};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  // The name must lie above the frame we run in, or it is not on this stack.
  const volatile char here = 0;
  const auto sp = reinterpret_cast<uintptr_t>(const_cast<const char*>(&here));
  if (top <= sp) top = 0;
  const uintptr_t low = top ? main_stack_low(top, limit.rlim_cur, page_size) : 0;
  record_this_thread_stack(low < sp ? low : 0, "main");
}

}  // namespace

FaultAction fault_action(int si_code, uintptr_t fault_address, uintptr_t stack_low) {
  if (si_code <= 0 || stack_low == 0) return FaultAction::DefaultAction;
  const bool near_guard = fault_address < stack_low + 4096 && fault_address + kGuardReach >= stack_low;
  return near_guard ? FaultAction::ReportOverflow : FaultAction::DefaultAction;
}

uintptr_t main_stack_top(uintptr_t execfn, size_t execfn_size, uintptr_t page_size) {
  if (execfn == 0 || page_size == 0 || (page_size & (page_size - 1)) != 0) return 0;
  const uintptr_t end = execfn + execfn_size + sizeof(void*);
  if (end < execfn || end > UINTPTR_MAX - page_size) return 0;
  return (end + page_size - 1) & ~(page_size - 1);
}

uintptr_t main_stack_low(uintptr_t top, rlim_t limit, uintptr_t page_size) {
  if (limit == RLIM_INFINITY || page_size == 0 || (page_size & (page_size - 1)) != 0) return 0;
  const rlim_t whole_pages = limit & ~static_cast<rlim_t>(page_size - 1);
  if (whole_pages == 0 || whole_pages >= top) return 0;
  return top - static_cast<uintptr_t>(whole_pages);
}

void prepare_runtime() {
  reopen_closed_standard_descriptors();
  signal(SIGPIPE, SIG_IGN);
  record_main_stack();
  install_overflow_handlers();
  desktop::export_session_bus_address();
}

}  // namespace tavolo::app
