// SPDX-License-Identifier: MIT
#include "shell/commands/image_pixels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tavolo::shell::commands {
namespace {

// Decoders give RGB without alpha for JPEG and similar: add an opaque alpha channel.
Result<Pixbuf> as_rgba(GdkPixbuf* decoded) {
  if (gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(decoded) != 8)
    return fail("the image is not 8-bit RGB");
  if (gdk_pixbuf_get_has_alpha(decoded) && gdk_pixbuf_get_n_channels(decoded) == 4)
    return ref_object(decoded);
  Pixbuf with_alpha(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!with_alpha) return fail("not enough memory for the image");
  return with_alpha;
}

std::string message_of(GError* raw) {
  GErrorPtr error(raw);
  return error ? error->message : "unknown error";
}

}  // namespace

Result<Pixbuf> image_from_rgba(std::vector<uint8_t> rgba, int64_t width, int64_t height) {
  if (width < 1 || height < 1) return fail("'width' and 'height' must be at least 1");
  if (width > INT_MAX / 4 || height > INT_MAX / (width * 4)) return fail("the image is too large");
  if (static_cast<uint64_t>(rgba.size()) != static_cast<uint64_t>(width * height * 4))
    return fail("'rgba' must hold width × height × 4 bytes (" + std::to_string(width * height * 4) +
                "), not " + std::to_string(rgba.size()));
  auto* bytes = new std::vector<uint8_t>(std::move(rgba));
  Pixbuf image(gdk_pixbuf_new_from_data(
      bytes->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(width * 4),
      [](guchar*, gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); }, bytes));
  return image;
}

Result<Pixbuf> image_from_encoded(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return fail("'bytes' is empty: there is no image to decode");
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
  // Closed even after a failed write, which the loader requires before it is released.
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &close_error : nullptr);
  if (!written) return fail("the bytes are not an image that can be decoded: " + message_of(error));
  if (!closed) return fail("the bytes are not an image that can be decoded: " + message_of(close_error));
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr) return fail("the bytes are not an image that can be decoded");
  return as_rgba(decoded);
}

namespace {

// What a path names when it is not a regular file, for the refusal.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

Result<Pixbuf> too_large(const std::string& problem, int64_t size) {
  return fail(problem + "the file has " + std::to_string(size) + " bytes, and image files of more than " +
              std::to_string(kMaxImageFileBytes >> 20) + " MiB (" + std::to_string(kMaxImageFileBytes) +
              " bytes) are refused");
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

Result<Pixbuf> image_from_file(const std::string& path) {
  const std::string problem = "cannot read an image from " + path + ": ";
  // Runs on the main loop: a FIFO with no writer or a device would block it in open or read, or
  // never end. The open does not wait (O_NONBLOCK), and only what the opened descriptor shows to
  // be a regular file is read; a link to one is followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(problem + std::strerror(errno));
  const FdCloser closer{fd};
  struct stat info{};
  if (::fstat(fd, &info) != 0) return fail(problem + std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    return fail(problem + "it is " + kind_of(info.st_mode) + ", and only regular files are read");
  if (info.st_size > kMaxImageFileBytes) return too_large(problem, info.st_size);

  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  std::vector<guchar> buffer(size_t{64} * 1024);
  bool written = true;
  bool any = false;
  int64_t total = 0;
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int read_error = errno;
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return fail(problem + std::strerror(read_error));
    }
    if (count == 0) break;
    // A file that grows while it is read is held to the same limit.
    total += count;
    if (total > kMaxImageFileBytes) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return too_large(problem, total);
    }
    any = true;
    written = gdk_pixbuf_loader_write(loader.get(), buffer.data(), static_cast<gsize>(count), &error);
    if (!written) break;
  }
  // Closed even after a failed write, which the loader requires before it is released.
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written && any ? &close_error : nullptr);
  if (!any) return fail(problem + "the file is empty");
  if (!written) return fail(problem + message_of(error));
  if (!closed) return fail(problem + message_of(close_error));
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr) return fail(problem + "the file is not an image that can be decoded");
  return as_rgba(decoded);
}

std::vector<uint8_t> rgba_of(GdkPixbuf* image) {
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const size_t row = static_cast<size_t>(width) * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<uint8_t> rgba(row * static_cast<size_t>(height));
  // The last row of a pixbuf may be shorter than the stride, so copy row by row.
  for (int y = 0; y < height; ++y)
    std::memcpy(rgba.data() + row * y, pixels + static_cast<size_t>(stride) * y, row);
  return rgba;
}

}  // namespace tavolo::shell::commands
