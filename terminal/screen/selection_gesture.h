#pragma once
// Turns pointer actions on the grid (presses, drags, releases, timed auto-scroll steps) into a
// selection of the terminal's active screen. It counts clicks (by default a second click
// selects a word and a third a line), remembers where the series began, and while the pointer
// is dragged extends the selection by cell, word, line or command output, deciding cell
// boundaries by where inside a cell the pointer is. It never installs the selection itself:
// every step answers the selection the caller should show, or none.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/error.h"
#include "terminal/page/page_list.h"
#include "terminal/page/point.h"
#include "terminal/screen/screen.h"
#include "terminal/screen/selection.h"

namespace terminal {

struct Terminal;

struct SelectionGesture {
  enum class Granularity : uint8_t { cell = 0, word = 1, line = 2, output = 3 };
  enum class ScrollDirection : uint8_t { none = 0, up = 1, down = 2 };

  // The grid in the caller's units: column count, cell width, the grid's left edge and its
  // height. Columns, cell width and height are never 0.
  struct Geometry {
    uint32_t columns = 0;
    uint32_t cell_width = 0;
    uint32_t left = 0;
    uint32_t height = 0;
  };

  struct Press {
    PageList::Pin pin;  // a cell of the active screen
    double x = 0;
    double y = 0;
    double max_distance = 0;  // farthest a repeat click may be from the first of the series
    std::optional<uint64_t> time;
    uint64_t interval = 0;  // longest time between two presses of a series
    std::span<const uint32_t> boundaries;
    std::array<Granularity, 3> granularity{Granularity::cell, Granularity::word, Granularity::line};
  };

  struct Drag {
    PageList::Pin pin;  // a cell of the active screen
    double x = 0;
    double y = 0;
    std::span<const uint32_t> boundaries;
    bool rectangle = false;
    Geometry geometry;
  };

  struct ScrollStep {
    double x = 0;
    double y = 0;
    std::span<const uint32_t> boundaries;
    bool rectangle = false;
    Geometry geometry;
    point::Coordinate cell;  // the pointer's cell in the viewport
  };

  // The first press of the series: a tracked pin on the screen that held it, which is known by
  // its key, its address and, for the alternate screen, the generation it was made in.
  struct Anchor {
    PageList::Pin* pin = nullptr;
    ScreenSet::Key key = ScreenSet::Key::primary;
    const Screen* screen = nullptr;
    uint64_t generation = 0;
  };

  std::optional<Anchor> anchor;
  double press_x = 0;
  double press_y = 0;
  std::optional<uint64_t> last_press_time;
  uint8_t click_count = 0;  // 0: no series
  Granularity granularity = Granularity::cell;
  ScrollDirection scroll_direction = ScrollDirection::none;

  // A press on a cell: continues the series or starts a new one, then selects by the
  // granularity of the click count. `OutOfMemory` (nothing changed) when the new anchor
  // cannot be tracked.
  Result<std::optional<Selection>> press(Terminal& terminal, const Press& event);
  // Ends the auto-scroll; the series goes on.
  void release();
  std::optional<Selection> drag(Terminal& terminal, const Drag& event);
  // One auto-scroll step while a drag is held beyond the grid: scrolls one row and extends.
  std::optional<Selection> scroll_step(Terminal& terminal, const ScrollStep& event);
  // The word at the anchor; ends the series.
  std::optional<Selection> select_word(Terminal& terminal, std::span<const uint32_t> boundaries);
  // Drops the series, untracking the anchor when its screen still exists.
  void reset(Terminal& terminal);

  // Whether the anchor's screen still exists in `terminal`, and whether it is the active one.
  bool anchor_alive(const Terminal& terminal) const;
  bool anchor_on_active_screen(const Terminal& terminal) const;

 private:
  std::optional<Selection> extend(Terminal& terminal, const PageList::Pin& pin, double x, double y,
                                  std::span<const uint32_t> boundaries, bool rectangle, const Geometry& geometry);
};

}  // namespace terminal
