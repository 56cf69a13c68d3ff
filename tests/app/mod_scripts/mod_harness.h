// One shipped mod loaded as a copy under the application's policy in a headless window, with a
// world the test writes slot by slot, its own home folder, and every request it sends recorded.
// A render is the copy's element description as text, which the test searches.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/shell/app/application.h"
#include "kit/shell/app/stand_ins.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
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
#include "tests/app/mods/home_fixture.h"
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
    window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    });
    auto made = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    if (!made) ADD_FAILURE() << made.error().message();
    runtime = *made;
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
  // The copy's description of one render, as text.
  std::string render() {
    std::string out;
    auto shown = host->script_view(*view);
    if (!shown) return out;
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
      out = qjs::description_text(**snapshot);
    });
    return out;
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

  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<Blank>> window;
  zoda::Rc<qjs::ShellRuntime> runtime;
  std::shared_ptr<mirvo_app::mods::World> world = std::make_shared<mirvo_app::mods::World>();
  std::shared_ptr<mirvo_app::mods::ModHost> host;
  std::optional<mirvo_app::mods::RequestReceiver> requests;
  std::optional<uint64_t> view;
  std::optional<std::string> load_error;
};

}  // namespace mod_harness
