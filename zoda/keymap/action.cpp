/*
 * Collects action types into a process-wide linked list during static initialization, then turns
 * that list into lookup tables for building actions by name. ZODA_REGISTER_ACTION pushes a static
 * node through register_action; load_registered later walks the nodes and fills one Tables, which
 * the registry's queries read. The tables keep string_views of the text the builders hand over, so
 * that text must outlive the registry, as static constexpr names do. A node pushed after the walk
 * does not show up in a registry already made.
 */
#include "zoda/keymap/action.h"

#include <fmt/core.h>

#include <atomic>
#include <unordered_map>

#include "support/json.h"
#include "zoda/base/error.h"

namespace zoda::action {

namespace {
// Filled by static constructors before `main`; read once the App is made.
std::atomic<const ActionRegistration*> action_registrations{nullptr};
}  // namespace

// The node itself joins the list, not a copy, so it must live as long as the list is read. Push it
// only once: pushing the current head again would make its next point to itself, and the walk
// would never end.
void register_action(ActionRegistration& node) {
  const ActionRegistration* head = action_registrations.load(std::memory_order_relaxed);
  do {
    // A failed exchange reloads head, so next must be set anew on each try. The release order
    // publishes the node's fields to a reader that loads the head with acquire.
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

// The name is not looked up, so an Unbind for an action that nobody registered builds as well.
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

struct ActionRegistry::Tables {
  struct Operations {
    BuildResult (*build)(const support::json::Value& input);
    JsonSchema (*json_schema)();
  };
  // Holds names and aliases alike; an alias carries the same operations as its type's name.
  std::unordered_map<std::string_view, Operations> by_name;
  std::unordered_map<TypeId, std::string_view> names_by_type;
  std::vector<std::string_view> all_names;
  std::unordered_map<std::string_view, std::string_view> aliases;
  // Keyed by the type's own name only, like documentation below: asking with a deprecated alias
  // finds nothing.
  std::unordered_map<std::string_view, std::string_view> deprecations;
  std::unordered_map<std::string_view, std::string_view> documentation;

  static std::optional<std::string_view> find(const std::unordered_map<std::string_view, std::string_view>& map,
                                              std::string_view key) {
    auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
  }
};

ActionRegistry::ActionRegistry(std::unique_ptr<Tables> tables) : tables_(std::move(tables)) {}
// The move operations and destructor are defaulted here because destroying a unique_ptr<Tables>
// needs the complete type, which the header only declares.
ActionRegistry::ActionRegistry(ActionRegistry&&) noexcept = default;
ActionRegistry& ActionRegistry::operator=(ActionRegistry&&) noexcept = default;
ActionRegistry::~ActionRegistry() = default;

ActionRegistry ActionRegistry::load_registered() { return from_registrations(registered_actions()); }

// A type `a::New` with the alias `a::Old` gives two entries in by_name, one in aliases, one in
// names_by_type, and the names `a::Old`, `a::New` in that order.
ActionRegistry ActionRegistry::from_registrations(const ActionRegistration* head) {
  auto t = std::make_unique<Tables>();
  for (const ActionRegistration* node = head; node; node = node->next) {
    MacroActionData data = node->builder();
    Tables::Operations operations{data.build, data.json_schema};
    if (t->by_name.contains(data.name))
      fatal(fmt::format("action with name `{}` already registered (might be registered in a deprecated alias)",
                        data.name));
    t->by_name.emplace(data.name, operations);
    // The type's own name is already in by_name, so an alias equal to it, or listed twice, is
    // caught by the same test as a clash between types.
    for (std::string_view alias : data.deprecated_aliases) {
      if (t->by_name.contains(alias))
        fatal(fmt::format("action with name `{}` (a deprecated alias of `{}`) already registered", alias, data.name));
      t->by_name.emplace(alias, operations);
      t->aliases.emplace(alias, data.name);
      t->all_names.push_back(alias);
    }
    t->names_by_type.insert_or_assign(data.type, data.name);
    t->all_names.push_back(data.name);
    if (data.deprecation_message) t->deprecations.emplace(data.name, *data.deprecation_message);
    if (data.documentation) t->documentation.emplace(data.name, *data.documentation);
  }
  return ActionRegistry(std::move(t));
}

BuildResult ActionRegistry::build_action(std::string_view name, const support::json::Value& input) const {
  auto found = tables_->by_name.find(name);
  if (found == tables_->by_name.end()) return std::unexpected(fmt::format("no action named `{}`", name));
  return found->second.build(input);
}

// An unknown name and a type without a schema both give nullopt; the caller cannot tell them apart
// here.
JsonSchema ActionRegistry::json_schema(std::string_view name) const {
  auto found = tables_->by_name.find(name);
  return found == tables_->by_name.end() ? std::nullopt : found->second.json_schema();
}

std::optional<std::string_view> ActionRegistry::name_for_type(TypeId type) const {
  auto found = tables_->names_by_type.find(type);
  if (found == tables_->names_by_type.end()) return std::nullopt;
  return found->second;
}

size_t ActionRegistry::type_count() const { return tables_->names_by_type.size(); }
const std::vector<std::string_view>& ActionRegistry::all_action_names() const { return tables_->all_names; }
// Gives nullopt for a type's current name as well as for an unknown one.
std::optional<std::string_view> ActionRegistry::alias_target(std::string_view alias) const {
  return Tables::find(tables_->aliases, alias);
}
size_t ActionRegistry::alias_count() const { return tables_->aliases.size(); }
std::optional<std::string_view> ActionRegistry::deprecation_message(std::string_view name) const {
  return Tables::find(tables_->deprecations, name);
}
size_t ActionRegistry::deprecation_count() const { return tables_->deprecations.size(); }
std::optional<std::string_view> ActionRegistry::documentation(std::string_view name) const {
  return Tables::find(tables_->documentation, name);
}
size_t ActionRegistry::documentation_count() const { return tables_->documentation.size(); }

}  // namespace zoda::action
