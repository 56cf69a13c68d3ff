// Element and text styles.
//
// `Style` is the complete style of one element for one frame; `StyleRefinement` is its partial
// form, every field optional. An element's style is `Style::default_style()` refined, in order,
// by the refinements that apply to it: a set field overwrites, an unset one leaves the value, so
// refining never unsets anything and refinements stack associatively. The text fields of a style
// are a `TextStyleRefinement` (text styling is inherited through the window's text-style stack).
//
// `HighlightStyle` is a set of optional text attributes laid over runs of text;
// `combine_highlights` merges two lists of highlighted ranges into non-overlapping ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zoda/base/block_pool.h"
#include "zoda/base/callback.h"
#include "zoda/base/color.h"
#include "zoda/fwd.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/text_system/font.h"

namespace support::json {
class Value;
struct ParseError;
}  // namespace support::json
namespace zoda::scene {
template <class T>
struct ContentMask;  // zoda/scene/scene.h
}

namespace zoda::style {

using text_system::Font;
using text_system::FontFallbacks;
using text_system::FontFeatures;
using text_system::FontStyle;
using text_system::FontWeight;
using text_system::StrikethroughStyle;
using text_system::TextRun;
using text_system::UnderlineStyle;

// ---- Text styles ----

enum class WhiteSpace : uint8_t { Normal, Nowrap };
enum class TextAlign : uint8_t { Left, Center, Right };

// How overflowing text is cut, and the text that marks the cut.
struct TextOverflow {
  enum class Kind : uint8_t { Truncate, TruncateStart, TruncateMiddle };
  Kind kind = Kind::Truncate;
  SharedString ellipsis;
  friend bool operator==(const TextOverflow&, const TextOverflow&) = default;
};

struct TextStyleRefinement;

struct TextStyle {
  Hsla color = color::black();
  SharedString font_family = SharedString::from_static(".SystemUIFont");
  FontFeatures font_features;
  std::optional<FontFallbacks> font_fallbacks;
  AbsoluteLength font_size = rems(1.0f);
  DefiniteLength line_height = relative(1.618034f);
  FontWeight font_weight;
  FontStyle font_style = FontStyle::Normal;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  WhiteSpace white_space = WhiteSpace::Normal;
  std::optional<TextOverflow> text_overflow;
  TextAlign text_align = TextAlign::Left;
  std::optional<size_t> line_clamp;

  static TextStyle default_style() { return TextStyle(); }
  void refine(const TextStyleRefinement& refinement);
  // The fields of this style that `refinement` does not already set to the same value.
  TextStyleRefinement subtract(const TextStyleRefinement& refinement) const;
  Font font() const;
  TextRun to_run(size_t len) const;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextStyleRefinement {
  std::optional<Hsla> color;
  std::optional<SharedString> font_family;
  std::optional<FontFeatures> font_features;
  std::optional<FontFallbacks> font_fallbacks;
  std::optional<AbsoluteLength> font_size;
  std::optional<DefiniteLength> line_height;
  std::optional<FontWeight> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  std::optional<WhiteSpace> white_space;
  std::optional<TextOverflow> text_overflow;
  std::optional<TextAlign> text_align;
  std::optional<size_t> line_clamp;

  void refine(const TextStyleRefinement& other);
  // Whether any of the fifteen fields is set.
  bool is_set() const;
  friend bool operator==(const TextStyleRefinement&, const TextStyleRefinement&) = default;
};

struct HighlightStyle {
  std::optional<Hsla> color;
  std::optional<FontWeight> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  std::optional<float> fade_out;  // fraction of the text colour's alpha to remove, 0 to 1

  // This highlight with `other` layered over it.
  HighlightStyle highlight(const HighlightStyle& other) const;
  friend bool operator==(const HighlightStyle&, const HighlightStyle&) = default;
};

// A byte range [start, end).
struct Range {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(Range, Range) = default;
};

using Highlight = std::pair<Range, HighlightStyle>;

// The lazy merge of two highlight lists: non-overlapping ranges in increasing order, each with
// the highlights active over it layered in input order.
class CombinedHighlights {
 public:
  std::optional<Highlight> next();

 private:
  friend CombinedHighlights combine_highlights(std::span<const Highlight>, std::span<const Highlight>);
  struct Endpoint {
    size_t position;
    uint32_t index;
    bool is_start;
  };
  std::vector<HighlightStyle> styles_;
  std::vector<Endpoint> endpoints_;
  size_t next_endpoint_ = 0;
  size_t position_ = 0;
  std::vector<uint32_t> active_;  // ascending
};

CombinedHighlights combine_highlights(std::span<const Highlight> a, std::span<const Highlight> b);

// ---- Element styles ----

enum class Display : uint8_t { Block, Flex, Grid, None };
enum class Visibility : uint8_t { Visible, Hidden };
enum class Overflow : uint8_t { Visible, Clip, Hidden, Scroll };
enum class Position : uint8_t { Relative, Absolute };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint8_t { NoWrap, Wrap, WrapReverse };
enum class AlignItems : uint8_t { Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch };
using AlignSelf = AlignItems;
enum class AlignContent : uint8_t { Start, End, FlexStart, FlexEnd, Center, Stretch, SpaceBetween, SpaceEvenly, SpaceAround };
using JustifyContent = AlignContent;
enum class BorderStyle : uint8_t { Solid, Dashed };
enum class CursorStyle : uint8_t {
  Default, Text, Crosshair, Move, Grab, Pointer, WResize, EResize, EwResize, NResize, SResize, NsResize,
  NwseResize, NeswResize, ColResize, RowResize, VerticalText, NoDrop, Alias, Copy, ContextMenu,
};

struct BoxShadow {
  Hsla color;
  Point<Pixels> offset;
  Pixels blur_radius;
  Pixels spread_radius;
  bool inset = false;
  // Lengths compare as floats (0 equals -0), colours by their bits.
  friend bool operator==(const BoxShadow& a, const BoxShadow& b) {
    return a.inset == b.inset && a.color == b.color && a.offset.x.value == b.offset.x.value &&
           a.offset.y.value == b.offset.y.value && a.blur_radius.value == b.blur_radius.value &&
           a.spread_radius.value == b.spread_radius.value;
  }
};

// A shadow from JSON: an object with the keys color, offset ({x, y}), blur_radius,
// spread_radius and inset; anything else fails with the reader's error.
std::expected<BoxShadow, support::json::ParseError> box_shadow_from_json(const support::json::Value& value);

// The fill of a box.
struct Fill {
  Background background;
  friend bool operator==(const Fill&, const Fill&) = default;
};

enum class TemplateMinSize : uint8_t { Zero, MinContent, MaxContent };

struct GridTemplate {
  uint16_t repeat = 0;
  TemplateMinSize min_size = TemplateMinSize::Zero;
  friend bool operator==(const GridTemplate&, const GridTemplate&) = default;
};

// A grid line (negative counts from the end), a span of tracks, or auto.
struct GridPlacement {
  enum class Kind : uint8_t { Line, Span, Auto };
  Kind kind = Kind::Auto;
  int32_t number = 0;  // the line (signed 16-bit) or the span (unsigned 16-bit)
  static constexpr GridPlacement line(int16_t n) { return {Kind::Line, n}; }
  static constexpr GridPlacement span(uint16_t n) { return {Kind::Span, n}; }
  static constexpr GridPlacement auto_() { return {}; }
  // Two Auto placements are equal whatever number they carry.
  friend constexpr bool operator==(GridPlacement a, GridPlacement b) {
    return a.kind == b.kind && (a.kind == Kind::Auto || a.number == b.number);
  }
};

struct GridLocation {
  std::pair<GridPlacement, GridPlacement> row;     // start, end
  std::pair<GridPlacement, GridPlacement> column;  // start, end
  friend bool operator==(const GridLocation&, const GridLocation&) = default;
};

template <class T>
struct PointRefinement {
  std::optional<T> x, y;
  void refine(const PointRefinement& o) {
    if (o.x) x = o.x;
    if (o.y) y = o.y;
  }
  friend bool operator==(const PointRefinement&, const PointRefinement&) = default;
};

template <class T>
struct SizeRefinement {
  std::optional<T> width, height;
  void refine(const SizeRefinement& o) {
    if (o.width) width = o.width;
    if (o.height) height = o.height;
  }
  friend bool operator==(const SizeRefinement&, const SizeRefinement&) = default;
};

template <class T>
struct EdgesRefinement {
  std::optional<T> top, right, bottom, left;
  void refine(const EdgesRefinement& o) {
    if (o.top) top = o.top;
    if (o.right) right = o.right;
    if (o.bottom) bottom = o.bottom;
    if (o.left) left = o.left;
  }
  friend bool operator==(const EdgesRefinement&, const EdgesRefinement&) = default;
};

template <class T>
struct CornersRefinement {
  std::optional<T> top_left, top_right, bottom_right, bottom_left;
  void refine(const CornersRefinement& o) {
    if (o.top_left) top_left = o.top_left;
    if (o.top_right) top_right = o.top_right;
    if (o.bottom_right) bottom_right = o.bottom_right;
    if (o.bottom_left) bottom_left = o.bottom_left;
  }
  friend bool operator==(const CornersRefinement&, const CornersRefinement&) = default;
};

struct StyleRefinement;

struct Style {
  Display display = Display::Block;
  Visibility visibility = Visibility::Visible;
  Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
  AbsoluteLength scrollbar_width = px(0);
  bool allow_concurrent_scroll = false;
  bool restrict_scroll_to_axis = false;
  Position position = Position::Relative;
  Edges<Length> inset{};
  Size<Length> size{};
  Size<Length> min_size{};
  Size<Length> max_size{};
  std::optional<float> aspect_ratio;
  Edges<Length> margin = Edges<Length>::all(px(0));
  Edges<DefiniteLength> padding = Edges<DefiniteLength>::all(px(0));
  Edges<AbsoluteLength> border_widths = Edges<AbsoluteLength>::all(px(0));
  std::optional<AlignItems> align_items;
  std::optional<AlignSelf> align_self;
  std::optional<AlignContent> align_content;
  std::optional<JustifyContent> justify_content;
  Size<DefiniteLength> gap{px(0), px(0)};
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  Length flex_basis{};
  float flex_grow = 0;
  float flex_shrink = 1;
  std::optional<Fill> background;
  std::optional<Hsla> border_color;
  BorderStyle border_style = BorderStyle::Solid;
  Corners<AbsoluteLength> corner_radii = Corners<AbsoluteLength>::all(px(0));
  std::vector<BoxShadow> box_shadow;
  TextStyleRefinement text;
  std::optional<CursorStyle> mouse_cursor;
  std::optional<float> opacity;
  std::optional<GridTemplate> grid_cols;
  std::optional<GridTemplate> grid_rows;
  std::optional<GridLocation> grid_location;

  static Style default_style() { return Style(); }
  void refine(const StyleRefinement& refinement);
  // The text refinement when any of its fields is set, whatever the values; else nullptr.
  const TextStyleRefinement* text_style() const { return text.is_set() ? &text : nullptr; }

  // Paints the box back to front: drop shadows, background, inset shadows, then `content` (the
  // element's own painting), then the border. Clipping and opacity are the caller's.
  void paint(const Bounds<Pixels>& bounds, Window& window, App& app, FnRef<void(Window&, App&)> content) const;
  // A border colour that shows and a width that is not zero.
  bool is_border_visible() const;
  // The clip for content that must not overflow: none when both axes are visible; inside the
  // border (when its colour shows) on the axes it applies to.
  std::optional<scene::ContentMask<Pixels>> overflow_mask(const Bounds<Pixels>& bounds, Pixels rem_size) const;
};

// How content of a natural size is placed in bounds: the CSS object-fit keywords.
enum class ObjectFit : uint8_t { Fill, Contain, Cover, ScaleDown, None };

// Where content of `natural_size` lies in `bounds`. Content without area lies, empty, at the
// centre of the bounds.
Bounds<Pixels> get_bounds(ObjectFit fit, const Bounds<Pixels>& bounds, Size<uint32_t> natural_size);

struct StyleRefinement {
  // Elements keep theirs boxed, made and dropped by the thousand per frame: the storage comes
  // from the thread's block pool.
  static void* operator new(size_t size) { return block_pool::allocate(size); }
  static void operator delete(void* block, size_t size) { block_pool::release(block, size); }

  std::optional<Display> display;
  std::optional<Visibility> visibility;
  PointRefinement<Overflow> overflow;
  std::optional<AbsoluteLength> scrollbar_width;
  std::optional<bool> allow_concurrent_scroll;
  std::optional<bool> restrict_scroll_to_axis;
  std::optional<Position> position;
  EdgesRefinement<Length> inset;
  SizeRefinement<Length> size;
  SizeRefinement<Length> min_size;
  SizeRefinement<Length> max_size;
  std::optional<float> aspect_ratio;
  EdgesRefinement<Length> margin;
  EdgesRefinement<DefiniteLength> padding;
  EdgesRefinement<AbsoluteLength> border_widths;
  std::optional<AlignItems> align_items;
  std::optional<AlignSelf> align_self;
  std::optional<AlignContent> align_content;
  std::optional<JustifyContent> justify_content;
  SizeRefinement<DefiniteLength> gap;
  std::optional<FlexDirection> flex_direction;
  std::optional<FlexWrap> flex_wrap;
  std::optional<Length> flex_basis;
  std::optional<float> flex_grow;
  std::optional<float> flex_shrink;
  std::optional<Fill> background;
  std::optional<Hsla> border_color;
  std::optional<BorderStyle> border_style;
  CornersRefinement<AbsoluteLength> corner_radii;
  std::optional<std::vector<BoxShadow>> box_shadow;
  TextStyleRefinement text;
  std::optional<CursorStyle> mouse_cursor;
  std::optional<float> opacity;
  std::optional<GridTemplate> grid_cols;
  std::optional<GridTemplate> grid_rows;
  std::optional<GridLocation> grid_location;

  void refine(const StyleRefinement& other);
  // The grid location, first set to four Auto placements when unset.
  GridLocation& grid_location_mut();
  // A refinement is its own styling target (the reflection table applies methods to it).
  StyleRefinement& style() { return *this; }
  friend bool operator==(const StyleRefinement&, const StyleRefinement&) = default;
};

}  // namespace zoda::style

namespace zoda {
using style::HighlightStyle;
using style::ObjectFit;
using style::Style;
using style::StyleRefinement;
using style::TextStyle;
using style::TextStyleRefinement;
}  // namespace zoda
