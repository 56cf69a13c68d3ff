// Bytes read as a calendar day ("YYYY-MM-DD"): a real day of the supported years or a reason,
// never a crash. A day read writes back as a text that reads as the same day, and a day's parts
// keep their count and order.
#include <cstdint>
#include <string_view>

#include "kit/base/date_picker/calendar.h"
#include "kit/shell/engine/quickjs/entity_api.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace api = rizi_vivuz::engine::quickjs::entity_api;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto day = api::parse_date(text);
  if (!day) {
    fuzz::check(!day.error().empty());
    return 0;
  }
  fuzz::check(day->is_valid());
  const std::string written = api::date_text(*day);
  auto again = api::parse_date(written);
  fuzz::check(again && *again == *day);
  const auto parts = api::date_to_parts(dedo_rive::CalendarDate::range(*day, std::nullopt));
  fuzz::check(parts.size() == 2 && parts[0] == written && !parts[1]);
  return 0;
}
