// A reusable check that an element type answers the phase machine as every element must: it
// drives the type through every phase in a headless window and checks the fatal texts of
// misuse, the element-id stack and the global id seen by each pass, the brackets left balanced
// (id stack, dispatch node, accessibility builder, element offset), the accessibility node the
// type publishes (or not) and the states its paint hands back.
//
//   zoda_test::ElementWindow w;
//   zoda_test::check_element_conformance(w, [] { return MyElement(...); }, {.id = ElementId("mine")});
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/window/window.h"
#include "zoda/window/a11y.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda_test/app.h"

namespace zoda_test::element_conformance {

using zoda::App;
using zoda::Window;

struct FrameOptions {
  bool a11y = false;       // the frame builds the accessibility tree
  bool inspector = false;  // an inspector is installed
};

// A headless window (a test app of its own) whose frames tests draw by hand.
class ElementWindow {
 public:
  explicit ElementWindow(float scale_factor = 1.0f, zoda::Size<zoda::Pixels> size = {zoda::px(800), zoda::px(600)});
  ~ElementWindow();

  // Runs `f(Window&, App&)` as the body of one draw: an element arena scope, a fresh layout
  // engine, dispatch tree and (when asked) accessibility tree; the arena is cleared after, so
  // the elements of one frame cannot be used in the next.
  template <class F>
  void frame(F&& f, FrameOptions options = {}) {
    app_.update([&](App& app) {
      auto drawn = app.update_window(handle_, [&](zoda::AnyView, Window& window, App& app) {
        begin_frame(window, app, options);
        zoda::window::ElementArenaScope scope = zoda::window::ElementArenaScope::enter(app);
        f(window, app);
        std::move(scope).exit(app).clear(app);
      });
      if (!drawn) zoda::fatal("the element window is gone");
    });
  }

  TestApp& test_app() { return app_; }
  const zoda::AnyWindowHandle& handle() const { return handle_; }

 private:
  static void begin_frame(Window& window, App& app, const FrameOptions& options);

  TestApp app_;
  zoda::AnyWindowHandle handle_;
};

// What a conformance run expects of the element type.
struct Expectations {
  // The id the element answers in every phase; none for an element without an id.
  std::optional<zoda::ElementId> id;
  // Whether it records where it was built (and so gets inspector ids).
  bool records_location = false;
  // The role of the node it publishes when the frame builds the tree; none for no node.
  std::optional<zoda::accessibility::Role> a11y_role;
};

namespace detail {

// What the probe saw while the element's own passes ran.
struct Seen {
  std::vector<zoda::ElementId> stack;         // the element-id stack during the pass
  std::optional<zoda::GlobalElementId> global;  // the global id the pass received
  bool inspector = false;                      // whether it received an inspector id
};

struct Trace {
  std::optional<Seen> request_layout, prepaint, paint;
};

// Wraps the element under test: forwards every hook and records what its passes saw.
template <zoda::element::Element E>
struct Probe {
  using RequestLayoutState = typename E::RequestLayoutState;
  using PrepaintState = typename E::PrepaintState;

  E inner;
  Trace* trace;

  static Seen seen(const zoda::GlobalElementId* g, const zoda::inspector::InspectorElementId* i, const Window& w) {
    Seen s;
    s.stack.assign(w.element_id_stack().begin(), w.element_id_stack().end());
    if (g) s.global = *g;
    s.inspector = i != nullptr;
    return s;
  }

  std::optional<zoda::ElementId> id() const { return inner.id(); }
  std::optional<std::source_location> build_location() const { return inner.build_location(); }
  std::optional<zoda::accessibility::Role> a11y_role() const { return inner.a11y_role(); }
  void write_a11y_info(zoda::accessibility::Node& node) const { inner.write_a11y_info(node); }
  void a11y_synthetic_children(PrepaintState& p, zoda::window::A11ySubtreeBuilder& sink) {
    inner.a11y_synthetic_children(p, sink);
  }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId* g,
                                                               const zoda::inspector::InspectorElementId* i, Window& w, App& a) {
    trace->request_layout = seen(g, i, w);
    return inner.request_layout(g, i, w, a);
  }
  PrepaintState prepaint(const zoda::GlobalElementId* g, const zoda::inspector::InspectorElementId* i,
                         zoda::Bounds<zoda::Pixels> b, RequestLayoutState& r, Window& w, App& a) {
    trace->prepaint = seen(g, i, w);
    return inner.prepaint(g, i, b, r, w, a);
  }
  void paint(const zoda::GlobalElementId* g, const zoda::inspector::InspectorElementId* i, zoda::Bounds<zoda::Pixels> b,
             RequestLayoutState& r, PrepaintState& p, Window& w, App& a) {
    trace->paint = seen(g, i, w);
    inner.paint(g, i, b, r, p, w, a);
  }
};

// The window's brackets that a pass must leave as it found them.
struct Brackets {
  std::vector<zoda::ElementId> ids;
  std::optional<size_t> dispatch_node;
  size_t a11y_open = 0;
  zoda::Point<zoda::Pixels> offset;
  friend bool operator==(const Brackets&, const Brackets&) = default;
};
Brackets brackets(Window& window);

// The fatal texts of misuse, each on a fresh drawable.
void check_phase_misuse(ElementWindow& w, zoda::FnRef<zoda::AnyElement()> make);

}  // namespace detail

// Drives an element made by `make()` through every phase, under a named ancestor, with and
// without the accessibility tree, and checks what every element owes the phase machine.
// `check_states(R&, P&)`, when given, looks at the states the paint hands back.
template <class Make, class CheckStates = std::nullptr_t>
void check_element_conformance(ElementWindow& w, Make make, const Expectations& expect,
                               CheckStates check_states = nullptr) {
  using E = std::invoke_result_t<Make&>;
  using zoda::element::Drawable;
  static_assert(zoda::element::Element<E>);

  detail::check_phase_misuse(w, [&] { return zoda::element::into_any(make()); });

  const zoda::ElementId ancestor("conformance-root");
  for (bool a11y : {false, true}) {
    SCOPED_TRACE(a11y ? "with the accessibility tree" : "without the accessibility tree");
    detail::Trace trace;
    w.frame(
        [&](Window& window, App& app) {
          window.push_element_id(ancestor);
          auto drawable = zoda::window::with_element_arena([&](zoda::Arena& arena) {
            return arena.alloc<Drawable<detail::Probe<E>>>(detail::Probe<E>{make(), &trace});
          });
          size_t a11y_nodes_before = window.a11y().builder().finished_nodes().size();
          detail::Brackets before = detail::brackets(window);
          (void)drawable->request_layout(window, app);
          EXPECT_EQ(detail::brackets(window), before) << "request_layout left a bracket open";
          (void)drawable->layout_as_root({zoda::AvailableSpace::definite(zoda::px(400)),
                                          zoda::AvailableSpace::definite(zoda::px(300))},
                                         window, app);
          EXPECT_EQ(detail::brackets(window), before) << "layout_as_root left a bracket open";
          drawable->prepaint(window, app);
          EXPECT_EQ(detail::brackets(window), before) << "prepaint left a bracket open";
          auto states = drawable->paint_and_take(window, app);
          before.dispatch_node = detail::brackets(window).dispatch_node;  // paint selects its own node
          EXPECT_EQ(detail::brackets(window), before) << "paint left a bracket open";
          EXPECT_EQ(drawable->phase(), zoda::element::ElementDrawPhase::Painted);
          if constexpr (!std::is_same_v<CheckStates, std::nullptr_t>) check_states(states.first, states.second);

          // Accessibility: a node exactly when the tree is built and the type has an id and a role.
          std::optional<zoda::GlobalElementId> global = trace.request_layout ? trace.request_layout->global : std::nullopt;
          bool publishes = a11y && expect.id && expect.a11y_role;
          if (global) {
            EXPECT_EQ(window.a11y().builder().was_opened(global->accessibility_node_id()), publishes);
          }
          if (!publishes) {
            EXPECT_EQ(window.a11y().builder().finished_nodes().size(), a11y_nodes_before);
          } else {
            bool found = false;
            for (const auto& [id, node] : window.a11y().builder().finished_nodes())
              if (id == global->accessibility_node_id()) {
                found = true;
                EXPECT_EQ(node.role, *expect.a11y_role);
                EXPECT_TRUE(node.bounds.has_value());
              }
            EXPECT_TRUE(found) << "no accessibility node was published";
          }
          window.pop_element_id();
        },
        FrameOptions{.a11y = a11y});

    // Ids: every pass sees the element's own id on top of its ancestors', and its global id.
    for (const std::optional<detail::Seen>* pass : {&trace.request_layout, &trace.prepaint, &trace.paint}) {
      if (!pass->has_value()) continue;  // a type may carry a pass itself
      const detail::Seen& seen = **pass;
      std::vector<zoda::ElementId> expected_stack{ancestor};
      if (expect.id) expected_stack.push_back(*expect.id);
      EXPECT_EQ(seen.stack, expected_stack);
      if (expect.id) {
        ASSERT_TRUE(seen.global.has_value());
        EXPECT_EQ(seen.global->ids(), expected_stack);
      } else {
        EXPECT_FALSE(seen.global.has_value());
      }
      EXPECT_FALSE(seen.inspector) << "no inspector is installed";
    }
  }

  // Inspector ids: only for types that record where they were built, and only with an inspector.
  detail::Trace trace;
  w.frame(
      [&](Window& window, App& app) {
        zoda::AnyElement element = zoda::element::into_any(detail::Probe<E>{make(), &trace});
        (void)element.request_layout(window, app);
      },
      FrameOptions{.inspector = true});
  if (trace.request_layout) {
    EXPECT_EQ(trace.request_layout->inspector, expect.records_location);
  }
}

}  // namespace zoda_test::element_conformance

namespace zoda_test {
using element_conformance::check_element_conformance;
using element_conformance::ElementWindow;
using element_conformance::Expectations;
using element_conformance::FrameOptions;
}  // namespace zoda_test
