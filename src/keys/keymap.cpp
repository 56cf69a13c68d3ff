/*
 * Translates key bindings between the application's plain records and the framework's own types.
 * Text goes to the framework's parsers first, and their results are copied into the records that
 * the key file code keeps and compares. The way back differs by part: predicates are rebuilt node
 * by node, while keystrokes are written out as text and parsed a second time, so `keystroke_text`
 * and the framework's reader have to agree. The keymap methods at the end hold the installed
 * bindings in order and count changes and refreshes.
 */
#include "src/keys/keymap.h"

#include "support/text.h"
#include "zoda/keymap/binding.h"
#include "zoda/platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace mirvo_app::keys {

namespace {

// The framework reads keystroke and predicate text; the key file keeps its own plain records.
Keystroke keymap_from_framework(zoda::Keystroke k) {
  // Moving `key` and `key_char` out of `k` leaves its modifiers alone, so this reference stays
  // good through the return.
  const zoda::Modifiers& m = k.modifiers;
  return Keystroke{std::move(k.key), std::move(k.key_char), Modifiers{m.control, m.alt, m.shift, m.platform, m.function}};
}

// An error names at most an excerpt of what was written, so that a huge text does not fill the
// report.
std::string keymap_keystroke_error(std::string_view text) {
  return zoda::InvalidKeystrokeError{support::text::excerpt(text)}.message();
}

// Copies the tree recursively into nodes of our own, so the result keeps no reference to the
// framework's predicate.
std::unique_ptr<const Predicate> keymap_from_framework(const zoda::KeyBindingContextPredicate& p) {
  using Kind = zoda::KeyBindingContextPredicate::Kind;
  // The cast below carries the kind over by number. Only the two ends are compared here, so the
  // kinds between them must stand in the same order in both enums.
  static_assert(static_cast<int>(Kind::Or) == static_cast<int>(Predicate::Kind::Or) &&
                static_cast<int>(Kind::Identifier) == static_cast<int>(Predicate::Kind::Identifier));
  auto out = std::make_unique<Predicate>();
  out->kind = static_cast<Predicate::Kind>(p.kind());
  // The other kinds leave both strings empty, which lets `operator==` compare the strings of any
  // two nodes without looking at the kind first.
  if (p.kind() == Kind::Identifier || p.kind() == Kind::Equal || p.kind() == Kind::NotEqual) {
    out->key = p.key();
    out->value = p.value();
  }
  // A missing child stays null: a negation has only its left one.
  if (p.left()) out->left = keymap_from_framework(*p.left());
  if (p.right()) out->right = keymap_from_framework(*p.right());
  return out;
}

}  // namespace

std::expected<Keystroke, std::string> Keystroke::parse(std::string_view text) {
  auto parsed = zoda::Keystroke::parse(text);
  // The message is built from the caller's text; the parser's own error is dropped.
  if (!parsed) return std::unexpected(keymap_keystroke_error(text));
  return keymap_from_framework(std::move(*parsed));
}

std::expected<std::shared_ptr<const Predicate>, std::string> Predicate::parse(std::string_view text) {
  // The header states these limits, but the framework's parser is what reads the text, so the two
  // pairs of numbers must not drift apart.
  static_assert(max_length == zoda::KeyBindingContextPredicate::max_length &&
                max_depth == zoda::KeyBindingContextPredicate::max_depth);
  auto parsed = zoda::KeyBindingContextPredicate::parse(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Ownership passes from unique to shared here, so copies of a binding share one predicate tree.
  return std::shared_ptr<const Predicate>(keymap_from_framework(*parsed));
}

bool operator==(const Predicate& a, const Predicate& b) {
  using Ptr = std::unique_ptr<const Predicate>;
  // Compares the subtrees themselves, since comparing the pointers would make two separately
  // parsed trees differ. Two missing children are equal; one missing and one present are not.
  auto same = [](const Ptr& x, const Ptr& y) { return x && y ? *x == *y : !x && !y; };
  return a.kind == b.kind && a.key == b.key && a.value == b.value && same(a.left, b.left) && same(a.right, b.right);
}

// Matches the whole text exactly. For "tab.new" there is no menu action, and `read_bindings` then
// makes it a `ShellAction`.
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

}  // namespace mirvo_app::keys

// The application's actions join the framework's registry before main runs.
ZODA_REGISTER_ACTION(mirvo_app::keys::CommandBindingAction)
ZODA_REGISTER_ACTION(mirvo_app::keys::menu::Quit)
ZODA_REGISTER_ACTION(mirvo_app::keys::menu::Hide)
ZODA_REGISTER_ACTION(mirvo_app::keys::menu::HideOthers)
ZODA_REGISTER_ACTION(mirvo_app::keys::menu::ShowAll)
ZODA_REGISTER_ACTION(mirvo_app::keys::menu::Settings)

namespace mirvo_app::keys {

// The case numbers are positions in the `Action` variant, so reordering its alternatives changes
// the names given here.
std::string_view action_name(const Action& action) {
  // Indexed by the value of `MenuAction`, so it must follow the enum's order: `ShowAll` is 3 and
  // gives "mirvo::ShowAll".
  static constexpr std::string_view menu_names[] = {"mirvo::Quit", "mirvo::Hide", "mirvo::HideOthers", "mirvo::ShowAll",
                                                    "mirvo::Settings"};
  switch (action.index()) {
    case 0: return "rizi_vivuz::ShellAction";
    case 1: return "vav::NoAction";
    case 2: return menu_names[static_cast<size_t>(std::get<MenuAction>(action))];
    default: return "CommandBinding";
  }
}

// Each held modifier adds its word and a dash, then comes the key: control and shift with "t" give
// "ctrl-shift-t", and control with the key "-" gives "ctrl--".
std::string keystroke_text(const Keystroke& keystroke) {
  const Modifiers& m = keystroke.modifiers;
  std::string text;
  if (m.control) text += "ctrl-";
  if (m.alt) text += "alt-";
  if (m.shift) text += "shift-";
  if (m.platform) text += "cmd-";
  if (m.function) text += "fn-";
  // A modifier pressed alone is written as its word; reading takes the first modifier word in
  // its own order as the key, which is this one, since the others held with it come later.
  static constexpr std::pair<std::string_view, std::string_view> words[] = {
      {"control", "ctrl"}, {"platform", "cmd"}, {"function", "fn"}};
  std::string_view key = keystroke.key;
  // Names not in the table, "alt" and "shift" among them, are written unchanged.
  for (const auto& [name, word] : words)
    if (key == name) key = word;
  text += key;
  if (keystroke.key_char) text += "->" + *keystroke.key_char;
  return text;
}

namespace {

// Expects a well-formed tree: Child, And and Or need both children and Not needs the left one, as
// they are dereferenced unchecked.
zoda::KeyBindingContextPredicate keymap_to_framework(const Predicate& p) {
  using Framework = zoda::KeyBindingContextPredicate;
  switch (p.kind) {
    case Predicate::Kind::Identifier: return Framework::identifier(p.key);
    // Two identifiers always make a comparison.
    case Predicate::Kind::Equal: return *Framework::new_eq(Framework::identifier(p.key), Framework::identifier(p.value));
    case Predicate::Kind::NotEqual:
      return *Framework::new_neq(Framework::identifier(p.key), Framework::identifier(p.value));
    case Predicate::Kind::Child: return Framework::new_child(keymap_to_framework(*p.left), keymap_to_framework(*p.right));
    case Predicate::Kind::Not: return Framework::new_not(keymap_to_framework(*p.left));
    case Predicate::Kind::And: return Framework::new_and(keymap_to_framework(*p.left), keymap_to_framework(*p.right));
    case Predicate::Kind::Or: return Framework::new_or(keymap_to_framework(*p.left), keymap_to_framework(*p.right));
  }
  // Reached only by a kind outside the enum, as each named kind returns above.
  return Framework::identifier(p.key);
}

}  // namespace

zoda::BoxedAction framework_action(const Action& action) {
  if (const auto* shell = std::get_if<ShellAction>(&action)) return std::make_unique<rizi_vivuz::action::ShellAction>(shell->text);
  if (std::holds_alternative<NoAction>(action)) return std::make_unique<zoda::NoAction>();
  if (const auto* binding = std::get_if<CommandBinding>(&action)) return std::make_unique<CommandBindingAction>(*binding);
  // The three other alternatives have returned by now, so `std::get` cannot throw. A new
  // alternative in `Action` needs its own branch above this line.
  switch (std::get<MenuAction>(action)) {
    case MenuAction::Quit: return std::make_unique<menu::Quit>();
    case MenuAction::Hide: return std::make_unique<menu::Hide>();
    case MenuAction::HideOthers: return std::make_unique<menu::HideOthers>();
    case MenuAction::ShowAll: return std::make_unique<menu::ShowAll>();
    case MenuAction::Settings: return std::make_unique<menu::Settings>();
  }
  return std::make_unique<zoda::NoAction>();
}

zoda::KeyBinding framework_binding(const KeyBinding& binding) {
  std::string keystrokes;
  // Joins the sequence with single spaces, the form the loader splits again: "ctrl-k" and "ctrl-t"
  // become "ctrl-k ctrl-t".
  for (const Keystroke& k : binding.keystrokes) keystrokes += (keystrokes.empty() ? "" : " ") + keystroke_text(k);
  zoda::keymap::binding::SharedPredicate predicate;
  // A binding without a predicate hands over a null one and so applies everywhere.
  if (binding.predicate)
    predicate = std::make_shared<const zoda::KeyBindingContextPredicate>(keymap_to_framework(*binding.predicate));
  zoda::DummyKeyboardMapper identity;
  // The arguments after the predicate match those in `KeyBinding::load`, so the text is read under
  // the same settings both times.
  auto built = zoda::KeyBinding::load(keystrokes, framework_action(binding.action), std::move(predicate), false,
                                      std::nullopt, identity);
  if (!built) {
    // Every keystroke here was read from text by the same reader.
    std::fprintf(stderr, "a key binding does not read back: %s\n", built.error().message().c_str());
    std::abort();
  }
  return std::move(*built);
}

std::expected<KeyBinding, std::string> KeyBinding::load(std::string_view keystrokes, Action action,
                                                        std::shared_ptr<const Predicate> predicate) {
  // The framework splits the text at white space and reads each keystroke; its action here is a
  // placeholder, the binding keeps the key file's own.
  zoda::DummyKeyboardMapper identity;
  auto parsed = zoda::KeyBinding::load(keystrokes, std::make_unique<zoda::NoAction>(), nullptr, false, std::nullopt,
                                       identity);
  // Names just the keystroke that failed, not the whole sequence.
  if (!parsed) return std::unexpected(keymap_keystroke_error(parsed.error().keystroke));
  KeyBinding binding{{}, std::move(action), std::move(predicate)};
  for (const zoda::Keystroke& k : parsed->keystrokes()) binding.keystrokes.push_back(keymap_from_framework(k));
  return binding;
}

KeyBinding KeyBinding::make(std::string_view keystrokes, Action action, std::optional<std::string_view> context) {
  std::shared_ptr<const Predicate> predicate;
  // No context leaves the predicate null, which is how `install` makes the reset key work
  // everywhere.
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

// Appends without looking for duplicates. As later bindings win, the order of calls sets the
// precedence: `install` adds the kit's, then the key file's, then the fixed ones.
void Keymap::add_bindings(std::vector<KeyBinding> added) {
  for (KeyBinding& b : added) bindings.push_back(std::move(b));
  // Goes up once per call, even when `added` is empty.
  ++change_count;
}

void Keymap::clear() {
  bindings.clear();
  // The count rises here too instead of returning to zero, so an emptied keymap never shows an
  // earlier count again.
  ++change_count;
}

// Leaves `kit_keys` alone, since `install` puts the kit's bindings back from it after clearing.
void KeyApp::clear_key_bindings() {
  keymap.clear();
  ++refreshes;
}

void KeyApp::bind_keys(std::vector<KeyBinding> added) {
  keymap.add_bindings(std::move(added));
  // One refresh per call, not per binding: a single `install` clears once and binds three times,
  // so it adds 4 to `refreshes` and 4 to the keymap's `change_count`.
  ++refreshes;
}

}  // namespace mirvo_app::keys
