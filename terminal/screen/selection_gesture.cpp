/*
 * Works out a selection from two points: a tracked pin kept from the first press and the pointer's
 * present cell. A press either continues the click series or replaces the anchor, and leaves
 * behind the press position and the granularity that later steps read. Drags and auto-scroll steps
 * both check that the anchor's screen is still the active one and then share one routine, which
 * sets the scroll direction and picks the cell, word, line or output rule. An auto-scroll step
 * does nothing until an earlier drag has left a direction.
 */
#include "terminal/screen/selection_gesture.h"

#include <algorithm>
#include <cmath>

#include "terminal/screen/terminal.h"

namespace terminal {
namespace {

using GesturePin = PageList::Pin;

// The cell left of `p`: on the row above's last column from column 0 (a rectangle stays on
// its column 0); `p` itself when there is none.
GesturePin gesture_left_of(const GesturePin& p, bool rectangle) {
  if (p.x > 0) return GesturePin{p.node, p.y, static_cast<uint16_t>(p.x - 1)};
  if (rectangle) return p;
  std::optional<GesturePin> above = p.up(1);
  if (!above) return p;
  // The width comes from the page that holds the row above, which need not be the page of `p`.
  above->x = static_cast<uint16_t>(above->page().size.cols - 1);
  return *above;
}

// The cell right of `p`: column 0 of the next row from the last column (a rectangle stays on
// its last column); `p` itself when there is none.
GesturePin gesture_right_of(const GesturePin& p, bool rectangle) {
  if (!rectangle) return p.right_wrap().value_or(p);
  if (p.x + 1u < p.page().size.cols) return GesturePin{p.node, p.y, static_cast<uint16_t>(p.x + 1)};
  return p;
}

// A pointer position as a whole number of the caller's units.
uint32_t gesture_units(double v) {
  // Written as a negation so that NaN also gives 0; converting NaN or an out-of-range double to an
  // integer is undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

std::optional<Selection> gesture_line(const GesturePin& pin, bool trim) {
  SelectLineOptions options;
  options.pin = pin;
  // `extend` turns trimming off only for the clicked line, when the trimmed lookup there finds
  // nothing.
  if (!trim) options.trim_codepoints = std::nullopt;
  return select_line(options);
}

// Cell by cell: a cell counts once the pointer passed 60 % of its width in the direction of
// the drag, so a click on a cell's right part starts after it.
std::optional<Selection> gesture_cells(const GesturePin& click, double click_x, const GesturePin& drag, double drag_x,
                                       const SelectionGesture::Geometry& g, bool rectangle) {
  // Multiplied in 64 bits so a huge grid cannot wrap. 80 columns of width 10 give a `max_x` of
  // 799; a zero width would break both this and the modulo below.
  const uint64_t span = uint64_t{g.columns} * g.cell_width;
  const uint32_t max_x = span > UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(span - 1);
  auto fraction = [&](double x) {
    const uint32_t u = gesture_units(x);
    const uint32_t in_grid = u > g.left ? u - g.left : 0;
    // A pointer left of the grid counts as its first unit and one right of it as its last: with
    // `max_x` 799 and cells 10 wide, x = 1000 gives 799 % 10 = 9, the far edge of a cell.
    return std::min(in_grid, max_x) % g.cell_width;
  };
  const uint32_t click_frac = fraction(click_x);
  const uint32_t drag_frac = fraction(drag_x);
  // The product never lies halfway between two integers: rounding up from .5 rounds halves away.
  const uint32_t threshold = static_cast<uint32_t>((uint64_t{g.cell_width} * 6 + 5) / 10);

  const bool same = click == drag;
  bool reversed;
  if (same) {
    // Inside one cell only the fractions tell the direction; equal fractions count as forward.
    reversed = drag_frac < click_frac;
  } else if (rectangle) {
    // A rectangle's direction depends on columns alone, whatever the rows are.
    reversed = drag.x < click.x || (drag.x == click.x && drag_frac < click_frac);
  } else {
    reversed = drag.before(click);
  }
  // Forward, the click's cell counts when pressed before the threshold and the drag's cell once
  // the pointer reached it; backward, both tests flip. With cells 10 wide the threshold is 6: from
  // fraction 2 in column 3 to fraction 7 in column 5 selects 3 to 5, from fraction 7 to fraction 2
  // selects only column 4.
  const bool include_click = reversed ? click_frac >= threshold : click_frac < threshold;
  const bool include_drag = reversed ? drag_frac < threshold : drag_frac >= threshold;

  // An end that does not count moves one cell towards the other end.
  const GesturePin start = include_click ? click
                           : reversed    ? gesture_left_of(click, rectangle)
                                         : gesture_right_of(click, rectangle);
  const GesturePin end = include_drag ? drag
                         : reversed   ? gesture_right_of(drag, rectangle)
                                      : gesture_left_of(drag, rectangle);

  // With both ends left out of neighbouring cells, start and end would cross: click in column 3
  // and drag in column 4 give start 4 and end 3. The end landing on the click's cell (or column)
  // reveals that, and the answer is no selection.
  if (!include_click) {
    if (same) return std::nullopt;
    if (rectangle && click.x == drag.x) return std::nullopt;
    if (rectangle ? end.x == click.x : end == click) return std::nullopt;
  }
  // Catches a small movement inside one cell: from fraction 2 to 4 the click counts but the drag
  // does not, so nothing is selected.
  if (!include_drag && (rectangle ? start.x == drag.x : start == drag)) return std::nullopt;
  return Selection{start, end, rectangle};
}

}  // namespace

bool SelectionGesture::anchor_alive(const Terminal& terminal) const {
  if (!anchor) return false;
  if (terminal.screens.get(anchor->key) != anchor->screen) return false;
  // An alternate screen put aside by `Terminal::full_reset` can return at the same address with
  // its contents reset. The generation raised there tells it apart from the screen the pin was
  // made on.
  return anchor->key == ScreenSet::Key::primary || terminal.screens.generation == anchor->generation;
}

bool SelectionGesture::anchor_on_active_screen(const Terminal& terminal) const {
  return anchor_alive(terminal) && terminal.screens.active_key == anchor->key;
}

void SelectionGesture::reset(Terminal& terminal) {
  // The pin is handed back only through a living screen; the pin of a dead anchor is just
  // forgotten.
  if (anchor_alive(terminal)) terminal.screens.get(anchor->key)->pages.untrack_pin(anchor->pin);
  anchor.reset();
  last_press_time.reset();
  click_count = 0;
  scroll_direction = ScrollDirection::none;
}

Result<std::optional<Selection>> SelectionGesture::press(Terminal& terminal, const Press& event) {
  // The time order is tested before the subtraction, which is unsigned and would wrap. The
  // interval runs from the previous press but the distance from the first: with an interval of
  // 500, presses at 1000, 1400 and 1800 form one series. A press without a time starts a new one.
  const bool repeat = click_count != 0 && event.time && last_press_time && *event.time >= *last_press_time &&
                      *event.time - *last_press_time <= event.interval &&
                      std::sqrt((event.x - press_x) * (event.x - press_x) + (event.y - press_y) * (event.y - press_y)) <=
                          event.max_distance &&
                      anchor_on_active_screen(terminal);
  if (repeat) {
    // Stays at 3, so a fourth quick click selects again by the third granularity.
    click_count = static_cast<uint8_t>(std::min(click_count + 1, 3));
    last_press_time = event.time;
  } else {
    Screen& screen = terminal.screen();
    // The new anchor is tracked before the old one goes, so a failure changes nothing.
    Result<PageList::Pin*> tracked = screen.pages.track_pin(event.pin);
    if (!tracked) return Unexpected(Error::OutOfMemory);
    // Must come before the assignments below, because it clears the anchor, the time and the
    // count.
    reset(terminal);
    anchor = Anchor{*tracked, terminal.screens.active_key, &screen, terminal.screens.generation};
    press_x = event.x;
    press_y = event.y;
    last_press_time = event.time;
    click_count = 1;
  }
  scroll_direction = ScrollDirection::none;
  // The count is 1 to 3 here, so the index stays within the array's 0 to 2.
  granularity = event.granularity[click_count - 1u];

  const Screen& screen = terminal.screen();
  switch (granularity) {
    case Granularity::cell: return std::optional<Selection>{};
    case Granularity::word: return screen.select_word(event.pin, event.boundaries);
    case Granularity::line: return gesture_line(event.pin, true);
    case Granularity::output: return screen.select_output(event.pin);
  }
  return std::optional<Selection>{};
}

void SelectionGesture::release() {
  if (click_count != 0) scroll_direction = ScrollDirection::none;
}

std::optional<Selection> SelectionGesture::drag(Terminal& terminal, const Drag& event) {
  // An anchor on the inactive screen only yields no selection here; the series is kept, whereas
  // `scroll_step` drops it.
  if (click_count == 0 || !anchor_on_active_screen(terminal)) return std::nullopt;
  return extend(terminal, event.pin, event.x, event.y, event.boundaries, event.rectangle, event.geometry);
}

std::optional<Selection> SelectionGesture::extend(Terminal& terminal, const PageList::Pin& pin, double x, double y,
                                                  std::span<const uint32_t> boundaries, bool rectangle,
                                                  const Geometry& geometry) {
  // Set before any lookup can fail, so the direction follows the pointer even when no selection
  // results. With height 480, y = 479 does not scroll and 479.5 scrolls down.
  if (y <= 1) {
    scroll_direction = ScrollDirection::up;
  } else if (y > static_cast<double>(geometry.height) - 1) {
    scroll_direction = ScrollDirection::down;
  } else {
    scroll_direction = ScrollDirection::none;
  }

  // Read from the tracked pin at each step, since the list may have moved it after the press.
  const GesturePin click = *anchor->pin;
  const bool drag_first = pin.before(click);
  switch (granularity) {
    case Granularity::cell: return gesture_cells(click, press_x, pin, x, geometry, rectangle);
    case Granularity::word: {
      std::optional<Selection> first = select_word_between(click, pin, boundaries);
      std::optional<Selection> second = select_word_between(pin, click, boundaries);
      if (!first || !second) return std::nullopt;
      // Runs from the start of the earlier word to the end of the later one: clicking "beta" in
      // "alpha beta" and dragging back to "alpha" selects both. The rectangle flag plays no part
      // outside cell granularity.
      return drag_first ? Selection{second->start, first->end, false} : Selection{first->start, second->end, false};
    }
    case Granularity::line: {
      std::optional<Selection> at_drag = gesture_line(pin, true);
      if (!at_drag) return std::nullopt;
      std::optional<Selection> at_click = gesture_line(click, true);
      // A click on a line that trims to nothing can still anchor a drag, while such a line under
      // the pointer gives no selection.
      if (!at_click) at_click = gesture_line(click, false);
      if (!at_click) return std::nullopt;
      if (drag_first) {
        at_click->start = at_drag->start;
      } else {
        at_click->end = at_drag->end;
      }
      return at_click;
    }
    case Granularity::output: {
      const Screen& screen = terminal.screen();
      std::optional<Selection> at_click = screen.select_output(click);
      if (!at_click) return std::nullopt;
      std::optional<Selection> at_drag = screen.select_output(pin);
      // Without output under the pointer, the clicked output stays selected.
      if (!at_drag) return at_click;
      if (drag_first) {
        at_click->start = at_drag->start;
      } else {
        at_click->end = at_drag->end;
      }
      return at_click;
    }
  }
  return std::nullopt;
}

std::optional<Selection> SelectionGesture::scroll_step(Terminal& terminal, const ScrollStep& event) {
  if (click_count == 0 || scroll_direction == ScrollDirection::none) return std::nullopt;
  if (!anchor_on_active_screen(terminal)) {
    // Also clears the direction, so further steps return at once.
    reset(terminal);
    return std::nullopt;
  }
  const int64_t delta = scroll_direction == ScrollDirection::up ? -1 : 1;
  // Scrolls before the cell is looked up, so the same viewport cell names the row that has just
  // moved under the pointer.
  terminal.scroll_viewport(Terminal::ViewportScroll{Terminal::ViewportScroll::Kind::delta, delta});
  std::optional<PageList::Pin> pin = terminal.screen().pages.pin(point::Point{point::Tag::viewport, event.cell});
  if (!pin) return std::nullopt;
  return extend(terminal, *pin, event.x, event.y, event.boundaries, event.rectangle, event.geometry);
}

std::optional<Selection> SelectionGesture::select_word(Terminal& terminal, std::span<const uint32_t> boundaries) {
  if (!anchor_on_active_screen(terminal)) return std::nullopt;
  std::optional<Selection> word = terminal.screen().select_word(*anchor->pin, boundaries);
  // Comes after the lookup, which still needs the anchor's pin.
  reset(terminal);
  return word;
}

}  // namespace terminal
