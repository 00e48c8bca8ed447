// SPDX-License-Identifier: MIT
#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tavolo {
namespace {

// The texts are the C library's English messages and the numbers are Linux's errno values, so the
// expectations depend on an untranslated locale.
TEST(OsErrorText, IsTheSystemTextThenTheNumber) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {ENOSPC, "No space left on device (os error 28)"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(os_error_text(error), text);
}

}  // namespace
}  // namespace tavolo
