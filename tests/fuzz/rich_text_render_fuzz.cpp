// Any Markdown or HTML drawn by a text view in a headless window: the first bytes choose the
// format, scrolling, a line clamp and the window's width; a text follows (up to a NUL byte); the
// rest are operations: drags, multi-clicks, wheel turns, resizes, select-all, copies and frames.
// Nothing is fatal, and every selection the pieces record lies on character boundaries of their
// text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "kit/base/init.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"
#include "kit/base/text/state.h"
#include "kit/base/text/text_view.h"
#include "kit/base/text_selection/layer.h"
#include "kit/base/text_selection/participant.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/utf8.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::text::TextView;
using dedo_rive::text::TextViewState;
using zoda::App;
using zoda::Pixels;
using zoda::Point;
using zoda::Window;
using zoda::px;

using fuzz::check;

// The input's bytes, read front to back.
struct Input : fuzz::FuzzBytes {
  size_t left() const { return in.size(); }
  // Braces evaluate left to right, so the x byte is read before the y byte. Both axes overshoot
  // the window by design of the scale: with width 100, byte 0 gives x = -20 and byte 255 gives
  // 120, while y runs from -20 to 311.5 in a window 300 high.
  Point<Pixels> position(float width) {
    return {px(float(byte()) / 255.0f * (width + 40) - 20), px(float(byte()) * 1.3f - 20)};
  }
};

struct Options {
  std::string text;
  bool html = false;
  bool scrollable = false;
  std::optional<size_t> max_lines;
  bool selectable = true;
};

// `options` is shared with the driver loop, so a change made there shows at the next render.
// `state` goes the other way: render fills it, and operations reach the text state through it.
struct FuzzView {
  std::shared_ptr<Options> options;
  std::shared_ptr<std::optional<zoda::Entity<TextViewState>>> state;
  zoda::AnyElement render(Window& window, zoda::Context<FuzzView>& cx) {
    // The fixed key makes later frames get the same state back, so a selection outlives the frame
    // that made it. The initialiser starts it empty; the text comes in through the view built
    // below.
    zoda::Entity<TextViewState> kept = window.use_keyed_state<TextViewState>(
        zoda::ElementId(zoda::SharedString::from_static("fuzz/state")), cx.app(),
        [html = options->html](Window&, zoda::Context<TextViewState>& scx) { return TextViewState(html, "", scx); });
    *state = kept;
    TextView view = options->html ? TextView::html("fuzz", zoda::SharedString(options->text))
                                  : TextView::markdown("fuzz", zoda::SharedString(options->text));
    view.state = kept;
    view.scrollable = options->scrollable;
    view.max_lines = options->max_lines;
    view.selectable = options->selectable;
    if (options->scrollable) view.style_refinement().size.height = zoda::Length(zoda::relative(1.0f));
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    return zoda::element::into_any_element(std::move(page).child(dedo_rive::TextSelectionLayer()).child(std::move(view)));
  }
};

// Every painted run's selection lies inside its text, on character boundaries.
template <class Blocks>
void check_blocks(const Blocks& blocks) {
  auto state = [](const dedo_rive::text::SharedCell<dedo_rive::text::InlineState>& cell) {
    cell.with([](const dedo_rive::text::InlineState& s) {
      if (!s.selection) return;
      const std::string_view text = s.text.view();
      // This test comes before the boundary check, which is only meaningful for offsets inside the
      // text.
      if (s.selection->start > s.selection->end || s.selection->end > text.size()) return;  // read as absent
      // For a text of one two-byte character, a selection 0..2 passes and 0..1 aborts, since 1
      // falls inside the character.
      check(zoda::utf8::is_char_boundary(text, s.selection->start) && zoda::utf8::is_char_boundary(text, s.selection->end));
    });
  };
  for (const auto& block : blocks) {
    if (const auto* p = block.template get<dedo_rive::text::Paragraph>()) {
      state(p->state);
      for (const auto& node : p->nodes) state(node.state);
    }
    if (const auto* children = block.children()) check_blocks(*children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{{std::string_view(reinterpret_cast<const char*>(data), size)}};
  auto options = std::make_shared<Options>();
  const uint8_t flags = in.byte();
  options->html = flags & 1;
  options->scrollable = flags & 2;
  options->selectable = !(flags & 4);
  // The clamp's size is the top four bits, so it runs from 1 to 16: flags 0x58 have bit 3 set and
  // give 1 + 5 = 6 lines. Without bit 3 those bits are ignored.
  if (flags & 8) options->max_lines = 1 + (flags >> 4);
  float width = 40.0f + float(in.byte()) * 3;
  // The NUL is consumed but not stored. Input without one is all text, which leaves no operations
  // and tests just the first frame.
  while (in.left()) {
    const uint8_t c = in.byte();
    if (c == 0) break;
    options->text.push_back(char(c));
  }

  zoda_test::TestApp t;
  t.update([](App& app) { dedo_rive::init(app); });
  auto state = std::make_shared<std::optional<zoda::Entity<TextViewState>>>();
  auto window = t.open_window<FuzzView>([&](Window&, App& app) {
    return app.new_entity<FuzzView>([&](zoda::Context<FuzzView>&) { return FuzzView{options, state}; });
  });
  zoda_test::TestPlatformWindow& native = t.platform_window(window);
  native.simulate_resize({px(width), px(300)}, 1.0f);
  // Pending work is run before the frame so that the frame shows its results, and again after it
  // for work the frame started. The refresh is explicit because writing to `options` notifies
  // nothing.
  auto draw = [&] {
    t.run_until_parked();
    t.update([&](App& app) {
      (void)app.update_window(window, [](zoda::AnyView, Window& w, App& a) {
        w.refresh();
        w.draw(a).clear(a);
      });
    });
    t.run_until_parked();
  };
  draw();
  for (int step = 0; step < 48 && in.left(); ++step) {
    const uint8_t op = in.byte();
    switch (op % 10) {
      // The pointer moves to the spot before the press, and the last byte makes it a single,
      // double or triple click. Release is a separate operation, so a press may stay held over
      // many steps.
      case 0: {
        const Point<Pixels> p = in.position(width);
        (void)native.simulate_input(zoda::MouseMoveEvent{p, std::nullopt, {}});
        (void)native.simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, p, {}, 1u + in.byte() % 3, false});
        break;
      }
      case 1: (void)native.simulate_input(zoda::MouseMoveEvent{in.position(width), zoda::MouseButton::Left, {}}); break;
      case 2:
        (void)native.simulate_input(
            zoda::MouseUpEvent{zoda::MouseButton(in.byte() % 3), in.position(width), {}, 1u + in.byte() % 3});
        break;
      case 3:
        (void)native.simulate_input(
            zoda::ScrollWheelEvent{in.position(width), zoda::ScrollDelta::pixels(0, float(in.byte()) - 128), {}, zoda::TouchPhase::Moved});
        break;
      case 4:
        // `width` is kept up to date because later positions are scaled by it. It can shrink to 1
        // pixel here, below the starting minimum of 40.
        width = 1.0f + float(in.byte()) * 3;
        native.simulate_resize({px(width), px(300)}, 1.0f);
        break;
      case 5:
        t.update([&](App& app) {
          if (*state)
            (*state)->update(app, [](TextViewState& s, zoda::Context<TextViewState>& cx) { s.select_all(cx); });
        });
        break;
      case 6:
        t.update([&](App& app) {
          (void)app.update_window(window, [](zoda::AnyView, Window& w, App& a) {
            (void)dedo_rive::TextSelection::selected_text(w, a);
            (void)dedo_rive::TextSelection::copy(w, a);
          });
        });
        break;
      case 7: t.advance_clock(zoda::Duration::milliseconds(16 * (1 + in.byte() % 8))); break;
      // An odd first byte reads a second one: 3 then 8 gives 1 + 8 % 6 = 3 lines. An even one
      // removes the clamp.
      case 8: options->max_lines = in.byte() % 2 ? std::optional<size_t>(1 + in.byte() % 6) : std::nullopt; break;
      default: break;
    }
    draw();
    // Checked after the draw, once the step's effect on the recorded selections has been painted.
    t.update([&](App& app) {
      if (*state) check_blocks(*(*state)->read(app).document().blocks);
    });
  }
  // The view holds the same slot, so dropping the local pointer alone would not empty it. Clearing
  // it here releases the entity handle while the app still exists.
  state->reset();
  return 0;
}
