// A text system over the headless platform, for the text system's tests.
#pragma once

#include <memory>

#include "zoda/platform/text_system.h"
#include "zoda/text_system/text_system.h"
#include "zoda_test/text_system.h"

namespace zoda_text_system_test {

using namespace zoda;
using namespace zoda::text_system;
using zoda_test::text_system::TestTextSystem;

struct Fonts {
  explicit Fonts(std::vector<std::string> families = {".SystemUIFont", ".VavMono", ".VavSans", "Mono", "Sans"})
      : platform(std::make_shared<TestTextSystem>(std::move(families))), text_system(TextSystem::create(platform)) {}

  // Declared before text_system because members are initialised in declaration order and
  // TextSystem::create is given this pointer. Tests read its call counters to see which requests
  // reached the platform.
  std::shared_ptr<TestTextSystem> platform;
  std::shared_ptr<TextSystem> text_system;
};

// len counts bytes, not characters, so callers pass the size of the UTF-8 text.
inline TextRun run(size_t len, const char* family = "Mono", Hsla color = Hsla{0, 0, 0, 1}) {
  TextRun r;
  r.len = len;
  r.font = font(family);
  r.color = color;
  return r;
}

}  // namespace zoda_text_system_test
