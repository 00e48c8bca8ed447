// SPDX-License-Identifier: MIT
// Standard descriptors, SIGPIPE and the stack-overflow handlers. Everything that runs in the
// signal handler is async-signal-safe (write, sigaction, _exit).
#include "app/runtime_preparation.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "desktop/session_bus_address.h"

namespace tavolo::app {
namespace {

// The lowest address of the main thread's stack; a fault within a guard's reach below it is
// an overflow. Written once by launch, read by the fault handler on any thread: lock-free,
// so async-signal-safe. 0 until written, which no fault takes for an overflow.
std::atomic<uintptr_t> g_stack_low{0};
static_assert(std::atomic<uintptr_t>::is_always_lock_free);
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

void on_fault(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (fault_action(info->si_code, address, g_stack_low.load(std::memory_order_relaxed)) ==
      FaultAction::ReportOverflow) {
    static constexpr char kMessage[] =
        "\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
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

}  // namespace

FaultAction fault_action(int si_code, uintptr_t fault_address, uintptr_t stack_low) {
  if (si_code <= 0 || stack_low == 0) return FaultAction::DefaultAction;
  const bool near_guard = fault_address < stack_low + 4096 && fault_address + kGuardReach >= stack_low;
  return near_guard ? FaultAction::ReportOverflow : FaultAction::DefaultAction;
}

void prepare_runtime() {
  reopen_closed_standard_descriptors();
  signal(SIGPIPE, SIG_IGN);
  install_overflow_handlers();
  desktop::export_session_bus_address();
}

void record_main_stack_bounds() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
    g_stack_low.store(reinterpret_cast<uintptr_t>(low), std::memory_order_relaxed);
  }
  pthread_attr_destroy(&attributes);
}

}  // namespace tavolo::app
