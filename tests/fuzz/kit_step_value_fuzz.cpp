// Number steps and the calendar on any input. The first byte picks the half. Steps: a text, a
// step, optional bounds (any bit patterns: NaN and infinities included) and a direction; every
// result parses back to a finite number that moved in the step's direction or sits on a bound.
// Calendar: any years, months, week starts, year ranges and dates; grids hold four to six weeks of
// consecutive days or none, and a calendar keeps only real days of the supported years.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_bytes.h"
#include "kit/base/date_picker/calendar.h"
#include "kit/base/input/base/number_text.h"
#include "kit/base/number_input/step_value.h"
#include "zoda/app/app.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::calendar::CalendarDate;
using dedo_rive::calendar::CalendarState;
using dedo_rive::calendar::Date;
using dedo_rive::number_input::StepDirection;

void step_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

uint64_t read_u64(fuzz::FuzzBytes& in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | in.byte();
  return v;
}
double read_double(fuzz::FuzzBytes& in) {
  // Half the time a small decimal, so that ordinary steps are reached often.
  if (in.byte() & 1) return static_cast<double>(static_cast<int8_t>(in.byte())) / (1 + in.byte() % 100);
  return std::bit_cast<double>(read_u64(in));
}
std::optional<double> read_bound(fuzz::FuzzBytes& in) {
  if (in.byte() & 1) return read_double(in);
  return std::nullopt;
}

void fuzz_step(fuzz::FuzzBytes in) {
  const double step = read_double(in);
  const std::optional<double> min = read_bound(in);
  const std::optional<double> max = read_bound(in);
  const StepDirection direction = in.byte() & 1 ? StepDirection::Increment : StepDirection::Decrement;
  const std::string text(in.in);
  const std::optional<std::string> next = dedo_rive::number_input::step_value(text, direction, min, max, step);
  if (!next) return;
  const std::optional<double> value = dedo_rive::input::parse_number(*next);
  step_fuzz_check(value && std::isfinite(*value));
  if ((min && *value == *min) || (max && *value == *max)) return;
  const std::optional<double> old = dedo_rive::input::parse_number(std::string(
      text.begin() + static_cast<ptrdiff_t>(text.find_first_not_of(" \t\n\r\f\v") == std::string::npos
                                                 ? text.size()
                                                 : text.find_first_not_of(" \t\n\r\f\v")),
      text.end()));
  if (!old || !std::isfinite(*old)) return;  // white space beyond ASCII, or a text that did not parse
  step_fuzz_check(direction == StepDirection::Increment ? *value > *old : *value < *old);
}

zoda_test::TestApp& app() {
  static zoda_test::TestApp* t = new zoda_test::TestApp();
  return *t;
}

int32_t read_i32(fuzz::FuzzBytes& in) { return static_cast<int32_t>(read_u64(in)); }

Date read_date(fuzz::FuzzBytes& in) {
  // Mostly near the supported range, sometimes anything.
  const int32_t year = in.byte() & 1 ? read_i32(in) : static_cast<int16_t>(read_u64(in) & 0xffff) % 10050;
  return Date{year, in.byte(), in.byte()};
}

void fuzz_calendar(fuzz::FuzzBytes in) {
  const int32_t year = in.byte() & 1 ? read_i32(in) : static_cast<int16_t>(read_u64(in) & 0xffff);
  const auto month = static_cast<int64_t>(read_u64(in) >> (in.byte() % 64));
  const auto grid = dedo_rive::calendar::days_in_month(year, month, in.byte());
  step_fuzz_check(grid.empty() || (grid.size() >= 4 && grid.size() <= 6));
  for (size_t w = 0; w < grid.size(); ++w)
    for (size_t d = 0; d < 7; ++d)
      step_fuzz_check(grid[w][d].days_since_epoch() == grid[0][0].days_since_epoch() + int64_t(w * 7 + d));

  static std::optional<zoda::Entity<CalendarState>> calendar;
  app().update([&](zoda::App& a) {
    if (!calendar) calendar = a.new_entity<CalendarState>([](CalendarState::Context& cx) { return CalendarState(cx); });
    calendar->update(a, [&](CalendarState& s, CalendarState::Context&) {
      (void)s.apply_year_range(read_i32(in), read_i32(in), in.byte() & 1);
      size_t years = 0;
      for (const auto& page : s.year_pages) years += page.size();
      step_fuzz_check(years <= dedo_rive::calendar::kMaxYearSpan);
      if (in.byte() & 1) s.disabled.reset();
      else s.disabled = std::make_shared<const dedo_rive::calendar::Matcher>(
               dedo_rive::calendar::Matcher{dedo_rive::calendar::Matcher::Interval{read_date(in), read_date(in)}});
      const Date a_day = read_date(in);
      const Date b_day = read_date(in);
      const CalendarDate chosen =
          in.byte() & 1 ? CalendarDate::single(a_day) : CalendarDate::range(a_day, b_day);
      if (s.apply_date(chosen)) step_fuzz_check(s.date == chosen && a_day.is_valid());
      for (const auto& end : {s.date.first, s.date.second}) step_fuzz_check(!end || end->is_valid());
      (void)s.month_days();
    });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  if (in.byte() & 1) {
    fuzz_calendar(in);
  } else {
    fuzz_step(in);
  }
  return 0;
}
