// SPDX-License-Identifier: MIT
// Where a bus would be, a socket that takes connections and says nothing until it is let go;
// from then on every connection, the ones that waited first, is passed through to a real bus:
// what a bus daemon that is slow for a moment (a loaded login) looks like from outside.
#pragma once

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tavolo::testing {

class HeldSocket {
 public:
  // `upstream`: the bus's own address, "unix:path=…" or "unix:abstract=…".
  explicit HeldSocket(const std::string& upstream) : upstream_(socket_name(upstream)) {
    gchar* directory = g_dir_make_tmp("tavolo-held-XXXXXX", nullptr);
    directory_ = directory ? directory : "";
    g_free(directory);
    path_ = directory_ + "/bus";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un name = unix_name(path_);
    EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&name), sizeof name), 0);
    EXPECT_EQ(listen(listener_, 16), 0);
    EXPECT_EQ(pipe2(stop_, O_CLOEXEC), 0);
  }
  ~HeldSocket() {
    (void)!write(stop_[1], "x", 1);
    for (auto& thread : threads_) thread.join();
    for (const int fd : {listener_, stop_[0], stop_[1]}) close(fd);
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  HeldSocket(const HeldSocket&) = delete;
  HeldSocket& operator=(const HeldSocket&) = delete;

  std::string address() const { return "unix:path=" + path_; }

  // From now on, every connection reaches the bus.
  void release() {
    threads_.emplace_back([this] {
      std::vector<std::thread> pumps;
      for (int client = next_client(); client >= 0; client = next_client())
        pumps.emplace_back([this, client] { pump(client); });
      for (auto& pump : pumps) pump.join();
    });
  }

 private:
  // The socket address of a "unix:path=" or "unix:abstract=" bus address (its first such key).
  static std::string socket_name(const std::string& address) {
    std::string rest = address.substr(address.find(':') + 1);
    for (const std::string key : {"path=", "abstract="}) {
      for (size_t at = 0; at < rest.size();) {
        const size_t end = rest.find(',', at);
        const std::string field = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (field.starts_with(key))
          return (key == "abstract=" ? std::string(1, '\0') : "") + field.substr(key.size());
        if (end == std::string::npos) break;
        at = end + 1;
      }
    }
    ADD_FAILURE() << "no socket in the bus address " << address;
    return "";
  }

  static sockaddr_un unix_name(const std::string& name) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), std::min(name.size(), sizeof address.sun_path - 1));
    return address;
  }

  // A waiting or new connection; -1 once stopped.
  int next_client() {
    pollfd fds[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents) return -1;
    return accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }

  void pump(int client) {
    const int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un name = unix_name(upstream_);
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + upstream_.size());
    if (connect(bus, reinterpret_cast<const sockaddr*>(&name), length) == 0) {
      char buffer[65536];
      for (;;) {
        pollfd fds[] = {{client, POLLIN, 0}, {bus, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 || fds[2].revents) break;
        const int from = fds[0].revents ? client : bus;
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0 || write(from == client ? bus : client, buffer, static_cast<size_t>(got)) != got) break;
      }
    }
    close(bus);
    close(client);
  }

  std::string upstream_;
  std::string directory_;
  std::string path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::vector<std::thread> threads_;
};

}  // namespace tavolo::testing
