// SPDX-License-Identifier: MIT
// Locates the engine module beside the executable or in its installed library folder and
// loads it once. No WebKit here: this file is part of the executable.
#include "webview/engine_module.h"

#include <gmodule.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "base/glib_owners.h"
#include "base/own_thread.h"

#ifndef TAVOLO_ENGINE_INSTALL_DIR
#error \
    "TAVOLO_ENGINE_INSTALL_DIR (the module's folder relative to the installed executable) must be set by the build"
#endif

namespace tavolo::webview {
namespace {

Result<std::string> executable_dir() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) {
    return fail(std::string("cannot find the running executable (/proc/self/exe): ") + std::strerror(errno));
  }
  path.resize(static_cast<size_t>(length));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return fail("cannot find the running executable's folder in " + path);
  path.resize(slash == 0 ? 1 : slash);
  return path;
}

Result<const EngineTable*> load_module(const std::string& path) {
  // Through GModule rather than dlopen() directly: GModule's lock is taken before the
  // loader's, as on every other GModule load in the process. Constructors in the engine's
  // library tree (libsoup's among them) call GModule while the loader's lock is held; with
  // a bare dlopen() on the loading thread, a GModule load on the main thread at the same
  // moment (GIO and GTK load their modules so) waits for the loader's lock while holding
  // GModule's, and both threads stop for good. BIND_LOCAL: the engine's symbols (ours and
  // WebKit's) stay out of the executable's scope; not LAZY: every symbol is bound now.
  GError* raw_error = nullptr;
  GModule* module = g_module_open_full(path.c_str(), G_MODULE_BIND_LOCAL, &raw_error);
  const GErrorPtr error(raw_error);
  if (!module)
    return fail("cannot load the web engine " + path + ": " + (error ? error->message : "unknown error"));
  // The module stays for the whole process, even one that loaded but does not fit: start-up
  // ends on this failure, and unloading an engine that may have started threads is not
  // worth the risk.
  g_module_make_resident(module);
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, kEngineEntryPoint, &symbol) || !symbol) {
    return fail("cannot load the web engine " + path + ": " + g_module_error());
  }
  const EngineTable* table = reinterpret_cast<EngineEntryPoint>(symbol)();
  if (!table || table->version != kEngineTableVersion || table->size != sizeof(EngineTable)) {
    return fail("cannot load the web engine " + path +
                ": it was built for another version of this program (table " +
                (table ? std::to_string(table->version) + "/" + std::to_string(table->size)
                       : std::string("missing")) +
                ", expected " + std::to_string(kEngineTableVersion) + "/" +
                std::to_string(sizeof(EngineTable)) + ")");
  }
  if (!table->build_web_view || !table->web_view_label || !table->evaluate_script) {
    return fail("cannot load the web engine " + path + ": its table is incomplete");
  }
  return table;
}

struct LoadedEngine {
  std::once_flag once;
  Result<const EngineTable*> result = fail("the web engine was not loaded");
  std::atomic<const EngineTable*> table = nullptr;  // set once the load succeeded
};

LoadedEngine& loaded() {
  static auto* engine = new LoadedEngine();  // lives for the whole process, like the module
  return *engine;
}

}  // namespace

std::vector<std::string> engine_module_candidates(std::string_view executable_dir) {
  const std::string dir(executable_dir);
  return {dir + "/" + kEngineModuleFile, dir + "/" TAVOLO_ENGINE_INSTALL_DIR "/" + kEngineModuleFile};
}

Result<const EngineTable*> load_engine_module(const std::vector<std::string>& candidates) {
  std::string missing;
  for (const auto& path : candidates) {
    struct stat info{};
    if (stat(path.c_str(), &info) == 0) return load_module(path);
    missing += (missing.empty() ? "" : "; ") + path + ": " + std::strerror(errno);
  }
  return fail("cannot load the web engine: " + (missing.empty() ? std::string("no place to look") : missing));
}

Result<const EngineTable*> engine() {
  LoadedEngine& state = loaded();
  std::call_once(state.once, [&state] {
    auto dir = executable_dir();
    state.result = dir ? load_engine_module(engine_module_candidates(*dir))
                       : Result<const EngineTable*>(std::unexpected(dir.error()));
    if (state.result) state.table = *state.result;
  });
  return state.result;
}

void start_loading_engine() {
  // Without the thread, the first engine() call loads as before.
  if (auto thread = OwnThread::start("engine-load", [] { (void)engine(); })) thread->detach();
}

const EngineTable* loaded_engine() { return loaded().table.load(); }

}  // namespace tavolo::webview
