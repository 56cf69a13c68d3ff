// A headless app over the test text system (fixed advances: 7 px per ASCII character at 14 px,
// 14 px for CJK and emoji, nothing for combining marks) and a wrapper filled like a field's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/editor/display_map/display_map.h"
#include "kit/base/input/editor/display_map/text_wrapper.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace wrap_fixture {

using dedo_rive::input::ByteRange;
using dedo_rive::input::Rope;
using dedo_rive::input::TextWrapper;
using zoda::Pixels;

inline zoda::Font mono() { return zoda::font(".VavMono"); }
constexpr Pixels kSize{14};

struct WrapApp {
  std::shared_ptr<zoda_test::text_system::TestTextSystem> fonts;
  zoda_test::app::TestApp app;

  WrapApp() : fonts(std::make_shared<zoda_test::text_system::TestTextSystem>()), app(fonts) {}
  // Over another text system; `shaping_calls` then counts nothing.
  explicit WrapApp(std::shared_ptr<zoda::platform::text_system::PlatformTextSystem> platform)
      : app(std::move(platform)) {}

  template <class F>
  decltype(auto) with(F&& f) {
    return app.with_app(std::forward<F>(f));
  }
  // The wrapper filled with the text, as a field does on its first layout.
  TextWrapper filled(std::string_view text, std::optional<float> width, bool wrapping_indent = true) {
    TextWrapper w(mono(), kSize, width ? std::optional<Pixels>(Pixels(*width)) : std::nullopt);
    with([&](zoda::App& cx) {
      w.set_wrapping_indent(wrapping_indent, cx);
      Rope rope(text);
      w.update(rope, {0, 0}, text, cx);
    });
    return w;
  }
  int shaping_calls() const { return fonts ? fonts->layout_line_calls.load() : 0; }
};

// Every line's rows, as byte ranges from the line's start.
inline std::vector<std::vector<ByteRange>> rows_of(const TextWrapper& w) {
  std::vector<std::vector<ByteRange>> out;
  w.lines().for_each([&](const dedo_rive::input::LineItem& item) {
    out.emplace_back(item.rows.begin(), item.rows.end());
  });
  return out;
}

}  // namespace wrap_fixture
