// `TextElement`: the element that lays out and paints one text field (a single-line input, a text
// area or a code editor) from its text state. The state's render builds one per frame; the
// element holds only the state's handle and the placeholder.
//
// Prepaint works out everything that is drawn (the visible lines through the display map, their
// runs and shaped rows, the gutter with line numbers and fold chevrons, carets, selection and
// decoration shapes, indent guides, the scroll extents) into a `PrepaintState`; paint draws it in
// a fixed order of layers and hands the frame's `LastLayout` back to the state. The element
// changes the state only through entity updates.
//
// UI thread only, inside the window's frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/base/last_layout.h"
#include "kit/base/input/base/mode.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/line.h"
#include "zoda/window/input/hitbox.h"

namespace dedo_rive::input {

template <class M>
class InputBaseState;
class DisplayMap;

using zoda::Pixels;
using ShapedLine = zoda::text_system::ShapedLine;
using FieldBounds = zoda::Bounds<zoda::Pixels>;

// One caret rectangle; `primary` marks the caret of the active selection.
struct CursorShape {
  FieldBounds bounds;
  bool primary = false;
};

// A fold chevron of a visible line that starts a fold candidate.
struct FoldIconLayout {
  size_t line = 0;
  bool folded = false;
  zoda::AnyElement icon;
};

struct ColoredPath {
  zoda::Path<Pixels> path;
  zoda::Hsla color;
};

struct MatchPath {
  zoda::Path<Pixels> path;
  bool is_current = false;
};

// The line numbers of one visible line: its number, then an empty entry per further row.
using LineNumberRows = zoda::SmallVec<ShapedLine, 1>;

// What prepaint hands to paint in the same frame.
struct PrepaintState {
  std::optional<size_t> cursor_line;
  LastLayout last_layout;
  std::vector<zoda::AnyElement> token_elements;
  std::vector<CursorShape> cursors;
  std::vector<zoda::Path<Pixels>> selection_paths;
  std::vector<MatchPath> match_paths;
  std::vector<ColoredPath> document_color_paths;
  std::vector<ColoredPath> decoration_background_paths;
  std::vector<ColoredPath> decoration_frame_paths;
  std::vector<FoldIconLayout> fold_icons;
  zoda::Hitbox gutter_hitbox;
  std::vector<ShapedLine> completion_lines;
  std::optional<std::vector<LineNumberRows>> line_numbers;
  std::optional<zoda::Path<Pixels>> hover_range_path;
  std::optional<zoda::Path<Pixels>> indent_guides;
  zoda::Hitbox field_hitbox;
  std::optional<zoda::Hitbox> definition_hitbox;
  std::optional<ShapedLine> completion_first_line;
  zoda::Size<Pixels> content_size;
  zoda::Point<Pixels> scroll_offset;  // non-positive
  FieldBounds bounds;                 // the element's bounds moved by the scroll offset
  Pixels completion_height;
};

// The buffer lines a frame lays out.
struct VisibleRange {
  std::vector<size_t> lines;
  size_t start_line = 0;
  size_t end_line = 0;
  Pixels top;
};

// ---- the arithmetic of prepaint, on plain values

// Decimal digits of the line count (at least 1 line), kept within 3..7.
uint32_t gutter_digits(size_t line_count);
// The number shown for buffer line `line`, right-aligned in `digits` columns; at most 9,999,999.
std::string line_number_label(size_t line, uint32_t digits);
// The lines in view at scroll offset `scroll_y` (non-positive) with two lines of overscan below.
// `auto_grow` clamps the offset to what the wrapped rows can scroll. Without a display map every
// buffer line is one display row.
VisibleRange calculate_visible_range(const DisplayMap* map, size_t line_count, float line_height,
                                     float viewport_height, float scroll_y, bool auto_grow);
// The caret rectangle of a head at `position` (within its line) in a row whose top is `row_top`.
FieldBounds caret_bounds(zoda::Point<Pixels> origin, float gutter_width, zoda::Point<Pixels> position,
                         float row_top, float line_height);
// Rows kept between the followed caret and the top or bottom edge, in pixels.
float follow_margin(float line_height, float viewport_height, std::optional<uint32_t> margin_rows, bool auto_grow);
// The space scrollable below the last row.
float bottom_slack(float line_height, float viewport_height, std::optional<uint32_t> beyond_last_line,
                   bool code_editor, float completion_height);

// ---- the element

template <class M>
class TextElement : public zoda::element::ElementDefaults {
 public:
  using State = InputBaseState<M>;
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = input::PrepaintState;

  TextElement(zoda::Entity<State> state, zoda::SharedString placeholder)
      : state_(std::move(state)), placeholder_(std::move(placeholder)) {}
  TextElement(TextElement&&) noexcept = default;
  TextElement& operator=(TextElement&&) noexcept = default;

  const zoda::Entity<State>& state() const { return state_; }
  const zoda::SharedString& placeholder() const { return placeholder_; }

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, FieldBounds bounds,
                         RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, FieldBounds bounds,
             RequestLayoutState&, PrepaintState& prepainted, zoda::Window& window, zoda::App& app);

 private:
  // Touches noted for the kit, the long press over the field, the drag with the left button held
  // and the release of any button, all anywhere in the window; registered at every paint.
  void paint_mouse_listeners(const zoda::Hitbox& field_hitbox, zoda::Window& window);

  zoda::Entity<State> state_;
  zoda::SharedString placeholder_;
};

}  // namespace dedo_rive::input
