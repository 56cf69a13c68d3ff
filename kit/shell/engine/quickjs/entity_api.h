// The entity interface of scripts: the natives through which the prelude's state objects create,
// read, change, draw, subscribe to and release retained UI state (text fields, editors,
// sliders, calendars, one-time codes, focus and virtual-list scroll handles). Each native reaches
// its runtime weakly through its context; it looks records up as the application it serves, so a
// record of another application, of another kind or of another store reads as released.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/component_registry/data_value.h"
#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/values.h"
#include "zoda/fwd.h"

namespace dedo_rive::calendar {
struct Date;
struct CalendarDate;
}  // namespace dedo_rive::calendar

namespace rizi_vivuz::engine::quickjs::entity_api {

// Sets the 68 natives of the interface on the context's global object, in their fixed order
// (the two token calls the runtime installs itself).
EngineResult<void> install(JSContext* ctx);

// A calendar date as scripts see it: one part for a single date, two for a range; each part a
// "YYYY-MM-DD" text, or none for a day not chosen.
using DateParts = std::vector<std::optional<std::string>>;
DateParts date_to_parts(const dedo_rive::calendar::CalendarDate& date);
// "YYYY-MM-DD", four digits of year (a sign before years below 0).
std::string date_text(const dedo_rive::calendar::Date& date);
// A day read as year-month-day, or the reason it is none: "premature end of input", "input
// contains invalid characters", "trailing input" or "input is out of range".
std::expected<dedo_rive::calendar::Date, std::string> parse_date(std::string_view text);

}  // namespace rizi_vivuz::engine::quickjs::entity_api
