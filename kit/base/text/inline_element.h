// `Inline`: one piece of rich text drawn with its formatting, links, background ranges and
// selection. Paragraphs and the inline flow make one per piece every frame; what lasts lives in
// the piece's shared `InlineState`. The laid-out text is kept from one frame to the next in a
// per-thread cache keyed by that state, so text whose content, runs and style did not change is
// not shaped again.
//
//   Inline(paragraph.state, links, highlights, on_link_click).range_highlights(ranges)
//
// Inside a text view (the innermost one on the kit's text-view stack) the piece paints the
// view's selection, registers its lines and run with the view's selection adapter and handles
// double and triple clicks; link clicks go to the view's link handling. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/text/inline_flow.h"
#include "kit/base/text/link_click.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/text.h"
#include "zoda/window/input/hitbox.h"

namespace dedo_rive::text::inline_text {

using inline_flow::ColorRange;
using inline_flow::LinkRange;
using zoda::Bounds;
using zoda::Point;

// The run whose selection the pieces on its lines widen together (the run's own state), and
// this piece's place in the run's text.
struct SelectionUnion {
  SharedCell<InlineState> run;
  IndexRange flow_range;
};

class Inline : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = std::optional<zoda::Hitbox>;

  // Copies the text out of `state`.
  Inline(SharedCell<InlineState> state, std::vector<LinkRange> links, std::vector<HighlightRange> highlights,
         LinkClickFn on_link_click);
  Inline(Inline&&) noexcept;
  Inline& operator=(Inline&&) noexcept;
  ~Inline();

  Inline&& reveal(range_highlight::RevealAt at) &&;
  Inline&& range_highlights(std::vector<ColorRange> ranges) &&;
  // The style the text is laid out in, in place of the window's.
  Inline&& text_style(zoda::TextStyle style) &&;
  Inline&& selection_union(SelectionUnion selection) &&;
  // Where the piece goes, in place of the origin of the bounds it is given.
  Inline&& origin(Point<Pixels> origin) &&;
  // The row of the inline flow that holds the piece.
  Inline&& line_box(Bounds<Pixels> line_box) &&;

  // The link under `position`: the first whose range holds the byte there.
  static std::optional<LinkMark> link_for_position(const zoda::element::TextLayout& layout,
                                                   const std::vector<LinkRange>& links, Point<Pixels> position);

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         Bounds<Pixels> bounds, RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             RequestLayoutState&, PrepaintState& hitbox, zoda::Window& window, zoda::App& app);

 private:
  struct LayoutKey {
    std::vector<zoda::style::TextRun> runs;
    zoda::TextStyle style;
  };
  // Moves the laid-out text into the per-thread cache, where the next frame's piece of the same
  // state finds it.
  void retain_styled_text();
  // Takes the laid-out text back; false when it is gone.
  bool take_back_styled_text();
  Bounds<Pixels> placed(Bounds<Pixels> bounds) const;

  zoda::SharedString text_;
  SharedCell<InlineState> state_;
  std::shared_ptr<const std::vector<LinkRange>> links_;
  std::vector<HighlightRange> highlights_;
  std::vector<ColorRange> range_highlights_;
  std::optional<zoda::TextStyle> text_style_;
  zoda::StyledText styled_text_;
  std::optional<LayoutKey> layout_key_;
  std::optional<range_highlight::RevealAt> reveal_;
  LinkClickFn on_link_click_;
  std::optional<SelectionUnion> selection_union_;
  std::optional<Point<Pixels>> origin_;
  std::optional<Bounds<Pixels>> line_box_;
  bool retained_ = false;
};

// Entries of this thread's retained-layout cache (for tests).
size_t retained_layout_count();

}  // namespace dedo_rive::text::inline_text

namespace dedo_rive::text {
using inline_text::Inline;
}  // namespace dedo_rive::text
