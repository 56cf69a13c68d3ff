// A runtime with the interaction layer's natives beside a headless window, one script
// application in it (its own load, context and policy), and script run in that application under
// a host-call frame of a chosen phase, or under none.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>

#include "kit/base/date_picker/calendar.h"
#include "kit/base/init.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/entities/entity_store.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace shell_test {

namespace entities = rizi_vivuz::entities;
using Phase = scope::Phase;

// 2024-12-15 at noon UTC: the same day in every time zone within twelve hours of it.
inline constexpr std::time_t kToday = 1734264000;

// One script application (its own load and policy) beside the window.
struct Application {
  rizi_vivuz::runtime::ApplicationGenerationRef generation;
  qjs::ApplicationContext* context = nullptr;
  scope::PolicyRef policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
};

struct Natives : ::testing::Test {
  qjs::InteractionLayer layer;
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  Application a = application();

  Natives() {
    w.t.update([](zoda::App& app) {
      dedo_rive::init(app);
      app.set_global(dedo_rive::calendar::CalendarClock{kToday});
    });
  }
  ~Natives() override {
    rt = {};
    w.t.dispatcher().shutdown();
  }
  Application application() {
    Application out;
    out.generation = *rt->new_application_generation();
    out.context = *rt->new_application_context(out.generation);
    out.context->policy = out.policy;  // as a load records it
    return out;
  }
  // `source` in the application's context under a frame of `phase`, as JSON or "Name: message".
  std::string run(std::string_view source, Phase phase = Phase::Event, const Application* who = nullptr) {
    const Application& as = who ? *who : a;
    std::string out;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, phase, std::nullopt, rt.downgrade(), as.policy, as.generation);
      out = eval_or_thrown(*rt, *as.context, source);
    });
    return out;
  }
  // The same without any host call.
  std::string bare(std::string_view source) { return eval_or_thrown(*rt, *a.context, source); }
  // A script value kept in the application's globals from an event call.
  void set(std::string_view name, std::string_view expression) {
    std::string made = run(std::string("globalThis.") + std::string(name) + " = " + std::string(expression));
    ASSERT_EQ(made.find("Error: "), std::string::npos) << made;
  }
  uint64_t handle(std::string_view name) { return std::stoull(run(name)); }
  // f(store, app) with the runtime's store, inside the window.
  template <class F>
  void with_store(F f) {
    w.in_window([&](zoda::Window& window, zoda::App& app) { f(rt->entity_store(), window, app); });
  }
};

}  // namespace shell_test
