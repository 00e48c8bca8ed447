// SPDX-License-Identifier: MIT
// The launcher setters of the `window` group. The launcher entry belongs to the application,
// not to one window; the label is still checked so that a call for a window that does not
// exist fails like the others.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "desktop/launcher.h"
#include "shell/commands/window_command_table.h"

namespace tavolo::shell::commands {
namespace {

constexpr std::array<std::pair<std::string_view, desktop::ProgressStatus>, 5> kProgressStatuses{{
    {"none", desktop::ProgressStatus::None},
    {"normal", desktop::ProgressStatus::Normal},
    {"indeterminate", desktop::ProgressStatus::Indeterminate},
    {"paused", desktop::ProgressStatus::Paused},
    {"error", desktop::ProgressStatus::Error},
}};

// {"status": one of kProgressStatuses or null, "progress": a whole percentage or null}; an
// absent or null part leaves that part of the launcher as it is.
Result<desktop::ProgressRequest> progress_request(const Json& args) {
  const Json value = args.value("value", Json());
  if (!value.is_object()) return fail("argument 'value' must be an object with 'status' and 'progress'");
  desktop::ProgressRequest request;
  const Json status = value.value("status", Json());
  if (!status.is_null()) {
    const auto* known = status.is_string() ? status.get_ptr<const std::string*>() : nullptr;
    for (const auto& [name, meaning] : kProgressStatuses)
      if (known && *known == name) request.status = meaning;
    if (!request.status)
      return fail("argument 'status' must be one of none, normal, indeterminate, paused, error");
  }
  const Json progress = value.value("progress", Json());
  if (!progress.is_null()) {
    if (!progress.is_number_unsigned()) return fail("argument 'progress' must be a whole number from 0");
    request.percentage = progress.get<uint64_t>();
  }
  return request;
}

// A number shows the count; absent or null clears it.
Result<std::optional<int64_t>> badge_count(const Json& args) {
  const Json value = args.value("value", Json());
  if (value.is_null()) return std::optional<int64_t>{};
  if (!value.is_number_integer()) return fail("argument 'value' must be a whole number or null");
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return fail("argument 'value' is too large for a count");
  return std::optional<int64_t>(value.get<int64_t>());
}

}  // namespace

void add_launcher_setters(WindowCommandTable& table, desktop::LauncherIndicator& launcher) {
  table.add("set_progress_bar",
            [&table, &launcher](const Json& args, const CallContext& call) -> Result<Json> {
              TAVOLO_TRY(table.target_window(args, call));
              const auto request = TAVOLO_TRY(progress_request(args));
              launcher.set_progress(request);
              return Json();
            });
  table.add("set_badge_count",
            [&table, &launcher](const Json& args, const CallContext& call) -> Result<Json> {
              TAVOLO_TRY(table.target_window(args, call));
              const auto count = TAVOLO_TRY(badge_count(args));
              launcher.set_count(count);
              return Json();
            });
}

}  // namespace tavolo::shell::commands
