/*
 * Merges partial styles into full ones, splits overlapping text highlights into separate pieces,
 * and reads box shadows from JSON. The merges rest on small overloads chosen by the target's type,
 * so one field list serves both a complete style and another refinement; the later refinement wins
 * field by field. For highlights, `combine_highlights` prepares sorted endpoints and each call to
 * `next` advances through them, keeping its place and the set of active styles inside the object.
 * The JSON readers stop at the first error and pass it up as an unexpected value.
 */
#include "zoda/style/style.h"

#include <algorithm>

#include "support/json.h"

namespace zoda::style {

namespace {

template <class T>
void take(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

// Serves targets that are optional themselves, for which the overload above cannot deduce one `T`.
// An unset value is skipped here too, so a merge can set or replace such a field but never empty
// it.
template <class T>
void take(std::optional<T>& field, const std::optional<T>& value) {
  if (value) field = value;
}

// A field the style always has: unset when the refinement already sets the same value.
template <class T>
std::optional<T> unless_same(const T& value, const std::optional<T>& refined) {
  if (refined && *refined == value) return std::nullopt;
  return value;
}

// An optional field that the style leaves unset gives nothing, even when the refinement sets it: a
// refinement has no way to say "remove this".
template <class T>
std::optional<T> unless_same(const std::optional<T>& value, const std::optional<T>& refined) {
  if (!value) return std::nullopt;
  return unless_same(*value, refined);
}

// Groups merge member by member. A size of 10 by 20 refined with only a width of 30 becomes 30 by
// 20.
template <class T>
void take_group(Point<T>& p, const PointRefinement<T>& r) {
  take(p.x, r.x);
  take(p.y, r.y);
}
template <class T>
void take_group(Size<T>& s, const SizeRefinement<T>& r) {
  take(s.width, r.width);
  take(s.height, r.height);
}
template <class T>
void take_group(Edges<T>& e, const EdgesRefinement<T>& r) {
  take(e.top, r.top);
  take(e.right, r.right);
  take(e.bottom, r.bottom);
  take(e.left, r.left);
}
template <class T>
void take_group(Corners<T>& c, const CornersRefinement<T>& r) {
  take(c.top_left, r.top_left);
  take(c.top_right, r.top_right);
  take(c.bottom_right, r.bottom_right);
  take(c.bottom_left, r.bottom_left);
}

// When the target is itself a refinement its members are optional, so the merge goes through the
// group's own `refine`. These four overloads let `refine_style` compile for both kinds of target.
template <class T>
void take_group(PointRefinement<T>& p, const PointRefinement<T>& r) {
  p.refine(r);
}
template <class T>
void take_group(SizeRefinement<T>& s, const SizeRefinement<T>& r) {
  s.refine(r);
}
template <class T>
void take_group(EdgesRefinement<T>& e, const EdgesRefinement<T>& r) {
  e.refine(r);
}
template <class T>
void take_group(CornersRefinement<T>& c, const CornersRefinement<T>& r) {
  c.refine(r);
}

}  // namespace

// The fifteen text fields of a refinement merged into a text style or another refinement.
template <class Target>
void refine_text(Target& t, const TextStyleRefinement& r) {
  take(t.color, r.color);
  take(t.font_family, r.font_family);
  take(t.font_features, r.font_features);
  take(t.font_fallbacks, r.font_fallbacks);
  take(t.font_size, r.font_size);
  take(t.line_height, r.line_height);
  take(t.font_weight, r.font_weight);
  take(t.font_style, r.font_style);
  take(t.background_color, r.background_color);
  take(t.underline, r.underline);
  take(t.strikethrough, r.strikethrough);
  take(t.white_space, r.white_space);
  take(t.text_overflow, r.text_overflow);
  take(t.text_align, r.text_align);
  take(t.line_clamp, r.line_clamp);
}

void TextStyle::refine(const TextStyleRefinement& r) { refine_text(*this, r); }

void TextStyleRefinement::refine(const TextStyleRefinement& r) { refine_text(*this, r); }

// True as soon as one field holds a value, even a value equal to the default. A text field added
// to the refinement has to be listed here as well as in `refine_text` and `subtract`.
bool TextStyleRefinement::is_set() const {
  // Asked of every element in every phase, and mostly false: all fifteen flags are read, without
  // a branch for each.
  return (int(color.has_value()) | font_family.has_value() | font_features.has_value() | font_fallbacks.has_value() |
          font_size.has_value() | line_height.has_value() | font_weight.has_value() | font_style.has_value() |
          background_color.has_value() | underline.has_value() | strikethrough.has_value() | white_space.has_value() |
          text_overflow.has_value() | text_align.has_value() | line_clamp.has_value()) != 0;
}

// Gives what must still be applied after `r` to arrive at this style's values. With a font size of
// 16 here, an `r` that sets 16 leaves the field out, while an `r` that sets 14 or nothing keeps 16
// in the result.
TextStyleRefinement TextStyle::subtract(const TextStyleRefinement& r) const {
  TextStyleRefinement out;
  out.color = unless_same(color, r.color);
  out.font_family = unless_same(font_family, r.font_family);
  out.font_features = unless_same(font_features, r.font_features);
  out.font_fallbacks = unless_same(font_fallbacks, r.font_fallbacks);
  out.font_size = unless_same(font_size, r.font_size);
  out.line_height = unless_same(line_height, r.line_height);
  out.font_weight = unless_same(font_weight, r.font_weight);
  out.font_style = unless_same(font_style, r.font_style);
  out.background_color = unless_same(background_color, r.background_color);
  out.underline = unless_same(underline, r.underline);
  out.strikethrough = unless_same(strikethrough, r.strikethrough);
  out.white_space = unless_same(white_space, r.white_space);
  out.text_overflow = unless_same(text_overflow, r.text_overflow);
  out.text_align = unless_same(text_align, r.text_align);
  out.line_clamp = unless_same(line_clamp, r.line_clamp);
  return out;
}

Font TextStyle::font() const { return Font{font_family, font_features, font_fallbacks, font_weight, font_style}; }

TextRun TextStyle::to_run(size_t len) const {
  return TextRun{len, font(), color, background_color, underline, strikethrough};
}

// Lays `other` over this style: its set fields win, except that two colours blend and two fades
// combine. The operation is not symmetric, so callers must apply styles from lowest to highest
// precedence.
HighlightStyle HighlightStyle::highlight(const HighlightStyle& other) const {
  HighlightStyle out;
  if (color && other.color) out.color = color->blend(*other.color);
  else out.color = other.color ? other.color : color;
  out.font_weight = other.font_weight ? other.font_weight : font_weight;
  out.font_style = other.font_style ? other.font_style : font_style;
  out.background_color = other.background_color ? other.background_color : background_color;
  out.underline = other.underline ? other.underline : underline;
  out.strikethrough = other.strikethrough ? other.strikethrough : strikethrough;
  // The upper fade scales the lower one: 0.5 under 0.5 gives 0.5 * 1.5 = 0.75, and 0.8 under 0.5
  // gives 1.2, clamped to 1. A lower fade of 0 stays 0.
  if (fade_out && other.fade_out) out.fade_out = std::clamp(*fade_out * (1.0f + *other.fade_out), 0.0f, 1.0f);
  else out.fade_out = other.fade_out ? other.fade_out : fade_out;
  return out;
}

// Indices follow insertion order, `a` before `b`, and later serve as precedence: where ranges
// overlap, styles of `b` lie over those of `a`, and later entries of a list over earlier ones.
CombinedHighlights combine_highlights(std::span<const Highlight> a, std::span<const Highlight> b) {
  CombinedHighlights out;
  for (std::span<const Highlight> list : {a, b}) {
    for (const Highlight& h : list) {
      // Empty and reversed ranges are dropped. The end of a reversed one would sort before its
      // start, find nothing to remove, and leave the style active for the rest of the text.
      if (h.first.start >= h.first.end) continue;
      auto index = static_cast<uint32_t>(out.styles_.size());
      out.styles_.push_back(h.second);
      out.endpoints_.push_back({h.first.start, index, true});
      out.endpoints_.push_back({h.first.end, index, false});
    }
  }
  std::stable_sort(out.endpoints_.begin(), out.endpoints_.end(),
                   [](const auto& x, const auto& y) { return x.position < y.position; });
  return out;
}

// Yields the next stretch with one fixed set of active styles, skipping gaps. Ranges 0..4 in `a`
// and 2..6 in `b` give 0..2 with the first style, 2..4 with both and 4..6 with the second.
std::optional<Highlight> CombinedHighlights::next() {
  while (next_endpoint_ < endpoints_.size()) {
    const Endpoint& e = endpoints_[next_endpoint_];
    size_t previous = position_;
    position_ = e.position;
    // The piece is returned before its closing endpoint is applied. `position_` has already moved,
    // so the next call meets the same endpoint with no distance to cover and goes on to apply it.
    // Endpoints sharing a position therefore produce no empty pieces.
    if (position_ > previous && !active_.empty()) {
      HighlightStyle combined;
      for (uint32_t index : active_) combined = combined.highlight(styles_[index]);
      return Highlight{Range{previous, position_}, combined};
    }
    // `active_` stays sorted by index, which makes the loop above combine styles in precedence
    // order, whatever order their ranges open in.
    if (e.is_start) active_.insert(std::lower_bound(active_.begin(), active_.end(), e.index), e.index);
    else if (auto it = std::lower_bound(active_.begin(), active_.end(), e.index); it != active_.end() && *it == e.index)
      active_.erase(it);
    ++next_endpoint_;
  }
  return std::nullopt;
}

// The 36 fields of a refinement merged, in declaration order, into a style or another
// refinement: set fields and set group members overwrite, unset ones leave the target alone.
template <class Target>
void refine_style(Target& t, const StyleRefinement& r) {
  take(t.display, r.display);
  take(t.visibility, r.visibility);
  take_group(t.overflow, r.overflow);
  take(t.scrollbar_width, r.scrollbar_width);
  take(t.allow_concurrent_scroll, r.allow_concurrent_scroll);
  take(t.restrict_scroll_to_axis, r.restrict_scroll_to_axis);
  take(t.position, r.position);
  take_group(t.inset, r.inset);
  take_group(t.size, r.size);
  take_group(t.min_size, r.min_size);
  take_group(t.max_size, r.max_size);
  take(t.aspect_ratio, r.aspect_ratio);
  take_group(t.margin, r.margin);
  take_group(t.padding, r.padding);
  take_group(t.border_widths, r.border_widths);
  take(t.align_items, r.align_items);
  take(t.align_self, r.align_self);
  take(t.align_content, r.align_content);
  take(t.justify_content, r.justify_content);
  take_group(t.gap, r.gap);
  take(t.flex_direction, r.flex_direction);
  take(t.flex_wrap, r.flex_wrap);
  take(t.flex_basis, r.flex_basis);
  take(t.flex_grow, r.flex_grow);
  take(t.flex_shrink, r.flex_shrink);
  take(t.background, r.background);
  take(t.border_color, r.border_color);
  take(t.border_style, r.border_style);
  take_group(t.corner_radii, r.corner_radii);
  // Replaced as a whole: the refinement's shadows are not added to those of the target.
  take(t.box_shadow, r.box_shadow);
  // Text merges field by field, so a refinement that sets only a colour keeps the font size from
  // an earlier one.
  t.text.refine(r.text);
  take(t.mouse_cursor, r.mouse_cursor);
  take(t.opacity, r.opacity);
  take(t.grid_cols, r.grid_cols);
  take(t.grid_rows, r.grid_rows);
  take(t.grid_location, r.grid_location);
}

void Style::refine(const StyleRefinement& r) { refine_style(*this, r); }

void StyleRefinement::refine(const StyleRefinement& r) { refine_style(*this, r); }


namespace {

using support::json::ParseError;
using support::json::Value;

// Narrows the number to `float`; a negative one keeps its sign.
std::expected<Pixels, ParseError> pixels_from_json(const Value& v) {
  std::optional<double> number = v.as_f64();
  if (!number) return std::unexpected(support::json::invalid_type(v, "f32"));
  return Pixels(static_cast<float>(*number));
}

// Both coordinates are required, and `x` is checked first, so its error is the one reported when
// both are wrong.
std::expected<Point<Pixels>, ParseError> point_from_json(const Value& v) {
  if (!v.is_object()) return std::unexpected(support::json::invalid_type(v, "struct Point"));
  Point<Pixels> p;
  for (auto [name, field] : {std::pair{"x", &p.x}, std::pair{"y", &p.y}}) {
    const Value* member = v.find(name);
    if (!member) return std::unexpected(support::json::missing_field(v, name));
    auto value = pixels_from_json(*member);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  return p;
}

}  // namespace

// All five members are required. They are checked in the order of the code, not of the JSON text,
// and that order decides which error is reported when several apply.
std::expected<BoxShadow, ParseError> box_shadow_from_json(const Value& v) {
  if (!v.is_object()) return std::unexpected(support::json::invalid_type(v, "struct BoxShadow"));
  // Must come before the lookups, since `find` hands back a single member for a name and would not
  // reveal a repeated one.
  if (auto duplicate = support::json::duplicate_field(v)) return std::unexpected(*duplicate);
  // Turns an absent member into an error, so a successful result never holds a null pointer; the
  // double dereferences below rely on that.
  auto member = [&](std::string_view name) -> std::expected<const Value*, ParseError> {
    const Value* m = v.find(name);
    if (!m) return std::unexpected(support::json::missing_field(v, name));
    return m;
  };
  BoxShadow shadow;
  auto color = member("color");
  if (!color) return std::unexpected(color.error());
  auto hsla = color::hsla_from_json(**color);
  if (!hsla) return std::unexpected(hsla.error());
  shadow.color = *hsla;
  auto offset = member("offset");
  if (!offset) return std::unexpected(offset.error());
  auto point = point_from_json(**offset);
  if (!point) return std::unexpected(point.error());
  shadow.offset = *point;
  for (auto [name, field] : {std::pair{"blur_radius", &shadow.blur_radius}, std::pair{"spread_radius", &shadow.spread_radius}}) {
    auto m = member(name);
    if (!m) return std::unexpected(m.error());
    auto value = pixels_from_json(**m);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  auto inset = member("inset");
  if (!inset) return std::unexpected(inset.error());
  std::optional<bool> flag = (*inset)->as_bool();
  if (!flag) return std::unexpected(support::json::invalid_type(**inset, "a boolean"));
  shadow.inset = *flag;
  return shadow;
}

// Creates the location on first use, so that single parts can be written in place. The call alone
// makes the field set, and `refine_style` then replaces the target's whole location, including
// parts the caller never touched.
GridLocation& StyleRefinement::grid_location_mut() {
  if (!grid_location) grid_location.emplace();
  return *grid_location;
}

}  // namespace zoda::style
