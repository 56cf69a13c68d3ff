#include "src/keys/keymap.h"

#include "support/text.h"

#include <fmt/core.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>

namespace mirvo_app::keys {

namespace {

// The code point at the start of `s` and its length in bytes; a malformed byte counts as itself.
std::pair<char32_t, size_t> keymap_decode(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(0);
  size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (length <= 1 || length > s.size()) return {c, 1};
  char32_t cp = c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {c, 1};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return {cp, length};
}

bool keymap_is_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool keymap_is_alnum(char32_t c) {
  auto type = u_charType(static_cast<UChar32>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
         type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view keymap_skip_space(std::string_view s) {
  while (!s.empty()) {
    auto [c, n] = keymap_decode(s);
    if (!keymap_is_space(c)) break;
    s.remove_prefix(n);
  }
  return s;
}

std::string keymap_ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A character as a message shows it between single quotes: '@', '\'', '\n', '\u{301}'.
std::string keymap_escaped(char32_t c, std::string_view bytes) {
  switch (c) {
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\t': return "'\\t'";
    case '\r': return "'\\r'";
    case '\n': return "'\\n'";
    case '\0': return "'\\0'";
  }
  auto type = u_charType(static_cast<UChar32>(c));
  bool hidden = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE || type == U_PRIVATE_USE_CHAR ||
                type == U_UNASSIGNED || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
                (type == U_SPACE_SEPARATOR && c != ' ') ||
                u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
  if (hidden) return fmt::format("'\\u{{{:x}}}'", static_cast<uint32_t>(c));
  return "'" + std::string(bytes) + "'";
}

std::string keymap_unexpected(std::string_view s) {
  auto [c, n] = keymap_decode(s);
  return "unexpected character '" + keymap_escaped(c, s.substr(0, n)) + "'";
}

using PredicatePtr = std::unique_ptr<const Predicate>;
template <class T>
using Parsed = std::expected<std::pair<T, std::string_view>, std::string>;

PredicatePtr keymap_node(Predicate::Kind kind, PredicatePtr left, PredicatePtr right) {
  auto p = std::make_unique<Predicate>();
  p->kind = kind;
  p->left = std::move(left);
  p->right = std::move(right);
  return p;
}

Parsed<PredicatePtr> keymap_expr(std::string_view s, int min_level, int depth);

// Each parenthesis and negation is one level deeper; the parser recurses once per level.
std::unexpected<std::string> keymap_too_deep() {
  return std::unexpected(fmt::format("nested deeper than {} levels", Predicate::max_depth));
}

Parsed<PredicatePtr> keymap_primary(std::string_view s, int depth) {
  if (s.empty()) return std::unexpected(std::string("unexpected end"));
  if ((s.front() == '(' || s.front() == '!') && depth >= Predicate::max_depth) return keymap_too_deep();
  if (s.front() == '(') {
    auto inner = keymap_expr(keymap_skip_space(s.substr(1)), 0, depth + 1);
    if (!inner) return inner;
    std::string_view rest = inner->second;
    if (!rest.starts_with(')')) return std::unexpected(std::string("expected a ')'"));
    return std::pair{std::move(inner->first), keymap_skip_space(rest.substr(1))};
  }
  if (s.front() == '!') {
    auto operand = keymap_expr(keymap_skip_space(s.substr(1)), 5, depth + 1);
    if (!operand) return operand;
    return std::pair{keymap_node(Predicate::Kind::Not, std::move(operand->first), nullptr), operand->second};
  }
  auto [c, n] = keymap_decode(s);
  size_t length = 0;
  if (keymap_is_alnum(c) || c == '_' || c == '-') {
    // Identifiers may hold > < ? ~ and quotes: "Pane>Editor" is one identifier.
    while (length < s.size()) {
      auto [d, m] = keymap_decode(s.substr(length));
      bool mark = d < 0x80 && std::string_view("\"-<>?_~").find(static_cast<char>(d)) != std::string_view::npos;
      if (!mark && !keymap_is_alnum(d)) break;
      length += m;
    }
  } else if (c < 0x80 && std::string_view("\"<>?~").find(static_cast<char>(c)) != std::string_view::npos) {
    length = 1;
  } else {
    return std::unexpected(keymap_unexpected(s));
  }
  auto p = std::make_unique<Predicate>();
  p->key = std::string(s.substr(0, length));
  return std::pair{PredicatePtr(std::move(p)), keymap_skip_space(s.substr(length))};
}

Parsed<PredicatePtr> keymap_expr(std::string_view s, int min_level, int depth) {
  auto lhs = keymap_primary(s, depth);
  if (!lhs) return lhs;
  PredicatePtr left = std::move(lhs->first);
  s = lhs->second;
  struct Operator {
    std::string_view text;
    int level;
    Predicate::Kind kind;
  };
  static constexpr Operator operators[] = {{">", 1, Predicate::Kind::Child},
                                           {"&&", 3, Predicate::Kind::And},
                                           {"||", 2, Predicate::Kind::Or},
                                           {"==", 4, Predicate::Kind::Equal},
                                           {"!=", 4, Predicate::Kind::NotEqual}};
  for (;;) {
    const Operator* op = nullptr;
    for (const Operator& o : operators)
      if (s.starts_with(o.text) && o.level >= min_level) {
        op = &o;
        break;
      }
    if (!op) return std::pair{std::move(left), s};
    auto rhs = keymap_expr(keymap_skip_space(s.substr(op->text.size())), op->level + 1, depth);
    if (!rhs) return rhs;
    s = rhs->second;
    if (op->kind == Predicate::Kind::Equal || op->kind == Predicate::Kind::NotEqual) {
      const Predicate& r = *rhs->first;
      if (left->kind != Predicate::Kind::Identifier || r.kind != Predicate::Kind::Identifier)
        return std::unexpected(fmt::format("operands of {} must be identifiers", op->text));
      auto p = std::make_unique<Predicate>();
      p->kind = op->kind;
      p->key = left->key;
      p->value = r.key;
      left = std::move(p);
    } else {
      left = keymap_node(op->kind, std::move(left), std::move(rhs->first));
    }
  }
}

}  // namespace

std::expected<Keystroke, std::string> Keystroke::parse(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    size_t dash = text.find('-', at);
    parts.push_back(text.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  Keystroke k;
  std::optional<std::string> key;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string lowered = keymap_ascii_lower(parts[i]);
    bool* flag = lowered == "ctrl"    ? &k.modifiers.control
                 : lowered == "alt"   ? &k.modifiers.alt
                 : lowered == "shift" ? &k.modifiers.shift
                 : lowered == "fn"    ? &k.modifiers.function
                 : (lowered == "cmd" || lowered == "super" || lowered == "win" || lowered == "secondary")
                     ? &k.modifiers.platform
                     : nullptr;
    if (flag) {
      *flag = true;
      continue;
    }
    if (i + 1 < parts.size()) {
      std::string_view next = parts[i + 1];
      if (next.empty() && text.ends_with('-')) {  // "ctrl--": the key is the minus
        key = "-";
        break;
      }
      if (next.size() > 1 && next.front() == '>') {  // "alt-a->å": the key and what it types
        key = std::string(parts[i]);
        k.key_char = std::string(next.substr(1));
        ++i;
        continue;
      }
      return std::unexpected(fmt::format(
          "Invalid keystroke \"{}\". Expected a sequence of modifiers (`ctrl`, `alt`, `shift`, `fn`, `cmd`, `super`, or "
          "`win`) followed by a key, separated by `-`.",
          support::text::excerpt(text)));
    }
    std::string_view last = parts[i];
    if (last.size() == 1 && last[0] >= 'A' && last[0] <= 'Z') {
      k.modifiers.shift = true;
      key = lowered;
    } else {
      key = lowered;
    }
  }
  if (!key) {
    // A modifier alone is the key: "cmd-shift" is shift with cmd held.
    std::pair<bool*, const char*> order[] = {{&k.modifiers.shift, "shift"},
                                             {&k.modifiers.control, "control"},
                                             {&k.modifiers.alt, "alt"},
                                             {&k.modifiers.platform, "platform"},
                                             {&k.modifiers.function, "function"}};
    for (auto [flag, name] : order)
      if (*flag) {
        *flag = false;
        key = name;
        break;
      }
  }
  k.key = key.value_or("");
  return k;
}

std::expected<std::shared_ptr<const Predicate>, std::string> Predicate::parse(std::string_view text) {
  // Chains of && and || grow the tree by one level per operator without recursing here; the
  // length bounds them, and with them every recursive walk of the tree (comparing, dropping).
  if (text.size() > max_length) return std::unexpected(fmt::format("longer than {} bytes", max_length));
  auto parsed = keymap_expr(keymap_skip_space(text), 0, 0);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->second.empty()) return std::unexpected(keymap_unexpected(parsed->second));
  return std::shared_ptr<const Predicate>(std::move(parsed->first));
}

bool operator==(const Predicate& a, const Predicate& b) {
  auto same = [](const PredicatePtr& x, const PredicatePtr& y) { return x && y ? *x == *y : !x && !y; };
  return a.kind == b.kind && a.key == b.key && a.value == b.value && same(a.left, b.left) && same(a.right, b.right);
}

std::optional<MenuAction> menu_action(std::string_view command) {
  if (command == "app.quit") return MenuAction::Quit;
  if (command == "app.hide") return MenuAction::Hide;
  if (command == "app.hide_others") return MenuAction::HideOthers;
  if (command == "app.show_all") return MenuAction::ShowAll;
  if (command == "app.settings") return MenuAction::Settings;
  return std::nullopt;
}

std::expected<CommandBinding, std::string> CommandBinding::build(const support::json::Value&) {
  return std::unexpected(std::string("CommandBinding cannot be built from JSON"));
}

namespace {

std::vector<ActionRegistration>& keymap_registry() {
  static std::vector<ActionRegistration> registry;
  return registry;
}

// Registers an action type before main runs.
struct KeymapRegistrar {
  explicit KeymapRegistrar(ActionRegistration registration) { keymap_registry().push_back(registration); }
};

const KeymapRegistrar keymap_command_binding{ActionRegistration{
    "CommandBinding", &CommandBinding::build, [] { return std::optional<support::json::Value>(); }, {},
    CommandBinding::documentation}};

}  // namespace

std::span<const ActionRegistration> registered_actions() { return keymap_registry(); }

std::string_view action_name(const Action& action) {
  static constexpr std::string_view menu_names[] = {"mirvo::Quit", "mirvo::Hide", "mirvo::HideOthers", "mirvo::ShowAll",
                                                    "mirvo::Settings"};
  switch (action.index()) {
    case 0: return "rizi_vivuz::ShellAction";
    case 1: return "vav::NoAction";
    case 2: return menu_names[static_cast<size_t>(std::get<MenuAction>(action))];
    default: return "CommandBinding";
  }
}

std::expected<KeyBinding, std::string> KeyBinding::load(std::string_view keystrokes, Action action,
                                                        std::shared_ptr<const Predicate> predicate) {
  KeyBinding binding{{}, std::move(action), std::move(predicate)};
  for (std::string_view rest = keymap_skip_space(keystrokes); !rest.empty(); rest = keymap_skip_space(rest)) {
    size_t end = 0;
    while (end < rest.size()) {
      auto [c, n] = keymap_decode(rest.substr(end));
      if (keymap_is_space(c)) break;
      end += n;
    }
    auto keystroke = Keystroke::parse(rest.substr(0, end));
    if (!keystroke) return std::unexpected(keystroke.error());
    binding.keystrokes.push_back(std::move(*keystroke));
    rest.remove_prefix(end);
  }
  return binding;
}

KeyBinding KeyBinding::make(std::string_view keystrokes, Action action, std::optional<std::string_view> context) {
  std::shared_ptr<const Predicate> predicate;
  if (context) {
    auto parsed = Predicate::parse(*context);
    if (!parsed) {
      std::fprintf(stderr, "fixed key context does not parse: %s\n", parsed.error().c_str());
      std::abort();
    }
    predicate = std::move(*parsed);
  }
  auto binding = load(keystrokes, std::move(action), std::move(predicate));
  if (!binding) {
    std::fprintf(stderr, "fixed keystroke does not parse: %s\n", binding.error().c_str());
    std::abort();
  }
  return std::move(*binding);
}

void Keymap::add_bindings(std::vector<KeyBinding> added) {
  for (KeyBinding& b : added) bindings.push_back(std::move(b));
  ++change_count;
}

void Keymap::clear() {
  bindings.clear();
  ++change_count;
}

void KeyApp::clear_key_bindings() {
  keymap.clear();
  ++refreshes;
}

void KeyApp::bind_keys(std::vector<KeyBinding> added) {
  keymap.add_bindings(std::move(added));
  ++refreshes;
}

}  // namespace mirvo_app::keys
