// Scrolling a pane's history: the `terminal.scroll` command's arguments, wheel and trackpad
// deltas turned into whole rows, and the scrollbar's thumb position turned into a row.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace support::json {
class Value;
}

namespace mirvo_app::terminal {

// Where `terminal.scroll` moves the view.
struct ScrollTarget {
  struct Lines {
    int64_t lines = 0;  // positive: newer output
  };
  struct Pages {
    double pages = 0;  // finite
  };
  struct Top {};
  struct Bottom {};
  std::variant<Lines, Pages, Top, Bottom> to;
};

// The arguments object of `terminal.scroll` ("lines", "pages" or "to"; null counts as absent),
// or the error text for its caller.
std::expected<ScrollTarget, std::string> scroll_target(const support::json::Value& arguments);

// The rows `pages` pages of `rows` rows are: rounded, halves away from zero, and held within
// the 64-bit range however large the number.
int64_t page_rows(double pages, uint16_t rows);

// The first row to show when the thumb's top is `offset` pixels down a track of `track` pixels:
// the thumb is track x visible / total long, at least `min_thumb` (and at most the track).
uint64_t scrollbar_row_at(uint64_t total, uint64_t visible, float track, float min_thumb, float offset);

// Whole rows and columns of one wheel or trackpad event.
struct ScrollSteps {
  int64_t dx = 0;
  int64_t dy = 0;
};
// A wheel's line delta: three rows per notch, one column per notch.
ScrollSteps line_steps(float x, float y);
// A trackpad's pixel delta while it moves: `remainder` keeps the fractional cells (within one
// screen) between events.
struct ScrollRemainder {
  float x = 0;
  float y = 0;
};
ScrollSteps pixel_steps(float dx, float dy, float cell_width, float cell_height, uint16_t cols, uint16_t rows,
                        ScrollRemainder& remainder);

}  // namespace mirvo_app::terminal
