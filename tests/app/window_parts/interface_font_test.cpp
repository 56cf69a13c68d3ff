// The interface font the application carries: found by its family name on a system without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/window/fonts.h"
#include "zoda/text_system/font.h"
#include "zoda/text_system/text_system.h"
#include "zoda_linux/text/text_system.h"

namespace mirvo_app::window {
namespace {

TEST(InterfaceFont, GeistIsFoundByNameInEachWeightAndStyle) {
  // Only DejaVu on the system: every "Geist" face below comes from the embedded files.
  auto platform = std::make_shared<zoda_linux::text::LinuxTextSystem>(
      std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
  auto text = zoda::TextSystem::create(platform);
  ASSERT_TRUE(add_interface_fonts(*text));
  const std::vector<std::string> names = text->all_font_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "Geist"), names.end());

  struct Case {
    float weight;
    zoda::FontStyle style;
    const char* postscript;
  };
  const Case cases[] = {
      {400, zoda::FontStyle::Normal, "Geist-Regular"}, {500, zoda::FontStyle::Normal, "Geist-Medium"},
      {600, zoda::FontStyle::Normal, "Geist-SemiBold"}, {700, zoda::FontStyle::Normal, "Geist-Bold"},
      {400, zoda::FontStyle::Italic, "Geist-Italic"},
  };
  for (const Case& c : cases) {
    zoda::Font font = zoda::font("Geist");
    font.weight = zoda::FontWeight{c.weight};
    font.style = c.style;
    auto id = platform->font_id(font);
    ASSERT_TRUE(id) << c.postscript;
    EXPECT_EQ(platform->postscript_name(*id), c.postscript) << c.weight;
  }
}

}  // namespace
}  // namespace mirvo_app::window
