// SPDX-License-Identifier: MIT
// Draws the InvokeKey from the operating system's random source.
#include "shell/invoke_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/z85.h"

namespace tavolo::shell {
namespace {

// Collects 16 random bytes from the kernel and encodes them as the key text. make_invoke_key calls
// its source, by default system_random_16, which uses getrandom and turns to read_urandom on
// ENOSYS or EPERM. Both readers loop until the buffer is full, and a failure returns an error
// instead of partial bytes.
Result<void> read_urandom(uint8_t* out, size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot open /dev/urandom: ") + std::strerror(errno));
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = read(fd, out + filled, size - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of file does not set errno, so EIO stands for it. The value is saved first because
      // close may overwrite errno.
      const int error = n == 0 ? EIO : errno;
      close(fd);
      return fail(std::string("cannot read /dev/urandom: ") + std::strerror(error));
    }
    filled += static_cast<size_t>(n);
  }
  close(fd);
  return {};
}

}  // namespace

Result<std::array<uint8_t, 16>> system_random_16() {
  std::array<uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n >= 0) {
      filled += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == ENOSYS || errno == EPERM) {
      // Refills the buffer from its start, whatever getrandom had already delivered.
      TAVOLO_TRY(read_urandom(bytes.data(), bytes.size()));
      return bytes;
    }
    return fail(std::string("getrandom failed: ") + std::strerror(errno));
  }
  return bytes;
}

Result<std::string> make_invoke_key(const RandomSource& random) {
  auto bytes = TAVOLO_TRY(random());
  auto key = z85_encode(bytes);
  if (!key) return fail("the random bytes for the call key are not a whole number of Z85 groups");
  return std::move(*key);
}

}  // namespace tavolo::shell
