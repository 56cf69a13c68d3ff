// A small single-line text field of the terminal module: typing and input-method text, Backspace
// and Delete, Left, Right, Home and End (with Shift to select), select all, copy, cut and paste,
// a placeholder and a blinking caret. It serves as the find bar's field (behind `FindField`) until
// the kit's text field takes that place. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/terminal/find_field.h"
#include "zoda/app/context.h"
#include "zoda/async/task.h"
#include "zoda/base/callback.h"
#include "zoda/platform/input.h"
#include "zoda/window/input/input_handler.h"

namespace mirvo_app::terminal {

// The field's text and editing state, a view of its own so that the caret blinks without
// re-rendering its owner.
class LineField {
 public:
  using Context = zoda::Context<LineField>;
  using Utf16Range = zoda::window::input_handler::Utf16Range;
  using OnEvent = zoda::Callback<void(const FindFieldEvent&, zoda::App&)>;

  LineField(zoda::FocusHandle focus, std::string placeholder, OnEvent on_event);

  zoda::AnyElement render(zoda::Window& window, Context& cx);

  // Editing, each telling the owner when the text changed.
  void insert(std::string_view text, Context& cx);
  void erase_backward(Context& cx);
  void erase_forward(Context& cx);
  // Moves the caret to byte `to`; with `extend` the selection follows it.
  void move_to(size_t to, bool extend, Context& cx);
  void select_all(Context& cx);
  void copy(zoda::App& app) const;
  void cut(Context& cx);
  void paste(Context& cx);
  // Shows the caret at once and restarts its blink.
  void restart_blink(Context& cx);
  // The key listener: editing keys, Enter (submit) and the clipboard chords; others propagate.
  void key_down(const zoda::KeyDownEvent& event, zoda::Window& window, Context& cx);

  // The input method's text input (UTF-16 offsets into the text).
  std::optional<zoda::window::input_handler::SelectedRangeUtf16> selected_text_range(bool ignore_disabled,
                                                                                    zoda::Window& window, Context& cx);
  std::optional<Utf16Range> marked_text_range(zoda::Window& window, Context& cx);
  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                            zoda::Window& window, Context& cx);
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, zoda::Window& window,
                             Context& cx);
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> selected, zoda::Window& window, Context& cx);
  void unmark_text(zoda::Window& window, Context& cx);
  std::optional<zoda::Bounds<zoda::Pixels>> bounds_for_range(Utf16Range range, zoda::Bounds<zoda::Pixels> element,
                                                             zoda::Window& window, Context& cx);
  std::optional<size_t> character_index_for_point(zoda::Point<zoda::Pixels> point, zoda::Window& window, Context& cx);

  const std::string& text() const { return text_; }
  // The selection as byte offsets: where it started and where the caret is.
  size_t anchor() const { return anchor_; }
  size_t caret() const { return caret_; }
  const std::optional<std::string>& marked() const { return marked_; }
  const zoda::FocusHandle& focus() const { return focus_; }
  bool caret_shown() const { return caret_shown_; }

 private:
  size_t selection_start() const { return std::min(anchor_, caret_); }
  size_t selection_end() const { return std::max(anchor_, caret_); }
  // Replaces the selection with `text`, leaves the caret after it and tells the owner.
  void replace_selection(std::string_view text, Context& cx);
  void changed(Context& cx);
  // Tells the owner once this update is over, so that it may read the field.
  void emit(FindFieldEvent event, Context& cx);

  zoda::FocusHandle focus_;
  std::string placeholder_;
  std::shared_ptr<OnEvent> on_event_;
  std::string text_;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  std::optional<std::string> marked_;
  bool caret_shown_ = true;
  bool was_focused_ = false;
  std::optional<zoda::Task<void>> blink_;
};

// Makes the find bar's field: a `LineField` with the placeholder "Find in terminal".
std::unique_ptr<FindField> make_line_find_field(zoda::Window& window, zoda::App& app,
                                                zoda::Callback<void(const FindFieldEvent&, zoda::App&)> on_event);

}  // namespace mirvo_app::terminal
