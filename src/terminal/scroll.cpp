/*
 * Turns scroll requests into whole rows and columns. A command goes through scroll_target, which
 * gives one ScrollTarget alternative or an error text, and page_rows turns a page amount into
 * rows. Wheel events go through line_steps or pixel_steps, and a dragged scrollbar thumb through
 * scrollbar_row_at. Nothing is kept here between calls: the fractional part of a trackpad movement
 * lives in the caller's ScrollRemainder.
 */
#include "src/terminal/scroll.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/json.h"

namespace mirvo_app::terminal {

namespace {

// A float as a whole number toward zero, held within the 64-bit range; NaN gives 0.
int64_t scroll_saturate(double v) {
  if (std::isnan(v)) return 0;
  // The bound is 2^63, one more than the largest int64_t. Equality counts as too large because the
  // cast below is undefined for that value.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

std::expected<ScrollTarget, std::string> scroll_target(const support::json::Value& arguments) {
  auto present = [&](std::string_view key) -> const support::json::Value* {
    // Arguments that are not an object count as having no keys, so they end in the "needs one of"
    // error.
    const support::json::Value* value = arguments.is_object() ? arguments.find(key) : nullptr;
    return value && !value->is_null() ? value : nullptr;
  };
  const support::json::Value* lines = present("lines");
  const support::json::Value* pages = present("pages");
  const support::json::Value* to = present("to");
  std::vector<std::string_view> given;
  if (lines) given.push_back("lines");
  if (pages) given.push_back("pages");
  if (to) given.push_back("to");
  if (given.empty()) return std::unexpected("terminal.scroll needs one of lines, pages, to");
  if (given.size() > 1) {
    std::string text = "terminal.scroll takes one of lines, pages, to, not ";
    for (size_t i = 0; i < given.size(); ++i) {
      if (i) text.append(" and ");
      text.append(given[i]);
    }
    return std::unexpected(std::move(text));
  }
  if (to) {
    const std::string* s = to->as_string();
    if (s && *s == "top") return ScrollTarget{ScrollTarget::Top{}};
    if (s && *s == "bottom") return ScrollTarget{ScrollTarget::Bottom{}};
    return std::unexpected("terminal.scroll to is \"top\" or \"bottom\", not " + support::json::to_string(*to));
  }
  if (lines) {
    auto n = lines->is_integer() ? lines->as_i64() : std::nullopt;
    if (!n) return std::unexpected("terminal.scroll lines is not a whole number: " + support::json::to_string(*lines));
    return ScrollTarget{ScrollTarget::Lines{*n}};
  }
  // Exactly one key was given and the other two have returned, so `pages` is not null here.
  auto p = pages->as_f64();
  if (!p || !std::isfinite(*p))
    return std::unexpected("terminal.scroll pages is not a finite number: " + support::json::to_string(*pages));
  return ScrollTarget{ScrollTarget::Pages{*p}};
}

int64_t page_rows(double pages, uint16_t rows) { return scroll_saturate(std::round(pages * double(rows))); }

uint64_t scrollbar_row_at(uint64_t total, uint64_t visible, float track, float min_thumb, float offset) {
  if (total <= visible || visible == 0 || !(track > 0)) return 0;
  double t = track;
  // For 1000 rows with 100 visible, a track of 200 and a minimum of 30, the thumb is 30 instead of
  // 20 and travels 170; offset 85 then gives row 450 of at most 900.
  double thumb = std::clamp(t * double(visible) / double(total), std::min(double(min_thumb), t), t);
  double travel = t - thumb;
  if (!(travel > 0)) return 0;
  double y = std::isnan(offset) ? 0.0 : std::clamp(double(offset), 0.0, travel);
  // Near 2^64 the double of the last row rounds above it: the last row is the most there is.
  const double last = double(total - visible);
  const double row = std::round(y / travel * last);
  return row < last ? uint64_t(row) : total - visible;
}

ScrollSteps line_steps(float x, float y) {
  auto notch = [](float v) -> int64_t {
    if (v == 0 || std::isnan(v)) return 0;
    // A slow wheel's fraction counts as a full notch: 0.2 gives 3 rows, while -2 gives -6.
    double magnitude = std::max(std::fabs(double(v)), 1.0);
    return scroll_saturate(3.0 * (v < 0 ? -magnitude : magnitude));
  };
  return {notch(x) / 3, notch(y)};
}

ScrollSteps pixel_steps(float dx, float dy, float cell_width, float cell_height, uint16_t cols, uint16_t rows,
                        ScrollRemainder& remainder) {
  double cw = cell_width > 0 ? cell_width : 1, ch = cell_height > 0 ? cell_height : 1;
  double vx = double(dx) / cw + remainder.x, vy = double(dy) / ch + remainder.y;
  if (!std::isfinite(vx)) vx = remainder.x;
  if (!std::isfinite(vy)) vy = remainder.y;
  // Whole steps taken since the remainder, subtracted before saturating so that no sum overflows.
  ScrollSteps steps{scroll_saturate(std::trunc(vx) - std::trunc(double(remainder.x))),
                    scroll_saturate(std::trunc(vy) - std::trunc(double(remainder.y)))};
  // The remainder can hold whole cells already reported, which is why the steps subtract its
  // truncated value. From 0.6, half a cell gives 1.1 and one step; another half gives 1.6 and
  // none.
  remainder.x = float(std::fmod(vx, double(std::max<uint16_t>(cols, 1))));
  remainder.y = float(std::fmod(vy, double(std::max<uint16_t>(rows, 1))));
  return steps;
}

}  // namespace mirvo_app::terminal
