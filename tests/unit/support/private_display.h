// SPDX-License-Identifier: MIT
// An X server of the test program's own (Xvfb on a display it picks itself), started before
// the first test and ended after the last, with GTK initialised on it. For tests with
// windows or views: a unit test never uses the desktop it happens to run on, and ctest runs
// without one.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "base/glib_owners.h"

namespace tavolo::testing {

class PrivateDisplay : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  GObjectPtr<GSubprocess> server_;
};

}  // namespace tavolo::testing
