// SPDX-License-Identifier: MIT
// Per-thread stack records and the alternate signal stacks of our own threads.
#include "base/thread_stack.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>

namespace tavolo {
namespace {

// Initial-exec: the handler reads it without the allocation a dynamic TLS access may make.
[[gnu::tls_model("initial-exec")]] thread_local ThreadStack t_stack;

uintptr_t own_stack_low() noexcept {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
  pthread_attr_destroy(&attributes);
  return known ? reinterpret_cast<uintptr_t>(low) : 0;
}

}  // namespace

const ThreadStack& this_thread_stack() noexcept { return t_stack; }

void record_this_thread_stack(uintptr_t low, std::string_view name) noexcept {
  const std::size_t length = std::min(name.size(), sizeof t_stack.name - 1);
  std::copy_n(name.data(), length, t_stack.name);
  t_stack.name[length] = '\0';
  t_stack.low = low;
}

ThreadStackReport::ThreadStackReport(std::string_view name) noexcept {
  alternate_stack_ = std::malloc(kAlternateStackSize);
  if (alternate_stack_ == nullptr) return;
  stack_t alternate = {};
  alternate.ss_sp = alternate_stack_;
  alternate.ss_size = kAlternateStackSize;
  if (sigaltstack(&alternate, nullptr) != 0) {
    std::free(alternate_stack_);
    alternate_stack_ = nullptr;
    return;  // the handler could not run on an overflowed stack: claim no bounds either
  }
  record_this_thread_stack(own_stack_low(), name);
}

ThreadStackReport::~ThreadStackReport() {
  if (alternate_stack_ == nullptr) return;
  t_stack.low = 0;
  stack_t off = {};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  std::free(alternate_stack_);
}

}  // namespace tavolo
