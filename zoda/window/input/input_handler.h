// Text input between the platform's input machinery and the view that edits text.
//
// The platform (input methods, composed characters, inserted text) asks questions in UTF-16
// offsets of the view's text and sends commands; three layers carry them:
//   - a view takes part by implementing the operations below as member functions (statically:
//     `text_for_range(range, adjusted, window, cx)` and so on, with `Context<V>&` last);
//   - `ElementInputHandler<V>` binds such a view to its element's bounds and implements the
//     platform-facing `InputHandler` by updating the view;
//   - `PlatformInputHandler` is what the platform window holds for a frame: it reaches the
//     application weakly and calls the `InputHandler` inside an update of the window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/platform.h"
#include "zoda/window/input/utf16_range.h"

namespace zoda::window::input_handler {

struct SelectedRangeUtf16 {
  Utf16Range range;
  bool reversed = false;  // the active end is at the start
  friend bool operator==(const SelectedRangeUtf16&, const SelectedRangeUtf16&) = default;
};

// Reserved settings: nothing sets or reads them yet.
struct TextInputConfiguration {
  std::array<uint8_t, 4> settings{};
  friend bool operator==(const TextInputConfiguration&, const TextInputConfiguration&) = default;
};

// The platform-facing handler of one frame's focused text element.
class InputHandler {
 public:
  virtual ~InputHandler() = default;
  // `ignore_disabled_input` is passed to the view unchanged.
  virtual std::optional<SelectedRangeUtf16> selected_text_range(bool ignore_disabled_input, Window& window,
                                                                App& app) = 0;
  virtual std::optional<Utf16Range> marked_text_range(Window& window, App& app) = 0;
  // The view may set `adjusted` to the range it actually used.
  virtual std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                                    Window& window, App& app) = 0;
  // No range: the selection (or the marked text, while composing).
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window& window,
                                     App& app) = 0;
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view new_text,
                                              std::optional<Utf16Range> new_selected_range, Window& window,
                                              App& app) = 0;
  virtual void unmark_text(Window& window, App& app) = 0;
  virtual void paste(platform::ClipboardItem item, Window& window, App& app) = 0;
  virtual std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range, Window& window, App& app) = 0;
  virtual std::optional<size_t> character_index_for_point(Point<Pixels> point, Window& window, App& app) = 0;
  virtual void set_selected_text_range(Utf16Range range, Window& window, App& app) = 0;
  virtual std::optional<Bounds<Pixels>> element_bounds(Window& window, App& app) = 0;
  virtual std::optional<size_t> text_length_utf16(Window& window, App& app) = 0;
  virtual bool apple_press_and_hold_enabled() { return true; }
  virtual bool accepts_text_input(Window& window, App& app) = 0;
  virtual std::optional<Utf16Range> text_input_editable_range(Window& window, App& app) = 0;
  virtual bool prefers_ime_for_printable_keys(Window& window, App& app) = 0;
  virtual TextInputConfiguration text_input_configuration(Window& window, App& app) = 0;
};

// A view's text input, called inside an update of the view. The view supplies
// `text_for_range`, `selected_text_range`, `marked_text_range`, `unmark_text`,
// `replace_text_in_range`, `replace_and_mark_text_in_range`, `bounds_for_range` (which also gets
// the element's bounds) and `character_index_for_point`; the others default: `paste` replaces the
// selection with the item's text, `accepts_text_input` and `prefers_ime_for_printable_keys` are
// true, `text_length_utf16` and `text_input_editable_range` none, `set_selected_text_range`
// nothing, `text_input_configuration` all zero.
template <class V>
class ElementInputHandler final : public InputHandler {
 public:
  ElementInputHandler(Bounds<Pixels> element_bounds, Entity<V> view)
      : view_(std::move(view)), element_bounds_(element_bounds) {}

  const Entity<V>& view() const { return view_; }

  std::optional<SelectedRangeUtf16> selected_text_range(bool ignore_disabled_input, Window& window,
                                                        App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) { return v.selected_text_range(ignore_disabled_input, window, cx); });
  }
  std::optional<Utf16Range> marked_text_range(Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) { return v.marked_text_range(window, cx); });
  }
  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted, Window& window,
                                            App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) { return v.text_for_range(range, adjusted, window, cx); });
  }
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window& window,
                             App& app) override {
    in_view(app, [&](V& v, Context<V>& cx) { v.replace_text_in_range(range, text, window, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view new_text,
                                      std::optional<Utf16Range> new_selected_range, Window& window,
                                      App& app) override {
    in_view(app, [&](V& v, Context<V>& cx) {
      v.replace_and_mark_text_in_range(range, new_text, new_selected_range, window, cx);
    });
  }
  void unmark_text(Window& window, App& app) override {
    in_view(app, [&](V& v, Context<V>& cx) { v.unmark_text(window, cx); });
  }
  void paste(platform::ClipboardItem item, Window& window, App& app) override {
    in_view(app, [&](V& v, Context<V>& cx) {
      if constexpr (requires { v.paste(std::move(item), window, cx); }) {
        v.paste(std::move(item), window, cx);
      } else if (std::optional<std::string> text = item.text()) {
        v.replace_text_in_range(std::nullopt, *text, window, cx);
      }
    });
  }
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range, Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) { return v.bounds_for_range(range, element_bounds_, window, cx); });
  }
  std::optional<size_t> character_index_for_point(Point<Pixels> point, Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) { return v.character_index_for_point(point, window, cx); });
  }
  void set_selected_text_range(Utf16Range range, Window& window, App& app) override {
    in_view(app, [&](V& v, Context<V>& cx) {
      if constexpr (requires { v.set_selected_text_range(range, window, cx); }) v.set_selected_text_range(range, window, cx);
    });
  }
  std::optional<Bounds<Pixels>> element_bounds(Window&, App&) override { return element_bounds_; }
  std::optional<size_t> text_length_utf16(Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) -> std::optional<size_t> {
      if constexpr (requires { v.text_length_utf16(window, cx); }) return v.text_length_utf16(window, cx);
      else return std::nullopt;
    });
  }
  bool accepts_text_input(Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) {
      if constexpr (requires { v.accepts_text_input(window, cx); }) return v.accepts_text_input(window, cx);
      else return true;
    });
  }
  std::optional<Utf16Range> text_input_editable_range(Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) -> std::optional<Utf16Range> {
      if constexpr (requires { v.text_input_editable_range(window, cx); }) return v.text_input_editable_range(window, cx);
      else return std::nullopt;
    });
  }
  bool prefers_ime_for_printable_keys(Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) {
      if constexpr (requires { v.prefers_ime_for_printable_keys(window, cx); })
        return v.prefers_ime_for_printable_keys(window, cx);
      else return true;
    });
  }
  TextInputConfiguration text_input_configuration(Window& window, App& app) override {
    return in_view(app, [&](V& v, Context<V>& cx) {
      if constexpr (requires { v.text_input_configuration(window, cx); }) return v.text_input_configuration(window, cx);
      else return TextInputConfiguration{};
    });
  }

 private:
  template <class F>
  decltype(auto) in_view(App& app, F&& f) {
    return app.update_entity(view_, std::forward<F>(f));
  }

  Entity<V> view_;
  Bounds<Pixels> element_bounds_;
};

// What the platform window holds: the window's focused handler, reached through a weak handle to
// the application. A query answers empty when the application is gone, busy in an update,
// quitting, or the window closed. A command (inserted or marked text, the end of a composition,
// a paste) that arrives while the application is busy is queued and delivered, in order, as soon
// as the update ends, so that no typed text is lost; otherwise it is dropped with the others.
class PlatformInputHandler {
 public:
  PlatformInputHandler(app::AsyncWindowContext cx, std::unique_ptr<InputHandler> handler);
  ~PlatformInputHandler();
  PlatformInputHandler(const PlatformInputHandler&) = delete;
  PlatformInputHandler& operator=(const PlatformInputHandler&) = delete;

  std::optional<SelectedRangeUtf16> selected_text_range(bool ignore_disabled_input);
  std::optional<Utf16Range> marked_text_range();
  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted);
  void replace_text_in_range(std::optional<Utf16Range> range, std::string text);
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string new_text,
                                      std::optional<Utf16Range> new_selected_range);
  void unmark_text();
  void paste(platform::ClipboardItem item);
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range);
  std::optional<size_t> character_index_for_point(Point<Pixels> point);
  bool query_prefers_ime_for_printable_keys();
  // Answers without reaching the application, so also while it is busy.
  bool apple_press_and_hold_enabled();

  // For the window's own uses (inserting a keystroke's text), inside an update of the window.
  InputHandler& handler();

 private:
  struct Shared;
  template <class R, class F>
  R query(F&& f);
  void command(Callback<void(InputHandler&, Window&, App&) &&> f);

  app::AsyncWindowContext cx_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zoda::window::input_handler

namespace zoda::window {

template <class V>
void Window::handle_input(const FocusHandle& handle, input_handler::ElementInputHandler<V> handler, App& app) {
  if (focused_id() != handle.id()) return;
  handle_input_boxed(handle, std::make_unique<input_handler::ElementInputHandler<V>>(std::move(handler)), app);
}

using input_handler::ElementInputHandler;
using input_handler::InputHandler;
using input_handler::PlatformInputHandler;
using input_handler::SelectedRangeUtf16;
using input_handler::TextInputConfiguration;
}  // namespace zoda::window

namespace zoda {
using window::ElementInputHandler;
using window::InputHandler;
using window::PlatformInputHandler;
using window::SelectedRangeUtf16;
using window::TextInputConfiguration;
}  // namespace zoda
