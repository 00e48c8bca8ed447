// SPDX-License-Identifier: MIT
// Images for pages: raw RGBA, encoded bytes and files in, RGBA out, and the errors a page
// gets for arguments and data that do not make an image.
#include "shell/commands/image_pixels.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "shell/commands/image_commands.h"

namespace tavolo::shell::commands {
namespace {

// 2 × 2: red, half-transparent green / blue, fully transparent white.
const std::vector<uint8_t> kPixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};

std::vector<uint8_t> encoded(const char* format) {
  auto image = image_from_rgba(kPixels, 2, 2);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image->get(), &buffer, &size, format, nullptr, nullptr));
  std::vector<uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

TEST(ImagePixels, RawRgbaComesBackAsGiven) {
  const auto image = image_from_rgba(kPixels, 2, 2);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(rgba_of(image->get()), kPixels);
}

TEST(ImagePixels, RawRgbaThatDoesNotFitItsSizeIsRefused) {
  struct Case {
    int64_t width, height;
    size_t bytes;
    const char* error;
  };
  const Case cases[] = {
      {0, 2, 0, "at least 1"},
      {2, -1, 8, "at least 1"},
      {2, 2, 15, "width × height × 4 bytes (16), not 15"},
      {1, 1, 8, "(4), not 8"},
      {1LL << 31, 1, 4, "too large"},
      {1 << 20, 1 << 20, 4, "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto image = image_from_rgba(std::vector<uint8_t>(c.bytes), c.width, c.height);
    ASSERT_FALSE(image);
    EXPECT_NE(image.error().message.find(c.error), std::string::npos) << image.error().message;
  }
}

TEST(ImagePixels, EncodedFormatsDecodeToRgba) {
  // PNG and ICO keep every pixel; JPEG has no alpha, so it comes back opaque.
  for (const char* format : {"png", "ico"}) {
    SCOPED_TRACE(format);
    const auto image = image_from_encoded(encoded(format));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(rgba_of(image->get()), kPixels);
  }
  const auto jpeg = image_from_encoded(encoded("jpeg"));
  ASSERT_TRUE(jpeg) << jpeg.error().message;
  const auto pixels = rgba_of(jpeg->get());
  ASSERT_EQ(pixels.size(), 16u);
  for (size_t alpha = 3; alpha < pixels.size(); alpha += 4) EXPECT_EQ(pixels[alpha], 255);
}

TEST(ImagePixels, BytesThatAreNoImageAreRefused) {
  auto truncated = encoded("png");
  truncated.resize(truncated.size() / 2);
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"truncated png", truncated},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const auto image = image_from_encoded(bytes);
    ASSERT_FALSE(image);
    EXPECT_FALSE(image.error().message.empty());
  }
}

// Runs on the main loop, so it must come back at once whatever the path names. Waits at most
// 5 s; a call still blocked then (in a FIFO's open, which a writer's open ends) fails the case.
Result<Pixbuf> read_without_blocking(const std::filesystem::path& path, const std::filesystem::path& fifo) {
  auto call = std::async(std::launch::async, [path] { return image_from_file(path.string()); });
  if (call.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return call.get();
  ADD_FAILURE() << path << ": still blocked after 5 s";
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked open end
  if (writer >= 0) ::close(writer);
  return call.get();
}

TEST(ImagePixels, OnlyRegularFilesAreRead) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("image_pixels_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "folder.png");
  const auto png = encoded("png");
  std::ofstream(folder / "ok.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::ofstream(folder / "text.png") << "not an image";
  std::ofstream(folder / "empty.png").close();
  std::filesystem::create_symlink(folder / "ok.png", folder / "link.png");
  const auto fifo = folder / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

  struct Case {
    std::filesystem::path path;
    const char* error;  // nullptr: the image is read
  };
  const Case cases[] = {
      {folder / "ok.png", nullptr},
      {folder / "link.png", nullptr},  // a link to a regular file is followed
      {folder / "missing.png", "No such file or directory"},
      {folder / "text.png", "cannot read an image from"},
      {folder / "empty.png", "the file is empty"},
      {fifo, "it is a FIFO, and only regular files are read"},
      {"/dev/zero", "it is a character device, and only regular files are read"},
      {folder / "folder.png", "it is a folder, and only regular files are read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto image = read_without_blocking(c.path, fifo);
    if (c.error == nullptr) {
      ASSERT_TRUE(image) << image.error().message;
      EXPECT_EQ(rgba_of(image->get()), kPixels);
      continue;
    }
    ASSERT_FALSE(image);
    EXPECT_TRUE(image.error().message.starts_with("cannot read an image from " + c.path.string() + ": "))
        << image.error().message;
    EXPECT_NE(image.error().message.find(c.error), std::string::npos) << image.error().message;
  }
  std::filesystem::remove_all(folder);
}

// Files are read on the main loop: one above the limit is refused on its size, before a byte of
// it is read. Sparse files with a PNG's bytes first, then zeros (which the PNG decoder ignores
// after the image's end).
TEST(ImagePixels, ImageFilesAboveTheLimitAreRefusedUnread) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("image_limit_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto png = encoded("png");
  struct Case {
    const char* name;
    int64_t size;
    bool read;
  };
  const Case cases[] = {
      {"at-limit.png", kMaxImageFileBytes, true},
      {"one-more.png", kMaxImageFileBytes + 1, false},
      {"huge.png", int64_t{768} << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / c.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::filesystem::resize_file(path, static_cast<uintmax_t>(c.size));
    const auto started = std::chrono::steady_clock::now();
    const auto image = image_from_file(path.string());
    const auto took = std::chrono::steady_clock::now() - started;
    if (c.read) {
      ASSERT_TRUE(image) << image.error().message;
      EXPECT_EQ(rgba_of(image->get()), kPixels);
      continue;
    }
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message,
              "cannot read an image from " + path.string() + ": the file has " + std::to_string(c.size) +
                  " bytes, and image files of more than 16 MiB (16777216 bytes) are refused");
    EXPECT_LT(took, std::chrono::milliseconds(250)) << "refused only after reading";
  }
  std::filesystem::remove_all(folder);
}

TEST(ImagePixels, ByteArraysAreWholeNumbersUpTo255) {
  struct Case {
    const char* args;
    bool ok;
  };
  const Case cases[] = {
      {R"({"bytes": [0, 1, 255]})", true}, {R"({"bytes": []})", true},     {R"({})", false},
      {R"({"bytes": "AAEC"})", false},     {R"({"bytes": [256]})", false}, {R"({"bytes": [-1]})", false},
      {R"({"bytes": [1.5]})", false},      {R"({"bytes": ["1"]})", false}, {R"({"bytes": null})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto bytes = byte_array_arg(Json::parse(c.args), "bytes");
    EXPECT_EQ(bytes.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(bytes.error().message, "argument 'bytes' must be an array of bytes (0 to 255)");
    }
  }
}

}  // namespace
}  // namespace tavolo::shell::commands
