// The AT-SPI bridge end to end: zoda-demo's "a11y" page in a window under a private Xvfb, a
// private session bus with the accessibility bus launcher on it, and an assistive client built
// on libatspi that finds the application, walks the window's tree, reads roles, names and
// extents, presses the button, focuses the check box, hears a re-render as an event, and sees
// building stop when the accessibility bus goes away.
#include <atspi/atspi.h>
#include <xcb/xcb.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/zoda_linux/atspi_client.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/servers.h"

namespace zoda_linux_atspi_test {

using zoda_linux_test::within_seconds;
using zoda_linux_test::children_of;
using zoda_linux_test::do_named_action;
using zoda_linux_test::find;
using zoda_linux_test::LoggedDemo;
using zoda_linux_test::name_of;
using zoda_linux_test::Ref;

std::vector<std::string> g_heard_events;
void on_event(AtspiEvent* event, void*) {
  gchar* name = event->source ? atspi_accessible_get_name(event->source, nullptr) : nullptr;
  g_heard_events.push_back(std::string(event->type) + " " + (name ? name : "") + " " + std::to_string(event->detail1));
  g_free(name);
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

TEST(AtspiBridge, AnAssistiveClientWalksAndActsOnTheWindowsTree) {
  if (zoda_linux_test::ran_in_a_process_of_its_own()) return;
  zoda_linux_test::AtspiSession atspi;
  ASSERT_EQ(atspi.start("640x480x24"), "");
  zoda_linux_test::Xvfb& display = atspi.display;

  LoggedDemo demo;
  ASSERT_TRUE(demo.start(display.name(), atspi.session.address(), "a11y"));
  Ref desktop(atspi_get_desktop(0));
  Ref app = zoda_linux_test::find_application(desktop.p, "zoda-demo");
  ASSERT_TRUE(app) << "the application did not register";

  // Asking for the window starts the tree; the next frame fills it.
  Ref frame;
  ASSERT_TRUE(within_seconds(60, [&] { return static_cast<bool>(frame = find(app.p, ATSPI_ROLE_FRAME, "zoda-demo: a11y")); }));
  Ref button, option, list;
  ASSERT_TRUE(within_seconds(60, [&] {
    button = find(frame.p, ATSPI_ROLE_PUSH_BUTTON, "Press me");
    option = find(frame.p, ATSPI_ROLE_CHECK_BOX, "Option");
    list = find(frame.p, ATSPI_ROLE_LIST, "Items");
    return button && option && list;
  })) << "the window's nodes did not show";
  std::vector<std::string> items;
  for (Ref& item : children_of(list.p)) {
    EXPECT_EQ(atspi_accessible_get_role(item.p, nullptr), ATSPI_ROLE_LIST_ITEM);
    items.push_back(name_of(item.p));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"One", "Two", "Three"}));

  AtspiComponent* component = atspi_accessible_get_component_iface(button.p);
  ASSERT_NE(component, nullptr);
  AtspiRect* extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, nullptr);
  ASSERT_NE(extents, nullptr);
  EXPECT_EQ((std::vector<int>{extents->x, extents->y, extents->width, extents->height}),
            (std::vector<int>{20, 20, 120, 40}));
  g_free(extents);
  g_object_unref(component);

  // The button's click action clicks it.
  EXPECT_TRUE(do_named_action(button.p, "click"));
  EXPECT_TRUE(demo.printed("{\"pressed\":1}"));

  // Focusing the check box moves the window's focus (focus changes are told in an active window).
  xcb_connection_t* peer = xcb_connect(display.name().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(peer), 0);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(peer)).data->root;
  xcb_window_t shown = zoda_linux_test::wait_for_viewable_window(peer, root);
  ASSERT_NE(shown, 0u);
  xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, shown, XCB_CURRENT_TIME);
  xcb_flush(peer);
  AtspiComponent* option_component = atspi_accessible_get_component_iface(option.p);
  ASSERT_NE(option_component, nullptr);
  EXPECT_TRUE(atspi_component_grab_focus(option_component, nullptr));
  g_object_unref(option_component);
  EXPECT_TRUE(demo.printed("{\"focus\":\"Option\"}"));
  xcb_disconnect(peer);

  // A re-render that checks the box arrives as a state change.
  AtspiEventListener* listener = atspi_event_listener_new(on_event, nullptr, nullptr);
  ASSERT_TRUE(atspi_event_listener_register(listener, "object:state-changed:checked", nullptr));
  g_heard_events.clear();
  EXPECT_TRUE(do_named_action(option.p, "click"));
  EXPECT_TRUE(demo.printed("{\"checked\":true}"));
  EXPECT_TRUE(within_seconds(60, [&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return !g_heard_events.empty();
  })) << "no event for the checked box";
  if (!g_heard_events.empty()) {
    EXPECT_EQ(g_heard_events.front(), "object:state-changed:checked Option 1");
  }
  (void)atspi_event_listener_deregister(listener, "object:state-changed:checked", nullptr);
  g_object_unref(listener);

  // Without the bus, the window stops building its tree.
  atspi.launcher.stop();
  EXPECT_TRUE(demo.logged("Accessibility deactivated"));
}

}  // namespace zoda_linux_atspi_test
