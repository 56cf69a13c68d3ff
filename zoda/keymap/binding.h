// One key binding: keystrokes to press in order, the action they dispatch, and where the binding
// applies (a context predicate; none means everywhere).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/keymap/action.h"
#include "zoda/keymap/context.h"
#include "zoda/platform/keystroke.h"

namespace zoda::platform {
class PlatformKeyboardMapper;
}

namespace zoda::keymap::binding {

using SharedPredicate = std::shared_ptr<const KeyBindingContextPredicate>;

class KeyBinding {
 public:
  // A binding written in program code: "ctrl-a b" (keystrokes separated by white space) and an
  // optional context predicate text. Either text failing to parse is a fatal error.
  template <class A>
  static KeyBinding make(std::string_view keystrokes, A action, std::optional<std::string_view> context = std::nullopt) {
    return make_boxed(keystrokes, std::make_unique<A>(std::move(action)), context);
  }
  static KeyBinding make_boxed(std::string_view keystrokes, BoxedAction action, std::optional<std::string_view> context);

  // Reads the keystrokes (split at runs of white space; none is allowed and never matches),
  // handing each to the mapper before the next is read. The first keystroke that does not parse
  // is the error, and nothing is built.
  static std::expected<KeyBinding, InvalidKeystrokeError> load(std::string_view keystrokes, BoxedAction action,
                                                               SharedPredicate predicate, bool use_key_equivalents,
                                                               std::optional<std::string> input_text,
                                                               const platform::PlatformKeyboardMapper& mapper);

  // A copy clones the action and shares the predicate.
  KeyBinding(const KeyBinding& other);
  KeyBinding& operator=(const KeyBinding& other);
  KeyBinding(KeyBinding&&) noexcept = default;
  KeyBinding& operator=(KeyBinding&&) noexcept = default;
  ~KeyBinding();

  std::span<const Keystroke> keystrokes() const { return keystrokes_; }
  const Action& action() const { return *action_; }
  const SharedPredicate& predicate() const { return predicate_; }
  // Weighed by key dispatch for NoAction bindings; absent reads as 0.
  std::optional<uint32_t> source_tag() const { return source_tag_; }
  // A producer that ranks its bindings against NoAction ones tags them; the builders here do not.
  void set_source_tag(std::optional<uint32_t> tag) { source_tag_ = tag; }
  const std::optional<std::string>& input_text() const { return input_text_; }

 private:
  KeyBinding(std::vector<Keystroke> keystrokes, BoxedAction action, SharedPredicate predicate,
             std::optional<std::string> input_text);

  std::vector<Keystroke> keystrokes_;
  BoxedAction action_;
  SharedPredicate predicate_;
  std::optional<uint32_t> source_tag_;
  std::optional<std::string> input_text_;
};

}  // namespace zoda::keymap::binding

namespace zoda {
using keymap::binding::KeyBinding;
}  // namespace zoda
