// The order in which agent.next and agent.prev step through agents: the order a mod that lists
// agents last said it shows them in (setAgentOrder), held for the UI thread in memory only.
#pragma once

#include <string>
#include <vector>

namespace mirvo_app::mods {

// Replaces the stored order whole; an empty list goes back to the model's order.
void set_agent_order(std::vector<std::string> addresses);
// The stored order as the mod gave it.
const std::vector<std::string>& stored_agent_order();

// `addresses` (in model order) in navigation order: first those the stored order names, in its
// order, then the rest in model order; each address once. Stored addresses that are not given
// are passed over.
std::vector<std::string> agent_order(const std::vector<std::string>& addresses);

}  // namespace mirvo_app::mods
