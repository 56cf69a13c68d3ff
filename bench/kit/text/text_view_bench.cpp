// Frames of a headless 1280 x 800 text view in the Linux text system: one steady scrolling frame
// (a wheel step of 40 px, every block already measured) over 500 and over 50,000 blocks, where
// the large document must cost about what the small one does; and the paint of a 1 MB code block
// with half of it selected against the same block unselected.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/base/init.h"
#include "kit/base/text/state.h"
#include "kit/base/text/text_view.h"
#include "kit/base/text_selection/layer.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"

namespace text_view_bench {

using dedo_rive::text::CodeBlock;
using dedo_rive::text::TextView;
using dedo_rive::text::TextViewState;
using zoda::App;
using zoda::Window;
using zoda::px;

struct ViewPage {
  zoda::SharedString text;  // kept, as a caller keeps the text it hands over every frame
  bool scrollable = true;
  std::shared_ptr<std::optional<zoda::Entity<TextViewState>>> state =
      std::make_shared<std::optional<zoda::Entity<TextViewState>>>();

  zoda::AnyElement render(Window& window, zoda::Context<ViewPage>& cx) {
    zoda::Entity<TextViewState> kept = window.use_keyed_state<TextViewState>(
        zoda::ElementId(zoda::SharedString::from_static("bench/state")), cx.app(),
        [](Window&, zoda::Context<TextViewState>& scx) { return TextViewState(false, "", scx); });
    *state = kept;
    TextView view = TextView::markdown("bench", text);
    view.state = kept;
    view.scrollable = scrollable;
    view.style_refinement().size.height = zoda::Length(zoda::relative(1.0f));
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    return zoda::element::into_any_element(std::move(page).child(dedo_rive::TextSelectionLayer()).child(std::move(view)));
  }
};

// The view in a headless window of the Linux text system; whole frames on demand.
class Scene {
 public:
  explicit Scene(ViewPage page) : app_(std::make_shared<zoda_linux::text::LinuxTextSystem>()) {
    app_.update([](App& app) { dedo_rive::init(app); });
    handle_ = app_.open_window<ViewPage>([&](Window&, App& app) {
      view_ = app.new_entity<ViewPage>([&](zoda::Context<ViewPage>&) { return page; });
      return *view_;
    });
    app_.platform_window(*handle_).simulate_resize({px(1280), px(800)}, 1.0f);
  }
  void frame() {
    app_.update([&](App& app) { app.notify(view_->entity_id()); });
    app_.platform_window(*handle_).simulate_frame_request();
    app_.run_until_parked();
  }
  zoda_test::TestApp& app() { return app_; }
  zoda::WindowHandle<ViewPage> handle() const { return *handle_; }

 private:
  zoda_test::TestApp app_;
  std::optional<zoda::Entity<ViewPage>> view_;
  std::optional<zoda::WindowHandle<ViewPage>> handle_;
};

std::unique_ptr<Scene> open(const std::string& text, ViewPage& page) {
  page.text = zoda::SharedString(text);
  return std::make_unique<Scene>(page);
}

// Paragraphs of a line or two, a heading every tenth block.
std::string blocks_of(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (i % 10 == 0) text += "## Section " + std::to_string(i / 10) + "\n\n";
    else text += "Block " + std::to_string(i) + " holds a sentence of plain words, some **bold**, for the view to wrap.\n\n";
  }
  return text;
}

void scroll_frames(benchmark::State& state, size_t blocks) {
  ViewPage page;
  std::unique_ptr<Scene> scene = open(blocks_of(blocks), page);
  // Parsed (in the background above 4,096 bytes) and every block measured.
  for (int i = 0; i < 8; ++i) scene->frame();
  auto wheel = [&](float dy) {
    (void)scene->app().platform_window(scene->handle()).simulate_input(
        zoda::ScrollWheelEvent{{px(400), px(400)}, zoda::ScrollDelta::pixels(0, dy), {}, zoda::TouchPhase::Moved});
  };
  // Into the middle of the document, then back and forth there.
  for (int i = 0; i < 20; ++i) {
    wheel(-2000);
    scene->frame();
  }
  float direction = -40;
  for (auto _ : state) {
    wheel(direction);
    scene->frame();
    direction = -direction;
  }
}

void BM_text_view_frame_small(benchmark::State& state) { scroll_frames(state, 500); }
void BM_text_view_frame_large(benchmark::State& state) { scroll_frames(state, 50000); }
BENCHMARK(BM_text_view_frame_small)->Name("text_view_frame_small")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_text_view_frame_large)->Name("text_view_frame_large")->Unit(benchmark::kMicrosecond);

// A code block of about 1 MB: 16,000 lines of 64 bytes.
std::string big_code() {
  std::string text = "```\n";
  for (int i = 0; text.size() < (1 << 20); ++i)
    text += "value_" + std::to_string(i % 1000) + " = compute(alpha, beta, gamma) + offset; // n\n";
  return text + "```\n";
}

void code_block_frames(benchmark::State& state, bool selected) {
  ViewPage page;
  page.scrollable = false;
  std::unique_ptr<Scene> scene = open(big_code(), page);
  for (int i = 0; i < 4; ++i) scene->frame();
  if (selected) {
    scene->app().update([&](App& app) {
      (*page.state)->update(app, [](TextViewState& s, zoda::Context<TextViewState>&) {
        const auto* code = (*s.document().blocks)[0].get<CodeBlock>();
        const size_t len = code->code().size();
        code->state.with([&](dedo_rive::text::InlineState& st) { st.selection = zoda::IndexRange{len / 4, 3 * len / 4}; });
        // The pieces keep the selection they hold.
        s.selection_frozen = true;
      });
    });
  }
  for (auto _ : state) scene->frame();
}

void BM_code_block_paint(benchmark::State& state) { code_block_frames(state, false); }
void BM_code_block_selection_paint(benchmark::State& state) { code_block_frames(state, true); }
BENCHMARK(BM_code_block_paint)->Name("code_block_paint")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_code_block_selection_paint)->Name("code_block_selection_paint")->Unit(benchmark::kMicrosecond);

}  // namespace text_view_bench
