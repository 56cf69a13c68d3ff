#pragma once
// The page nodes alive in this process. A page node's address escapes to callers of the C
// interface inside grid references, which outlive the node when the terminal changes; before
// following such an address the interface asks here whether it still names a live node.
// Process-wide and thread-safe: terminals on different threads make and drop nodes.

namespace terminal::node_registry {

// False when memory ran out (the node is then not registered).
bool add(const void* node);
void remove(const void* node);
bool contains(const void* node);

}  // namespace terminal::node_registry
