// The selection tests' window: a headless window whose view shows nothing, the window's selection
// state acquired by hand, and fake participants registered by hand with bounds, text rectangles
// and orders; each records the events it was told and counts its clear handler's calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../motion/motion_window.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state.h"
#include "zoda/elements/div_element.h"

namespace kit_selection_test {

using dedo_rive::SelectableTextState;
using dedo_rive::TextSelectionHandle;
using dedo_rive::WindowSelectionState;
using dedo_rive::text_selection::ClearHandlers;
using dedo_rive::text_selection::SelectionContext;
using dedo_rive::text_selection::SelectionSnapshot;
using dedo_rive::text_selection::SnapshotCoverage;
using dedo_rive::text_selection::TextSelectionEvent;
using dedo_rive::text_selection::TextSelectionRegistration;
using zoda::App;
using zoda::Bounds;
using zoda::Entity;
using zoda::Pixels;
using zoda::Point;
using zoda::Window;
using zoda::px;

inline Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
inline Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

struct Fake {
  std::optional<TextSelectionHandle> handle;
  std::vector<TextSelectionEvent> events;
  std::optional<zoda::Subscription> subscription;
  std::shared_ptr<int> clears = std::make_shared<int>(0);
  Bounds<Pixels> bounds;
  std::vector<Bounds<Pixels>> text;
  uint64_t order = 0;
  bool self_scroll = false;
  Bounds<Pixels> visible;  // the hitbox's content mask; the bounds unless set

  std::optional<SnapshotCoverage> coverage(App& app) const {
    const std::optional<SelectionSnapshot>& s = handle->state().read(app).snapshot;
    if (!s) return std::nullopt;
    return s->coverage;
  }
  size_t count(TextSelectionEvent::Kind kind) const {
    size_t n = 0;
    for (const TextSelectionEvent& e : events) n += e.kind == kind;
    return n;
  }
};

struct SelectionFixture : testing::Test, kit_motion_test::MotionWindow {
  std::optional<Entity<WindowSelectionState>> state;
  std::vector<std::unique_ptr<Fake>> fakes;

  void SetUp() override {
    open([](Window&, App&) { return zoda::element::into_any_element(zoda::div()); });
    in_window([&](Window& window, App& app) { state = WindowSelectionState::acquire(window.window_id(), app); });
  }
  void TearDown() override {
    fakes.clear();
    state.reset();
    t.run_until_parked();
  }

  // A participant at `bounds`, text over the whole of it unless `text` is given.
  Fake& add(Bounds<Pixels> bounds, uint64_t order, std::optional<std::vector<Bounds<Pixels>>> text = std::nullopt) {
    auto fake = std::make_unique<Fake>();
    fake->bounds = bounds;
    fake->order = order;
    fake->text = text.value_or(std::vector<Bounds<Pixels>>{bounds});
    Fake* f = fake.get();
    t.update([&](App& app) {
      f->handle.emplace(app);
      f->subscription.emplace(
          f->handle->subscribe(app, [f](const TextSelectionEvent& e, App&) { f->events.push_back(e); }));
      f->handle->clear_with(
          std::make_shared<zoda::Callback<void(App&)>>([clears = f->clears](App&) { ++*clears; }), app);
    });
    fakes.push_back(std::move(fake));
    reg(*f);
    return *f;
  }
  void reg(Fake& f) {
    in_window([&](Window& window, App& app) {
      zoda::Hitbox hitbox;
      hitbox.bounds = f.bounds;
      hitbox.content_mask.bounds = f.visible.size.width.value > 0 ? f.visible : f.bounds;
      TextSelectionRegistration r = TextSelectionRegistration(hitbox, f.bounds).with_text_bounds(f.text);
      r.order = f.order;
      r.self_scroll = f.self_scroll;
      f.handle->register_(std::move(r), window, app);
    });
    t.run_until_parked();
  }
  // Drops a participant's handle: its state entity is released.
  void release(Fake& f) {
    f.subscription.reset();
    f.handle.reset();
    t.run_until_parked();
  }
  // One update of the state, its effects run.
  template <class F>
  decltype(auto) op(F f) {
    auto wrap = [&](App& app) -> decltype(auto) {
      return dedo_rive::text_selection::update_selection(*state, app, f);
    };
    if constexpr (std::is_void_v<decltype(t.update(wrap))>) {
      t.update(wrap);
      t.run_until_parked();
    } else {
      auto r = t.update(wrap);
      t.run_until_parked();
      return r;
    }
  }
  // A drag without a window: press at `from`, move to `to`, release.
  void drag(Point<Pixels> from, Point<Pixels> to, bool release_it = true) {
    op([&](WindowSelectionState& s, SelectionContext& cx) {
      dedo_rive::text_selection::dispatch_clear_handlers(s.prepare_for_mouse_down(false, cx), cx.app());
      s.begin_in_window(false, nullptr, cx, from);
      s.update_in_window(nullptr, cx, to);
      if (release_it) s.end(cx);
    });
  }
  const WindowSelectionState& read() {
    return t.read([&](const App& app) -> const WindowSelectionState& { return state->read(app); });
  }
  std::optional<SnapshotCoverage> coverage(const Fake& f) {
    return t.update([&](App& app) { return f.coverage(app); });
  }
};

}  // namespace kit_selection_test
