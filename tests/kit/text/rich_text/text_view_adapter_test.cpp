// The text view as one participant of the window selection: copies by coverage over blocks that
// were never painted, content keys only in scrollable views, the prepaint hook freezing on a
// width change and clearing on a height change or a replaced text (never during a drag), and a
// view that stops painting being dropped with its clear handler run.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/base/element_ext.h"
#include "kit/base/text/state.h"
#include "tests/kit/base/text_selection/selection_fixture.h"
#include "zoda/app/async_app.h"

namespace {

using namespace kit_selection_test;
using dedo_rive::text::BlockRange;
using dedo_rive::text::Paragraph;
using dedo_rive::text::TextViewState;
using dedo_rive::text::selection_adapter::AdapterSelection;
using dedo_rive::text::selection_adapter::prepaint_text_view;
using dedo_rive::text_selection::SelectionContext;

struct TextViewAdapter : SelectionFixture {
  std::optional<Entity<TextViewState>> view;
  // Used for the hitbox and for the first prepaint alike, so a later prepaint with these bounds is
  // no size change.
  Bounds<Pixels> view_bounds = rect(0, 0, 200, 100);
  bool painting = false;

  void TearDown() override {
    // The scene's callback captures this fixture, so it is told to stop first. The view is then
    // released while the app still exists, before the base class tears it down.
    painting = false;
    view.reset();
    SelectionFixture::TearDown();
  }

  // Eight paragraphs "block 0" … "block 7".
  void make(bool scrollable = true) {
    std::string text;
    // The blank line makes each entry a paragraph of its own, so a block's index equals the digit
    // in its text.
    for (int i = 0; i < 8; ++i) text += "block " + std::to_string(i) + "\n\n";
    t.update([&](App& app) {
      view = app.new_entity<TextViewState>(
          [&](zoda::Context<TextViewState>& cx) { return TextViewState(false, text, cx); });
      view->update(app, [&](TextViewState& s, zoda::Context<TextViewState>&) { s.scrollable = scrollable; });
    });
    // Lets pending work settle first, so the prepaint below, which sets the size that later ones
    // are compared with, sees the finished blocks.
    t.run_until_parked();
    prepaint(view_bounds);
  }
  template <class F>
  decltype(auto) with(F f) {
    return t.update([&](App& app) { return view->update(app, f); });
  }
  const TextViewState& read_view() {
    // The reference points into the entity, so read it again after the view is updated or released
    // and do not keep it.
    return t.read([&](const App& app) -> const TextViewState& { return view->read(app); });
  }
  zoda::EntityId id() { return read_view().selection_adapter.participant_id(); }
  // Block `i` holds a selection of `range` in its paragraph, as painting would record it.
  void select_in_block(size_t i, zoda::IndexRange range) {
    const Paragraph* p = (*read_view().document().blocks)[i].get<Paragraph>();
    // An assertion in a helper leaves the helper but not the test, which would go on without this
    // selection.
    ASSERT_NE(p, nullptr);
    // Writes straight to the paragraph's own state, with no update of the view. The copy tests
    // rely on this to stand in for a painted selection.
    p->state.set({range, zoda::SharedString(p->text())});
  }
  void publish(std::optional<SelectionSnapshot> snapshot) {
    t.update([&](App& app) {
      // Sets the snapshot on the participant's own state, past the window's selection, so a test
      // can choose keys and coverage that no drag has to produce. Parking afterwards lets the view
      // react before it is checked.
      view->read(app).selection_adapter.handle().state().update(
          app, [&](SelectableTextState& s, zoda::Context<SelectableTextState>& cx) { s.publish(snapshot, cx); });
    });
    t.run_until_parked();
  }
  std::string copy() {
    return t.update([&](App& app) {
      // The handler is copied out before it is called, so no reference into the entity's state is
      // held while it runs with the mutable app.
      auto handler = view->read(app).selection_adapter.handle().state().read(app).copy_handler;
      return (*handler)(app);
    });
  }
  // From now on every frame registers the view, as its element does when it paints; a frame
  // is drawn at once.
  void register_view() {
    painting = true;
    t.update([&](App& app) {
      (void)handle->update(app, [&](kit_motion_test::MotionScene& scene, Window&, zoda::Context<kit_motion_test::MotionScene>&) {
        scene.build = [this](Window&, App&) {
          return zoda::element::into_any_element(dedo_rive::on_prepaint(
              zoda::div().size_full(), [this](Bounds<Pixels>, Window& window, App& app) {
                // Checked on each frame, so a test can make the view vanish by clearing the flag
                // and redrawing, without replacing the scene.
                if (!painting || !view) return;
                zoda::Hitbox hitbox;
                hitbox.bounds = view_bounds;
                hitbox.content_mask.bounds = view_bounds;
                const auto& adapter = view->read(app).selection_adapter;
                // Keep this order: the frame is begun, the line boxes are recorded, and then the
                // participant is registered with them in place.
                adapter.begin_frame();
                adapter.register_inline({view_bounds});  // the pieces' lines
                adapter.register_(hitbox, view_bounds, 1, false, window, app, zoda::px(0), zoda::px(0));
              }));
        };
      });
    });
    (void)redraw();
  }
  void prepaint(Bounds<Pixels> bounds) {
    // Calls the hook directly with bounds of the test's choice, while drawn frames go on
    // registering `view_bounds`. Parking then lets a clear or freeze that the hook deferred take
    // effect.
    in_window([&](Window& window, App& app) { prepaint_text_view(view->downgrade(), bounds, window, app); });
    t.run_until_parked();
  }
  bool has_snapshot() {
    return t.read([&](const App& app) {
      return view->read(app).selection_adapter.handle().state().read(app).snapshot.has_value();
    });
  }
};

SelectionSnapshot snapshot(std::optional<uint64_t> anchor, std::optional<uint64_t> focus, zoda::EntityId in,
                           SnapshotCoverage coverage, bool dragging = false) {
  SelectionSnapshot s;
  s.anchor_key = anchor;
  // Both ends name the same participant. An end that lies elsewhere is expressed by a missing key
  // together with the coverage.
  s.anchor_participant = in;
  s.focus_key = focus;
  s.focus_participant = in;
  s.coverage = coverage;
  s.dragging = dragging;
  return s;
}

TEST_F(TextViewAdapter, CopyCoversTheBlocksTheEndsName) {
  make();
  select_in_block(3, {2, 7});  // "ock 3"
  select_in_block(7, {0, 5});  // "block"
  struct Case {
    const char* name;
    std::optional<uint64_t> anchor;
    std::optional<uint64_t> focus;
    SnapshotCoverage coverage;
    std::string expected;
  };
  // Keys are block indices here, and their order does not matter. A block at either edge of the
  // range gives its own selection, or its whole text if it has none; a block strictly between
  // gives its whole text. So block 3 is "ock 3" as an edge of 3–7 but "block 3" inside 0–7, where
  // block 7 is still an edge and gives "block". Each copied block ends with a newline.
  const Case cases[] = {
      // Blocks 4 to 6 were never painted: their whole text counts.
      {"both ends here", 7, 3, SnapshotCoverage::Both, "ock 3\nblock 4\nblock 5\nblock 6\nblock\n"},
      {"wholly inside the selection", std::nullopt, std::nullopt, SnapshotCoverage::Middle,
       "block 0\nblock 1\nblock 2\nblock 3\nblock 4\nblock 5\nblock 6\nblock\n"},
      {"the selection ends here", std::nullopt, 3, SnapshotCoverage::Last, "block 0\nblock 1\nblock 2\nock 3\n"},
      {"the selection starts here", 7, std::nullopt, SnapshotCoverage::First, "block\n"},
      {"no keys: the paragraphs' own selections and the blocks between", std::nullopt, std::nullopt,
       SnapshotCoverage::Both, "ock 3\nblock 4\nblock 5\nblock 6\nblock\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish(snapshot(c.anchor, c.focus, id(), c.coverage));
    EXPECT_EQ(copy(), c.expected);
  }
}

TEST_F(TextViewAdapter, BlockRangesByCoverage) {
  using dedo_rive::text::selection_adapter::AdapterEndpoint;
  // Sets just the block index of the end; an empty one stands for an end outside this view.
  auto end = [](std::optional<size_t> own) { return AdapterEndpoint{std::nullopt, std::nullopt, {}, own}; };
  struct Case {
    const char* name;
    AdapterSelection selection;
    std::optional<BlockRange> expected;
  };
  // Ranges include both blocks, so with 10 blocks the last is 9. `Last` reads the focus and starts
  // at 0, `First` reads the anchor and runs to 9; the focus at 1 in the `First` case is therefore
  // ignored. `Both` needs an index at each end and sorts them.
  const Case cases[] = {
      {"both, reversed", {end(6), end(2), false, SnapshotCoverage::Both}, BlockRange{2, 6}},
      {"both, one end elsewhere", {end(6), end(std::nullopt), false, SnapshotCoverage::Both}, std::nullopt},
      {"last, from the focus", {end(std::nullopt), end(4), false, SnapshotCoverage::Last}, BlockRange{0, 4}},
      {"first, from the anchor", {end(4), end(1), false, SnapshotCoverage::First}, BlockRange{4, 9}},
      {"first without own ends", {end(std::nullopt), end(std::nullopt), false, SnapshotCoverage::First},
       std::nullopt},
      {"middle", {end(std::nullopt), end(std::nullopt), false, SnapshotCoverage::Middle}, BlockRange{0, 9}},
      {"no ends", {std::nullopt, std::nullopt, false, SnapshotCoverage::Middle}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.selection.block_range(10), c.expected);
  }
  // With no blocks the last index stays at 0 instead of wrapping below it.
  EXPECT_EQ((AdapterSelection{end(std::nullopt), end(std::nullopt), false, SnapshotCoverage::Middle}.block_range(0)),
            (BlockRange{0, 0}));
}

TEST_F(TextViewAdapter, OnlyScrollableViewsHaveContentKeys) {
  make(false);
  const std::optional<uint64_t> key = t.update([&](App& app) {
    auto resolver = view->read(app).selection_adapter.handle().state().read(app).content_key_resolver;
    // The resolver is installed even in a view that does not scroll; it is its answer that is
    // empty.
    return (*resolver)(at(10, 10), app);
  });
  EXPECT_EQ(key, std::nullopt);
  select_in_block(1, {0, 5});
  publish(snapshot(std::nullopt, std::nullopt, id(), SnapshotCoverage::Both));
  EXPECT_EQ(copy(), "block\n");  // without keys, the paragraphs' own selections
}

TEST_F(TextViewAdapter, ADragInTheViewTracksTheSnapshotAndFocuses) {
  make();
  register_view();
  // `register_view` has already drawn a frame, so the view takes part before the drag starts.
  // Without that the drag would find no participant here.
  EXPECT_EQ(read().participants->borrow()->count(id()), 1u);
  drag(at(10, 10), at(50, 50), /*release_it=*/false);
  EXPECT_TRUE(read_view().selection_active);  // dragging
  // Copied out of the borrow, so the checks look at the state during the drag and no borrow is
  // held when the selection is ended.
  const AdapterSelection stored = *read_view().selection_adapter.selection()->borrow();
  ASSERT_TRUE(stored.anchor && stored.focus);
  EXPECT_EQ(stored.anchor->participant, id());
  EXPECT_TRUE(stored.dragging);
  op([&](WindowSelectionState& s, SelectionContext& cx) { s.end(cx); });
  EXPECT_FALSE(read_view().selection_active);
}

TEST_F(TextViewAdapter, AReplacementUnderASelectionClearsAtTheNextPrepaintAnAppendDoesNot) {
  make();
  register_view();
  drag(at(10, 10), at(50, 50));
  ASSERT_TRUE(has_snapshot());
  // The new text starts with the old one, so it counts as an append and the selected blocks keep
  // their meaning.
  with([](TextViewState& s, zoda::Context<TextViewState>& cx) { s.set_text(s.text + "more", cx); });
  t.run_until_parked();
  // The bounds are unchanged, so a clear at this point could come from the text alone.
  prepaint(view_bounds);
  EXPECT_TRUE(has_snapshot());

  with([](TextViewState& s, zoda::Context<TextViewState>& cx) { s.set_text("something else", cx); });
  // The replacement itself does not have to clear anything; the check is made after this prepaint,
  // where the change is noticed.
  prepaint(view_bounds);
  EXPECT_FALSE(has_snapshot());
}

TEST_F(TextViewAdapter, AWidthChangeFreezesAndAHeightChangeClears) {
  make();
  register_view();
  drag(at(10, 10), at(50, 50));
  // From 200 to 150 px wide at the same height: the lines may wrap anew, so the selection is kept
  // as it stands and not hit-tested against moved text.
  prepaint(rect(0, 0, 150, 100));
  EXPECT_TRUE(has_snapshot());
  EXPECT_TRUE(read_view().selection_frozen);

  publish(snapshot(1, 2, id(), SnapshotCoverage::Both));  // ends moved: hit-test again
  EXPECT_FALSE(read_view().selection_frozen);
  // The width stays at the 150 of the previous prepaint, so the height, 100 to 140, is the one
  // difference.
  prepaint(rect(0, 0, 150, 140));
  EXPECT_FALSE(has_snapshot());
}

TEST_F(TextViewAdapter, ADragInProgressProtectsTheSelection) {
  make();
  register_view();
  drag(at(10, 10), at(50, 50), /*release_it=*/false);
  ASSERT_TRUE(read_view().selection_active);
  // Without the drag this height change would clear the selection. The replaced text and the
  // second height change below add two more causes, and the snapshot must outlast them all.
  prepaint(rect(0, 0, 200, 160));
  with([](TextViewState& s, zoda::Context<TextViewState>& cx) { s.set_text("replaced", cx); });
  prepaint(rect(0, 0, 200, 180));
  EXPECT_TRUE(has_snapshot());
  EXPECT_FALSE(read_view().selection_frozen);  // no relayout during a drag
}

TEST_F(TextViewAdapter, AViewThatStopsPaintingIsDroppedAndCleared) {
  make();
  register_view();
  drag(at(10, 10), at(50, 50));
  // Set by hand so that running the clear handler leaves a visible trace: the flag is false again
  // at the end.
  with([](TextViewState& s, zoda::Context<TextViewState>&) { s.all_selected = true; });
  painting = false;
  (void)redraw();  // a frame without the view: its rendered marker goes
  op([](WindowSelectionState& s, SelectionContext& cx) { (void)s.finish_frame(cx.app()); });
  // The handlers are returned, not run, so they can be dispatched after this call has let go of
  // the selection's state. By then the participant is already gone from the map.
  ClearHandlers handlers = op([](WindowSelectionState& s, SelectionContext& cx) { return s.finish_frame(cx.app()); });
  EXPECT_EQ(read().participants->borrow()->count(id()), 0u);
  EXPECT_EQ(handlers.size(), 1u);
  t.update([&](App& app) { dedo_rive::text_selection::dispatch_clear_handlers(std::move(handlers), app); });
  t.run_until_parked();
  EXPECT_FALSE(read_view().all_selected);
  // A default value means no ends and no drag, so nothing of the old selection is left for a later
  // frame.
  EXPECT_EQ(*read_view().selection_adapter.selection()->borrow(), AdapterSelection{});
}

TEST_F(TextViewAdapter, EdgeAutoScrollRunsOnlyInScrollableViews) {
  make(false);
  // The selection asks its view to scroll, as a drag past an edge does.
  auto scroll_by = [&] {
    t.update([&](App& app) {
      view->read(app).selection_adapter.handle().state().update(
          app, [](SelectableTextState&, zoda::Context<SelectableTextState>& cx) {
            // Emitted directly, so the test needs no pointer position and no timing of a real
            // drag.
            cx.emit(dedo_rive::text_selection::TextSelectionEvent{
                dedo_rive::text_selection::TextSelectionEvent::Kind::ScrollBy, std::nullopt, 12.0f});
          });
    });
    t.run_until_parked();
  };
  scroll_by();
  EXPECT_FALSE(read_view().auto_scroll.is_running());
  // The same view is switched over, which shows that the flag is looked up when the event arrives
  // and not fixed when the view is made.
  with([](TextViewState& s, zoda::Context<TextViewState>&) { s.scrollable = true; });
  scroll_by();
  EXPECT_TRUE(read_view().auto_scroll.is_running());
  // Stopped here so that no scrolling is still running when the fixture is torn down.
  with([](TextViewState& s, zoda::Context<TextViewState>&) { s.auto_scroll.stop(); });
}

}  // namespace
