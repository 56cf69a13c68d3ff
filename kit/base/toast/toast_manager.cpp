#include "kit/base/toast/toast_manager.h"

#include "zoda/app/app.h"
#include "zoda/async/executor.h"
#include "zoda/base/error.h"

namespace dedo_rive::toast::detail {

Instant app_now(const zoda::App& cx) { return cx.background_executor().now(); }

Duration add_durations(Duration a, Duration b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a.nanos, b.nanos, &sum)) zoda::fatal("overflow when adding durations");
  return Duration{sum};
}

}  // namespace dedo_rive::toast::detail
