// The AT-SPI bridge end to end: zoda-demo's "a11y" page in a window under a private Xvfb, a
// private session bus with the accessibility bus launcher on it, and an assistive client built
// on libatspi that finds the application, walks the window's tree, reads roles, names and
// extents, presses the button, focuses the check box, hears a re-render as an event, and sees
// building stop when the accessibility bus goes away.
#include <atspi/atspi.h>
#include <xcb/xcb.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/servers.h"

namespace zoda_linux_atspi_test {

using zoda_linux_test::within_seconds;

// The accessibility bus launcher on the private session bus, with a runtime folder of its own
// (the bus's socket lives there); ended with SIGTERM so that it ends the bus it started.
class BusLauncher {
 public:
  ~BusLauncher() { stop(); }
  bool start(const std::string& session, const std::string& display) {
    runtime_ = std::filesystem::temp_directory_path() / ("zoda-atspi-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    support::process::Options options;
    options.out = support::process::Stdio::Null;
    options.err = support::process::Stdio::Null;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", session}, {"XDG_RUNTIME_DIR", runtime_.string()}, {"DISPLAY", display}};
    auto child = support::process::spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, options);
    if (!child) return false;
    pid_ = child->pid;
    return true;
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      (void)support::process::wait(pid_);
      pid_ = -1;
    }
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    runtime_.clear();
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path runtime_;
};

// The accessibility bus's address, as the session bus's org.a11y.Bus gives it once our launcher
// serves it; empty before. The call must not start the service: the bus would start a launcher
// of its own (the installed service file names one), which might win the name, and stopping
// ours would then leave the accessibility bus running.
std::string accessibility_bus_address(const std::string& session) {
  sd_bus* bus = nullptr;
  std::string address;
  if (sd_bus_new(&bus) < 0) return address;
  if (sd_bus_set_address(bus, session.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    const char* text = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress") >= 0 &&
        sd_bus_message_set_auto_start(call, 0) >= 0 && sd_bus_call(bus, call, 0, nullptr, &reply) >= 0 &&
        sd_bus_message_read(reply, "s", &text) >= 0 && text)
      address = text;
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
  }
  sd_bus_flush_close_unref(bus);
  return address;
}

// zoda-demo with both of its outputs read: the page's JSON lines and the log.
class Demo {
 public:
  ~Demo() {
    for (int fd : {out_, err_})
      if (fd >= 0) close(fd);
    if (pid_ > 0) support::process::kill_and_reap(pid_);
  }
  bool start(const std::string& display, const std::string& session) {
    support::process::Options options = zoda_linux_test::demo_process_options(display, support::process::Stdio::Pipe);
    options.err = support::process::Stdio::Pipe;
    options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", session);
    options.env.emplace_back("MIRVO_APP_LOG", "warn,zoda::window=info");
    auto child = support::process::spawn({ZODA_DEMO_PATH, "--page", "a11y", "--print-events"}, options);
    if (!child) return false;
    pid_ = child->pid;
    out_ = child->out;
    err_ = child->err;
    return true;
  }
  // Whether the page printed the line, or logged a line holding the text, within 10 seconds.
  bool printed(const std::string& line) { return wait_for([&] { return contains_line(out_text_, line); }); }
  bool logged(const std::string& text) { return wait_for([&] { return err_text_.find(text) != std::string::npos; }); }

 private:
  static bool contains_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
  }
  bool wait_for(const std::function<bool()>& done) {
    return within_seconds(60, [&] {
      read_all();
      return done();
    });
  }
  void read_all() {
    for (auto [fd, text] : {std::pair{out_, &out_text_}, std::pair{err_, &err_text_}}) {
      pollfd p{fd, POLLIN, 0};
      while (poll(&p, 1, 0) > 0) {
        char buffer[1024];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text->append(buffer, size_t(n));
      }
    }
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
};

// libatspi's objects are reference counted; this one lets go when it goes.
struct Ref {
  AtspiAccessible* p = nullptr;
  Ref() = default;
  explicit Ref(AtspiAccessible* a) : p(a) {}
  Ref(Ref&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }
  ~Ref() {
    if (p) g_object_unref(p);
  }
  explicit operator bool() const { return p != nullptr; }
};

std::string name_of(AtspiAccessible* a) {
  gchar* name = atspi_accessible_get_name(a, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

std::vector<Ref> children_of(AtspiAccessible* a) {
  std::vector<Ref> out;
  gint count = atspi_accessible_get_child_count(a, nullptr);
  for (gint i = 0; i < count; ++i) out.emplace_back(atspi_accessible_get_child_at_index(a, i, nullptr));
  return out;
}

// The first object under `a` (depth first) with the role and the name.
Ref find(AtspiAccessible* a, AtspiRole role, const std::string& name) {
  for (Ref& child : children_of(a)) {
    if (!child) continue;
    if (atspi_accessible_get_role(child.p, nullptr) == role && name_of(child.p) == name) return std::move(child);
    if (Ref inner = find(child.p, role, name)) return inner;
  }
  return Ref();
}

bool do_named_action(AtspiAccessible* a, const std::string& wanted) {
  AtspiAction* action = atspi_accessible_get_action_iface(a);
  if (!action) return false;
  bool done = false;
  gint n = atspi_action_get_n_actions(action, nullptr);
  for (gint i = 0; i < n && !done; ++i) {
    gchar* name = atspi_action_get_action_name(action, i, nullptr);
    if (name && wanted == name) done = atspi_action_do_action(action, i, nullptr);
    g_free(name);
  }
  g_object_unref(action);
  return done;
}

std::vector<std::string> g_heard_events;
void on_event(AtspiEvent* event, void*) {
  gchar* name = event->source ? atspi_accessible_get_name(event->source, nullptr) : nullptr;
  g_heard_events.push_back(std::string(event->type) + " " + (name ? name : "") + " " + std::to_string(event->detail1));
  g_free(name);
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

TEST(AtspiBridge, AnAssistiveClientWalksAndActsOnTheWindowsTree) {
  zoda_linux_test::Xvfb display;
  ASSERT_TRUE(display.start("640x480x24")) << "Xvfb did not start";
  zoda_linux_test::PrivateBus session;
  ASSERT_TRUE(session.start()) << "dbus-daemon did not start";
  BusLauncher launcher;
  ASSERT_TRUE(launcher.start(session.address(), display.name()));
  std::string a11y_bus;
  ASSERT_TRUE(within_seconds(60, [&] { return !(a11y_bus = accessibility_bus_address(session.address())).empty(); }))
      << "no accessibility bus";

  // The client reads the private accessibility bus; the variable goes back after the test.
  std::optional<std::string> previous;
  if (const char* value = getenv("AT_SPI_BUS_ADDRESS")) previous = value;
  setenv("AT_SPI_BUS_ADDRESS", a11y_bus.c_str(), 1);
  ASSERT_EQ(atspi_init(), 0);

  Demo demo;
  ASSERT_TRUE(demo.start(display.name(), session.address()));
  Ref desktop(atspi_get_desktop(0));
  Ref app;
  ASSERT_TRUE(within_seconds(60, [&] {
    for (Ref& child : children_of(desktop.p))
      if (child && name_of(child.p) == "zoda-demo") app = std::move(child);
    return static_cast<bool>(app);
  })) << "the application did not register";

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
  launcher.stop();
  EXPECT_TRUE(demo.logged("Accessibility deactivated"));

  frame = Ref();
  button = Ref();
  option = Ref();
  list = Ref();
  app = Ref();
  desktop = Ref();
  (void)atspi_exit();
  if (previous) {
    setenv("AT_SPI_BUS_ADDRESS", previous->c_str(), 1);
  } else {
    unsetenv("AT_SPI_BUS_ADDRESS");
  }
}

}  // namespace zoda_linux_atspi_test
