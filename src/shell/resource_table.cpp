// SPDX-License-Identifier: MIT
#include "shell/resource_table.h"

namespace tavolo::shell {

ResourceId ResourceTable::add(WindowId owner, std::shared_ptr<Resource> resource) {
  const ResourceId id = next_id_++;
  entries_.emplace(id, Entry{owner, std::move(resource)});
  return id;
}

std::shared_ptr<Resource> ResourceTable::find(WindowId owner, ResourceId id) const {
  const auto found = entries_.find(id);
  if (found == entries_.end() || found->second.owner != owner) return nullptr;
  return found->second.resource;
}

bool ResourceTable::close(WindowId owner, ResourceId id) {
  const auto found = entries_.find(id);
  if (found == entries_.end() || found->second.owner != owner) return false;
  // Released after the entry is gone: a resource's destructor may look the table up.
  const auto released = std::move(found->second.resource);
  entries_.erase(found);
  return true;
}

void ResourceTable::release_window(WindowId owner) {
  std::vector<std::shared_ptr<Resource>> released;  // destroyed once the table is consistent
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner == owner) {
      released.push_back(std::move(it->second.resource));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tavolo::shell
