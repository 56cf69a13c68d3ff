/*
 * Checks the layout engine against box positions recorded from a browser. A JSON fixture gives a
 * viewport and a tree of boxes, each with a CSS string and the rectangle the browser gave it. The
 * CSS is parsed strictly, so a declaration that is not understood fails the fixture instead of
 * being ignored. While the engine's nodes are built, children before parents, a flat list keeps
 * the expected rectangles, parents before children. The layout is computed after the whole tree
 * stands, and the list is then walked in order to compare edges. Problems travel as message
 * strings, where an empty one means success.
 */
#include "zoda_layout/fixture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/json.h"

namespace zoda_layout::fixture {

namespace {

using support::json::Value;

// The result is a view into the same characters, as are the pieces that `words` and the parsers
// below cut out. They hold only while the CSS text given to `parse_style` lives; the style itself
// receives converted values and keeps no view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Splits on white space outside parentheses.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0, depth = 0;
  // Runs one step past the end with a made-up space, which closes the last word without a separate
  // step after the loop. "repeat(2, 1fr)" comes out as one word, because the space inside it is
  // met at depth 1.
  for (size_t i = 0; i <= s.size(); i++) {
    char c = i < s.size() ? s[i] : ' ';
    if (c == '(') depth++;
    if (c == ')' && depth) depth--;
    if ((c == ' ' || c == '\t') && depth == 0) {
      // Nothing is pushed when separators follow each other, so "1px  2px" gives two words and a
      // blank string gives none.
      if (i > start) out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Succeeds only when the whole text is the number: "12" does, while "12px" does not, which is how
// callers tell a plain number from a length. The caller should use `out` only after success.
bool number(std::string_view s, float& out) {
  if (s.empty()) return false;
  // `std::from_chars` does not accept a leading plus sign, which CSS allows.
  if (s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "none" counts as auto, so that `max-width: none` means no limit. With `allow_auto` false both
// words are refused, as padding, borders and gaps need a real length. `out` is written only on
// success.
bool length(std::string_view s, Length& out, bool allow_auto) {
  if (s == "auto" || s == "none") {
    if (!allow_auto) return false;
    out = Length::auto_();
    return true;
  }
  float v;
  if (s.ends_with("px") && number(s.substr(0, s.size() - 2), v)) return out = Length::points(v), true;
  // Percentages are stored as fractions: "50%" becomes 0.5, to be multiplied by the reference size
  // directly.
  if (s.ends_with("%") && number(s.substr(0, s.size() - 1), v)) return out = Length::percent(v / 100), true;
  // Zero is the one length that CSS lets stand without a unit; "5" falls through and is refused.
  if (number(s, v) && v == 0) return out = Length::zero(), true;
  return false;
}

// Reads the CSS shorthand of one to four values. All words are parsed into `v` first, so a bad one
// leaves `out` as it was.
bool edges(std::string_view value, Edges<Length>& out, bool allow_auto) {
  auto w = words(value);
  if (w.empty() || w.size() > 4) return false;
  Length v[4];
  for (size_t i = 0; i < w.size(); i++)
    if (!length(w[i], v[i], allow_auto)) return false;
  // Row n - 1 tells, for n given values, which of them each side takes in the order top, right,
  // bottom, left. "1px 2px 3px" uses {0, 1, 2, 1}: the left side repeats the 2px of the right.
  const size_t pick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  const size_t* p = pick[w.size() - 1];
  out = {v[p[0]], v[p[1]], v[p[2]], v[p[3]]};
  return true;
}

// A linear search by exact, case-sensitive name. `out` stays untouched when nothing matches, so
// callers may pass an uninitialised variable and read it only after success.
template <class E, size_t N>
bool keyword(std::string_view s, const std::pair<std::string_view, E> (&table)[N], E& out) {
  for (const auto& [name, value] : table)
    if (name == s) return out = value, true;
  return false;
}

// Serves both `align-items` and `align-self`. The words "normal" and "auto" are not here, since
// they clear the optional instead of setting a value.
constexpr std::pair<std::string_view, AlignItems> kAlignItems[] = {
    {"start", AlignItems::Start},   {"end", AlignItems::End},           {"flex-start", AlignItems::FlexStart},
    {"flex-end", AlignItems::FlexEnd}, {"center", AlignItems::Center}, {"baseline", AlignItems::Baseline},
    {"stretch", AlignItems::Stretch}};
// Shared by `align-content` and `justify-content`, which have the same type in the style.
constexpr std::pair<std::string_view, AlignContent> kAlignContent[] = {
    {"start", AlignContent::Start},         {"end", AlignContent::End},
    {"flex-start", AlignContent::FlexStart}, {"flex-end", AlignContent::FlexEnd},
    {"center", AlignContent::Center},       {"stretch", AlignContent::Stretch},
    {"space-between", AlignContent::SpaceBetween}, {"space-evenly", AlignContent::SpaceEvenly},
    {"space-around", AlignContent::SpaceAround}};
constexpr std::pair<std::string_view, Overflow> kOverflow[] = {
    {"visible", Overflow::Visible}, {"clip", Overflow::Clip}, {"hidden", Overflow::Hidden}, {"scroll", Overflow::Scroll}};

// Reads one side of a track size. `fr` is null for the minimum of a minmax(), where flexible sizes
// are not allowed: "1fr" then falls through to `length`, which refuses it. `len` is set only for
// the Fixed kind.
bool track_bound(std::string_view s, TrackSize::Kind& kind, Length& len, float* fr) {
  using K = TrackSize::Kind;
  if (s == "auto") return kind = K::Auto, true;
  if (s == "min-content") return kind = K::MinContent, true;
  if (s == "max-content") return kind = K::MaxContent, true;
  float v;
  if (fr && s.ends_with("fr") && number(s.substr(0, s.size() - 2), v)) return kind = K::Fr, *fr = v, true;
  if (length(s, len, false)) return kind = K::Fixed, true;
  return false;
}

bool track(std::string_view s, TrackSize& t) {
  if (s.starts_with("minmax(") && s.ends_with(")")) {
    // The prefix "minmax(" takes 7 characters and the closing parenthesis 1. For "minmax(0, 1fr)",
    // 14 characters long, this leaves the 6 of "0, 1fr".
    std::string_view inner = s.substr(7, s.size() - 8);
    size_t comma = inner.find(',');
    if (comma == std::string_view::npos) return false;
    return track_bound(trim(inner.substr(0, comma)), t.min_kind, t.min_length, nullptr) &&
           track_bound(trim(inner.substr(comma + 1)), t.max_kind, t.max_length, &t.max_fr);
  }
  if (!track_bound(s, t.max_kind, t.max_length, &t.max_fr)) return false;
  // A single size stands for both bounds, except that a flexible one cannot be a minimum: "1fr"
  // means minmax(auto, 1fr), whereas "40px" means minmax(40px, 40px).
  t.min_kind = t.max_kind == TrackSize::Kind::Fr ? TrackSize::Kind::Auto : t.max_kind;
  t.min_length = t.max_length;
  return true;
}

// Accepts "none" or a single repeat() with a number and one track, as `GridTemplate` holds one
// count and one track size. A plain list such as "1fr 2fr" is refused.
bool grid_template(std::string_view s, GridTemplate& out) {
  if (s == "none") return out = {}, true;
  if (!s.starts_with("repeat(") || !s.ends_with(")")) return false;
  std::string_view inner = s.substr(7, s.size() - 8);
  // The first comma ends the count, and whatever follows goes to `track` whole. In "repeat(3,
  // minmax(0, 1fr))" the second comma therefore belongs to the minmax().
  size_t comma = inner.find(',');
  float count;
  if (comma == std::string_view::npos || !number(trim(inner.substr(0, comma)), count) || count < 1 || count > 65535)
    return false;
  out.count = uint16_t(count);
  return track(trim(inner.substr(comma + 1)), out.track);
}

bool grid_line(std::string_view s, GridLine& out) {
  if (s == "auto") return out = GridLine::auto_(), true;
  auto w = words(s);
  float v;
  if (w.size() == 2 && w[0] == "span" && number(w[1], v) && v >= 1) return out = GridLine::spanning(uint16_t(v)), true;
  if (w.size() == 1 && number(w[0], v) && v != 0) return out = GridLine::at(int16_t(v)), true;
  return false;
}

bool grid_pair(std::string_view s, GridLine& start, GridLine& end) {
  size_t slash = s.find('/');
  if (slash == std::string_view::npos) {
    if (!grid_line(trim(s), start)) return false;
    end = GridLine::auto_();
    return true;
  }
  return grid_line(trim(s.substr(0, slash)), start) && grid_line(trim(s.substr(slash + 1)), end);
}

// Applies one declaration to `s`, and returns false for an unknown name as well as for an unusable
// value. A shorthand may have written some of its fields before it fails, so the style must be
// dropped after false, as `Reader::build` does.
bool declaration(std::string_view name, std::string_view value, Style& s) {
  auto w = words(value);
  // Demanding exactly one word makes "width: 1px 2px" an error instead of silently taking its
  // first value.
  auto one_length = [&](Length& l, bool allow_auto) { return w.size() == 1 && length(w[0], l, allow_auto); };
  auto one_number = [&](float& f) { return w.size() == 1 && number(w[0], f); };
  auto align_items = [&](std::optional<AlignItems>& o) {
    AlignItems v;
    if (value == "normal" || value == "auto") return o.reset(), true;
    return keyword(value, kAlignItems, v) && (o = v, true);
  };
  auto align_content = [&](std::optional<AlignContent>& o) {
    AlignContent v;
    if (value == "normal") return o.reset(), true;
    return keyword(value, kAlignContent, v) && (o = v, true);
  };
  if (name == "display") {
    constexpr std::pair<std::string_view, Display> t[] = {
        {"block", Display::Block}, {"flex", Display::Flex}, {"grid", Display::Grid}, {"none", Display::None}};
    return keyword(value, t, s.display);
  }
  if (name == "position") {
    constexpr std::pair<std::string_view, Position> t[] = {{"relative", Position::Relative}, {"absolute", Position::Absolute}};
    return keyword(value, t, s.position);
  }
  if (name == "overflow") {
    if (w.empty() || w.size() > 2 || !keyword(w[0], kOverflow, s.overflow_x)) return false;
    // With one word `back()` is the same as `w[0]`, so "hidden" sets both axes, while "hidden
    // scroll" sets x and then y. The gap shorthand below works the same way.
    return keyword(w.back(), kOverflow, s.overflow_y);
  }
  if (name == "overflow-x") return keyword(value, kOverflow, s.overflow_x);
  if (name == "overflow-y") return keyword(value, kOverflow, s.overflow_y);
  // Changes nothing in the style: border-box is accepted, and another value fails the fixture.
  if (name == "box-sizing") return value == "border-box";
  if (name == "inset") return edges(value, s.inset, true);
  if (name == "top") return one_length(s.inset.top, true);
  if (name == "right") return one_length(s.inset.right, true);
  if (name == "bottom") return one_length(s.inset.bottom, true);
  if (name == "left") return one_length(s.inset.left, true);
  if (name == "margin") return edges(value, s.margin, true);
  if (name == "margin-top") return one_length(s.margin.top, true);
  if (name == "margin-right") return one_length(s.margin.right, true);
  if (name == "margin-bottom") return one_length(s.margin.bottom, true);
  if (name == "margin-left") return one_length(s.margin.left, true);
  if (name == "padding") return edges(value, s.padding, false);
  if (name == "padding-top") return one_length(s.padding.top, false);
  if (name == "padding-right") return one_length(s.padding.right, false);
  if (name == "padding-bottom") return one_length(s.padding.bottom, false);
  if (name == "padding-left") return one_length(s.padding.left, false);
  if (name == "border-width") return edges(value, s.border, false);
  if (name == "border-top-width") return one_length(s.border.top, false);
  if (name == "border-right-width") return one_length(s.border.right, false);
  if (name == "border-bottom-width") return one_length(s.border.bottom, false);
  if (name == "border-left-width") return one_length(s.border.left, false);
  if (name == "width") return one_length(s.size.width, true);
  if (name == "height") return one_length(s.size.height, true);
  if (name == "min-width") return one_length(s.min_size.width, true);
  if (name == "min-height") return one_length(s.min_size.height, true);
  if (name == "max-width") return one_length(s.max_size.width, true);
  if (name == "max-height") return one_length(s.max_size.height, true);
  if (name == "aspect-ratio") {
    float a, b;
    if (w.size() == 1 && number(w[0], a)) return s.aspect_ratio = a, true;
    // The slash must stand between spaces to be a word of its own: "16 / 9" gives about 1.778,
    // while "16/9" is one word and is refused.
    if (w.size() == 3 && w[1] == "/" && number(w[0], a) && number(w[2], b) && b != 0) return s.aspect_ratio = a / b, true;
    return value == "auto" && (s.aspect_ratio.reset(), true);
  }
  if (name == "align-items") return align_items(s.align_items);
  if (name == "align-self") return align_items(s.align_self);
  if (name == "align-content") return align_content(s.align_content);
  if (name == "justify-content") return align_content(s.justify_content);
  if (name == "gap") {
    // CSS names the row gap first, and the gap between rows is a height: "4px 8px" sets height 4
    // and width 8.
    if (w.empty() || w.size() > 2 || !length(w[0], s.gap.height, false)) return false;
    return length(w.back(), s.gap.width, false);
  }
  if (name == "row-gap") return one_length(s.gap.height, false);
  if (name == "column-gap") return one_length(s.gap.width, false);
  if (name == "flex-direction") {
    constexpr std::pair<std::string_view, FlexDirection> t[] = {{"row", FlexDirection::Row},
                                                                {"column", FlexDirection::Column},
                                                                {"row-reverse", FlexDirection::RowReverse},
                                                                {"column-reverse", FlexDirection::ColumnReverse}};
    return keyword(value, t, s.flex_direction);
  }
  if (name == "flex-wrap") {
    constexpr std::pair<std::string_view, FlexWrap> t[] = {
        {"nowrap", FlexWrap::NoWrap}, {"wrap", FlexWrap::Wrap}, {"wrap-reverse", FlexWrap::WrapReverse}};
    return keyword(value, t, s.flex_wrap);
  }
  if (name == "flex-basis") return one_length(s.flex_basis, true);
  if (name == "flex-grow") return one_number(s.flex_grow);
  if (name == "flex-shrink") return one_number(s.flex_shrink);
  if (name == "flex") {  // <grow> [<shrink>] [<basis>], none, auto
    if (value == "none") return s.flex_grow = 0, s.flex_shrink = 0, s.flex_basis = Length::auto_(), true;
    if (value == "auto") return s.flex_grow = 1, s.flex_shrink = 1, s.flex_basis = Length::auto_(), true;
    if (w.empty() || w.size() > 3 || !number(w[0], s.flex_grow)) return false;
    // The shorthand resets what it leaves out, and to a zero basis, not auto: "flex: 2" gives grow
    // 2, shrink 1, basis 0. Earlier `flex-shrink` or `flex-basis` declarations are thus
    // overridden.
    s.flex_shrink = 1;
    s.flex_basis = Length::zero();
    size_t i = 1;
    if (i < w.size() && number(w[i], s.flex_shrink)) i++;
    if (i < w.size() && length(w[i], s.flex_basis, true)) i++;
    // A word that neither step consumed makes the declaration fail.
    return i == w.size();
  }
  if (name == "grid-template-columns") return grid_template(value, s.grid_template_columns);
  if (name == "grid-template-rows") return grid_template(value, s.grid_template_rows);
  if (name == "grid-row") return grid_pair(value, s.grid_row_start, s.grid_row_end);
  if (name == "grid-column") return grid_pair(value, s.grid_column_start, s.grid_column_end);
  if (name == "grid-row-start") return grid_line(value, s.grid_row_start);
  if (name == "grid-row-end") return grid_line(value, s.grid_row_end);
  if (name == "grid-column-start") return grid_line(value, s.grid_column_start);
  if (name == "grid-column-end") return grid_line(value, s.grid_column_end);
  return false;
}

// What the fixture expects of one box, paired with the engine node that has to reproduce it.
struct Box {
  NodeId id;
  float x, y, w, h;  // relative to the root, as the browser placed it
  std::string path;  // for messages: "root/0/2"
};

// Turns the JSON tree into engine nodes and the flat list of expectations. The first problem is
// stored in `error` and ends the walk; from then on the returned ids are empty and must not be
// used. The engine is only referred to, so it has to outlive the reader.
struct Reader {
  Engine& engine;
  float scrollbar;
  std::vector<Box> boxes;
  std::string error;

  // Builds the subtree bottom-up; fills `boxes` in document order.
  NodeId build(const Value& v, float ox, float oy, const std::string& path) {
    // `ox` and `oy` are the position of the parent. The fixture gives x and y relative to it, so a
    // box at 5 inside a parent at 10 is stored at 15.
    if (!error.empty()) return {};
    const Value* css = v.find("style");
    const Value* kids = v.find("children");
    float r[4];
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; i++) {
      const Value* f = v.find(keys[i]);
      auto d = f ? f->as_f64() : std::nullopt;
      if (!d) {
        error = path + ": missing number `" + keys[i] + "`";
        return {};
      }
      r[i] = float(*d);
    }
    // `children` may be left out, which makes the box a leaf just as an empty array does; only a
    // value of another type is an error.
    if (!css || !css->as_string() || (kids && !kids->as_array())) {
      error = path + ": a box needs a string `style` and an array `children`";
      return {};
    }
    Style style;
    style.display = Display::Block;  // what a div is without a declaration
    // Set before parsing and the same for the whole fixture; `declaration` knows no property that
    // could change it.
    style.scrollbar_width = scrollbar;
    std::string why = parse_style(*css->as_string(), style);
    if (!why.empty()) {
      error = path + ": " + why;
      return {};
    }
    // The entry is added before the children to keep parents ahead of them in the list, although
    // the node does not exist yet. It is remembered by index because the recursion grows `boxes`
    // and would invalidate a reference or pointer to it.
    size_t index = boxes.size();
    boxes.push_back({{}, ox + r[0], oy + r[1], r[2], r[3], path});
    std::vector<NodeId> children;
    if (kids)
      for (size_t i = 0; i < kids->as_array()->size(); i++) {
        children.push_back(build((*kids->as_array())[i], ox + r[0], oy + r[1], path + "/" + std::to_string(i)));
        if (!error.empty()) return {};
      }
    // A node is created from the ids of its children, so they must all be built by now. Its own id
    // can be filled in only here.
    NodeId id = children.empty() ? engine.new_leaf(style) : engine.new_node(style, children);
    boxes[index].id = id;
    return id;
  }
};

// The shortest text that reads back as the same float, so two values that differ never print alike
// in a message. `std::to_chars` writes no terminating zero, hence the string is made from the
// range.
std::string fmt(float v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, p);
}

}  // namespace

// Returns an empty string on success, otherwise what is wrong with the first bad declaration.
// Declarations are applied in order on top of what `style` already holds, so a later one wins:
// "margin: 4px; margin-left: 0" leaves 0 on the left and 4 elsewhere. After an error the earlier
// ones stay applied.
std::string parse_style(std::string_view css, Style& style) {
  while (!css.empty()) {
    size_t end = css.find(';');
    std::string_view decl = trim(css.substr(0, end));
    // Without a semicolon the rest was the last declaration, and clearing `css` ends the loop.
    css = end == std::string_view::npos ? std::string_view{} : css.substr(end + 1);
    if (decl.empty()) continue;
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) return "declaration without a colon: `" + std::string(decl) + "`";
    std::string_view name = trim(decl.substr(0, colon)), value = trim(decl.substr(colon + 1));
    if (!declaration(name, value, style)) return "unsupported declaration `" + std::string(decl) + "`";
  }
  return {};
}

// Runs one fixture from its text. `passed` is set only at the very end, so each early return
// reports a failure with its message.
Result check_text(std::string_view name, std::string_view json) {
  Result result;
  result.name = std::string(name);
  auto doc = support::json::parse(json);
  if (!doc) {
    result.message = result.name + ".json: " + doc.error().to_string();
    return result;
  }
  const Value* viewport = doc->find("viewport");
  const Value* root = doc->find("root");
  const Value* vw = viewport ? viewport->find("width") : nullptr;
  const Value* vh = viewport ? viewport->find("height") : nullptr;
  if (!root || !root->is_object() || !vw || !vh || !vw->as_f64() || !vh->as_f64()) {
    result.message = result.name + ".json: needs `viewport` {width, height} and a `root` box";
    return result;
  }
  const Value* sb = doc->find("scrollbar_width");
  Engine engine;
  // A missing or non-numeric `scrollbar_width` counts as 0.
  Reader reader{engine, float(sb && sb->as_f64() ? *sb->as_f64() : 0.0), {}, {}};
  NodeId root_id = reader.build(*root, 0, 0, "root");
  if (!reader.error.empty()) {
    result.message = result.name + ".json: " + reader.error;
    return result;
  }
  engine.compute_layout(root_id, {AvailableSpace::definite(float(*vw->as_f64())), AvailableSpace::definite(float(*vh->as_f64()))});
  // Set before the comparison, so the count is there for a fixture that fails on an edge too.
  result.boxes = reader.boxes.size();
  // Every edge, relative to the root's border box, as the browser had it.
  std::vector<Point> origin(reader.boxes.size());
  // The engine places each box relative to its parent, while the expectations are relative to the
  // root. Going through the list in order means that the parent's `origin` is always ready: with a
  // parent at (10, 20) and a location of (5, 5), the box is at (15, 25).
  for (size_t i = 0; i < reader.boxes.size(); i++) {
    const Box& b = reader.boxes[i];
    const Layout& l = engine.layout(b.id);
    float x = 0, y = 0;
    // The root has no parent and is taken to be at (0, 0), so its x and y in the fixture must be
    // zero within the tolerance as well.
    if (i > 0) {
      auto parent = engine.parent(b.id);
      // Searches backwards because a parent stands before its children, with only the subtrees of
      // earlier siblings between them.
      for (size_t j = i; j-- > 0;)
        if (reader.boxes[j].id == *parent) {
          x = origin[j].x + l.location.x;
          y = origin[j].y + l.location.y;
          break;
        }
    }
    origin[i] = {x, y};
    const float got[4] = {x, y, x + l.size.width, y + l.size.height};
    const float want[4] = {b.x, b.y, b.x + b.w, b.y + b.h};
    const char* edge[4] = {"left", "top", "right", "bottom"};
    for (int e = 0; e < 4; e++) {
      // Written as a negated `<=` so that a NaN from the layout fails; `>` would be false for it
      // and let it pass. The small extra term keeps float rounding from failing a difference that
      // lies right at `kTolerance`.
      if (!(std::fabs(got[e] - want[e]) <= kTolerance + 1e-4f)) {
        // Only the first mismatch is reported. Since parents are checked first, a misplaced
        // container is named before the descendants it carries along.
        result.message = b.path + " " + edge[e] + ": got " + fmt(got[e]) + ", browser " + fmt(want[e]);
        return result;
      }
    }
  }
  result.passed = true;
  return result;
}

// The fixture takes its name from the file, without folder or extension: "dir/row.json" is
// reported as "row".
Result check_file(const std::string& path) {
  std::string name = std::filesystem::path(path).stem().string();
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Result r;
    r.name = name;
    r.message = path + ": cannot be read";
    return r;
  }
  std::stringstream text;
  text << file.rdbuf();
  return check_text(name, text.str());
}

std::vector<std::string> list(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With an error code, opening a folder that does not exist gives an empty range instead of an
  // exception, so the list comes back empty. Subfolders are not entered.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".json") out.push_back(entry.path().string());
  // The order of directory entries is unspecified; sorting keeps reports comparable between runs
  // and machines.
  std::sort(out.begin(), out.end());
  return out;
}

// Returns the number of failures, 0 when all pass, and appends to `report` without clearing it.
size_t check_folder(const std::string& dir, std::string& report) {
  auto files = list(dir);
  if (files.empty()) {
    report += "no fixtures (*.json) in " + dir + "\n";
    // An empty or unreadable folder counts as one failure, so a mistyped path cannot look like a
    // successful run.
    return 1;
  }
  size_t failed = 0;
  for (const auto& path : files) {
    Result r = check_file(path);
    if (r.passed) {
      report += r.name + " pass\n";
    } else {
      failed++;
      report += r.name + " fail: " + r.message + "\n";
    }
  }
  // With 12 files and 2 failures this reads "10 of 12 fixtures pass".
  report += std::to_string(files.size() - failed) + " of " + std::to_string(files.size()) + " fixtures pass\n";
  return failed;
}

}  // namespace zoda_layout::fixture
