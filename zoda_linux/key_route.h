// The order in which one key press is offered to the framework's bindings, to held-key insertion
// and to the input method, so that a press becomes at most one KeyDownEvent and is consumed by at
// most one of them:
//   - while a composition is open, and for keys that type printable text while an input method
//     is active and the focused text element prefers it, the input method sees the key first and
//     the bindings only what it leaves;
//   - keys without text and without Control or Super (arrows, Escape) go the same way;
//   - every other key goes to the bindings first, then, when held, to held-key insertion, then to
//     the input method, which types the key's text.
#pragma once

#include <string_view>

#include "zoda/platform/keystroke.h"

namespace zoda_linux::key_route {

// The steps a window can take with one key press; each answers whether it consumed the press.
class KeyPressSteps {
 public:
  virtual ~KeyPressSteps() = default;
  // The input method holds an unfinished composition (marked text, a dead key or Compose pressed).
  virtual bool composing() = 0;
  // An input method server takes this window's keys.
  virtual bool input_method_active() = 0;
  // The focused text element asks for printable keys to reach the input method first.
  virtual bool prefers_input_method() = 0;
  // The press as a KeyDownEvent to the framework: handled by a binding or a listener.
  virtual bool dispatch() = 0;
  // A held key's repeat typed into the focused text element.
  virtual bool insert_held() = 0;
  // The input method sees the key: composes with it, or types its text.
  virtual bool input_method() = 0;
};

// Text without control characters (below U+0020, U+007F to U+009F).
bool is_printable(std::string_view text);

// Offers the press to the steps in their order; answers whether one of them consumed it.
bool press_key(const zoda::Keystroke& keystroke, bool is_held, KeyPressSteps& steps);

}  // namespace zoda_linux::key_route
