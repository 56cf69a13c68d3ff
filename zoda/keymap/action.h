// Actions: named command values. Key bindings carry one, key dispatch delivers it along the
// focus path, elements and the App listen for them by type, menus show and run them.
//
// An action type derives from `ActionBase<Self>`, names itself (`static constexpr
// std::string_view action_name = "input::Copy";`), compares with ==, and registers itself
// before `main` with ZODA_REGISTER_ACTION(Type) in one .cpp file:
//
//   ZODA_UNIT_ACTION(Quit, "mirvo::Quit")   // a unit action: no data, built from any JSON value
//   ZODA_REGISTER_ACTION(Quit)
//
// A type with data may define `static BuildResult build(const support::json::Value&)`,
// `static std::optional<support::json::Value> json_schema()` and `static constexpr
// std::string_view documentation`; without `build` it cannot be built from JSON.
// `ActionRegistry` gathers the registrations once, when the App is made.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/base/type_tag.h"

namespace support::json {
class Value;
}

namespace zoda::action {

class Action {
 public:
  virtual ~Action() = default;
  // Equal for two actions exactly when they are of the same type.
  virtual TypeId action_type() const = 0;
  virtual std::unique_ptr<Action> boxed_clone() const = 0;
  // The other is of the same type and holds equal data.
  virtual bool partial_eq(const Action& other) const = 0;
  // The type's fixed name ("input::Copy").
  virtual std::string_view name() const = 0;

  template <class A>
  const A* downcast() const {
    return action_type() == type_id<A>() ? &static_cast<const A&>(*this) : nullptr;
  }

 protected:
  Action() = default;
  Action(const Action&) = default;
  Action& operator=(const Action&) = default;
};

using BoxedAction = std::unique_ptr<Action>;
using BuildResult = std::expected<BoxedAction, std::string>;
using JsonSchema = std::optional<support::json::Value>;

// The operations of an action type: the Action interface through its own operators.
template <class Self>
class ActionBase : public Action {
 public:
  TypeId action_type() const override { return type_id<Self>(); }
  BoxedAction boxed_clone() const override { return std::make_unique<Self>(static_cast<const Self&>(*this)); }
  bool partial_eq(const Action& other) const override {
    const Self* same = other.downcast<Self>();
    return same && *same == static_cast<const Self&>(*this);
  }
  std::string_view name() const override { return Self::action_name; }
  // Lets an action type default its == over its own data.
  friend bool operator==(const ActionBase&, const ActionBase&) { return true; }
};

// What an action type tells the registry about itself.
struct MacroActionData {
  std::string_view name;
  TypeId type;
  BuildResult (*build)(const support::json::Value& input);
  JsonSchema (*json_schema)();
  std::span<const std::string_view> deprecated_aliases;
  std::optional<std::string_view> deprecation_message;
  std::optional<std::string_view> documentation;
};
using MacroActionBuilder = MacroActionData (*)();

// One node of the registration list; linked in before `main` by ZODA_REGISTER_ACTION.
struct ActionRegistration {
  MacroActionBuilder builder;
  const ActionRegistration* next = nullptr;
};

// Pushes the node at the head of the process's lock-free registration list.
void register_action(ActionRegistration& node);
// The most recently registered node first.
const ActionRegistration* registered_actions();

namespace detail {
[[nodiscard]] std::unexpected<std::string> cannot_build(std::string_view name);  // "<name> cannot be built from JSON"
JsonSchema no_schema();
}  // namespace detail

template <class A>
BuildResult build_action_from_json(const support::json::Value& input) {
  if constexpr (requires { A::build(input); }) return A::build(input);
  else return detail::cannot_build(A::action_name);
}

template <class A>
MacroActionData macro_action_data() {
  MacroActionData data{A::action_name, type_id<A>(), &build_action_from_json<A>, &detail::no_schema, {}, {}, {}};
  if constexpr (requires { A::json_schema(); }) data.json_schema = &A::json_schema;
  if constexpr (requires { A::deprecated_aliases; }) data.deprecated_aliases = A::deprecated_aliases;
  if constexpr (requires { A::deprecation_message; }) data.deprecation_message = A::deprecation_message;
  if constexpr (requires { A::documentation; }) data.documentation = A::documentation;
  return data;
}

// Disables the bindings it shadows: a later binding of the same keystrokes whose context covers
// theirs.
struct NoAction final : ActionBase<NoAction> {
  static constexpr std::string_view action_name = "vav::NoAction";
  static constexpr std::string_view documentation =
      "Action with special handling which unbinds the keybinding this is associated with,\n"
      "if it is the highest precedence match.";
  static BuildResult build(const support::json::Value& input);
  friend bool operator==(const NoAction&, const NoAction&) { return true; }
};

// Disables earlier bindings of the same keystrokes that dispatch the named action.
struct Unbind final : ActionBase<Unbind> {
  static constexpr std::string_view action_name = "vav::Unbind";
  static constexpr std::string_view documentation =
      "Action with special handling which unbinds later bindings for the same keystrokes when they\n"
      "dispatch the named action, regardless of that action's context.\n"
      "\n"
      "In keymap JSON this is written as:\n"
      "\n"
      "`[\"vav::Unbind\", \"editor::NewLine\"]`";
  explicit Unbind(std::string action_name_) : unbound(std::move(action_name_)) {}
  // The JSON value must be a string: the name of the action to unbind.
  static BuildResult build(const support::json::Value& input);
  static JsonSchema json_schema();
  friend bool operator==(const Unbind& a, const Unbind& b) { return a.unbound == b.unbound; }

  std::string unbound;  // the action name whose bindings go
};

bool is_no_action(const Action& action);
bool is_unbind(const Action& action);

// Every action type of the program, gathered once from the registration list.
class ActionRegistry {
 public:
  // The registry of every type registered in this process.
  static ActionRegistry load_registered();
  // Walks a registration list from its head; a name or alias registered twice is fatal.
  static ActionRegistry from_registrations(const ActionRegistration* head);

  ActionRegistry(ActionRegistry&&) noexcept;
  ActionRegistry& operator=(ActionRegistry&&) noexcept;
  ~ActionRegistry();

  // Builds the action of that name (or deprecated alias) from a JSON value.
  BuildResult build_action(std::string_view name, const support::json::Value& input) const;
  JsonSchema json_schema(std::string_view name) const;
  std::optional<std::string_view> name_for_type(TypeId type) const;
  size_t type_count() const;
  // Every name and alias in the order entered: a type's aliases stand before its name.
  const std::vector<std::string_view>& all_action_names() const;
  // The name of the type that declares the deprecated alias.
  std::optional<std::string_view> alias_target(std::string_view alias) const;
  size_t alias_count() const;
  std::optional<std::string_view> deprecation_message(std::string_view name) const;
  size_t deprecation_count() const;
  std::optional<std::string_view> documentation(std::string_view name) const;
  size_t documentation_count() const;

 private:
  struct Tables;
  explicit ActionRegistry(std::unique_ptr<Tables> tables);
  std::unique_ptr<Tables> tables_;
};

}  // namespace zoda::action

#define ZODA_ACTION_CONCAT_INNER(a, b) a##b
#define ZODA_ACTION_CONCAT(a, b) ZODA_ACTION_CONCAT_INNER(a, b)

// A unit action type: no data, equal to every value of its type, built from any JSON value.
#define ZODA_UNIT_ACTION(Type, name_text)                                                      \
  struct Type final : ::zoda::action::ActionBase<Type> {                                       \
    static constexpr std::string_view action_name = name_text;                                 \
    static ::zoda::action::BuildResult build(const ::support::json::Value&) {                  \
      return std::make_unique<Type>();                                                         \
    }                                                                                          \
    friend bool operator==(const Type&, const Type&) { return true; }                          \
  }

// Registers the action type before `main` runs. Use once per type, at namespace scope in a .cpp
// file that the program links (a static library drops object files nothing refers to).
#define ZODA_REGISTER_ACTION(Type) ZODA_REGISTER_ACTION_AS(Type, ZODA_ACTION_CONCAT(zoda_action_node_, __COUNTER__))
#define ZODA_REGISTER_ACTION_AS(Type, node)                                                    \
  namespace {                                                                                  \
  ::zoda::action::ActionRegistration node{&::zoda::action::macro_action_data<Type>};           \
  [[maybe_unused]] const bool ZODA_ACTION_CONCAT(node, _linked) =                              \
      (::zoda::action::register_action(node), true);                                           \
  }

namespace zoda {
using action::Action;
using action::ActionRegistry;
using action::BoxedAction;
using action::NoAction;
using action::Unbind;
}  // namespace zoda
