/*
 * Keeps one preferred order per thread and merges it with the addresses given at each call, so
 * stored entries may be stale or repeated without harm.
 */
#include "src/mods/agent_order.h"

#include <string_view>
#include <unordered_set>

namespace mirvo_app::mods {

namespace {

std::vector<std::string>& agent_order_list() {
  thread_local std::vector<std::string> order;
  return order;
}

}  // namespace

void set_agent_order(std::vector<std::string> addresses) { agent_order_list() = std::move(addresses); }

const std::vector<std::string>& stored_agent_order() { return agent_order_list(); }

std::vector<std::string> agent_order(const std::vector<std::string>& addresses) {
  // Both sets hold views into strings owned by the caller or the stored list, neither of which
  // changes during the call.
  const std::unordered_set<std::string_view> given(addresses.begin(), addresses.end());
  std::unordered_set<std::string_view> taken;
  std::vector<std::string> out;
  out.reserve(addresses.size());
  auto take = [&](const std::string& address) {
    // insert reports false for an address already taken, which drops repeats.
    if (given.contains(address) && taken.insert(address).second) out.push_back(address);
  };
  for (const std::string& address : agent_order_list()) take(address);
  for (const std::string& address : addresses) take(address);
  return out;
}

}  // namespace mirvo_app::mods
