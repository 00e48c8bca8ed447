// SPDX-License-Identifier: MIT
// Errors as values: a sentence a user can act on. GError stops at the C boundary.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tavolo {

struct Failure {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Failure>;

inline std::unexpected<Failure> fail(std::string message) {
  return std::unexpected(Failure{std::move(message)});
}

namespace detail {
// The value moved out, so that TAVOLO_TRY yields a value and never a reference into its own scope.
template <typename T>
T take_value(Result<T>&& result) {
  return std::move(*result);
}
inline void take_value(Result<void>&&) {}
}  // namespace detail

}  // namespace tavolo

// The value of a Result, or a return of its failure from the enclosing function:
//   const auto text = TAVOLO_TRY(text_arg(args, "text"));
//   TAVOLO_TRY(resources.close(call, args));   // a Result<void>
// A GNU statement expression (GCC and Clang): the early return needs a macro, and this one
// keeps the value an expression.
#define TAVOLO_TRY(...)                                                                     \
  ({                                                                                        \
    auto tavolo_try_result_ = (__VA_ARGS__);                                                \
    if (!tavolo_try_result_) return std::unexpected(std::move(tavolo_try_result_).error()); \
    ::tavolo::detail::take_value(std::move(tavolo_try_result_));                            \
  })
