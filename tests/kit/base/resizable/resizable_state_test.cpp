// The resizable state on its own: inserting panels (room given up in proportion, the 1 px
// floors), matching the count (and ending a drag whose handle lost its panel), fitting the
// container, the drag arithmetic (growth from later panels, refused shrinks pushed into earlier
// ones, the overflow trim, ranges whose minimum is above their maximum, equal and NaN requests),
// the prepaint record and the synchronisation with a split's children.
#include "kit/base/resizable/resizable_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "zoda/app/app.h"
#include "zoda_test/app.h"
#include "zoda_test/expect_fatal.h"

namespace kit_resizable_state_test {
namespace {

using dedo_rive::resizable::Axis;
using dedo_rive::resizable::ResizablePanelEvent;
using dedo_rive::resizable::ResizablePanelState;
using dedo_rive::resizable::ResizableState;
using dedo_rive::resizable::SizeRange;
using zoda::px;
using Sizes = std::vector<float>;
using Stored = std::vector<std::optional<float>>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr SizeRange kDefaultRange = SizeRange::panel_default();

zoda::Bounds<zoda::Pixels> span(float x, float length) { return {{px(x), px(0)}, {px(length), px(50)}}; }

// Panels laid out side by side from x = 0 with these lengths and ranges (the default range when
// none is given), in a container `container` wide, each holding its length as its size.
ResizableState laid_out(const Sizes& lengths, float container, std::vector<SizeRange> ranges = {}) {
  ResizableState state;
  state.bounds = span(0, container);
  float x = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    SizeRange range = i < ranges.size() ? ranges[i] : kDefaultRange;
    state.panels.push_back(ResizablePanelState{lengths[i], range, span(x, lengths[i])});
    state.sizes.push_back(lengths[i]);
    x += lengths[i];
  }
  return state;
}

Sizes panel_sizes(const ResizableState& state) {
  Sizes out;
  for (const ResizablePanelState& p : state.panels) out.push_back(p.size.value_or(-1));
  return out;
}

float total(const Sizes& sizes) {
  float sum = 0;
  for (float s : sizes) sum += s;
  return sum;
}

TEST(ResizableState, InsertingGivesUpRoomInProportionWithOnePixelFloors) {
  struct Case {
    const char* name;
    Sizes before;
    float container;
    std::optional<float> size;
    std::optional<size_t> index;
    Sizes after;
  };
  const Case cases[] = {
      {"100 into 200 + 200 in 400", {200, 200}, 400, 100.0f, std::nullopt, {150, 150, 100}},
      {"no size counts as 100, at the front", {200, 200}, 400, std::nullopt, 0, {100, 150, 150}},
      {"a 0.5 px container counts as 1", {200, 200}, 0.5f, 100.0f, std::nullopt, {200, 200, 100}},
      {"no room left keeps 1 px of it", {200, 200}, 400, 500.0f, 1, {0.5f, 500, 0.5f}},
      {"past the end appends", {200, 200}, 400, 100.0f, 9, {150, 150, 100}},
      {"into an empty group", {}, 400, 120.0f, std::nullopt, {120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResizableState state = laid_out(c.before, c.container);
    EXPECT_TRUE(state.insert_panel(c.size, c.index));
    EXPECT_EQ(state.sizes, c.after);
    ASSERT_EQ(state.panels.size(), c.after.size());
    const size_t at = c.index ? std::min(*c.index, c.before.size()) : c.before.size();
    EXPECT_EQ(state.panels[at].size, c.size) << "the new record keeps the size it was given";
    for (size_t i = 0; i < c.after.size(); ++i)
      if (i != at) EXPECT_EQ(state.panels[i].size, c.after[i]);
  }
}

TEST(ResizableState, FittingTheContainerWaitsForEverySizeAndALength) {
  ResizableState state = laid_out({100, 300}, 200);
  EXPECT_TRUE(state.adjust_to_container_size());
  EXPECT_EQ(state.sizes, (Sizes{50, 150}));
  EXPECT_EQ(panel_sizes(state), (Sizes{50, 150}));
  EXPECT_FALSE(state.adjust_to_container_size()) << "already fitted";

  ResizableState missing = laid_out({100, 300}, 200);
  missing.panels[1].size.reset();
  EXPECT_FALSE(missing.adjust_to_container_size());
  EXPECT_EQ(missing.sizes, (Sizes{100, 300}));

  for (float container : {0.0f, kNaN}) {
    ResizableState empty = laid_out({100, 300}, container);
    EXPECT_FALSE(empty.adjust_to_container_size());
    EXPECT_EQ(empty.sizes, (Sizes{100, 300}));
  }
  ResizableState zero_sum = laid_out({0, 0}, 200);
  EXPECT_FALSE(zero_sum.adjust_to_container_size());
}

TEST(ResizableState, DraggingAHandleMovesOnlyWhatTheRangesAllow) {
  const SizeRange min100 = kDefaultRange;
  struct Case {
    const char* name;
    Sizes before;
    float container;
    std::vector<SizeRange> ranges;
    size_t handle;
    float requested;
    Sizes after;
  };
  const Case cases[] = {
      // The second panel has 30 px to spare, the third 70: the 50 px come 30 then 20.
      {"growth from the later panels in order", {200, 130, 170}, 500, {}, 0, 250, {250, 100, 150}},
      // Panel 1 may not go below 100: the 60 px refused come from panel 0 (50 px to spare),
      // and panel 2 grows by what was freed: 160 asked less the 10 nobody gave.
      {"a refused shrink goes into the earlier panels", {150, 200, 150}, 500, {}, 1, 40, {100, 100, 300}},
      {"a plain shrink grows the next panel", {200, 200}, 400, {}, 0, 150, {150, 250}},
      // Nobody after the handle can give: the sum would exceed the container, so the panel
      // itself gives the growth back.
      {"the overflow is trimmed from the panel", {200, 100, 100}, 400, {}, 0, 300, {200, 100, 100}},
      {"a maximum caps the growth", {200, 200}, 400, {{100, 220}, min100}, 0, 300, {220, 180}},
      {"a minimum above the maximum is used as [min, min]", {200, 200}, 400, {{250, 100}, min100}, 0, 300,
       {250, 150}},
      {"... also when shrinking", {260, 140}, 400, {{250, 100}, min100}, 0, 200, {250, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResizableState state = laid_out(c.before, c.container, c.ranges);
    EXPECT_TRUE(state.resize_panel_at_handle(c.handle, c.requested));
    EXPECT_EQ(state.sizes, c.after);
    EXPECT_EQ(panel_sizes(state), c.after);
    EXPECT_EQ(total(state.sizes), c.container) << "the sum is kept";
  }
}

TEST(ResizableState, ARequestThatChangesNothingKeepsTheMeasuredSizesOnly) {
  ResizableState state = laid_out({200, 200}, 400);
  state.sizes = {210, 190};  // what the state held; the panels measure 200 and 200
  for (float requested : {210.0f, kNaN}) {
    EXPECT_FALSE(state.resize_panel_at_handle(0, requested));
    EXPECT_EQ(state.sizes, (Sizes{200, 200})) << "measured lengths adopted";
    EXPECT_EQ(panel_sizes(state), (Sizes{200, 200}));
    state.sizes = {210, 190};
  }
  // Handles without a panel after them, and no panels at all.
  EXPECT_FALSE(state.resize_panel_at_handle(1, 50));
  EXPECT_FALSE(state.resize_panel_at_handle(7, 50));
  ResizableState empty;
  EXPECT_FALSE(empty.resize_panel_at_handle(0, 50));
}

TEST(ResizableState, TheCountFollowsTheGroupAndEndsADragThatLostItsPanel) {
  ResizableState state = laid_out({100, 300}, 200);
  EXPECT_TRUE(state.sync_panels_count(Axis::Horizontal, 3));
  EXPECT_EQ(state.sizes, (Sizes{100, 300, 100})) << "a panel without a size stops the fit";
  EXPECT_FALSE(state.panels[2].size);
  EXPECT_FALSE(state.sync_panels_count(Axis::Horizontal, 3));

  ResizableState shrinking = laid_out({100, 100, 200}, 200);
  EXPECT_TRUE(shrinking.sync_panels_count(Axis::Horizontal, 2));
  EXPECT_EQ(shrinking.sizes, (Sizes{100, 100}));

  // An axis change refits: the container is 50 px high.
  ResizableState turned = laid_out({100, 300}, 400);
  EXPECT_TRUE(turned.sync_panels_count(Axis::Vertical, 2));
  EXPECT_EQ(turned.axis, Axis::Vertical);
  EXPECT_EQ(turned.sizes, (Sizes{12.5f, 37.5f}));

  struct Case {
    size_t dragged;
    size_t count;
    std::optional<size_t> after;
  };
  for (const Case& c : {Case{1, 2, std::nullopt}, Case{1, 1, std::nullopt}, Case{0, 2, 0}, Case{1, 0, std::nullopt}}) {
    SCOPED_TRACE(testing::Message() << "handle " << c.dragged << " with " << c.count << " panels left");
    ResizableState dragged = laid_out({100, 100, 100}, 300);
    dragged.resizing = c.dragged;
    (void)dragged.sync_panels_count(Axis::Horizontal, c.count);
    EXPECT_EQ(dragged.resizing, c.after);
  }
}

TEST(ResizableState, APanelMeasuredAtExactlyTheUnsizedLengthAdoptsItsLayout) {
  struct Case {
    float held;
    float measured;
    float after;
  };
  for (const Case& c : {Case{100, 240, 240}, Case{100.5f, 240, 100.5f}, Case{100, 100, 100}}) {
    SCOPED_TRACE(c.held);
    ResizableState state;
    state.panels.resize(1);
    state.sizes = {c.held};
    EXPECT_EQ(state.record_panel_layout(0, span(10, c.measured), {50, 500}), c.held == 100 && c.measured != 100);
    EXPECT_EQ(state.sizes[0], c.after);
    EXPECT_EQ(state.panels[0].bounds, span(10, c.measured));
    EXPECT_EQ(state.panels[0].size_range, (SizeRange{50, 500}));
  }
  ResizableState none;
  EXPECT_FATAL((void)none.record_panel_layout(0, span(0, 1), {}), "resizable panel index out of range");
}

TEST(ResizableState, ASplitsChildrenAreFollowedByPosition) {
  struct Case {
    const char* name;
    Sizes before;
    std::vector<uint64_t> previous, current;
    Stored stored;
    float container;
    Sizes after;
    std::vector<std::optional<float>> panel_sizes;
  };
  const Case cases[] = {
      {"first sync: every stored size, scaled to the container", {}, {}, {1, 2}, {100.0f, 300.0f}, 200, {50, 150},
       {50.0f, 150.0f}},
      {"a missing stored size: applied as they are", {}, {}, {1, 2}, {250.0f, std::nullopt}, 400, {250, 100},
       {250.0f, std::nullopt}},
      {"a middle child removed, the rest refit", {100, 100, 200}, {1, 2, 3}, {1, 3}, {}, 400, {133.33333f, 266.66666f},
       {133.33333f, 266.66666f}},
      {"a child inserted in the middle", {200, 200}, {1, 3}, {1, 2, 3}, {}, 400, {150, 100, 150},
       {150.0f, std::nullopt, 150.0f}},
      {"children swapped with stored sizes", {100, 300}, {1, 2}, {2, 1}, {300.0f, 100.0f}, 400, {300, 100},
       {300.0f, 100.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResizableState state = laid_out(c.before, c.container);
    (void)state.sync_split(c.previous, c.current, c.stored, Axis::Horizontal);
    ASSERT_EQ(state.sizes.size(), c.current.size());
    ASSERT_EQ(state.panels.size(), c.current.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_FLOAT_EQ(state.sizes[i], c.after[i]) << i;
      EXPECT_EQ(state.panels[i].size.has_value(), c.panel_sizes[i].has_value()) << i;
      if (c.panel_sizes[i] && state.panels[i].size) EXPECT_FLOAT_EQ(*state.panels[i].size, *c.panel_sizes[i]) << i;
    }
  }

  // A drag on a handle after a removed child follows it; one that lost its panel ends.
  ResizableState state = laid_out({100, 100, 100, 100}, 400);
  state.resizing = 2;
  (void)state.sync_split(std::vector<uint64_t>{1, 2, 3, 4}, std::vector<uint64_t>{2, 3, 4}, Stored{},
                         Axis::Horizontal);
  EXPECT_EQ(state.resizing, 1u);
  (void)state.sync_split(std::vector<uint64_t>{2, 3, 4}, std::vector<uint64_t>{2, 3}, Stored{}, Axis::Horizontal);
  EXPECT_EQ(state.resizing, std::nullopt);
  EXPECT_FALSE(state.sync_split(std::vector<uint64_t>{2, 3}, std::vector<uint64_t>{2, 3}, Stored{}, Axis::Horizontal))
      << "nothing to follow";
}

// The context forms notify only on a change; the state's event is what a drag's end emits.
TEST(ResizableState, TheEntityIsNotifiedOnlyWhenSomethingChanged) {
  zoda_test::TestApp t;
  int notified = 0;
  std::optional<zoda::Entity<ResizableState>> entity;
  std::optional<zoda::Subscription> observation;
  t.update([&](zoda::App& app) {
    entity = app.new_entity<ResizableState>(
        [](zoda::Context<ResizableState>&) { return laid_out({200, 200}, 400); });
    observation = app.observe(*entity, [&](zoda::Entity<ResizableState>, zoda::App&) { ++notified; });
  });
  auto update = [&](auto f) {
    t.update([&](zoda::App& app) { entity->update(app, f); });
    return std::exchange(notified, 0);
  };
  using Cx = zoda::Context<ResizableState>;
  EXPECT_EQ(update([](ResizableState& s, Cx& cx) { s.resize_panel_at_handle(0, 200, cx); }), 0);
  EXPECT_EQ(update([](ResizableState& s, Cx& cx) { s.resize_panel_at_handle(0, 250, cx); }), 1);
  EXPECT_EQ(update([](ResizableState& s, Cx& cx) { s.sync_panels_count(Axis::Horizontal, 2, cx); }), 0);
  EXPECT_EQ(update([](ResizableState& s, Cx& cx) { s.adjust_to_container_size(cx); }), 0);
  EXPECT_EQ(update([](ResizableState& s, Cx& cx) { s.insert_panel(std::nullopt, std::nullopt, cx); }), 1);
}

}  // namespace
}  // namespace kit_resizable_state_test
