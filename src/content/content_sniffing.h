// SPDX-License-Identifier: MIT
// Recognises a file format from a body's leading bytes with GIO's shared MIME database.
// Shared by the asset tool (which records the answer for every built-in file) and the
// local page server (which sniffs bodies the table holds no answer for). Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tavolo::content {

// The MIME type the bytes identify, or "" when they identify nothing we should trust:
// empty bodies, uncertain guesses, "application/octet-stream", and plain-text kinds other than HTML,
// XML and shell scripts (GIO calls a script starting with "//" C source).
std::string sniff_content_type(std::string_view body);

}  // namespace tavolo::content
