// The window core's ports over the framework, and the opening of the main window.
#include "src/window/join.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <utility>

#include "src/app_menu/app_menu.h"
#include "src/control/shot.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/root/shell_root.h"
#include "src/bench/bench.h"
#include "src/mods/app_dir.h"
#include "src/mods/look.h"
#include "src/mods/install.h"
#include "src/mods/mod_host.h"
#include "src/mods/module.h"
#include "src/mrc/core.h"
#include "src/place/place.h"
#include "src/sound/sound.h"
#include "src/terminal/grid.h"
#include "src/terminal/scroll.h"
#include "src/terminal/terminal_view.h"
#include "src/window/core_link.h"
#include "src/window/look.h"
#include "src/window/main_window.h"
#include "src/window/pane_size.h"
#include "src/window/update_hooks.h"
#include "src/window/usage.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/async/async.h"
#include "zoda/elements/img.h"
#include "zoda/platform/text_system.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "support/log.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace {

// The UI thread's executors and clock over the framework's.
class FrameworkExecutor final : public Executor {
 public:
  explicit FrameworkExecutor(zoda::AsyncApp app) : app_(std::move(app)) {}

  // Whole milliseconds from the framework's clock; the rest of the nanoseconds is cut off.
  int64_t now_ms() const override { return app_.background_executor().now().nanos / 1'000'000; }
  // `work` runs off the UI thread and `done` on it, strictly afterwards. What `work` wrote can
  // therefore be read in `done` without a lock. Neither is tied to an owner, so callers that may
  // go away must capture weakly.
  void background(std::move_only_function<void()> work, std::move_only_function<void()> done) override {
    zoda::Task<void> running = app_.background_executor().spawn(
        [work = std::move(work)]() mutable -> zoda::Async<void> {
          work();
          co_return;
        });
    app_.foreground_executor()
        .spawn([running = std::move(running), done = std::move(done)]() mutable -> zoda::Async<void> {
          co_await running;
          done();
        })
        .detach();
  }
  void after(int64_t delay_ms, std::move_only_function<void()> task) override {
    // A negative delay is taken as 0, so the task is still run.
    zoda::Task<void> timer = app_.background_executor().timer(zoda::Duration::milliseconds(std::max<int64_t>(delay_ms, 0)));
    app_.foreground_executor()
        .spawn([timer = std::move(timer), task = std::move(task)]() mutable -> zoda::Async<void> {
          co_await timer;
          task();
        })
        .detach();
  }
  void post(std::move_only_function<void()> task) override {
    app_.foreground_executor()
        .spawn([task = std::move(task)]() mutable -> zoda::Async<void> {
          task();
          co_return;
        })
        .detach();
  }
  // Only quitting blocks the UI thread: background work still runs meanwhile.
  bool wait_until(const std::function<bool()>& ready, int64_t timeout_ms) override {
    // Counts its own 5 ms sleeps, not the time `ready` takes. A timeout of 12 ms checks at 0, 5
    // and 10 and once more after the loop, so it can last 15 ms; a timeout of 0 makes a single
    // check.
    for (int64_t waited = 0; waited < timeout_ms; waited += 5) {
      if (ready()) return true;
      ::usleep(5000);
    }
    return ready();
  }

 private:
  zoda::AsyncApp app_;
};

// One terminal view: the entity is made as soon as the application is free, which is at once
// unless an update holds it. Its focus handle is made with the port, so the window core can give
// the pane the keyboard before the entity exists (as it does with a pane that just opened).
class JoinedTerminal final : public TerminalView {
 public:
  // The part of a terminal that queued callbacks refer to. The port owns it and callbacks hold it
  // weakly, so a callback that finds it gone knows that the port is gone. Both members are empty
  // until the entity is made.
  struct Inner {
    std::optional<zoda::Entity<terminal::TerminalView>> entity;
    std::optional<zoda::Subscription> events;
  };

  JoinedTerminal(zoda::AsyncApp app, std::shared_ptr<Joined> joined, zoda::FocusHandle focus)
      : joined_(std::move(joined)), focus_(std::move(focus)), app_(std::move(app)), inner_(std::make_shared<Inner>()) {}
  ~JoinedTerminal() override {
    // The map is keyed by this object's bare address, so the entry must go before the object does.
    // The view itself is still held by `inner_`, which is why the channel can be read next.
    joined_->terminal_views.erase(this);
    // Tells the core that nobody shows this terminal any more. A view that was never made, or has
    // no open channel, has nothing to detach.
    if (std::optional<uint32_t> open = channel())
      if (std::shared_ptr<mrc::Core> core = grid_core()) core->detach(*open);
  }

  std::shared_ptr<Inner> inner() const { return inner_; }

  std::optional<uint32_t> channel() const override {
    const terminal::TerminalView* v = view();
    // Until the entity exists every state question gets a neutral answer: no channel, an empty
    // title, not ended, not lost, not drawn.
    if (!v) return std::nullopt;
    return v->grid->borrow()->channel;
  }
  // The program's title; empty while the pane shows the address in its place.
  std::string title() const override {
    const terminal::TerminalView* v = view();
    return v && v->titled ? v->title : std::string();
  }
  // Comes from the handle made with the port, so the id is the same before and after the entity
  // exists.
  FocusId own_focus() const override { return focus_.id().as_u64(); }
  const zoda::FocusHandle& focus_handle() const { return focus_; }
  // This port never names a focus for a search field, so comparisons with it in the focus code
  // don't match.
  std::optional<FocusId> find_field() const override { return std::nullopt; }
  void tell(std::string, bool right_click_to_program) override {
    if (terminal::TerminalView* v = view()) v->right_click_to_program = right_click_to_program;
  }
  std::optional<std::string> end_reason() const override {
    const terminal::TerminalView* v = view();
    return v ? v->ended : std::nullopt;
  }
  bool lost() const override {
    const terminal::TerminalView* v = view();
    return v && v->lost;
  }
  bool drawn_in_latest_frame() const override {
    const terminal::TerminalView* v = view();
    // The view notes the number of the frame it was last drawn in; if that equals the current
    // number, it is on screen.
    return v && v->shown_frame == terminal::FRAME;
  }
  // The commands act on the view once the application is free. Whether there is a selection to
  // copy is known now.
  bool copy() override {
    const terminal::TerminalView* v = view();
    if (!v || !v->grid->borrow()->vt->selection_text()) return false;
    with_view([](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context& cx) { (void)tv.copy(cx.app()); });
    return true;
  }
  void clear_selection() override {
    with_view([](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context& cx) {
      tv.grid->borrow_mut()->vt->clear_selection();
      cx.notify();
    });
  }
  void paste() override {
    with_view([](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context& cx) { tv.paste(cx); });
  }
  void paste_image() override {
    with_view([](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context& cx) { tv.paste_image(cx); });
  }
  void open_search() override {
    with_view([](terminal::TerminalView& tv, zoda::Window* window, terminal::TerminalView::Context& cx) {
      // Opening the search needs a window to work in. Without one the command does nothing.
      if (window) tv.open_search(*window, cx);
    });
  }
  void hidden() override {
    with_view([](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context&) { tv.forget_frame(); });
  }
  void end(std::string why) override {
    with_view([why = std::move(why)](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context& cx) mutable {
      tv.end_here(std::move(why), cx);
    });
  }
  // Through the connection in use now: after a reconnection the window hands it over before it
  // reattaches its views.
  void reattach() override {
    // The connection is taken now and travels with the queued command, so a later change of
    // `joined_->core` doesn't alter this reattachment.
    std::shared_ptr<mrc::Core> core = joined_->core;
    if (!core) return;
    with_view([core = std::move(core)](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context& cx) {
      tv.reattach(core, cx);
    });
  }
  void scroll_history(const ScrollTarget& target) override {
    // Translated before queuing, because `target` is only a reference and may be gone when the
    // command runs. Any kind without a case of its own ends up at the bottom.
    const terminal::ScrollTarget to{[&]() -> decltype(terminal::ScrollTarget::to) {
      switch (target.kind) {
        case ScrollTarget::Kind::Lines: return terminal::ScrollTarget::Lines{target.lines};
        case ScrollTarget::Kind::Pages: return terminal::ScrollTarget::Pages{target.pages};
        case ScrollTarget::Kind::Top: return terminal::ScrollTarget::Top{};
        case ScrollTarget::Kind::Bottom: break;
      }
      return terminal::ScrollTarget::Bottom{};
    }()};
    with_view([to](terminal::TerminalView& tv, zoda::Window*, terminal::TerminalView::Context& cx) {
      tv.scroll_history(to, cx);
    });
  }
  // A new look reaches terminals that are not shown too, and their programs learn the colours.
  void refresh_theme(uint32_t cell_width, uint32_t cell_height) override {
    // Acts on the grid directly rather than through the queue, so callers see the new look at
    // once. A view not yet made is skipped.
    if (terminal::TerminalView* v = view()) v->grid->borrow_mut()->refresh_theme(vt::theme(), cell_width, cell_height);
  }
  std::pair<float, float> device_cell() const override {
    const terminal::TerminalView* v = view();
    // Before the view exists a cell counts as 1 by 1, which keeps callers that divide by it away
    // from zero.
    if (!v) return {1, 1};
    const terminal::CellPx px = v->grid->borrow()->device_cell();
    return {float(px.width), float(px.height)};
  }
  // A terminal of a tab that is not shown takes the size it will be shown at.
  void fit(GridSize size, float cell_width, float cell_height, float scale) override {
    if (terminal::TerminalView* v = view()) v->grid->borrow_mut()->fit(size.cols, size.rows, cell_width, cell_height, scale);
  }

  std::shared_ptr<Joined> joined_;

 private:
  zoda::FocusHandle focus_;
  zoda::AsyncApp app_;
  // Runs `act` on the view's entity inside the main window (none before it opened) once the
  // application is free; nothing when the view is gone by then.
  void with_view(std::function<void(terminal::TerminalView&, zoda::Window*, terminal::TerminalView::Context&)> act) {
    // The port may be destroyed while the command waits, so only `Inner` is captured, and weakly.
    // `joined` is shared because the window may be bound by the time the command runs.
    app_.update_when_free([inner = std::weak_ptr<Inner>(inner_), joined = joined_, act = std::move(act)](zoda::App& app) {
      std::shared_ptr<Inner> alive = inner.lock();
      if (!alive || !alive->entity) return;
      // The copied handle keeps the entity alive while `act` runs, even if `act` leads to the port
      // being dropped.
      const zoda::Entity<terminal::TerminalView> entity = *alive->entity;
      auto in_window = [&](zoda::Window* window, zoda::App& inner_app) {
        inner_app.update_entity(entity, [&](terminal::TerminalView& tv, terminal::TerminalView::Context& cx) {
          act(tv, window, cx);
        });
      };
      // Tried inside the main window first. If none is bound yet, or it can't be updated, `act`
      // still runs but with a null window, so every command must be ready for null.
      if (!joined->window || !app.update_window(*joined->window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner_app) {
            in_window(&w, inner_app);
          }))
        in_window(nullptr, app);
    });
  }
  // The view's state, read between updates: the application keeps entity values in place.
  terminal::TerminalView* view() const { return peeked_; }
  std::shared_ptr<mrc::Core> grid_core() const {
    // The connection the grid is attached through, which after a reconnection can differ from the
    // shared one until the view is reattached.
    const terminal::TerminalView* v = view();
    return v ? v->grid->borrow()->core : nullptr;
  }

 public:
  // Borrowed from the entity and set by `attach` in the same callback that stores the entity. It
  // stays good only as long as `Inner` holds that entity.
  terminal::TerminalView* peeked_ = nullptr;

 private:
  std::shared_ptr<Inner> inner_;
};

}  // namespace

// `join_main` calls this twice: first with an empty core, so that the window can be reached while
// the core is being built, then with the finished core. The handle also goes into `joined_`, where
// the terminals look for it.
void FrameworkUi::bind(zoda::AnyWindowHandle window, zoda::WeakEntity<MainWindow> view, std::weak_ptr<AppWindow> core) {
  window_ = window;
  joined_->window = window;
  view_ = std::move(view);
  core_ = std::move(core);
}

void FrameworkUi::redraw() {
  // The view is captured weakly, so a redraw still queued when the window goes does nothing.
  app_.update_when_free([view = view_](zoda::App& app) {
    if (auto entity = view.upgrade()) app.notify(entity->entity_id());
  });
}

// Makes a focus that belongs to no terminal. The stored handle is what `focus_element` later finds
// by this id; an id without one could not be given the keyboard.
FocusId FrameworkUi::new_focus() {
  zoda::FocusHandle handle = zoda::FocusHandle::make(focus_map_);
  const FocusId id = handle.id().as_u64();
  joined_->focus_handles.emplace(id, std::move(handle));
  return id;
}

// Must run inside a window update. It looks among the handles made by `new_focus` first and then
// among the terminals, and answers false for an unknown id, such as that of a terminal whose
// entity isn't made yet.
bool focus_element(const Joined& joined, FocusId target, zoda::Window& window, zoda::App& app) {
  if (auto handle = joined.focus_handles.find(target); handle != joined.focus_handles.end()) {
    handle->second.focus(window, app);
    return true;
  }
  for (const auto& [port, view] : joined.terminal_views)
    if (port->own_focus() == target)
      if (auto entity = view.downcast<terminal::TerminalView>()) {
        entity->read(app).focus.focus(window, app);
        return true;
      }
  return false;
}

void FrameworkUi::focus(FocusId target) {
  if (!window_) return;
  // Marks the request as under way until its update has run. After focus(5) and then focus(9), the
  // first callback finds 9 and leaves the mark; the second clears it.
  joined_->focusing = target;
  app_.update_when_free([window = *window_, joined = joined_, target](zoda::App& app) {
    (void)app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      (void)focus_element(*joined, target, w, inner);
    });
    // A later request is still on its way.
    if (joined->focusing == target) joined->focusing = 0;
  });
}

void FrameworkUi::window_command(std::string_view name) {
  if (!window_) return;
  // The name is copied, since the caller's view of it may not last until the command runs.
  app_.update_when_free([window = *window_, view = view_, name = std::string(name)](zoda::App& app) {
    (void)app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      if (auto entity = view.upgrade())
        inner.update_entity(*entity, [&](MainWindow& self, MainWindow::Context&) { mirvo_app::window::window_command(self, name, w, inner); });
    });
  });
}

std::optional<GridSize> FrameworkUi::initial_size(const layout::Node& tree, std::string_view pane) const {
  std::shared_ptr<AppWindow> core = core_.lock();
  // The core is held weakly because it holds this object through its ports; a strong pointer back
  // would keep both alive for good.
  if (!core) return std::nullopt;
  // Measures with the cell size last noted in `joined_`, so that must be set before a pane is
  // sized.
  return window::initial_size(*core, tree, pane, joined_->cell_width, joined_->cell_height);
}

std::optional<std::pair<float, float>> FrameworkUi::context_area() const {
  std::shared_ptr<AppWindow> core = core_.lock();
  if (!core) return std::nullopt;
  std::optional<ContextArea> area = window::context_area(*core);
  if (!area) return std::nullopt;
  return std::pair{area->width, area->height};
}

std::optional<GridSize> FrameworkUi::displayed_size(const layout::Node& shown, size_t panes, std::string_view pane,
                                                    const std::set<std::string>& focus_path) const {
  std::shared_ptr<AppWindow> core = core_.lock();
  if (!core) return std::nullopt;
  return window::displayed_size(*core, shown, panes, pane, focus_path, joined_->cell_width, joined_->cell_height);
}

support::json::Value FrameworkUi::describe() const {
  std::shared_ptr<AppWindow> core = core_.lock();
  if (!core) return {};
  return window_json(*core, joined_->maximized, joined_->fullscreen);
}

void FrameworkUi::forget_file(std::string_view path) {
  app_.update_when_free([window = window_, path = std::string(path)](zoda::App& app) {
    using zoda::element::img::ImageAssetLoader;
    const zoda::Resource source = zoda::Resource::path(path);
    std::shared_ptr<const zoda::RenderImage> image;
    // There are two questions here: whether the file was ever loaded, and whether the loading
    // worked. Only a picture that passes both is kept.
    if (std::optional<zoda::element::img::ImageResult> cached = app.cached_asset<ImageAssetLoader>(source);
        cached && *cached)
      image = **cached;
    // Comes after the picture was fetched from the cache; the other way round there would be
    // nothing left to hand to `drop_image`.
    app.remove_asset<ImageAssetLoader>(source);
    // Inside the window both its picture and the drawing kept for an SVG of this path are dropped.
    // Without a usable window the picture is still dropped, with no window named.
    const bool in_window = window && app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      if (image) inner.drop_image(image, &w);
      w.invalidate_svg(zoda::SharedString(path));
    });
    if (!in_window && image) app.drop_image(image, nullptr);
  });
}

void FrameworkUi::raise() {
  if (!window_) return;
  app_.update_when_free([window = *window_](zoda::App& app) {
    // The application comes to the front first, then its window.
    app.activate(true);
    (void)app.update_window(window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.activate_window(); });
  });
}

void FrameworkUi::open_urls(std::vector<std::string> urls) {
  // Platform callbacks run with the application free, as when the system calls them.
  app_.update_when_free([urls = std::move(urls)](zoda::App& app) mutable {
    app.platform().deliver_open_urls(std::move(urls));
  });
}

// Unlike the other commands this one isn't queued, because the caller waits for the result. The
// frame source lives on the stack and borrows `app_`, so it must not be kept after the call.
std::expected<void, std::string> FrameworkUi::shot(std::string_view path) {
  // The frame the window presented last, as the renderer holds it.
  class PresentedFrame final : public control::FrameSource {
   public:
    PresentedFrame(const zoda::AsyncApp& app, std::optional<zoda::AnyWindowHandle> window)
        : app_(app), window_(std::move(window)) {}
    std::expected<control::RgbaImage, std::string> render_to_image() override {
      if (!window_) return std::unexpected(std::string("no window frame has been rendered yet"));
      auto image = app_.update_window(
          *window_, [](zoda::AnyView, zoda::Window& w, zoda::App&) { return w.render_to_image(); });
      // Two failures are told apart: here the window could not be reached, and on the next line it
      // was reached but gave no picture.
      if (!image) return std::unexpected(image.error().to_string());
      if (!*image) return std::unexpected(image->error().to_string());
      zoda::RgbaImage& frame = **image;
      return control::RgbaImage{frame.width, frame.height, std::move(frame.pixels)};
    }

   private:
    const zoda::AsyncApp& app_;
    std::optional<zoda::AnyWindowHandle> window_;
  };
  PresentedFrame frame(app_, window_);
  return control::save_shot(frame, path);
}

FrameworkTerminals::FrameworkTerminals(zoda::AsyncApp app, std::shared_ptr<mrc::Core> core,
                                       std::shared_ptr<zoda::window::FocusMap> focus_map, std::shared_ptr<Joined> joined)
    : app_(std::move(app)), focus_map_(std::move(focus_map)), joined_(std::move(joined)) {
  // The connection is kept in the shared state, not in this object, so that terminals already open
  // find a new one when they reattach.
  joined_->core = std::move(core);
}

FrameworkTerminals::~FrameworkTerminals() = default;

// Makes a terminal's screen ahead of time, so a lack of one shows before anything depends on it.
// The size is raised to at least 2 columns and 1 row; 0 by 0 becomes 2 by 1. A second reservation
// for the same address replaces the first.
bool FrameworkTerminals::reserve(std::string_view address, uint16_t cols, uint16_t rows) {
  std::unique_ptr<vt::Vt> screen = vt::Vt::make(std::max<uint16_t>(cols, 2), std::max<uint16_t>(rows, 1));
  if (!screen) return false;
  reserved_.insert_or_assign(std::string(address), std::move(screen));
  return true;
}

void FrameworkTerminals::drop_reserved() { reserved_.clear(); }

support::json::Value FrameworkTerminals::initial_display() const {
  return terminal::initial_display({joined_->cell_width, joined_->cell_height}, joined_->scale);
}

// Returns the port at once and queues the making of its view. The port can be focused straight
// away, while its channel, title and size come with the entity. `events` is called on the UI
// thread.
std::unique_ptr<TerminalView> FrameworkTerminals::attach(std::string_view address, uint16_t cols, uint16_t rows,
                                                         std::function<void(const TerminalEvent&)> events) {
  // The screen is made here, on the UI thread, so a view that cannot have one is never made.
  cols = std::max<uint16_t>(cols, 2);
  rows = std::max<uint16_t>(rows, 1);
  std::unique_ptr<vt::Vt> screen;
  // A reserved screen is used up by the first attachment to its address. It is resized only if the
  // size asked for has changed since.
  if (auto made = reserved_.find(address); made != reserved_.end()) {
    screen = std::move(made->second);
    reserved_.erase(made);
    if (screen->cols != cols || screen->rows != rows) screen->resize(cols, rows, 1, 1);
  } else {
    screen = vt::Vt::make(cols, rows);
  }
  // Null is the one sign of failure here, so callers have to check for it.
  if (!screen) {
    MIRVO_ERROR("mirvo_app::window", "cannot show terminal {}: {}", address, terminal::no_emulator);
    return nullptr;
  }
  auto port = std::make_unique<JoinedTerminal>(app_, joined_, zoda::FocusHandle::make(focus_map_));
  // The callback may use this bare pointer only after locking `inner`: the port owns that object,
  // so a successful lock shows that the port still exists.
  JoinedTerminal* raw = port.get();
  std::weak_ptr<JoinedTerminal::Inner> inner = port->inner();
  // The screen can't be copied, so it is wrapped in a shared pointer, which lets the callback
  // itself be copied. The connection is the one in use now, not the one at the time the callback
  // runs.
  app_.update_when_free([inner, raw, joined = joined_, core = joined_->core, address = std::string(address),
                         screen = std::make_shared<std::unique_ptr<vt::Vt>>(std::move(screen)), focus = port->focus_handle(),
                         events = std::move(events)](zoda::App& app) mutable {
    std::shared_ptr<JoinedTerminal::Inner> alive = inner.lock();
    if (!alive) return;  // the window let go of the view before it was made
    zoda::Entity<terminal::TerminalView> entity = app.new_entity<terminal::TerminalView>([&](terminal::TerminalView::Context& cx) {
      return terminal::TerminalView::attach(core, address, std::move(*screen), cx, std::move(focus));
    });
    // `read` gives a constant reference, but the port sets fields on the view and changes its
    // grid, hence the cast.
    raw->peeked_ = const_cast<terminal::TerminalView*>(&entity.read(app));
    // Kept in `Inner`, so the subscription goes together with the port.
    alive->events.emplace(app.subscribe<terminal::TerminalEvent>(
        entity, [events](zoda::Entity<terminal::TerminalView>, const terminal::TerminalEvent& event, zoda::App&) {
          TerminalEvent told;
          // Translates the view's event into the window's own type, so the window core needs to
          // know nothing of the framework. Positions become plain numbers and a peek carries its
          // address.
          if (std::holds_alternative<terminal::TerminalEvent::Ended>(event.event)) told.kind = TerminalEvent::Kind::Ended;
          else if (const auto* menu = std::get_if<terminal::TerminalEvent::Menu>(&event.event)) {
            told.kind = TerminalEvent::Kind::RightClick;
            told.x = menu->at.x.value;
            told.y = menu->at.y.value;
          } else if (const auto* peek = std::get_if<terminal::TerminalEvent::Peek>(&event.event)) {
            told.kind = TerminalEvent::Kind::Peek;
            told.address = peek->address;
          }
          if (events) events(told);
        }));
    // Entered under the port's address for `focus_element`; the port's destructor takes it out
    // again.
    joined->terminal_views.insert_or_assign(raw, zoda::AnyView(entity));
    // Comes last because the local handle is moved away. From here on queued commands find an
    // entity to act on.
    alive->entity = std::move(entity);
  });
  return port;
}

// Takes over a new connection without touching the open views, which move to it in `reattach`. A
// link of another type is ignored and the old connection stays.
void FrameworkTerminals::use_core(std::shared_ptr<const CoreLink> core) {
  if (auto* connection = dynamic_cast<const CoreConnection*>(core.get()))
    joined_->core = std::const_pointer_cast<mrc::Core>(connection->core());
}

bool dark_appearance(zoda::platform::WindowAppearance look) {
  return look == zoda::platform::WindowAppearance::Dark || look == zoda::platform::WindowAppearance::VibrantDark;
}

std::string main_app_id() {
  const char* value = std::getenv("MIRVO_APP_ID");
  // An unset, empty or non-UTF-8 value falls back to the standard id.
  if (!value || !*value || !support::text::is_utf8(value)) return "mirvo-app";
  return value;
}

// The window's root is either the shell around the main view or the main view itself; both lead to
// the same entity. Empty for any other root.
std::optional<zoda::Entity<MainWindow>> main_view(const zoda::AnyView& root, const zoda::App& app) {
  if (std::optional<zoda::Entity<MainRoot>> shell = root.downcast<MainRoot>()) return shell->read(app).view().downcast<MainWindow>();
  return root.downcast<MainWindow>();
}

zoda::Entity<MainRoot> main_root(zoda::Entity<MainWindow> view, zoda::Window& window, zoda::App& app) {
  return app.new_entity<MainRoot>(
      [&](MainRoot::Context& cx) { return MainRoot(zoda::AnyView(std::move(view)), window, cx); });
}

// Opens the window with no window core behind it; `join_main` attaches one later. Splitting the
// two lets the window show before the core has answered.
MainWindowHandle open_main_window(zoda::App& app) {
  auto placement = std::make_shared<place::Keeper>();
  const place::Initial initial = place::initial(app);
  zoda::WindowOptions options;
  // The saved state is carried over by its number, so the two enumerations must keep the same
  // values in the same order.
  options.window_bounds = zoda::platform::WindowBounds{zoda::platform::WindowBounds::Kind(uint8_t(initial.state)),
                                                       initial.bounds};
  options.display_id = initial.display;
  options.title = "Mirvo";
  options.app_id = main_app_id();
  // Until the first frame the window shows the theme's background, never an unpainted one.
  const zoda::Rgba background = color_of("background").to_rgb();
  // Turns 0 to 1 into 0 to 255, clamped and rounded: 0.5 gives 127.5 and so 128. Red 1, green 0.5
  // and blue 0 pack into 0xFF8000.
  const auto channel = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  options.background_rgb = channel(background.r) << 16 | channel(background.g) << 8 | channel(background.b);
  auto opened = app.open_window<MainRoot>(std::move(options), [&](zoda::Window& w, zoda::App& inner) {
    zoda::Entity<MainWindow> view = inner.new_entity<MainWindow>([&](MainWindow::Context& cx) {
      // The view starts without a core but with the placement keeper, which `join_main` later
      // reads back from it for the window core's hooks.
      MainWindow made{nullptr, cx.app().focus_handle()};
      made.placement = placement;
      return made;
    });
    return main_root(std::move(view), w, inner);
  });
  // There is nothing to fall back on without a window, so the application ends here with the
  // reason.
  if (!opened) zoda::fatal("cannot open the Mirvo window: " + opened.error().to_string());
  support::log::startup_step("window and renderer made");
  (void)app.update_window(*opened, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
    // Every move or resize is noted; the place is written once a burst of them has settled.
    std::move(w.observe_bounds([placement](zoda::Window& moved, zoda::App& cx) {
      placement->bounds_changed(moved, cx);
      return true;
    })).detach();
    // Closing the window hides the application: the window and its terminals stay, and the next
    // start of the application brings them back.
    w.on_window_should_close(inner, [](zoda::Window&, zoda::App& cx) {
      cx.hide();
      return false;
    });
  });
  app.activate(true);
  return *opened;
}

std::expected<void, std::string> FrameworkFonts::add_fonts(std::vector<std::vector<uint8_t>> files) {
  std::vector<zoda::text_system::FontData> data;
  // The text system takes over the bytes, since files read at run time have no storage that lasts,
  // unlike the compiled-in fonts.
  for (std::vector<uint8_t>& file : files) data.push_back(zoda::text_system::FontData::owned(std::move(file)));
  auto added = fonts_.add_fonts(std::move(data));
  if (!added) return std::unexpected(added.error().to_string());
  return {};
}

std::vector<std::string> FrameworkFonts::all_font_names() { return fonts_.all_font_names(); }

namespace {

// The window's script runtime and what the mods' module reads of the window: its world, the
// status hooks and the layout names.
void join_mods(Ports& ports, Joined& joined, std::shared_ptr<std::weak_ptr<AppWindow>> core, zoda::App& app) {
  // Made before the runtime is tried, because the module host below reads the world even when mods
  // are off.
  ports.world = std::make_shared<mods::World>();
  auto runtime = rizi_vivuz::engine::quickjs::ShellRuntime::new_runtime(app);
  if (runtime) {
    auto host = std::make_shared<mods::ModHost>(app.to_async(), std::move(*runtime), ports.world);
    // Held twice on purpose: `joined` is used to bind the host to the window, while
    // `ports.runtime` is what the window core works with.
    joined.mods = host;
    ports.runtime = host;
    // 1 s and 500,000 ns give 1,000,500 microseconds.
    auto micros = [](rizi_vivuz::metrics::Duration d) { return d.seconds * 1'000'000 + d.nanoseconds / 1000; };
    ports.hooks.copy_metrics = [host, micros] {
      const rizi_vivuz::metrics::Report report = host->metrics();
      // The counters don't depend on each other, so the relaxed order is enough.
      bench::SCRIPT_RENDERS.store(report.script_renders, std::memory_order_relaxed);
      bench::SCRIPT_US.store(micros(report.script_render), std::memory_order_relaxed);
      bench::MATERIALIZE.store(report.materializations, std::memory_order_relaxed);
      bench::MATERIALIZE_US.store(micros(report.materialize), std::memory_order_relaxed);
    };
  } else {
    MIRVO_WARN("mirvo_app::window", "mods are off: {}", runtime.error().detailed());
  }
  // Copied out because `ports` is moved into the window core later; a callback that referred to
  // `ports` would then read an emptied object.
  std::shared_ptr<Executor> executor = ports.executor;
  // These callbacks can be asked before the window core exists and after it is gone. They look it
  // up on every call and answer with an unknown status, an empty value or no names when there is
  // none.
  mods::set_module_host({
      .world = ports.world,
      // The hooks as the window holds them when asked: the subsystems behind them fill them later.
      .update_status = [core] {
        std::shared_ptr<AppWindow> alive = core->lock();
        if (alive && alive->ports.hooks.update_status) return alive->ports.hooks.update_status();
        return mods::unknown_update_status();
      },
      .usage_status = [core] {
        std::shared_ptr<AppWindow> alive = core->lock();
        if (alive && alive->ports.hooks.usage_status) return alive->ports.hooks.usage_status();
        return support::json::Value();
      },
      .present_update_notes = [core](const std::vector<std::string>& versions) {
        std::shared_ptr<AppWindow> alive = core->lock();
        if (alive && alive->ports.hooks.present_update_notes) alive->ports.hooks.present_update_notes(versions);
      },
      .layouts = [core] {
        std::shared_ptr<AppWindow> alive = core->lock();
        return alive ? alive->layout_names() : std::vector<std::string>{};
      },
      .now_ms = [executor] { return executor->now_ms(); },
      .foreground = nullptr,
  });
}

}  // namespace

// Puts the window core behind an open window. The order matters: the cell size is noted, the ports
// are filled, the mods are bound, and only then is the core made and attached to the view. The
// result is null if the window can no longer be updated at that last step.
std::shared_ptr<AppWindow> join_main(MainWindowHandle window, std::shared_ptr<mrc::Core> core,
                                     std::optional<mods::RequestReceiver> requests, zoda::App& app,
                                     std::shared_ptr<mods::SharedStore> shared, const PlatformHooks& platform) {
  support::log::startup_step("core joining the window");
  std::shared_ptr<Joined> joined;
  std::shared_ptr<place::Keeper> placement;
  // Fetches what the view already holds and measures its cell. The result tells whether the window
  // still exists, and the lambda reads `window` by reference so that it can be run again on a new
  // one.
  auto shared_parts = [&] {
    return app.update_window(window, [&](zoda::AnyView root, zoda::Window& w, zoda::App& inner) {
      const MainWindow& view = main_view(root, inner)->read(inner);
      joined = view.joined;
      placement = view.placement;
      // The terminals started before the window's first frame are told its own cell, not a
      // default: their programs and the core's screen size pictures and move the cursor by it.
      if (joined) {
        const terminal::CellSize cell = terminal::cell_size(w);
        joined->cell_width = cell.width;
        joined->cell_height = cell.height;
        joined->scale = w.scale_factor();
      }
    });
  };
  // A window taken down before its core answered (its X window destroyed) is opened anew.
  if (!shared_parts()) {
    // Tried once only. If the new window goes as well, the application ends rather than opening
    // windows without end.
    window = open_main_window(app);
    if (!shared_parts()) zoda::fatal("cannot open the Mirvo window: it went at once");
  }

  zoda::AsyncApp async = app.to_async();
  auto ui = std::make_shared<FrameworkUi>(async, app.focus_map(), joined);
  Ports ports;
  // The core sees the connection only through this link, while the terminals below get the
  // connection itself.
  ports.core = std::make_shared<CoreConnection>(core);
  ports.executor = std::make_shared<FrameworkExecutor>(async);
  ports.views = std::make_shared<FrameworkTerminals>(async, core, app.focus_map(), joined);
  ports.ui = ui;
  ports.shared = std::move(shared);
  if (requests) ports.requests.emplace(std::move(*requests));
  ports.home = mods::app_dir();
  // Used for a new connection; the failure is handed back as text, so the caller decides whether
  // to try again.
  ports.connect = []() -> std::expected<std::shared_ptr<const CoreLink>, std::string> {
    auto connected = mrc::Core::connect();
    if (!connected) return std::unexpected(connected.error().detailed());
    return std::make_shared<CoreConnection>(std::move(*connected));
  };
  // The look: fonts dropped into the home folder since the last look are registered, and what is
  // drawn with fonts is drawn again; how Alt acts reaches the platform's key handling.
  ports.hooks.load_fonts = [text_system = app.text_system()] {
    // A thin adapter made for each call; the captured text system is what lasts.
    FrameworkFonts fonts(*text_system);
    return settings::load_home_fonts(fonts);
  };
  ports.hooks.note_fonts = [ui] { ui->redraw(); };
  ports.hooks.option_as_alt = platform.option_as_alt;
  ports.hooks.trim_memory = platform.trim_memory;
  // Attention sounds; the window asks only when the settings allow them.
  ports.hooks.play = [](std::string_view name) { sound::play(name); };
  // The captured pointer keeps the placement keeper alive as long as the hook is.
  ports.hooks.save_placement = [placement] { placement->save(); };
  ports.hooks.retry_placement = [] { return place::retry(); };
  ports.hooks.take_sync_notes = [] { return mods::take_sync_notes(); };
  usage_hooks(ports.hooks);
  // Queued until the application is free, because the window core can ask for it in the middle of
  // an update.
  ports.hooks.apply_theme = [async] { async.update_when_free([](zoda::App& inner) { mods::apply_theme(inner); }); };
  ports.hooks.note_fonts = [async] { async.update_when_free([](zoda::App& inner) { mods::note_fonts(inner); }); };
  fill_update_hooks(ports.hooks);
  ports.hooks.quit = [async] { async.update_when_free([](zoda::App& inner) { inner.quit(); }); };
  ports.hooks.menu_action = [async](std::string_view command) {
    async.update_when_free([name = std::string(command)](zoda::App& inner) {
      // A name without a menu action gives an empty action and nothing is dispatched.
      if (zoda::BoxedAction action = app_menu::action(name)) inner.dispatch_action(*action);
    });
  };

  // The layout names the mods read come from the window core, made below.
  auto core_for_mods = std::make_shared<std::weak_ptr<AppWindow>>();
  join_mods(ports, *joined, core_for_mods, app);
  // Bound before the window core exists: building it loads the layout's mods.
  if (joined->mods)
    joined->mods->bind(window, [core_for_mods](uint64_t view, std::string error) {
      // A failure reported before the core exists finds nobody to tell and is dropped.
      if (std::shared_ptr<AppWindow> alive = core_for_mods->lock()) alive->mod_failed(view, std::move(error));
    });

  std::shared_ptr<AppWindow> window_core;
  (void)app.update_window(window, [&](zoda::AnyView root, zoda::Window& w, zoda::App& inner) {
    auto entity = *main_view(root, inner);
    // Without this first binding, focus requests made while the core is being built would be lost,
    // as they do nothing without a window.
    ui->bind(window, entity.downgrade(), {});
    // The size and scale are noted before the core is made, so that it can measure panes from the
    // start.
    joined->width = w.viewport_size().width.value;
    joined->height = w.viewport_size().height.value;
    joined->scale = w.scale_factor();
    // The look is composed for the window's appearance from the start: its first frames with the
    // core show the colours it keeps.
    joined->dark = dark_appearance(w.appearance());
    // `ports` is moved from here on and must not be used again; what is needed later was copied
    // out before.
    window_core = AppWindow::create(std::move(ports));
    *core_for_mods = window_core;
    support::log::startup_step("window state built");
    ui->bind(window, entity.downgrade(), window_core);
    inner.update_entity(entity, [&](MainWindow& view, MainWindow::Context& cx) {
      // Attached only after the second binding, so the view meets a core that the UI port can
      // already reach.
      view.attach(window_core, w, cx);
      cx.notify();
    });
  });
  return window_core;
}

// The plain way in for a caller that has a connection but no window yet: it opens the window and
// joins it in one go.
std::shared_ptr<AppWindow> open_main(std::shared_ptr<mrc::Core> core, std::optional<mods::RequestReceiver> requests,
                                     zoda::App& app, std::shared_ptr<mods::SharedStore> shared,
                                     const PlatformHooks& platform) {
  return join_main(open_main_window(app), std::move(core), std::move(requests), app, std::move(shared), platform);
}

}  // namespace mirvo_app::window
