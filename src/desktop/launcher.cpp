// SPDX-License-Identifier: MIT
// dlopen()s libunity on the first request and drives the launcher entry through the
// seven functions it resolves. Failures leave the feature out, silently.
#include "desktop/launcher.h"

#include <dlfcn.h>

#include <algorithm>

namespace tavolo::desktop {

// libunity's signatures (GObject types seen as opaque pointers, gboolean as int).
struct LauncherIndicator::Library {
  void* handle = nullptr;
  void* (*inspector_get_default)() = nullptr;
  int (*inspector_get_unity_running)(void*) = nullptr;
  void* (*entry_get_for_desktop_id)(const char*) = nullptr;
  void (*entry_set_progress)(void*, double) = nullptr;
  void (*entry_set_progress_visible)(void*, int) = nullptr;
  void (*entry_set_count)(void*, int64_t) = nullptr;
  void (*entry_set_count_visible)(void*, int) = nullptr;

  // Stays loaded for the rest of the process, like the launcher entry it hands out.
  static std::unique_ptr<Library> open(const std::vector<std::string>& names);
};

namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function*& function) {
  dlerror();
  function = reinterpret_cast<Function*>(dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

std::unique_ptr<LauncherIndicator::Library> LauncherIndicator::Library::open(
    const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) continue;
    auto library = std::make_unique<Library>();
    library->handle = handle;
    const bool complete =
        resolve(handle, "unity_inspector_get_default", library->inspector_get_default) &&
        resolve(handle, "unity_inspector_get_unity_running", library->inspector_get_unity_running) &&
        resolve(handle, "unity_launcher_entry_get_for_desktop_id", library->entry_get_for_desktop_id) &&
        resolve(handle, "unity_launcher_entry_set_progress", library->entry_set_progress) &&
        resolve(handle, "unity_launcher_entry_set_progress_visible", library->entry_set_progress_visible) &&
        resolve(handle, "unity_launcher_entry_set_count", library->entry_set_count) &&
        resolve(handle, "unity_launcher_entry_set_count_visible", library->entry_set_count_visible);
    dlerror();  // leave no error text behind for anyone else's dlerror()
    // The first library that opens decides: a missing function drops the feature.
    return complete ? std::move(library) : nullptr;
  }
  dlerror();
  return nullptr;
}

std::vector<std::string> default_launcher_libraries() {
  return {"libunity.so.4", "libunity.so.6", "libunity.so.9"};
}

LauncherIndicator::LauncherIndicator(std::string desktop_id, std::vector<std::string> libraries)
    : desktop_id_(std::move(desktop_id)), libraries_(std::move(libraries)) {}

LauncherIndicator::~LauncherIndicator() = default;

void* LauncherIndicator::running_entry() {
  if (!tried_) {
    tried_ = true;
    library_ = Library::open(libraries_);
  }
  if (!library_) return nullptr;
  void* inspector = library_->inspector_get_default();
  if (inspector == nullptr || !library_->inspector_get_unity_running(inspector)) return nullptr;
  return library_->entry_get_for_desktop_id(desktop_id_.c_str());
}

void LauncherIndicator::set_progress(const ProgressRequest& request) {
  void* entry = running_entry();
  if (entry == nullptr) return;
  if (request.percentage) {
    library_->entry_set_progress(entry,
                                 static_cast<double>(std::min<uint64_t>(*request.percentage, 100)) / 100.0);
  }
  if (request.status) library_->entry_set_progress_visible(entry, *request.status != ProgressStatus::None);
}

void LauncherIndicator::set_count(std::optional<int64_t> count) {
  void* entry = running_entry();
  if (entry == nullptr) return;
  library_->entry_set_count(entry, count.value_or(0));
  library_->entry_set_count_visible(entry, count.has_value());
}

}  // namespace tavolo::desktop
