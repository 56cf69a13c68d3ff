/*
 * Gathers action types in a linked list and turns that list into a registry that builds actions by
 * name. register_action puts nodes on the list, and from_registrations walks it, asking each
 * node's builder for the names and functions to store. A registry is filled once from the list, so
 * a node registered later is not in it.
 */
#include "zoda/action.h"

#include <fmt/core.h>

#include <atomic>

#include "support/json.h"
#include "zoda/error.h"

namespace zoda::action {

namespace {
// Filled by static constructors before `main`; read once the App is made.
std::atomic<const ActionRegistration*> action_registrations{nullptr};
}  // namespace

// Pushes the node on the front, so the list runs from the last registered to the first. The node
// itself is linked, not a copy: it must outlive every walk, and adding it twice would close the
// list into a loop.
void register_action(ActionRegistration& node) {
  const ActionRegistration* head = action_registrations.load(std::memory_order_relaxed);
  do {
    // A failed exchange loads the current head into `head`, so the link is set anew on each try.
    // The release order makes it visible to the acquire load in registered_actions().
    node.next = head;
  } while (!action_registrations.compare_exchange_weak(head, &node, std::memory_order_release,
                                                       std::memory_order_relaxed));
}

const ActionRegistration* registered_actions() { return action_registrations.load(std::memory_order_acquire); }

std::unexpected<std::string> detail::cannot_build(std::string_view name) {
  return std::unexpected(std::string(name) + " cannot be built from JSON");
}

JsonSchema detail::no_schema() { return std::nullopt; }

BuildResult NoAction::build(const support::json::Value&) { return std::make_unique<NoAction>(); }

// Takes a bare JSON string as the name; any other kind of value gives an error.
BuildResult Unbind::build(const support::json::Value& input) {
  const std::string* name = input.as_string();
  if (!name) return std::unexpected(support::json::invalid_type(input, "a string").message);
  return std::make_unique<Unbind>(*name);
}

JsonSchema Unbind::json_schema() {
  support::json::Value schema = support::json::Value::object();
  schema.set("type", "string");
  schema.set("description", documentation);
  return schema;
}

bool is_no_action(const Action& action) { return action.action_type() == type_id<NoAction>(); }
bool is_unbind(const Action& action) { return action.action_type() == type_id<Unbind>(); }

ZODA_REGISTER_ACTION(NoAction)
ZODA_REGISTER_ACTION(Unbind)

ActionRegistry ActionRegistry::load_registered() { return from_registrations(registered_actions()); }

// Names and aliases share one map, so a clash between any two of them is fatal.
ActionRegistry ActionRegistry::from_registrations(const ActionRegistration* head) {
  ActionRegistry registry;
  for (const ActionRegistration* node = head; node; node = node->next) {
    MacroActionData data = node->builder();
    Operations operations{data.build, data.json_schema};
    if (registry.by_name_.contains(data.name))
      fatal(fmt::format("action with name `{}` already registered (might be registered in a deprecated alias)",
                        data.name));
    registry.by_name_.emplace(data.name, operations);
    for (std::string_view alias : data.deprecated_aliases) {
      if (registry.by_name_.contains(alias))
        fatal(fmt::format("action with name `{}` (a deprecated alias of `{}`) already registered", alias, data.name));
      // An alias gets the same operations as the main name and so builds the same action; aliases_
      // leads back to the main name.
      registry.by_name_.emplace(alias, operations);
      registry.aliases_.emplace(alias, data.name);
      registry.all_names_.push_back(alias);
    }
    // Holds main names only, so name_for_type never answers with an alias. If two nodes share a
    // type, the one walked last wins, which is the one registered first.
    registry.names_by_type_.insert_or_assign(data.type, data.name);
    registry.all_names_.push_back(data.name);
    if (data.deprecation_message) registry.deprecations_.emplace(data.name, *data.deprecation_message);
    if (data.documentation) registry.documentation_.emplace(data.name, *data.documentation);
  }
  return registry;
}

BuildResult ActionRegistry::build_action(std::string_view name, const support::json::Value& input) const {
  auto found = by_name_.find(name);
  if (found == by_name_.end()) return std::unexpected(fmt::format("no action named `{}`", name));
  return found->second.build(input);
}

// Gives nullopt both for an unknown name and for an action without a schema.
JsonSchema ActionRegistry::json_schema(std::string_view name) const {
  auto found = by_name_.find(name);
  return found == by_name_.end() ? std::nullopt : found->second.json_schema();
}

std::optional<std::string_view> ActionRegistry::name_for_type(TypeId type) const {
  auto found = names_by_type_.find(type);
  if (found == names_by_type_.end()) return std::nullopt;
  return found->second;
}

}  // namespace zoda::action
