/*
 * Reads key contexts and the predicates tested against them, and evaluates and compares those
 * predicates. KeyContext::try_from is lenient and skips what it cannot use, while Predicate::parse
 * gives up at the first error and returns its text. The parser is a pair of mutually recursive
 * functions, predicate_primary for operands and predicate_expr for operators, which pass along the
 * unread text and build the tree bottom up. Evaluation runs over a stack of contexts whose last
 * element is the innermost.
 */
#include "zoda/keymap/context.h"

#include <fmt/core.h>
#include <unicode/uchar.h>

#include <mutex>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "support/log.h"
#include "support/text.h"
#include "zoda/keymap/unicode_internal.h"

namespace zoda::keymap::context {

using Predicate = KeyBindingContextPredicate;

namespace {

using unicode::decode;
using unicode::is_alnum;
using unicode::is_space;
using unicode::malformed;

// Narrower than what a predicate accepts in an identifier: the context text `Pane>Editor` gives
// the two keys `Pane` and `Editor`, with the `>` skipped and reported.
bool context_is_identifier_char(char32_t c) { return is_alnum(c) || c == '_' || c == '-'; }

std::string_view context_skip_space(std::string_view s) {
  while (!s.empty()) {
    auto [c, n] = decode(s);
    if (!is_space(c)) break;
    s.remove_prefix(n);
  }
  return s;
}

// The longest run of characters for which `accept` holds, and the rest.
template <class Accept>
std::pair<std::string_view, std::string_view> context_take_run(std::string_view s, Accept accept) {
  // Counts bytes, not characters, so the cut falls between whole characters. The run is empty when
  // the first character is refused.
  size_t length = 0;
  while (length < s.size()) {
    auto [c, n] = decode(s.substr(length));
    if (!accept(c)) break;
    length += n;
  }
  return {s.substr(0, length), s.substr(length)};
}

// Each distinct context text with a stray character is reported once; a bounded record, since
// scripts may build context texts at will.
void context_report_stray(std::string_view text) {
  static std::mutex mutex;
  static std::unordered_set<std::string> reported;
  std::lock_guard lock(mutex);
  // The size test comes first: once 256 texts are recorded, a new one is neither stored nor
  // reported.
  if (reported.size() >= 256 || !reported.emplace(text).second) return;
  MIRVO_WARN("zoda::keymap::context", "key context {} has characters that are not identifiers; they are skipped",
             support::text::quote(text));
}

// A character as a message shows it between single quotes: '@', '\'', '\n', '\u{301}'.
std::string context_escaped(char32_t c, std::string_view bytes) {
  switch (c) {
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\t': return "'\\t'";
    case '\r': return "'\\r'";
    case '\n': return "'\\n'";
    case '\0': return "'\\0'";
    default: break;
  }
  // Values from `malformed` up carry a raw byte as their offset, printed as two hex digits. They
  // are handled before the ICU calls below, which expect code points.
  if (c >= malformed) return fmt::format("'\\x{:02x}'", static_cast<uint32_t>(c - malformed));
  auto type = u_charType(static_cast<UChar32>(c));
  // Characters that would be invisible or change the message's layout are shown by number.
  // Grapheme extenders are among them because a combining mark would attach itself to the opening
  // quote.
  bool hidden = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE ||
                type == U_PRIVATE_USE_CHAR || type == U_UNASSIGNED || type == U_LINE_SEPARATOR ||
                type == U_PARAGRAPH_SEPARATOR || (type == U_SPACE_SEPARATOR && c != ' ') ||
                u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
  if (hidden) return fmt::format("'\\u{{{:x}}}'", static_cast<uint32_t>(c));
  return "'" + std::string(bytes) + "'";
}

// Needs non-empty text; both callers have ruled out the empty case before they get here.
std::unexpected<std::string> context_unexpected(std::string_view s) {
  auto [c, n] = decode(s);
  return std::unexpected("unexpected character '" + context_escaped(c, s.substr(0, n)) + "'");
}

// What a parse step gives: its value with the text still unread, whose leading white space is
// already skipped, or an error message.
template <class T>
using Parsed = std::expected<std::pair<T, std::string_view>, std::string>;

}  // namespace

// ---- key contexts

KeyContext KeyContext::new_with_defaults() {
  KeyContext context;
  context.set("os", "linux");
  return context;
}

void KeyContext::add(std::string_view identifier) {
  if (!contains(identifier)) entries_.push_back({std::string(identifier), std::nullopt});
}

// The first entry for a key wins: after set("mode", "full"), neither set("mode", "vim") nor
// add("mode") changes it.
void KeyContext::set(std::string_view key, std::string_view value) {
  if (!contains(key)) entries_.push_back({std::string(key), std::string(value)});
}

// Points into the context's own entries, so do not hold it across a change to them. An entry made
// by add is found too, with no value.
const ContextEntry* KeyContext::get(std::string_view key) const {
  for (const ContextEntry& entry : entries_)
    if (entry.key == key) return &entry;
  return nullptr;
}

bool KeyContext::contains(std::string_view key) const { return get(key) != nullptr; }

// Entries already here win over those of the other context. Extending a context with itself adds
// nothing, as each key is found.
void KeyContext::extend(const KeyContext& other) {
  for (const ContextEntry& entry : other.entries_)
    if (!contains(entry.key)) entries_.push_back(entry);
}

// Never fails. `Editor mode = full` gives the bare key `Editor` and `mode` with the value `full`;
// white space around `=` does not matter. A missing key or value beside `=` is kept as empty text,
// so `mode=` sets `mode` to "".
KeyContext KeyContext::try_from(std::string_view text) {
  KeyContext context;
  std::string_view rest = context_skip_space(text);
  while (!rest.empty()) {
    auto [key, after_key] = context_take_run(rest, context_is_identifier_char);
    after_key = context_skip_space(after_key);
    if (key.empty() && !after_key.starts_with('=')) {
      // Neither a key, white space nor `=`: skip the character, so that parsing always ends.
      context_report_stray(text);
      // The key is empty here, so after_key still begins with the stray character itself.
      rest = context_skip_space(after_key.substr(decode(after_key).second));
      continue;
    }
    if (after_key.starts_with('=')) {
      auto [value, after_value] = context_take_run(context_skip_space(after_key.substr(1)), context_is_identifier_char);
      context.set(key, value);
      rest = context_skip_space(after_value);
    } else {
      context.add(key);
      rest = after_key;
    }
  }
  return context;
}

// One flat context, not a stack: it holds os, Workspace, Pane and Editor, the inner os entries
// being dropped as duplicates. `Editor` alone therefore matches it, but `Workspace > Editor` does
// not, since a child predicate needs at least two contexts.
const KeyContext& default_context() {
  static const KeyContext context = [] {
    KeyContext editor = KeyContext::new_with_defaults();
    editor.add("Editor");
    KeyContext pane = KeyContext::new_with_defaults();
    pane.add("Pane");
    pane.extend(editor);
    KeyContext workspace = KeyContext::new_with_defaults();
    workspace.add("Workspace");
    workspace.extend(pane);
    return workspace;
  }();
  return context;
}

// ---- predicates

namespace {

Parsed<Predicate> predicate_expr(std::string_view s, int min_level, int depth);

Parsed<Predicate> predicate_primary(std::string_view s, int depth) {
  if (s.empty()) return std::unexpected(std::string("unexpected end"));
  // Only `(` and `!` raise the depth, so only they are tested. Without the limit, a long run of
  // them would recurse once per character.
  if ((s.front() == '(' || s.front() == '!') && depth >= Predicate::max_depth)
    return std::unexpected(fmt::format("nested deeper than {} levels", Predicate::max_depth));
  if (s.front() == '(') {
    // Brackets start again at level 0, so any operator may stand inside. They leave no node of
    // their own: `a == (b)` is the same as `a == b`.
    auto inner = predicate_expr(context_skip_space(s.substr(1)), 0, depth + 1);
    if (!inner) return inner;
    if (!inner->second.starts_with(')')) return std::unexpected(std::string("expected a ')'"));
    return std::pair{std::move(inner->first), context_skip_space(inner->second.substr(1))};
  }
  if (s.front() == '!') {
    // Level 5 is above every operator, so `!` takes just the next operand: `!a && b` means `(!a)
    // && b`. `!a == b` is an error, because the left side of == is then no identifier.
    auto operand = predicate_expr(context_skip_space(s.substr(1)), 5, depth + 1);
    if (!operand) return operand;
    return std::pair{Predicate::new_not(std::move(operand->first)), operand->second};
  }
  // Since `>` may continue an identifier, the child operator needs white space before it: `Pane
  // >Editor` is a parent and child, while `Pane> Editor` reads the identifier `Pane>` and then
  // fails at `E`.
  auto [c, n] = decode(s);
  std::string_view name;
  if (context_is_identifier_char(c)) {
    // Identifiers may hold > < ? ~ and quotes: "Pane>Editor" is one identifier.
    name = context_take_run(s, [](char32_t d) {
             return is_alnum(d) || (d < 0x80 && std::string_view("\"-<>?_~").find(static_cast<char>(d)) !=
                                                           std::string_view::npos);
           }).first;
  } else if (c < 0x80 && std::string_view("\"<>?~").find(static_cast<char>(c)) != std::string_view::npos) {
    // A name that begins with one of these is that single character, so a binding can test for a
    // key such as `>`. In `<a` the `a` stays unread and parsing fails there.
    name = s.substr(0, 1);
  } else {
    return context_unexpected(s);
  }
  return std::pair{Predicate::identifier(std::string(name)), context_skip_space(s.substr(name.size()))};
}

// Precedence climbing: an operator is taken only if its level is at least min_level. In `a || b &&
// c` the right side of || is read from level 3 and takes `b && c` whole; in `a && b || c` the
// right side of && is read from level 4 and stops at `b`, and the loop then joins the || on the
// outside.
Parsed<Predicate> predicate_expr(std::string_view s, int min_level, int depth) {
  auto first = predicate_primary(s, depth);
  if (!first) return first;
  Predicate left = std::move(first->first);
  s = first->second;
  enum class Op : uint8_t { Child, And, Or, Eq, Neq };
  struct Operator {
    std::string_view text;
    int level;
    Op op;
  };
  // A higher level binds tighter. No operator text here is a prefix of another, so the order of
  // the entries does not matter.
  static constexpr Operator operators[] = {
      {">", 1, Op::Child}, {"&&", 3, Op::And}, {"||", 2, Op::Or}, {"==", 4, Op::Eq}, {"!=", 4, Op::Neq}};
  for (;;) {
    const Operator* found = nullptr;
    for (const Operator& o : operators)
      if (s.starts_with(o.text) && o.level >= min_level) {
        found = &o;
        break;
      }
    // Not an error yet: the rest may be a `)` or a looser operator that an outer call takes.
    // Whoever called decides.
    if (!found) return std::pair{std::move(left), s};
    // Asking for one level more makes equal operators group to the left: `a > b > c` becomes `(a >
    // b) > c`. The depth stays the same because the level rises with each such call, which can
    // nest at most four times before no operator qualifies.
    auto right = predicate_expr(context_skip_space(s.substr(found->text.size())), found->level + 1, depth);
    if (!right) return right;
    s = right->second;
    switch (found->op) {
      case Op::Child: left = Predicate::new_child(std::move(left), std::move(right->first)); break;
      case Op::And: left = Predicate::new_and(std::move(left), std::move(right->first)); break;
      case Op::Or: left = Predicate::new_or(std::move(left), std::move(right->first)); break;
      case Op::Eq:
      case Op::Neq: {
        auto joined = found->op == Op::Eq ? Predicate::new_eq(std::move(left), std::move(right->first))
                                          : Predicate::new_neq(std::move(left), std::move(right->first));
        // Chained comparisons end here: in `a == b == c` the left side is already a comparison,
        // not an identifier.
        if (!joined) return std::unexpected(std::move(joined.error()));
        left = std::move(*joined);
        break;
      }
    }
  }
}

using PredicatePtr = std::unique_ptr<const Predicate>;
PredicatePtr predicate_box(Predicate p) { return std::make_unique<const Predicate>(std::move(p)); }

// The answers of `!` nodes within one evaluation. A negation looks at every prefix of the whole
// stack and so does not depend on the current stack; without this, nested negations would cost
// the stack's length to the power of their depth.
struct PredicateMemo {
  // Node, start and size of the whole stack, and the answer. The keys are addresses, so they mean
  // something only while the tree and the stack stay in place.
  std::vector<std::tuple<const Predicate*, const KeyContext*, size_t, bool>> answers;
};

// `current` is the part of the stack under test and `whole` the one that `!` searches. Identifiers
// and comparisons look only at the last context of `current`. On an empty stack nothing holds, not
// even a negation.
bool predicate_eval(const Predicate& p, std::span<const KeyContext> current, std::span<const KeyContext> whole,
                    PredicateMemo& memo) {
  using Kind = Predicate::Kind;
  if (current.empty()) return false;
  const KeyContext& innermost = current.back();
  switch (p.kind()) {
    case Kind::Identifier: return innermost.contains(p.key());
    case Kind::Equal: {
      const ContextEntry* entry = innermost.get(p.key());
      return entry && entry->value && *entry->value == p.value();
    }
    case Kind::NotEqual: {
      const ContextEntry* entry = innermost.get(p.key());
      // A key that is absent or has no value counts as different, so `mode != full` also holds
      // where no mode is set.
      return !entry || !entry->value || *entry->value != p.value();
    }
    case Kind::Not: {
      for (auto& [node, data, size, answer] : memo.answers)
        if (node == &p && data == whole.data() && size == whole.size()) return answer;
      // `!x` holds only if x holds at no prefix of the whole stack. On [Workspace][Editor],
      // `!Workspace` is false even though the innermost context has no such key.
      bool held = false;
      for (size_t n = 1; n <= whole.size() && !held; ++n)
        held = predicate_eval(*p.left(), whole.first(n), whole, memo);
      memo.answers.emplace_back(&p, whole.data(), whole.size(), !held);
      return !held;
    }
    case Kind::Child:
      // The shortest prefix at which the parent holds fixes the split, and no longer one is tried.
      // Stopping before the full size leaves at least one context for the child.
      for (size_t n = 1; n < current.size(); ++n)
        if (predicate_eval(*p.left(), current.first(n), whole, memo)) {
          // The remainder becomes the child's whole stack too, so a `!` in the child sees only the
          // contexts below the parent. For `Pane > Editor` on [Workspace][Pane][Editor], the split
          // comes after Pane and the child sees [Editor].
          std::span<const KeyContext> rest = current.subspan(n);
          return predicate_eval(*p.right(), rest, rest, memo);
        }
      return false;
    case Kind::And:
      return predicate_eval(*p.left(), current, whole, memo) && predicate_eval(*p.right(), current, whole, memo);
    case Kind::Or:
      return predicate_eval(*p.left(), current, whole, memo) || predicate_eval(*p.right(), current, whole, memo);
  }
  return false;
}

}  // namespace

Predicate::ParseResult Predicate::parse(std::string_view text) {
  // Chains of && and || grow the tree by one level per operator without recursing in the parser;
  // the length bounds them, and with them every recursive walk of the tree.
  if (text.size() > max_length) return std::unexpected(fmt::format("longer than {} bytes", max_length));
  auto parsed = predicate_expr(context_skip_space(text), 0, 0);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Catches text the grammar could not continue with, such as the second word of `a b` or an
  // unmatched `)`.
  if (!parsed->second.empty()) return context_unexpected(parsed->second);
  return std::move(parsed->first);
}

// Takes the name as it is; a name the parser would split or refuse is not rejected here.
Predicate Predicate::identifier(std::string name) { return Predicate(Kind::Identifier, std::move(name), {}, {}, {}); }

// The two operands are used up: their keys become the key and value of a single leaf without
// children.
Predicate::ParseResult Predicate::new_eq(Predicate left, Predicate right) {
  if (left.kind_ != Kind::Identifier || right.kind_ != Kind::Identifier)
    return std::unexpected(std::string("operands of == must be identifiers"));
  return Predicate(Kind::Equal, std::move(left.key_), std::move(right.key_), {}, {});
}

Predicate::ParseResult Predicate::new_neq(Predicate left, Predicate right) {
  if (left.kind_ != Kind::Identifier || right.kind_ != Kind::Identifier)
    return std::unexpected(std::string("operands of != must be identifiers"));
  return Predicate(Kind::NotEqual, std::move(left.key_), std::move(right.key_), {}, {});
}

Predicate Predicate::new_and(Predicate left, Predicate right) {
  return Predicate(Kind::And, {}, {}, predicate_box(std::move(left)), predicate_box(std::move(right)));
}
Predicate Predicate::new_or(Predicate left, Predicate right) {
  return Predicate(Kind::Or, {}, {}, predicate_box(std::move(left)), predicate_box(std::move(right)));
}
Predicate Predicate::new_child(Predicate parent, Predicate child) {
  return Predicate(Kind::Child, {}, {}, predicate_box(std::move(parent)), predicate_box(std::move(child)));
}
// The operand sits in left_ and right_ stays null, which evaluation, clone and equality rely on.
Predicate Predicate::new_not(Predicate operand) {
  return Predicate(Kind::Not, {}, {}, predicate_box(std::move(operand)), {});
}

// Copies the whole tree, since each node owns its children; recursion goes as deep as the tree.
Predicate Predicate::clone() const {
  return Predicate(kind_, key_, value_, left_ ? predicate_box(left_->clone()) : nullptr,
                   right_ ? predicate_box(right_->clone()) : nullptr);
}

bool Predicate::eval_inner(std::span<const KeyContext> current, std::span<const KeyContext> whole) const {
  PredicateMemo memo;
  return predicate_eval(*this, current, whole, memo);
}

// Judges by the shape of the trees, so false can also mean that it could not tell: `a || b` is not
// found to cover `b || a`. `Editor` covers both `Pane > Editor` and `Editor && mode == full`, as a
// child's right side or either side of && is enough.
bool Predicate::is_superset(const Predicate& other) const {
  if (*this == other) return true;
  if (kind_ == Kind::Or && (left_->is_superset(other) || right_->is_superset(other))) return true;
  switch (other.kind_) {
    case Kind::Child: return is_superset(*other.right_);
    case Kind::And: return is_superset(*other.left_) || is_superset(*other.right_);
    default: return false;
  }
}

// Order and grouping count: `a && b` differs from `b && a`. Missing children are equal only to
// missing ones.
bool operator==(const Predicate& a, const Predicate& b) {
  auto same = [](const PredicatePtr& x, const PredicatePtr& y) { return x && y ? *x == *y : !x && !y; };
  return a.kind_ == b.kind_ && a.key_ == b.key_ && a.value_ == b.value_ && same(a.left_, b.left_) &&
         same(a.right_, b.right_);
}

}  // namespace zoda::keymap::context
