/*
 * Turns key presses on a focusable div into edits of a stored digit string. A key travels from the
 * listener set in `render` through a weak handle to `on_key_down`, which edits a copy of `value_`,
 * stores it, then emits events and notifies observers. One blinker entity ties the caret together:
 * the constructor's subscriptions start and stop it, an accepted key pauses it, and
 * `cursor_visible` reads it.
 */
#include "kit/base/otp_input/otp_input.h"

#include <string>

#include "zoda/app/app.h"
#include "zoda/base/utf8.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace dedo_rive::otp_input {

using input::BlinkCursor;

namespace {

// Looks at the first character only, so "12" gives '1'. U+FF15 gives '0' + 5, which is '5'. The 0
// for "no digit" cannot be mistaken for the character '0', whose code is 48.
char digit_of(std::string_view text) {
  if (text.empty()) return 0;
  const char32_t c = zoda::utf8::decode(text, 0).ch;
  if (c >= U'0' && c <= U'9') return static_cast<char>(c);
  if (c >= U'\uFF10' && c <= U'\uFF19') return static_cast<char>('0' + (c - U'\uFF10'));
  return 0;
}

// Steps by each character's encoded length: a full-width digit followed by an ASCII one is four
// bytes but counts 2.
size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += zoda::utf8::decode(text, i).len) ++count;
  return count;
}

}  // namespace

char typed_digit(std::string_view key, std::string_view key_char) {
  if (const char digit = digit_of(key)) return digit;
  return digit_of(key_char);
}

OtpState::OtpState(size_t length, Window& window, Context& cx)
    : focus_handle_(cx.app().focus_handle()),
      blink_cursor_(cx.app().new_entity_in_update<BlinkCursor>([](BlinkCursor::Context&) { return BlinkCursor{}; })),
      length_(length) {
  // Passes the blinker's changes on as this state's own, so that observers of the state hear of
  // each caret phase.
  subscriptions_.push_back(
      cx.observe(blink_cursor_, [](OtpState&, zoda::Entity<BlinkCursor>, Context& scx) { scx.notify(); }));
  // Only a window that became active resumes the caret; leaving it alone is enough otherwise.
  subscriptions_.push_back(cx.observe_window_activation(window, [](OtpState& s, Window& w, Context& scx) {
    // Activation alone is not enough: with the focus on another element the caret must stay
    // stopped.
    if (!w.is_window_active() || w.focused_id() != s.focus_handle_.id()) return;
    s.blink_cursor_.update(scx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.start(bcx); });
  }));
  subscriptions_.push_back(cx.on_focus(focus_handle_, window, [](OtpState& s, Window&, Context& scx) {
    s.blink_cursor_.update(scx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.start(bcx); });
    scx.emit(OtpEvent{OtpEvent::Kind::Focus});
  }));
  subscriptions_.push_back(cx.on_blur(focus_handle_, window, [](OtpState& s, Window&, Context& scx) {
    s.blink_cursor_.update(scx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.stop(bcx); });
    scx.emit(OtpEvent{OtpEvent::Kind::Blur});
  }));
}

void OtpState::set_value(zoda::SharedString value, Context& cx) {
  value_ = std::move(value);
  cx.notify();
}

void OtpState::set_masked(bool masked, Context& cx) {
  masked_ = masked;
  cx.notify();
}

void OtpState::focus(Window& window, App& app) const { focus_handle_.focus(window, app); }

bool OtpState::cursor_visible(const App& app) const {
  const BlinkCursor& blink = blink_cursor_.read(app);
  return blink.paused || blink.visible;
}

void OtpState::on_key_down(const zoda::KeyDownEvent& event, Window& window, Context& cx) {
  // Characters, not bytes: a value set from outside may hold anything.
  std::string next(value_.view());
  if (event.keystroke.key == "backspace") {
    // Removes a whole character. Cutting one byte off a three-byte full-width digit would leave
    // broken UTF-8 behind.
    if (!next.empty()) next.resize(next.size() - zoda::utf8::decode_before(next, next.size()).len);
  } else {
    const char digit = typed_digit(event.keystroke.key, event.keystroke.key_char.value_or(std::string()));
    // Returning here, before the event is stopped, leaves the key to other handlers; that includes
    // a digit typed into a full code. With length 4 and a stored "123456", three Backspaces are
    // needed before a digit is taken again.
    if (!digit || char_count(next) >= length_) return;
    next.push_back(digit);
  }
  window.prevent_default();
  cx.app().stop_propagation();
  blink_cursor_.update(cx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.pause(bcx); });
  value_ = zoda::SharedString(std::move(next));
  cx.emit(OtpEvent{OtpEvent::Kind::Change});
  // Runs after Change: with length 6, the sixth digit emits Change, then Complete.
  if (char_count(value_.view()) == length_) cx.emit(OtpEvent{OtpEvent::Kind::Complete});
  cx.notify();
}

AnyElement OtpInput::render(Window&, App& app) && {
  // The id comes from the state's entity, so the element keeps it from frame to frame and two
  // codes in one window do not share one.
  zoda::element::Stateful<zoda::Div> root =
      zoda::div().id(zoda::ElementId::named_integer("base-otp-input", state_.entity_id().as_u64()));
  zoda::Interactivity& record = root.interactivity();
  record.tracked_focus_handle = state_.read(app).focus_handle();
  if (!disabled_) {
    // The weak handle keeps the listener from owning the state; the result of an update that finds
    // it gone is dropped.
    record.on_key_down([weak = state_.downgrade()](const zoda::KeyDownEvent& event, Window& window, App& cx) {
      (void)weak.update(cx, [&](OtpState& s, OtpState::Context& scx) { s.on_key_down(event, window, scx); });
    });
  }
  for (AnyElement& child : children_) root.children_list().emplace_back(std::move(child));
  root.style().refine(style_);
  return zoda::element::into_any_element(std::move(root));
}

}  // namespace dedo_rive::otp_input
