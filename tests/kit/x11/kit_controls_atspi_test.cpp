// zoda-demo's "kit-controls" page read by an assistive client on a private accessibility bus:
// the controls show with their roles and names, the check box turns checked when clicked through
// its action, the slider steps down to 25 through its decrement action and the progress bar reads
// 60, and the select's press action expands the combo box.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/zoda_linux/atspi_client.h"

namespace kit_controls_atspi_test {

using zoda_linux_test::do_named_action;
using zoda_linux_test::find;
using zoda_linux_test::has_state;
using zoda_linux_test::Ref;
using zoda_linux_test::within_seconds;

// What an object announces through the Value interface: its number and bounds; none without one.
struct Announced {
  double current = 0, minimum = 0, maximum = 0;
  friend bool operator==(const Announced&, const Announced&) = default;
};
std::optional<Announced> value_of(AtspiAccessible* a) {
  AtspiValue* value = atspi_accessible_get_value_iface(a);
  if (!value) return std::nullopt;
  GError* error = nullptr;
  Announced out{atspi_value_get_current_value(value, &error), atspi_value_get_minimum_value(value, nullptr),
                atspi_value_get_maximum_value(value, nullptr)};
  g_object_unref(value);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return out;
}
double current_of(AtspiAccessible* a) { return value_of(a).value_or(Announced{-1, -1, -1}).current; }

TEST(KitControlsAtspi, RolesAndStatesOfThePageReachAnAssistiveClient) {
  if (zoda_linux_test::ran_in_a_process_of_its_own()) return;
  zoda_linux_test::AtspiSession atspi;
  ASSERT_EQ(atspi.start("1024x768x24"), "");
  zoda_linux_test::LoggedDemo demo;
  ASSERT_TRUE(demo.start(atspi.display.name(), atspi.session.address(), "kit-controls"));
  Ref desktop(atspi_get_desktop(0));
  Ref app = zoda_linux_test::find_application(desktop.p, "zoda-demo");
  ASSERT_TRUE(app) << "the application did not register";
  Ref frame;
  ASSERT_TRUE(
      within_seconds(60, [&] { return bool(frame = find(app.p, ATSPI_ROLE_FRAME, "zoda-demo: kit-controls")); }));

  // Every kind of control, by its role and name.
  const struct {
    AtspiRole role;
    const char* name;
  } shown[] = {
      {ATSPI_ROLE_PUSH_BUTTON, "Bold"},    {ATSPI_ROLE_LINK, "Documentation"},  {ATSPI_ROLE_CHECK_BOX, "Subscribe"},
      {ATSPI_ROLE_TOGGLE_BUTTON, "Wi-Fi"}, {ATSPI_ROLE_RADIO_BUTTON, "Medium"}, {ATSPI_ROLE_PAGE_TAB, "Details"},
      {ATSPI_ROLE_COMBO_BOX, "Fruit"},     {ATSPI_ROLE_SLIDER, "Volume"},       {ATSPI_ROLE_SLIDER, "Price"},
      {ATSPI_ROLE_PROGRESS_BAR, "Upload"}, {ATSPI_ROLE_TABLE, "Files"},         {ATSPI_ROLE_LANDMARK, "Pagination"},
  };
  ASSERT_TRUE(within_seconds(60, [&] { return bool(find(frame.p, ATSPI_ROLE_CHECK_BOX, "Subscribe")); }))
      << "the page's nodes did not show";
  for (const auto& s : shown) {
    Ref node = find(frame.p, s.role, s.name);
    EXPECT_TRUE(node) << s.name;
  }

  // The check box: unchecked, then checked once its click action ran and the page drew again.
  Ref subscribe = find(frame.p, ATSPI_ROLE_CHECK_BOX, "Subscribe");
  ASSERT_TRUE(subscribe);
  EXPECT_FALSE(has_state(subscribe.p, ATSPI_STATE_CHECKED));
  ASSERT_TRUE(do_named_action(subscribe.p, "click"));
  EXPECT_TRUE(demo.printed(R"({"checkbox":true})"));
  EXPECT_TRUE(within_seconds(60, [&] {
    Ref now = find(frame.p, ATSPI_ROLE_CHECK_BOX, "Subscribe");
    return now && has_state(now.p, ATSPI_STATE_CHECKED);
  })) << "the check box did not turn checked";

  // The slider: 50 of 0 to 100; 25 decrements leave 25.
  Ref volume = find(frame.p, ATSPI_ROLE_SLIDER, "Volume");
  ASSERT_TRUE(volume);
  EXPECT_EQ(value_of(volume.p), (Announced{50, 0, 100}));
  for (int i = 0; i < 25; ++i) {
    const double before = current_of(volume.p);
    ASSERT_TRUE(do_named_action(volume.p, "decrement")) << i;
    // Each step shows in the next frame's tree.
    ASSERT_TRUE(within_seconds(60, [&] { return current_of(volume.p) == before - 1; })) << i;
  }
  EXPECT_EQ(value_of(volume.p), (Announced{25, 0, 100}));
  Ref upload = find(frame.p, ATSPI_ROLE_PROGRESS_BAR, "Upload");
  ASSERT_TRUE(upload);
  EXPECT_EQ(value_of(upload.p), (Announced{60, 0, 100}));

  // The select: shut, then expanded by its press action.
  Ref fruit = find(frame.p, ATSPI_ROLE_COMBO_BOX, "Fruit");
  ASSERT_TRUE(fruit);
  EXPECT_TRUE(has_state(fruit.p, ATSPI_STATE_EXPANDABLE));
  EXPECT_FALSE(has_state(fruit.p, ATSPI_STATE_EXPANDED));
  ASSERT_TRUE(do_named_action(fruit.p, "click"));
  EXPECT_TRUE(demo.printed(R"({"select":{"open":true}})"));
  EXPECT_TRUE(within_seconds(60, [&] {
    Ref now = find(frame.p, ATSPI_ROLE_COMBO_BOX, "Fruit");
    return now && has_state(now.p, ATSPI_STATE_EXPANDED);
  })) << "the combo box did not expand";
}

}  // namespace kit_controls_atspi_test
