// SPDX-License-Identifier: MIT
#include "support/private_display.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace tavolo::testing {
namespace {

// Xvfb writes the display number and a newline once it accepts clients.
std::string read_display_number(int fd) {
  std::string number;
  char c = 0;
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 20'000) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
  return c == '\n' ? number : std::string();
}

}  // namespace

void PrivateDisplay::SetUp() {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  {
    GObjectPtr<GSubprocessLauncher> launcher{g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE)};
    g_subprocess_launcher_take_fd(launcher.get(), pipe_fds[1], 3);  // closed here with the launcher
    GError* error = nullptr;
    server_.reset(g_subprocess_launcher_spawn(launcher.get(), &error, "Xvfb", "-displayfd", "3", "-screen",
                                              "0", "1280x1024x24", "-nolisten", "tcp", nullptr));
    GErrorPtr owned{error};
    ASSERT_TRUE(server_) << "cannot start Xvfb (package xvfb): " << error->message;
  }
  const std::string number = read_display_number(pipe_fds[0]);
  close(pipe_fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to look for
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open display :" << number;
}

void PrivateDisplay::TearDown() {
  if (!server_) return;
  // Closed first: a connection whose server goes away ends the program in GDK's handler.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
  g_subprocess_send_signal(server_.get(), SIGTERM);
  g_subprocess_wait(server_.get(), nullptr, nullptr);
}

}  // namespace tavolo::testing
