#include "zoda_test/element_conformance.h"

#include "zoda/inspector/conditional.h"
#include "zoda_test/draws_nothing.h"

namespace zoda_test::element_conformance {

namespace {
struct ElementWindowRoot : DrawsNothing<ElementWindowRoot> {};
}  // namespace

void ElementWindow::begin_frame(Window& window, App& app, const FrameOptions& options) {
  window.begin_element_frame(options.a11y, app);
  std::optional<zoda::AnyEntity> inspector;
  using zoda::inspector::Inspector;
  if (options.inspector)
    inspector = app.new_entity<Inspector>([](zoda::Context<Inspector>&) { return Inspector{}; }).into_any();
  window.set_inspector(std::move(inspector));
}

ElementWindow::ElementWindow(float scale_factor, zoda::Size<zoda::Pixels> size) {
  handle_ = app_.open_window<ElementWindowRoot>([](Window&, App& app) {
    return app.new_entity<ElementWindowRoot>([](zoda::Context<ElementWindowRoot>&) { return ElementWindowRoot{}; });
  });
  app_.platform_window(handle_).simulate_resize(size, scale_factor);
  app_.update([&](App& app) {
    (void)app.update_window(handle_, [](zoda::AnyView, Window& window, App& app) { window.bounds_changed(app); });
  });
}

ElementWindow::~ElementWindow() = default;

namespace detail {

Brackets brackets(Window& window) {
  Brackets b;
  b.ids.assign(window.element_id_stack().begin(), window.element_id_stack().end());
  b.dispatch_node = window.next_frame_dispatch_tree().active_node_index();
  b.a11y_open = window.a11y().builder().open_count();
  b.offset = window.element_offset();
  return b;
}

void check_phase_misuse(ElementWindow& w, zoda::FnRef<zoda::AnyElement()> make) {
  const zoda::AvailableSize space{zoda::AvailableSpace::definite(zoda::px(400)),
                                  zoda::AvailableSpace::definite(zoda::px(300))};
  w.frame([&](Window& window, App& app) {
    zoda::AnyElement fresh = make();
    EXPECT_FATAL(fresh.paint(window, app), "must call prepaint before paint");
    zoda::AnyElement unrequested = make();
    EXPECT_FATAL((void)unrequested.prepaint(window, app), "must call request_layout before prepaint");
    zoda::AnyElement twice = make();
    (void)twice.request_layout(window, app);
    EXPECT_FATAL((void)twice.request_layout(window, app), "must call request_layout only once");
    zoda::AnyElement painted = make();
    (void)painted.prepaint_as_root({}, space, window, app);
    EXPECT_FATAL((void)painted.prepaint(window, app), "must call request_layout before prepaint");
    zoda::AnyElement measured = make();
    (void)measured.prepaint_as_root({}, space, window, app);
    EXPECT_FATAL((void)measured.layout_as_root(space, window, app), "cannot measure after painting");
    zoda::AnyElement done = make();
    (void)done.prepaint_as_root({}, space, window, app);
    done.paint(window, app);
    EXPECT_FATAL((void)done.request_layout(window, app), "must call request_layout only once");
    zoda::AnyElement painted_twice = make();
    (void)painted_twice.prepaint_as_root({}, space, window, app);
    painted_twice.paint(window, app);
    EXPECT_FATAL(painted_twice.paint(window, app), "must call prepaint before paint");
    EXPECT_TRUE(window.element_id_stack().empty()) << "a refused operation left an id on the stack";
  });
}

}  // namespace detail

}  // namespace zoda_test::element_conformance
