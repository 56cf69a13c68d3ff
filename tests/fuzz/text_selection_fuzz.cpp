// The window text selection on any sequence of pointer and touch input: presses with click counts
// 1 to 3 and Shift, moves, releases, wheel turns, long presses, touch drags and handle drags over
// a headless window of selection labels that move, stop painting or are released at random
// frames. Nothing is fatal, every selected range lies on character boundaries, and at most one
// participant holds the selection's start and one its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/text_selection/layer.h"
#include "kit/base/text_selection/participant.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/zoda_demo/selection_page.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/utf8.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::TextSelectionHandle;
using dedo_rive::text_selection::SnapshotCoverage;
using zoda::App;
using zoda::Pixels;
using zoda::Point;
using zoda::Window;
using zoda::px;

using fuzz::check;

// Reads the input as a program of up to 64 steps, each acting on a headless window with four text
// labels. The label list is shared between the target and the view, so a label that a step moves,
// hides or releases changes at the next draw. Every step ends the same way: pending work runs, the
// window is drawn, and `check_selection` reads the state that the draw left behind.
struct Input {
  const uint8_t* data;
  size_t size;
  // Gives 0 once the input has run out, so a step cut short still completes with fixed values.
  uint8_t byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  // x runs from -20 to 439 and y from -20 to 311.5, so points can land outside the 400 by 300
  // window on every side. Braces fix the order: the first byte is x, the second y.
  Point<Pixels> position() { return {px(float(byte()) * 1.8f - 20), px(float(byte()) * 1.3f - 20)}; }
};

// Characters of one to four bytes, a line break and an empty text. The mix matters for the
// boundary check: in the second text é takes bytes 3 and 4, so a range may start at 3 or 5 but not
// at 4.
const char* const kTexts[] = {"plain words here", "caf\xC3\xA9 \xE2\x82\xAC and \xD0\xB6\xD0\xB6", "a\nb line",
                              "\xF0\x9F\x98\x80 emoji", ""};

struct Label {
  // Empty once the label is released. The entry itself stays in the list, so indexes chosen from
  // input bytes remain valid.
  std::optional<TextSelectionHandle> handle;
  std::string text;
  float x = 20, y = 20;
  bool painted = true;
};

struct FuzzView {
  std::shared_ptr<std::vector<Label>> labels;
  zoda::AnyElement render(Window&, zoda::Context<FuzzView>& cx) {
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    (void)std::move(page).child(dedo_rive::TextSelectionLayer());
    for (Label& l : *labels) {
      // A label that is not painted keeps its handle, so its selection state outlives its element;
      // a released one has no handle to build an element from.
      if (!l.handle || !l.painted) continue;
      zoda::Div slot = zoda::div();
      slot.style().position = zoda::style::Position::Absolute;
      slot.style().inset.left = px(l.x);
      slot.style().inset.top = px(l.y);
      (void)std::move(slot).child(
          zoda_demo::selection_page::SelectionLabel(zoda::SharedString(l.text), *l.handle, zoda::hsla(0.6f, 1, 0.5f, 0.3f)));
      (void)std::move(page).child(std::move(slot));
    }
    (void)cx;
    return zoda::element::into_any_element(std::move(page));
  }
};

void check_selection(App& app, std::vector<Label>& labels) {
  size_t firsts = 0, lasts = 0;
  for (Label& l : labels) {
    if (!l.handle) continue;
    const dedo_rive::SelectableTextState& s = l.handle->state().read(app);
    // Counted before the position test below, so labels whose snapshot lacks an anchor or focus
    // still count towards the limit of one start and one end.
    if (s.snapshot) {
      firsts += s.snapshot->coverage == SnapshotCoverage::First;
      lasts += s.snapshot->coverage == SnapshotCoverage::Last;
    }
    auto runs = s.runs->borrow();
    if (!s.snapshot || !s.snapshot->anchor_position || !s.snapshot->focus_position) continue;
    for (const dedo_rive::text_selection::TextSelectionRun& run : *runs) {
      std::optional<zoda::IndexRange> r = dedo_rive::text_selection::selection_range_for_run(
          run, *s.snapshot->anchor_position, *s.snapshot->focus_position);
      // No range means the selection does not touch this run.
      if (!r) continue;
      const std::string_view text = run.text;
      // The bounds are checked first, so the boundary test below gets offsets within the text.
      check(r->start <= r->end && r->end <= text.size());
      check(zoda::utf8::is_char_boundary(text, r->start) && zoda::utf8::is_char_boundary(text, r->end));
    }
  }
  check(firsts <= 1 && lasts <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  zoda_test::TestApp t;
  auto labels = std::make_shared<std::vector<Label>>();
  // The first four input bytes choose the texts. The labels start in a column, at y of 20, 60, 100
  // and 140.
  t.update([&](App& app) {
    for (int i = 0; i < 4; ++i) {
      Label l;
      l.handle.emplace(app);
      l.text = kTexts[in.byte() % 5];
      l.y = 20 + 40.0f * float(i);
      labels->push_back(std::move(l));
    }
  });
  auto window = t.open_window<FuzzView>([&](Window&, App& app) {
    return app.new_entity<FuzzView>([&](zoda::Context<FuzzView>&) { return FuzzView{labels}; });
  });
  zoda_test::TestPlatformWindow& native = t.platform_window(window);
  native.simulate_resize({px(400), px(300)}, 1.0f);
  auto draw = [&] {
    t.update([&](App& app) {
      (void)app.update_window(window, [](zoda::AnyView, Window& w, App& a) { w.draw(a).clear(a); });
    });
    t.run_until_parked();
  };
  // A first frame before any input, so that the labels are already laid out when the first press
  // arrives.
  draw();
  for (int step = 0; step < 64 && in.size; ++step) {
    // One byte holds both the action, as its remainder by 12, and Shift, as its top bit. For
    // example, 132 is action 0, a press, with Shift held. Only the press uses Shift.
    const uint8_t op = in.byte();
    zoda::Modifiers shift;
    shift.shift = op & 0x80;
    switch (op % 12) {
      case 0: {
        // Read once, because the move and the press that follows must be at the same point.
        const Point<Pixels> p = in.position();
        (void)native.simulate_input(zoda::MouseMoveEvent{p, std::nullopt, {}});
        (void)native.simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, p, shift, 1u + in.byte() % 3, false});
        break;
      }
      // Sent as a drag whether or not a press came before it, so moves without a matching press
      // are covered too.
      case 1: (void)native.simulate_input(zoda::MouseMoveEvent{in.position(), zoda::MouseButton::Left, {}}); break;
      case 2: (void)native.simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, in.position(), {}, 1}); break;
      case 3:
        (void)native.simulate_input(zoda::ScrollWheelEvent{in.position(), zoda::ScrollDelta::pixels(0, float(in.byte()) - 128),
                                                           {}, zoda::TouchPhase(in.byte() % 4)});
        break;
      case 4:
      case 5: {
        const Point<Pixels> start = in.position();
        const Point<Pixels> at = in.position();
        // The phase is picked freely, so a gesture can move or end without having begun. The start
        // point is also new each time, even in the middle of a gesture.
        const auto phase = zoda::TouchPhase(in.byte() % 4);
        t.update([&](App& app) {
          (void)app.update_window(window, [&](zoda::AnyView, Window& w, App& a) {
            if (op % 12 == 4) {
              w.dispatch_recognized_touch_gesture(zoda::LongPressEvent{start, at, phase}, a);
            } else {
              w.dispatch_recognized_touch_gesture(zoda::TouchDragEvent{start, at, phase}, a);
            }
          });
        });
        break;
      }
      case 6: {  // a label moves
        // Labels can be placed over one another, and the list order no longer has to match the
        // order on screen.
        Label& l = (*labels)[in.byte() % labels->size()];
        l.x = float(in.byte() % 200);
        l.y = float(in.byte() % 280);
        break;
      }
      case 7: (*labels)[in.byte() % labels->size()].painted ^= true; break;
      // Nothing fills the handle again, so a run can end with all four labels released; the check
      // then has nothing to count and passes.
      case 8: (*labels)[in.byte() % labels->size()].handle.reset(); break;
      // Moves the clock by 16 to 128 milliseconds, letting timed work come due between inputs.
      case 9: t.advance_clock(zoda::Duration::milliseconds(16 * (1 + in.byte() % 8))); break;
      case 10:
        t.update([&](App& app) {
          (void)app.update_window(window, [](zoda::AnyView, Window& w, App& a) {
            (void)dedo_rive::TextSelection::selected_text(w, a);
            dedo_rive::TextSelection::clear(w, a);
          });
        });
        break;
      default:
        t.update([&](App& app) {
          (void)app.update_window(window, [](zoda::AnyView, Window& w, App&) { w.refresh(); });
        });
        break;
    }
    // Work queued by the input runs before the frame is drawn, and `draw` itself runs what the
    // frame queued, so the check sees a settled state.
    t.run_until_parked();
    draw();
    t.update([&](App& app) { check_selection(app, *labels); });
  }
  return 0;
}
