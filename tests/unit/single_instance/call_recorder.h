// SPDX-License-Identifier: MIT
// Collects the hand-overs a name owner receives, from its bus worker thread.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "single_instance/name_owner.h"

namespace tavolo::testing {

struct ReceivedCall {
  std::vector<std::string> argv;
  std::string cwd;
  std::thread::id thread;
};

class CallRecorder {
 public:
  single_instance::CallHandler handler() {
    return [this](std::vector<std::string> argv, std::string cwd) {
      std::scoped_lock lock(mutex_);
      calls_.push_back({std::move(argv), std::move(cwd), std::this_thread::get_id()});
    };
  }
  std::vector<ReceivedCall> calls() {
    std::scoped_lock lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<ReceivedCall> calls_;
};

}  // namespace tavolo::testing
