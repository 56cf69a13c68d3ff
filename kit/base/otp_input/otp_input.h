// A one-time-code input: a fixed number of digits typed one after another, Backspace removing the
// last. `OtpState` holds the code, its length, whether the digits are hidden, the focus handle and
// a caret blinker; `OtpInput` is the focusable element that routes key presses to it. The kit
// draws no cells: whoever draws the input reads the state each frame and shows, per cell, a digit,
// a bullet while masked, the caret (the first empty cell while focused and `cursor_visible`), or
// nothing.
//
//   Entity<OtpState> code = app.new_entity<OtpState>([&](auto& cx) { return OtpState(6, window, cx); });
//   OtpInput(code).child(cells(code.read(app)))
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/input/base/blink_cursor.h"
#include "zoda/app/context.h"
#include "zoda/app/entity_map.h"
#include "zoda/async/subscription.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/input/focus.h"

#include "zoda/platform/input.h"

namespace dedo_rive::otp_input {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

struct OtpEvent {
  // Change after each keyed edit; Complete after one that fills every cell; Focus and Blur as the
  // state's handle gains and loses the keyboard.
  enum class Kind : uint8_t { Change, Complete, Focus, Blur };
  Kind kind = Kind::Change;
  friend bool operator==(const OtpEvent&, const OtpEvent&) = default;
};

class OtpState : public zoda::EventEmitter<OtpEvent> {
 public:
  using Context = zoda::Context<OtpState>;

  // `length` cells. Focus starts the caret blinking, blur stops it, and the window becoming active
  // resumes it while the state is focused.
  OtpState(size_t length, Window& window, Context& cx);

  // The value before the first frame; nothing is told.
  OtpState&& default_value(zoda::SharedString value) && {
    value_ = std::move(value);
    return std::move(*this);
  }
  // Stored as given (no filtering, also longer than `length`); observers are told, no event.
  void set_value(zoda::SharedString value, Context& cx);
  // Hides the digits; the value stays.
  void set_masked(bool masked, Context& cx);
  void focus(Window& window, App& app) const;
  // Shown steadily while paused after a key, else in the blinker's visible phase.
  bool cursor_visible(const App& app) const;
  // Backspace removes the last character (and reports a change even on an empty code); a digit,
  // ASCII or full-width, is appended while cells are free. Other keys are left alone.
  void on_key_down(const zoda::KeyDownEvent& event, Window& window, Context& cx);

  const zoda::SharedString& value() const { return value_; }
  size_t length() const { return length_; }
  bool masked() const { return masked_; }
  const zoda::FocusHandle& focus_handle() const { return focus_handle_; }
  const zoda::Entity<input::BlinkCursor>& blink_cursor() const { return blink_cursor_; }

 private:
  std::vector<zoda::Subscription> subscriptions_;
  zoda::FocusHandle focus_handle_;
  zoda::SharedString value_;
  zoda::Entity<input::BlinkCursor> blink_cursor_;
  size_t length_ = 0;
  bool masked_ = false;
};

// The digit a typed key stands for: its name when that starts with a digit, else its typed text;
// full-width digits count as their ASCII forms. 0 when it is no digit.
char typed_digit(std::string_view key, std::string_view key_char);

class OtpInput : public zoda::Styled<OtpInput>, public zoda::element::ParentElement<OtpInput> {
 public:
  explicit OtpInput(const zoda::Entity<OtpState>& state) : state_(state) {}
  OtpInput(OtpInput&&) noexcept = default;
  OtpInput& operator=(OtpInput&&) noexcept = default;

  zoda::StyleRefinement& style() { return style_; }
  zoda::SmallVec<AnyElement, 2>& children_list() { return children_; }

  // A disabled input still takes the keyboard but ignores keys.
  OtpInput&& disabled(bool disabled) && {
    disabled_ = disabled;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  zoda::StyleRefinement style_;
  zoda::SmallVec<AnyElement, 2> children_;
  zoda::Entity<OtpState> state_;
  bool disabled_ = false;
};

}  // namespace dedo_rive::otp_input

namespace dedo_rive {
using otp_input::OtpEvent;
using otp_input::OtpInput;
using otp_input::OtpState;
}  // namespace dedo_rive
