// SPDX-License-Identifier: MIT
// The path group's standard directories, called the way the page bridge calls them, with
// every directory the user's environment names set to a folder of its own, so that a name
// answered with another name's directory shows.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "shell/commands/path_commands.h"

using namespace tavolo;
using shell::commands::CallContext;
using shell::commands::Json;

namespace {

const CallContext kFromMain{"main", "main", 1};

// The user's desktop, documents, ... as xdg-user-dirs writes them; no templates folder.
constexpr char kUserDirs[] = R"(XDG_DESKTOP_DIR="$HOME/Mesa"
XDG_DOCUMENTS_DIR="$HOME/Documentos"
XDG_DOWNLOAD_DIR="$HOME/Baixados"
XDG_MUSIC_DIR="$HOME/Músicas"
XDG_PICTURES_DIR="$HOME/Imagens"
XDG_PUBLICSHARE_DIR="$HOME/Público"
XDG_VIDEOS_DIR="$HOME/Vídeos"
)";

// One made-up environment for the whole program: GLib reads these variables once and keeps
// the answers, so they are set before any test runs.
class UserFolders : public ::testing::Environment {
 public:
  // Runs once before the first test. It makes a private root, points the variables below it and
  // writes the user directories file, which has to be in place before GLib first looks for it.
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must sit in a writable buffer;
    // afterwards root_ holds the real name that every expected path is built from.
    root_ = "/tmp/tavolo-path-commands-XXXXXX";
    ASSERT_NE(mkdtemp(root_.data()), nullptr);
    const std::pair<const char*, const char*> variables[] = {
        {"HOME", "/home"},
        {"TMPDIR", "/tmp"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    // The final 1 overwrites values already in the environment; without it a developer's own HOME
    // or XDG settings would win and the expected paths would not match.
    for (const auto& [name, folder] : variables) setenv(name, (root_ + folder).c_str(), 1);
    // Only the config folder is created, because a file has to go into it. The other folders never
    // exist on disk, so the answers expected here cannot depend on a directory being present.
    ASSERT_EQ(g_mkdir(config().c_str(), 0700), 0);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any test can read the file.
    std::ofstream(user_dirs()) << kUserDirs;
  }
  // Goes from the inside out, since g_rmdir removes only empty directories: the file, then its
  // folder, then the root.
  void TearDown() override {
    g_remove(user_dirs().c_str());
    g_rmdir(config().c_str());
    g_rmdir(root_.c_str());
  }
  // Static so that tests can ask without holding the environment object. The value is complete
  // only after SetUp, so it must not be read while globals are initialised.
  static const std::string& root() { return root_; }

 private:
  static std::string config() { return root_ + "/config"; }
  static std::string user_dirs() { return config() + "/user-dirs.dirs"; }
  static inline std::string root_;
};

// The variable exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object and deletes it, so nothing here may.
[[maybe_unused]] const auto* const kUserFolders = ::testing::AddGlobalTestEnvironment(new UserFolders);

// Builds a new command group for each call, so no test depends on state left by another. The
// identifier is the last part of the app_ folders: "app_cache" becomes root + "/cache/" +
// identifier.
Result<Json> resolve_directory(const Json& args) {
  content::AppContext context;
  context.identifier = "br.com.tavolo.app";
  return shell::commands::make_path_commands(context)->handle("resolve_directory", args, kFromMain);
}

TEST(PathCommands, EveryDirectoryNameAnswersItsOwnFolder) {
  const std::string& root = UserFolders::root();
  // Each name has a folder of its own except the local_data pair, which shares the data folder.
  // The user folders go through the file written in SetUp: "document" is looked up as
  // XDG_DOCUMENTS_DIR, "$HOME/Documentos", and so ends in /home/Documentos.
  const std::pair<const char*, std::string> cases[] = {
      {"home", root + "/home"},
      {"temp", root + "/tmp"},
      {"cache", root + "/cache"},
      {"config", root + "/config"},
      {"data", root + "/data"},
      {"local_data", root + "/data"},
      {"runtime", root + "/runtime"},
      {"app_cache", root + "/cache/br.com.tavolo.app"},
      {"app_config", root + "/config/br.com.tavolo.app"},
      {"app_data", root + "/data/br.com.tavolo.app"},
      {"app_local_data", root + "/data/br.com.tavolo.app"},
      {"desktop", root + "/home/Mesa"},
      {"document", root + "/home/Documentos"},
      {"download", root + "/home/Baixados"},
      {"audio", root + "/home/Músicas"},
      {"picture", root + "/home/Imagens"},
      {"public", root + "/home/Público"},
      {"video", root + "/home/Vídeos"},
  };
  for (const auto& [name, folder] : cases) {
    SCOPED_TRACE(name);
    const auto answer = resolve_directory({{"directory", name}});
    // Must be an ASSERT, because the next line dereferences the answer and a refused call holds
    // only an error.
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, Json(folder));
  }
}

TEST(PathCommands, APathIsResolvedInsideTheDirectory) {
  const std::string& root = UserFolders::root();
  // The path is appended and then normalised. For "./a//b/../c.txt" the dot and the empty part
  // drop out and ".." cancels "b", leaving a/c.txt. A ".." is not held back at the directory: from
  // app_cache it leads to the cache folder. An empty or null path gives the directory itself.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"directory": "app_data", "path": "db/notes.sqlite"})",
       root + "/data/br.com.tavolo.app/db/notes.sqlite"},
      {R"({"directory": "download", "path": "./a//b/../c.txt"})", root + "/home/Baixados/a/c.txt"},
      {R"({"directory": "app_cache", "path": ".."})", root + "/cache"},
      {R"({"directory": "home", "path": ""})", root + "/home"},
      {R"({"directory": "home", "path": null})", root + "/home"},
  };
  for (const auto& [args, path] : cases) {
    SCOPED_TRACE(args);
    const auto answer = resolve_directory(Json::parse(args));
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, Json(path));
  }
}

TEST(PathCommands, UnknownNamesAndMalformedArgumentsAreRefused) {
  // Names must match exactly, including case and number: "Home" and "downloads" are unknown. A
  // missing directory gets the same message as one of the wrong type, and a path may be null but
  // not an array.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"directory": "downloads"})", "unknown directory 'downloads'"},
      {R"({"directory": ""})", "unknown directory ''"},
      {R"({"directory": "Home"})", "unknown directory 'Home'"},
      {R"({})", "argument 'directory' must be a string"},
      {R"({"directory": 3})", "argument 'directory' must be a string"},
      {R"({"directory": "home", "path": ["a"]})", "argument 'path' must be a string"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    const auto answer = resolve_directory(Json::parse(args));
    ASSERT_FALSE(answer.has_value()) << *answer;
    EXPECT_EQ(answer.error().message, message);
  }
}

// A folder the user's configuration leaves out is an error, not an empty or made-up path.
TEST(PathCommands, AStandardFolderTheUserHasNotConfiguredIsRefused) {
  // The user directories file has no XDG_TEMPLATES_DIR line, so the name is a known one but has no
  // folder behind it.
  const auto answer = resolve_directory({{"directory", "template"}});
  ASSERT_FALSE(answer.has_value()) << *answer;
  EXPECT_EQ(answer.error().message, "this directory is not configured for the user");
}

// A working directory removed while the program runs has no path: a relative path is refused
// rather than resolved from "/"; one with an absolute part does not need it and is answered.
TEST(PathCommands, ResolvingFromADeletedWorkingDirectory) {
  // With a null buffer getcwd allocates the result, hence the free at the end. The start directory
  // is kept because the working directory belongs to the whole process and later tests run in it
  // too.
  char* start = getcwd(nullptr, 0);
  ASSERT_NE(start, nullptr);
  const std::string gone = UserFolders::root() + "/gone";
  ASSERT_EQ(g_mkdir(gone.c_str(), 0700), 0);
  // Enter first, remove second: Linux lets an empty directory be removed while a process stands in
  // it, and from then on getcwd fails with ENOENT, the "os error 2" in the expected message.
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(g_rmdir(gone.c_str()), 0);
  content::AppContext context;
  context.identifier = "br.com.tavolo.app";
  const auto group = shell::commands::make_path_commands(context);
  struct Case {
    const char* command;
    const char* args;
    std::optional<std::string> path;  // nullopt: refused
  };
  // The parts "a", "..", "" cancel out to the working directory itself, so they need it just as
  // much as "notes.txt" does. "/srv" and the home directory are absolute starting points, which
  // leaves nothing to look up.
  const Case cases[] = {
      {"resolve", R"({"paths": ["notes.txt"]})", std::nullopt},
      {"resolve", R"({"paths": ["a", "..", ""]})", std::nullopt},
      {"resolve", R"({"paths": ["/srv", "notes.txt"]})", "/srv/notes.txt"},
      {"resolve_directory", R"({"directory": "home", "path": "notes.txt"})",
       UserFolders::root() + "/home/notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto answer = group->handle(c.command, Json::parse(c.args), kFromMain);
    if (c.path) {
      ASSERT_TRUE(answer.has_value()) << answer.error().message;
      EXPECT_EQ(*answer, Json(*c.path));
    } else {
      ASSERT_FALSE(answer.has_value()) << *answer;
      EXPECT_EQ(answer.error().message,
                "the working directory cannot be read: No such file or directory (os error 2)");
    }
  }
  // An EXPECT, so that a failure to go back is reported and the buffer is still freed.
  EXPECT_EQ(chdir(start), 0);
  std::free(start);
}

}  // namespace
