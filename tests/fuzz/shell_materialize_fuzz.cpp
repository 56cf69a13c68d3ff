// Descriptions built from bytes (nodes of every kind, operations with arbitrary values, handlers,
// actions, state styles, slots and children; texts are UTF-8, as scripts' always are),
// materialized in a window of the headless test platform, drawn, and given a few pointer and key
// events; then the same description as a trial. Nothing
// crashes, and after every root the fade is back to one, the trial flag clear and no error frame
// left behind.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_bytes.h"
#include "kit/base/init.h"
#include "kit/shell/app/application.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/style/param_style.h"
#include "support/log.h"
#include "support/text.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace spec = rizi_vivuz::spec;
namespace mz = rizi_vivuz::materialize;
using rizi_vivuz::value::Bridged;

void check(bool ok) {
  if (!ok) std::abort();
}

// Names are paired with arguments drawn separately, so a behavior meets counts and types of values
// it does not expect.
constexpr const char* BEHAVIORS[] = {
    "open", "tab_stop", "disabled", "selected", "checked", "controls_right", "overflow_x_scroll", "overflow_y_scroll",
    "overflow_scroll", "overflow_scrollbar", "overflow_x_scrollbar", "overflow_y_scrollbar", "id", "tooltip",
    "key_context", "href", "axis", "mode", "mouse_button", "anchor", "role", "value", "panel_size", "tab_index",
    "aria_level", "aria_selected", "aria_active_descendant", "row_count", "column_count", "track_focus",
    "track_scroll", "content_focus_handle", "set_position", "scroll_size", "size_range", "open_delay",
    "frame_budget", "select_tab", "close_panel", "toggle_zoom", "drag_tab", "drop_tab", "toggle_dock", "resize_dock",
    "spin", "loop", "spring", "frames", "transition", "move_to", "with_item_to_measure_index", "glow"};
constexpr const char* HANDLERS[] = {
    "on_click", "on_hover", "on_mouse_move", "on_key_down", "on_key_up", "on_modifiers_changed", "on_drop",
    "on_mouse_down_out", "on_scroll_wheel", "on_size_change", "on_mouse_down_left", "on_mouse_down_right",
    "on_mouse_up_middle", "on_change", "on_link_click", "dock", "on_glow"};
constexpr const char* STATES[] = {"hover", "active", "focus", "range_style", "cell_style", "glow"};
constexpr const char* SLOTS[] = {"content", "trigger", "input", "image", "fallback", "panel"};
constexpr const char* TEXTS[] = {"", "left", "vertical", "always", "top_left", "center", "button", "Editor mode = full",
                                 "a =", "#ff0000", "50%", "auto", "2rem", "x", "right_center", "\u00e9t\u00e9"};

// Small whole numbers run from -128 to 127. Strings come either from the table, where some read as
// real settings, or from the input's own bytes.
Bridged value(fuzz::FuzzBytes& in) {
  switch (in.byte() % 6) {
    case 0: return Bridged::nil();
    case 1: return Bridged::boolean(in.byte() & 1);
    case 2: return Bridged::number(static_cast<int8_t>(in.byte()));
    case 3: {
      // Values that break conversions: 1e39 and 1e300 do not fit a float, 4294967296 is one more
      // than a 32-bit unsigned integer holds, and NaN compares false with everything.
      const double specials[] = {NAN, INFINITY, -INFINITY, 1e39, -0.0, 0.5, 1e300, 4294967296.0};
      return Bridged::number(specials[in.byte() % std::size(specials)]);
    }
    case 4: return Bridged::string(TEXTS[in.byte() % std::size(TEXTS)]);
    // Raw bytes are repaired to UTF-8 first, since a script could not hand over a broken string.
    default: return Bridged::string(support::text::from_utf8_lossy(in.text(12)));
  }
}

spec::OpArguments arguments(fuzz::FuzzBytes& in) {
  spec::OpArguments args;
  for (uint8_t n = in.byte() % 4; n > 0; --n) args.push_back(value(in));
  return args;
}

std::string_view name(fuzz::FuzzBytes& in, const auto& table) { return spec::intern(table[in.byte() % std::size(table)]); }

// The modulus keeps the cast within the declared kinds. Kinds that carry data need their own
// constructor: a text takes a string, while the slider and input kinds take an entity id from 0 to
// 2, picked without creating an entity for it.
spec::Component component(fuzz::FuzzBytes& in) {
  const auto kind = static_cast<spec::Kind>(in.byte() % spec::KIND_COUNT);
  switch (kind) {
    case spec::Kind::Text: return spec::Component::Text(support::text::from_utf8_lossy(in.text(8)));
    case spec::Kind::Slider:
    case spec::Kind::SliderIndicator:
    case spec::Kind::Input: return spec::Component::with_entity(kind, in.byte() % 3);
    default: return spec::Component::plain(kind);
  }
}

// All nodes are pushed before any operation, so operations can refer to nodes in either direction.
// Each pass of the loop reads at least one byte, which is what ends it. Results of the arena calls
// are dropped because a refusal is a valid outcome here.
spec::SpecArena description(fuzz::FuzzBytes& in, uint32_t& root) {
  spec::SpecArena arena;
  const uint32_t nodes = 1 + in.byte() % 24;
  for (uint32_t i = 0; i < nodes; ++i) arena.push(component(in));
  while (!in.in.empty()) {
    const uint32_t node = in.byte() % (nodes + 1);  // now and then one past the end
    switch (in.byte() % 9) {
      case 0: (void)arena.push_op(node, spec::SpecOp{spec::NullaryStyle{static_cast<uint16_t>(in.byte() | in.byte() << 8)}}); break;
      case 1: {
        // The name comes from the real table of styles, so only the arguments are arbitrary.
        auto params = rizi_vivuz::style::param_styles();
        (void)arena.push_op(node, spec::SpecOp{spec::ParamStyle{spec::intern(params[in.byte() % params.size()].name), arguments(in)}});
        break;
      }
      // Two cases share this operation, giving behaviors about twice the weight of the others.
      case 2:
      case 3: (void)arena.push_op(node, spec::SpecOp{spec::BehaviorCall{name(in, BEHAVIORS), arguments(in)}}); break;
      case 4: (void)arena.push_op(node, spec::SpecOp{spec::Handler{in.byte(), name(in, HANDLERS)}}); break;
      case 5: (void)arena.push_op(node, spec::SpecOp{spec::ActionHandler{in.byte(), zoda::SharedString(in.text(6))}}); break;
      // As the recording natives do: a state style's or slot's target is claimed first, and
      // the operation is recorded only when the claim holds.
      case 6: {
        // With 3 nodes the target runs from 0 to 4, so 3 and 4 name no node and the claim has to
        // cope with them.
        const uint32_t target = in.byte() % (nodes + 2);
        if (arena.claim(target)) (void)arena.push_op(node, spec::SpecOp{spec::StateStyle{target, name(in, STATES)}});
        break;
      }
      case 7: {
        const uint32_t target = in.byte() % (nodes + 2);
        if (arena.claim(target)) (void)arena.push_op(node, spec::SpecOp{spec::Slot{target, name(in, SLOTS)}});
        break;
      }
      // The child always exists, but it may be the node itself, one of its ancestors or a node
      // already placed elsewhere.
      default: (void)arena.attach(node, in.byte() % nodes); break;
    }
  }
  root = in.byte() % (nodes + 1);
  return arena;
}

// One application and window serve every input. The arena and trial pointers are borrowed from the
// entry point's locals, and the page holds a pointer back to the fixture, so the fixture must not
// move. Members are destroyed in reverse order, so the page and window handles go before the
// application.
struct Fixture {
  struct Page {
    Fixture* owner;
    zoda::AnyElement render(zoda::Window& window, zoda::Context<Page>& cx) {
      // The trial is looked at first because the entry point leaves the arena set while it draws
      // the trial.
      if (owner->trial) {
        auto element = mz::try_materialize(owner->rt, *owner->trial, window, cx.app());
        // Checked right after the call, before anything else can change this state and hide what a
        // node left behind.
        check(mz::FADE == 1.0f && !mz::CHECKING && mz::FACTORY_MATERIALIZE_ERRORS.empty());
        return zoda::element::into_any_element(element ? zoda::div().child(std::move(*element)) : zoda::div());
      }
      // The window is opened and first drawn before any input has set an arena.
      if (!owner->arena) return zoda::element::into_any_element(zoda::div());
      const mz::Drawing drawing{owner->rt, nullptr, *owner->arena, std::nullopt};
      mz::Reported reported;
      // The scope is declared after what it reports into, so it is destroyed first.
      mz::ReportScope scope(reported);
      zoda::AnyElement element =
          mz::materialize_node(mz::RenderContext{drawing, owner->root, zoda::color::black(), window, cx.app()});
      check(mz::FADE == 1.0f && !mz::CHECKING);
      // Inside a box, as a script view always is (a bare text cannot be a window's root element).
      return zoda::element::into_any_element(zoda::div().child(std::move(element)));
    }
  };
  zoda_test::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  const spec::SpecArena* arena = nullptr;
  uint32_t root = 0;
  const qjs::Snapshot* trial = nullptr;
  std::optional<zoda::WindowHandle<Page>> handle;
  std::optional<zoda::Entity<Page>> page;

  Fixture() {
    // Every message is formatted and dropped.
    support::log::set_filter(support::log::Filter::parse("trace"));
    support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    // The page is kept as well as the window, because draw() needs its id to notify it.
    handle = t.open_window<Page>([&](zoda::Window&, zoda::App& app) {
      page = app.new_entity<Page>([&](zoda::Context<Page>&) { return Page{this}; });
      return *page;
    });
    t.platform_window(*handle).simulate_resize({zoda::px(320), zoda::px(240)}, 1.0f);
    t.run_until_parked();
  }
  // The page reads plain pointers that the application cannot watch, so it is notified by hand
  // before the frame is drawn. Work queued by the drawing finishes before this returns.
  void draw() {
    t.update([&](zoda::App& app) {
      app.notify(page->entity_id());
      (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& w, zoda::App& a) { w.draw(a).clear(a); });
    });
    t.run_until_parked();
  }
  // Whether the event was handled does not matter. Queued work is run to the end, so each event
  // meets the state the one before it left.
  void input(zoda::PlatformInput event) {
    (void)t.platform_window(*handle).simulate_input(std::move(event));
    t.run_until_parked();
  }
};

}  // namespace

// LeakSanitizer finds this hook by its exact name, hence the C linkage. Leaks whose allocation
// stack matches one of these patterns are not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpango\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  // Read first, because building the description uses up the rest of the input.
  const uint8_t pointer = in.byte();
  uint32_t root = 0;
  auto snapshot = zoda::make_rc<qjs::SnapshotInner>();
  snapshot->description = description(in, root);
  snapshot->root = root;
  // Points into the local snapshot, so it must be cleared before this function returns.
  f.arena = &snapshot->description;
  f.root = root;
  // Drawn before the events, so that the pointer has elements to land on.
  f.draw();
  f.t.run_until_parked();
  // One byte picks a spot on a grid of 32 by 8 inside the 320 by 240 window: 100 gives x = 4 * 10
  // = 40 and y = 3 * 30 = 90.
  const zoda::Point<zoda::Pixels> at{zoda::px(float(pointer % 32) * 10), zoda::px(float(pointer / 32) * 30)};
  f.input(zoda::MouseMoveEvent{at, std::nullopt, {}});
  // Press and release at the point just moved to make a full click.
  f.input(zoda::MouseDownEvent{zoda::MouseButton::Left, at, {}, 1});
  f.input(zoda::MouseUpEvent{zoda::MouseButton::Left, at, {}, 1});
  f.input(zoda::ScrollWheelEvent{at, zoda::ScrollDelta::lines(0, -2), {}});
  f.input(zoda::KeyDownEvent{*zoda::Keystroke::parse("tab")});
  // The events may have caused further drawing, so the state is checked again, this time with the
  // error frames.
  check(mz::FADE == 1.0f && !mz::CHECKING && mz::FACTORY_MATERIALIZE_ERRORS.empty());
  // The plain draw gets the runtime from the fixture, but the trial receives only the snapshot, so
  // the runtime has to be in it first.
  snapshot->runtime = f.rt;
  f.trial = &snapshot;
  f.draw();
  // Both pointers are cleared while the snapshot still lives, since the window stays open and may
  // render again before the next input sets them.
  f.trial = nullptr;
  f.arena = nullptr;
  return 0;
}
