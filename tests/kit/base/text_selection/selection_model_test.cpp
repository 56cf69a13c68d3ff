// The window selection model with participants registered by hand: the hit test, the coverage
// each participant is told, collapsed and released ends, the frame finish (stale participants,
// the quiet finish, the idle registration path), content keys and copy.
#include <gtest/gtest.h>

#include "selection_fixture.h"

namespace kit_selection_test {
namespace {

using Kind = TextSelectionEvent::Kind;
using dedo_rive::TextSelection;
using dedo_rive::text_selection::SelectionEndpoint;

struct HitCase {
  const char* name;
  std::vector<std::pair<Bounds<Pixels>, uint64_t>> participants;  // bounds, order
  std::optional<std::vector<Bounds<Pixels>>> first_text;          // text rectangles of the first
  Point<Pixels> point;
  std::optional<size_t> want;  // index into participants
  bool inside;
  bool on_text;
};

using HitTest = SelectionFixture;

TEST_F(HitTest, PicksTheParticipantAnEndpointBelongsTo) {
  const std::vector<HitCase> cases = {
      {"overlap: the smallest container", {{rect(0, 0, 200, 100), 1}, {rect(50, 20, 50, 30), 2}}, {}, at(60, 30), 1,
       true, true},
      {"equal area: the one painted first", {{rect(0, 0, 50, 50), 2}, {rect(0, 0, 50, 50), 1}}, {}, at(10, 10), 1,
       true, true},
      {"margin: the upper one", {{rect(0, 0, 100, 20), 1}, {rect(0, 40, 100, 20), 2}}, {}, at(10, 30), 0, false,
       false},
      {"beside: the one whose top is above", {{rect(0, 0, 100, 20), 1}, {rect(0, 40, 100, 20), 2}}, {}, at(300, 45),
       1, false, false},
      {"above all: the topmost", {{rect(0, 50, 100, 20), 2}, {rect(0, 80, 100, 20), 1}}, {}, at(10, 5), 0, false,
       false},
      {"none registered", {}, {}, at(10, 10), std::nullopt, false, false},
      {"inside but off the text rectangle", {{rect(0, 0, 200, 40), 1}}, std::vector{rect(0, 0, 50, 20)}, at(100, 30),
       0, true, false},
      {"right and bottom edges are outside", {{rect(0, 0, 50, 50), 1}, {rect(0, 50, 50, 50), 2}}, {}, at(10, 50), 1,
       true, true},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& f : fakes) release(*f);
    fakes.clear();
    std::vector<Fake*> added;
    for (size_t i = 0; i < c.participants.size(); ++i) {
      added.push_back(&add(c.participants[i].first, c.participants[i].second,
                           i == 0 ? c.first_text : std::nullopt));
    }
    SelectionEndpoint e = op([&](WindowSelectionState& s, SelectionContext& cx) {
      return s.endpoint(nullptr, cx.app(), c.point);
    });
    if (!c.want) {
      EXPECT_FALSE(e.participant);
      EXPECT_EQ(e.point, c.point);
    } else {
      ASSERT_TRUE(e.participant);
      EXPECT_EQ(e.participant->entity_id(), added[*c.want]->handle->id());
      const Bounds<Pixels>& b = c.participants[*c.want].first;
      EXPECT_EQ(e.point, at(c.point.x.value - b.origin.x.value, c.point.y.value - b.origin.y.value));
    }
    EXPECT_EQ(e.inside, c.inside);
    EXPECT_EQ(e.on_text, c.on_text);
  }
}

// Three participants stacked 40 px apart, 20 px high, painted in order 1, 2, 3.
struct Stack : SelectionFixture {
  Fake* p[3] = {};
  void SetUp() override {
    SelectionFixture::SetUp();
    for (int i = 0; i < 3; ++i) p[i] = &add(rect(0, 40.0f * i, 200, 20), uint64_t(i + 1));
  }
  std::vector<std::optional<SnapshotCoverage>> coverages() {
    return {coverage(*p[0]), coverage(*p[1]), coverage(*p[2])};
  }
};

TEST_F(Stack, CoverageFollowsTheOrderOfTheEnds) {
  using C = SnapshotCoverage;
  struct Case {
    const char* name;
    Point<Pixels> from, to;
    std::vector<std::optional<SnapshotCoverage>> want;
  };
  for (const Case& c : std::vector<Case>{
           {"forwards", at(10, 5), at(50, 85), {C::First, C::Middle, C::Last}},
           {"backwards", at(50, 85), at(10, 5), {C::First, C::Middle, C::Last}},
           {"two neighbours", at(10, 45), at(50, 85), {std::nullopt, C::First, C::Last}},
           {"within one", at(10, 45), at(80, 45), {std::nullopt, C::Both, std::nullopt}},
           {"collapsed", at(10, 45), at(10, 45), {std::nullopt, std::nullopt, std::nullopt}},
       }) {
    SCOPED_TRACE(c.name);
    drag(c.from, c.to);
    EXPECT_EQ(coverages(), c.want);
  }
  // The anchor keeps its place after a collapsed press and release: the endpoints stay.
  EXPECT_TRUE(read().anchor);
  EXPECT_TRUE(read().focus);
}

TEST_F(Stack, EqualOrdersAndASingleParticipant) {
  using C = SnapshotCoverage;
  // Anchor and focus in two participants of equal order: the anchor's is Last, the focus's First.
  p[0]->order = 2;
  reg(*p[0]);
  drag(at(10, 5), at(10, 45));
  EXPECT_EQ(coverage(*p[0]), C::Last);
  EXPECT_EQ(coverage(*p[1]), C::First);
  EXPECT_EQ(coverage(*p[2]), std::nullopt);
  // Both ends in the first participant: only it is told, although the second has its order.
  drag(at(10, 5), at(90, 5));
  EXPECT_EQ(coverages(), (std::vector<std::optional<SnapshotCoverage>>{C::Both, std::nullopt, std::nullopt}));
}

TEST_F(Stack, AReleasedAnchorParticipantLeavesNoSnapshot) {
  drag(at(10, 5), at(50, 85));
  release(*p[0]);
  op([](WindowSelectionState& s, SelectionContext& cx) { s.publish_snapshots(cx.app()); });
  ASSERT_TRUE(read().anchor);
  EXPECT_FALSE(t.update([&](App& app) { return state->read(app).resolve(*state->read(app).anchor, app); }));
  EXPECT_FALSE(t.update([&](App& app) { return state->read(app).snapshot(app); }));
  EXPECT_EQ(coverage(*p[1]), std::nullopt);
  EXPECT_EQ(coverage(*p[2]), std::nullopt);
  // Shift-click acts as a plain click when the old anchor's participant is gone.
  op([](WindowSelectionState& s, SelectionContext& cx) {
    dedo_rive::text_selection::dispatch_clear_handlers(s.prepare_for_mouse_down(true, cx), cx.app());
    s.begin_in_window(true, nullptr, cx, at(20, 45));
  });
  EXPECT_EQ(read().anchor->participant_id(), p[1]->handle->id());
}

TEST_F(Stack, ShiftClickExtendsFromTheOldAnchor) {
  drag(at(10, 5), at(50, 5));
  op([](WindowSelectionState& s, SelectionContext& cx) {
    dedo_rive::text_selection::dispatch_clear_handlers(s.prepare_for_mouse_down(true, cx), cx.app());
    s.begin_in_window(true, nullptr, cx, at(30, 85));
    s.end(cx);
  });
  EXPECT_EQ(read().anchor->participant_id(), p[0]->handle->id());
  EXPECT_EQ(read().focus->participant_id(), p[2]->handle->id());
  EXPECT_EQ(coverage(*p[1]), SnapshotCoverage::Middle);
}

TEST_F(Stack, AStaleParticipantIsDroppedAtTheFrameEnd) {
  drag(at(10, 5), at(50, 85));
  const int clears_before = *p[0]->clears;
  // The next frame: only the last two register again.
  op([](WindowSelectionState& s, SelectionContext& cx) { (void)s.finish_frame(cx.app()); });
  reg(*p[1]);
  reg(*p[2]);
  for (auto* f : p) f->events.clear();
  ClearHandlers handlers = op([](WindowSelectionState& s, SelectionContext& cx) { return s.finish_frame(cx.app()); });
  EXPECT_EQ(*p[0]->clears, clears_before);  // not yet: the caller runs them after its update
  t.update([&](App& app) { dedo_rive::text_selection::dispatch_clear_handlers(std::move(handlers), app); });
  t.run_until_parked();
  EXPECT_EQ(*p[0]->clears, clears_before + 1);
  ASSERT_EQ(p[0]->events.size(), 2u);
  EXPECT_EQ(p[0]->events[0].kind, Kind::Cleared);
  EXPECT_EQ(p[0]->events[1].kind, Kind::Changed);
  EXPECT_FALSE(p[0]->events[1].snapshot);
  EXPECT_EQ(read().participants->borrow()->count(p[0]->handle->id()), 0u);
  // The anchor stays but has no window position: nothing shows anywhere.
  EXPECT_EQ(coverage(*p[1]), std::nullopt);
  EXPECT_EQ(coverage(*p[2]), std::nullopt);
}

TEST_F(Stack, AnUnchangedFrameAndTheQuietFinishTellNobody) {
  drag(at(10, 5), at(50, 85));
  const int clears_before = *p[0]->clears;
  for (auto* f : p) f->events.clear();
  for (auto* f : p) reg(*f);
  (void)op([](WindowSelectionState& s, SelectionContext& cx) { return s.finish_frame(cx.app()); });
  for (auto* f : p) EXPECT_TRUE(f->events.empty());

  // Cleared: the quiet finish prunes and advances the frame, and emits nothing.
  t.update([&](App& app) {
    dedo_rive::text_selection::dispatch_clear_handlers(
        dedo_rive::text_selection::update_selection(
            *state, app, [](WindowSelectionState& s, SelectionContext& cx) { return s.clear_state(cx); }),
        app);
  });
  t.run_until_parked();
  for (auto* f : p) {
    EXPECT_EQ(f->count(Kind::Cleared), 1u);
    EXPECT_EQ(*f->clears, clears_before + 1);
    f->events.clear();
  }
  const uint64_t frame = read().frame;
  EXPECT_TRUE(t.update([&](App& app) { return state->read(app).finish_frame_quietly(app); }));
  t.run_until_parked();
  EXPECT_EQ(read().frame, frame + 1);
  for (auto* f : p) EXPECT_TRUE(f->events.empty());
  // Nobody registered in that frame: the next quiet finish drops them all.
  EXPECT_TRUE(t.update([&](App& app) { return state->read(app).finish_frame_quietly(app); }));
  EXPECT_TRUE(read().participants->borrow()->empty());
}

TEST_F(SelectionFixture, AnIdleWindowRegistersWithoutUpdatingTheState) {
  for (int i = 0; i < 100; ++i) add(rect(0, 20.0f * i, 100, 20), uint64_t(i + 1));
  const uint64_t updates = read().update_count;
  for (auto& f : fakes) reg(*f);
  EXPECT_TRUE(t.update([&](App& app) { return state->read(app).finish_frame_quietly(app); }));
  EXPECT_EQ(read().update_count, updates);
  EXPECT_EQ(read().participants->borrow()->size(), 100u);
  for (auto& f : fakes) EXPECT_TRUE(f->events.empty());

  // A registration someone still holds is never rewritten by the next one.
  Fake& first = *fakes.front();
  const auto held = read().participants->borrow()->at(first.handle->id()).registration;
  first.bounds = rect(5, 0, 50, 20);
  reg(first);
  EXPECT_EQ(held->bounds, rect(0, 0, 100, 20));
  EXPECT_EQ(read().participants->borrow()->at(first.handle->id()).registration->bounds, rect(5, 0, 50, 20));
  // Nor is one nobody holds lost: the registration that replaces it is the one kept.
  first.bounds = rect(7, 0, 40, 20);
  reg(first);
  EXPECT_EQ(read().participants->borrow()->at(first.handle->id()).registration->bounds, rect(7, 0, 40, 20));
}

TEST_F(Stack, AParticipantGoneDuringADragLeavesWithTheNextPublish) {
  drag(at(10, 5), at(50, 85), /*release_it=*/false);
  const zoda::EntityId gone = p[1]->handle->id();
  release(*p[1]);
  // The others register again; the entry of the one released goes no later than the publish of
  // the frame's finish.
  for (auto* f : p) {
    if (f->handle) reg(*f);
  }
  (void)op([](WindowSelectionState& s, SelectionContext& cx) { return s.finish_frame(cx.app()); });
  EXPECT_FALSE(read().participants->borrow()->contains(gone));
  EXPECT_EQ(read().participants->borrow()->size(), 2u);
}

TEST_F(Stack, ContentKeysAreResolvedOutsideTheUpdateAndRetried) {
  auto answers = std::make_shared<std::vector<std::optional<uint64_t>>>(
      std::vector<std::optional<uint64_t>>{std::nullopt, 7});
  auto calls = std::make_shared<int>(0);
  t.update([&](App& app) {
    p[0]->handle->state().update(app, [&](SelectableTextState& s, zoda::Context<SelectableTextState>&) {
      s.resolve_content_key_with(std::make_shared<zoda::Callback<std::optional<uint64_t>(Point<Pixels>, App&)>>(
          [answers, calls, this](Point<Pixels>, App& a) -> std::optional<uint64_t> {
            // Reading the selection state here is only possible outside its update.
            (void)state->read(a);
            return (*answers)[std::min<size_t>((*calls)++, answers->size() - 1)];
          }));
    });
  });
  drag(at(10, 5), at(50, 85));
  ASSERT_TRUE(read().anchor->pending_key);
  t.update([&](App& app) { WindowSelectionState::resolve_content_keys(*state, app); });
  EXPECT_FALSE(read().anchor->content_key);  // the resolver had none: kept for the next attempt
  EXPECT_TRUE(read().anchor->pending_key);
  t.update([&](App& app) { WindowSelectionState::resolve_content_keys(*state, app); });
  t.run_until_parked();
  EXPECT_EQ(read().anchor->content_key, 7u);
  EXPECT_FALSE(read().anchor->pending_key);
  const std::optional<SelectionSnapshot>& s = t.read([&](const App& app) -> const std::optional<SelectionSnapshot>& {
    return p[0]->handle->state().read(app).snapshot;
  });
  ASSERT_TRUE(s);
  EXPECT_EQ(s->anchor_key, 7u);
}

TEST_F(SelectionFixture, ASelfScrollingParticipantScrollsItself) {
  // 300 px of text of which 0..100 shows.
  Fake& f = add(rect(0, 0, 200, 300), 1);
  f.self_scroll = true;
  f.visible = rect(0, 0, 200, 100);
  reg(f);
  f.events.clear();
  op([](WindowSelectionState& s, SelectionContext& cx) {
    s.begin_in_window(false, nullptr, cx, at(10, 10));
    s.update_in_window(nullptr, cx, at(10, 99));
  });
  std::vector<std::optional<float>> scrolls;
  for (const TextSelectionEvent& e : f.events) {
    if (e.kind == Kind::ScrollBy) scrolls.push_back(e.scroll_delta);
  }
  ASSERT_EQ(scrolls.size(), 1u);
  ASSERT_TRUE(scrolls[0]);
  EXPECT_FLOAT_EQ(*scrolls[0], 12 + 52 * 15.0f / 96);
  EXPECT_FALSE(read().auto_scroll.is_running());  // no window-level scrolling
  f.events.clear();
  op([](WindowSelectionState& s, SelectionContext& cx) { s.end(cx); });
  ASSERT_EQ(f.count(Kind::ScrollBy), 1u);
  EXPECT_FALSE(f.events.front().scroll_delta);
}

TEST_F(SelectionFixture, TouchHandlesComeFromTheFirstAndLastParticipant) {
  Fake* p[3];
  for (int i = 0; i < 3; ++i) p[i] = &add(rect(0, 40.0f * i, 200, 20), uint64_t(i + 1));
  op([](WindowSelectionState& s, SelectionContext&) { s.touch.handles_visible = true; });
  auto carets = [&](Fake& f, float start_x, float end_x, float y) {
    in_window([&](Window& window, App& app) {
      zoda::Hitbox hitbox;
      hitbox.bounds = f.bounds;
      TextSelectionRegistration r = TextSelectionRegistration(hitbox, f.bounds).with_text_bounds(f.text);
      r.order = f.order;
      r.touch_carets.emplace(rect(start_x, y, 2, 20), rect(end_x, y, 2, 20));
      f.handle->register_(std::move(r), window, app);
    });
  };
  auto handles = [&](Fake& f) {
    return t.update([&](App& app) { return state->read(app).touch_handles_of(f.handle->id(), app); });
  };
  carets(*p[0], 50, 200, 0);
  carets(*p[1], 0, 200, 40);
  carets(*p[2], 0, 80, 80);
  using dedo_rive::text_selection::SelectionEdge;
  ASSERT_EQ(handles(*p[0]).size(), 1u);
  EXPECT_EQ(handles(*p[0])[0].edge, SelectionEdge::Start);
  EXPECT_TRUE(handles(*p[1]).empty());
  ASSERT_EQ(handles(*p[2]).size(), 1u);
  EXPECT_EQ(handles(*p[2])[0].edge, SelectionEdge::End);
  // A caret outside its participant's hitbox hides that handle only.
  carets(*p[2], 0, 260, 80);
  EXPECT_TRUE(handles(*p[2]).empty());
  EXPECT_EQ(handles(*p[0]).size(), 1u);
  // A collapsed pair shows none.
  carets(*p[0], 50, 50, 0);
  EXPECT_TRUE(handles(*p[0]).empty());

  // Starting a handle drag clears the participants first and runs their clear handlers.
  carets(*p[0], 50, 200, 0);
  std::vector<int> before;
  for (Fake* f : p) before.push_back(*f->clears);
  op([](WindowSelectionState& s, SelectionContext& cx) {
    s.begin_edge_drag(SelectionEdge::End, nullptr, cx, at(10, 85));
  });
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(*p[i]->clears, before[i] + 1);
  EXPECT_EQ(read().touch.dragged_edge, SelectionEdge::End);
  EXPECT_TRUE(read().dragging);
  // The fixed end steps 1 px inside the start caret; the grab offset leads to the end caret's
  // centre.
  EXPECT_EQ(read().anchor->participant_id(), p[0]->handle->id());
  EXPECT_EQ(read().anchor->point, at(51, 10));
  EXPECT_EQ(read().touch.grab_offset, at(260 + 1 - 10, 80 + 10 - 85));  // the end caret at (260, 80), 2 x 20
}

// ---- copy

struct Copy : Stack {
  void set_text(Fake& f, std::string text) {
    t.update([&](App& app) { *f.handle->state().read(app).cached_text->borrow_mut() = std::move(text); });
  }
  std::string copied() {
    return t.update([&](App& app) {
      std::string out;
      zoda::Result<void> r = app.update_window(*handle, [&](zoda::AnyView, Window& w, App& a) {
        out = TextSelection::selected_text(w, a);
      });
      EXPECT_TRUE(r);
      return out;
    });
  }
};

TEST_F(Copy, JoinsThePiecesInPaintOrder) {
  // The table order does not matter, nor where they lie: the first participant is painted last.
  p[0]->order = 3;
  p[2]->order = 1;
  reg(*p[0]);
  reg(*p[2]);
  drag(at(10, 5), at(50, 85));
  set_text(*p[0], "c");
  set_text(*p[1], "b");
  set_text(*p[2], "a");
  EXPECT_EQ(copied(), "a\nb\nc");
  // Whitespace-only pieces are dropped, without an empty line.
  set_text(*p[1], " \t ");
  EXPECT_EQ(copied(), "a\nc");
  // A copy handler replaces the cached text.
  t.update([&](App& app) {
    p[2]->handle->copy_with(std::make_shared<zoda::Callback<std::string(App&)>>([](App&) { return std::string("A!"); }),
                            app);
  });
  EXPECT_EQ(copied(), "A!\nc");
}

TEST_F(Copy, NothingSelectedCopiesNothing) {
  EXPECT_EQ(copied(), "");
  bool copied_any = true;
  in_window([&](Window& w, App& app) { copied_any = TextSelection::copy(w, app); });
  EXPECT_FALSE(copied_any);
  // update_runs without a snapshot: no ranges, an empty text kept.
  t.update([&](App& app) {
    auto [ranges, has_snapshot] = p[0]->handle->update_runs({}, app);
    EXPECT_TRUE(ranges.empty());
    EXPECT_FALSE(has_snapshot);
    EXPECT_EQ(*p[0]->handle->state().read(app).cached_text->borrow(), std::optional<std::string>(""));
  });
}

}  // namespace
}  // namespace kit_selection_test
