// A shipped copy drawn beside a pane in one window, as the main window draws them: frames the
// pane causes (a key typed into it) render and materialize nothing of the copy and give the
// worker pool no task; a world slot the copy read renders it once more.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "tests/app/mod_scripts/mod_harness.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"

namespace {

using mod_harness::ModHarness;

// As large as the box around it.
zoda::StyleRefinement full() {
  zoda::StyleRefinement style;
  style.size.width = zoda::Length(zoda::relative(1.0f));
  style.size.height = zoda::Length(zoda::relative(1.0f));
  return style;
}

// What a key typed into a pane changes: its own text.
struct KeyPane {
  int typed = 0;
  zoda::AnyElement render(zoda::Window&, zoda::Context<KeyPane>&) {
    return zoda::element::into_any(zoda::div().child(std::string(static_cast<size_t>(typed), 'x')));
  }
};

// The pane and the copy side by side, the copy through its cached view as the window draws it.
struct KeyFrameMain {
  zoda::Entity<KeyPane> pane;
  zoda::AnyView copy;
  zoda::AnyElement render(zoda::Window&, zoda::Context<KeyFrameMain>&) {
    zoda::Div side = zoda::div();
    side.style().size.width = zoda::Length(zoda::px(260));
    side.style().size.height = zoda::Length(zoda::px(600));
    std::move(side).child(zoda::AnyView(copy).cached_self_contained(full()));
    return zoda::element::into_any(zoda::div().child(std::move(side)).child(pane));
  }
};

// The root hosts the main view through its cached view, as the shell's root does.
struct KeyFrameRoot {
  zoda::Entity<KeyFrameMain> main;
  zoda::AnyElement render(zoda::Window&, zoda::Context<KeyFrameRoot>&) {
    return zoda::element::into_any(zoda::AnyView(main).cached(full()));
  }
};

class KeyFrames : public ModHarness {
 protected:
  // Opens the window holding the loaded copy beside a pane and draws its first frame.
  void open_beside_pane() {
    std::optional<zoda::AnyView> copy = host->script_view(*view);
    ASSERT_TRUE(copy);
    shown = t.open_window<KeyFrameRoot>([&](zoda::Window&, zoda::App& app) {
      pane = app.new_entity<KeyPane>([](zoda::Context<KeyPane>&) { return KeyPane{}; });
      main = app.new_entity<KeyFrameMain>([&](zoda::Context<KeyFrameMain>&) { return KeyFrameMain{*pane, *copy}; });
      return app.new_entity<KeyFrameRoot>([&](zoda::Context<KeyFrameRoot>&) { return KeyFrameRoot{*main}; });
    });
    draw();
  }
  // A key into the pane: its text grows and the main view around it renders, then one frame.
  void type_into_pane() {
    t.update([&](zoda::App& app) {
      app.update_entity(*pane, [](KeyPane& p, zoda::Context<KeyPane>& cx) {
        ++p.typed;
        cx.notify();
      });
      app.notify(main->entity_id());
    });
    draw();
  }
  void draw() {
    t.run_until_parked();
    t.update([&](zoda::App& app) {
      (void)app.update_window(*shown, [](zoda::AnyView, zoda::Window& w, zoda::App& inner) { w.draw(inner).clear(inner); });
    });
    t.run_until_parked();
  }
  struct Counts {
    uint64_t renders = 0;
    uint64_t materializations = 0;
    uint64_t pool_tasks = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
    friend void PrintTo(const Counts& c, std::ostream* out) {
      *out << c.renders << " renders, " << c.materializations << " materializations, " << c.pool_tasks << " pool tasks";
    }
  };
  Counts counts() const {
    const rizi_vivuz::metrics::Report report = host->metrics();
    return {report.script_renders, report.materializations, t.dispatcher().background_dispatched()};
  }

  std::optional<zoda::WindowHandle<KeyFrameRoot>> shown;
  std::optional<zoda::Entity<KeyPane>> pane;
  std::optional<zoda::Entity<KeyFrameMain>> main;
};

TEST_F(KeyFrames, KeysIntoAPaneRenderNoCopyWhoseInputsDidNotChange) {
  // The status line, a copy every key frame of the main layout holds, that runs no program of
  // its own (whose end would give the pool a task at a time of its own).
  ASSERT_TRUE(load("workspace-status"));
  publish("spaces", R"([{"id":"s1","index":1,"name":"api","named":true,"folder":"","machine":null,"branch":null,
                        "active":true,"status":null,"tabs":[]}])");
  publish("agents", "[]");
  open_beside_pane();
  type_into_pane();  // what settles after the first frame (sizes told to the copy)

  const Counts before = counts();
  ASSERT_GT(before.renders, 0u);
  ASSERT_GT(before.materializations, 0u);
  for (int key = 0; key < 5; ++key) type_into_pane();
  EXPECT_EQ(counts(), before) << "renders, materializations and pool tasks of five key frames";

  // What the copy read changes: it renders and materializes again.
  publish("spaces", R"([{"id":"s1","index":1,"name":"api","named":true,"folder":"","machine":"box","branch":null,
                        "active":true,"status":null,"tabs":[]}])");
  ASSERT_TRUE(world->changed(*view));
  host->refresh(*view);
  draw();
  const Counts after = counts();
  EXPECT_NE(render().find("box"), std::string::npos);
  EXPECT_GT(after.renders, before.renders);
  EXPECT_GT(after.materializations, before.materializations);
}

}  // namespace
