// Any app/latest.json and core/latest.json: reading them never fails, and a version read from
// app/latest.json is one that may name folders and addresses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/update/check.h"
#include "src/update/core.h"
#include "src/update/version.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace update = mirvo_app::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto release = update::read_release(text, "linux-x86_64")) {
    fuzz::check(update::plain_version(release->version));
    fuzz::check(!update::newer(release->version, release->version));
  } else {
    fuzz::check(release.error().starts_with("app/latest.json: "));
  }
  if (auto core = update::read_core_release(text)) (void)update::newer(core->version, "0.1.11");
  else fuzz::check(core.error().starts_with("core/latest.json: "));
  return 0;
}
