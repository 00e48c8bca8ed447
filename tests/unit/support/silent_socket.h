// SPDX-License-Identifier: MIT
// Where a bus would be, a socket that takes connections (the kernel queues them; nobody
// accepts) and never says a word: what a stopped bus daemon, or a hung one, looks like from
// outside.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tavolo::testing {

class SilentSocket {
 public:
  SilentSocket() {
    gchar* directory = g_dir_make_tmp("tavolo-silent-XXXXXX", nullptr);
    directory_ = directory ? directory : "";
    g_free(directory);
    path_ = directory_ + "/bus";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un name = {};
    name.sun_family = AF_UNIX;
    std::strncpy(name.sun_path, path_.c_str(), sizeof name.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
    EXPECT_EQ(listen(fd_, 16), 0);
  }
  ~SilentSocket() {
    close(fd_);
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;

  std::string address() const { return "unix:path=" + path_; }

 private:
  std::string directory_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace tavolo::testing
