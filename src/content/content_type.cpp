// SPDX-License-Identifier: MIT
#include "content/content_type.h"

#include <utility>

#include "content/content_sniffing.h"

namespace tavolo::content {
namespace {

// Picks a content type: the type found from the body wins, and this table answers by extension
// when there is none or the name ends in ".svg".
constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

}  // namespace

std::string_view content_type_for_extension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  // The dot is sought in the whole name, folders included: "v1.2/readme" gives "2/readme", which
  // is unknown and so "text/html".
  const std::string_view extension = dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
  for (const auto& [known, type] : kByExtension) {
    if (known == extension) return type;
  }
  return "text/html";
}

std::string content_type_for(std::string_view file_name, std::string_view body,
                             std::optional<std::string_view> sniffed) {
  if (!file_name.ends_with(".svg")) {
    // An empty recorded answer still counts as an answer: the body is not sniffed again and the
    // extension decides.
    std::string type = sniffed ? std::string(*sniffed) : sniff_content_type(body);
    if (!type.empty()) return type;
  }
  return std::string(content_type_for_extension(file_name));
}

}  // namespace tavolo::content
