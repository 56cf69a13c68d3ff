/*
 * Carries the platform's text-input calls to one handler along two routes. Queries run at once
 * inside a window update and fall back to an empty value when that update fails. Commands return
 * nothing, so they can wait: they join a queue that a single delivery empties from the front. Both
 * routes use the same shared state, which the delivery holds by its own reference.
 */
#include "zoda/window/input/input_handler.h"

#include <deque>
#include <utility>

namespace zoda::window::input_handler {

// The handler and the commands waiting for the application to be free. Shared with the queued
// delivery, which may run after the platform window dropped this wrapper.
struct PlatformInputHandler::Shared {
  std::unique_ptr<InputHandler> handler;
  // Non-empty means a delivery has already been requested, so later commands only append.
  std::deque<Callback<void(InputHandler&, Window&, App&) &&>> queued;
};

// `handler` must not be null: every later use dereferences it unchecked.
PlatformInputHandler::PlatformInputHandler(app::AsyncWindowContext cx, std::unique_ptr<InputHandler> handler)
    : cx_(std::move(cx)), shared_(std::make_shared<Shared>()) {
  shared_->handler = std::move(handler);
}

// Releases only this wrapper's share; a delivery still pending keeps the handler and its queued
// commands alive.
PlatformInputHandler::~PlatformInputHandler() = default;

InputHandler& PlatformInputHandler::handler() { return *shared_->handler; }

template <class R, class F>
R PlatformInputHandler::query(F&& f) {
  Result<R> answer = cx_.update_window([&](Window& window, App& app) { return f(*shared_->handler, window, app); });
  // The empty value depends on R: no value for the optionals, false for bool.
  if (!answer) return R{};
  return std::move(*answer);
}

void PlatformInputHandler::command(Callback<void(InputHandler&, Window&, App&) &&> f) {
  // Behind earlier queued commands, or while an update holds the application: queue, and let
  // the first queued command's delivery run the whole queue in order.
  bool first = shared_->queued.empty();
  shared_->queued.push_back(std::move(f));
  if (!first) return;
  cx_.async_app().update_when_free([shared = shared_, window = cx_.window_handle()](App& app) {
    // The condition is read again after each command, so one that a running command adds is run
    // here too. If it found the queue empty it also requested a second delivery, which then has
    // nothing left to do.
    while (!shared->queued.empty()) {
      Callback<void(InputHandler&, Window&, App&) &&> next = std::move(shared->queued.front());
      // Removed before it runs, so that a command can append to the queue meanwhile and none runs
      // twice.
      shared->queued.pop_front();
      // Drops the command but keeps emptying the queue; a leftover entry would stop later commands
      // from requesting a delivery.
      if (app.is_quitting()) continue;
      (void)app.update_window(window,
                              [&](AnyView, Window& w, App& inner) { std::move(next)(*shared->handler, w, inner); });
    }
  });
}

std::optional<SelectedRangeUtf16> PlatformInputHandler::selected_text_range(bool ignore_disabled_input) {
  return query<std::optional<SelectedRangeUtf16>>([&](InputHandler& h, Window& w, App& app) {
    return h.selected_text_range(ignore_disabled_input, w, app);
  });
}

std::optional<Utf16Range> PlatformInputHandler::marked_text_range() {
  return query<std::optional<Utf16Range>>(
      [&](InputHandler& h, Window& w, App& app) { return h.marked_text_range(w, app); });
}

// When the update fails, `adjusted` keeps the caller's value.
std::optional<std::string> PlatformInputHandler::text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted) {
  return query<std::optional<std::string>>(
      [&](InputHandler& h, Window& w, App& app) { return h.text_for_range(range, adjusted, w, app); });
}

void PlatformInputHandler::replace_text_in_range(std::optional<Utf16Range> range, std::string text) {
  // The command owns the text because it may run after this call has returned; the handler's view
  // of it lasts only for the call. `range` is applied to the text as earlier commands left it.
  command([range, text = std::move(text)](InputHandler& h, Window& w, App& app) {
    h.replace_text_in_range(range, text, w, app);
  });
}

void PlatformInputHandler::replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string new_text,
                                                          std::optional<Utf16Range> new_selected_range) {
  command([range, new_text = std::move(new_text), new_selected_range](InputHandler& h, Window& w, App& app) {
    h.replace_and_mark_text_in_range(range, new_text, new_selected_range, w, app);
  });
}

void PlatformInputHandler::unmark_text() {
  command([](InputHandler& h, Window& w, App& app) { h.unmark_text(w, app); });
}

void PlatformInputHandler::paste(platform::ClipboardItem item) {
  // Mutable so that the item can be moved out, as a command runs only once.
  command([item = std::move(item)](InputHandler& h, Window& w, App& app) mutable { h.paste(std::move(item), w, app); });
}

std::optional<Bounds<Pixels>> PlatformInputHandler::bounds_for_range(Utf16Range range) {
  return query<std::optional<Bounds<Pixels>>>(
      [&](InputHandler& h, Window& w, App& app) { return h.bounds_for_range(range, w, app); });
}

std::optional<size_t> PlatformInputHandler::character_index_for_point(Point<Pixels> point) {
  return query<std::optional<size_t>>(
      [&](InputHandler& h, Window& w, App& app) { return h.character_index_for_point(point, w, app); });
}

// False also when the window can't be updated, even if the handler would answer true.
bool PlatformInputHandler::query_prefers_ime_for_printable_keys() {
  return query<bool>([&](InputHandler& h, Window& w, App& app) { return h.prefers_ime_for_printable_keys(w, app); });
}

bool PlatformInputHandler::apple_press_and_hold_enabled() { return shared_->handler->apple_press_and_hold_enabled(); }

}  // namespace zoda::window::input_handler
