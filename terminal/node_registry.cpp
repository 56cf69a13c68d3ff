/*
 * Keeps a process-wide set of node addresses, guarded by one mutex, so that a pointer can be
 * looked up without being dereferenced.
 */
#include "terminal/node_registry.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace terminal::node_registry {
namespace {

struct LiveNodes {
  std::mutex mutex;
  std::unordered_set<const void*> nodes;
};

LiveNodes& live_nodes() {
  static LiveNodes* live = new LiveNodes();  // never destroyed: nodes may die during exit
  return *live;
}

}  // namespace

// Adding an address twice keeps one entry and still returns true; false means the set could not
// grow.
bool add(const void* node) {
  LiveNodes& live = live_nodes();
  std::lock_guard lock(live.mutex);
  try {
    live.nodes.insert(node);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void remove(const void* node) {
  LiveNodes& live = live_nodes();
  std::lock_guard lock(live.mutex);
  // Erasing an unknown address does nothing.
  live.nodes.erase(node);
}

bool contains(const void* node) {
  LiveNodes& live = live_nodes();
  std::lock_guard lock(live.mutex);
  return live.nodes.contains(node);
}

}  // namespace terminal::node_registry
