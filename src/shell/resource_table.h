// SPDX-License-Identifier: MIT
// What the shell keeps for pages between calls (images, menus), each under a number that is
// unique in this process and never handed out again. A resource belongs to the window whose
// page made it: only calls from that window reach it, and the window's end releases it.
// Pure bookkeeping; main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "shell/app.h"

namespace tavolo::shell {

using ResourceId = uint64_t;

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  ResourceId add(WindowId owner, std::shared_ptr<Resource> resource);

  // The resource of that window with that id and type; nullptr for any other.
  template <typename T>
  std::shared_ptr<T> get(WindowId owner, ResourceId id) const {
    return std::dynamic_pointer_cast<T>(find(owner, id));
  }
  // Releases it; false when the window has no resource with that id.
  bool close(WindowId owner, ResourceId id);
  // Releases every resource of the window.
  void release_window(WindowId owner);

 private:
  struct Entry {
    WindowId owner;
    std::shared_ptr<Resource> resource;
  };
  std::shared_ptr<Resource> find(WindowId owner, ResourceId id) const;

  std::map<ResourceId, Entry> entries_;
  ResourceId next_id_ = 1;
};

}  // namespace tavolo::shell
