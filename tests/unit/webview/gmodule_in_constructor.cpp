// SPDX-License-Identifier: MIT
// A module whose constructor calls GModule while the loader's lock is held, as libsoup's
// does in the engine's library tree. It first tells the test (a byte on the descriptor in
// TAVOLO_TEST_CONSTRUCTOR_FD) that it is running, then gives the test time to start a
// GModule load of its own on another thread.
#include <gmodule.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

__attribute__((constructor)) void call_gmodule_under_the_loader_lock() {
  const char* fd = std::getenv("TAVOLO_TEST_CONSTRUCTOR_FD");
  if (!fd) return;
  const char byte = 1;
  if (write(std::atoi(fd), &byte, 1) != 1) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (GModule* self = g_module_open(nullptr, G_MODULE_BIND_LAZY)) g_module_close(self);
}

}  // namespace
