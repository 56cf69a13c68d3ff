#include "terminal/page/node_registry.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace terminal::node_registry {
namespace {

// A sorted array: a page is made every few hundred rows of output, and once the array has
// grown to the number of live pages, making and dropping pages allocates nothing more.
struct LiveNodes {
  std::mutex mutex;
  std::vector<const void*> nodes;
};

LiveNodes& live_nodes() {
  static LiveNodes* live = new LiveNodes();  // never destroyed: nodes may die during exit
  return *live;
}

}  // namespace

bool add(const void* node) {
  LiveNodes& live = live_nodes();
  std::lock_guard lock(live.mutex);
  auto at = std::lower_bound(live.nodes.begin(), live.nodes.end(), node);
  if (at != live.nodes.end() && *at == node) return true;
  try {
    live.nodes.insert(at, node);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void remove(const void* node) {
  LiveNodes& live = live_nodes();
  std::lock_guard lock(live.mutex);
  auto at = std::lower_bound(live.nodes.begin(), live.nodes.end(), node);
  if (at != live.nodes.end() && *at == node) live.nodes.erase(at);
}

bool contains(const void* node) {
  LiveNodes& live = live_nodes();
  std::lock_guard lock(live.mutex);
  return std::binary_search(live.nodes.begin(), live.nodes.end(), node);
}

}  // namespace terminal::node_registry
