// SPDX-License-Identifier: MIT
// A command group built from a table of named handlers, and the argument readers every
// group shares. Argument errors come back as sentences the calling page can read.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

using CommandHandler = std::function<Result<Json>(const Json& args, const CallContext& call)>;

class CommandTable : public CommandGroup {
 public:
  explicit CommandTable(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handles(std::string_view command) const override { return handlers_.contains(command); }
  std::vector<std::string_view> commands() const override {
    std::vector<std::string_view> names;
    for (const auto& [name, handler] : handlers_) names.push_back(name);
    return names;
  }
  Result<Json> handle(std::string_view command, const Json& args, const CallContext& call) override {
    const auto found = handlers_.find(command);
    if (found == handlers_.end()) return fail("Command " + std::string(command) + " not found");
    if (!args.is_object()) return fail("the arguments of a command are a JSON object");
    return found->second(args, call);
  }

 protected:
  void add(std::string command, CommandHandler handler) {
    handlers_.emplace(std::move(command), std::move(handler));
  }

 private:
  std::string name_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// A required text argument.
inline Result<std::string> text_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string())
    return fail(std::string("argument '") + name + "' must be a string");
  return args[name].get<std::string>();
}

// An optional text argument: absent or null gives nullopt.
inline Result<std::optional<std::string>> optional_text_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || args[name].is_null()) return std::optional<std::string>{};
  if (!args[name].is_string()) return fail(std::string("argument '") + name + "' must be a string");
  return std::optional<std::string>(args[name].get<std::string>());
}

// A required true/false argument.
inline Result<bool> bool_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_boolean())
    return fail(std::string("argument '") + name + "' must be true or false");
  return args[name].get<bool>();
}

// A required number argument.
inline Result<double> number_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_number())
    return fail(std::string("argument '") + name + "' must be a number");
  return args[name].get<double>();
}

}  // namespace tavolo::shell::commands
