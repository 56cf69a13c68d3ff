/*
 * Turns a style call from a script, a name with its argument values, into a write on a style
 * refinement. A table ties each name to the form its argument must have and to a small function
 * that stores the converted value. `apply_param_to` finds the row, converts the first argument by
 * the row's form and then runs the row's writer, so a bad argument leaves the refinement
 * untouched. The length readers share `parse_length`, and each narrows its result to the kinds its
 * form permits. Failures come back as text that names the style or describes the value, not as
 * exceptions.
 */
#include "kit/shell/style/param_style.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/core.h>

#include "kit/shell/style/table.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"

namespace rizi_vivuz::style {

namespace {

using zoda::style::StyleRefinement;

// These getters throw if the value holds another type. A row's form must therefore be one for
// which `convert` produces the type its writer asks for: a writer using `as_definite`, for
// example, needs `Definite` or `LineHeight`.
const zoda::Length& as_length(const ParamValue& v) { return std::get<zoda::Length>(v); }
const zoda::DefiniteLength& as_definite(const ParamValue& v) { return std::get<zoda::DefiniteLength>(v); }
const zoda::AbsoluteLength& as_absolute(const ParamValue& v) { return std::get<zoda::AbsoluteLength>(v); }
// Serves both plain numbers and font weights, since `convert` yields a float for each.
float as_number(const ParamValue& v) { return std::get<float>(v); }
const zoda::Hsla& as_colour(const ParamValue& v) { return std::get<zoda::Hsla>(v); }

// Sides whose flag is false keep what the refinement already held, so calls build on one another:
// `p` with 12 and then `pl` with 4 leaves 4 on the left and 12 on the other three sides.
template <class T>
void set_edges(zoda::style::EdgesRefinement<T>& edges, T v, bool top, bool right, bool bottom, bool left) {
  if (top) edges.top = v;
  if (right) edges.right = v;
  if (bottom) edges.bottom = v;
  if (left) edges.left = v;
}

// The flags run clockwise from the top left, so the bottom pair is the last two and the left pair
// is the first and the last. As with the edges, corners not flagged keep their earlier radius.
void set_corners(zoda::style::CornersRefinement<zoda::AbsoluteLength>& corners, zoda::AbsoluteLength v, bool tl, bool tr,
                 bool br, bool bl) {
  if (tl) corners.top_left = v;
  if (tr) corners.top_right = v;
  if (br) corners.bottom_right = v;
  if (bl) corners.bottom_left = v;
}

// Edge and corner writers: the sides are fixed per style, so each is one small function.
#define MIRVO_SHELL_EDGES(field, getter, T, R, B, L) \
  [](StyleRefinement& s, const ParamValue& v) { set_edges(s.field, getter(v), T, R, B, L); }
// Takes no getter, unlike the edge macro, because the corner styles in the table all have the
// `Absolute` form.
#define MIRVO_SHELL_CORNERS(TL, TR, BR, BL) \
  [](StyleRefinement& s, const ParamValue& v) { set_corners(s.corner_radii, as_absolute(v), TL, TR, BR, BL); }

using F = ArgumentForm;
// Each row holds the script's name, the argument form, the writer and a line of documentation. A
// new style needs a row here and a matching `PARAM_STYLE_COUNT`: too many rows do not compile,
// while too few leave blank rows at the end. Names must be unique, because the lookup stops at the
// first match.
const ParamStyleEntry PARAM_STYLES[PARAM_STYLE_COUNT] = {
    {"w", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.size.width = as_length(v); }, "Sets the width."},
    {"h", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.size.height = as_length(v); }, "Sets the height."},
    {"size", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.size.width = s.size.height = as_length(v); },
     "Sets the width and the height together."},
    {"min_w", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.min_size.width = as_length(v); },
     "Sets the minimum width."},
    {"min_h", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.min_size.height = as_length(v); },
     "Sets the minimum height."},
    {"min_size", F::Length,
     [](StyleRefinement& s, const ParamValue& v) { s.min_size.width = s.min_size.height = as_length(v); },
     "Sets the minimum width and height together."},
    {"max_w", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.max_size.width = as_length(v); },
     "Sets the maximum width."},
    {"max_h", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.max_size.height = as_length(v); },
     "Sets the maximum height."},
    {"max_size", F::Length,
     [](StyleRefinement& s, const ParamValue& v) { s.max_size.width = s.max_size.height = as_length(v); },
     "Sets the maximum width and height together."},
    {"p", F::Definite, MIRVO_SHELL_EDGES(padding, as_definite, true, true, true, true), "Sets the padding on all four sides."},
    {"px", F::Definite, MIRVO_SHELL_EDGES(padding, as_definite, false, true, false, true),
     "Sets the padding on the left and right."},
    {"py", F::Definite, MIRVO_SHELL_EDGES(padding, as_definite, true, false, true, false),
     "Sets the padding on the top and bottom."},
    {"pt", F::Definite, MIRVO_SHELL_EDGES(padding, as_definite, true, false, false, false), "Sets the padding on the top."},
    {"pb", F::Definite, MIRVO_SHELL_EDGES(padding, as_definite, false, false, true, false), "Sets the padding on the bottom."},
    {"pl", F::Definite, MIRVO_SHELL_EDGES(padding, as_definite, false, false, false, true), "Sets the padding on the left."},
    {"pr", F::Definite, MIRVO_SHELL_EDGES(padding, as_definite, false, true, false, false), "Sets the padding on the right."},
    {"m", F::Length, MIRVO_SHELL_EDGES(margin, as_length, true, true, true, true), "Sets the margin on all four sides."},
    {"mx", F::Length, MIRVO_SHELL_EDGES(margin, as_length, false, true, false, true), "Sets the margin on the left and right."},
    {"my", F::Length, MIRVO_SHELL_EDGES(margin, as_length, true, false, true, false), "Sets the margin on the top and bottom."},
    {"mt", F::Length, MIRVO_SHELL_EDGES(margin, as_length, true, false, false, false), "Sets the margin on the top."},
    {"mb", F::Length, MIRVO_SHELL_EDGES(margin, as_length, false, false, true, false), "Sets the margin on the bottom."},
    {"ml", F::Length, MIRVO_SHELL_EDGES(margin, as_length, false, false, false, true), "Sets the margin on the left."},
    {"mr", F::Length, MIRVO_SHELL_EDGES(margin, as_length, false, true, false, false), "Sets the margin on the right."},
    {"inset", F::Length, MIRVO_SHELL_EDGES(inset, as_length, true, true, true, true),
     "Sets all four offsets of a positioned element."},
    {"top", F::Length, MIRVO_SHELL_EDGES(inset, as_length, true, false, false, false),
     "Sets the top offset of a positioned element."},
    {"bottom", F::Length, MIRVO_SHELL_EDGES(inset, as_length, false, false, true, false),
     "Sets the bottom offset of a positioned element."},
    {"left", F::Length, MIRVO_SHELL_EDGES(inset, as_length, false, false, false, true),
     "Sets the left offset of a positioned element."},
    {"right", F::Length, MIRVO_SHELL_EDGES(inset, as_length, false, true, false, false),
     "Sets the right offset of a positioned element."},
    {"gap", F::Definite, [](StyleRefinement& s, const ParamValue& v) { s.gap.width = s.gap.height = as_definite(v); },
     "Sets the gap between children on both axes."},
    {"gap_x", F::Definite, [](StyleRefinement& s, const ParamValue& v) { s.gap.width = as_definite(v); },
     "Sets the gap between children along the main axis."},
    {"gap_y", F::Definite, [](StyleRefinement& s, const ParamValue& v) { s.gap.height = as_definite(v); },
     "Sets the gap between children along the cross axis."},
    {"flex_grow", F::Number, [](StyleRefinement& s, const ParamValue& v) { s.flex_grow = as_number(v); },
     "Sets how much of the free space this child takes."},
    {"flex_shrink", F::Number, [](StyleRefinement& s, const ParamValue& v) { s.flex_shrink = as_number(v); },
     "Sets how readily this child gives space back."},
    {"flex_basis", F::Length, [](StyleRefinement& s, const ParamValue& v) { s.flex_basis = as_length(v); },
     "Sets the size this child starts from before growing or shrinking."},
    {"bg", F::Colour,
     [](StyleRefinement& s, const ParamValue& v) { s.background = zoda::style::Fill{zoda::Background::from(as_colour(v))}; },
     "Sets the background colour."},
    {"text_color", F::Colour, [](StyleRefinement& s, const ParamValue& v) { s.text.color = as_colour(v); },
     "Sets the text colour, which children inherit."},
    {"text_bg", F::Colour, [](StyleRefinement& s, const ParamValue& v) { s.text.background_color = as_colour(v); },
     "Sets the background painted behind the text itself."},
    {"text_size", F::Absolute, [](StyleRefinement& s, const ParamValue& v) { s.text.font_size = as_absolute(v); },
     "Sets the font size."},
    {"font_family", F::Text,
     [](StyleRefinement& s, const ParamValue& v) { zoda::styled::set_font_family(s, zoda::SharedString(std::get<std::string>(v))); },
     "Sets the font family."},
    {"font_weight", F::Weight, [](StyleRefinement& s, const ParamValue& v) { s.text.font_weight = zoda::FontWeight{as_number(v)}; },
     "Sets the font weight to a number between 100 and 900."},
    {"line_height", F::LineHeight, [](StyleRefinement& s, const ParamValue& v) { s.text.line_height = as_definite(v); },
     "Sets the line height. A bare number is a multiplier (`1.45`), not pixels; a string is a length."},
    {"opacity", F::Number, [](StyleRefinement& s, const ParamValue& v) { s.opacity = as_number(v); },
     "Sets the opacity of the element and everything in it, from 0 to 1."},
    {"border", F::Absolute, MIRVO_SHELL_EDGES(border_widths, as_absolute, true, true, true, true),
     "Sets the border width on all four sides. Draws nothing without a colour."},
    {"border_t", F::Absolute, MIRVO_SHELL_EDGES(border_widths, as_absolute, true, false, false, false),
     "Sets the border width on the top."},
    {"border_b", F::Absolute, MIRVO_SHELL_EDGES(border_widths, as_absolute, false, false, true, false),
     "Sets the border width on the bottom."},
    {"border_l", F::Absolute, MIRVO_SHELL_EDGES(border_widths, as_absolute, false, false, false, true),
     "Sets the border width on the left."},
    {"border_r", F::Absolute, MIRVO_SHELL_EDGES(border_widths, as_absolute, false, true, false, false),
     "Sets the border width on the right."},
    {"border_x", F::Absolute, MIRVO_SHELL_EDGES(border_widths, as_absolute, false, true, false, true),
     "Sets the border width on the left and right."},
    {"border_y", F::Absolute, MIRVO_SHELL_EDGES(border_widths, as_absolute, true, false, true, false),
     "Sets the border width on the top and bottom."},
    {"border_color", F::Colour, [](StyleRefinement& s, const ParamValue& v) { s.border_color = as_colour(v); },
     "Sets the border colour. Draws nothing without a width."},
    {"rounded", F::Absolute, MIRVO_SHELL_CORNERS(true, true, true, true), "Sets the corner radius on all four corners."},
    {"rounded_t", F::Absolute, MIRVO_SHELL_CORNERS(true, true, false, false), "Sets the corner radius on the two top corners."},
    {"rounded_b", F::Absolute, MIRVO_SHELL_CORNERS(false, false, true, true),
     "Sets the corner radius on the two bottom corners."},
    {"rounded_l", F::Absolute, MIRVO_SHELL_CORNERS(true, false, false, true), "Sets the corner radius on the two left corners."},
    {"rounded_r", F::Absolute, MIRVO_SHELL_CORNERS(false, true, true, false),
     "Sets the corner radius on the two right corners."},
    {"rounded_tl", F::Absolute, MIRVO_SHELL_CORNERS(true, false, false, false),
     "Sets the corner radius on the top-left corner."},
    {"rounded_tr", F::Absolute, MIRVO_SHELL_CORNERS(false, true, false, false),
     "Sets the corner radius on the top-right corner."},
    {"rounded_bl", F::Absolute, MIRVO_SHELL_CORNERS(false, false, false, true),
     "Sets the corner radius on the bottom-left corner."},
    {"rounded_br", F::Absolute, MIRVO_SHELL_CORNERS(false, false, true, false),
     "Sets the corner radius on the bottom-right corner."},
};

#undef MIRVO_SHELL_EDGES
#undef MIRVO_SHELL_CORNERS

// Unicode White_Space code points, as UTF-8 sequences.
bool param_style_space_at(std::string_view text, size_t at, size_t& length) {
  // The first two take two bytes in UTF-8 and the others three, which is why the trimming below
  // looks back no further than three bytes.
  static constexpr std::string_view WIDE[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                              "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
                                              "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  // The caller must pass a position inside the text. `length` is set only when the answer is true.
  char c = text[at];
  // The range from tab to carriage return covers the five ASCII control characters that count as
  // white space.
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
  for (std::string_view space : WIDE) {
    // Near the end `substr` gives fewer bytes than asked for, so a sequence that is cut short does
    // not match.
    if (text.substr(at, space.size()) == space) {
      length = space.size();
      return true;
    }
  }
  return false;
}

// The result is a view into the caller's text and lives no longer than that text does. Text made
// only of white space comes back empty.
std::string_view param_style_trim(std::string_view text) {
  size_t length = 0;
  while (!text.empty() && param_style_space_at(text, 0, length)) text.remove_prefix(length);
  // Trailing: try every sequence length that could end the text.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      // The space must reach exactly to the end of the text. In " x", looking back two bytes finds
      // a space of length 1, not 2, so the `x` stays. In "5" followed by a no-break space, one
      // byte back matches nothing and two bytes back matches the whole sequence.
      if (param_style_space_at(text, text.size() - back, length) && length == back) {
        text.remove_suffix(back);
        trimmed = true;
        break;
      }
    }
  }
  return text;
}

// A decimal float as scripts write it (one leading sign allowed). Infinite and NaN readings are
// refused: a length of "inf" has no layout meaning.
std::optional<float> param_style_number(std::string_view text) {
  // `from_chars` reads a leading minus but not a leading plus, so the plus is taken off by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Nothing left means there was no number, as in "%" or "px" on its own; a second plus, as in
  // "++5", is refused as well.
  if (text.empty() || text.front() == '+') return std::nullopt;
  float out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
  // The whole text must be used up: "12abc" reads as 12 but stops at the `a`, so it is refused. A
  // number too large for a float, such as "1e50", fails through `ec`.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// The shortest decimal text of a float ("950", "50.5", "NaN", "inf").
std::string param_style_float_text(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, `to_chars` writes the fewest digits that read back as the same float, and
  // the fixed format keeps exponents out. The longest such text fits in the 64 bytes.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : fmt::format("{}", f);
}

// `text` is the whole trimmed argument with its unit, so the script's author sees what was written
// and not just the part that failed.
std::string could_not_read(std::string_view style, std::string_view text) {
  return fmt::format("`{}` could not read a number in the length \"{}\"", style, text);
}

// Carries a reading's value or message over into the parameter value.
template <class T>
std::expected<ParamValue, std::string> param_value(std::expected<T, std::string> reading) {
  if (!reading) return std::unexpected(std::move(reading.error()));
  // The type of the reading picks the alternative stored in the value, and the row's writer later
  // asks for that same type.
  return ParamValue(std::move(*reading));
}

// The form decides which reader runs and so which type the value holds. `Definite` and
// `LineHeight` both give a definite length; `Number` and `Weight` both give a float.
std::expected<ParamValue, std::string> convert(const ParamStyleEntry& entry, const value::Bridged& value) {
  switch (entry.form) {
    case F::Length: return param_value(length(value, entry.name));
    case F::Definite: return param_value(definite_length(value, entry.name));
    case F::Absolute: return param_value(absolute_length(value, entry.name));
    case F::Number: return param_value(value.as_f32());
    case F::Colour: return param_value(value.as_color());
    case F::Text: return param_value(value.as_str());
    // Two steps can fail here: the value may not be a number at all, or the number may lie outside
    // the weight range. Each gives its own message.
    case F::Weight: {
      auto number = value.as_f32();
      if (!number) return std::unexpected(std::move(number.error()));
      return param_value(font_weight(*number, entry.name));
    }
    case F::LineHeight: return param_value(line_height(value, entry.name));
  }
  // Reached only if the form is none of the cases above, so that a bad row ends in an error and
  // not in a missing return value.
  return std::unexpected(std::string("unknown argument form"));
}

}  // namespace

// A view of the static table in its written order; it stays valid as long as the program runs.
std::span<const ParamStyleEntry> param_styles() { return PARAM_STYLES; }

// Compares names exactly, case included, in a walk over the table. The pointer refers to a static
// row, so callers may keep it, and it is null for an unknown name.
const ParamStyleEntry* find_param_style(std::string_view name) {
  for (const ParamStyleEntry& entry : PARAM_STYLES)
    if (entry.name == name) return &entry;
  return nullptr;
}

// Reads a length without judging whether the style accepts its kind; the callers below do that.
// "50%" becomes a fraction of 0.5, "1.5rem" becomes 1.5 rems, and "auto" carries a value of 0 that
// has no meaning.
std::expected<ParsedLength, std::string> parse_length(const value::Bridged& value, std::string_view style) {
  const std::string* text = value.if_string();
  // Anything that is not a string is left to `as_pixels`, whose own error is passed on when the
  // value does not fit.
  if (!text) {
    auto pixels = value.as_pixels();
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    return ParsedLength{ParsedLength::Kind::Pixels, pixels->value};
  }
  std::string_view trimmed = param_style_trim(*text);
  // `unit` is the length of the ending in bytes. The part before it is trimmed once more, so "12
  // px" and "50 %" are read like "12px" and "50%".
  auto number_before = [&](size_t unit) -> std::optional<float> {
    return param_style_number(param_style_trim(trimmed.substr(0, trimmed.size() - unit)));
  };
  if (trimmed == "auto") return ParsedLength{ParsedLength::Kind::Auto, 0};
  // The three endings cannot match the same text, so the order of these tests does not matter.
  // Once an ending matches, a bad number is reported as such and the other endings are not tried.
  if (!trimmed.empty() && trimmed.ends_with("%")) {
    auto n = number_before(1);
    if (!n) return std::unexpected(could_not_read(style, trimmed));
    return ParsedLength{ParsedLength::Kind::Fraction, *n / 100.0f};
  }
  if (trimmed.size() >= 3 && trimmed.ends_with("rem")) {
    auto n = number_before(3);
    if (!n) return std::unexpected(could_not_read(style, trimmed));
    return ParsedLength{ParsedLength::Kind::Rems, *n};
  }
  if (trimmed.size() >= 2 && trimmed.ends_with("px")) {
    auto n = number_before(2);
    if (!n) return std::unexpected(could_not_read(style, trimmed));
    // The pixel scale is applied here to string lengths: with a scale of 2, "12px" gives 24. Rems
    // and fractions are stored without it.
    return ParsedLength{ParsedLength::Kind::Pixels, *n * value::pixel_scale()};
  }
  // A string without a unit, such as "12", also ends here; pixels without a unit have to be given
  // as a number.
  return std::unexpected(fmt::format(
      "`{}` expects a length: a number of pixels, or a string like \"50%\", \"12px\", \"1rem\" or \"auto\"; got \"{}\"",
      style, trimmed));
}

// The widest of the three readers: each kind `parse_length` can produce is accepted.
std::expected<zoda::Length, std::string> length(const value::Bridged& value, std::string_view style) {
  auto parsed = parse_length(value, style);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  switch (parsed->kind) {
    case ParsedLength::Kind::Pixels: return zoda::Length(zoda::px(parsed->value));
    case ParsedLength::Kind::Rems: return zoda::Length(zoda::rems(parsed->value));
    case ParsedLength::Kind::Fraction: return zoda::Length::fraction(parsed->value);
    case ParsedLength::Kind::Auto: break;
  }
  // Only `Auto` leaves the switch without returning.
  return zoda::Length::auto_();
}

// Accepts pixels, rems and percentages. "auto" parses well but has no definite size, so it is
// refused here with a message of its own.
std::expected<zoda::DefiniteLength, std::string> definite_length(const value::Bridged& value, std::string_view style) {
  auto parsed = parse_length(value, style);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  switch (parsed->kind) {
    case ParsedLength::Kind::Pixels: return zoda::DefiniteLength(zoda::px(parsed->value));
    case ParsedLength::Kind::Rems: return zoda::DefiniteLength(zoda::rems(parsed->value));
    case ParsedLength::Kind::Fraction: return zoda::relative(parsed->value);
    case ParsedLength::Kind::Auto: break;
  }
  return std::unexpected(
      fmt::format("`{}` cannot be \"auto\"; it expects a definite length such as 12 or \"50%\"", style));
}

// Accepts pixels and rems only, for styles such as border widths, corner radii and the font size.
// "50%" is read correctly as 0.5 and then refused because of its kind.
std::expected<zoda::AbsoluteLength, std::string> absolute_length(const value::Bridged& value, std::string_view style) {
  auto parsed = parse_length(value, style);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (parsed->kind == ParsedLength::Kind::Pixels) return zoda::AbsoluteLength(zoda::px(parsed->value));
  if (parsed->kind == ParsedLength::Kind::Rems) return zoda::AbsoluteLength(zoda::rems(parsed->value));
  return std::unexpected(fmt::format(
      "`{}` expects an absolute length such as 8 or \"0.5rem\"; percentages and \"auto\" are not allowed here", style));
}

// Both ends are included: 100 and 900 pass, while 950 is refused with "got 950". NaN and the
// infinities are refused too and appear by name in the message.
std::expected<float, std::string> font_weight(float weight, std::string_view style) {
  if (std::isfinite(weight) && weight >= 100.0f && weight <= 900.0f) return weight;
  return std::unexpected(fmt::format("`{}` expects a finite number between 100 and 900; got {}", style,
                                     param_style_float_text(weight)));
}

std::expected<zoda::DefiniteLength, std::string> line_height(const value::Bridged& value, std::string_view style) {
  // A bare number is a multiplier of the font size, never pixels.
  if (const double* n = value.if_number()) return zoda::relative(static_cast<float>(*n));
  // Strings follow the usual length rules, so "150%" gives the same relative 1.5 as the bare
  // number 1.5, while "20px" is a length in pixels and "auto" is refused.
  return definite_length(value, style);
}

// Works on its own copy of the refinement, so on an error the caller's original is as it was and
// no partly changed style is returned.
std::expected<zoda::style::StyleRefinement, std::string> apply_param(std::string_view name,
                                                                     std::span<const value::Bridged> values,
                                                                     zoda::style::StyleRefinement refinement) {
  if (auto applied = apply_param_to(name, values, refinement); !applied) return std::unexpected(std::move(applied.error()));
  return refinement;
}

// Changes the caller's refinement in place, and only in the last step, after the name, the
// argument count and the value have all been accepted. This lets a caller apply several styles in
// turn to one refinement; where two of them set the same field, the later one wins.
std::expected<void, std::string> apply_param_to(std::string_view name, std::span<const value::Bridged> values,
                                                zoda::style::StyleRefinement& refinement) {
  const ParamStyleEntry* entry = find_param_style(name);
  if (!entry) {
    // A close name, when `suggest` finds one, is added to the message to help with a misspelt
    // style.
    if (auto near = suggest(name)) return std::unexpected(fmt::format("unknown style method `{}` (did you mean: {}?)", name, *near));
    return std::unexpected(fmt::format("unknown style method `{}`", name));
  }
  // This check must come before `values.front()`, which is undefined on an empty span.
  if (values.empty()) return std::unexpected(fmt::format("`{}` expects at least {} argument(s), got {}", name, 1, 0));
  auto converted = convert(*entry, values.front());
  if (!converted) return std::unexpected(std::move(converted.error()));
  // The writer trusts the type of the converted value, which holds because the same row supplied
  // both the form and the writer.
  entry->write(refinement, *converted);
  return {};
}

}  // namespace rizi_vivuz::style
