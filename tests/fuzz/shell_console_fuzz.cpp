// Value graphs built from bytes, shared references among them, through the console's printer and
// the plain-data conversion: nothing crashes, the line stays within the conversion's budget (a
// cut line ends with its marker) and is UTF-8, and plain data is within the budget or refused.
#include <quickjs.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/shell/host/script_json.h"
#include "support/text.h"
#include "tests/fuzz/script_values.h"

namespace {

namespace host = rizi_vivuz::engine::quickjs::host;

void console_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

// The marker a cut line ends with is short: the budget plus this much.
constexpr size_t console_fuzz_marker_room = 96;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JSContext* ctx = fuzz::script_context();
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::vector<JSValue> made;
  JSValue arguments[3];
  int count = in.byte() % 4;
  for (int i = 0; i < count; ++i) arguments[i] = fuzz::script_graph(ctx, in, 0, made);

  auto line = host::printable_line(ctx, count, arguments);
  console_fuzz_check(line.has_value());  // only the watchdog fails a line, and a bare engine has none
  console_fuzz_check(line->size() <= host::conversion_byte_limit + console_fuzz_marker_room);
  console_fuzz_check(support::text::is_utf8(*line));
  size_t marker = line->rfind(std::string(support::text::ellipsis) + " (output cut at ");
  console_fuzz_check(marker == std::string::npos || line->ends_with(" bytes)") || line->ends_with(" values)"));

  if (count > 0) {
    auto json = host::to_json(ctx, arguments[0]);
    if (json) {
      console_fuzz_check(support::json::to_string(*json).size() <= host::conversion_byte_limit);
    } else {
      JSValue error = JS_GetException(ctx);
      console_fuzz_check(!JS_IsUninitialized(error) && !JS_IsNull(error));
      JS_FreeValue(ctx, error);
    }
  }
  fuzz::release_graph(ctx, made);
  for (int i = 0; i < count; ++i) JS_FreeValue(ctx, arguments[i]);
  return 0;
}
