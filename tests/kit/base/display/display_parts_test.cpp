// The display parts in a headless window, read through the accessibility tree and the layout:
// the progress value and its bounds (a NaN announces nothing), the table's roles, indices and
// counts, the pagination landmark, the avatar's slots, the accordion (what an item passes to its
// trigger and panel, headings, clicks, panels left out or kept mounted) and the collapsible with
// and without a reveal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display_window.h"
#include "kit/base/display/accordion.h"
#include "kit/base/display/avatar.h"
#include "kit/base/display/collapsible.h"
#include "kit/base/display/pagination.h"
#include "kit/base/display/progress.h"
#include "kit/base/display/table.h"
#include "kit/base/element_ext.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/frame/element_state.h"

namespace kit_display_test {
namespace {

using dedo_rive::Accordion;
using dedo_rive::AccordionHeader;
using dedo_rive::AccordionItem;
using dedo_rive::AccordionPanel;
using dedo_rive::AccordionTrigger;
using dedo_rive::Avatar;
using dedo_rive::AvatarFallback;
using dedo_rive::AvatarImage;
using dedo_rive::Collapsible;
using dedo_rive::Pagination;
using dedo_rive::PaginationState;
using dedo_rive::Progress;
using dedo_rive::ProgressIndicator;
using dedo_rive::ProgressTrack;
using dedo_rive::Table;
using dedo_rive::TableBody;
using dedo_rive::TableCaption;
using dedo_rive::TableCell;
using dedo_rive::TableHead;
using dedo_rive::TableHeader;
using dedo_rive::TableRow;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Div;
using zoda::Pixels;
using zoda::Window;
using zoda::px;

// A node of its own that says `label`.
zoda::element::Stateful<Div> marker(const char* label) {
  // The one string serves as both element id and accessible label, so a test can find the node
  // with `labelled(label)`. That helper fails when two nodes share a label, so a label may appear
  // only once in a frame.
  return zoda::div().id(label).role(Role::Label).aria_label(label);
}

// A column of the window's width, from the top left.
Div page() {
  // Children stack downwards from the top of the window, so a test can predict both a part's
  // height and the point where a click reaches it.
  Div d = zoda::div();
  d.style().display = zoda::style::Display::Flex;
  d.style().flex_direction = zoda::style::FlexDirection::Column;
  d.style().size.width = px(400);
  return d;
}

// A box of a fixed height across its parent.
Div strip(float height) {
  // The width is a fraction, so the strip fills whatever holds it, while the height is exact.
  // Tests can then add strip heights up to the expected height of the part around them.
  Div d = zoda::div();
  d.style().size.width = zoda::Length::fraction(1.0f);
  d.style().size.height = px(height);
  return d;
}

TEST_F(DisplayWindow, ProgressAnnouncesItsValueWithinZeroToAHundred) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    float value;
    bool indeterminate;
    // Empty means that the node must carry no numeric value at all, which is different from
    // announcing 0.
    std::optional<double> announced;
  };
  // The seven bars are drawn together in one frame and told apart by label. 150 and infinity are
  // announced as 100 and -3 as 0, while 42.5 passes through unchanged.
  const std::vector<Case> cases = {
      {"over", 150.0f, false, 100.0},
      {"under", -3.0f, false, 0.0},
      {"middle", 42.5f, false, 42.5},
      {"untouched", 0.0f, false, 0.0},
      {"indeterminate", 30.0f, true, std::nullopt},
      {"not a number", nan, false, std::nullopt},
      {"infinite", std::numeric_limits<float>::infinity(), false, 100.0},
  };
  show([&](Window&, App&) {
    Div root = page();
    for (const Case& c : cases) {
      Progress bar(c.label);
      // The "untouched" bar skips `value`, so its expected 0 is the default of a new `Progress`.
      // The label is wrapped in a `std::string` because comparing two `const char*` would compare
      // addresses, not text.
      if (std::string(c.label) != "untouched") bar = std::move(bar).value(c.value);
      root = std::move(root).child(std::move(bar)
                                       .indeterminate(c.indeterminate)
                                       .accessibility_label(c.label)
                                       .child(ProgressTrack().child(ProgressIndicator())));
    }
    return zoda::element::into_any(std::move(root));
  });
  for (const Case& c : cases) {
    std::optional<Node> node = labelled(c.label);
    ASSERT_TRUE(node) << c.label;
    EXPECT_EQ(node->role, Role::ProgressIndicator) << c.label;
    // Both sides are optionals, so an empty expectation matches only a node without a value. For
    // the indeterminate bar this shows that its 30 is withheld.
    EXPECT_EQ(node->numeric_value, c.announced) << c.label;
    // The bounds are expected in every case, also for the two bars that announce no value.
    EXPECT_EQ(node->min_numeric_value, std::optional<double>(0.0)) << c.label;
    EXPECT_EQ(node->max_numeric_value, std::optional<double>(100.0)) << c.label;
    // The track and indicator are plain boxes: no nodes of their own.
    EXPECT_TRUE(node->children.empty()) << c.label;
  }
}

TEST_F(DisplayWindow, TablePartsCarryTheirRolesIndicesAndCounts) {
  // The build closure reads this by reference at every render, so changing it and calling
  // `again()` redraws the same table without its counts.
  bool counted = true;
  show([&](Window&, App&) {
    Table table("files");
    // The counts differ from what is drawn on purpose: 40 rows are declared and only two exist. A
    // count taken from the children would give 2 and fail the check below.
    if (counted) table = std::move(table).row_count(40).column_count(2);
    return zoda::element::into_any(
        page().child(std::move(table)
                         .accessibility_label("Files")
                         .child(TableCaption("caption").child(marker("caption text")))
                         .child(TableHeader("head").child(TableRow("head-row", 1)
                                                              .child(TableHead("name", 1))
                                                              .child(TableHead("size", 2))))
                         .child(TableBody("body").child(
                             TableRow("row-7", 7).child(TableCell("row-7-name", 1)).child(TableCell("row-7-size", 2))))));
  });
  std::optional<Node> table = labelled("Files");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->role, Role::Table);
  EXPECT_EQ(table->row_count, std::optional<size_t>(40));
  EXPECT_EQ(table->column_count, std::optional<size_t>(2));
  // The caption adds no node: its content sits right in the table, before the row groups.
  EXPECT_EQ(child_roles("Files"), (std::vector<Role>{Role::Label, Role::RowGroup, Role::RowGroup}));

  // Nodes come in tree order, so the header row is first. The second drawn row must report 7, the
  // index it was given, and not its position.
  std::vector<Node> rows = with_role(Role::Row);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::optional<size_t>> row_indices;
  for (const Node& row : rows) row_indices.push_back(row.row_index);
  EXPECT_EQ(row_indices, (std::vector<std::optional<size_t>>{1, 7}));
  // Header cells and body cells are separate roles, and each set must number its own columns 1 and
  // 2.
  for (Role role : {Role::ColumnHeader, Role::Cell}) {
    std::vector<std::optional<size_t>> columns;
    for (const Node& cell : with_role(role)) columns.push_back(cell.column_index);
    EXPECT_EQ(columns, (std::vector<std::optional<size_t>>{1, 2})) << static_cast<int>(role);
  }

  counted = false;
  again();
  // `labelled` returned a copy of the node from the earlier frame, so the table has to be looked
  // up again after the redraw.
  table = labelled("Files");
  ASSERT_TRUE(table);
  // Without declared counts the node reports none; it neither falls back to 0 nor counts the two
  // drawn rows.
  EXPECT_EQ(table->row_count, std::nullopt);
  EXPECT_EQ(table->column_count, std::nullopt);
}

TEST_F(DisplayWindow, PaginationIsANavigationLandmarkLabelledPaginationUnlessToldOtherwise) {
  show([&](Window&, App&) {
    return zoda::element::into_any(
        page()
            .child(Pagination("pages", PaginationState(2, 9)).child(marker("page 1")))
            .child(Pagination("results", PaginationState(1, 3)).accessibility_label("Result pages")));
  });
  std::vector<Node> landmarks = with_role(Role::Navigation);
  // This has to stop the test on a mismatch, because the lines below index both entries.
  ASSERT_EQ(landmarks.size(), 2u);
  EXPECT_EQ(landmarks[0].label, "Pagination");
  // The state describes nine pages, yet the landmark has one child: the marker passed in. The
  // control adds no page buttons of its own.
  EXPECT_EQ(landmarks[0].children.size(), 1u) << "the caller's page buttons";
  EXPECT_EQ(landmarks[1].label, "Result pages");
}

TEST_F(DisplayWindow, AnAvatarDrawsItsImageElseItsFallbackAfterItsChildren) {
  struct Case {
    const char* name;
    bool image;
    bool fallback;
    // With both slots filled the height is 5 + 30 = 35 and not 45, which shows that the fallback
    // takes no space beside an image.
    float height;  // the avatar's: 5 of its own, 30 for the image, 10 for the fallback
    bool fallback_shown;
  };
  const Case cases[] = {
      {"both", true, true, 35, false},
      {"image only", true, false, 35, false},
      {"fallback only", false, true, 15, true},
      {"neither", false, false, 5, false},
  };
  // The build closure follows this pointer at render time. Each case must therefore set it before
  // calling `again()`, or the previous avatar is drawn once more.
  const Case* current = &cases[0];
  std::vector<Bounds<Pixels>> drawn;
  show([&](Window&, App&) {
    Avatar avatar;
    avatar.style().display = zoda::style::Display::Flex;
    avatar.style().flex_direction = zoda::style::FlexDirection::Column;
    avatar.style().size.width = px(30);
    avatar = std::move(avatar).child(strip(5));
    if (current->image) {
      // An image still loading: it lays out at the size its style gives.
      AvatarImage image(zoda::ImageSource::custom(
          [](Window&, App&) -> std::optional<zoda::element::img::ImageResult> { return std::nullopt; }));
      image.style().size.width = px(30);
      image.style().size.height = px(30);
      avatar = std::move(avatar).image(std::move(image));
    }
    if (current->fallback) {
      AvatarFallback fallback;
      fallback.style().size.height = px(10);
      avatar = std::move(avatar).fallback(std::move(fallback).child(marker("initials")));
    }
    return zoda::element::into_any(
        page().child(kit_overlay_test::measured(std::move(avatar), drawn)));
  });
  for (const Case& c : cases) {
    current = &c;
    // Old bounds are dropped first, so the height read below can only come from this case's
    // redraw.
    drawn.clear();
    again();
    ASSERT_FALSE(drawn.empty()) << c.name;
    EXPECT_EQ(drawn.back().size.height, px(c.height)) << c.name;
    EXPECT_EQ(labelled("initials").has_value(), c.fallback_shown) << c.name;
  }
}

// An accordion with one item at the top of the window: its trigger is the first 400 x 20 strip.
struct AccordionPage : DisplayWindow {
  // These fields are the inputs of `show_accordion`, whose closure reads them at every render. A
  // test changes them and calls `again()`; nothing shows until then.
  bool item_open = false;
  bool item_disabled = false;
  // The trigger's own flags can be set against the item's, to show which of the two decides.
  bool trigger_open = false;
  bool trigger_disabled = false;
  bool with_change = true;
  bool keep_mounted = false;
  bool panel_id = true;
  std::optional<std::optional<size_t>> header_id_level;  // absent: no id; inner: a level given
  // What the trigger's callback was passed, in order: the open state that each click asks for.
  std::vector<bool> asked;
  // Renders of the counter inside the panel, as the counter's own kept state counts them.
  std::vector<int> counted;

  struct Seen {
    int renders = 0;
  };
  // Counts its renders in state kept under its place in the tree.
  struct Counter {
    std::vector<int>* out;
    AnyElement render(Window& window, App& app) && {
      // The state starts at zero renders, so a first render records 1. A later 1 in `counted`
      // therefore means that the earlier state was lost.
      zoda::Entity<Seen> seen =
          window.use_keyed_state<Seen>("counter", app, [](Window&, zoda::Context<Seen>&) { return Seen{}; });
      out->push_back(seen.update(app, [](Seen& s, zoda::Context<Seen>&) { return ++s.renders; }));
      return zoda::element::into_any(marker("panel content"));
    }
  };

  void show_accordion() {
    show([this](Window&, App&) {
      AccordionTrigger trigger = AccordionTrigger("trigger").open(trigger_open).disabled(trigger_disabled);
      // The trigger fills the top 400 x 20 of the page, so `press(10, 10)` lands on it.
      trigger.style().size.width = px(400);
      trigger.style().size.height = px(20);
      trigger = std::move(trigger).child(marker("trigger text"));
      if (with_change)
        trigger = std::move(trigger).on_change([this](bool open, Window&, App&) { asked.push_back(open); });
      AccordionHeader header(std::move(trigger));
      // The outer optional decides whether the header gets an id, the inner one whether it also
      // gets a level. An engaged outer with an empty inner tests the default level.
      if (header_id_level) {
        header = std::move(header).id("header");
        if (*header_id_level) header = std::move(header).aria_level(**header_id_level);
      }
      // A fresh `Counter` is built at every render, so the count cannot live in it. Only the keyed
      // state can carry it from one frame to the next.
      AccordionPanel panel = AccordionPanel().keep_mounted(keep_mounted).child(Counter{&counted});
      if (panel_id) panel = std::move(panel).id("panel");
      return zoda::element::into_any(page().child(Accordion("faq").child(AccordionItem()
                                                                            .open(item_open)
                                                                            .disabled(item_disabled)
                                                                            .header(std::move(header))
                                                                            .panel(std::move(panel))
                                                                            .child(marker("item text")))));
    });
  }
};

TEST_F(AccordionPage, TheItemsStateWinsOverItsTriggersAndAClickAsksForTheOtherState) {
  struct Case {
    const char* name;
    bool item_open, item_disabled, trigger_open, trigger_disabled, with_change;
    std::vector<bool> asked;
  };
  // `asked` holds the opposite of the item's state. For "shut item, trigger built open" that is
  // true, since the item is shut; had the trigger's own flag won, it would be false.
  const Case cases[] = {
      {"shut", false, false, false, false, true, {true}},
      {"open", true, false, false, false, true, {false}},
      {"open item, trigger built shut", true, false, false, false, true, {false}},
      {"shut item, trigger built open", false, false, true, false, true, {true}},
      {"disabled item, enabled trigger", false, true, false, false, true, {}},
      {"enabled item, trigger built disabled", false, false, false, true, true, {true}},
      {"no callback", false, false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item_open = c.item_open;
    item_disabled = c.item_disabled;
    trigger_open = c.trigger_open;
    trigger_disabled = c.trigger_disabled;
    with_change = c.with_change;
    asked.clear();
    // Only the first case opens the window. Later ones reuse it, so each case also shows that
    // changed flags reach parts that were already drawn.
    if (!handle) show_accordion();
    again();
    std::vector<Node> buttons = with_role(Role::Button);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].expanded, std::optional<bool>(c.item_open));
    // The click action is offered only where a press has an effect: a disabled item or a missing
    // callback removes it, and the same cases expect `asked` to stay empty.
    EXPECT_EQ(buttons[0].supports_action(zoda::accessibility::A11yAction::Click), !c.asked.empty());
    press(10, 10);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(AccordionPage, AHeaderWithAnIdIsAHeadingOfLevelThreeUnlessGiven) {
  show_accordion();
  EXPECT_TRUE(with_role(Role::Heading).empty()) << "a header without an id is a plain box";
  EXPECT_EQ(with_role(Role::Button).size(), 1u);

  // `emplace()` engages the outer optional around an empty inner one, giving an id without a
  // level. Assigning `std::nullopt` would clear the outer one and take the id away.
  header_id_level.emplace();
  again();
  std::vector<Node> headings = with_role(Role::Heading);
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(headings[0].level, std::optional<size_t>(3));
  // The trigger comes first in the heading.
  ASSERT_FALSE(headings[0].children.empty());

  header_id_level = std::optional<size_t>(2);
  again();
  headings = with_role(Role::Heading);
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(headings[0].level, std::optional<size_t>(2));
  // The group holds the heading, the panel is shut and the item's own child follows.
  std::vector<Node> groups = with_role(Role::Group);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].children.size(), 2u);
}

TEST_F(AccordionPage, AShutPanelIsLeftOutUnlessKeptMountedWhichKeepsItsChildrensState) {
  // Left out while shut: the content's kept state starts over when the item opens again.
  item_open = true;
  show_accordion();
  ASSERT_TRUE(labelled("panel content"));
  EXPECT_EQ(with_role(Role::Region).size(), 1u);
  item_open = false;
  again();
  EXPECT_FALSE(labelled("panel content"));
  EXPECT_TRUE(with_role(Role::Region).empty());
  // Taken after the shut render, so the size check below allows exactly one more render of the
  // content, the one from reopening.
  const size_t before = counted.size();
  item_open = true;
  again();
  EXPECT_TRUE(labelled("panel content"));
  ASSERT_EQ(counted.size(), before + 1);
  EXPECT_EQ(counted.back(), 1) << "a new state";
}

TEST_F(AccordionPage, AKeptPanelStaysInTheTreeWhileShut) {
  keep_mounted = true;
  item_open = true;
  show_accordion();
  item_open = false;
  again();
  EXPECT_TRUE(labelled("panel content")) << "drawn as when open";
  EXPECT_EQ(with_role(Role::Region).size(), 1u);
  item_open = true;
  again();
  // One state all along, counting every render, the shut ones too.
  for (size_t i = 0; i < counted.size(); ++i) EXPECT_EQ(counted[i], static_cast<int>(i) + 1);

  // Without an id the panel is a plain box around the same content.
  panel_id = false;
  again();
  EXPECT_TRUE(with_role(Role::Region).empty());
  EXPECT_TRUE(labelled("panel content"));
}

// A collapsible 400 wide at the top of the window: a 10 px strip of its own, then its content.
struct CollapsiblePage : DisplayWindow {
  bool open = false;
  // Empty means that `reveal` is never called, which is a different case from a reveal of 0.
  std::optional<float> reveal;
  std::vector<float> content_heights = {40};
  std::vector<Bounds<Pixels>> drawn;

  void show_collapsible() {
    show([this](Window&, App&) {
      Collapsible collapsible = Collapsible().open(open).flex().flex_col().w_full();
      collapsible = std::move(collapsible).child(strip(10).id("own").role(Role::Label).aria_label("own"));
      for (size_t i = 0; i < content_heights.size(); ++i) {
        // Each content strip gets its own label, such as "content 0", so the tests can look for
        // one of them.
        const std::string label = "content " + std::to_string(i);
        collapsible = std::move(collapsible)
                          .content(strip(content_heights[i]).id(label).role(Role::Label).aria_label(label));
      }
      if (reveal) collapsible = std::move(collapsible).reveal("reveal", *reveal);
      return zoda::element::into_any(page().child(kit_overlay_test::measured(std::move(collapsible), drawn)));
    });
  }
  // Draws until the reveal's measurements settle; answers the collapsible's height.
  float height() {
    // The reveal works from measured content heights, which take some frames to settle, so a
    // height read straight after a change could be out of date.
    for (int i = 0; i < 4; ++i) (void)redraw();
    drawn.clear();
    again();
    // -1 matches no expected height, so a collapsible that was not drawn fails the comparison.
    return drawn.empty() ? -1.0f : drawn.back().size.height.value;
  }
};

TEST_F(CollapsiblePage, WithoutARevealTheContentIsDrawnOnlyWhileOpen) {
  show_collapsible();
  EXPECT_TRUE(labelled("own"));
  EXPECT_FALSE(labelled("content 0"));
  EXPECT_EQ(height(), 10.0f);
  open = true;
  again();
  EXPECT_TRUE(labelled("own"));
  EXPECT_TRUE(labelled("content 0"));
  // The strip's own 10 plus the content's full 40.
  EXPECT_EQ(height(), 50.0f);
}

TEST_F(CollapsiblePage, WithARevealTheContentStaysAndShowsTheClampedShare) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float progress;
    bool open;
    float height;
  };
  // The height is 10 + 40 times the clamped progress: 0.5 gives 30, 2 counts as 1 and gives 50,
  // and -1 and NaN count as 0 and give 10. The first two cases differ only in `open`, so with a
  // reveal the progress alone sets the height.
  const Case cases[] = {
      {0.5f, false, 30}, {0.5f, true, 30}, {1.0f, true, 50}, {2.0f, true, 50},
      {0.0f, true, 10},  {-1.0f, true, 10}, {nan, true, 10},
  };
  reveal = 0.0f;
  show_collapsible();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.progress) + (c.open ? " open" : " shut"));
    reveal = c.progress;
    open = c.open;
    // `height()` also redraws with the new values, so it must run before the label is looked up.
    EXPECT_EQ(height(), c.height);
    EXPECT_TRUE(labelled("content 0")) << "the reveal draws it, clipped";
  }
}

TEST_F(CollapsiblePage, EachRevealedContentKeepsItsOwnMeasurement) {
  content_heights = {40, 20};
  reveal = 0.5f;
  show_collapsible();
  // Half of 40 and half of 20 on top of the strip's 10 make 40. If both contents shared one
  // measurement, the result would be 50 or 30.
  EXPECT_EQ(height(), 10.0f + 20.0f + 10.0f);
  reveal = 1.0f;
  EXPECT_EQ(height(), 70.0f);
}

}  // namespace
}  // namespace kit_display_test
