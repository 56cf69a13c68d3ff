// What the X11 platform reads from the server's data: XSETTINGS, the resource database, work areas.
#include <gtest/gtest.h>

#include <string>

#include "tests/zoda_linux/xsettings_daemon.h"
#include "zoda_linux/display.h"
#include "zoda_linux/x11/connection.h"

namespace zoda_linux_x11_values_test {

using zoda_linux::display::clip_workarea;
using zoda_linux::display::ScreenRect;
using zoda_linux::x11::parse_xft_dpi;
using zoda_linux::x11::parse_xsettings;
using zoda_linux::x11::SettingValue;
using zoda_linux_test::XSettingsBlob;

TEST(XSettings, IntegersTextsAndColoursInBothByteOrders) {
  for (bool big : {false, true}) {
    std::string blob = XSettingsBlob(big).integer("Xft/DPI", 147456).color("Gtk/Color").text("Net/ThemeName", "Adwaita-dark").bytes();
    auto settings = parse_xsettings(blob);
    ASSERT_EQ(settings.size(), 2u) << big;
    EXPECT_EQ(settings["Xft/DPI"], SettingValue(int32_t(147456)));
    EXPECT_EQ(settings["Net/ThemeName"], SettingValue(std::string("Adwaita-dark")));
  }
}

TEST(XSettings, TruncatedOrUnknownDataKeepsWhatCameBefore) {
  std::string blob = XSettingsBlob(false).integer("A", 1).text("B", "long text").bytes();
  for (size_t cut = 0; cut + 3 < blob.size(); ++cut) {  // the last padding may be missing
    auto settings = parse_xsettings(blob.substr(0, cut));
    EXPECT_LE(settings.size(), 1u) << cut;
  }
  std::string unknown = XSettingsBlob(false).integer("A", 1).bytes();
  unknown[8] = 2;  // two settings announced, the second of an unknown type
  unknown += std::string("\x09\0\x01\0B\0\0\0\0\0\0\0", 12);
  EXPECT_EQ(parse_xsettings(unknown).size(), 1u);
}

TEST(XResources, XftDpi) {
  struct Case {
    const char* resources;
    std::optional<double> dpi;
  };
  const Case cases[] = {
      {"Xft.dpi:\t144\n", 144},
      {"Xcursor.size: 24\nXft.dpi: 192\nXft.antialias: 1\n", 192},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpi2: 100\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_xft_dpi(c.resources), c.dpi) << c.resources;
}

TEST(WorkArea, ClippedToTheMonitor) {
  ScreenRect right{640, 0, 640, 800};
  EXPECT_EQ(clip_workarea(right, {0, 30, 1280, 770}), (ScreenRect{640, 30, 640, 770}));
  EXPECT_EQ(clip_workarea(right, {}), right) << "no work area";
  EXPECT_EQ(clip_workarea(right, {0, 0, 600, 800}), right) << "a work area elsewhere";
  EXPECT_EQ(clip_workarea(right, {700, 10, 100, 100}), (ScreenRect{700, 10, 100, 100}));
}

}  // namespace zoda_linux_x11_values_test
