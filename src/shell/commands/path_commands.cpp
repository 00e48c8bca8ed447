// SPDX-License-Identifier: MIT
#include "shell/commands/path_commands.h"

#include <glib.h>

#include <algorithm>
#include <span>
#include <vector>

#include "base/process_directories.h"
#include "shell/commands/command_table.h"
#include "shell/commands/posix_path.h"

namespace tavolo::shell::commands {
namespace {

// Answers path commands by checking the JSON arguments, handing the text to the posix_path
// functions and wrapping the result as JSON. Commands that need one path come from a table and
// share a single handler shape; the others are registered one by one in the constructor. Directory
// lookups go through GLib, and resolve_directory joins the two halves by using a looked-up
// directory as the base for a given path. A failure at any step becomes the command's answer.
Result<std::vector<std::string>> text_list_arg(const Json& args, const char* name) {
  // The key is tested before it is read, since indexing a const JSON object with a missing key is
  // undefined.
  if (!args.is_object() || !args.contains(name) || !args[name].is_array())
    return fail(std::string("argument '") + name + "' must be a list of strings");
  std::vector<std::string> parts;
  for (const auto& item : args[name]) {
    // One element of another type fails the whole list; an empty list is accepted and gives no
    // parts.
    if (!item.is_string()) return fail(std::string("argument '") + name + "' must be a list of strings");
    parts.push_back(item.get<std::string>());
  }
  return parts;
}

// `parts` resolved against the working directory, which is read only when no part is absolute.
Result<std::string> resolved(std::span<const std::string> parts) {
  // With an absolute part, resolve() stops before it needs a working directory, so the empty one
  // is never used and a failure to read the real one cannot matter.
  if (std::ranges::any_of(parts, [](const std::string& part) { return posix_path::is_absolute(part); }))
    return posix_path::resolve(parts, "");
  return posix_path::resolve(parts, TAVOLO_TRY(working_directory()));
}

// The user's standard directories by name; app_* ones end in the application identifier.
Result<std::string> standard_directory(const std::string& name, const std::string& identifier) {
  const auto special = [](GUserDirectory which) -> Result<std::string> {
    const char* dir = g_get_user_special_dir(which);
    // GLib returns null for a directory the user has not set up; building a string from that would
    // be undefined.
    if (dir == nullptr) return fail("this directory is not configured for the user");
    return std::string(dir);
  };
  if (name == "home") {
    auto home = home_directory();
    if (!home) return fail("the home directory cannot be found");
    return std::move(*home);
  }
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "cache") return std::string(g_get_user_cache_dir());
  if (name == "config") return std::string(g_get_user_config_dir());
  // Both names give the same directory, as do their app_ forms below.
  if (name == "data" || name == "local_data") return std::string(g_get_user_data_dir());
  if (name == "runtime") return std::string(g_get_user_runtime_dir());
  // Only text is put together; the directory is not created or checked for existence.
  if (name == "app_cache") return std::string(g_get_user_cache_dir()) + "/" + identifier;
  if (name == "app_config") return std::string(g_get_user_config_dir()) + "/" + identifier;
  if (name == "app_data" || name == "app_local_data")
    return std::string(g_get_user_data_dir()) + "/" + identifier;
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  return fail("unknown directory '" + name + "'");
}

// The commands answered from their "path" argument alone.
struct PathQuery {
  const char* command;
  // A plain function pointer suffices because the lambdas in the table capture nothing.
  Json (*answer)(const std::string& path);
};

const PathQuery kPathQueries[] = {
    {"is_absolute", [](const std::string& p) { return Json(posix_path::is_absolute(p)); }},
    {"normalize", [](const std::string& p) { return Json(posix_path::normalize(p)); }},
    {"dirname", [](const std::string& p) { return Json(posix_path::dirname(p)); }},
    {"extname", [](const std::string& p) { return Json(posix_path::extname(p)); }},
};

class PathCommands : public CommandTable {
 public:
  explicit PathCommands(const content::AppContext& context) : CommandTable("path") {
    for (const auto& query : kPathQueries) {
      // The pointer is copied into the handler, which runs long after the loop variable is gone.
      add(query.command, [answer = query.answer](const Json& args, const CallContext&) -> Result<Json> {
        return Json(answer(TAVOLO_TRY(text_arg(args, "path"))));
      });
    }
    add("basename", [](const Json& args, const CallContext&) -> Result<Json> {
      const auto path = TAVOLO_TRY(text_arg(args, "path"));
      // Without an extension, the whole base name is returned.
      const auto ext = TAVOLO_TRY(optional_text_arg(args, "ext"));
      return Json(posix_path::basename(path, ext));
    });
    // Later absolute parts do not restart the path here: "/a" and "/b" join to "/a/b", whereas
    // resolve gives "/b".
    add("join", [](const Json& args, const CallContext&) -> Result<Json> {
      return Json(posix_path::join(TAVOLO_TRY(text_list_arg(args, "paths"))));
    });
    add("resolve", [](const Json& args, const CallContext&) -> Result<Json> {
      return TAVOLO_TRY(resolved(TAVOLO_TRY(text_list_arg(args, "paths"))));
    });
    // The identifier is copied, so the handler does not depend on the context outliving the
    // constructor call.
    add("resolve_directory",
        [identifier = context.identifier](const Json& args, const CallContext&) -> Result<Json> {
          const auto name = TAVOLO_TRY(text_arg(args, "directory"));
          const auto path = TAVOLO_TRY(optional_text_arg(args, "path"));
          const auto base = TAVOLO_TRY(standard_directory(name, identifier));
          // The base is returned exactly as found, without being normalized.
          if (!path || path->empty()) return Json(base);
          // The base comes first, so a relative path extends it and an absolute one replaces it:
          // with "/home/u/.config", "../x" gives "/home/u/x" and "/etc" gives "/etc".
          const std::vector<std::string> parts{base, *path};
          return TAVOLO_TRY(resolved(parts));
        });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> make_path_commands(const content::AppContext& context) {
  return std::make_unique<PathCommands>(context);
}

}  // namespace tavolo::shell::commands
