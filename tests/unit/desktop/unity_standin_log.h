// SPDX-License-Identifier: MIT
// A fixture for tests that drive the stand-in launcher library: a fresh folder per test, the
// stand-in told to write every call it gets into a file there, and the calls read back.
// The launcher tests of the desktop layer and of the window group share it.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class UnityStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* directory = g_dir_make_tmp("tavolo-launcher-XXXXXX", nullptr);
    directory_ = directory;
    g_free(directory);
    log_ = directory_ + "/calls";
    setenv("TAVOLO_UNITY_STANDIN_LOG", log_.c_str(), 1);
    unsetenv("TAVOLO_UNITY_STANDIN_RUNNING");
  }
  void TearDown() override {
    unsetenv("TAVOLO_UNITY_STANDIN_LOG");
    unsetenv("TAVOLO_UNITY_STANDIN_RUNNING");
    unlink(log_.c_str());
    unlink((directory_ + "/libunity.so.4").c_str());  // a library a test placed there
    rmdir(directory_.c_str());
  }
  // The calls the stand-in recorded since the last look.
  std::string take_calls() {
    std::ifstream in(log_);
    std::stringstream calls;
    calls << in.rdbuf();
    unlink(log_.c_str());
    return calls.str();
  }

  std::string directory_;
  std::string log_;
};
