// The calendar model: month grids (lengths, leads, rolled-over months, the year limits), the date
// rules, a new state's today, year pages and view, and which dates it accepts.
#include "kit/base/date_picker/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "zoda/app/app.h"
#include "zoda_test/app.h"

namespace kit_calendar_test {
namespace {

using dedo_rive::calendar::CalendarClock;
using dedo_rive::calendar::CalendarDate;
using dedo_rive::calendar::CalendarState;
using dedo_rive::calendar::Date;
using dedo_rive::calendar::days_in_month;
using dedo_rive::calendar::Matcher;
using dedo_rive::calendar::Week;

std::string text(const Date& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

TEST(DaysInMonth, GridsHoldWholeWeeksFromTheLeadDayToTheMonthsEnd) {
  struct Case {
    int32_t year;
    int64_t month;
    uint8_t week_start;
    size_t weeks;
    const char* first_cell;
    const char* last_cell;
    int days_of_month;  // cells of the month itself
  };
  const Case cases[] = {
      {2026, 2, 0, 4, "2026-2-1", "2026-2-28", 28},   // starts on a Sunday: no neighbouring days
      {2026, 8, 0, 6, "2026-7-26", "2026-9-5", 31},   // starts on a Saturday with 31 days
      {2024, 2, 0, 5, "2024-1-28", "2024-3-2", 29},   // leap year
      {2100, 2, 0, 5, "2100-1-31", "2100-3-6", 28},   // not a leap year
      {2000, 2, 0, 5, "2000-1-30", "2000-3-4", 29},   // a leap year by the 400 rule
      {2024, 13, 0, 5, "2024-12-29", "2025-2-1", 31},  // month 13 is January of the next year
      {2024, 0, 0, 6, "2023-11-26", "2024-1-6", 31},  // month 0 is December of the year before
      {2026, 2, 1, 5, "2026-1-26", "2026-3-1", 28},   // weeks from Monday move February's first day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " from " << int(c.week_start));
    const std::vector<Week> grid = days_in_month(c.year, c.month, c.week_start);
    ASSERT_EQ(grid.size(), c.weeks);
    EXPECT_EQ(text(grid.front().front()), c.first_cell);
    EXPECT_EQ(text(grid.back().back()), c.last_cell);
    int inside = 0;
    const Date& middle = grid[2][3];
    for (const Week& week : grid) {
      EXPECT_EQ(week.front().weekday(), c.week_start);
      for (const Date& d : week) inside += d.month == middle.month && d.year == middle.year;
    }
    EXPECT_EQ(inside, c.days_of_month);
  }
}

TEST(DaysInMonth, MonthsOutsideTheSupportedYearsHaveAnEmptyGrid) {
  EXPECT_TRUE(days_in_month(10000, 1, 0).empty());
  EXPECT_TRUE(days_in_month(-10000, 12, 0).empty());
  EXPECT_TRUE(days_in_month(9999, 13, 0).empty());
  EXPECT_TRUE(days_in_month(2026, int64_t{1} << 62, 0).empty());
  EXPECT_TRUE(days_in_month(2026, -(int64_t{1} << 62), 0).empty());
  EXPECT_TRUE(days_in_month(INT32_MAX, INT64_MAX, 0).empty());
  EXPECT_FALSE(days_in_month(9999, 12, 0).empty());
  EXPECT_FALSE(days_in_month(-9999, 1, 0).empty());
}

TEST(Matcher, EachRuleMarksTheDatesItNames) {
  const Date saturday{2026, 2, 7};
  const Date tuesday{2026, 2, 10};
  auto custom = std::make_shared<const zoda::Callback<bool(const Date&) const>>(
      [](const Date& d) { return d.day == 10; });
  struct Case {
    Matcher matcher;
    bool saturday;
    bool tuesday;
  };
  const Case cases[] = {
      {{Matcher::DaysOfWeek{{0, 6}}}, true, false},
      {{Matcher::Interval{Date{2026, 2, 8}, std::nullopt}}, true, false},
      {{Matcher::Interval{std::nullopt, Date{2026, 2, 8}}}, false, true},
      {{Matcher::Interval{std::nullopt, std::nullopt}}, false, false},
      {{Matcher::Range{Date{2026, 2, 7}, Date{2026, 2, 9}}}, true, false},
      {{Matcher::Range{Date{2026, 2, 8}, std::nullopt}}, false, true},
      {{Matcher::Range{std::nullopt, std::nullopt}}, true, true},
      {{Matcher::Custom(custom)}, false, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].matcher.matched(saturday), cases[i].saturday);
    EXPECT_EQ(cases[i].matcher.matched(tuesday), cases[i].tuesday);
  }
}

// A calendar created at a fixed moment, in a fixed time zone.
struct CalendarFixture : testing::Test {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<CalendarState>> calendar;
  std::optional<std::string> saved_tz;

  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_tz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_tz) {
      setenv("TZ", saved_tz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // 2026-02-10 12:00 UTC.
  void make(std::time_t now = 1770724800) {
    t.update([&](zoda::App& app) {
      app.set_global(CalendarClock{now});
      calendar = app.new_entity<CalendarState>([](CalendarState::Context& cx) { return CalendarState(cx); });
    });
  }
  template <class F>
  decltype(auto) with(F&& f) {
    return t.update([&](zoda::App& app) {
      return calendar->update(app, [&](CalendarState& s, CalendarState::Context& cx) { return f(s, cx); });
    });
  }
};

TEST_F(CalendarFixture, ANewStateShowsTodaysMonthAndPagesAHundredYearsAroundIt) {
  make();
  with([](CalendarState& s, auto&) {
    EXPECT_EQ(text(s.today), "2026-2-10");
    EXPECT_EQ(s.current_year, 2026);
    EXPECT_EQ(s.current_month, 2);
    EXPECT_EQ(s.view, 0u);
    EXPECT_EQ(s.number_of_months, 1u);
    EXPECT_EQ(s.date, CalendarDate::single(std::nullopt));
    ASSERT_EQ(s.year_pages.size(), 5u);
    EXPECT_EQ(s.year_pages.front().front(), 1976);
    EXPECT_EQ(s.year_pages.back().back(), 2075);
    for (const auto& page : s.year_pages) EXPECT_EQ(page.size(), 20u);
    EXPECT_EQ(s.year_page, 2u);
    const auto months = s.month_days();
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0].size(), 4u);
  });
}

// Paging turns the year at its ends and stops at the first and last months of the supported
// years, which stay shown with their grid.
TEST_F(CalendarFixture, MonthsPageAcrossYearsAndStopAtTheSupportedYearsEnds) {
  make();
  struct Case {
    int32_t year;
    uint8_t month;
    bool forward;
    int32_t shown_year;
    uint8_t shown_month;
    bool changed;
  } cases[] = {
      {2024, 12, true, 2025, 1, true},    {2025, 1, false, 2024, 12, true},  {2024, 6, true, 2024, 7, true},
      {-1, 12, true, 0, 1, true},         {0, 1, false, -1, 12, true},       {-9999, 1, true, -9999, 2, true},
      {9999, 12, true, 9999, 12, false},  {-9999, 1, false, -9999, 1, false}, {9999, 11, true, 9999, 12, true},
  };
  for (const Case& c : cases) {
    with([&](CalendarState& s, auto&) {
      s.current_year = c.year;
      s.current_month = c.month;
      EXPECT_EQ(s.turn_month(c.forward), c.changed) << c.year << "-" << int(c.month);
      EXPECT_EQ(s.current_year, c.shown_year) << c.year << "-" << int(c.month);
      EXPECT_EQ(s.current_month, c.shown_month) << c.year << "-" << int(c.month);
      EXPECT_FALSE(s.month_days().front().empty());
    });
  }
}

TEST_F(CalendarFixture, TodayIsTheLocalDateOfTheTimeZone) {
  // 2026-02-10 23:30 UTC is already the 11th nine hours east.
  setenv("TZ", "JST-9", 1);
  tzset();
  make(1770766200);
  with([](CalendarState& s, auto&) { EXPECT_EQ(text(s.today), "2026-2-11"); });
}

TEST_F(CalendarFixture, YearRangesAreCutIntoPagesAndLimitedToTenThousandYears) {
  make();
  with([](CalendarState& s, auto&) {
    EXPECT_TRUE(s.apply_year_range(2000, 2045, false));
    ASSERT_EQ(s.year_pages.size(), 3u);
    EXPECT_EQ(s.year_pages.back(), (std::vector<int32_t>{2040, 2041, 2042, 2043, 2044, 2045}));
    EXPECT_EQ(s.year_page, 1u);
    // A list without the current year sits on its first page.
    EXPECT_TRUE(s.apply_year_range(1900, 1950, true));
    EXPECT_EQ(s.year_page, 0u);
    EXPECT_TRUE(s.apply_year_range(-9999, 1, true));
    EXPECT_EQ(s.year_pages.size(), 500u);
    // Refused: longer than 10,000 years, or outside the supported years; the old list stays.
    EXPECT_FALSE(s.apply_year_range(-9999, 2, true));
    EXPECT_FALSE(s.apply_year_range(9000, 10001, true));
    EXPECT_FALSE(s.apply_year_range(INT32_MIN, INT32_MAX, false));
    EXPECT_EQ(s.year_pages.size(), 500u);
    // An empty range holds no page.
    EXPECT_TRUE(s.apply_year_range(2000, 2000, true));
    EXPECT_TRUE(s.year_pages.empty());
    EXPECT_EQ(s.year_page, 0u);
  });
}

TEST_F(CalendarFixture, DatesAreAcceptedOrRefusedByTheDisabledRule) {
  make();
  with([](CalendarState& s, auto&) {
    // Without a rule every real day is taken and the view follows it.
    EXPECT_TRUE(s.apply_date(CalendarDate::single(Date{2025, 7, 4})));
    EXPECT_EQ(s.current_year, 2025);
    EXPECT_EQ(s.current_month, 7);

    s.disabled = std::make_shared<const Matcher>(Matcher{Matcher::DaysOfWeek{{0, 6}}});
    // A Saturday is refused: the previous date and view stay.
    EXPECT_FALSE(s.apply_date(CalendarDate::single(Date{2026, 2, 7})));
    EXPECT_EQ(s.date, CalendarDate::single(Date{2025, 7, 4}));
    EXPECT_EQ(s.current_month, 7);
    // No day is always accepted, and keeps the view.
    EXPECT_TRUE(s.apply_date(CalendarDate::single(std::nullopt)));
    EXPECT_EQ(s.current_month, 7);
    // A range whose ends are allowed is accepted over disabled days between them.
    EXPECT_TRUE(s.apply_date(CalendarDate::range(Date{2026, 2, 6}, Date{2026, 2, 9})));
    EXPECT_EQ(s.current_year, 2026);
    EXPECT_EQ(s.current_month, 2);
    EXPECT_FALSE(s.apply_date(CalendarDate::range(Date{2026, 2, 6}, Date{2026, 2, 8})));
    // An open range is stored unchecked; the view moves to a set start only.
    EXPECT_TRUE(s.apply_date(CalendarDate::range(Date{2026, 3, 7}, std::nullopt)));
    EXPECT_EQ(s.current_month, 3);
    EXPECT_TRUE(s.apply_date(CalendarDate::range(std::nullopt, Date{2026, 5, 2})));
    EXPECT_EQ(s.current_month, 3);
    // Days that do not exist, and years outside the limits, are never accepted.
    s.disabled.reset();
    for (const Date& bad : {Date{10000, 1, 1}, Date{-10000, 12, 31}, Date{2026, 2, 29}, Date{2026, 13, 1},
                            Date{2026, 0, 1}, Date{2026, 1, 0}}) {
      SCOPED_TRACE(text(bad));
      EXPECT_FALSE(s.apply_date(CalendarDate::single(bad)));
      EXPECT_FALSE(s.apply_date(CalendarDate::range(bad, std::nullopt)));
    }
    EXPECT_EQ(s.date, CalendarDate::range(std::nullopt, Date{2026, 5, 2}));
  });
}

TEST_F(CalendarFixture, SettingTheDateFromOutsideNotifiesOnlyWhenAccepted) {
  make();
  size_t notified = 0;
  zoda::Subscription sub = t.update(
      [&](zoda::App& app) { return app.observe(*calendar, [&](zoda::Entity<CalendarState>, zoda::App&) { ++notified; }); });
  with([](CalendarState& s, auto&) {
    s.disabled = std::make_shared<const Matcher>(Matcher{Matcher::DaysOfWeek{{6}}});
  });
  EXPECT_FALSE(with([](CalendarState& s, auto& cx) { return s.set_date(CalendarDate::single(Date{2026, 2, 7}), cx); }));
  t.run_until_parked();
  EXPECT_EQ(notified, 0u);
  EXPECT_TRUE(with([](CalendarState& s, auto& cx) { return s.set_date(CalendarDate::single(Date{2026, 2, 10}), cx); }));
  t.run_until_parked();
  EXPECT_EQ(notified, 1u);
}

}  // namespace
}  // namespace kit_calendar_test
