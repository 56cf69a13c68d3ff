// Keystroke and binding text on any input: it never crashes; a failure names the whole text; a
// parsed keystroke carries nothing only the platform sets and triggers itself.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "zoda/keymap/binding.h"
#include "zoda/platform/platform.h"

namespace {
ZODA_UNIT_ACTION(FuzzAction, "fuzz::Action");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto parsed = zoda::Keystroke::parse(input);
  if (parsed) {
    if (parsed->unshifted_key || parsed->alt_side) std::abort();
    if (!parsed->should_match(*parsed)) std::abort();
  } else if (parsed.error().keystroke != input) {
    std::abort();
  }
  zoda::DummyKeyboardMapper identity;
  auto binding = zoda::KeyBinding::load(input, std::make_unique<FuzzAction>(), nullptr, false, std::nullopt, identity);
  if (!binding && input.find(binding.error().keystroke) == std::string::npos) std::abort();
  return 0;
}
