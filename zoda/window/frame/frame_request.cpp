// When a window draws: the invalidator that marks it dirty, the frame-request callback the
// platform calls with its throttles, refresh and animation frames, and the input-burst record
// that keeps frames presented while input streams in.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/profiler/journal.h"
#include "zoda/window/frame/frame_request.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

// ---- invalidator

WindowInvalidator::WindowInvalidator() : state_(make_rc<RefCell<State>>()) {}

// During a draw phase the view is still recorded and counted, but the call stops there and returns
// false: no dirty mark, no notification, no wake. True means the mark was made and the
// notification queued.
bool WindowInvalidator::invalidate_view(EntityId id, App& app) const {
  bool was_dirty;
  WindowId window;
  Instant dirty_since;
  {
    // The borrow ends with this block because `wake_platform` borrows the same state again.
    auto state = state_->borrow_mut();
    ++state->invalidation_requests;
    state->invalidated_views.insert(id);
    if (state->draw_phase != DrawPhase::None) return false;
    // Set by the first mark only and kept until `take_dirty_marks`, so later marks do not make the
    // wait look shorter.
    if (!state->dirty_since) state->dirty_since = time::monotonic_now();
    ++state->dirty_marks;
    // Only the step from clean to dirty is journaled and wakes the platform. Three calls before a
    // draw count three `dirty_marks` but give one wake.
    was_dirty = std::exchange(state->dirty, true);
    window = state->window_id;
    dirty_since = *state->dirty_since;
  }
  // Pending since the first mark after the last draw, which may predate this transition.
  if (!was_dirty) profiler::journal::record_frame_pending(window, dirty_since);
  app.queue_notify(id);
  if (!was_dirty) wake_platform();
  return true;
}

bool WindowInvalidator::is_dirty() const { return state_->borrow()->dirty; }

// Unlike `invalidate_view` this does not look at the draw phase, so a caller such as `refresh` has
// to. Clearing drops the flag alone; the count and time of the marks stay for `take_dirty_marks`.
void WindowInvalidator::set_dirty(bool dirty) const {
  WindowId window;
  Instant dirty_since;
  {
    auto state = state_->borrow_mut();
    if (!dirty) {
      state->dirty = false;
      return;
    }
    ++state->invalidation_requests;
    ++state->dirty_marks;
    if (!state->dirty_since) state->dirty_since = time::monotonic_now();
    if (std::exchange(state->dirty, true)) return;
    window = state->window_id;
    dirty_since = *state->dirty_since;
  }
  profiler::journal::record_frame_pending(window, dirty_since);  // see invalidate_view
  wake_platform();
}

void WindowInvalidator::wake_platform() const {
  // The hook is copied out as a counted reference, so it stays alive while it runs even if it
  // installs another through `set_wake_hook`.
  std::optional<Rc<Callback<void()>>> hook = state_->borrow()->wake_hook;
  if (hook) (**hook)();  // after the borrow: the hook may ask about the window
}

void WindowInvalidator::set_wake_hook(Callback<void()> hook) const {
  state_->borrow_mut()->wake_hook = make_rc<Callback<void()>>(std::move(hook));
}

void WindowInvalidator::set_window_id(WindowId id) const { state_->borrow_mut()->window_id = id; }

DrawPhase WindowInvalidator::draw_phase() const { return state_->borrow()->draw_phase; }
void WindowInvalidator::set_draw_phase(DrawPhase phase) const { state_->borrow_mut()->draw_phase = phase; }
bool WindowInvalidator::is_view_dirty(EntityId id) const { return state_->borrow()->invalidated_views.contains(id); }
uint64_t WindowInvalidator::invalidation_requests() const { return state_->borrow()->invalidation_requests; }

AccessedSet WindowInvalidator::take_invalidated_views() const {
  return std::exchange(state_->borrow_mut()->invalidated_views, {});
}

// The caller must have emptied the set: it is moved in as it is, and a view left in it would count
// as invalidated again.
void WindowInvalidator::return_invalidated_views(AccessedSet emptied) const {
  auto state = state_->borrow_mut();
  // Views notified meanwhile stay; otherwise the emptied set's storage comes back.
  if (state->invalidated_views.empty()) state->invalidated_views = std::move(emptied);
}

// Gives the number of marks and the time of the first one, and resets both together, so the next
// mark starts a new wait.
std::pair<uint64_t, std::optional<Instant>> WindowInvalidator::take_dirty_marks() const {
  auto state = state_->borrow_mut();
  return {std::exchange(state->dirty_marks, 0), std::exchange(state->dirty_since, std::nullopt)};
}

// ---- input bursts

void InputRate::record_input(Instant now) {
  recent_inputs.push_back(now);
  std::erase_if(recent_inputs, [&](Instant at) { return now - at > rate_window; });
  // Inputs that make a burst within the window, rounded down: a window of 100 ms at 60 inputs per
  // second would need 6.
  size_t burst = static_cast<size_t>(rate_window.nanos / 1'000'000) * inputs_per_second / 1000;
  // Each input that still meets the rate moves the end further out, so a steady stream keeps the
  // burst going.
  if (recent_inputs.size() >= burst) sustain_until = now + sustain_duration;
}

void Window::record_input_burst(Instant now) { state_->shared->input_rate.record_input(now); }

// ---- refresh and animation frames

void Window::refresh() {
  // `set_dirty` would mark the window even in the middle of a draw, so the check is made here.
  if (state_->invalidator.is_drawing()) return;
  state_->refreshing = true;
  state_->invalidator.set_dirty(true);
}

bool Window::is_refreshing() const { return state_->refreshing; }
bool Window::is_redrawing_whole() const { return state_->redrawing_whole; }
bool Window::set_refreshing(bool refreshing) { return std::exchange(state_->refreshing, refreshing); }
bool Window::is_view_dirty(EntityId view) const { return state_->dirty_views.contains(view); }

// Only queues the callback; it schedules no frame. `on_frame_request` runs it once, before that
// frame is drawn.
void Window::on_next_frame(Callback<void(Window&, App&) &&> callback) {
  state_->shared->next_frame_callbacks.push_back(std::move(callback));
}

// The view is read now, since the callback runs later, when another view or none may be current.
// Queuing alone brings no frame, hence the schedule and the wake.
void Window::request_animation_frame() {
  EntityId view = current_view();
  on_next_frame([view](Window&, App& app) { app.notify(view); });
  state_->platform_window->schedule_frame({});
  state_->invalidator.wake_platform();
}

bool Window::needs_frame() const {
  return state_->invalidator.is_dirty() || state_->shared->needs_present ||
         !state_->shared->next_frame_callbacks.empty();
}

void Window::set_min_frame_interval(std::optional<Duration> interval) { state_->shared->min_frame_interval = interval; }

// ---- measuring

namespace frame_request {

bool frame_timing_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("DOZ_IRAROVAVIROZ");
    return value && (std::string_view(value) == "1" || std::string_view(value) == "true");
  }();
  return enabled;
}

// `%g` keeps six significant digits and drops trailing zeros: 12'500 ns gives "12.5µs" and
// 1'234'567 ns gives "1.23457ms".
std::string debug_duration(Duration d) {
  char text[64];
  int64_t n = d.nanos;
  if (n < 1'000) std::snprintf(text, sizeof text, "%lldns", static_cast<long long>(n));
  else if (n < 1'000'000) std::snprintf(text, sizeof text, "%gµs", static_cast<double>(n) / 1e3);
  else if (n < 1'000'000'000) std::snprintf(text, sizeof text, "%gms", static_cast<double>(n) / 1e6);
  else std::snprintf(text, sizeof text, "%gs", static_cast<double>(n) / 1e9);
  return text;
}

void measure(std::string_view name, FnRef<void()> f) {
  if (!frame_timing_enabled()) {
    f();
    return;
  }
  Instant start = time::monotonic_now();
  f();
  std::string line = std::string(name) + ": " + debug_duration(time::monotonic_now() - start) + "\n";
  std::fputs(line.c_str(), stderr);
}

// ---- the frame-request callback

namespace {

// About 60 frames a second.
constexpr Duration THERMAL_FRAME_INTERVAL = Duration::nanoseconds(16'667'000);

// What the callback remembers from one request to the next; each installed callback has its own.
struct FrameRequestState {
  AsyncApp cx;
  AnyWindowHandle handle;
  WindowInvalidator invalidator;
  Rc<FrameShared> shared;
  platform::PlatformWindow* native;  // owns this callback, so outlives it
  // Empty until a first request gets past the throttle, so that one is not held back.
  std::optional<Instant> last_frame_start;
  // Carries a forced draw over a deferred or throttled request to the next run.
  bool pending_force_draw = false;
};

// A failed window update is logged and dropped, so the caller goes on with its next step.
template <class F>
void in_window(const FrameRequestState& s, F&& f) {
  log_err(s.cx.update_window(s.handle, [&](AnyView, Window& window, App& app) { f(window, app); }), "zoda::window");
}

// A requested frame that was not drawn, journaled once per stretch of activity.
void journal_not_drawn(const FrameRequestState& s, Instant at, profiler::journal::NotDrawnReason reason) {
  profiler::journal::with_writer([&](profiler::journal::ForegroundJournalWriter& writer) {
    if (writer.activity_since_idle())
      writer.record_entry(profiler::journal::FrameNotDrawn{at, s.handle.window_id(), reason});
  });
}

// The steps depend on their order: turn away a request made during a draw, apply the throttle, run
// the next-frame callbacks, draw or only present, then ask for another frame if work is left.
void on_frame_request(FrameRequestState& s, platform::FrameRequest request) {
  profiler::journal::ForegroundTurnGuard turn;
  Instant now = s.cx.background_executor().now();
  profiler::journal::record_marker(
      profiler::journal::FrameRequested{now, request.target, s.handle.window_id(), request.signal_flag});
  if (element_arena::current_element_arena()) {
    // A draw runs on this thread: the request waits for the next callback run.
    MIRVO_DEBUG("zoda::window", "deferring re-entrant window draw request");
    if (request.force_render) s.pending_force_draw = true;
    profiler::journal::record_marker(profiler::journal::ReentrantDrawRequest{s.handle.window_id(), now});
    return;
  }
  // The exchange stands first so that the flag is cleared even when the request itself forces. The
  // other way round, `||` would skip it and a later request would be forced again.
  bool force = std::exchange(s.pending_force_draw, false) || request.force_render;

  // If the state cannot be read it stays nominal, and the frame is not throttled for heat.
  platform::ThermalState thermal = platform::ThermalState::Nominal;
  Result<platform::ThermalState> read =
      s.cx.update_window(s.handle, [](AnyView, Window&, App& app) { return app.platform().thermal_state(); });
  if (read) thermal = *read;
  else log_err(read, "zoda::window");

  // Only forced frames and those with queued callbacks are spaced out. A request that requires
  // presentation goes through at once.
  if (!request.require_presentation && (force || !s.shared->next_frame_callbacks.empty())) {
    using profiler::journal::NotDrawnReason;
    std::optional<std::pair<Duration, NotDrawnReason>> spacing;
    // An inactive window with no input burst follows its own minimum interval, if it has one; the
    // thermal limit applies to the others.
    if (!s.shared->active && !s.shared->input_rate.is_in_burst(now)) {
      if (s.shared->min_frame_interval) spacing = std::pair{*s.shared->min_frame_interval, NotDrawnReason::MinimumInterval};
    } else if (thermal == platform::ThermalState::Serious || thermal == platform::ThermalState::Critical) {
      spacing = std::pair{THERMAL_FRAME_INTERVAL, NotDrawnReason::ThermalThrottle};
    }
    // With a spacing of 16.667 ms, a request 10 ms after the last start is put off, while one
    // exactly 16.667 ms after it goes ahead.
    if (spacing && s.last_frame_start && now - *s.last_frame_start < spacing->first) {
      // The flag was taken above, so it is put back for the next run. The callbacks are still in
      // their queue.
      if (force) s.pending_force_draw = true;
      s.native->schedule_frame({});
      s.invalidator.wake_platform();
      journal_not_drawn(s, now, spacing->second);
      return;
    }
  }
  // Counts for every request that gets this far, even if nothing is drawn in the end.
  s.last_frame_start = now;

  // The list is taken whole first: a callback may call `on_next_frame`, which would otherwise grow
  // the vector being walked. What it adds waits for the next request.
  std::vector<Callback<void(Window&, App&) &&>> callbacks = std::exchange(s.shared->next_frame_callbacks, {});
  if (!callbacks.empty()) {
    in_window(s, [&](Window& window, App& app) {
      for (auto& callback : callbacks) std::move(callback)(window, app);
    });
  }

  bool present_wanted = request.require_presentation || s.shared->needs_present || s.shared->input_rate.is_in_burst(now);
  // Read after the callbacks, so a window they marked dirty is drawn in this same run.
  bool drew = s.invalidator.is_dirty() || force;
  if (drew) {
    measure("frame duration", [&] {
      in_window(s, [&](Window& window, App& app) {
        // The window may be clean when a draw is forced; `refresh` marks it dirty and refreshing
        // first.
        if (force) window.refresh();
        ArenaClearNeeded clear = window.draw(app);
        window.present();
        clear.clear(app);
      });
    });
  } else if (present_wanted) {
    in_window(s, [](Window& window, App&) { window.present(); });
  }

  // Work that came up during the callbacks or the draw needs another request. A view that calls
  // `request_animation_frame` each time it is drawn keeps its animation going through here.
  if (s.invalidator.is_dirty() || !s.shared->next_frame_callbacks.empty()) {
    in_window(s, [](Window& window, App&) { window.platform_window().schedule_frame({}); });
    s.invalidator.wake_platform();
  }
  // A frame that was only presented again is journaled here too.
  if (!drew) journal_not_drawn(s, now, profiler::journal::NotDrawnReason::NothingToDraw);
}

}  // namespace

}  // namespace frame_request

void install_frame_request_callback(platform::PlatformWindow& native, AnyWindowHandle handle,
                                    const WindowInvalidator& invalidator, const Rc<FrameShared>& shared, App& app) {
  // The callback owns this state through the `Rc`, so it lives as long as the platform window
  // keeps the callback.
  auto state = make_rc<frame_request::FrameRequestState>(frame_request::FrameRequestState{
      app.to_async(), handle, invalidator, shared, &native, std::nullopt, false});
  native.on_request_frame([state](platform::FrameRequest request) { frame_request::on_frame_request(*state, request); });
}

}  // namespace zoda::window
