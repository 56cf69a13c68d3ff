// The model of a month calendar: which dates fall in which week of a month (`days_in_month`),
// the rules that mark dates (`Matcher`, used for the dates that may not be chosen), and
// `CalendarState`: the shown month, the chosen date (one day, a range, or none), today and a
// paged list of years. The owner draws the cells itself from `CalendarState::month_days`.
//
// Dates are proleptic Gregorian days without a time zone, years -9999 to 9999: a date outside is
// never accepted and a month outside has an empty grid, so no input reaches unbounded work.
//
//   CalendarState& calendar = ...;
//   for (const Week& week : calendar.month_days().front())
//     for (const Date& day : week) draw_cell(day, day.month == calendar.current_month);
//
// UI thread only.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "zoda/app/context.h"
#include "zoda/base/callback.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::calendar {

inline constexpr int32_t kMinYear = -9999;
inline constexpr int32_t kMaxYear = 9999;
// The longest year list a calendar pages through.
inline constexpr int64_t kMaxYearSpan = 10000;
inline constexpr size_t kYearsPerPage = 20;

// 0 is Sunday, 1 Monday, up to 6 Saturday.
using Weekday = uint8_t;

struct Date {
  int32_t year = 1970;
  uint8_t month = 1;  // 1 to 12
  uint8_t day = 1;    // 1 to the month's length

  // A real day of the supported years.
  bool is_valid() const;
  Weekday weekday() const;
  // Days since 1970-01-01 (negative before it).
  int64_t days_since_epoch() const;
  static Date from_days_since_epoch(int64_t days);
  friend auto operator<=>(const Date&, const Date&) = default;
};

uint8_t month_length(int32_t year, uint8_t month);

using Week = std::array<Date, 7>;

// The weeks that show `month` of `year`, each of seven dates, starting on `week_start`; the first
// and last weeks carry the neighbouring months' days. Months outside 1 to 12 roll over into the
// neighbouring years (month 13 of 2024 is January 2025, month 0 is December 2023). Empty for a
// month outside the supported years.
std::vector<Week> days_in_month(int32_t year, int64_t month, Weekday week_start);

// The chosen value: one day (or none), or a range whose ends may be unset.
struct CalendarDate {
  enum class Kind : uint8_t { Single = 0, Range = 1 };
  Kind kind = Kind::Single;
  std::optional<Date> first;   // the day, or the range's start
  std::optional<Date> second;  // the range's end

  static CalendarDate single(std::optional<Date> day) { return {Kind::Single, day, std::nullopt}; }
  static CalendarDate range(std::optional<Date> start, std::optional<Date> end) { return {Kind::Range, start, end}; }
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// A rule that marks dates.
struct Matcher {
  struct DaysOfWeek {
    std::vector<Weekday> days;
  };
  // Earlier than `before`, or later than `after`.
  struct Interval {
    std::optional<Date> before;
    std::optional<Date> after;
  };
  // From `from` to `to`, both included; an unset end is open.
  struct Range {
    std::optional<Date> from;
    std::optional<Date> to;
  };
  using Custom = std::shared_ptr<const zoda::Callback<bool(const Date&) const>>;

  std::variant<DaysOfWeek, Interval, Range, Custom> rule;

  bool matched(const Date& date) const;
};

// Today's date where the computer is, read from the wall clock through `localtime_r`.
Date local_date(std::time_t now);

// An application global that fixes the moment calendars take as now (tests, demos); without it
// they read the wall clock.
struct CalendarClock {
  std::time_t now = 0;
};

class CalendarState {
 public:
  using Context = zoda::Context<CalendarState>;

  // Today read once; the shown month is today's; the years run from 50 before today's to 49
  // after it.
  explicit CalendarState(Context& cx);

  // Rebuilds the year pages from `start` up to `end` (included unless `end_excluded`), and puts
  // the page on the current year (0 when no page holds it). A list longer than 10,000 years, or
  // reaching outside the supported years, is refused and the old one stays.
  bool apply_year_range(int32_t start, int32_t end, bool end_excluded);
  // Stores the date when allowed (see the disabled matcher) and moves the shown month to its
  // first day. Whether it was accepted; a refused date changes nothing.
  bool apply_date(const CalendarDate& date);
  // The same from outside: observers are told when it was accepted.
  bool set_date(const CalendarDate& date, Context& cx);
  // The grids of the shown months, weeks starting on Sunday.
  std::vector<std::vector<Week>> month_days() const;
  // Shows the next month (December turns into January of the next year) or the previous one; the
  // first and last months of the supported years stay where they are. Whether the month changed.
  bool turn_month(bool forward);

  std::vector<std::vector<int32_t>> year_pages;
  zoda::FocusHandle focus_handle;
  size_t number_of_months = 1;
  std::shared_ptr<const Matcher> disabled;
  CalendarDate date;
  Date today;
  int32_t current_year = 1970;
  size_t year_page = 0;
  uint32_t view = 0;
  uint8_t current_month = 1;

 private:
  void show(const Date& date);
};

}  // namespace dedo_rive::calendar

namespace dedo_rive {
using calendar::CalendarDate;
using calendar::CalendarState;
using calendar::Matcher;
}  // namespace dedo_rive
