// Cached views over real frames on the headless platform: a view turned into an element with
// `AnyView::cached` renders once, then replays its recorded prepaint and paint output until its
// bounds, clip, text style, opacity or rem size change, it or a view inside it is notified, an
// enclosing view renders (unless it is self-contained), the window refreshes or the inspector
// picks; and a replayed frame equals a full redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/element/view_element.h"
#include "zoda/element/view_element_state.h"
#include "zoda/inspector/conditional.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/input/input_handler.h"
#include "test_box.h"
#include "window_test_support.h"

namespace zoda_window_test {
namespace {

using zoda::AnyView;
using zoda::Context;
using zoda::Entity;
using zoda::EntityId;
using zoda::FocusHandle;
using zoda::GlobalElementId;
using zoda::ViewElementState;
using zoda::window::Frame;

struct CacheDatum {
  int value = 0;
};

// Inside a cached view: a kept counter of the frames that prepainted it, a mouse listener and a
// tab stop, so a replay can be seen to bring all three back.
struct CacheMarker : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  std::string name;
  Log* log = nullptr;
  FocusHandle focus;

  std::optional<zoda::ElementId> id() const { return zoda::ElementId(zoda::SharedString(name)); }
  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    return {w.request_layout(zoda::style::Style{}, {}, a), NoState{}};
  }
  NoState prepaint(const GlobalElementId* id, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w, App&) {
    w.with_element_state<int>(*id, [](std::optional<int> seen, Window&) {
      return std::pair<std::monostate, int>({}, seen.value_or(0) + 1);
    });
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w, App&) {
    Log* sink = log;
    std::string label = name;
    w.on_mouse_event<zoda::MouseDownEvent>(
        [sink, label](const zoda::MouseDownEvent&, zoda::DispatchPhase phase, Window&, App&) {
          if (phase == zoda::DispatchPhase::Bubble) sink->events.push_back("click " + label);
        });
    w.next_frame_tab_stops().insert(focus);
  }
};

// A text field's view that only notes the text typed into it and accepts text while `accepts`.
struct ImeField {
  std::string typed;
  bool accepts = true;
  std::optional<std::string> text_for_range(zoda::Utf16Range, std::optional<zoda::Utf16Range>&, Window&,
                                            Context<ImeField>&) {
    return typed;
  }
  std::optional<zoda::SelectedRangeUtf16> selected_text_range(bool, Window&, Context<ImeField>&) { return std::nullopt; }
  std::optional<zoda::Utf16Range> marked_text_range(Window&, Context<ImeField>&) { return std::nullopt; }
  void unmark_text(Window&, Context<ImeField>&) {}
  void replace_text_in_range(std::optional<zoda::Utf16Range>, std::string_view text, Window&, Context<ImeField>&) {
    typed += text;
  }
  void replace_and_mark_text_in_range(std::optional<zoda::Utf16Range>, std::string_view, std::optional<zoda::Utf16Range>,
                                      Window&, Context<ImeField>&) {}
  std::optional<Bounds<Pixels>> bounds_for_range(zoda::Utf16Range, Bounds<Pixels> element, Window&, Context<ImeField>&) {
    return element;
  }
  std::optional<size_t> character_index_for_point(Point<Pixels>, Window&, Context<ImeField>&) { return std::nullopt; }
  bool accepts_text_input(Window&, Context<ImeField>&) { return accepts; }
};

// Registers the field's text input while `focus` is the window's focus.
struct ImeMarker : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  FocusHandle focus;
  Entity<ImeField> field;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    return {w.request_layout(zoda::style::Style{}, {}, a), NoState{}};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window&, App&) {
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&, NoState&, Window& w,
             App& a) {
    w.handle_input(focus, zoda::ElementInputHandler<ImeField>(bounds, field), a);
  }
};

// A view: a box filling its bounds, with views inside it (cached or not) and entities it reads.
struct CacheLeaf {
  std::string name;
  Log* log = nullptr;
  std::vector<AnyView> cached_children;
  std::vector<AnyView> self_contained_children;
  std::vector<AnyView> plain_children;
  std::vector<Entity<CacheDatum>> reads;
  std::optional<FocusHandle> marker;
  std::optional<ImeMarker> ime;
  // Turns the inspector's picking off while rendering (a change in the middle of a draw).
  std::optional<zoda::AnyEntity> stop_picking;

  AnyElement render(Window&, Context<CacheLeaf>& cx) {
    App& app = cx.app();
    log->events.push_back("render " + name);
    ++log->renders;
    for (const Entity<CacheDatum>& datum : reads) (void)datum.read(app).value;
    if (stop_picking)
      app.update_entity(*stop_picking->downcast<zoda::inspector::Inspector>(),
                        [](zoda::inspector::Inspector& inspector, auto&) { inspector.pick_depth.reset(); });
    TestBox box(name, log, 0, 0);
    box.style.size = {zoda::relative(1), zoda::relative(1)};
    for (const AnyView& child : cached_children) {
      zoda::style::StyleRefinement style;
      style.size.width = px(40);
      style.size.height = px(20);
      box.children.push_back(zoda::element::into_any(AnyView(child).cached(style)));
    }
    for (const AnyView& child : self_contained_children) {
      zoda::style::StyleRefinement style;
      style.size.width = px(40);
      style.size.height = px(20);
      box.children.push_back(zoda::element::into_any(AnyView(child).cached_self_contained(style)));
    }
    for (const AnyView& child : plain_children)
      box.children.push_back(zoda::element::into_any(AnyView(child).into_element()));
    if (marker) box.children.push_back(zoda::element::into_any(CacheMarker{{}, name + "-marker", log, *marker}));
    if (ime) box.children.push_back(zoda::element::into_any(ImeMarker(*ime)));
    return zoda::element::into_any(std::move(box));
  }
};

// Pushes a clip, a text style, an opacity and a rem size around its child while it prepaints
// and paints; a hidden scope paints nothing of its child.
struct CacheScope : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  AnyElement child;
  std::optional<zoda::scene::ContentMask<Pixels>> mask;
  std::optional<zoda::style::TextStyleRefinement> text;
  std::optional<float> opacity;
  std::optional<Pixels> rem_size;
  bool hidden = false;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    return {child.request_layout(w, a), NoState{}};
  }
  template <class F>
  void around(Window& w, F&& f) {
    w.with_content_mask(mask, [&](Window& masked) {
      masked.with_text_style(text ? &*text : nullptr, [&](Window& styled) {
        styled.with_element_opacity(opacity, [&](Window& faded) { faded.with_rem_size(rem_size, f); });
      });
    });
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w, App& a) {
    around(w, [&](Window& inner) { (void)child.prepaint(inner, a); });
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w, App& a) {
    if (!hidden) around(w, [&](Window& inner) { child.paint(inner, a); });
  }
};

// The root view: a box holding `extra` plain boxes, then the cached view where and as the test
// says.
struct CacheRoot {
  Log* log = nullptr;
  AnyView cached;
  bool uncached = false;
  int extra = 0;
  Bounds<Pixels> at = rect(10, 20, 100, 50);
  std::optional<zoda::scene::ContentMask<Pixels>> mask;
  std::optional<zoda::style::TextStyleRefinement> text;
  std::optional<float> opacity;
  std::optional<Pixels> rem_size;
  bool hidden = false;
  std::optional<Entity<CacheDatum>> reads;

  AnyElement render(Window&, Context<CacheRoot>& cx) {
    if (reads) (void)reads->read(cx.app()).value;
    TestBox root("root", log, 300, 300);
    for (int i = 0; i < extra; ++i) root.children.push_back(zoda::element::into_any(TestBox("extra", log, 10, 10)));
    zoda::style::StyleRefinement style;
    style.position = zoda::style::Position::Absolute;
    style.inset.left = at.origin.x;
    style.inset.top = at.origin.y;
    style.size.width = at.size.width;
    style.size.height = at.size.height;
    AnyElement view = uncached ? zoda::element::into_any(AnyView(cached).into_element())
                               : zoda::element::into_any(AnyView(cached).cached(style));
    root.children.push_back(zoda::element::into_any(CacheScope{{}, std::move(view), mask, text, opacity, rem_size, hidden}));
    return zoda::element::into_any(std::move(root));
  }
};

struct ViewCache : testing::Test {
  TestApp t;
  Log log;
  zoda::WindowHandle<Root> handle = open_root_window(t);
  Entity<CacheLeaf> leaf = make_leaf("leaf");
  std::optional<Entity<CacheRoot>> root;

  Entity<CacheLeaf> make_leaf(std::string name) {
    return t.update([&](App& app) {
      return app.new_entity<CacheLeaf>([&](Context<CacheLeaf>&) { return CacheLeaf{std::move(name), &log}; });
    });
  }
  void SetUp() override {
    in_update([&](Window& window, App& app) {
      root = app.new_entity<CacheRoot>([&](Context<CacheRoot>&) { return CacheRoot{&log, AnyView(leaf)}; });
      window.replace_root_view(AnyView(*root));
    });
  }
  template <class F>
  void in_update(F&& f) {
    t.update([&](App& app) {
      zoda::Result<void> done = app.update_window(handle, [&](AnyView, Window& window, App& inner) { f(window, inner); });
      ASSERT_TRUE(done);
    });
  }
  template <class F>
  void change_root(F&& f) {
    t.update([&](App& app) { app.update_entity(*root, [&](CacheRoot& r, Context<CacheRoot>&) { f(r); }); });
  }
  template <class F>
  void change_leaf(const Entity<CacheLeaf>& view, F&& f) {
    t.update([&](App& app) { app.update_entity(view, [&](CacheLeaf& l, Context<CacheLeaf>&) { f(l); }); });
  }
  void notify(EntityId id) {
    t.update([&](App& app) { app.notify(id); });
  }
  // Draws a frame and answers the names of the views it rendered.
  std::vector<std::string> draw() {
    log.events.clear();
    in_update([](Window& window, App& app) { window.draw(app).clear(app); });
    std::vector<std::string> rendered;
    for (const std::string& event : log.events)
      if (event.starts_with("render ")) rendered.push_back(event.substr(7));
    return rendered;
  }
  // The cached views' states the rendered frame keeps, in no particular order.
  std::vector<ViewElementState> states() {
    std::vector<ViewElementState> found;
    in_update([&](Window& window, App&) {
      for (auto& [key, cell] : window.rendered_frame().element_states)
        if (key.type == zoda::type_id<ViewElementState>())
          found.push_back(*cell.downcast<std::optional<ViewElementState>>());
    });
    return found;
  }
  // Whether the rendered frame read or kept any cached view's state.
  bool any_state_touched() {
    bool touched = false;
    in_update([&](Window& window, App&) {
      for (const Frame* frame : {&window.rendered_frame(), &window.next_frame()}) {
        for (const auto& key : frame->accessed_element_states)
          touched |= key.type == zoda::type_id<ViewElementState>();
        for (const auto& [key, cell] : frame->element_states) touched |= key.type == zoda::type_id<ViewElementState>();
      }
    });
    return touched;
  }
  using Strings = std::vector<std::string>;
};

TEST_F(ViewCache, FirstFrameRendersAtExactlyItsBoundsAndRecordsBothRanges) {
  EXPECT_EQ(draw(), Strings{"leaf"});
  std::vector<ViewElementState> kept = states();
  ASSERT_EQ(kept.size(), 1u);
  const ViewElementState& state = kept[0];
  EXPECT_EQ(state.bounds, rect(10, 20, 100, 50));
  // The leaf's box: one hitbox and one quad, filling the cache style's bounds.
  EXPECT_EQ(state.prepaint_range.end.hitboxes - state.prepaint_range.start.hitboxes, 1u);
  EXPECT_EQ(state.paint_range.end.scene - state.paint_range.start.scene, 1u);
  in_update([&](Window& window, App&) {
    const Frame& frame = window.rendered_frame();
    EXPECT_EQ(frame.hitboxes.at(state.prepaint_range.start.hitboxes).bounds, rect(10, 20, 100, 50));
  });
  EXPECT_TRUE(state.accessed_entities.contains(leaf.entity_id()));
}

TEST_F(ViewCache, AnUnchangedFrameRendersNothingAndRecordsTheRangesWhereTheyNowAre) {
  draw();
  ViewElementState first = states().at(0);
  change_root([](CacheRoot& r) { r.extra = 2; });  // two boxes ahead of the view this time
  EXPECT_EQ(draw(), Strings{});
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "prepaint leaf"), 0);
  ViewElementState second = states().at(0);
  EXPECT_EQ(second.prepaint_range.start.hitboxes, first.prepaint_range.start.hitboxes + 2);
  EXPECT_EQ(second.paint_range.start.scene, first.paint_range.start.scene + 2);
  EXPECT_EQ(second.prepaint_range.end.hitboxes - second.prepaint_range.start.hitboxes, 1u);
  in_update([&](Window& window, App&) {
    const Frame& frame = window.rendered_frame();
    EXPECT_EQ(frame.hitboxes.size(), 4u);  // root, two extras, the replayed leaf
    EXPECT_EQ(frame.scene.quads().size(), 4u);
    EXPECT_EQ(frame.hitboxes.at(second.prepaint_range.start.hitboxes).bounds, rect(10, 20, 100, 50));
  });
  EXPECT_EQ(draw(), Strings{});  // and again from the replayed frame
}

TEST_F(ViewCache, AnyChangeOfTheKeyRendersAgain) {
  struct Case {
    const char* name;
    void (*change)(CacheRoot&);
  };
  const Case cases[] = {
      {"moved under a pixel", [](CacheRoot& r) { r.at.origin.x = r.at.origin.x + px(0.75f); }},
      {"one pixel taller", [](CacheRoot& r) { r.at.size.height = r.at.size.height + px(1); }},
      {"clipped", [](CacheRoot& r) { r.mask = zoda::scene::ContentMask<Pixels>{rect(0, 0, 200, 200)}; }},
      {"clipped otherwise", [](CacheRoot& r) { r.mask = zoda::scene::ContentMask<Pixels>{rect(0, 0, 200, 201)}; }},
      {"larger text", [](CacheRoot& r) { r.text.emplace().font_size = zoda::AbsoluteLength(px(30)); }},
      {"italic text", [](CacheRoot& r) { r.text.emplace().font_style = zoda::text_system::FontStyle::Italic; }},
      {"faded", [](CacheRoot& r) { r.opacity = 0.5f; }},
      {"faded out", [](CacheRoot& r) { r.opacity = 0.0f; }},
      {"another rem size", [](CacheRoot& r) { r.rem_size = px(20); }},
  };
  draw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    change_root(c.change);
    EXPECT_EQ(draw(), Strings{"leaf"});
    EXPECT_EQ(draw(), Strings{});
  }
}

TEST_F(ViewCache, TheViewOrAViewInsideItNotifiedRendersAgain) {
  Entity<CacheLeaf> inner = make_leaf("inner");
  change_leaf(leaf, [&](CacheLeaf& l) { l.plain_children = {AnyView(inner)}; });
  EXPECT_EQ(draw(), (Strings{"leaf", "inner"}));
  EXPECT_EQ(draw(), Strings{});
  // Notified after frames that replayed it: the replay kept the window registered for it.
  notify(leaf.entity_id());
  EXPECT_EQ(draw(), (Strings{"leaf", "inner"}));
  notify(inner.entity_id());
  EXPECT_EQ(draw(), (Strings{"leaf", "inner"}));
  // The root around it renders every frame anyway; that alone does not make the view render.
  notify(root->entity_id());
  EXPECT_EQ(draw(), Strings{});
}

// Typed text goes to the focused field's handler, which the platform holds between frames; a
// frame that replays the field's view must give the same handler back to the platform.
TEST_F(ViewCache, TheFocusedFieldKeepsItsTextInputWhileItsViewIsReplayed) {
  FocusHandle focus = t.update([](App& app) { return app.focus_handle(); });
  Entity<ImeField> field = t.update([](App& app) { return app.new_entity<ImeField>([](auto&) { return ImeField{}; }); });
  change_leaf(leaf, [&](CacheLeaf& l) { l.ime = ImeMarker{{}, focus, field}; });
  in_update([&](Window& window, App&) { window.focus(focus); });
  zoda_test::platform::TestPlatformWindow& native = t.platform_window(handle);
  EXPECT_EQ(draw(), Strings{"leaf"});
  for (const char* typed : {"a", "b", "c"}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(native.has_input_handler());
    zoda::PlatformWindow::InputHandlerBox handler = native.take_input_handler();
    handler->replace_text_in_range(std::nullopt, typed);
    native.set_input_handler(std::move(handler));
    notify(root->entity_id());
    EXPECT_EQ(draw(), Strings{});  // the field's view is replayed, not rendered
  }
  ASSERT_TRUE(native.has_input_handler());
  EXPECT_EQ(t.read([&](const App& app) { return app.read_entity(field).typed; }), "abc");
}

// The platform hears the text-input settings once (the first frame sends them, all zero) and
// whether the focused element takes text each time that changes.
TEST_F(ViewCache, ThePlatformHearsWhenTextInputTurnsOnOrOff) {
  FocusHandle focus = t.update([](App& app) { return app.focus_handle(); });
  Entity<ImeField> field = t.update([](App& app) { return app.new_entity<ImeField>([](auto&) { return ImeField{}; }); });
  change_leaf(leaf, [&](CacheLeaf& l) { l.ime = ImeMarker{{}, focus, field}; });
  zoda_test::platform::TestPlatformWindow& native = t.platform_window(handle);
  auto redraw = [&] {
    notify(leaf.entity_id());
    draw();
  };
  redraw();  // no focus: no handler
  EXPECT_EQ(native.text_input_configurations(), (std::vector<std::array<uint8_t, 4>>{{0, 0, 0, 0}}));
  EXPECT_EQ(native.text_input_state_changes(), std::vector<bool>{});
  in_update([&](Window& window, App&) { window.focus(focus); });
  redraw();
  redraw();
  EXPECT_EQ(native.text_input_state_changes(), std::vector<bool>{false});  // on, once
  t.update([&](App& app) { app.update_entity(field, [](ImeField& f, auto&) { f.accepts = false; }); });
  redraw();
  in_update([&](Window& window, App&) { window.blur(); });
  redraw();
  EXPECT_EQ(native.text_input_state_changes(), (std::vector<bool>{false, true}));  // off, once
  EXPECT_EQ(native.text_input_configurations().size(), 1u);
}

TEST_F(ViewCache, ARefreshingWindowReusesNothing) {
  draw();
  in_update([](Window& window, App&) { window.refresh(); });
  EXPECT_EQ(draw(), Strings{"leaf"});
  EXPECT_EQ(draw(), Strings{});
}

TEST_F(ViewCache, ACachedViewInsideOneThatRendersRendersToo) {
  Entity<CacheLeaf> nested = make_leaf("nested");
  change_leaf(leaf, [&](CacheLeaf& l) { l.cached_children = {AnyView(nested)}; });
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  EXPECT_EQ(draw(), Strings{});
  EXPECT_EQ(states().size(), 2u);
  notify(leaf.entity_id());  // the nested view's own key is unchanged
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  notify(nested.entity_id());  // the enclosing view renders on the way down
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  EXPECT_EQ(draw(), Strings{});
}

TEST_F(ViewCache, ASelfContainedViewInsideOneThatRendersReplaysWhileItsOwnKeyHolds) {
  Entity<CacheLeaf> nested = make_leaf("nested");
  change_leaf(leaf, [&](CacheLeaf& l) { l.self_contained_children = {AnyView(nested)}; });
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  for (int i = 0; i < 2; ++i) {
    notify(leaf.entity_id());  // the nested view's own key is unchanged
    EXPECT_EQ(draw(), Strings{"leaf"});
  }
  // Its ranges moved with the replay of the view around it: they lie where its own prepaint and
  // paint did not put them, so it renders once more.
  EXPECT_EQ(draw(), Strings{});
  notify(leaf.entity_id());
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  notify(nested.entity_id());  // the enclosing view renders on the way down
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  notify(leaf.entity_id());
  EXPECT_EQ(draw(), Strings{"leaf"});
  // A refresh reaches every view.
  in_update([](Window& window, App&) { window.refresh(); });
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
}

// A frame that painted nothing of the view (an element around it hid it) leaves no output to
// replay: the frame that shows it again renders it.
TEST_F(ViewCache, AViewHiddenForAFrameRendersWhenShownAgain) {
  draw();
  change_root([](CacheRoot& r) { r.hidden = true; });
  EXPECT_EQ(draw(), Strings{});  // prepainted from the cache, painted nowhere
  change_root([](CacheRoot& r) { r.hidden = false; });
  EXPECT_EQ(draw(), Strings{"leaf"});
  in_update([&](Window& window, App&) { EXPECT_EQ(window.rendered_frame().scene.quads().size(), 2u); });
  EXPECT_EQ(draw(), Strings{});
}

TEST_F(ViewCache, WhileTheInspectorPicksCachedViewsRenderEveryFrameAndKeepNoState) {
  zoda::AnyEntity inspector = t.update([](App& app) {
    return app.new_entity<zoda::inspector::Inspector>([](auto&) { return zoda::inspector::Inspector{.pick_depth = 0.0f}; })
        .into_any();
  });
  in_update([&](Window& window, App&) { window.set_inspector(inspector); });
  EXPECT_EQ(draw(), Strings{"leaf"});
  EXPECT_EQ(draw(), Strings{"leaf"});
  EXPECT_FALSE(any_state_touched());

  // The flag goes off in the middle of a draw: that draw still treats the view as uncached.
  change_leaf(leaf, [&](CacheLeaf& l) { l.stop_picking = inspector; });
  EXPECT_EQ(draw(), Strings{"leaf"});
  EXPECT_FALSE(any_state_touched());
  change_leaf(leaf, [&](CacheLeaf& l) { l.stop_picking.reset(); });
  EXPECT_EQ(draw(), Strings{"leaf"});  // no state yet: a miss
  EXPECT_EQ(draw(), Strings{});
  in_update([](Window& window, App&) { window.set_inspector(std::nullopt); });
}

TEST_F(ViewCache, UncachedViewsRenderEveryFrameAndNeverKeepState) {
  change_root([](CacheRoot& r) { r.uncached = true; });
  EXPECT_EQ(draw(), Strings{"leaf"});
  EXPECT_EQ(draw(), Strings{"leaf"});
  EXPECT_FALSE(any_state_touched());
}

TEST_F(ViewCache, ANewStateRecordsOnlyTheEntitiesFirstReadInsideTheView) {
  auto datum = [&] {
    return t.update([](App& app) { return app.new_entity<CacheDatum>([](auto&) { return CacheDatum{}; }); });
  };
  Entity<CacheDatum> shared = datum();
  Entity<CacheDatum> own = datum();
  change_root([&](CacheRoot& r) { r.reads = shared; });
  change_leaf(leaf, [&](CacheLeaf& l) { l.reads = {shared, own}; });
  draw();
  ViewElementState state = states().at(0);
  EXPECT_TRUE(state.accessed_entities.contains(own.entity_id()));
  EXPECT_TRUE(state.accessed_entities.contains(leaf.entity_id()));
  EXPECT_FALSE(state.accessed_entities.contains(shared.entity_id())) << "the root read it first";

  // A replayed frame still counts what the view read: the window hears of its changes.
  EXPECT_EQ(draw(), Strings{});
  in_update([](Window& window, App&) {
    window.present();
    EXPECT_FALSE(window.needs_frame());
  });
  notify(own.entity_id());
  in_update([](Window& window, App&) { EXPECT_TRUE(window.needs_frame()); });
}

// What a frame shows and answers to: quads, hitboxes, listeners, tab order and kept state.
struct FrameShape {
  std::vector<Bounds<zoda::ScaledPixels>> quads;
  std::vector<Bounds<Pixels>> hitboxes;
  size_t mouse_listeners = 0;
  std::vector<uint64_t> tab_order;
  std::vector<int> marker_states;
  friend bool operator==(const FrameShape&, const FrameShape&) = default;
};

TEST_F(ViewCache, AReplayedFrameEqualsAFullRedraw) {
  Entity<CacheLeaf> nested = make_leaf("nested");
  FocusHandle outer_stop = t.update([](App& app) { return app.focus_handle().tab_stop(true); });
  FocusHandle nested_stop = t.update([](App& app) { return app.focus_handle().tab_stop(true); });
  change_leaf(nested, [&](CacheLeaf& l) { l.marker = nested_stop; });
  change_leaf(leaf, [&](CacheLeaf& l) {
    l.self_contained_children = {AnyView(nested)};
    l.marker = outer_stop;
  });
  auto shape = [&] {
    FrameShape s;
    in_update([&](Window& window, App&) {
      Frame& frame = window.rendered_frame();
      for (const auto& quad : frame.scene.quads()) s.quads.push_back(quad.bounds);
      for (const zoda::Hitbox& hitbox : frame.hitboxes) s.hitboxes.push_back(hitbox.bounds);
      s.mouse_listeners = frame.mouse_listeners.size();
      std::optional<FocusHandle> stop = frame.tab_stops.next(std::nullopt);
      for (size_t i = 0; stop && i < 4; ++i, stop = frame.tab_stops.next(stop->id())) s.tab_order.push_back(stop->id().as_u64());
      for (auto& [key, cell] : frame.element_states)
        if (key.type == zoda::type_id<int>()) s.marker_states.push_back(*cell.downcast<std::optional<int>>());
      std::sort(s.marker_states.begin(), s.marker_states.end());
    });
    return s;
  };
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  FrameShape rendered = shape();
  EXPECT_EQ(rendered.quads.size(), 3u);
  EXPECT_EQ(rendered.mouse_listeners, 2u);
  EXPECT_EQ(rendered.tab_order.size(), 4u);  // two stops, wrapping around
  EXPECT_EQ(rendered.marker_states, (std::vector<int>{1, 1}));

  EXPECT_EQ(draw(), Strings{});
  FrameShape replayed = shape();
  EXPECT_EQ(replayed, rendered);  // the kept states came along untouched


  // The replayed listeners answer input.
  log.events.clear();
  in_update([](Window& window, App& app) {
    (void)window.dispatch_event(zoda::MouseDownEvent{zoda::MouseButton::Left, {px(12), px(22)}, {}, 1}, app);
  });
  // Bubbling runs against paint order: the leaf's marker is painted after the nested view.
  EXPECT_EQ(log.events, (Strings{"click leaf-marker", "click nested-marker"}));

  in_update([](Window& window, App&) { window.refresh(); });
  EXPECT_EQ(draw(), (Strings{"leaf", "nested"}));
  FrameShape redrawn = shape();
  redrawn.marker_states = rendered.marker_states;  // prepainted once more by the redraw
  EXPECT_EQ(redrawn, rendered);

  // The leaf renders around its self-contained view's replayed output.
  notify(leaf.entity_id());
  EXPECT_EQ(draw(), Strings{"leaf"});
  FrameShape around = shape();
  EXPECT_EQ(around.marker_states, (std::vector<int>{2, 3}));  // only the leaf's marker prepainted again
  around.marker_states = rendered.marker_states;
  EXPECT_EQ(around, rendered);
}

}  // namespace
}  // namespace zoda_window_test
