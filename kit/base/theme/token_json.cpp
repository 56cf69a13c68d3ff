/*
 * Turns JSON values into token groups. A public `read_*` function calls its `*_at` reader, which
 * starts from a default-made group and in most cases hands `read_token_record` a table of names
 * and a callback that stores one field by its index. The first error ends the read and travels
 * back up as a ParseError, and the partly filled group is dropped. `token_result` then makes the
 * public result. `Source` is passed all the way down because a few errors are worded differently
 * for text. Nothing is shared between calls but the constant tables.
 */
#include "kit/base/theme/token_json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "zoda/base/callback.h"

namespace dedo_rive::theme_tokens {

namespace {

using support::json::Member;
using support::json::ParseError;
using support::json::Value;

// The internal result, whose error has a position whatever the source; `token_result` decides
// whether the caller gets to see it.
template <class T>
using TokenParse = std::expected<T, ParseError>;

// ---- names, in declaration order (also the order of the array form)

constexpr std::string_view kColorNames[] = {
    "background", "foreground", "surface", "surface_foreground", "primary", "primary_foreground",
    "secondary", "secondary_foreground", "muted", "muted_foreground", "accent", "accent_foreground",
    "destructive", "destructive_foreground", "border", "input", "ring", "selection"};
// Runs parallel to kColorNames: the index found for a name picks the field here, so an entry out
// of step would store a colour in the wrong token. The assertion below compares the counts, not
// the order. `selection` has to stay last, because only trailing fields can be optional.
constexpr Hsla ColorTokens::*kColorFields[] = {
    &ColorTokens::background, &ColorTokens::foreground, &ColorTokens::surface, &ColorTokens::surface_foreground,
    &ColorTokens::primary, &ColorTokens::primary_foreground, &ColorTokens::secondary,
    &ColorTokens::secondary_foreground, &ColorTokens::muted, &ColorTokens::muted_foreground, &ColorTokens::accent,
    &ColorTokens::accent_foreground, &ColorTokens::destructive, &ColorTokens::destructive_foreground,
    &ColorTokens::border, &ColorTokens::input, &ColorTokens::ring, &ColorTokens::selection};
static_assert(std::size(kColorNames) == kColorTokenCount && std::size(kColorFields) == kColorTokenCount);

constexpr std::string_view kRadiusNames[] = {"none", "sm", "md", "lg", "xl", "full"};
// Same order as the names above. `length_record_at` takes both tables with one N, so tables of
// different lengths do not compile, but a swapped pair would.
constexpr Pixels RadiusTokens::*kRadiusFields[] = {&RadiusTokens::none, &RadiusTokens::sm, &RadiusTokens::md,
                                                   &RadiusTokens::lg,   &RadiusTokens::xl, &RadiusTokens::full};

constexpr std::string_view kSpacingNames[] = {"xxs", "xs", "sm", "md", "lg", "xl", "xxl"};
constexpr Pixels SpacingTokens::*kSpacingFields[] = {&SpacingTokens::xxs, &SpacingTokens::xs, &SpacingTokens::sm,
                                                     &SpacingTokens::md,  &SpacingTokens::lg, &SpacingTokens::xl,
                                                     &SpacingTokens::xxl};

constexpr std::string_view kTextStyleNames[] = {"size", "line_height", "weight"};
constexpr std::string_view kTypographyNames[] = {"sans", "mono", "xs", "sm", "md", "lg", "xl", "mono_md"};
constexpr TextStyleToken TypographyTokens::*kTypographySteps[] = {
    &TypographyTokens::xs, &TypographyTokens::sm, &TypographyTokens::md,
    &TypographyTokens::lg, &TypographyTokens::xl, &TypographyTokens::mono_md};  // from index 2

constexpr std::string_view kShadowListNames[] = {"sm", "md", "lg"};
constexpr std::vector<BoxShadow> ShadowTokens::*kShadowLists[] = {&ShadowTokens::sm, &ShadowTokens::md,
                                                                  &ShadowTokens::lg};

constexpr std::string_view kBoxShadowNames[] = {"color", "offset", "blur_radius", "spread_radius", "inset"};
constexpr std::string_view kPointNames[] = {"x", "y"};
constexpr std::string_view kAppearanceNames[] = {"light", "dark"};

// ---- records

struct TokenRecord {
  std::string_view name;  // "ColorTokens", as in "expected struct ColorTokens"
  std::span<const std::string_view> fields;
  // Optional fields can thus only stand at the end of `fields`: 17 of the 18 colours are required,
  // which leaves the last one free, and 0 makes them all optional.
  size_t required;         // the leading fields that must be given
  // When false, an array falls through to the type error at the end of `read_token_record`.
  bool positional = true;  // also read from an array of the values in declaration order
};

// Reads an object or array into fields through `field(index, value)`, which stores the value or
// gives its error. Fields that are not read keep what the caller put there.
std::optional<ParseError> read_token_record(const Value& v, const TokenRecord& record, Source from,
                                            zoda::FnRef<std::optional<ParseError>(size_t, const Value&)> field) {
  if (const Value::Object* members = v.as_object()) {
    // One bit per field, so a record can have at most 32 fields; the largest here has 18.
    uint32_t seen = 0;
    for (const Member& m : *members) {
      size_t i = 0;
      while (i < record.fields.size() && record.fields[i] != m.key) ++i;
      if (i == record.fields.size()) continue;  // not ours: skipped with its whole value
      // Concerns known names only, as unknown keys have already been passed over. It comes before
      // the callback, so the second value is neither read nor stored.
      if (seen & (uint32_t{1} << i)) return support::json::duplicate_field(m);
      seen |= uint32_t{1} << i;
      // Members are read in the order of the object, and a bad value is reported before any
      // missing field is looked for.
      if (std::optional<ParseError> e = field(i, m.value)) return e;
    }
    // Goes by declaration order, so an object lacking several fields names the first of them: `{}`
    // read as RadiusTokens reports `none`.
    for (size_t i = 0; i < record.required; ++i)
      if (!(seen & (uint32_t{1} << i))) return support::json::missing_field(v, record.fields[i]);
    return std::nullopt;
  }
  if (const Value::Array* items = record.positional ? v.as_array() : nullptr) {
    // Stops at the shorter of the two lengths, and a bad value wins over a wrong length. For
    // colours, 17 or 18 items are accepted, 16 are too few and 19 too many.
    for (size_t i = 0; i < items->size() && i < record.fields.size(); ++i)
      if (std::optional<ParseError> e = field(i, (*items)[i])) return e;
    if (items->size() < record.required)
      return support::json::invalid_length(v, "struct " + std::string(record.name) + " with " +
                                                  std::to_string(record.fields.size()) + " elements");
    if (items->size() > record.fields.size()) {
      // A text reader finds the surplus where it expects the closing bracket.
      if (from == Source::Text) return ParseError{"trailing characters", v.pos()};
      return support::json::invalid_length(v, "fewer elements in array");
    }
    return std::nullopt;
  }
  return support::json::invalid_type(v, "struct " + std::string(record.name));
}

// Stores a read value into `out`, or hands its error on.
template <class T, class U>
std::optional<ParseError> store_token_field(U& out, TokenParse<T> read) {
  // On an error `out` keeps its earlier value. `U` may differ from `T`: for the overrides it is an
  // optional, which the assignment below fills.
  if (!read) return std::move(read.error());
  out = std::move(*read);
  return std::nullopt;
}

// ---- single values

// The nearest 32-bit float to any JSON number; no range applies (beyond the float range it is
// infinite, as IEEE rounding has it).
TokenParse<Pixels> token_number(const Value& v) {
  switch (v.kind()) {
    // Integers go straight to float, so they are rounded once and not a second time by way of
    // double. 16777217 becomes 16777216, its even neighbour.
    case support::json::Kind::Int: return Pixels(static_cast<float>(*v.as_i64()));
    case support::json::Kind::UInt: return Pixels(static_cast<float>(*v.as_u64()));
    case support::json::Kind::Float: {
      double d = *v.as_f64();
      constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // half a step above the largest float
      constexpr float kInfinity = std::numeric_limits<float>::infinity();
      // Handled before the cast because C++ leaves the conversion of a double beyond the float
      // range undefined. The comparison includes the bound itself, since a tie there rounds to
      // infinity. 1e39 gives infinity, while 3.4028235e38 lies below the bound and becomes the
      // largest float.
      if (std::fabs(d) >= kRoundsToInfinity) return Pixels(d < 0 ? -kInfinity : kInfinity);
      return Pixels(static_cast<float>(d));
    }
    default: break;
  }
  // Also reached by null and by numbers in quotes: "12" is not converted.
  return std::unexpected(support::json::invalid_type(v, "f32"));
}

TokenParse<FontWeight> token_weight(const Value& v) {
  // Borrows the length reader for its float, so a weight has no range or step either: 450.5
  // passes, and a wrong kind is reported as a wrong `f32`.
  TokenParse<Pixels> n = token_number(v);
  if (!n) return std::unexpected(std::move(n.error()));
  return FontWeight{n->value};
}

TokenParse<SharedString> token_family(const Value& v) {
  // Any string passes, the empty one included; whether such a font exists is not looked at here.
  if (const std::string* s = v.as_string()) return SharedString(*s);
  return std::unexpected(support::json::invalid_type(v, "a string"));
}

TokenParse<bool> token_flag(const Value& v) {
  if (std::optional<bool> b = v.as_bool()) return *b;
  return std::unexpected(support::json::invalid_type(v, "a boolean"));
}

// ---- groups

TokenParse<ColorTokens> color_tokens_at(const Value& v, Source from) {
  ColorTokens out;  // `selection` stays at its default unless given
  // The count less one leaves out `selection`, the last name. An object without it, or an array of
  // 17 colours, is complete.
  std::optional<ParseError> e = read_token_record(
      v, {"ColorTokens", kColorNames, kColorTokenCount - 1}, from,
      [&](size_t i, const Value& f) { return store_token_field(out.*kColorFields[i], zoda::color::hsla_from_json(f)); });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

// A record of lengths only (radius, spacing).
template <class T, size_t N>
TokenParse<T> length_record_at(const Value& v, Source from, std::string_view name, const std::string_view (&names)[N],
                           Pixels T::*const (&fields)[N]) {
  // All N fields are required, so none of these defaults survives into a successful result.
  T out;
  std::optional<ParseError> e = read_token_record(
      v, {name, names, N}, from, [&](size_t i, const Value& f) { return store_token_field(out.*fields[i], token_number(f)); });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

TokenParse<TextStyleToken> text_style_token_at(const Value& v, Source from) {
  TextStyleToken out;
  std::optional<ParseError> e =
      read_token_record(v, {"TextStyleToken", kTextStyleNames, 3}, from, [&](size_t i, const Value& f) {
        // The indexes follow kTextStyleNames, so a change of order there has to be made here too.
        // The array form [14, 20, 400] means size, line height, weight.
        if (i == 0) return store_token_field(out.size, token_number(f));
        if (i == 1) return store_token_field(out.line_height, token_number(f));
        return store_token_field(out.weight, token_weight(f));
      });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

TokenParse<TypographyTokens> typography_tokens_at(const Value& v, Source from) {
  TypographyTokens out;
  std::optional<ParseError> e =
      read_token_record(v, {"TypographyTokens", kTypographyNames, 8}, from, [&](size_t i, const Value& f) {
        if (i == 0) return store_token_field(out.sans, token_family(f));
        if (i == 1) return store_token_field(out.mono, token_family(f));
        // The two families take indexes 0 and 1, so the steps are shifted by two: `xs` is name 2
        // and step 0, `mono_md` is name 7 and step 5.
        return store_token_field(out.*kTypographySteps[i - 2], text_style_token_at(f, from));
      });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

TokenParse<zoda::Point<Pixels>> shadow_offset_at(const Value& v, Source from) {
  zoda::Point<Pixels> out;
  // Accepts {"x": 0, "y": 2} as well as [0, 2]. The conditional yields the member itself, not a
  // copy, so the store reaches `out`.
  std::optional<ParseError> e = read_token_record(v, {"Point", kPointNames, 2}, from, [&](size_t i, const Value& f) {
    return store_token_field(i == 0 ? out.x : out.y, token_number(f));
  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

TokenParse<BoxShadow> box_shadow_at(const Value& v, Source from) {
  BoxShadow out;
  std::optional<ParseError> e =
      read_token_record(v, {"BoxShadow", kBoxShadowNames, 5}, from, [&](size_t i, const Value& f) {
        // Cases follow kBoxShadowNames. The default case can only be index 4, `inset`, because the
        // callback gets no index beyond the table.
        switch (i) {
          case 0: return store_token_field(out.color, zoda::color::hsla_from_json(f));
          case 1: return store_token_field(out.offset, shadow_offset_at(f, from));
          case 2: return store_token_field(out.blur_radius, token_number(f));
          case 3: return store_token_field(out.spread_radius, token_number(f));
          default: return store_token_field(out.inset, token_flag(f));
        }
      });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

TokenParse<std::vector<BoxShadow>> shadow_list_at(const Value& v, Source from) {
  const Value::Array* items = v.as_array();
  // Null is not taken for an empty list; a list without shadows has to be written as [].
  if (!items) return std::unexpected(support::json::invalid_type(v, "a sequence"));
  std::vector<BoxShadow> out;
  out.reserve(items->size());
  // One bad shadow fails the whole list; the ones read before it are dropped.
  for (const Value& item : *items) {
    TokenParse<BoxShadow> shadow = box_shadow_at(item, from);
    if (!shadow) return std::unexpected(std::move(shadow.error()));
    out.push_back(*shadow);
  }
  return out;
}

TokenParse<ShadowTokens> shadow_tokens_at(const Value& v, Source from) {
  ShadowTokens out;
  // All three lists must be given, even when they are empty.
  std::optional<ParseError> e = read_token_record(v, {"ShadowTokens", kShadowListNames, 3}, from,
                                                  [&](size_t i, const Value& f) {
                                                    return store_token_field(out.*kShadowLists[i], shadow_list_at(f, from));
                                                  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

TokenParse<theme::ThemeAppearance> appearance_at(const Value& v, Source from) {
  // Shared by the two accepted forms, "dark" and {"dark": null}. The position comes in separately
  // because the error is built from a fresh Value of the word, which has no place in the text.
  auto named = [&](std::string_view word, support::json::Pos pos) -> TokenParse<theme::ThemeAppearance> {
    if (word == kAppearanceNames[0]) return theme::ThemeAppearance::Light;
    if (word == kAppearanceNames[1]) return theme::ThemeAppearance::Dark;
    ParseError e = support::json::unknown_variant(Value(word), kAppearanceNames);
    e.pos = pos;
    return std::unexpected(std::move(e));
  };
  if (const std::string* word = v.as_string()) return named(*word, v.pos());
  if (const Value::Object* members = v.as_object()) {
    // Checked before any name is read, so {} and {"light": null, "dark": null} both fail here,
    // although the names are valid.
    if (members->size() != 1)
      return std::unexpected(ParseError{"invalid value: map, expected map with a single key", v.pos()});
    const Member& only = members->front();
    TokenParse<theme::ThemeAppearance> appearance = named(only.key, only.value.pos());
    // An unknown name is reported first; the value matters only under a known one. {"dark": 1}
    // fails here.
    if (appearance && !only.value.is_null())
      return std::unexpected(support::json::invalid_type(only.value, "unit variant"));
    return appearance;
  }
  if (from == Source::Text) return std::unexpected(ParseError{"expected value", v.pos()});
  return std::unexpected(support::json::invalid_type(v, "string or map"));
}

TokenParse<TextStyleOverride> text_style_override_at(const Value& v, Source from) {
  TextStyleOverride out;
  // Null empties the slot and still counts as given, so a second `size` after a null one is a
  // duplicate. `read` is a parameter because the weight has another type than the lengths.
  auto optional_number = [](auto& slot, const Value& f, auto read) -> std::optional<ParseError> {
    if (f.is_null()) {
      slot.reset();
      return std::nullopt;
    }
    return store_token_field(slot, read(f));
  };
  // No field is required, so {} is a valid override. The array form is turned off: [14, 20, 400]
  // is a type error here, though it is a valid TextStyleToken.
  std::optional<ParseError> e = read_token_record(
      v, {"TextStyleOverride", kTextStyleNames, 0, false}, from, [&](size_t i, const Value& f) {
        if (i == 0) return optional_number(out.size, f, token_number);
        if (i == 1) return optional_number(out.line_height, f, token_number);
        return optional_number(out.weight, f, token_weight);
      });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

// The public form of a result: errors of values made in memory carry no position.
template <class T>
TokenResult<T> token_result(TokenParse<T> read, Source from) {
  if (read) return std::move(*read);
  // Moves the message alone out of the error, so its position can still be read on the next line.
  TokenError e{std::move(read.error().message), std::nullopt};
  if (from == Source::Text) e.pos = read.error().pos;
  return std::unexpected(std::move(e));
}

}  // namespace

std::string TokenError::to_string() const {
  if (!pos) return message;
  return message + " at line " + std::to_string(pos->line) + " column " + std::to_string(pos->column);
}

TokenResult<ColorTokens> read_color_tokens(const Value& v, Source from) {
  return token_result(color_tokens_at(v, from), from);
}

TokenResult<RadiusTokens> read_radius_tokens(const Value& v, Source from) {
  // The field table also settles the type: its member pointers make `T` RadiusTokens and `N` 6.
  // The spacing reader below works the same way with 7.
  return token_result(length_record_at(v, from, "RadiusTokens", kRadiusNames, kRadiusFields), from);
}

TokenResult<SpacingTokens> read_spacing_tokens(const Value& v, Source from) {
  return token_result(length_record_at(v, from, "SpacingTokens", kSpacingNames, kSpacingFields), from);
}

TokenResult<TextStyleToken> read_text_style_token(const Value& v, Source from) {
  return token_result(text_style_token_at(v, from), from);
}

TokenResult<TypographyTokens> read_typography_tokens(const Value& v, Source from) {
  return token_result(typography_tokens_at(v, from), from);
}

TokenResult<ShadowTokens> read_shadow_tokens(const Value& v, Source from) {
  return token_result(shadow_tokens_at(v, from), from);
}

// The same reader that `shadow_list_at` runs on each item, so a single shadow follows the same
// rules as one in a list.
TokenResult<BoxShadow> read_box_shadow(const Value& v, Source from) { return token_result(box_shadow_at(v, from), from); }

TokenResult<theme::ThemeAppearance> read_appearance(const Value& v, Source from) {
  return token_result(appearance_at(v, from), from);
}

TokenResult<TextStyleOverride> read_text_style_override(const Value& v, Source from) {
  return token_result(text_style_override_at(v, from), from);
}

// The step before the readers for text input: it parses into a Value and knows nothing of tokens.
// Its errors keep their position without a `Source`, since the input is text by definition. The
// Value is then to be read with Source::Text, or later errors lose theirs.
TokenResult<Value> parse_token_text(std::string_view text) {
  auto parsed = support::json::parse(text);
  if (!parsed) return std::unexpected(TokenError{std::move(parsed.error().message), parsed.error().pos});
  return std::move(*parsed);
}

}  // namespace dedo_rive::theme_tokens
