// Motion operations with arbitrary values (transitions, springs, frames, loops and spins on the
// five properties, NaN, infinities, negatives and huge numbers among them) on a node whose style
// targets change, drawn in a window of the headless platform over random advances of its clock.
// Nothing crashes, and nothing drawn has a position, size or opacity that is not finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_bytes.h"
#include "kit/base/init.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/materialize/motion.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/style/param_style.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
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

constexpr const char* OPERATIONS[] = {"transition", "spring", "frames", "loop", "spin"};
// Property and easing names, mixed with words that match neither, such as the empty one and the
// capitalized Width.
constexpr const char* WORDS[] = {"opacity", "width", "height", "left", "top", "linear", "ease-in", "ease-out",
                                 "ease-in-out", "", "Width", "x"};
// The style names that set targets, which are not all spelled as in the motion operations: w here,
// width there.
constexpr const char* SIZES[] = {"w", "h", "left", "top", "opacity"};

// An odd byte picks a special value: 13 gives index 6, which is 0.5. An even one takes the next
// byte as signed and multiplies it by 4, so 0xFF gives -4 and the range is -512 to 508.
double number(fuzz::FuzzBytes& in) {
  // 1e39 and 1e300 overflow a float, 3.4e38 is just below its largest value and 1e-45 is near its
  // smallest positive one.
  const double specials[] = {NAN, INFINITY, -INFINITY, 1e39, -1, 0, 0.5, 1e300, 16, 100, 250, 1000, 1e-45, 3.4e38};
  const uint8_t b = in.byte();
  if (b & 1) return specials[(b >> 1) % std::size(specials)];
  return static_cast<double>(static_cast<int8_t>(in.byte())) * 4;
}

// Half of the remainders give a number, the kind of argument with the most edge cases.
Bridged argument(fuzz::FuzzBytes& in) {
  switch (in.byte() % 4) {
    case 0: return Bridged::string(WORDS[in.byte() % std::size(WORDS)]);
    case 1: return Bridged::nil();
    default: return Bridged::number(number(in));
  }
}

// A bar with the fuzzed motion, its targets given by `in`.
spec::SpecArena description(fuzz::FuzzBytes& in, const std::string& motion_bytes) {
  spec::SpecArena arena;
  // Pushed first, because the page draws node 0 as the root.
  const spec::NodeId root = arena.push(spec::Component::plain(spec::Kind::Div));
  // The bar is given a background so that it paints a quad, which is what draw() inspects.
  const spec::NodeId bar = arena.push(spec::Component::plain(spec::Kind::Div));
  (void)arena.attach(root, bar);
  (void)arena.push_op(bar, spec::SpecOp{spec::ParamStyle{spec::intern("bg"), {Bridged::string("#ff0000")}}});
  // Up to four targets, and the same style may come up twice with different values.
  for (uint8_t n = in.byte() % 5; n > 0; --n) {
    spec::OpArguments args;
    args.push_back(Bridged::number(number(in)));
    (void)arena.push_op(bar, spec::SpecOp{spec::ParamStyle{spec::intern(SIZES[in.byte() % std::size(SIZES)]), std::move(args)}});
  }
  // The same motion every round, so its state carries on while the targets move.
  fuzz::FuzzBytes ops{motion_bytes};
  // Read from a separate view of the motion bytes, so building the description does not use them
  // up and each round decodes the same list. Empty motion bytes leave the bar without any motion.
  while (!ops.in.empty()) {
    spec::OpArguments args;
    const char* name = OPERATIONS[ops.byte() % std::size(OPERATIONS)];
    for (uint8_t n = ops.byte() % 7; n > 0; --n) args.push_back(argument(ops));
    (void)arena.push_op(bar, spec::SpecOp{spec::BehaviorCall{spec::intern(name), std::move(args)}});
  }
  return arena;
}

// Shared by every input, so the window, the page and the clock carry on from one to the next. The
// arena is borrowed for a single round and is null between rounds.
struct Fixture {
  struct Page {
    Fixture* owner;
    zoda::AnyElement render(zoda::Window& window, zoda::Context<Page>& cx) {
      if (!owner->arena) return zoda::element::into_any_element(zoda::div());
      const mz::Drawing drawing{owner->rt, nullptr, *owner->arena, std::nullopt};
      mz::Reported reported;
      mz::ReportScope scope(reported);
      return mz::materialize_node(mz::RenderContext{drawing, 0, zoda::color::black(), window, cx.app()});
    }
  };
  zoda_test::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  const spec::SpecArena* arena = nullptr;
  std::optional<zoda::WindowHandle<Page>> handle;
  std::optional<zoda::Entity<Page>> page;
  Fixture() {
    // Log messages are let through at every level and then dropped, so odd values also pass
    // through the formatting without filling the output.
    support::log::set_filter(support::log::Filter::parse("trace"));
    support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    handle = t.open_window<Page>([&](zoda::Window&, zoda::App& app) {
      page = app.new_entity<Page>([&](zoda::Context<Page>&) { return Page{this}; });
      return *page;
    });
    t.platform_window(*handle).simulate_resize({zoda::px(320), zoda::px(240)}, 1.0f);
    t.run_until_parked();
  }
  // Draws, lets queued work finish, and only then reads the rendered frame in a second update, so
  // the quads checked are those of the latest frame.
  void draw() {
    t.update([&](zoda::App& app) {
      app.notify(page->entity_id());
      (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& w, zoda::App& a) { w.draw(a).clear(a); });
    });
    t.run_until_parked();
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& w, zoda::App&) {
        for (const zoda::scene::Quad& q : w.rendered_frame().scene.quads()) {
          const auto& b = q.bounds;
          // One NaN or infinity in a motion would surface here as a position or size that cannot
          // be laid out.
          check(std::isfinite(b.origin.x.value) && std::isfinite(b.origin.y.value) &&
                std::isfinite(b.size.width.value) && std::isfinite(b.size.height.value));
          // The alpha is where a bad opacity would show.
          check(std::isfinite(q.background.solid.a));
        }
      });
    });
  }
};

}  // namespace

// Called by LeakSanitizer under this exact name; it leaves out leaks that come from the font
// libraries.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpango\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  // Taken off the front before the rounds start; what remains decides the targets and the clock.
  const std::string motion = in.text(24);
  for (int round = 0; round < 6 && !in.in.empty(); ++round) {
    spec::SpecArena arena = description(in, motion);
    // The arena lives for this round only, so the pointer is reset at the end of the loop body.
    f.arena = &arena;
    f.draw();
    // In milliseconds, from no time at all, which draws twice at the same instant, up to a full
    // hour in one jump.
    const int64_t advances[] = {0, 1, 16, 33, 100, 250, 1000, 60'000, 3'600'000};
    for (uint8_t n = in.byte() % 4; n > 0; --n) {
      // The clock moves before the draw, so that the frame shows the motion at the new time.
      f.t.advance_clock(zoda::Duration::milliseconds(advances[in.byte() % std::size(advances)]));
      f.draw();
    }
    f.arena = nullptr;
  }
  // With no arena set this draws an empty page, taking the bar out of the window before the next
  // input.
  f.draw();
  // Cleared after the last draw, so that entries left by this input do not reach the next one.
  mz::LOOP_WAKES.clear();
  check(mz::FADE == 1.0f && !mz::CHECKING);
  return 0;
}
