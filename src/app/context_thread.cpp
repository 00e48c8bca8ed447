// SPDX-License-Identifier: MIT
// The construction thread.
#include "app/context_thread.h"

#include <pthread.h>

#include <optional>

#include "app/fatal_report.h"
#include "base/os_error.h"
#include "base/thread_stack.h"

namespace tavolo::app {
namespace {

void* construct(void* out) {
  pthread_setname_np(pthread_self(), "construction");
  const ThreadStackReport overflow_report("construction");
  auto built = content::build_app_context();
  if (!built) fatal_report(kCannotOpen + built.error().message);
  static_cast<std::optional<content::AppContext>*>(out)->emplace(std::move(*built));
  return nullptr;
}

}  // namespace

Result<content::AppContext> build_context_on_construction_thread() {
  std::optional<content::AppContext> built;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kConstructionStackSize);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, construct, &built);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return fail("unable to create thread with 8MiB stack: " + os_error_text(error));
  }
  pthread_join(thread, nullptr);
  if (!built) return fail("the construction thread built no record");  // it reports its own failures
  return std::move(*built);
}

}  // namespace tavolo::app
