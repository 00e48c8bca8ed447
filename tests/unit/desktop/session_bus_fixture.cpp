// SPDX-License-Identifier: MIT
// Child processes for the desktop tests: dbus-daemon with a minimal session
// configuration, and the stand-in portal.
#include "session_bus_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/glib_owners.h"

namespace tavolo::desktop::bus_fixture {

// Runs dbus-daemon and the fake portal as child processes and talks to them in lines over pipes.
// The bus must be built before the portal, because it puts its address into this process's
// environment, which children started later inherit. Both constructors wait for a first line from
// their child, so a test goes on only once the child has reported.
Child::Child(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // The array must end with a null pointer; its other entries point into argv, which outlives the
  // spawn call.
  args.push_back(nullptr);
  int in = -1;
  int out = -1;
  GError* raw_error = nullptr;
  // Not reaping leaves the child to the waitpid in the destructor; the path search finds
  // "dbus-daemon" by bare name.
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                nullptr, nullptr, &pid_, &in, &out, nullptr, &raw_error)) {
    const GErrorPtr error(raw_error);
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
    // The pid stays 0 and both streams null, so the other methods and the destructor have nothing
    // to act on.
    return;
  }
  input_ = fdopen(in, "w");
  output_ = fdopen(out, "r");
}

Child::~Child() {
  close_input();
  if (pid_ != 0) {
    kill(pid_, SIGTERM);
    // Blocks until the child has exited, and keeps it from staying behind as a zombie.
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  if (output_ != nullptr) fclose(output_);
}

std::string Child::read_line() {
  if (output_ == nullptr) return {};
  char buffer[1024];
  // A line over 1023 bytes arrives in pieces, and a blank line looks the same as end of output.
  if (fgets(buffer, sizeof buffer, output_) == nullptr) return {};
  std::string line(buffer);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void Child::write_line(const std::string& line) {
  if (input_ == nullptr) return;
  fputs((line + "\n").c_str(), input_);
  // Without the flush the line could sit in the buffer while read_line() waits for its answer.
  fflush(input_);
}

void Child::close_input() {
  if (input_ != nullptr) fclose(input_);
  // Lets the destructor call this again after an explicit close.
  input_ = nullptr;
}

PrivateSessionBus::PrivateSessionBus() {
  char* directory = g_dir_make_tmp("tavolo-desktop-bus-XXXXXX", nullptr);
  directory_ = directory;
  g_free(directory);
  const std::string config = directory_ + "/session.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // daemon reads it.
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir="
      << directory_
      << "</listen><auth>EXTERNAL</auth>"
         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  // The address goes to descriptor 1, the pipe read next. Without a fork, pid_ remains the
  // daemon's own.
  daemon_ = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--print-address=1", "--nofork"});
  address_ = daemon_->read_line();
  if (address_.empty()) ADD_FAILURE() << "dbus-daemon printed no address";
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Stop the daemon before its folder is emptied; rmdir below removes only an empty one.
  daemon_.reset();
  std::unique_ptr<GDir, decltype(&g_dir_close)> dir(g_dir_open(directory_.c_str(), 0, nullptr), g_dir_close);
  if (dir) {
    while (const char* name = g_dir_read_name(dir.get())) unlink((directory_ + "/" + name).c_str());
  }
  rmdir(directory_.c_str());
}

FakePortal::FakePortal(uint32_t value, const std::string& shape)
    : process_({TAVOLO_FAKE_PORTAL, "--value", std::to_string(value), "--shape", shape}) {
  const std::string ready = process_.read_line();
  if (ready != "ready") ADD_FAILURE() << "the fake portal did not start: '" << ready << "'";
}

void FakePortal::emit(const std::string& name_space, const std::string& key, const std::string& value) {
  process_.write_line("emit " + name_space + " " + key + " " + value);
  // Waiting for the answer keeps commands and replies paired.
  EXPECT_EQ(process_.read_line(), "ok");
}

}  // namespace tavolo::desktop::bus_fixture
