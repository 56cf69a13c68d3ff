// The natives of sliders, calendars and one-time codes: creation with its checks, reading,
// changing, the calendar's dates as "YYYY-MM-DD" texts and its month paging, and the re-render a
// scripted change of a code asks for.
#include <fmt/core.h>

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/entity_api_internal.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::entity_api {

namespace {

namespace slider = dedo_rive::slider;
namespace calendar = dedo_rive::calendar;
using entities::CalendarState;
using entities::OtpState;
using entities::SliderState;

// The number as the kit's 32-bit slider number, or the RangeError naming `name`.
EngineResult<float> native_slider_number(JSContext* ctx, std::string_view name, double value) {
  // Narrowing comes before the test because a finite double can still be too large: 1e39 becomes
  // infinity as a float and is refused, as are NaN and infinity themselves. A tiny value such as
  // 1e-50 becomes 0 and passes here, so callers that need a positive number must check the
  // narrowed result.
  const float narrowed = static_cast<float>(value);
  if (!std::isfinite(narrowed))
    return std::unexpected(throw_range_error(ctx, fmt::format("{} does not fit the native slider number range", name)));
  return narrowed;
}

// One or two numbers as a slider value, each narrowed; `count_text` when there are none or more.
EngineResult<slider::SliderValue> slider_value_of(JSContext* ctx, JSValueConst array, std::string_view name,
                                                 std::string_view count_text) {
  // Three elements are the most worth reading, since the full length comes back anyway. A list of
  // five is read up to its third number and then refused by its length. An element that fails
  // conversion is reported before a wrong count.
  auto list = number_list(ctx, array, 3);
  if (!list) return std::unexpected(list.error());
  if (list->length < 1 || list->length > 2) return std::unexpected(throw_type_error(ctx, count_text));
  float parts[2] = {0, 0};
  // The length check above keeps the list at one or two values, so `parts` cannot overflow.
  for (size_t i = 0; i < list->values.size(); ++i) {
    auto n = native_slider_number(ctx, name, list->values[i]);
    if (!n) return std::unexpected(n.error());
    parts[i] = *n;
  }
  return list->length == 1 ? slider::SliderValue::single(parts[0]) : slider::SliderValue::range(parts[0], parts[1]);
}

// Builds a fresh array that the caller owns. JS_SetPropertyUint32 takes over each number even when
// it fails, so on failure only the array is left to free, and the numbers already stored go with
// it.
JSValue number_array(JSContext* ctx, std::initializer_list<double> numbers) {
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return array;
  uint32_t i = 0;
  for (double n : numbers)
    if (JS_SetPropertyUint32(ctx, array, i++, JS_NewFloat64(ctx, n)) < 0) {
      JS_FreeValue(ctx, array);
      return JS_EXCEPTION;
    }
  return array;
}

// Asks the view of the innermost host call to render again, in the event and task phases only.
void refresh_current_view() {
  std::optional<scope::Phase> phase = scope::current_phase();
  // Outside any host call the phase is empty and differs from both values, so this returns as
  // well. A change made during render or layout asks for no further render.
  if (phase != scope::Phase::Event && phase != scope::Phase::Task) return;
  std::optional<scope::ViewHandle> view = scope::current_view();
  if (!view) return;
  (void)scope::with_current_app([&](zoda::App& a) {
    view::mark_dirty(a, *view);
    return true;
  });
}

}  // namespace

// ---- dates

std::string date_text(const calendar::Date& d) {
  // The sign is written apart because a width of four would count it: year -5 would come out as
  // "-005" instead of "-0005". Widening to 64 bits first keeps the negation from overflowing at
  // the lowest 32-bit year.
  if (d.year < 0) return fmt::format("-{:04}-{:02}-{:02}", -int64_t{d.year}, d.month, d.day);
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

// The number of parts follows the kind of date, not the days chosen: a range gives two parts even
// when one or both are still empty. Scripts can thus tell a range without an end from a single
// day.
DateParts date_to_parts(const calendar::CalendarDate& date) {
  auto part = [](const std::optional<calendar::Date>& d) { return d ? std::optional<std::string>(date_text(*d)) : std::nullopt; };
  if (date.kind == calendar::CalendarDate::Kind::Range) return {part(date.first), part(date.second)};
  return {part(date.first)};
}

// Reads left to right with one cursor, `at`, which both helpers below advance. The first failure
// decides the message, and the calendar check comes last, once the whole text is known to have the
// right form.
std::expected<calendar::Date, std::string> parse_date(std::string_view text) {
  size_t at = 0;
  // A field of up to `max_digits` digits (the year may carry a sign), or the reason it is none.
  auto field = [&](size_t max_digits, bool sign) -> std::expected<int64_t, std::string> {
    if (at == text.size()) return std::unexpected(std::string("premature end of input"));
    bool negative = false;
    // The sign is consumed before the digits are counted, so it takes none of the field's digit
    // allowance. A sign with nothing after it is a premature end.
    if (sign && (text[at] == '-' || text[at] == '+')) {
      negative = text[at] == '-';
      if (++at == text.size()) return std::unexpected(std::string("premature end of input"));
    }
    size_t start = at;
    while (at < text.size() && at - start < max_digits && text[at] >= '0' && text[at] <= '9') ++at;
    // No digit was found at the cursor, as for the month in "2024-x-01".
    if (at == start) return std::unexpected(std::string("input contains invalid characters"));
    int64_t value = 0;
    // The span holds one to nine digits, so the conversion can neither fail nor overflow.
    std::from_chars(text.data() + start, text.data() + at, value);
    return negative ? -value : value;
  };
  auto separator = [&]() -> std::expected<void, std::string> {
    if (at == text.size()) return std::unexpected(std::string("premature end of input"));
    if (text[at] != '-') return std::unexpected(std::string("input contains invalid characters"));
    ++at;
    return {};
  };
  // Digit counts are upper limits, so "2024-1-5" is accepted. A year takes up to nine digits, so
  // "20240105" is read whole as a year and then fails as a premature end where the separator
  // should be.
  auto year = field(9, true);
  if (!year) return std::unexpected(year.error());
  if (auto s = separator(); !s) return std::unexpected(s.error());
  auto month = field(2, false);
  if (!month) return std::unexpected(month.error());
  if (auto s = separator(); !s) return std::unexpected(s.error());
  auto day = field(2, false);
  if (!day) return std::unexpected(day.error());
  // The day stops after two digits, so "2024-01-011" leaves its last digit here and is refused.
  if (at != text.size()) return std::unexpected(std::string("trailing input"));
  // These bounds must hold before the casts below: the year has to fit 32 bits, and months and
  // days are stored in 8 bits, which two digits cannot exceed.
  if (*year < calendar::kMinYear || *year > calendar::kMaxYear || *month < 1 || *month > 12 || *day < 1)
    return std::unexpected(std::string("input is out of range"));
  calendar::Date date{static_cast<int32_t>(*year), static_cast<uint8_t>(*month), static_cast<uint8_t>(*day)};
  // Settles what depends on month and year: "2023-02-29" passes the plain bounds and is refused
  // here.
  if (*day > 31 || !date.is_valid()) return std::unexpected(std::string("input is out of range"));
  return date;
}

// ---- sliders

JSValue slider_state_new(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  double bounds[3] = {0, 0, 0};
  // Minimum, maximum and step are kept as doubles for now. They are narrowed further down, where
  // each can be named in its error.
  for (int i = 0; i < 3; ++i) {
    auto n = number_argument(ctx, arg(argc, argv, i));
    if (!n) return JS_EXCEPTION;
    bounds[i] = *n;
  }
  auto scale_text = string_argument(ctx, arg(argc, argv, 3));
  if (!scale_text) return JS_EXCEPTION;
  JSValueConst value_array = arg(argc, argv, 4);
  // Placed after the first four arguments are converted, so a conversion error in those is
  // reported ahead of the render refusal. The value array is read only after this check.
  if (!refuse_creation_in_render(ctx, "SliderState.new(...)")) return JS_EXCEPTION;
  if (*scale_text != "linear" && *scale_text != "logarithmic")
    return type_error(ctx, "SliderState.new scale must be \"linear\" or \"logarithmic\"");
  const slider::SliderScale scale = *scale_text == "linear" ? slider::SliderScale::Linear : slider::SliderScale::Logarithmic;
  auto value = slider_value_of(ctx, value_array, "SliderState.new value",
                               "SliderState.new value must be a number, or a pair [start, end]");
  if (!value) return JS_EXCEPTION;
  // In the order the arguments were read, so the index names the right bound in the RangeError.
  constexpr const char* names[] = {"SliderState.new min", "SliderState.new max", "SliderState.new step"};
  float narrowed[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    auto n = native_slider_number(ctx, names[i], bounds[i]);
    if (!n) return JS_EXCEPTION;
    narrowed[i] = *n;
  }
  const auto [min, max, step] = narrowed;
  // Tested on the narrowed numbers, since two different doubles can become the same float:
  // 16777216 and 16777217 both end as 16777216, which leaves no range between them. A step that
  // narrowed to 0 is refused here too. A logarithmic scale needs a minimum above zero because zero
  // and negative numbers have no logarithm.
  if (!(step > 0) || !(max > min) || (scale == slider::SliderScale::Logarithmic && !(min > 0)))
    return type_error(ctx,
                      "SliderState.new needs a finite min below its max and a positive step, and a logarithmic scale "
                      "needs a min above zero");
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  // The creation runs inside the current host call. `created` then sorts out the three outcomes:
  // no call, no room in the store, or a new handle.
  return created(ctx, scope::with_current_app([&](zoda::App& a) {
                   return (*rt)->entity_store().create_slider(scale, *value, min, max, step, asker(ctx), a);
                 }),
                 "SliderState.new(...) needs a live host call; call it from init() or an event handler");
}

JSValue slider_value(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto e = live_slider(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // The value is copied out while the application is lent, and the script array is built
  // afterwards. An empty result means there was no host call.
  auto value = scope::with_current_app([&](zoda::App& a) { return e->read(a).value(); });
  if (!value) return needs_call(ctx, "value()");
  // The array's length tells the script which kind it has: [start, end] for a range, and for a
  // single value one number, which is held as the end.
  if (value->is_range()) return number_array(ctx, {value->start(), value->end()});
  return number_array(ctx, {value->end()});
}

JSValue slider_set_value(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  JSValueConst array = arg(argc, argv, 1);
  auto e = live_slider(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // Fully read and checked before the update starts, so a bad value leaves the slider as it was. A
  // released slider is reported ahead of a bad value.
  auto value = slider_value_of(ctx, array, "set_value(value)", "set_value(value) expects a number, or a pair [start, end]");
  if (!value) return JS_EXCEPTION;
  return update_entity(ctx, *e, "set_value()", [&](SliderState& s, zoda::Window&, zoda::Context<SliderState>& cx) {
    // Stored as given, outside the bounds too; only the thumbs are kept on the track.
    s.value(*value);
    s.update_thumb_pos();
    cx.notify();
  });
}

JSValue slider_bounds(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto e = live_slider(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  auto bounds = scope::with_current_app([&](zoda::App& a) {
    const SliderState& s = e->read(a);
    // All three are read in one borrow, so they belong to the same moment.
    return std::array<float, 3>{s.min(), s.max(), s.step()};
  });
  if (!bounds) return needs_call(ctx, "min_value()");
  // The floats widen to doubles and keep their rounding: a step given as 0.1 comes back as about
  // 0.10000000149.
  return number_array(ctx, {(*bounds)[0], (*bounds)[1], (*bounds)[2]});
}

// ---- calendars

JSValue calendar_state_new(JSContext* ctx, JSValueConst, int, JSValueConst*, int) {
  ServeApplication serve(ctx);
  // The refusal comes before the runtime is reached, so a script creating a calendar in render
  // gets that message even when the runtime has shut down.
  if (!refuse_creation_in_render(ctx, "CalendarState.new()")) return JS_EXCEPTION;
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  return created(ctx, scope::with_current([&](zoda::Window&, zoda::App& a) {
                   return (*rt)->entity_store().create_calendar(asker(ctx), a);
                 }),
                 "CalendarState.new() needs a live host call; call it from init() or an event handler");
}

namespace {

// Turns date parts into a script array that the caller owns; a day not chosen becomes undefined in
// its place, so positions keep their meaning.
JSValue parts_value(JSContext* ctx, const DateParts& parts) {
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return array;
  for (uint32_t i = 0; i < parts.size(); ++i) {
    JSValue part = parts[i] ? text_value(ctx, *parts[i]) : JS_UNDEFINED;
    // The exception marker is tested first so that it is never stored as an element. A failed
    // store has already consumed the part, which leaves only the array to free.
    if (JS_IsException(part) || JS_SetPropertyUint32(ctx, array, i, part) < 0) {
      JS_FreeValue(ctx, array);
      return JS_EXCEPTION;
    }
  }
  return array;
}

// Builds arrays nested three deep: months, then weeks, then seven day texts. A failure at one
// level frees that level's array and turns its variable into the exception marker, which ends the
// loop and makes the next level out do the same. Whatever was attached before is freed with its
// parent.
JSValue month_grid(JSContext* ctx, const std::vector<std::vector<calendar::Week>>& months) {
  JSValue out = JS_NewArray(ctx);
  if (JS_IsException(out)) return out;
  for (uint32_t m = 0; m < months.size(); ++m) {
    JSValue weeks = JS_NewArray(ctx);
    for (uint32_t w = 0; w < months[m].size() && !JS_IsException(weeks); ++w) {
      JSValue days = JS_NewArray(ctx);
      for (uint32_t d = 0; d < 7 && !JS_IsException(days); ++d)
        if (JS_SetPropertyUint32(ctx, days, d, text_value(ctx, date_text(months[m][w][d]))) < 0) {
          JS_FreeValue(ctx, days);
          days = JS_EXCEPTION;
        }
      // Once stored, the days belong to the weeks array. If the store fails they have already been
      // consumed, so only `weeks` is freed.
      if (JS_IsException(days) || JS_SetPropertyUint32(ctx, weeks, w, days) < 0) {
        JS_FreeValue(ctx, weeks);
        weeks = JS_EXCEPTION;
      }
    }
    // Also catches a weeks array that could not be created, since the inner loop then never ran.
    if (JS_IsException(weeks) || JS_SetPropertyUint32(ctx, out, m, weeks) < 0) {
      JS_FreeValue(ctx, out);
      return JS_EXCEPTION;
    }
  }
  return out;
}

}  // namespace

// One body serves five getters, with `what` picking the part. It reads a plain copy inside the
// host call and converts it afterwards, so no script value is created while the calendar's state
// is borrowed.
JSValue calendar_read(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int what) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto e = calendar_state(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // Indexed by `what`, so the order must follow CalendarRead. Used only to name the getter when
  // there is no host call.
  constexpr const char* names[] = {"month_days()", "year()", "month()", "today()", "value()"};
  // Read while the application is lent, turned into script values after.
  struct Read {
    std::vector<std::vector<calendar::Week>> grid;
    int32_t year = 0;
    uint8_t month = 1;
    std::string today;
    DateParts parts;
  };
  auto read = scope::with_current_app([&](zoda::App& a) {
    const CalendarState& s = e->read(a);
    Read r;
    // The grid, today's text and the date parts are built only when asked for; year and month are
    // cheap enough to copy each time.
    if (what == MonthDays) r.grid = s.month_days();
    r.year = s.current_year;
    r.month = s.current_month;
    if (what == Today) r.today = date_text(s.today);
    if (what == Value) r.parts = date_to_parts(s.date);
    return r;
  });
  if (!read) return needs_call(ctx, names[what]);
  switch (what) {
    case MonthDays: return month_grid(ctx, read->grid);
    case Year: return JS_NewInt32(ctx, read->year);
    case Month: return JS_NewInt32(ctx, read->month);
    case Today: return text_value(ctx, read->today);
    default: return parts_value(ctx, read->parts);
  }
}

JSValue calendar_set_value(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  JSValueConst array = arg(argc, argv, 1);
  // An answer of 0 or -1, the latter when the test itself fails, is refused with the same
  // TypeError.
  if (JS_IsArray(ctx, array) <= 0) return type_error(ctx, "expected an array of dates");
  auto length_read = array_length(ctx, array);
  if (!length_read) return JS_EXCEPTION;
  const uint64_t length = *length_read;
  // Only the parts a date can have are read.
  std::vector<std::optional<std::string>> texts;
  // Two parts are the most a date can have, so stopping at three keeps a huge array cheap.
  // `length` still holds the real count for the check below.
  for (uint32_t i = 0; i < length && i < 3; ++i) {
    JSValue part = JS_GetPropertyUint32(ctx, array, i);
    if (JS_IsException(part)) return JS_EXCEPTION;
    auto text = optional_text(ctx, part);
    // The text has been copied out, so the element is freed before the result is tested.
    JS_FreeValue(ctx, part);
    if (!text) return JS_EXCEPTION;
    texts.push_back(std::move(*text));
  }
  auto e = calendar_state(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // Must stand before the parsing loop: it limits `texts` to two entries, which is what `days` can
  // hold. It also comes after the lookup, so a released calendar is reported ahead of a wrong
  // count.
  if (length != 1 && length != 2) return type_error(ctx, "a calendar date is null, \"YYYY-MM-DD\", or a two-element array of those");
  std::optional<calendar::Date> days[2];
  for (size_t i = 0; i < texts.size(); ++i) {
    // A null or undefined part stays an unchosen day. [null] therefore sets a single date with no
    // day, and ["2024-01-05", null] a range that has a start and no end.
    if (!texts[i]) continue;
    auto day = parse_date(*texts[i]);
    if (!day) return type_error(ctx, fmt::format("`{}` is not a date in the form \"YYYY-MM-DD\": {}", *texts[i], day.error()));
    days[i] = *day;
  }
  const calendar::CalendarDate date =
      length == 1 ? calendar::CalendarDate::single(days[0]) : calendar::CalendarDate::range(days[0], days[1]);
  // By now every part has been parsed, so a bad second day cannot leave the calendar with half of
  // a new range.
  return update_entity(ctx, *e, "set_value()", [&](CalendarState& s, zoda::Window&, zoda::Context<CalendarState>& cx) {
    s.apply_date(date);
    cx.notify();
  });
}

// The table passes 1 for the next month and 0 for the previous one. Besides the direction,
// `forward` picks the name used in the error texts.
JSValue calendar_turn_month(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int forward) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  const char* name = forward ? "next_month()" : "prev_month()";
  if (!refuse_creation_in_render(ctx, name)) return JS_EXCEPTION;
  auto e = calendar_state(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  return update_entity(ctx, *e, name, [&](CalendarState& s, zoda::Window&, zoda::Context<CalendarState>& cx) {
    // Observers are notified only when `turn_month` reports true, so a turn it declines causes no
    // redraw.
    if (s.turn_month(forward != 0)) cx.notify();
  });
}

// ---- one-time codes

JSValue otp_state_new(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto length = number_argument(ctx, arg(argc, argv, 0));
  if (!length) return JS_EXCEPTION;
  auto value = optional_text(ctx, arg(argc, argv, 1));
  if (!value) return JS_EXCEPTION;
  auto masked = boolean_argument(ctx, arg(argc, argv, 2));
  if (!masked) return JS_EXCEPTION;
  if (!refuse_creation_in_render(ctx, "OtpState.new(...)")) return JS_EXCEPTION;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
  // second test drops fractions such as 2.5. What passes is a whole number from 1 to 64, so the
  // cast to size_t below is exact.
  if (!(*length >= 1 && *length <= 64) || std::trunc(*length) != *length)
    return type_error(ctx, "OtpState.new(length) expects a whole number between 1 and 64");
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  return created(ctx, scope::with_current([&](zoda::Window& w, zoda::App& a) {
                   // The starting value may be absent, which differs from an empty text; the store
                   // receives the optional as it is.
                   return (*rt)->entity_store().create_otp(static_cast<size_t>(*length), std::move(*value), *masked,
                                                           asker(ctx), w, a);
                 }),
                 "OtpState.new(...) needs a live host call; call it from init() or an event handler");
}

JSValue otp_read(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int what) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto e = live_otp(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // Indexed by `what`, so the order must follow OtpRead.
  constexpr const char* names[] = {"value()", "len()", "is_masked()"};
  struct Read {
    std::string value;
    size_t length = 0;
    bool masked = false;
  };
  auto read = scope::with_current_app([&](zoda::App& a) {
    const OtpState& s = e->read(a);
    // The code's text is copied only for value(); the length and mask queries leave it empty. The
    // copy must be made here because the state is borrowed only during this call.
    return Read{what == OtpValue ? std::string(s.value().view()) : std::string(), s.length(), s.masked()};
  });
  if (!read) return needs_call(ctx, names[what]);
  if (what == OtpValue) return text_value(ctx, read->value);
  // Sent as a double, since a size_t may not fit the engine's 32-bit integers.
  if (what == OtpLength) return JS_NewFloat64(ctx, static_cast<double>(read->length));
  return JS_NewBool(ctx, read->masked);
}

JSValue otp_set_value(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto text = string_argument(ctx, arg(argc, argv, 1));
  if (!text) return JS_EXCEPTION;
  auto e = live_otp(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // The state receives its own context, so any notification is left to `set_value` itself, unlike
  // the slider and calendar updates above.
  JSValue r = update_entity(ctx, *e, "set_value()", [&](OtpState& s, zoda::Window&, zoda::Context<OtpState>& cx) {
    s.set_value(zoda::SharedString(*text), cx);
  });
  // An exception here means no host call was live, so nothing changed and there is no view to
  // refresh. After a successful change the calling view is marked as well, if the script is in an
  // event or a task.
  if (!JS_IsException(r)) refresh_current_view();
  return r;
}

JSValue otp_set_masked(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto masked = boolean_argument(ctx, arg(argc, argv, 1));
  if (!masked) return JS_EXCEPTION;
  auto e = live_otp(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // Takes the same path as setting the value: update the state with its own context, then refresh
  // the calling view only if the update ran.
  JSValue r = update_entity(ctx, *e, "set_masked()", [&](OtpState& s, zoda::Window&, zoda::Context<OtpState>& cx) {
    s.set_masked(*masked, cx);
  });
  if (!JS_IsException(r)) refresh_current_view();
  return r;
}

JSValue otp_focus(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto e = live_otp(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  return in_call(ctx, "focus()", [&](zoda::Window& w, zoda::App& a) {
    // The handle is copied out first, so the read of the state has ended before focusing needs the
    // application for changes.
    zoda::FocusHandle focus = e->read(a).focus_handle();
    focus.focus(w, a);
  });
}

}  // namespace rizi_vivuz::engine::quickjs::entity_api
