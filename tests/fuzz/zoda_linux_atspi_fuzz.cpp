// The AT-SPI bridge answering method calls with any arguments on any object path, over a private
// message bus: every call is answered (a reply or an error), a call on a path that names no
// object of the bridge is answered with an error, and no call makes the bridge let go of the bus.
//
// The harness's own connection stands in for the session bus's org.a11y.Bus (whose address is
// this same bus) and for the registry that embeds the application, so the bridge connects and
// registers as it would under a desktop. One window holds a small tree: a button, a check box
// and a list of two items.
//
// Input: up to 8 calls, each: a path byte, an interface byte, a member byte, a signature byte,
// then the arguments the signature asks for, read from the bytes that follow.
#include <systemd/sd-bus.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.h"
#include "zoda/accessibility/tree.h"
#include "zoda/async/time.h"
#include "zoda/base/box.h"
#include "zoda_linux/a11y/bridge.h"
#include "zoda_linux/main_loop.h"

namespace {

using zoda::accessibility::A11yAction;
using zoda::accessibility::Node;
using zoda::accessibility::Role;
using zoda::accessibility::TreeUpdate;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "atspi fuzz: %s\n", why);
  std::abort();
}

constexpr const char* PREFIX = "/org/a11y/atspi/accessible";
// The objects the bridge exports: the application, the one window (numbered 1) and its tree, and
// the cache.
constexpr const char* KNOWN_PATHS[] = {
    "/org/a11y/atspi/accessible/root", "/org/a11y/atspi/accessible/1_0", "/org/a11y/atspi/accessible/1_1",
    "/org/a11y/atspi/accessible/1_2",  "/org/a11y/atspi/accessible/1_3", "/org/a11y/atspi/accessible/1_4",
    "/org/a11y/atspi/accessible/1_5",  "/org/a11y/atspi/cache",
};
constexpr const char* OTHER_PATHS[] = {
    "/org/a11y/atspi/accessible/1_6",  // no such node
    "/org/a11y/atspi/accessible/2_0",  // no such window
    "/org/a11y/atspi/accessible",
    "/org/a11y/atspi/accessible/1_",
    "/org/a11y/atspi/accessible/_1",
    "/org/a11y/atspi/accessible/1_18446744073709551616",
    "/org/a11y/atspi/accessible/4294967296_0",
    "/org/a11y/atspi/accessible/01_00",
    "/org/a11y/atspi/accessible/root/1_0",
    "/org/a11y/atspi/null",
    "/",
};
constexpr const char* INTERFACES[] = {
    "org.a11y.atspi.Accessible",  "org.a11y.atspi.Component",          "org.a11y.atspi.Action",
    "org.a11y.atspi.Application", "org.freedesktop.DBus.Properties",   "org.a11y.atspi.Cache",
    "org.a11y.atspi.Text",        "org.freedesktop.DBus.Introspectable", "org.freedesktop.DBus.Peer",
};
// Interfaces whose calls on a path that names no object must be refused.
constexpr size_t CHECKED_INTERFACES = 5;
constexpr const char* MEMBERS[] = {
    "GetChildAtIndex", "GetChildren", "GetIndexInParent", "GetRelationSet", "GetRole", "GetRoleName",
    "GetLocalizedRoleName", "GetState", "GetAttributes", "GetApplication", "GetInterfaces", "Contains",
    "GetAccessibleAtPoint", "GetExtents", "GetPosition", "GetSize", "GetLayer", "GetMDIZOrder", "GrabFocus",
    "GetAlpha", "GetDescription", "GetName", "GetLocalizedName", "GetKeyBinding", "GetActions", "DoAction",
    "GetLocale", "GetItems", "Get", "GetAll", "Set", "Introspect", "Ping", "Bogus",
};
constexpr const char* SIGNATURES[] = {"", "i", "u", "iiu", "s", "ss", "ssv", "b", "d", "(so)", "ai", "ii", "x", "as", "iiuu"};
constexpr const char* PROPERTY_NAMES[] = {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId",
                                          "NActions", "ToolkitName", "Version", "AtspiVersion", "Id", "Nope"};

// Reads the fuzzer's bytes front to back; past the end everything reads as zero.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool empty() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  uint64_t u64() { return uint64_t{u32()} << 32 | u32(); }
  // A short text: a length byte, then that many bytes (a text that is not UTF-8 fails to append).
  std::string text() {
    size_t n = byte() % 24;
    std::string out;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(byte()));
    return out;
  }
  // An interface or property name: mostly a known one, sometimes anything.
  template <size_t N>
  std::string name_from(const char* const (&names)[N]) {
    uint8_t pick = byte();
    return pick < N ? names[pick] : text();
  }
};

struct Harness {
  support::process::Child daemon;
  std::string address;
  zoda_linux::MainLoop loop;
  sd_bus* client = nullptr;
  std::string bridge_name;  // the bridge's unique name, learnt from its Embed call
  std::shared_ptr<zoda_linux::a11y::AtspiBridge> bridge;
  std::unique_ptr<zoda::platform::AccessibilityAdapter> window;
  size_t action_requests = 0;

  void drain_client() {
    while (sd_bus_process(client, nullptr) > 0) {
    }
  }
  // Runs the loop until `done` or five seconds have passed. `done` is asked at least every
  // millisecond: the loop's wait hook may read the answer waited for, and nothing wakes the loop
  // after that.
  bool serve_until(zoda::FnRef<bool()> done) {
    zoda::Instant deadline = zoda::time::monotonic_now() + zoda::Duration::seconds(5);
    while (!done()) {
      zoda::Instant now = zoda::time::monotonic_now();
      if (now >= deadline) return false;
      loop.run_until(done, std::min(deadline, now + zoda::Duration::milliseconds(1)));
    }
    return true;
  }
};

Harness* g_harness = nullptr;

TreeUpdate harness_tree() {
  auto at = [](double x, double y, double w, double h) { return zoda::accessibility::Rect{x, y, x + w, y + h}; };
  Node window(Role::Window);
  window.children = {1, 2, 3};
  window.bounds = at(0, 0, 320, 240);
  Node button(Role::Button);
  button.label = "Press me";
  button.bounds = at(20, 20, 120, 40);
  button.add_action(A11yAction::Click);
  button.add_action(A11yAction::Focus);
  Node box(Role::CheckBox);
  box.label = "Option";
  box.toggled = zoda::accessibility::Toggled::True;
  box.bounds = at(20, 80, 24, 24);
  box.add_action(A11yAction::Click);
  Node list(Role::List);
  list.children = {4, 5};
  list.bounds = at(180, 20, 120, 48);
  Node one(Role::ListItem), two(Role::ListItem);
  one.label = "One";
  one.bounds = at(180, 20, 120, 24);
  two.label = "Two";
  two.bounds = at(180, 44, 120, 24);
  two.selected = true;
  TreeUpdate update;
  update.nodes = {{1, button}, {2, box}, {4, one}, {5, two}, {3, list}, {0, window}};
  update.focus = 1;
  return update;
}

int answer_get_address(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "s", static_cast<Harness*>(userdata)->address.c_str());
}

int answer_embed(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto* h = static_cast<Harness*>(userdata);
  if (const char* sender = sd_bus_message_get_sender(call)) h->bridge_name = sender;
  const char* own = nullptr;
  (void)sd_bus_get_unique_name(h->client, &own);
  return sd_bus_reply_method_return(call, "(so)", own ? own : "", "/org/a11y/atspi/accessible/root");
}

const sd_bus_vtable BUS_VTABLE[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_METHOD("GetAddress", "", "s", answer_get_address, 0),
                                    SD_BUS_VTABLE_END};
const sd_bus_vtable SOCKET_VTABLE[] = {SD_BUS_VTABLE_START(0),
                                       SD_BUS_METHOD("Embed", "(so)", "(so)", answer_embed, 0),
                                       SD_BUS_VTABLE_END};

// Ends the private bus with the process: the shell that started it kills it once its input
// closes, which also happens when this process dies.
void end_private_bus() {
  if (!g_harness) return;
  support::process::close_pipes(g_harness->daemon);
  (void)waitpid(g_harness->daemon.pid, nullptr, 0);
}

void start_harness() {
  auto* h = new Harness;  // lives as long as the process
  g_harness = h;
  support::process::Options options;
  options.in = support::process::Stdio::Pipe;
  options.out = support::process::Stdio::Pipe;
  auto child = support::process::spawn(
      {"sh", "-c", "dbus-daemon --session --nofork --print-address=1 & bus=$!; read -r _; kill $bus; wait $bus"},
      options);
  if (!child) fail("sh did not start");
  h->daemon = *child;
  std::atexit(end_private_bus);
  std::string line;
  char c = 0;
  while (read(h->daemon.out, &c, 1) == 1 && c != '\n') line.push_back(c);
  if (line.empty()) fail("dbus-daemon gave no address");
  h->address = line;
  setenv("DBUS_SESSION_BUS_ADDRESS", h->address.c_str(), 1);

  if (sd_bus_new(&h->client) < 0 || sd_bus_set_address(h->client, h->address.c_str()) < 0 ||
      sd_bus_set_bus_client(h->client, 1) < 0 || sd_bus_start(h->client) < 0)
    fail("the harness could not reach the bus");
  if (sd_bus_add_object_vtable(h->client, nullptr, "/org/a11y/bus", "org.a11y.Bus", BUS_VTABLE, h) < 0 ||
      sd_bus_add_object_vtable(h->client, nullptr, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Socket",
                               SOCKET_VTABLE, h) < 0 ||
      sd_bus_request_name(h->client, "org.a11y.Bus", 0) < 0 ||
      sd_bus_request_name(h->client, "org.a11y.atspi.Registry", 0) < 0)
    fail("the harness could not serve the accessibility bus's names");
  h->loop.watch(sd_bus_get_fd(h->client), [h] { h->drain_client(); });
  h->loop.before_wait([h] {
    h->drain_client();
    return false;
  });

  h->bridge = zoda_linux::a11y::AtspiBridge::start(h->loop, "fuzz");
  h->window = h->bridge->add_window([] { return std::pair{zoda::Point<zoda::Pixels>{zoda::px(10), zoda::px(20)}, 2.0f}; });
  zoda::platform::AccessibilityHandlers handlers;
  handlers.initial_tree = [] { return zoda::Box::make<TreeUpdate>(harness_tree()); };
  handlers.action = [h](zoda::Box) { ++h->action_requests; };
  handlers.deactivation = [] { fail("the window was deactivated"); };
  h->window->set_handlers(std::move(handlers));
  if (!h->serve_until([h] { return h->bridge->is_registered() && !h->bridge_name.empty(); }))
    fail("the bridge did not connect and register");
}

// Appends what `signature` asks for, read from the input; false when sd-bus refuses a value.
bool append_arguments(sd_bus_message* m, std::string_view signature, Bytes& in) {
  int r = 0;
  if (signature == "") return true;
  if (signature == "i") r = sd_bus_message_append(m, "i", static_cast<int32_t>(in.u32()));
  else if (signature == "u") r = sd_bus_message_append(m, "u", in.u32() % 4 == 3 ? in.u32() : in.u32() % 3);
  else if (signature == "iiu") {
    int32_t x = static_cast<int32_t>(in.u32()), y = static_cast<int32_t>(in.u32());
    r = sd_bus_message_append(m, "iiu", x, y, in.u32() % 3);
  } else if (signature == "iiuu") r = sd_bus_message_append(m, "iiuu", in.u32(), in.u32(), in.u32(), in.u32());
  else if (signature == "s") r = sd_bus_message_append(m, "s", in.name_from(INTERFACES).c_str());
  else if (signature == "ss") {
    std::string interface = in.name_from(INTERFACES), property = in.name_from(PROPERTY_NAMES);
    r = sd_bus_message_append(m, "ss", interface.c_str(), property.c_str());
  } else if (signature == "ssv") {
    std::string interface = in.name_from(INTERFACES), property = in.name_from(PROPERTY_NAMES);
    r = in.byte() % 2 ? sd_bus_message_append(m, "ssv", interface.c_str(), property.c_str(), "i", in.u32())
                      : sd_bus_message_append(m, "ssv", interface.c_str(), property.c_str(), "s", in.text().c_str());
  } else if (signature == "b") r = sd_bus_message_append(m, "b", in.byte() & 1);
  else if (signature == "d") {
    uint64_t bits = in.u64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    r = sd_bus_message_append(m, "d", value);
  } else if (signature == "(so)") {
    std::string name = in.text();
    r = sd_bus_message_append(m, "(so)", name.c_str(), KNOWN_PATHS[in.byte() % std::size(KNOWN_PATHS)]);
  } else if (signature == "ai") {
    size_t n = in.byte() % 8;
    r = sd_bus_message_open_container(m, 'a', "i");
    for (size_t i = 0; i < n && r >= 0; ++i) r = sd_bus_message_append(m, "i", in.u32());
    if (r >= 0) r = sd_bus_message_close_container(m);
  } else if (signature == "ii") r = sd_bus_message_append(m, "ii", in.u32(), in.u32());
  else if (signature == "x") r = sd_bus_message_append(m, "x", static_cast<int64_t>(in.u64()));
  else if (signature == "as") {
    size_t n = in.byte() % 4;
    r = sd_bus_message_open_container(m, 'a', "s");
    for (size_t i = 0; i < n && r >= 0; ++i) r = sd_bus_message_append(m, "s", in.text().c_str());
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  return r >= 0;
}

// A valid object path made of the input's letters: under the bridge's prefix or anywhere.
std::string made_path(Bytes& in) {
  std::string path = in.byte() % 2 ? PREFIX : "";
  size_t n = in.byte() % 24;
  path += '/';
  for (size_t i = 0; i < n; ++i) {
    static constexpr char letters[] = "0123456789_abcdefghijklmnopqrstuvwxyz/";
    char c = letters[in.byte() % (sizeof letters - 1)];
    if (c == '/' && (path.back() == '/' || i + 1 == n)) c = '_';
    path += c;
  }
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

struct Answer {
  bool arrived = false;
  bool error = false;
  bool empty_map = false;  // the reply is an empty a{sv}: nothing about any object
};

int record_answer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* answer = static_cast<Answer*>(userdata);
  answer->arrived = true;
  answer->error = sd_bus_message_is_method_error(reply, nullptr);
  if (!answer->error && sd_bus_message_enter_container(reply, 'a', "{sv}") > 0) {
    answer->empty_map = sd_bus_message_at_end(reply, false) > 0;
    (void)sd_bus_message_exit_container(reply);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_harness) start_harness();
  Harness& h = *g_harness;
  Bytes in{data, size};
  for (int call = 0; call < 8 && !in.empty(); ++call) {
    uint8_t path_pick = in.byte();
    bool known = false;
    std::string path;
    if (path_pick < std::size(KNOWN_PATHS)) {
      path = KNOWN_PATHS[path_pick];
      known = true;
    } else if (path_pick < std::size(KNOWN_PATHS) + std::size(OTHER_PATHS)) {
      path = OTHER_PATHS[path_pick - std::size(KNOWN_PATHS)];
    } else {
      path = made_path(in);
      for (const char* object : KNOWN_PATHS) known = known || path == object;
    }
    size_t interface_pick = in.byte() % std::size(INTERFACES);
    const char* member = MEMBERS[in.byte() % std::size(MEMBERS)];
    const char* signature = SIGNATURES[in.byte() % std::size(SIGNATURES)];

    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(h.client, &m, h.bridge_name.c_str(), path.c_str(), INTERFACES[interface_pick],
                                       member) < 0)
      fail("could not make a call");
    Answer answer;
    sd_bus_slot* slot = nullptr;
    bool sent = append_arguments(m, signature, in) && sd_bus_call_async(h.client, &slot, m, record_answer, &answer,
                                                                        5'000'000) >= 0;
    sd_bus_message_unref(m);
    if (!sent) {
      sd_bus_slot_unref(slot);
      continue;  // a value sd-bus itself refuses never leaves this process
    }
    (void)sd_bus_flush(h.client);
    if (!h.serve_until([&answer] { return answer.arrived; })) fail("a call was not answered");
    sd_bus_slot_unref(slot);
    // The bus library answers GetAll of the standard interfaces (or of none) with an empty map on the node
    // above the objects, which exists for introspection; that tells nothing, so only a reply carrying
    // something counts.
    if (!known && interface_pick < CHECKED_INTERFACES && !answer.error && !answer.empty_map) {
      std::fprintf(stderr, "atspi fuzz: %s %s.%s(%s) answered without an error\n", path.c_str(),
                   INTERFACES[interface_pick], member, signature);
      std::abort();
    }
    if (!h.bridge->is_connected()) fail("the bridge let go of the bus");
  }
  return 0;
}
