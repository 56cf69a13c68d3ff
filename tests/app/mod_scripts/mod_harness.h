// One shipped mod loaded as a copy under the application's policy in a headless window, with a
// world the test writes slot by slot, its own home folder, and every request it sends recorded.
// A render is the copy's element description as text, which the test searches, with the rows its
// lists show in view (`rows_view`: the items filling the first 440 px) after each list.
//
// Input reaches the copy's handlers as the window delivers it, from a fresh render:
//   click("save")            a left press, release and click on the first element whose id is
//                            "save", else on the first text "save": each phase bubbles from
//                            that element to the root through the handlers of its kind until one
//                            stops propagation; handlers of disabled elements are skipped. A row
//                            of a lazy list in view is clicked through the list's item handler.
//   click("Tab", MouseButton::Right)   the same with the right button (press and release only).
//   key("enter"), key("ctrl-d")        a key-down in binding notation, along the focus path: from
//                            the deepest element that holds the window's focus (one tracking a
//                            focused handle, or a focused text field) up to the root, through
//                            the key-down handlers until one stops propagation. Nothing of the
//                            copy holds the focus: the key goes elsewhere, as in the window.
//   wheel("list", dy)        a wheel turn of `dy` pixels (negative: towards the end) over the
//                            element found as click finds it, bubbling through wheel handlers.
//   laid_out("list", w, h)   the element's size-change handler told its laid-out size, as the
//                            window tells it after a frame.
//   type("text")             text typed into the focused text field (replacing its selection), as
//                            the platform's text input gives it: the field's change handlers run.
//   paste()                  Ctrl-V as the window's bindings give it: the focused text field's
//                            Paste (it reads the clipboard and types its text, or tells its owner
//                            of a paste without text), else the key along the focus path.
//   advance(ms)              moves the virtual clock on and runs what became due (timers,
//                            animation frames).
// click, key, wheel and laid_out answer whether a handler ran, type whether a field took the
// text; each then lets the work it queued run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/shell/app/application.h"
#include "kit/shell/app/stand_ins.h"
#include "kit/base/init.h"
#include "kit/base/input/base/commands.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/resolve.h"
#include "kit/shell/view/script_view.h"
#include "src/files/files.h"
#include "src/mods/commands.h"
#include "src/mods/mod_host.h"
#include "src/mods/module.h"
#include "src/mods/policy.h"
#include "src/mods/request.h"
#include "src/mods/shared.h"
#include "src/settings/effective.h"
#include "support/json.h"
#include "tests/app/mod_scripts/rows_in_view.h"
#include "tests/app/mods/home_fixture.h"
#include "zoda/elements/interactivity.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace mod_harness {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace json = support::json;

struct Blank : zoda_test::DrawsNothing<Blank> {};

class ModHarness : public mods_test::HomeFixture {
 protected:
  ModHarness() {
    mirvo_app::mods::forget_request_channel();
    requests.emplace(mirvo_app::mods::install_request_channel());
    mirvo_app::settings::install(mirvo_app::settings::Settings{});
    // The kit's keys and theme, as the application sets them up at start.
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    });
    auto made = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    if (!made) ADD_FAILURE() << made.error().message();
    runtime = *made;
    // The shipped mods render here under the sanitizers, on machines loaded to twice their cores:
    // the budgets' wall time (50 ms a render) would stop a render a person's machine runs in a few.
    // The budgets have tests of their own.
    if (runtime) {
      runtime->watchdog().render_budget = zoda::Duration::seconds(10);
      runtime->watchdog().event_budget = zoda::Duration::seconds(10);
    }
    t.update([&](zoda::App& app) { host = std::make_shared<mirvo_app::mods::ModHost>(app.to_async(), runtime, world); });
    host->bind(*window, [this](uint64_t, std::string error) { load_error = std::move(error); });
    mirvo_app::mods::set_module_host({.world = world});
  }
  ~ModHarness() override {
    if (view) host->close(*view, 0);
    t.run_until_parked();
    host.reset();
    runtime = {};
    {
      // The folders the mod watched go, and their threads with them.
      mirvo_app::files::FolderRegistry registry = mirvo_app::files::folders();
      std::erase_if(registry.folders, [&](const auto& entry) { return entry.first.starts_with(canonical_home()); });
    }
    mirvo_app::mods::forget_watch_order();
    mirvo_app::mods::forget_module_host();
    mirvo_app::mods::forget_command_routes();
    mirvo_app::mods::forget_shared_store();
    mirvo_app::mods::forget_request_channel();
    mirvo_app::settings::install(mirvo_app::settings::Settings{});
  }

  std::string canonical_home() const { return std::filesystem::canonical(home.path()).string(); }

  // Loads the shipped mod `name` with `props`; false (and a failure) when it did not load.
  // A copy of the shipped folder in the home's mods/ (loading writes declaration files into it).
  bool load(const std::string& name, json::Value props = {}) {
    const std::string folder = path("mods/" + name);
    if (!std::filesystem::exists(folder)) {
      std::filesystem::create_directories(path("mods"));
      std::filesystem::copy(std::string(SHIPPED_MODS) + "/" + name, folder, std::filesystem::copy_options::recursive);
    }
    return load_from(folder, name, std::move(props));
  }
  bool load_from(const std::string& folder, const std::string& name, json::Value props = {}) {
    auto loaded = host->load({name, std::move(props)}, folder);
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      return false;
    }
    view = *loaded;
    t.run_until_parked();
    return !load_error && host->script_view(*view).has_value();
  }
  void publish(std::string_view slot, std::string_view text) {
    auto value = json::parse(text);
    ASSERT_TRUE(value) << value.error().to_string();
    world->store_counted(slot, std::move(*value));
  }
  // The copy's description of one render, as text, with its lists' rows in view.
  std::string render() {
    std::string out;
    with_snapshot([&](const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      out = mod_rows::text_with_rows(snapshot, mod_rows::rows_in_view(*runtime, snapshot, rows_view, w, app));
    });
    return out;
  }

  using MouseButton = zoda::MouseButton;
  bool click(std::string_view target, MouseButton button = MouseButton::Left) {
    bool ran = false;
    with_snapshot([&](const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      const std::vector<uint32_t> path = path_to(snapshot.description, snapshot.root, target);
      if (path.empty()) {
        if (button == MouseButton::Left && (ran = click_list_row(snapshot, target, w, app))) return;
        ADD_FAILURE() << "no element with the id or text " << target << "\n" << qjs::description_text(snapshot);
        return;
      }
      const zoda::Modifiers none;
      const zoda::MouseDownEvent down{button, {}, none, 1};
      const zoda::MouseUpEvent up{button, {}, none, 1};
      ran |= bubble(snapshot, path, app, [&](const rizi_vivuz::materialize::Behavior& b, auto call) {
        for (const auto& [on, callback] : b.on_mouse_down)
          if (on == button) call([&, callback] { runtime->dispatch_mouse_button(callback, button, 1, none, nullptr, {}, w, app); });
      });
      ran |= bubble(snapshot, path, app, [&](const rizi_vivuz::materialize::Behavior& b, auto call) {
        for (const auto& [on, callback] : b.on_mouse_up)
          if (on == button) call([&, callback] { runtime->dispatch_mouse_button(callback, button, 1, none, nullptr, {}, w, app); });
      });
      if (button != MouseButton::Left) return;
      ran |= bubble(snapshot, path, app, [&](const rizi_vivuz::materialize::Behavior& b, auto call) {
        if (b.on_click)
          call([&, callback = *b.on_click] {
            runtime->dispatch_click(callback, zoda::ClickEvent{zoda::element::MouseClick{down, up}}, w, app);
          });
      });
    });
    t.run_until_parked();
    return ran;
  }

  // A left click on a row of a list in view that holds `target`: the list's item-click handler
  // gets the row's key, as the window gives it. Whether one ran.
  bool click_list_row(const qjs::SnapshotInner& snapshot, std::string_view target, zoda::Window& w, zoda::App& app) {
    for (const mod_rows::ListRows& rows : mod_rows::rows_in_view(*runtime, snapshot, rows_view, w, app)) {
      if (!rows.items) continue;
      const rizi_vivuz::spec::SpecNode* list = snapshot.description.node(rows.list);
      const auto callback = list ? rizi_vivuz::materialize::resolve_ops(snapshot.description, *list).behavior.on_item_click
                                 : std::nullopt;
      for (size_t i = 0; i < rows.items->roots.size() && i < rows.items->keys.size(); ++i) {
        if (path_to(rows.items->description, rows.items->roots[i], target).empty()) continue;
        if (!callback) return false;
        runtime->dispatch_item_key(*callback, rows.items->keys[i], w, app);
        return true;
      }
    }
    return false;
  }

  bool wheel(std::string_view target, float dy) {
    bool ran = false;
    with_snapshot([&](const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      const std::vector<uint32_t> path = path_to(snapshot.description, snapshot.root, target);
      if (path.empty()) {
        ADD_FAILURE() << "no element with the id or text " << target << "\n" << qjs::description_text(snapshot);
        return;
      }
      zoda::ScrollWheelEvent event;
      event.delta = zoda::ScrollDelta::pixels(0, dy);
      ran = bubble(snapshot, path, app, [&](const rizi_vivuz::materialize::Behavior& b, auto call) {
        if (b.on_scroll_wheel)
          call([&, callback = *b.on_scroll_wheel] { runtime->dispatch_scroll_wheel(callback, event, nullptr, w.line_height(), w, app); });
      });
    });
    t.run_until_parked();
    return ran;
  }

  bool laid_out(std::string_view target, float width, float height) {
    bool ran = false;
    with_snapshot([&](const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      const std::vector<uint32_t> path = path_to(snapshot.description, snapshot.root, target);
      const rizi_vivuz::spec::SpecNode* node = path.empty() ? nullptr : snapshot.description.node(path.back());
      if (!node) {
        ADD_FAILURE() << "no element with the id or text " << target << "\n" << qjs::description_text(snapshot);
        return;
      }
      if (auto callback = rizi_vivuz::materialize::resolve_ops(snapshot.description, *node).behavior.on_size_change) {
        runtime->dispatch_size_change(*callback, width, height, w, app);
        ran = true;
      }
    });
    t.run_until_parked();
    return ran;
  }

  bool key(std::string_view keystroke) {
    auto parsed = zoda::Keystroke::parse(keystroke);
    if (!parsed) {
      ADD_FAILURE() << "not a keystroke: " << keystroke;
      return false;
    }
    zoda::Keystroke k = *parsed;
    if (k.key.size() == 1 && !k.modifiers.control && !k.modifiers.platform) k.key_char = k.key;
    bool ran = false;
    with_snapshot([&](const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      const std::vector<uint32_t> path = focus_path(snapshot, w, app);
      ran = bubble(snapshot, path, app, [&](const rizi_vivuz::materialize::Behavior& b, auto call) {
        if (b.on_key_down) call([&, callback = *b.on_key_down] { runtime->dispatch_key(callback, k, false, w, app); });
      });
    });
    t.run_until_parked();
    return ran;
  }

  bool type(std::string_view text) {
    bool typed = false;
    with_snapshot([&](const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      const std::vector<uint32_t> path = focus_path(snapshot, w, app);
      typed = with_focused_field(snapshot, path, app, [&](auto& state, auto& cx) {
        state.replace_text_in_range(std::nullopt, text, w, cx);
      });
      if (!typed) ADD_FAILURE() << "no text field holds the keyboard\n" << qjs::description_text(snapshot);
    });
    t.run_until_parked();
    return typed;
  }

  bool paste() {
    bool field = false;
    with_snapshot([&](const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      field = with_focused_field(snapshot, focus_path(snapshot, w, app), app, [&](auto& state, auto& cx) {
        run_paste(state, w, cx);
      });
    });
    t.run_until_parked();
    return field || key("ctrl-v");
  }

  static bool is_text_field(rizi_vivuz::spec::Kind kind) {
    return kind == rizi_vivuz::spec::Kind::Input || kind == rizi_vivuz::spec::Kind::Textarea;
  }
  template <class M>
  static void run_paste(dedo_rive::input::InputBaseState<M>& state, zoda::Window& w,
                        typename dedo_rive::input::InputBaseState<M>::Context& cx) {
    dedo_rive::input::Commands<M>::run(state, dedo_rive::input::state::Paste{}, w, cx);
  }

  // `f(state, cx)` in an update of the text field (single- or multi-line) at the end of `path`;
  // false when none is there.
  template <class F>
  bool with_focused_field(const qjs::SnapshotInner& snapshot, const std::vector<uint32_t>& path, zoda::App& app,
                          F&& f) {
    const rizi_vivuz::spec::SpecNode* node = path.empty() ? nullptr : snapshot.description.node(path.back());
    const auto* entity = node ? std::get_if<rizi_vivuz::spec::EntityHandle>(&node->component.payload) : nullptr;
    if (!entity || !is_text_field(node->component.kind)) return false;
    auto& store = runtime->entity_store();
    if (auto input = store.input(entity->handle)) {
      input->update(app, f);
      return true;
    }
    if (auto area = store.textarea(entity->handle)) {
      area->update(app, f);
      return true;
    }
    return false;
  }

  void advance(int64_t milliseconds) {
    t.advance_clock(zoda::Duration::milliseconds(milliseconds));
    t.run_until_parked();
  }

  // Renders until the text holds `want` (the copy's programs and reads run on threads of their
  // own); the last text.
  std::string render_until(std::string_view want) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
      t.run_until_parked();
      text = render();
      if (text.find(want) != std::string::npos) return text;
      ::usleep(2000);
    }
    ADD_FAILURE() << "never showed " << want << "\n" << text;
    return text;
  }
  // Every request sent since the last look.
  std::vector<mirvo_app::mods::Request> sent() {
    std::vector<mirvo_app::mods::Request> out;
    while (auto r = requests->try_recv()) out.push_back(std::move(*r));
    return out;
  }
  std::vector<std::string> commands_run() {
    std::vector<std::string> out;
    for (const auto& r : sent())
      if (const auto* run = std::get_if<mirvo_app::mods::Request::Run>(&r.what))
        out.push_back(run->name + " " + json::to_string(run->args));
    return out;
  }

  // Runs `f` over a fresh render of the copy, which stays alive (its handlers with it) meanwhile.
  template <class F>
  void with_snapshot(F&& f) {
    auto shown = host->script_view(*view);
    if (!shown) return;
    auto script = shown->downcast<rizi_vivuz::view::ScriptView>();
    t.in_window(*window, [&](zoda::Window& w, zoda::App& app) {
      const rizi_vivuz::view::ScriptView& v = script->read(app);
      qjs::ViewObject object = v.object;
      auto policy = v.policy;
      auto snapshot = qjs::build_snapshot(runtime, object, *script, policy, w, app);
      if (!snapshot) {
        ADD_FAILURE() << snapshot.error().detailed();
        return;
      }
      f(**snapshot, w, app);
    });
  }

  // The nodes from the root down to the first node (depth first, in order) whose id is `target`,
  // else to the first text node that reads `target`; empty when there is none.
  static std::vector<uint32_t> path_to(const rizi_vivuz::spec::SpecArena& arena, uint32_t root, std::string_view target) {
    for (bool by_text : {false, true}) {
      std::vector<uint32_t> path;
      if (find_node(arena, root, [&](const rizi_vivuz::spec::SpecNode& node) {
            if (by_text) {
              const std::string* text = node.component.string_payload();
              return node.component.kind == rizi_vivuz::spec::Kind::Text && text && *text == target;
            }
            const auto id = rizi_vivuz::materialize::resolve_ops(arena, node).behavior.id;
            return id && std::string_view(*id) == target;
          }, path))
        return path;
    }
    return {};
  }
  template <class Match>
  static bool find_node(const rizi_vivuz::spec::SpecArena& arena, uint32_t id, const Match& match,
                        std::vector<uint32_t>& path) {
    const rizi_vivuz::spec::SpecNode* node = arena.node(id);
    if (!node) return false;
    path.push_back(id);
    if (match(*node)) return true;
    for (uint32_t child : node->children)
      if (find_node(arena, child, match, path)) return true;
    path.pop_back();
    return false;
  }

  // The path from the root to the deepest node holding the window's focus; empty when none does.
  std::vector<uint32_t> focus_path(const qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
    const std::optional<zoda::FocusId> focused = w.focused_id();
    if (!focused) return {};
    const auto& arena = snapshot.description;
    auto& store = runtime->entity_store();
    std::vector<uint32_t> best, path;
    auto walk = [&](auto& self, uint32_t id) -> void {
      const rizi_vivuz::spec::SpecNode* node = arena.node(id);
      if (!node) return;
      path.push_back(id);
      bool holds = false;
      if (auto tracked = rizi_vivuz::materialize::resolve_ops(arena, *node).behavior.track_focus)
        if (auto handle = store.focus(*tracked)) holds = handle->id() == *focused;
      if (is_text_field(node->component.kind))
        if (const auto* entity = std::get_if<rizi_vivuz::spec::EntityHandle>(&node->component.payload)) {
          if (auto input = store.input(entity->handle)) holds = holds || input->read(app).focus_handle.id() == *focused;
          if (auto area = store.textarea(entity->handle)) holds = holds || area->read(app).focus_handle.id() == *focused;
        }
      if (holds) best = path;
      for (uint32_t child : node->children) self(self, child);
      path.pop_back();
    };
    walk(walk, snapshot.root);
    return best;
  }

  // From the last node of `path` up to the first: `each(behavior, call)` hands the node's
  // handlers to `call`, which runs one unless an earlier one stopped propagation. Whether any ran.
  template <class Each>
  static bool bubble(const qjs::SnapshotInner& snapshot, const std::vector<uint32_t>& path, zoda::App& app,
                     const Each& each) {
    bool ran = false, stopped = false;
    app.propagate();
    for (auto id = path.rbegin(); id != path.rend() && !stopped; ++id) {
      const rizi_vivuz::spec::SpecNode* node = snapshot.description.node(*id);
      if (!node) continue;
      const rizi_vivuz::materialize::Resolved resolved = rizi_vivuz::materialize::resolve_ops(snapshot.description, *node);
      if (resolved.behavior.disabled) continue;
      each(resolved.behavior, [&](auto run) {
        if (stopped) return;
        run();
        ran = true;
        stopped = !app.propagates_event();
      });
    }
    app.propagate();
    return ran;
  }

  zoda_test::TestApp t;
  // Retained states, focus handles and the window's natives, as the application installs them;
  // before the runtime, so it outlives it.
  qjs::InteractionLayer layer;
  std::optional<zoda::WindowHandle<Blank>> window;
  zoda::Rc<qjs::ShellRuntime> runtime;
  std::shared_ptr<mirvo_app::mods::World> world = std::make_shared<mirvo_app::mods::World>();
  std::shared_ptr<mirvo_app::mods::ModHost> host;
  std::optional<mirvo_app::mods::RequestReceiver> requests;
  std::optional<uint64_t> view;
  std::optional<std::string> load_error;
  mod_rows::View rows_view;
};

}  // namespace mod_harness
