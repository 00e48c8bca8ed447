// SPDX-License-Identifier: MIT
#include "content/content_security_policy.h"

#include <algorithm>

namespace tavolo::content {
namespace {

// Turns policy text into a list of directives, extends it for one page and writes it back. parse
// cuts the text at semicolons, trims each piece and splits it at spaces. Both parse and
// add_hash_sources reach entries through directive, which finds or creates them, so a name is held
// once and to_string writes names in the order they first appeared.
bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Needed because items are split at plain spaces alone: a line break before a directive would
// otherwise become part of its name.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_policy_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_policy_space(text.back())) text.remove_suffix(1);
  return text;
}

// Items between single spaces; the empty items of a double space carry nothing.
std::vector<std::string> split_items(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    // Position 0 means an empty item: "a  b" gives "a", then " b", whose empty head is skipped,
    // then "b". With no space left, substr takes the whole rest.
    if (space != 0) items.emplace_back(text.substr(0, space));
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return items;
}

void add_to(ContentSecurityPolicy::Directive& directive, const std::vector<std::string_view>& sources) {
  auto& list = directive.second;
  if (std::ranges::find(list, "'self'") == list.end()) list.emplace_back("'self'");
  for (std::string_view source : sources) list.emplace_back(source);
}

}  // namespace

ContentSecurityPolicy ContentSecurityPolicy::parse(std::string_view text) {
  ContentSecurityPolicy policy;
  while (true) {
    const size_t semicolon = text.find(';');
    auto items = split_items(trim(text.substr(0, semicolon)));
    if (!items.empty()) {
      // The name is moved out before the erase, which shifts the sources down over it.
      std::string name = std::move(items.front());
      items.erase(items.begin());
      policy.directive(name).second = std::move(items);
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return policy;
}

// Names match exactly, case included. Use the reference before the next call: adding a directive
// may move the others in memory.
ContentSecurityPolicy::Directive& ContentSecurityPolicy::directive(std::string_view name) {
  const auto found = std::ranges::find(directives_, name, &Directive::first);
  if (found != directives_.end()) return *found;
  return directives_.emplace_back(std::string(name), std::vector<std::string>{});
}

void ContentSecurityPolicy::add_hash_sources(std::span<const HashSource> sources,
                                             const std::function<bool(std::string_view)>& may_modify) {
  // Sorting by kind first means a page without scripts neither asks about script-src nor creates
  // it.
  std::vector<std::string_view> scripts;
  std::vector<std::string_view> styles;
  for (const HashSource& source : sources) {
    (source.kind == HashSource::Kind::Script ? scripts : styles).push_back(source.source);
  }
  if (!scripts.empty() && may_modify("script-src")) add_to(directive("script-src"), scripts);
  if (!styles.empty() && may_modify("style-src")) add_to(directive("style-src"), styles);
}

std::string ContentSecurityPolicy::to_string() const {
  std::string text;
  for (const auto& [name, sources] : directives_) {
    if (!text.empty()) text += "; ";
    text += name;
    for (const std::string& source : sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

}  // namespace tavolo::content
