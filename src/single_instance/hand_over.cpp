// SPDX-License-Identifier: MIT
// Collects the second copy's argument vector and working directory and hands them over.
#include "single_instance/hand_over.h"

#include <gio/gio.h>

#include "base/glib_owners.h"
#include "base/process_directories.h"
#include "base/utf8.h"
#include "desktop/bus_wait.h"

namespace tavolo::single_instance {
namespace {

// Invalid byte sequences become U+FFFD, one per byte; nothing is dropped.
std::string as_valid_text(std::string_view bytes) {
  return repair_utf8(std::string(bytes), Utf8Repair::PerByte);
}

}  // namespace

std::vector<std::string> own_argument_vector() {
  // The kernel keeps the vector exactly as exec received it, NUL-separated; the toolkit's
  // start-up may already have removed its own options from main's argv.
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return {};
  GMallocPtr<char> owner(contents);
  std::vector<std::string> argv;
  std::string_view rest(contents, length);
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    argv.push_back(as_valid_text(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return argv;
}

std::string own_working_directory() {
  const auto directory = working_directory();
  return directory ? as_valid_text(*directory) : std::string();  // one that cannot be read goes as ""
}

HandOverOutcome hand_over(GObjectPtr<GDBusConnection> connection, const ServiceNames& names,
                          const std::vector<std::string>& argv, const std::string& cwd,
                          std::chrono::milliseconds limit) {
  if (!connection) return HandOverOutcome::Done;
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& element : argv) g_variant_builder_add(&list, "s", as_valid_text(element).c_str());
  const std::string interface_name(kInterfaceName);  // GDBus takes NUL-terminated names
  const std::string method_name(kMethodName);
  // The answer's content does not matter.
  const desktop::BusReply reply = desktop::call_within(
      connection.get(), names.bus_name.c_str(), names.object_path.c_str(), interface_name.c_str(),
      method_name.c_str(), g_variant_new("(ass)", &list, as_valid_text(cwd).c_str()), nullptr,
      desktop::BusDeadline::after(limit));
  const GErrorPtr& error = reply.error;
  // No close: the call has its answer, nothing is left to send, and the process ends next;
  // closing would wait for the bus worker's round trip for nothing.
  if (!error) return HandOverOutcome::Done;
  if (reply.timed_out) return HandOverOutcome::NoAnswer;
  // The bus's own answers for a name nobody owns, and for an owner that left with the call
  // unanswered (NoReply: "recipient disconnected"): the copy that held it has just gone, and
  // nobody was handed anything.
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
    return HandOverOutcome::OwnerGone;
  }
  return HandOverOutcome::Done;  // any other error reply is the owner's answer
}

}  // namespace tavolo::single_instance
