/*
 * Turns keystroke text into a KeyBinding and gives bindings value copies. make_boxed parses the
 * context text and passes the rest to load, which cuts the keystrokes into pieces, parses each one
 * and runs it through the mapper. A bad text ends in a fatal error in make_boxed, while load
 * returns the error to its caller.
 */
#include "zoda/keymap/binding.h"

#include <fmt/core.h>

#include "support/text.h"
#include "zoda/base/error.h"
#include "zoda/keymap/unicode_internal.h"
#include "zoda/platform/platform.h"

namespace zoda::keymap::binding {

namespace {

// The next piece of text between runs of Unicode white space, and what follows it.
std::pair<std::string_view, std::string_view> binding_next_piece(std::string_view text) {
  // An empty piece means that nothing but white space was left, which is how load knows to stop. "
  // ctrl-a b" gives "ctrl-a" with " b" left over, then "b" with nothing left.
  auto space_at = [&](size_t at, size_t* length) {
    auto [c, n] = unicode::decode(text.substr(at));
    *length = n;
    return unicode::is_space(c);
  };
  size_t start = 0, length = 0;
  while (start < text.size() && space_at(start, &length)) start += length;
  size_t end = start;
  while (end < text.size() && !space_at(end, &length)) end += length;
  return {text.substr(start, end - start), text.substr(end)};
}

}  // namespace

KeyBinding::KeyBinding(std::vector<Keystroke> keystrokes, BoxedAction action, SharedPredicate predicate,
                       std::optional<std::string> input_text)
    : keystrokes_(std::move(keystrokes)),
      action_(std::move(action)),
      predicate_(std::move(predicate)),
      input_text_(std::move(input_text)) {}

// The source must still hold its action; a moved-from binding has none to clone.
KeyBinding::KeyBinding(const KeyBinding& other)
    : keystrokes_(other.keystrokes_),
      action_(other.action_->boxed_clone()),
      predicate_(other.predicate_),
      source_tag_(other.source_tag_),
      input_text_(other.input_text_) {}

KeyBinding& KeyBinding::operator=(const KeyBinding& other) {
  // The full copy is made first and then moved in, so a clone that throws leaves this binding
  // unchanged. The inner assignment takes the move operator and does not recurse.
  if (this != &other) *this = KeyBinding(other);
  return *this;
}

KeyBinding::~KeyBinding() = default;

KeyBinding KeyBinding::make_boxed(std::string_view keystrokes, BoxedAction action,
                                  std::optional<std::string_view> context) {
  SharedPredicate predicate;
  if (context) {
    auto parsed = KeyBindingContextPredicate::parse(*context);
    if (!parsed) fatal(fmt::format("{} in key context {}", parsed.error(), support::text::quote(*context)));
    predicate = std::make_shared<const KeyBindingContextPredicate>(std::move(*parsed));
  }
  platform::DummyKeyboardMapper identity;
  auto binding = load(keystrokes, std::move(action), std::move(predicate), false, std::nullopt, identity);
  if (!binding) fatal(binding.error().message());
  return std::move(*binding);
}

std::expected<KeyBinding, InvalidKeystrokeError> KeyBinding::load(std::string_view keystrokes, BoxedAction action,
                                                                  SharedPredicate predicate, bool use_key_equivalents,
                                                                  std::optional<std::string> input_text,
                                                                  const platform::PlatformKeyboardMapper& mapper) {
  std::vector<Keystroke> parsed;
  for (auto [piece, rest] = binding_next_piece(keystrokes); !piece.empty(); std::tie(piece, rest) = binding_next_piece(rest)) {
    auto keystroke = Keystroke::parse(piece);
    // The action and predicate were taken by value, so they are destroyed on this path and the
    // caller does not get them back.
    if (!keystroke) return std::unexpected(std::move(keystroke.error()));
    parsed.push_back(mapper.map_key_equivalent(std::move(*keystroke), use_key_equivalents));
  }
  return KeyBinding(std::move(parsed), std::move(action), std::move(predicate), std::move(input_text));
}

}  // namespace zoda::keymap::binding
