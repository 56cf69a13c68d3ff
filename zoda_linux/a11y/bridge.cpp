/*
 * Makes the application's windows visible to assistive technology over AT-SPI on D-Bus, using
 * sd-bus. At start it asks the session bus for the address of the accessibility bus, connects
 * there, serves objects under one path prefix and then offers the application to the registry with
 * Embed. Incoming calls are matched from path to object by find_object, which leaves the result in
 * a thread-local that the handlers then read. A window builds its tree the first time a client
 * reaches one of its objects, and later tree updates go out as signals. Windows share ownership of
 * the connection state, while that state refers back to them by plain pointers.
 */
#include "zoda_linux/a11y/bridge.h"

#include <systemd/sd-bus.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "support/log.h"
#include "zoda/accessibility/tree.h"
#include "zoda/base/error.h"
#include "zoda_linux/a11y/tree.h"
#include "zoda_linux/main_loop.h"

namespace zoda_linux::a11y::bridge {

namespace {

using zoda::accessibility::A11yAction;
using zoda::accessibility::ActionRequest;
using zoda::accessibility::Node;
using zoda::accessibility::NodeId;
using zoda::accessibility::TreeUpdate;

constexpr std::string_view LOG_TARGET = "zoda_linux::a11y";
constexpr const char* OBJECT_PREFIX = "/org/a11y/atspi/accessible";
constexpr const char* ROOT_PATH = "/org/a11y/atspi/accessible/root";
constexpr const char* NULL_PATH = "/org/a11y/atspi/null";
constexpr const char* CACHE_PATH = "/org/a11y/atspi/cache";
constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";
constexpr const char* COMPONENT = "org.a11y.atspi.Component";
constexpr const char* ACTION = "org.a11y.atspi.Action";
constexpr const char* APPLICATION = "org.a11y.atspi.Application";
constexpr const char* VALUE = "org.a11y.atspi.Value";
constexpr uint32_t COORD_SCREEN = 0;

}  // namespace

class WindowAccessible;

// Connection state shared by the bridge and its windows. Each window holds a shared_ptr to it, so
// it outlives them all. The main loop callbacks and the sd-bus callbacks hold it as a raw pointer
// instead, so its destructor has to stop both connections.
struct AtspiBridge::State {
  // Not owned. The destructor still calls unwatch on it, so the loop must outlive this state.
  main_loop::MainLoop* loop = nullptr;
  std::string app_name;
  sd_bus* session = nullptr;
  sd_bus* bus = nullptr;  // the accessibility bus
  // Registrations and the pending Embed call on the accessibility bus. They are released together
  // before that bus is closed.
  std::vector<sd_bus_slot*> slots;
  std::string unique_name;
  std::string desktop_name;  // the registry's desktop, the application's parent
  std::string desktop_path = NULL_PATH;
  // True from the registry's answer to Embed until the bus is lost, so it implies a non-null bus.
  // Signals about windows opening and closing are sent only while it holds.
  bool registered = false;
  int32_t app_id = 0;
  // Counts upward and starts at 1, so the path of a closed window is not handed to the next one.
  uint32_t next_window = 1;
  // Does not own the windows: their constructor inserts the entry and their destructor erases it.
  // The ordering by number also fixes the order of the application's children.
  std::map<uint32_t, WindowAccessible*> windows;

  ~State();
  void process_session();
  void process_bus();
  void connect(const char* address);
  void lost_bus();
  void flush() {
    if (bus) (void)sd_bus_flush(bus);
  }
};

namespace {

// What an object path names: the application, or a node of a window.
struct ObjectRef {
  // Neither pointer owns anything, so a reference is meant for the handling of one call and not
  // for keeping.
  AtspiBridge::State* bridge = nullptr;
  WindowAccessible* window = nullptr;  // null for the application
  NodeId node = 0;
};

// Builds the path that resolve parses back, so the two must change together. Window 3 and node 17
// give "/org/a11y/atspi/accessible/3_17".
std::string node_path(uint32_t window, NodeId node) {
  return std::string(OBJECT_PREFIX) + "/" + std::to_string(window) + "_" + std::to_string(node);
}

}  // namespace

// The adapter of one window.
class WindowAccessible final : public zoda::platform::AccessibilityAdapter {
 public:
  WindowAccessible(std::shared_ptr<AtspiBridge::State> bridge, uint32_t number, WindowPlacement placement)
      : bridge_(std::move(bridge)), number_(number), placement_(std::move(placement)) {
    // Registers the window before add_window announces it, so that its path already resolves when
    // a client asks about it.
    bridge_->windows.emplace(number_, this);
  }
  ~WindowAccessible() override;

  // Needs both a client that has asked and a live bus. lost_bus clears the bus before it
  // deactivates windows, so this already reads false while the deactivation handlers run.
  bool is_active() const override { return active_ && bridge_->bus; }
  void apply(zoda::Box update) override;
  void set_handlers(zoda::platform::AccessibilityHandlers handlers) override { handlers_ = std::move(handlers); }

  // A client reached one of the window's objects: the first time, the window starts building.
  void touch();
  void deactivate();
  // Hands the action to the window's handler and returns nothing, so callers cannot learn whether
  // it took effect. Without a handler the request is dropped.
  void request(A11yAction action, NodeId node) {
    if (handlers_.action) handlers_.action(zoda::Box::make<ActionRequest>(ActionRequest{action, node, std::nullopt}));
  }

  uint32_t number() const { return number_; }
  const tree::WindowTree& tree() const { return tree_; }
  std::string path(NodeId node) const { return node_path(number_, node); }
  std::pair<zoda::Point<zoda::Pixels>, float> placement() { return placement_(); }

 private:
  void emit(const tree::TreeEvent& event);

  std::shared_ptr<AtspiBridge::State> bridge_;
  uint32_t number_;
  WindowPlacement placement_;
  zoda::platform::AccessibilityHandlers handlers_;
  tree::WindowTree tree_;
  // Set by touch and cleared by deactivate. Once cleared, the next touch asks for an initial tree
  // again.
  bool active_ = false;
};

// ---- signals

// An event of AT-SPI's object and focus families: detail, two numbers, a value, no properties.
template <class AppendValue>
void emit_event(sd_bus* bus, const std::string& path, const char* interface, const char* member, const char* detail,
                int32_t detail1, int32_t detail2, AppendValue append_value) {
  // Without a bus there is nobody to tell, which lets callers emit without checking the connection
  // first.
  if (!bus) return;
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_signal(bus, &m, path.c_str(), interface, member) < 0) return;
  // The body must come out as string, two integers, one variant and an empty dictionary, in that
  // order. append_value therefore has to add exactly one variant and return whether it worked; any
  // failure drops the whole signal.
  bool ok = sd_bus_message_append(m, "sii", detail, detail1, detail2) >= 0 && append_value(m) &&
            sd_bus_message_open_container(m, 'a', "{sv}") >= 0 && sd_bus_message_close_container(m) >= 0;
  if (ok) (void)sd_bus_send(bus, m, nullptr);
  // Needed after a successful send too: the bus holds its own reference to a queued message, and
  // this gives up ours.
  sd_bus_message_unref(m);
}

bool append_reference(sd_bus_message* m, const std::string& name, const std::string& path) {
  return sd_bus_message_append(m, "(so)", name.c_str(), path.c_str()) >= 0;
}

// Signals that a child came or went. The value is a variant holding the child's reference, with
// our unique bus name, and the position travels as the first number.
void emit_children_changed(AtspiBridge::State& b, const std::string& parent, bool added, int32_t index,
                           const std::string& child) {
  emit_event(b.bus, parent, "org.a11y.atspi.Event.Object", "ChildrenChanged", added ? "add" : "remove", index, 0,
             [&](sd_bus_message* m) {
               return sd_bus_message_open_container(m, 'v', "(so)") >= 0 && append_reference(m, b.unique_name, child) &&
                      sd_bus_message_close_container(m) >= 0;
             });
}

bool append_zero_variant(sd_bus_message* m) { return sd_bus_message_append(m, "v", "i", 0) >= 0; }

WindowAccessible::~WindowAccessible() {
  // Erased before the signal goes out, so a client that reacts by asking for the children no
  // longer finds this window.
  bridge_->windows.erase(number_);
  if (bridge_->registered) {
    emit_children_changed(*bridge_, ROOT_PATH, false, 0, path(0));
    // The signal is only queued by the send, so it is written out here without waiting for the
    // loop's next turn.
    bridge_->flush();
  }
}

void WindowAccessible::touch() {
  // Without an initial_tree handler the window stays inactive, so a later lookup tries again once
  // handlers have been set.
  if (active_ || !handlers_.initial_tree) return;
  // Set before the handler runs, so a lookup that happens while the tree is being built returns at
  // once and does not start a second build.
  active_ = true;
  zoda::Box initial = handlers_.initial_tree();
  // The events of this first build are discarded: the client has only just arrived and reads the
  // finished tree by its own calls.
  if (initial && initial.is<TreeUpdate>()) (void)tree_.apply(std::move(initial.downcast<TreeUpdate>()));
}

void WindowAccessible::deactivate() {
  if (!active_) return;
  // Cleared before the handler is called, so a nested deactivate does nothing.
  active_ = false;
  if (handlers_.deactivation) handlers_.deactivation();
}

void WindowAccessible::apply(zoda::Box update) {
  if (!update || !update.is<TreeUpdate>()) return;
  // The tree takes the update in first and reports the differences, so by the time the signals
  // leave, the objects they name already answer with the new data. One flush follows the whole
  // batch.
  for (const tree::TreeEvent& event : tree_.apply(std::move(update.downcast<TreeUpdate>()))) emit(event);
  bridge_->flush();
}

void WindowAccessible::emit(const tree::TreeEvent& event) {
  AtspiBridge::State& b = *bridge_;
  switch (event.kind) {
    case tree::TreeEvent::Kind::ChildAdded:
    case tree::TreeEvent::Kind::ChildRemoved:
      emit_children_changed(b, path(event.node), event.kind == tree::TreeEvent::Kind::ChildAdded, event.index,
                            path(event.child));
      break;
    case tree::TreeEvent::Kind::StateChanged:
      // The name is copied into a string because the C interface needs a terminating zero. The
      // temporary lives until the end of the full call, which covers its use in emit_event.
      emit_event(b.bus, path(event.node), "org.a11y.atspi.Event.Object", "StateChanged",
                 std::string(roles::state_name(event.state)).c_str(), event.on ? 1 : 0, 0, append_zero_variant);
      break;
    case tree::TreeEvent::Kind::Focus:
      emit_event(b.bus, path(event.node), "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0, append_zero_variant);
      break;
  }
}

namespace {

// ---- objects

// Parses "<window>_<node>" or "root" under the prefix.
std::optional<ObjectRef> resolve(AtspiBridge::State& b, const char* path) {
  std::string_view p(path);
  std::string_view prefix(OBJECT_PREFIX);
  // Demands the prefix, a slash and at least one more character. The size test comes first, so the
  // index behind the prefix is in range.
  if (p.size() <= prefix.size() + 1 || p.substr(0, prefix.size()) != prefix || p[prefix.size()] != '/')
    return std::nullopt;
  std::string_view rest = p.substr(prefix.size() + 1);
  if (rest == "root") return ObjectRef{&b, nullptr, 0};
  // Splits at the first underscore. In "1_2_3" the node part is "2_3", where from_chars stops at
  // the second underscore, and the end check below rejects it.
  size_t cut = rest.find('_');
  if (cut == std::string_view::npos) return std::nullopt;
  // Numbers only as node_path writes them: "01_00" names nothing.
  auto canonical = [](std::string_view digits) { return digits.size() == 1 || (!digits.empty() && digits[0] != '0'); };
  if (!canonical(rest.substr(0, cut)) || !canonical(rest.substr(cut + 1))) return std::nullopt;
  uint32_t window = 0;
  NodeId node = 0;
  // from_chars neither skips blanks nor accepts a plus sign, and it reports overflow as an error.
  // Together with the end checks and the canonical form, each object has just one path that
  // resolves.
  auto [w_end, w_error] = std::from_chars(rest.data(), rest.data() + cut, window);
  auto [n_end, n_error] = std::from_chars(rest.data() + cut + 1, rest.data() + rest.size(), node);
  if (w_error != std::errc{} || w_end != rest.data() + cut || n_error != std::errc{} ||
      n_end != rest.data() + rest.size())
    return std::nullopt;
  auto found = b.windows.find(window);
  if (found == b.windows.end()) return std::nullopt;
  // The lookup itself activates the window. This has to precede the node test, because before the
  // first touch the tree has not been requested.
  found->second->touch();
  // Node 0 is accepted even if the tree lacks it, since it stands for the window itself and is
  // announced before a tree exists. Handlers must therefore cope with a null node.
  if (!found->second->tree().node(node) && node != 0) return std::nullopt;
  return ObjectRef{&b, found->second, node};
}

const Node* node_of(const ObjectRef& ref) { return ref.window ? ref.window->tree().node(ref.node) : nullptr; }

// Only nodes that announce a number (sliders, progress bars) offer the Value interface.
bool has_value(const ObjectRef& ref) {
  // Tests that a number is present, not its size: a slider standing at 0.0 still has a value.
  const Node* node = node_of(ref);
  return node && node->numeric_value;
}

// Where find_object leaves its result for the handler that sd-bus calls next. The next lookup
// overwrites it, so a handler must not process the bus again while it still uses the reference.
thread_local ObjectRef g_current_object;

// Tells sd-bus whether an object exists at the path with the given interface: 0 for no, 1 with the
// object stored in found. The userdata that comes in is the bridge state, and what the handlers
// receive is the ObjectRef.
int find_object(sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*) {
  auto* b = static_cast<AtspiBridge::State*>(userdata);
  std::optional<ObjectRef> ref;
  zoda::fatal_boundary([&] { ref = resolve(*b, path); });
  if (!ref) return 0;
  std::string_view iface(interface);
  bool is_app = ref->window == nullptr;
  // The application offers just Accessible and Application, and a window's objects offer the
  // others but not Application. Component, Action and Value handlers can thus count on a non-null
  // window. method_get_interfaces has to list the same sets.
  if (is_app ? (iface != ACCESSIBLE && iface != APPLICATION) : (iface == APPLICATION)) return 0;
  if (iface == VALUE && !has_value(*ref)) return 0;
  g_current_object = *ref;
  *found = &g_current_object;
  return 1;
}

// Lists objects for introspection. Only the application and each window's root are named, so
// browsing the bus does not activate a window; deeper nodes are reached through the Accessible
// calls.
int enumerate_objects(sd_bus*, const char*, void* userdata, char*** nodes, sd_bus_error*) {
  auto* b = static_cast<AtspiBridge::State*>(userdata);
  std::vector<std::string> paths{ROOT_PATH};
  for (const auto& [number, window] : b->windows) paths.push_back(window->path(0));
  // sd-bus takes over the array and its strings and releases them with free, hence calloc and
  // strdup and not new. The extra zeroed entry is the null that ends the list.
  char** list = static_cast<char**>(calloc(paths.size() + 1, sizeof(char*)));
  if (!list) return -ENOMEM;
  for (size_t i = 0; i < paths.size(); ++i) list[i] = strdup(paths[i].c_str());
  *nodes = list;
  return 1;
}


std::string name_of(const ObjectRef& ref) {
  if (!ref.window) return ref.bridge->app_name;
  const Node* node = node_of(ref);
  return node && node->label ? *node->label : std::string();
}

// The object's children as (window, node) paths.
std::vector<std::string> children_of(const ObjectRef& ref) {
  std::vector<std::string> out;
  if (!ref.window) {
    for (const auto& [number, window] : ref.bridge->windows) out.push_back(window->path(0));
    return out;
  }
  if (const Node* node = node_of(ref))
    for (NodeId child : node->children) out.push_back(ref.window->path(child));
  return out;
}

int append_ref(sd_bus_message* reply, const ObjectRef& ref, const std::string& path) {
  return sd_bus_message_append(reply, "(so)", ref.bridge->unique_name.c_str(), path.c_str());
}

// Only for handlers whose object was found by find_object. The cache object is registered with the
// bridge state as userdata, so its handler must not call this.
ObjectRef& self(void* userdata) { return *static_cast<ObjectRef*>(userdata); }

// Answers with one object reference. A negative return makes sd-bus send an error reply to the
// caller, which is why the handlers pass r through unchanged.
int reply_ref(sd_bus_message* call, const ObjectRef& ref, const std::string& path) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r < 0) return r;
  r = append_ref(reply, ref, path);
  // With a null bus, sd_bus_send uses the bus that the message was created for.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The application's parent lives on another connection, so the bus name is returned along with the
// path. Until the registry answers, that parent is the null path under our own name.
std::string parent_path(const ObjectRef& ref, std::string* bus_name) {
  *bus_name = ref.bridge->unique_name;
  if (!ref.window) {
    *bus_name = ref.bridge->desktop_name.empty() ? ref.bridge->unique_name : ref.bridge->desktop_name;
    return ref.bridge->desktop_path;
  }
  if (ref.node == 0) return ROOT_PATH;
  std::optional<NodeId> up = ref.window->tree().parent(ref.node);
  // A node without a recorded parent is placed under the window's root, so a client climbing
  // upward still arrives at the application.
  return up ? ref.window->path(*up) : ref.window->path(0);
}

// Accessible

int get_name(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", name_of(self(userdata)).c_str());
}
int get_description(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                    sd_bus_error*) {
  const Node* node = node_of(self(userdata));
  return sd_bus_message_append(reply, "s", node && node->description ? node->description->c_str() : "");
}
int get_parent(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  std::string name;
  std::string path = parent_path(self(userdata), &name);
  return sd_bus_message_append(reply, "(so)", name.c_str(), path.c_str());
}
int get_child_count(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                    sd_bus_error*) {
  return sd_bus_message_append(reply, "i", static_cast<int32_t>(children_of(self(userdata)).size()));
}
int get_empty_string(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "");
}
int get_accessible_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                      sd_bus_error*) {
  const Node* node = node_of(self(userdata));
  return sd_bus_message_append(reply, "s", node && node->author_id ? node->author_id->c_str() : "");
}

int method_get_child_at_index(sd_bus_message* call, void* userdata, sd_bus_error*) {
  int32_t index = 0;
  int r = sd_bus_message_read(call, "i", &index);
  if (r < 0) return r;
  const ObjectRef& ref = self(userdata);
  std::vector<std::string> children = children_of(ref);
  // An index outside the list answers with the null object and not with an error.
  if (index < 0 || static_cast<size_t>(index) >= children.size()) return reply_ref(call, ref, NULL_PATH);
  return reply_ref(call, ref, children[static_cast<size_t>(index)]);
}

int method_get_children(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef& ref = self(userdata);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r < 0) return r;
  r = sd_bus_message_open_container(reply, 'a', "(so)");
  for (const std::string& child : children_of(ref))
    if (r >= 0) r = append_ref(reply, ref, child);
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int method_get_index_in_parent(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef& ref = self(userdata);
  // Stays -1 for the application, whose position among the desktop's children is not known here.
  int32_t index = -1;
  if (ref.window && ref.node == 0) {
    int32_t i = 0;
    // Walks the map in the same order as children_of, so the two agree: with windows 1, 3 and 4
    // open, window 3 has index 1.
    for (const auto& [number, window] : ref.bridge->windows) {
      if (window == ref.window) index = i;
      ++i;
    }
  } else if (ref.window) {
    index = ref.window->tree().index_in_parent(ref.node);
  }
  return sd_bus_reply_method_return(call, "i", index);
}

// Replies with an empty array of the full element type. The container still has to be opened and
// closed, since the reply must match the signature declared in the table.
int method_get_relation_set(sd_bus_message* call, void*, sd_bus_error*) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ua(so))");
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

zoda::accessibility::Role role_of(const ObjectRef& ref) {
  const Node* node = node_of(ref);
  // The fallback covers a window root whose tree has not arrived; it is presented as a window.
  return node ? node->role : zoda::accessibility::Role::Window;
}

int method_get_role(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef& ref = self(userdata);
  return sd_bus_reply_method_return(call, "u", ref.window ? roles::atspi_role(role_of(ref)) : roles::ATSPI_ROLE_APPLICATION);
}

int method_get_role_name(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef& ref = self(userdata);
  std::string name = ref.window ? std::string(roles::atspi_role_name(role_of(ref))) : "application";
  return sd_bus_reply_method_return(call, "s", name.c_str());
}

roles::StateSet states_of(const ObjectRef& ref) {
  if (!ref.window) return {};
  const Node* node = node_of(ref);
  if (!node) return {};
  // Focus resting on node 0 is not reported as focused, because it means the window as a whole and
  // not an element in it.
  return roles::node_states(*node, ref.window->tree().focus() == ref.node && ref.node != 0);
}

int method_get_state(sd_bus_message* call, void* userdata, sd_bus_error*) {
  roles::StateSet states = states_of(self(userdata));
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  // The state set is a bit field split over two 32-bit words, sent as an array of exactly two
  // elements.
  if (r >= 0) r = sd_bus_message_append(reply, "au", 2, states.words[0], states.words[1]);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int method_get_attributes(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef& ref = self(userdata);
  std::string xml_role(ref.window ? roles::xml_role(role_of(ref)) : std::string_view{});
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r < 0) return r;
  // The role attribute is left out when there is none to give, which includes the application.
  if (xml_role.empty()) {
    r = sd_bus_message_append(reply, "a{ss}", 1, "toolkit", "zoda");
  } else {
    r = sd_bus_message_append(reply, "a{ss}", 2, "toolkit", "zoda", "xml-roles", xml_role.c_str());
  }
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int method_get_application(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return reply_ref(call, self(userdata), ROOT_PATH);
}

int method_get_interfaces(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef& ref = self(userdata);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r < 0) return r;
  // Must agree with what find_object accepts: an interface listed here but refused there would
  // fail on first use, and one accepted but not listed would go unnoticed by clients.
  if (ref.window && has_value(ref)) {
    r = sd_bus_message_append(reply, "as", 4, ACCESSIBLE, COMPONENT, ACTION, VALUE);
  } else if (ref.window) {
    r = sd_bus_message_append(reply, "as", 3, ACCESSIBLE, COMPONENT, ACTION);
  } else {
    r = sd_bus_message_append(reply, "as", 2, ACCESSIBLE, APPLICATION);
  }
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Component: extents in device pixels, on the screen or in the window.
struct Extents {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

Extents extents_of(const ObjectRef& ref, uint32_t coord_type) {
  const Node* node = node_of(ref);
  // A missing node gives an all-zero rectangle, with no window origin added.
  if (!node) return {};
  auto [origin, scale] = ref.window->placement();
  Extents e;
  // Casts cut toward zero, and the width is taken from the exact edges before the cut. Edges at
  // 10.6 and 30.2 give x 10 and width 19. A node without bounds keeps size 0.
  if (node->bounds) {
    e.x = static_cast<int32_t>(node->bounds->x0);
    e.y = static_cast<int32_t>(node->bounds->y0);
    e.width = static_cast<int32_t>(node->bounds->x1 - node->bounds->x0);
    e.height = static_cast<int32_t>(node->bounds->y1 - node->bounds->y0);
  }
  // The node's bounds are used as they are, while the window's origin is multiplied by the scale
  // first: an origin of (100, 50) at scale 1.5 adds 150 and 75. Any other coordinate type leaves
  // the result relative to the window.
  if (coord_type == COORD_SCREEN) {
    e.x += static_cast<int32_t>(origin.x.value * scale);
    e.y += static_cast<int32_t>(origin.y.value * scale);
  }
  return e;
}

int method_get_extents(sd_bus_message* call, void* userdata, sd_bus_error*) {
  uint32_t coord_type = 0;
  int r = sd_bus_message_read(call, "u", &coord_type);
  if (r < 0) return r;
  Extents e = extents_of(self(userdata), coord_type);
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_append(reply, "(iiii)", e.x, e.y, e.width, e.height);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int method_get_position(sd_bus_message* call, void* userdata, sd_bus_error*) {
  uint32_t coord_type = 0;
  int r = sd_bus_message_read(call, "u", &coord_type);
  if (r < 0) return r;
  Extents e = extents_of(self(userdata), coord_type);
  return sd_bus_reply_method_return(call, "ii", e.x, e.y);
}

int method_get_size(sd_bus_message* call, void* userdata, sd_bus_error*) {
  // The coordinate type moves only the origin, so either choice gives the same size.
  Extents e = extents_of(self(userdata), COORD_SCREEN);
  return sd_bus_reply_method_return(call, "ii", e.width, e.height);
}

int method_contains(sd_bus_message* call, void* userdata, sd_bus_error*) {
  int32_t x = 0, y = 0;
  uint32_t coord_type = 0;
  int r = sd_bus_message_read(call, "iiu", &x, &y, &coord_type);
  if (r < 0) return r;
  Extents e = extents_of(self(userdata), coord_type);
  // The left and top edges belong to the rectangle, the right and bottom ones do not. With x 10
  // and width 19 it holds 10 to 28, so neighbours that touch do not both claim a point, and an
  // empty rectangle holds none.
  return sd_bus_reply_method_return(call, "b", x >= e.x && y >= e.y && x < e.x + e.width && y < e.y + e.height);
}

int method_get_accessible_at_point(sd_bus_message* call, void* userdata, sd_bus_error*) {
  int32_t x = 0, y = 0;
  uint32_t coord_type = 0;
  int r = sd_bus_message_read(call, "iiu", &x, &y, &coord_type);
  if (r < 0) return r;
  // A copy, because the loop moves it downward while the starting node is still needed for the
  // comparison at the end.
  ObjectRef ref = self(userdata);
  // Down through the deepest child that holds the point.
  for (bool descended = true; descended && ref.window;) {
    // Each round goes down one level and ends the search if no child matches. The first child in
    // list order that holds the point wins, and its siblings are not tried again if nothing deeper
    // matches.
    descended = false;
    const Node* node = node_of(ref);
    if (!node) break;
    for (NodeId child : node->children) {
      ObjectRef inner{ref.bridge, ref.window, child};
      Extents e = extents_of(inner, coord_type);
      if (x >= e.x && y >= e.y && x < e.x + e.width && y < e.y + e.height) {
        ref = inner;
        descended = true;
        break;
      }
    }
  }
  // Still at the starting node means that no child holds the point, and the answer is the null
  // object.
  if (ref.window && ref.node == self(userdata).node) return reply_ref(call, ref, NULL_PATH);
  return reply_ref(call, ref, ref.window ? ref.window->path(ref.node) : NULL_PATH);
}

int method_get_layer(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "u", uint32_t{3});  // the widget layer
}
int method_get_mdi_z_order(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "n", int16_t{0});
}
int method_get_alpha(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, "d", 1.0); }

int method_grab_focus(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef& ref = self(userdata);
  const Node* node = node_of(ref);
  // Decided before the request is made: the handler may change the tree, after which the node
  // pointer must not be used.
  bool can = node && node->supports_action(A11yAction::Focus);
  if (can) ref.window->request(A11yAction::Focus, ref.node);
  // True means that the node supports focus and was asked to take it, not that focus has already
  // moved.
  return sd_bus_reply_method_return(call, "b", can);
}

// Action: the node's supported actions in the list's order.
std::vector<A11yAction> actions_of(const ObjectRef& ref) {
  std::vector<A11yAction> out;
  const Node* node = node_of(ref);
  if (!node) return out;
  // Walking the action values in ascending order gives each action a stable index as long as the
  // node's support does not change. Clients name an action by that index, so the count, name and
  // perform calls must all use this list.
  for (size_t i = 0; i < zoda::accessibility::node::A11Y_ACTION_COUNT; ++i) {
    auto action = static_cast<A11yAction>(i);
    // Blur is offered wherever Focus is, even if the node does not list it. A node that supports
    // only Focus therefore shows Blur as well.
    if (node->supports_action(action) || (action == A11yAction::Blur && node->supports_action(A11yAction::Focus)))
      out.push_back(action);
  }
  return out;
}

int get_n_actions(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "i", static_cast<int32_t>(actions_of(self(userdata)).size()));
}

// Reads the index from the call and looks up the action. There are two ways to get nothing: a
// negative r is a failed read and must be returned, while r of 0 or more means that the index is
// outside the list.
std::optional<A11yAction> action_at(sd_bus_message* call, void* userdata, int* r) {
  int32_t index = 0;
  *r = sd_bus_message_read(call, "i", &index);
  if (*r < 0) return std::nullopt;
  std::vector<A11yAction> actions = actions_of(self(userdata));
  if (index < 0 || static_cast<size_t>(index) >= actions.size()) return std::nullopt;
  return actions[static_cast<size_t>(index)];
}

int method_action_name(sd_bus_message* call, void* userdata, sd_bus_error*) {
  int r = 0;
  std::optional<A11yAction> action = action_at(call, userdata, &r);
  if (r < 0) return r;
  std::string name = action ? std::string(zoda::accessibility::node::action_name(*action)) : "";
  return sd_bus_reply_method_return(call, "s", name.c_str());
}

// Serves both the description and the key binding, which are empty for every action. An index out
// of range gets the same empty answer.
int method_action_empty(sd_bus_message* call, void* userdata, sd_bus_error*) {
  int r = 0;
  (void)action_at(call, userdata, &r);
  if (r < 0) return r;
  return sd_bus_reply_method_return(call, "s", "");
}

int method_get_actions(sd_bus_message* call, void* userdata, sd_bus_error*) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(sss)");
  for (A11yAction action : actions_of(self(userdata))) {
    std::string name(zoda::accessibility::node::action_name(action));
    // The name fills the second field too, since there is no separate text for it, and the last
    // field stays empty.
    if (r >= 0) r = sd_bus_message_append(reply, "(sss)", name.c_str(), name.c_str(), "");
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int method_do_action(sd_bus_message* call, void* userdata, sd_bus_error*) {
  int r = 0;
  std::optional<A11yAction> action = action_at(call, userdata, &r);
  if (r < 0) return r;
  const ObjectRef& ref = self(userdata);
  // An action is found only for an existing node, and only windows have nodes, so the window
  // pointer is non-null here.
  if (action) ref.window->request(*action, ref.node);
  return sd_bus_reply_method_return(call, "b", action.has_value());
}

// Value: the node's number and its bounds; a bound the node does not announce reads as 0.

template <std::optional<double> Node::*Field>
int get_number(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  // One getter for four properties: the template argument picks the member to read, so the table
  // names the field and no string comparison is needed.
  const Node* node = node_of(self(userdata));
  return sd_bus_message_append(reply, "d", node && node->*Field ? *(node->*Field) : 0.0);
}
int get_value_text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                   sd_bus_error*) {
  const Node* node = node_of(self(userdata));
  return sd_bus_message_append(reply, "s", node && node->value ? node->value->c_str() : "");
}

// Application

int get_toolkit_name(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "zoda");
}
int get_atspi_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "2.1");
}
int get_app_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", self(userdata).bridge->app_id);
}
int set_app_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
  // Writes straight into the shared state, so the id belongs to the application and not to a
  // single object.
  return sd_bus_message_read(value, "i", &self(userdata).bridge->app_id);
}
int method_get_locale(sd_bus_message* call, void*, sd_bus_error*) {
  uint32_t category = 0;
  int r = sd_bus_message_read(call, "u", &category);
  if (r < 0) return r;
  // The requested category does not affect the answer. The variable is returned whole, such as
  // "en_US.UTF-8", and "C" stands in when it is unset.
  const char* lang = getenv("LANG");
  return sd_bus_reply_method_return(call, "s", lang ? lang : "C");
}

// Returns an empty cache, which leaves clients to learn the tree through the individual Accessible
// calls.
int method_get_items(sd_bus_message* call, void*, sd_bus_error*) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// sd-bus keeps a pointer to each of these tables and does not copy them, so they must exist as
// long as the registrations do. The offset of 0 makes a getter receive the pointer from
// find_object unchanged.
const sd_bus_vtable ACCESSIBLE_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Name", "s", get_name, 0, 0),
    SD_BUS_PROPERTY("Description", "s", get_description, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", get_parent, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", get_child_count, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", get_empty_string, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", get_accessible_id, 0, 0),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", method_get_child_at_index, 0),
    SD_BUS_METHOD("GetChildren", "", "a(so)", method_get_children, 0),
    SD_BUS_METHOD("GetIndexInParent", "", "i", method_get_index_in_parent, 0),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", method_get_relation_set, 0),
    SD_BUS_METHOD("GetRole", "", "u", method_get_role, 0),
    SD_BUS_METHOD("GetRoleName", "", "s", method_get_role_name, 0),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", method_get_role_name, 0),
    SD_BUS_METHOD("GetState", "", "au", method_get_state, 0),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", method_get_attributes, 0),
    SD_BUS_METHOD("GetApplication", "", "(so)", method_get_application, 0),
    SD_BUS_METHOD("GetInterfaces", "", "as", method_get_interfaces, 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable COMPONENT_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Contains", "iiu", "b", method_contains, 0),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", method_get_accessible_at_point, 0),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", method_get_extents, 0),
    SD_BUS_METHOD("GetPosition", "u", "ii", method_get_position, 0),
    SD_BUS_METHOD("GetSize", "", "ii", method_get_size, 0),
    SD_BUS_METHOD("GetLayer", "", "u", method_get_layer, 0),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", method_get_mdi_z_order, 0),
    SD_BUS_METHOD("GrabFocus", "", "b", method_grab_focus, 0),
    SD_BUS_METHOD("GetAlpha", "", "d", method_get_alpha, 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable ACTION_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NActions", "i", get_n_actions, 0, 0),
    SD_BUS_METHOD("GetDescription", "i", "s", method_action_empty, 0),
    SD_BUS_METHOD("GetName", "i", "s", method_action_name, 0),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", method_action_name, 0),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", method_action_empty, 0),
    SD_BUS_METHOD("GetActions", "", "a(sss)", method_get_actions, 0),
    SD_BUS_METHOD("DoAction", "i", "b", method_do_action, 0),
    SD_BUS_VTABLE_END};

// Offered only where has_value is true, so CurrentValue has a number to read, while the bounds and
// the step may be missing.
const sd_bus_vtable VALUE_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("MinimumValue", "d", get_number<&Node::min_numeric_value>, 0, 0),
    SD_BUS_PROPERTY("MaximumValue", "d", get_number<&Node::max_numeric_value>, 0, 0),
    SD_BUS_PROPERTY("MinimumIncrement", "d", get_number<&Node::numeric_value_step>, 0, 0),
    SD_BUS_PROPERTY("CurrentValue", "d", get_number<&Node::numeric_value>, 0, 0),
    SD_BUS_PROPERTY("Text", "s", get_value_text, 0, 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable APPLICATION_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", get_toolkit_name, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", get_atspi_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", get_atspi_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", get_app_id, set_app_id, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", method_get_locale, 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable CACHE_VTABLE[] = {SD_BUS_VTABLE_START(0),
                                      SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", method_get_items, 0),
                                      SD_BUS_VTABLE_END};

// Reads what the bus has; on a lost connection the bridge goes quiet.
void drain(sd_bus* bus, AtspiBridge::State& b, bool accessibility_bus) {
  // Repeats until sd-bus reports nothing left to do. One read can bring in several messages that
  // then wait in its own queue, where the descriptor no longer signals them.
  for (;;) {
    int r = 0;
    zoda::fatal_boundary([&] { r = sd_bus_process(bus, nullptr); });
    if (r > 0) continue;
    if (r < 0) {
      if (accessibility_bus) {
        b.lost_bus();
      } else {
        b.process_session();  // closes it
      }
    }
    // After an error the connection has been closed above and the pointer passed in must not be
    // used again, so the loop ends here.
    return;
  }
}

}  // namespace

// ---- the bridge

void AtspiBridge::State::process_session() {
  // Closes the session connection. It may be called more than once, since the pointer is null
  // after the first time.
  if (!session) return;
  // The descriptor has to leave the loop before the close, while it can still be asked for and
  // before its number can be reused.
  loop->unwatch(sd_bus_get_fd(session));
  session = sd_bus_flush_close_unref(session);
}

// Runs inside the session bus callback that delivers the address. It connects, registers the
// objects and then introduces the application; a failure to connect leaves bus null, and windows
// work on without clients.
void AtspiBridge::State::connect(const char* address) {
  sd_bus* made = nullptr;
  if (sd_bus_new(&made) < 0) return;
  // Marking the connection as a bus client makes sd-bus send the Hello call that earns it a unique
  // name, so this must be set before the start.
  if (sd_bus_set_address(made, address) < 0 || sd_bus_set_bus_client(made, 1) < 0 || sd_bus_start(made) < 0) {
    MIRVO_INFO(LOG_TARGET, "the accessibility bus could not be reached; assistive technology will not see the windows");
    sd_bus_unref(made);
    return;
  }
  bus = made;
  const char* name = nullptr;
  // Waits until the connection is up, as the name exists only then. Every reference handed out
  // carries that name, so nothing can be served without it.
  if (sd_bus_get_unique_name(bus, &name) < 0 || !name) {
    lost_bus();
    return;
  }
  unique_name = name;
  const struct {
    const char* interface;
    const sd_bus_vtable* vtable;
  } interfaces[] = {{ACCESSIBLE, ACCESSIBLE_VTABLE},
                    {COMPONENT, COMPONENT_VTABLE},
                    {ACTION, ACTION_VTABLE},
                    {VALUE, VALUE_VTABLE},
                    {APPLICATION, APPLICATION_VTABLE}};
  // Fallback tables cover the whole subtree below the prefix, so nodes need no registration of
  // their own. find_object decides per call which paths and interfaces exist.
  for (const auto& [interface, vtable] : interfaces) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_fallback_vtable(bus, &slot, OBJECT_PREFIX, interface, vtable, find_object, this) >= 0)
      slots.push_back(slot);
  }
  sd_bus_slot* slot = nullptr;
  if (sd_bus_add_node_enumerator(bus, &slot, OBJECT_PREFIX, enumerate_objects, this) >= 0) slots.push_back(slot);
  if (sd_bus_add_object_vtable(bus, &slot, CACHE_PATH, "org.a11y.atspi.Cache", CACHE_VTABLE, this) >= 0)
    slots.push_back(slot);

  // Objects are registered and the descriptor watched before Embed is sent, because the registry
  // may start asking about the application as soon as it hears of it.
  loop->watch(sd_bus_get_fd(bus), [this] { drain(bus, *this, true); });
  auto on_embedded = [](sd_bus_message* reply, void* userdata, sd_bus_error*) -> int {
    auto* b = static_cast<State*>(userdata);
    const char* desktop_bus = nullptr;
    const char* desktop_path = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr) ||
        sd_bus_message_read(reply, "(so)", &desktop_bus, &desktop_path) < 0) {
      MIRVO_INFO(LOG_TARGET, "the accessibility registry refused the application");
      return 0;
    }
    // Both strings point into the reply message, which is released after the callback, so they are
    // copied.
    b->desktop_name = desktop_bus;
    b->desktop_path = desktop_path;
    b->registered = true;
    return 0;
  };
  sd_bus_message* embed = nullptr;
  if (sd_bus_message_new_method_call(bus, &embed, "org.a11y.atspi.Registry", ROOT_PATH, "org.a11y.atspi.Socket",
                                     "Embed") >= 0 &&
      sd_bus_message_append(embed, "(so)", unique_name.c_str(), ROOT_PATH) >= 0) {
    sd_bus_slot* call_slot = nullptr;
    if (sd_bus_call_async(bus, &call_slot, embed, on_embedded, this, 0) >= 0) slots.push_back(call_slot);
  }
  sd_bus_message_unref(embed);
  // Messages that arrived while waiting for the unique name may already sit in sd-bus's queue,
  // where the loop would not see them. This handles them and also writes out the Embed call.
  drain(bus, *this, true);
}

// Tears down the accessibility connection and tells the windows to stop. The address is requested
// once in start, so no new connection follows from here.
void AtspiBridge::State::lost_bus() {
  if (!bus) return;
  MIRVO_INFO(LOG_TARGET, "the accessibility bus went away");
  loop->unwatch(sd_bus_get_fd(bus));
  // A held slot keeps its own reference to the bus, so the slots have to go first for the close
  // below to release the connection.
  for (sd_bus_slot* slot : slots) sd_bus_slot_unref(slot);
  slots.clear();
  bus = sd_bus_flush_close_unref(bus);
  registered = false;
  // Handlers run from a copied list and only after the state above is consistent: the bus is null
  // and registered is false, so events emitted meanwhile go nowhere. Adding a window in a handler
  // does not disturb the loop.
  std::vector<WindowAccessible*> open;
  for (const auto& [number, window] : windows) open.push_back(window);
  for (WindowAccessible* window : open) window->deactivate();
}

AtspiBridge::State::~State() {
  // Windows hold a share of this state, so none is left at this point and there is nobody to
  // deactivate, unlike in lost_bus.
  if (bus) {
    loop->unwatch(sd_bus_get_fd(bus));
    for (sd_bus_slot* slot : slots) sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
  }
  process_session();
}

// Returns a bridge in every case. If a step fails, windows can still be added; they just never
// become active. Connecting continues in callbacks, so the bridge is normally not yet registered
// when this returns.
std::shared_ptr<AtspiBridge> AtspiBridge::start(main_loop::MainLoop& loop, std::string app_name) {
  auto state = std::make_shared<State>();
  state->loop = &loop;
  state->app_name = std::move(app_name);
  auto bridge = std::make_shared<AtspiBridge>(state);
  if (sd_bus_open_user(&state->session) < 0) {
    state->session = nullptr;
    MIRVO_DEBUG(LOG_TARGET, "no session bus: assistive technology will not see the windows");
    return bridge;
  }
  auto on_address = [](sd_bus_message* reply, void* userdata, sd_bus_error*) -> int {
    auto* s = static_cast<State*>(userdata);
    const char* address = nullptr;
    // An empty address counts as no accessibility bus, the same as an error reply.
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "s", &address) < 0 || !address ||
        !*address) {
      MIRVO_DEBUG(LOG_TARGET, "the session bus knows no accessibility bus");
    } else {
      s->connect(address);
    }
    return 0;
  };
  // No slot asked for: the bus keeps the call's slot itself.
  if (sd_bus_call_method_async(state->session, nullptr, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                               on_address, state.get(), "") < 0) {
    state->process_session();
    return bridge;
  }
  // The loop gets a plain pointer because a shared one would keep the state alive through its own
  // watch. The state's destructor removes the watch.
  State* raw = state.get();
  loop.watch(sd_bus_get_fd(state->session), [raw] {
    if (raw->session) drain(raw->session, *raw, false);
  });
  // Sends the queued request right away and handles whatever has already arrived, as the loop
  // reacts only to new input.
  drain(state->session, *state, false);
  return bridge;
}

AtspiBridge::~AtspiBridge() = default;

std::unique_ptr<zoda::platform::AccessibilityAdapter> AtspiBridge::add_window(WindowPlacement placement) {
  // The number is the highest so far, so the new window sorts last in the map.
  uint32_t number = state_->next_window++;
  auto window = std::make_unique<WindowAccessible>(state_, number, std::move(placement));
  if (state_->registered) {
    // The constructor has already added the window to the map, so its index is the size minus one:
    // with two windows open before, the size is 3 and the index 2. Before registration no signal
    // is needed, since clients read the list later.
    emit_children_changed(*state_, ROOT_PATH, true, static_cast<int32_t>(state_->windows.size()) - 1,
                          window->path(0));
    state_->flush();
  }
  return window;
}

// Turns true earlier than is_registered, which also needs the registry's answer. If the registry
// refuses, this stays true while the other stays false.
bool AtspiBridge::is_connected() const { return state_->bus != nullptr; }
bool AtspiBridge::is_registered() const { return state_->registered; }

}  // namespace zoda_linux::a11y::bridge
