// SPDX-License-Identifier: MIT
// The Content-Type of a local page answer: what the body's leading bytes identify, else
// the file name's extension. SVG names skip sniffing (their XML would read as XML).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavolo::content {

// The extension table: everything after the last "." (a name without "." is its own
// extension), exact and case-sensitive; anything unknown is "text/html".
std::string_view content_type_for_extension(std::string_view file_name);

// sniffed: what the body identifies ("" for nothing), or nullopt to sniff body now.
std::string content_type_for(std::string_view file_name, std::string_view body,
                             std::optional<std::string_view> sniffed);

}  // namespace tavolo::content
