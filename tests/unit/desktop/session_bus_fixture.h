// SPDX-License-Identifier: MIT
// A private session bus (its own dbus-daemon, no service activation, so no real portal
// can start) and the stand-in portal on it. The bus sets DBUS_SESSION_BUS_ADDRESS for
// this process while it lives.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tavolo::desktop::bus_fixture {

// A child process with pipes to its standard input and output.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::string read_line();  // empty at end of output
  void write_line(const std::string& line);
  void close_input();

 private:
  GPid pid_ = 0;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
};

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  const std::string& address() const { return address_; }

 private:
  std::string directory_;
  std::string address_;
  std::unique_ptr<Child> daemon_;
};

class FakePortal {
 public:
  // `shape`: "double" (as the real portal), "single", "string" or "silent".
  explicit FakePortal(uint32_t value, const std::string& shape = "double");
  // Broadcasts SettingChanged; `value` in GVariant text form ("<uint32 1>").
  void emit(const std::string& name_space, const std::string& key, const std::string& value);

 private:
  Child process_;
};

}  // namespace tavolo::desktop::bus_fixture
