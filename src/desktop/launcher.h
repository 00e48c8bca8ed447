// SPDX-License-Identifier: MIT
// The launcher's progress bar and count for the application's entry, through libunity
// opened at run time. The library is looked for once, at the first request; without it,
// or while no compatible launcher runs, requests do nothing and report nothing.
// Main thread only (libunity talks to the launcher from the GLib main context).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavolo::desktop {

enum class ProgressStatus { None, Normal, Indeterminate, Paused, Error };

struct ProgressRequest {
  std::optional<uint64_t> percentage;    // capped at 100
  std::optional<ProgressStatus> status;  // visible unless None
};

// The libraries tried, in order: "libunity.so.4", "libunity.so.6", "libunity.so.9".
std::vector<std::string> default_launcher_libraries();

class LauncherIndicator {
 public:
  // `desktop_id` is the package name followed by ".desktop". The shell keeps one
  // indicator for the process, so the library is tried once per process.
  explicit LauncherIndicator(std::string desktop_id,
                             std::vector<std::string> libraries = default_launcher_libraries());
  ~LauncherIndicator();
  LauncherIndicator(const LauncherIndicator&) = delete;
  LauncherIndicator& operator=(const LauncherIndicator&) = delete;

  void set_progress(const ProgressRequest& request);
  // A number shows the count; nullopt clears it to 0 and hides it.
  void set_count(std::optional<int64_t> count);

  struct Library;  // the resolved functions, kept out of this header

 private:
  // The launcher entry while a compatible launcher runs; null otherwise.
  void* running_entry();

  std::string desktop_id_;
  std::vector<std::string> libraries_;
  bool tried_ = false;
  std::unique_ptr<Library> library_;
};

}  // namespace tavolo::desktop
