// The text view state's render on the virtual clock: a changed text style freezes the pieces'
// selections, a running fade repaints every 33 ms until it ends, and a reveal scrolls its block
// into view and is dropped after a second.
#include <gtest/gtest.h>

#include <string>

#include "kit/base/text/range_highlight.h"
#include "tests/kit/text/view/view_window.h"

namespace text_view_state_render_test {
namespace {

using namespace text_view_test;

struct StateRender : ViewWindow {
  float font_size = 16;

  void view(const std::string& id, std::string text, bool scrollable = false,
            std::optional<dedo_rive::text::stream_fade::TextViewMotion> motion = std::nullopt) {
    show([this, id, text, scrollable, motion](Window& w, App& a) {
      TextView v = TextView::markdown(zoda::SharedString(id), zoda::SharedString(text));
      v.scrollable = scrollable;
      v.motion = motion;
      if (scrollable) v.style_refinement().size.height = zoda::Length(px(200));
      zoda::Div box = zoda::div();
      box.style().text.font_size = zoda::AbsoluteLength(px(font_size));
      return zoda::element::into_any_element(std::move(box).child(tracked(std::move(v), id, false, w, a)));
    });
  }
  template <class F>
  void update(const std::string& id, F f) {
    t.update([&](App& app) { state_of(id).update(app, [&](TextViewState& s, Context<TextViewState>& cx) { f(s, cx); }); });
  }
  void after(zoda::Duration d) {
    t.advance_clock(d);
    t.run_until_parked();
    settle();
  }
};

TEST_F(StateRender, AChangedTextStyleFreezesTheSelectedRanges) {
  view("frozen", "Some words to select");
  drag(at(1, 10), at(60, 10));
  EXPECT_FALSE(read_state("frozen", [](const TextViewState& s) { return s.selection_frozen; }));
  settle();
  EXPECT_FALSE(read_state("frozen", [](const TextViewState& s) { return s.selection_frozen; }));
  font_size = 20;
  settle();
  EXPECT_TRUE(read_state("frozen", [](const TextViewState& s) { return s.selection_frozen; }));
  // The frozen pieces keep what they had selected.
  EXPECT_EQ(selected(), "Some wor\n");
}

TEST_F(StateRender, AFadeRepaintsEvery33MillisecondsUntilItEnds) {
  dedo_rive::text::stream_fade::TextViewMotion motion;
  motion.duration = zoda::Duration::milliseconds(200);
  view("fading", "First words", false, motion);
  view("fading", "First words and more", false, motion);  // an append fades in
  t.run_until_parked();
  settle();
  EXPECT_TRUE(read_state("fading", [](const TextViewState& s) { return s.fade_tick_task.has_value(); }));
  // Each tick asks for a frame, which sets the next tick while the fade runs.
  after(zoda::Duration::milliseconds(33));
  EXPECT_TRUE(read_state("fading", [](const TextViewState& s) { return s.fade_tick_task.has_value(); }));
  for (int i = 0; i < 12; ++i) after(zoda::Duration::milliseconds(33));
  EXPECT_FALSE(read_state("fading", [](const TextViewState& s) { return s.fade_tick_task.has_value(); }));
}

TEST_F(StateRender, ARevealScrollsToItsBlockAndIsDroppedAfterASecond) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "block " + std::to_string(i) + "\n\n";
  view("reveal", text, true);
  update("reveal", [&](TextViewState& s, Context<TextViewState>& cx) {
    dedo_rive::text::state::ViewReveal reveal;
    reveal.requested_at = cx.app().background_executor().now();
    reveal.block_ix = 40;
    s.pending_reveal = std::move(reveal);
    cx.notify();
  });
  settle();
  const size_t top = read_state("reveal", [](const TextViewState& s) { return s.list_state.logical_scroll_top().item_ix; });
  EXPECT_GT(top, 30u);
  EXPECT_LE(top, 40u);

  // A resolved target that no piece reports stays pending until a second has passed.
  update("reveal", [&](TextViewState& s, Context<TextViewState>& cx) {
    dedo_rive::text::state::ViewReveal reveal;
    reveal.requested_at = cx.app().background_executor().now();
    reveal.reveal.target = dedo_rive::text::range_highlight::RevealTarget{{100000, 0}, 0};
    s.pending_reveal = std::move(reveal);
    cx.notify();
  });
  settle();
  EXPECT_TRUE(read_state("reveal", [](const TextViewState& s) { return s.pending_reveal.has_value(); }));
  after(zoda::Duration::milliseconds(1100));
  redraw();
  EXPECT_FALSE(read_state("reveal", [](const TextViewState& s) { return s.pending_reveal.has_value(); }));
}

}  // namespace
}  // namespace text_view_state_render_test
