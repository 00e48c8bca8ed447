// SPDX-License-Identifier: MIT
// Download file names: the split at the first dot, the data: rule, " (n)" on collision,
// and the on-disk reservation that keeps simultaneous downloads apart.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "content/glib_owners.h"
#include "webview/download_naming.h"
#include "webview/download_reservation.h"

namespace tavolo::webview {
namespace {

namespace fs = std::filesystem;

// The counter goes in at the first dot, so "archive.tar.gz" with 1 becomes "archive (1).tar.gz"
// and keeps its whole ending. A count of 0 adds nothing, and a name without a dot takes the
// counter at its end.
TEST(DownloadName, NameForAttempt) {
  struct Case {
    const char* suggested;
    const char* address;
    unsigned n;
    const char* expected;
  };
  // The data: rule needs both halves to agree: "plain,hello.txt" keeps its name when it comes from
  // an https address, and "plainer.txt" keeps it because no comma follows the subtype. "data:,x"
  // has no subtype to match, so that name stays too.
  const Case cases[] = {
      {"report.pdf", "https://tavolo.com.br/r", 0, "report.pdf"},
      {"report.pdf", "https://tavolo.com.br/r", 2, "report (2).pdf"},
      {"archive.tar.gz", "https://tavolo.com.br/a", 1, "archive (1).tar.gz"},
      {"photo.final.jpg", "https://tavolo.com.br/p", 1, "photo (1).final.jpg"},
      {"README", "https://tavolo.com.br/readme", 1, "README (1)"},
      {"", "https://tavolo.com.br/", 1, " (1)"},
      // data: addresses: a stem made of the media subtype and "," becomes "Unknown".
      {"plain,hello.txt", "data:text/plain,hello", 0, "Unknown.txt"},
      {"plain,hello", "data:text/plain,hello", 1, "Unknown (1)"},
      {"png;base64,iVBORw0.png", "data:image/png;base64,iVBORw0", 0, "Unknown.png"},
      {"notes.txt", "data:text/plain,hello", 0, "notes.txt"},
      {"plainer.txt", "data:text/plain,x", 0, "plainer.txt"},
      {"plain,hello.txt", "https://tavolo.com.br/plain,hello.txt", 0, "plain,hello.txt"},
      {"plain,x.txt", "data:,x", 0, "plain,x.txt"},
      // A suggested name never leaves the download directory.
      {"../../.bashrc", "https://tavolo.com.br/x", 0, ".._.._.bashrc"},
      {"/etc/passwd", "https://tavolo.com.br/x", 0, "_etc_passwd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suggested) + " from " + c.address);
    const std::string name = download_name_for(c.suggested, c.address).with_counter(c.n);
    EXPECT_EQ(name, c.expected);
    // Slashes turn into underscores, so the result stays a single path component.
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
}

class DownloadFolder : public ::testing::Test {
 protected:
  // A failed ASSERT_TRUE keeps the test body from running without a directory. GLib allocates the
  // returned path, and the owner frees it once dir_ holds its own copy.
  void SetUp() override {
    GMallocPtr<char> made(g_dir_make_tmp("tavolo-downloads-XXXXXX", nullptr));
    ASSERT_TRUE(made);
    dir_ = made.get();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the text is written out before
  // the next call looks at the file. Opening truncates an existing file in place and does not
  // replace it.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  std::string dir_;
};

TEST_F(DownloadFolder, SameNameThreeTimesCountsUp) {
  const auto name = split_suggested_name("notes.txt");
  std::vector<std::string> got;
  // Nothing is released between rounds, so each reservation meets the files left by the earlier
  // ones: round 1 finds "notes.txt" taken and moves on to "notes (1).txt".
  for (int i = 0; i < 3; ++i) {
    const auto reserved = reserve_download_path(dir_, name);
    EXPECT_TRUE(reserved.placeholder);
    got.push_back(fs::path(reserved.path).filename().string());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"notes.txt", "notes (1).txt", "notes (2).txt"}));
}

TEST_F(DownloadFolder, TakenNamesAndLinksAreSkippedAndLeftAlone) {
  write("photo.final.jpg", "old photo");
  fs::create_directory(dir_ + "/README");
  fs::create_symlink(dir_ + "/missing-target", dir_ + "/link.txt");  // dangling: still an entry
  struct Case {
    const char* suggested;
    const char* expected;
  };
  // A check that follows links would report link.txt as free, because its target does not exist;
  // the reservation has to judge the entry itself.
  for (const Case c : {Case{"photo.final.jpg", "photo (1).final.jpg"}, Case{"README", "README (1)"},
                       Case{"link.txt", "link (1).txt"}}) {
    SCOPED_TRACE(c.suggested);
    const auto reserved = reserve_download_path(dir_, split_suggested_name(c.suggested));
    EXPECT_EQ(reserved.path, dir_ + "/" + c.expected);
  }
  std::ifstream old(dir_ + "/photo.final.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old photo");
  EXPECT_FALSE(fs::exists(dir_ + "/missing-target"));  // nothing created through the link
}

TEST_F(DownloadFolder, SimultaneousReservationsNeverShareAName) {
  constexpr int kDownloads = 16;
  // Sized up front so that each thread assigns its own element and the vector never reallocates;
  // no lock is needed.
  std::vector<std::string> paths(kDownloads);
  {
    // The inner scope ends by joining every jthread, so all paths are filled in before the set is
    // built from them.
    std::vector<std::jthread> downloads;
    for (int i = 0; i < kDownloads; ++i)
      downloads.emplace_back(
          [&, i] { paths[i] = reserve_download_path(dir_, split_suggested_name("same.bin")).path; });
  }
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), size_t{kDownloads});
}

TEST_F(DownloadFolder, ReleaseRemovesOnlyOurEmptyPlaceholder) {
  const auto name = split_suggested_name("data.csv");
  const auto untouched = reserve_download_path(dir_, name);
  release_placeholder(untouched);
  EXPECT_FALSE(fs::exists(untouched.path)) << "a failed download leaves no empty file";

  const auto written = reserve_download_path(dir_, name);
  // This hits the reserved file only because the first release freed "data.csv"; otherwise the
  // second reservation would have been "data (1).csv".
  write("data.csv", "a,b\n");
  release_placeholder(written);
  EXPECT_TRUE(fs::exists(written.path)) << "a file with content stays";

  const auto replaced = reserve_download_path(dir_, split_suggested_name("other.csv"));
  write("other.partial", "");  // an empty file, but a different one, moved over it
  // The rename puts another empty file at the same path, so neither the name nor the size can tell
  // it from the placeholder.
  fs::rename(dir_ + "/other.partial", replaced.path);
  release_placeholder(replaced);
  EXPECT_TRUE(fs::exists(replaced.path)) << "a file that is not our placeholder stays";
}

TEST(DownloadReservation, MissingDirectoryGivesThePlainNameUnreserved) {
  const auto reserved = reserve_download_path("/nonexistent-tavolo-dir", split_suggested_name("a.txt"));
  EXPECT_EQ(reserved.path, "/nonexistent-tavolo-dir/a.txt");
  EXPECT_FALSE(reserved.placeholder);
}

TEST_F(DownloadFolder, NoDirectoryMeansTheBareNameInTheWorkingDirectory) {
  // The working directory belongs to the whole process. It is put back before the checks and
  // before TearDown deletes the directory.
  const auto previous = fs::current_path();
  fs::current_path(dir_);
  write("a.txt", "taken");
  const auto reserved = reserve_download_path("", split_suggested_name("a.txt"));
  fs::current_path(previous);
  EXPECT_EQ(reserved.path, "a (1).txt");
  EXPECT_TRUE(fs::exists(dir_ + "/a (1).txt"));
}

}  // namespace
}  // namespace tavolo::webview
