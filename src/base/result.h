// SPDX-License-Identifier: MIT
// Errors as values: a sentence a user can act on. GError stops at the C boundary.
#pragma once

#include <expected>
#include <string>

namespace tavolo {

struct Failure {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Failure>;

inline std::unexpected<Failure> fail(std::string message) {
  return std::unexpected(Failure{std::move(message)});
}

}  // namespace tavolo
