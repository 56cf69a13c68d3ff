// The shaped lines of a text element, kept after the frame's layout in a shared cell: what the
// element measured (its wrap and truncation widths, its lines, its size) and, after prepaint,
// where it went. Clones of a `TextLayout` share the one cell. UI thread only.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zoda/fwd.h"
#include "zoda/base/geometry.h"
#include "zoda/style/layout_engine.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/style/style.h"
#include "zoda/text_system/line.h"

namespace zoda::text_system {
class WindowTextSystem;
}

namespace zoda::element::text_layout {

using layout_engine::AvailableSpace;
using layout_engine::LayoutId;
using style::TextStyle;
using text_system::TextRun;
using text_system::WrappedLine;

struct TextLayoutState {
  std::optional<Pixels> wrap_width;
  std::optional<Pixels> truncation_width;
  size_t len = 0;  // bytes of the text as laid out, ellipsis included
  SmallVec<WrappedLine, 1> lines;
  std::optional<Size<Pixels>> size;
  std::optional<Bounds<Pixels>> bounds;
  Pixels line_height;
};

// What the measure function keeps between calls: the text to shape in its style.
struct TextMeasureInput {
  TextStyle style;
  std::vector<TextRun> runs;  // cover the text
  SharedString text;
  Pixels font_size;
  Pixels line_height;  // snapped
};

class TextLayout {
 public:
  TextLayout() : cell_(make_rc<RefCell<std::optional<TextLayoutState>>>()) {}

  // Requests a measured leaf for the text in the window's current text style, with `runs` (one
  // run of that style over the whole text when none); the line height is snapped to device
  // pixels. The measure function keeps a clone of this handle and measures into it.
  LayoutId layout(SharedString text, std::optional<std::vector<TextRun>> runs, Window& window, App& app);

  // The content size for the layout engine's question. Reuses the stored size when the wrap
  // width did not change and no truncation is involved, now or before; else shapes the text
  // (truncating it first when its style asks) and stores the new lines, forgetting the bounds.
  Size<Pixels> measure(const TextMeasureInput& input, Size<std::optional<Pixels>> known,
                       Size<AvailableSpace> available, text_system::WindowTextSystem& texts);
  // Records where the element went; fatal before a measurement.
  void prepaint(Bounds<Pixels> bounds, std::string_view text);

  // Paints every line at the prepainted bounds, aligned by the window's current text style: the
  // background runs, then the glyphs. A line that fails is logged and the others are painted.
  // Fails with "measurement has not been performed" or "prepaint has not been performed".
  std::expected<void, std::string_view> paint_lines(Window& window, App& app) const;

  // The byte index under a window point: a hit, or a miss carrying the nearest index (0 above
  // the text, the end of the last line below it). A point on a line's bottom edge belongs to
  // that line.
  std::expected<size_t, size_t> index_for_position(Point<Pixels> point) const;
  // The window position of a byte index: the top of its row and the x of its glyph boundary. An
  // index at a line's end belongs to that line; none past the last line.
  std::optional<Point<Pixels>> position_for_index(size_t index) const;

  // Each needs a measurement; `bounds`, `index_for_position` and `position_for_index` also a
  // prepaint (fatal otherwise).
  Pixels line_height() const;
  size_t len() const;
  Bounds<Pixels> bounds() const;
  std::vector<std::shared_ptr<const text_system::WrappedLineLayout>> line_layouts() const;
  // The state as it is, for the element's paint and queries; empty before the first measurement.
  const RefCell<std::optional<TextLayoutState>>& cell() const { return *cell_; }

 private:
  Rc<RefCell<std::optional<TextLayoutState>>> cell_;
};

}  // namespace zoda::element::text_layout

namespace zoda::element {
using text_layout::TextLayout;
using text_layout::TextLayoutState;
using text_layout::TextMeasureInput;
}  // namespace zoda::element
