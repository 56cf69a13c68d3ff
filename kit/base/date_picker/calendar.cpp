/*
 * Does calendar arithmetic on whole days and keeps the state of a month calendar on top of it.
 * Dates are converted to a day count and back, so weekdays and week grids come from integer sums
 * with no time zone involved. CalendarState passes its shown month to days_in_month for the grids
 * and tests a new date against its matcher before storing it. The apply_ methods and turn_month
 * change state silently; set_date also notifies observers.
 */
#include "kit/base/date_picker/calendar.h"

#include <algorithm>
#include <cstdint>

#include "zoda/app/app.h"

namespace dedo_rive::calendar {

namespace {

bool is_leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Floor division and modulo for negative month counts.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (the era-based civil calendar algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at the end of it: January and February
  // belong to the year before. March 1 gets doy 0 and January 1 gets 306.
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

uint8_t month_length(int32_t year, uint8_t month) {
  static constexpr uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero for a bad month makes is_valid fail, since no day is both at least 1 and at most 0. It
  // also keeps the index inside the table.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool Date::is_valid() const {
  return year >= kMinYear && year <= kMaxYear && day >= 1 && day <= month_length(year, month);
}

int64_t Date::days_since_epoch() const { return days_from_civil(year, month, day); }

Weekday Date::weekday() const {
  // 1970-01-01 was a Thursday (4).
  const int64_t days = days_since_epoch();
  // The remainder lies between -6 and 6, so adding 11 (4 for Thursday plus 7) keeps the sum
  // positive. Day 0 gives 11 % 7 = 4, Thursday; day -1 gives 10 % 7 = 3, Wednesday.
  return static_cast<Weekday>(((days % 7) + 11) % 7);
}

// The inverse of days_from_civil. For 0, era is 4, yoe 369 and doy 306, which gives mp 10 and so
// January 1; the last line adds one to the year 1969 because January belongs to the next civil
// year.
Date Date::from_days_since_epoch(int64_t z) {
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int32_t>(y + (m <= 2)), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
}

std::vector<Week> days_in_month(int32_t year, int64_t month, Weekday week_start) {
  // Far-off months would overflow the count below; they lie outside the supported years anyway.
  constexpr int64_t kMonthLimit = int64_t{kMaxYear + 1} * 12 * 2;
  if (month < -kMonthLimit || month > kMonthLimit) return {};
  // Months are counted from zero across years. Month 13 of 2024 is 24300, which splits into year
  // 2025 and month 1; month 0 is 24287, which gives December 2023.
  const int64_t n = int64_t{year} * 12 + month - 1;
  const int64_t y = floor_div(n, 12);
  if (y < kMinYear || y > kMaxYear) return {};
  const auto m = static_cast<uint8_t>(n - y * 12 + 1);
  const Date first{static_cast<int32_t>(y), m, 1};
  // Days of the previous month shown before the first. A month starting on Sunday (0) in weeks
  // starting on Monday (1) gives (0 - 1 + 7) % 7 = 6; without the added 7 it would be negative.
  const int64_t lead = (first.weekday() - week_start % 7 + 7) % 7;
  const int64_t days = lead + month_length(first.year, m);
  const int64_t start = first.days_since_epoch() - lead;
  // Rounded up to whole weeks: 3 leading days and 31 of the month make 34, hence 5 weeks. The loop
  // fills the surplus cells with the following month's days.
  std::vector<Week> weeks(static_cast<size_t>((days + 6) / 7));
  for (size_t w = 0; w < weeks.size(); ++w)
    for (size_t d = 0; d < 7; ++d)
      weeks[w][d] = Date::from_days_since_epoch(start + static_cast<int64_t>(w * 7 + d));
  return weeks;
}

bool Matcher::matched(const Date& date) const {
  struct Visit {
    const Date& d;
    bool operator()(const DaysOfWeek& rule) const { return std::ranges::find(rule.days, d.weekday()) != rule.days.end(); }
    bool operator()(const Interval& rule) const {
      // With neither bound set nothing matches, while a Range with both ends unset matches every
      // date.
      return (rule.before && d < *rule.before) || (rule.after && d > *rule.after);
    }
    bool operator()(const Range& rule) const { return (!rule.from || d >= *rule.from) && (!rule.to || d <= *rule.to); }
    // A null callback matches nothing.
    bool operator()(const Custom& rule) const { return rule && (*rule)(d); }
  };
  return std::visit(Visit{date}, rule);
}

Date local_date(std::time_t now) {
  std::tm parts{};
  // On failure the date is the default one, 1970-01-01.
  if (!localtime_r(&now, &parts)) return Date{};
  return Date{parts.tm_year + 1900, static_cast<uint8_t>(parts.tm_mon + 1), static_cast<uint8_t>(parts.tm_mday)};
}

CalendarState::CalendarState(Context& cx) : focus_handle(cx.app().focus_handle()) {
  const CalendarClock* clock = cx.app().try_global<CalendarClock>();
  today = local_date(clock ? clock->now : std::time(nullptr));
  // The shown year has to be set before apply_year_range runs, which looks it up to choose the
  // page. The 100 years make five pages, and today's, at index 50, is on page 2.
  current_year = today.year;
  current_month = today.month;
  date = CalendarDate::single(std::nullopt);
  (void)apply_year_range(today.year - 50, today.year + 50, true);
}

bool CalendarState::apply_year_range(int32_t start, int32_t end, bool end_excluded) {
  // Widened to 64 bits so that subtracting one from the smallest end can't overflow. The checks
  // come before the clear, which is why a refused range leaves the old pages alone.
  const int64_t last = end_excluded ? int64_t{end} - 1 : int64_t{end};
  if (start < kMinYear || last > kMaxYear || last - start + 1 > kMaxYearSpan) return false;
  year_pages.clear();
  for (int64_t year = start; year <= last; ++year) {
    // A new page starts every 20 years counted from start, not at round decades: from 1975 the
    // first page is 1975 to 1994.
    if ((year - start) % static_cast<int64_t>(kYearsPerPage) == 0) year_pages.emplace_back();
    year_pages.back().push_back(static_cast<int32_t>(year));
  }
  year_page = 0;
  for (size_t i = 0; i < year_pages.size(); ++i) {
    if (std::ranges::find(year_pages[i], current_year) != year_pages[i].end()) {
      year_page = i;
      break;
    }
  }
  return true;
}

void CalendarState::show(const Date& day) {
  current_year = day.year;
  current_month = day.month;
}

bool CalendarState::apply_date(const CalendarDate& next) {
  // Only real days of the supported years are ever stored.
  for (const std::optional<Date>& end : {next.first, next.second})
    if (end && !end->is_valid()) return false;
  if (next.kind == CalendarDate::Kind::Single) {
    if (disabled && next.first && disabled->matched(*next.first)) return false;
  } else if (disabled && next.first && next.second) {
    // Only the ends are examined: days between them may be disabled.
    if (disabled->matched(*next.first) || disabled->matched(*next.second)) return false;
  }
  date = next;
  // Clearing the date, or storing a range without a start, leaves the shown month where it was.
  if (date.first) show(*date.first);
  return true;
}

bool CalendarState::set_date(const CalendarDate& next, Context& cx) {
  if (!apply_date(next)) return false;
  cx.notify();
  return true;
}

bool CalendarState::turn_month(bool forward) {
  const int64_t month = int64_t{current_year} * 12 + (current_month - 1) + (forward ? 1 : -1);
  if (month < int64_t{kMinYear} * 12 || month > int64_t{kMaxYear} * 12 + 11) return false;
  // Division truncates toward zero, so negative counts are shifted to round down: -1 gives (-1 -
  // 11) / 12 = -1, and the next line makes that December of year -1.
  current_year = static_cast<int32_t>(month >= 0 ? month / 12 : (month - 11) / 12);
  current_month = static_cast<uint8_t>(month - int64_t{current_year} * 12 + 1);
  return true;
}

std::vector<std::vector<Week>> CalendarState::month_days() const {
  std::vector<std::vector<Week>> months;
  months.reserve(number_of_months);
  // The month may run past 12 here and days_in_month rolls it over. Months beyond the last
  // supported year still get an entry, an empty one.
  for (size_t i = 0; i < number_of_months; ++i)
    months.push_back(days_in_month(current_year, int64_t{current_month} + static_cast<int64_t>(i), 0));
  return months;
}

}  // namespace dedo_rive::calendar
