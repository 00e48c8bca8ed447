// SPDX-License-Identifier: MIT
// Staged downloads: the private staging folder, the move into the download folder that never
// replaces an entry nor follows a link, racing downloads, and the clean-up of leftovers.
#include "webview/download_staging.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/glib_owners.h"

namespace tavolo::webview {
namespace {

namespace fs = std::filesystem;

// Tests staged downloads in a real temporary folder, with the tests writing the files the engine
// would write. The fixture's download helper runs the whole path: create makes a staging folder, a
// body is put at engine_path, and deliver moves it out under a free name. Folders are read into
// maps of name to content and compared whole, so a stray, lost or changed entry fails the test.
// The room check is also tested apart, on made-up statvfs figures, and the last test covers the
// clean-up of leftovers.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the folder holds: a link's target, a folder's mark, or a file's content.
std::map<std::string, std::string> entries(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    // Links come first because is_directory follows them: a link to a folder would otherwise show
    // as a folder, and a link to a file as that file's content.
    if (entry.is_symlink()) {
      found[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[name] = "<dir>";
    } else {
      found[name] = read(entry.path());
    }
  }
  return found;
}

// Gives each test a fresh root_ with the download folder dir_ inside it. What a test puts in root_
// beside dir_ stands for places a download must not touch. TearDown removes the whole tree, and
// remove_all deletes links without following them.
class DownloadFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    GMallocPtr<char> made(g_dir_make_tmp("tavolo-downloads-XXXXXX", nullptr));
    ASSERT_TRUE(made);
    root_ = made.get();
    dir_ = root_ / "Downloads";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  // One download as the engine makes it: the working file, then the rename to the destination.
  std::string download(const std::string& suggested, const std::string& body) {
    auto staged = StagedDownload::create(dir_.string());
    // ASSERT_TRUE needs a function that returns void, so a failure is recorded here and the next
    // line returns an empty name. The streamed message is evaluated only when the check fails, so
    // error() is read only when there is an error.
    EXPECT_TRUE(staged.has_value()) << staged.error().message;
    if (!staged) return {};
    const std::string working = staged->engine_path() + ".wkdownload";
    write(working, body);
    fs::rename(working, staged->engine_path());
    // The suggested name first comes in here; create was given the folder alone, so taken names
    // are dealt with at delivery.
    auto delivered = staged->deliver(split_suggested_name(suggested));
    EXPECT_TRUE(delivered.has_value()) << delivered.error().message;
    return delivered.value_or("");
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(DownloadFolder, TheEngineWritesInAPrivateFolderInside) {
  auto staged = StagedDownload::create(dir_.string());
  ASSERT_TRUE(staged.has_value()) << staged.error().message;
  const fs::path staging = fs::path(staged->engine_path()).parent_path();
  EXPECT_EQ(staging.parent_path(), dir_);
  EXPECT_TRUE(staging.filename().string().starts_with(kStagingPrefix));
  struct stat info{};
  // lstat does not follow links, so a link to a folder would fail the next check.
  ASSERT_EQ(lstat(staging.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask keeps the set-id and sticky bits as well as the permissions, so the mode must be
  // exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700U);
  EXPECT_EQ(entries(dir_).size(), 1U) << "nothing under a final name while the download runs";
}

TEST_F(DownloadFolder, SameNameThreeTimesCountsUpAndLeavesNoStaging) {
  EXPECT_EQ(download("notes.txt", "1"), "notes.txt");
  EXPECT_EQ(download("notes.txt", "2"), "notes (1).txt");
  EXPECT_EQ(download("notes.txt", "3"), "notes (2).txt");
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{
                               {"notes.txt", "1"}, {"notes (1).txt", "2"}, {"notes (2).txt", "3"}}));
}

TEST_F(DownloadFolder, TakenNamesAndLinksAreSkippedAndLeftAlone) {
  const fs::path outside = root_ / "outside";
  fs::create_directory(outside);
  write(dir_ / "photo.final.jpg", "old photo");
  fs::create_directory(dir_ / "README");
  fs::create_symlink(outside / "missing", dir_ / "link.txt");  // dangling: still an entry
  write(outside / "victim", "precious");
  // If delivery followed this link, the new body would overwrite "victim" outside the download
  // folder.
  fs::create_symlink(outside / "victim", dir_ / "report.pdf");
  auto before = entries(dir_);

  struct Case {
    const char* suggested;
    const char* expected;
  };
  for (const Case c : {Case{"photo.final.jpg", "photo (1).final.jpg"}, Case{"README", "README (1)"},
                       Case{"link.txt", "link (1).txt"}, Case{"report.pdf", "report (1).pdf"}}) {
    SCOPED_TRACE(c.suggested);
    // The suggested name doubles as the body, so the snapshot below can tell which download made
    // which file.
    EXPECT_EQ(download(c.suggested, c.suggested), c.expected);
    before[c.expected] = c.suggested;
  }
  // The snapshot from before the downloads has gained one entry for each, so this checks the four
  // new files and the four old entries together.
  EXPECT_EQ(entries(dir_), before);
  EXPECT_EQ(entries(outside), (std::map<std::string, std::string>{{"victim", "precious"}}));
}

TEST_F(DownloadFolder, RacingDownloadsNeverShareAName) {
  constexpr int kDownloads = 16;
  // Sized before the threads start: each thread writes only its own element and the vector never
  // reallocates, so no lock is needed.
  std::vector<std::string> names(kDownloads);
  {
    // The jthread destructors join at the end of this block, so names and files are complete
    // before the checks read them.
    std::vector<std::jthread> downloads;
    downloads.reserve(kDownloads);
    for (int i = 0; i < kDownloads; ++i)
      downloads.emplace_back([&, i] { names[i] = download("same.bin", std::to_string(i)); });
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), size_t{kDownloads});
  // The bodies are "0" to "15". One download overwriting another would leave fewer than 16, and a
  // staging folder left behind would add "<dir>" and make 17.
  std::set<std::string> bodies;
  for (const auto& [name, body] : entries(dir_)) bodies.insert(body);
  EXPECT_EQ(bodies.size(), size_t{kDownloads}) << "every download complete in its own file";
}

TEST_F(DownloadFolder, AnUnfinishedDownloadLeavesNothing) {
  {
    auto staged = StagedDownload::create(dir_.string());
    ASSERT_TRUE(staged.has_value());
    // An empty file at the engine's path beside the partial one: the destructor has to remove both
    // along with their folder.
    write(staged->engine_path(), "");
    write(staged->engine_path() + ".wkdownload", "half");
  }  // failed, cancelled or abandoned: never delivered
  EXPECT_TRUE(entries(dir_).empty());
}

TEST_F(DownloadFolder, TheFolderMustExist) {
  const auto staged = StagedDownload::create((dir_ / "missing").string());
  ASSERT_FALSE(staged.has_value());
  // The message must contain the full path of the missing folder.
  EXPECT_NE(staged.error().message.find((dir_ / "missing").string()), std::string::npos)
      << staged.error().message;
}

// Room is counted in whole blocks of the fragment size, against the blocks an unprivileged user
// may still take (root's reserve is not ours to fill).
TEST(DownloadRoom, ADeclaredLengthFitsInTheBlocksAUserMayTake) {
  struct Case {
    const char* what;
    unsigned long frsize, bsize;
    fsblkcnt_t blocks, bfree, bavail;
    uint64_t length;
    bool fits;
  };
  // Lengths round up to whole blocks: 40960 is exactly 10 blocks of 4096, and 40961 needs 11. A
  // total of 0 blocks means the size is unknown, so the length is let through. For the largest
  // length, rounding up by adding 4095 first would wrap to 4094, which is 0 blocks and would seem
  // to fit.
  const Case cases[] = {
      {"exactly the free blocks", 4096, 4096, 512, 10, 10, 40960, true},
      {"one byte more needs a block more", 4096, 4096, 512, 10, 10, 40961, false},
      {"20 MB into 2 MiB", 4096, 4096, 512, 512, 512, 20000000, false},
      {"300 KB into a full file system", 4096, 4096, 512, 16, 16, 300000, false},
      {"free for root only", 4096, 4096, 512, 100, 0, 1, false},
      {"an empty file always fits", 4096, 4096, 512, 0, 0, 0, true},
      {"no fragment size: the block size", 0, 1024, 512, 3, 3, 3072, true},
      {"a file system that reports no blocks", 4096, 4096, 0, 0, 0, 1 << 30, true},
      {"the largest length does not wrap", 4096, 4096, 512, 512, 512, UINT64_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct statvfs info{};
    info.f_frsize = c.frsize;
    info.f_bsize = c.bsize;
    info.f_blocks = c.blocks;
    info.f_bfree = c.bfree;
    info.f_bavail = c.bavail;
    EXPECT_EQ(has_room_for(info, c.length), c.fits);
  }
}

TEST_F(DownloadFolder, ADeclaredLengthWithoutRoomMakesNothing) {
  struct statvfs info{};
  ASSERT_EQ(statvfs(dir_.c_str(), &info), 0);
  const uint64_t free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;

  // Asks for 1 TiB more than is free, so space released by other programs after the statvfs call
  // does not make it fit.
  const auto refused = StagedDownload::create(dir_.string(), free + (uint64_t{1} << 40));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("no room for"), std::string::npos) << refused.error().message;
  EXPECT_NE(refused.error().message.find(dir_.string()), std::string::npos) << refused.error().message;
  EXPECT_TRUE(entries(dir_).empty());

  // A small length in the same folder succeeds, so the refusal above came from the length. The
  // temporary result is destroyed at the end of this statement, and its staging folder with it.
  EXPECT_TRUE(StagedDownload::create(dir_.string(), 4096).has_value());
}

TEST_F(DownloadFolder, NoFolderMeansTheWorkingDirectory) {
  const auto previous = fs::current_path();
  fs::current_path(dir_);
  write(dir_ / "a.txt", "taken");
  const std::string name = download("a.txt", "new");
  // The working directory belongs to the whole process, so it is put back before TearDown deletes
  // this folder.
  fs::current_path(previous);
  EXPECT_EQ(name, "a (1).txt");
  EXPECT_EQ(read(dir_ / "a (1).txt"), "new");
}

TEST_F(DownloadFolder, OnlyLeftoversOfAKilledProgramAreRemoved) {
  // A killed program's staging folder: ours by name, owner and mode, with the engine's files.
  const fs::path leftover = dir_ / (std::string(kStagingPrefix) + "k1ll3d");
  fs::create_directory(leftover);
  // create_directory is subject to the umask, so the mode is set outright; a leftover is
  // recognised by its mode as well as its name.
  fs::permissions(leftover, fs::perms::owner_all, fs::perm_options::replace);
  write(leftover / "download", "");
  write(leftover / "download.wkdownload", "half");

  // Look-alikes that are not ours, and a download still running.
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  write(elsewhere / "kept", "kept");
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  // The target has the right owner and mode 0700, so a check that followed the link would take it
  // for a leftover and delete what it holds.
  fs::create_symlink(elsewhere, dir_ / (std::string(kStagingPrefix) + "l1nked"));
  const fs::path shared = dir_ / (std::string(kStagingPrefix) + "sh4red");
  fs::create_directory(shared);
  // This makes the mode 0750: the name and owner match a staging folder, but the mode does not.
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  write(shared / "mine", "mine");
  write(dir_ / (std::string(kStagingPrefix) + "f1leee"), "a file");
  fs::create_directory(dir_ / (std::string(kStagingPrefix) + "too-long-to-be-ours"));
  // This one has the name, owner and mode of a leftover as well, yet must be spared while its
  // StagedDownload is alive.
  auto running = StagedDownload::create(dir_.string());
  ASSERT_TRUE(running.has_value());
  write(running->engine_path() + ".wkdownload", "still coming");

  auto expected = entries(dir_);
  expected.erase(leftover.filename().string());
  remove_interrupted_downloads(dir_.string());
  EXPECT_EQ(entries(dir_), expected);
  // The comparison above shows folders only as "<dir>", so their contents are checked one by one
  // from here.
  EXPECT_EQ(entries(elsewhere), (std::map<std::string, std::string>{{"kept", "kept"}}));
  EXPECT_EQ(entries(shared), (std::map<std::string, std::string>{{"mine", "mine"}}));
  EXPECT_EQ(read(running->engine_path() + ".wkdownload"), "still coming");
}

}  // namespace
}  // namespace tavolo::webview
