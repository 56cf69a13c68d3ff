// Key contexts and the predicates bindings are limited by.
//
// Elements that take keyboard input tag their place in the element tree with a `KeyContext`
// ("Terminal", "Input", "Editor mode=full"); the contexts on the path from the window's root to
// the focused element form a stack, outermost first. A binding may carry a
// `KeyBindingContextPredicate` ("Input && !multiline", "Workspace > Editor") and applies only
// where it holds for that stack.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zoda::keymap::context {

// An identifier (`value` absent) or a key-value pair.
struct ContextEntry {
  std::string key;
  std::optional<std::string> value;
  friend bool operator==(const ContextEntry&, const ContextEntry&) = default;
};

// Entries in insertion order; no two share a key (the first one stays).
class KeyContext {
 public:
  // The pair os=linux.
  static KeyContext new_with_defaults();
  // Reads the text form: identifiers and `key=value` pairs separated by white space
  // ("Editor mode = full os=linux"). Never fails; a character that can start neither a key nor
  // white space nor `=` is skipped (logged once per distinct text).
  static KeyContext try_from(std::string_view text);

  // An identifier entry, the text taken whole, unless an entry with that key exists.
  void add(std::string_view identifier);
  // A pair, unless an entry with that key exists.
  void set(std::string_view key, std::string_view value);
  bool contains(std::string_view key) const;
  // The entry with that key, if any.
  const ContextEntry* get(std::string_view key) const;
  // Appends the other context's entries whose keys are not here yet, in its order.
  void extend(const KeyContext& other);
  bool is_empty() const { return entries_.empty(); }
  const std::vector<ContextEntry>& entries() const { return entries_; }
  friend bool operator==(const KeyContext&, const KeyContext&) = default;

 private:
  std::vector<ContextEntry> entries_;
};

// The stack the menu builder evaluates predicates against when it picks a key equivalent:
// os=linux, Workspace, Pane, Editor. Built once.
const KeyContext& default_context();

class KeyBindingContextPredicate {
 public:
  enum class Kind : uint8_t { Identifier, Equal, NotEqual, Child, Not, And, Or };
  using Ptr = std::unique_ptr<const KeyBindingContextPredicate>;
  using ParseResult = std::expected<KeyBindingContextPredicate, std::string>;

  // Outside text is bounded so that no key file can exhaust the stack: longer than
  // `max_length` bytes, or parentheses and negations nested deeper than `max_depth`, is refused.
  static constexpr size_t max_length = 1024;
  static constexpr int max_depth = 32;

  // Precedence, loosest first: `>`, `||`, `&&`, `==` and `!=`, prefix `!`; binary operators
  // associate to the left. The errors: "unexpected end", "expected a ')'",
  // "unexpected character ''@''", "operands of == must be identifiers",
  // "operands of != must be identifiers", "longer than 1024 bytes", "nested deeper than 32 levels".
  static ParseResult parse(std::string_view text);

  static KeyBindingContextPredicate identifier(std::string name);
  static ParseResult new_eq(KeyBindingContextPredicate left, KeyBindingContextPredicate right);
  static ParseResult new_neq(KeyBindingContextPredicate left, KeyBindingContextPredicate right);
  static KeyBindingContextPredicate new_and(KeyBindingContextPredicate left, KeyBindingContextPredicate right);
  static KeyBindingContextPredicate new_or(KeyBindingContextPredicate left, KeyBindingContextPredicate right);
  static KeyBindingContextPredicate new_child(KeyBindingContextPredicate parent, KeyBindingContextPredicate child);
  static KeyBindingContextPredicate new_not(KeyBindingContextPredicate operand);

  KeyBindingContextPredicate(KeyBindingContextPredicate&&) noexcept = default;
  KeyBindingContextPredicate& operator=(KeyBindingContextPredicate&&) noexcept = default;
  KeyBindingContextPredicate clone() const;

  Kind kind() const { return kind_; }
  // Identifier: the name; Equal, NotEqual: the key and the value.
  const std::string& key() const { return key_; }
  const std::string& value() const { return value_; }
  // Child: parent and child; And, Or: left and right; Not: left only.
  const KeyBindingContextPredicate* left() const { return left_.get(); }
  const KeyBindingContextPredicate* right() const { return right_.get(); }

  // Whether the predicate holds for the stack (outermost context first).
  bool eval(std::span<const KeyContext> stack) const { return eval_inner(stack, stack); }
  // The same with the current stack (a prefix, or the rest below a parent) and the whole stack
  // apart: `!` looks at every prefix of the whole stack.
  bool eval_inner(std::span<const KeyContext> current, std::span<const KeyContext> whole) const;
  // Whether this predicate matches every stack `other` matches, as far as the structure shows.
  bool is_superset(const KeyBindingContextPredicate& other) const;

  friend bool operator==(const KeyBindingContextPredicate& a, const KeyBindingContextPredicate& b);

 private:
  KeyBindingContextPredicate(Kind kind, std::string key, std::string value, Ptr left, Ptr right)
      : kind_(kind), key_(std::move(key)), value_(std::move(value)), left_(std::move(left)), right_(std::move(right)) {}

  Kind kind_;
  std::string key_;
  std::string value_;
  Ptr left_;
  Ptr right_;
};

}  // namespace zoda::keymap::context

namespace zoda {
using keymap::context::ContextEntry;
using keymap::context::KeyBindingContextPredicate;
using keymap::context::KeyContext;
}  // namespace zoda
