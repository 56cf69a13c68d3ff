/*
 * Turns layout JSON into value structs and back. A deserialize with several shapes gets a shape's
 * members from detail::shape_members as pointers, null for one not given; a member of the wrong
 * type drops that shape, and when none fits the result is a no_variant error naming the type. A
 * number out of range, a refused size or props nested too deep end the read at once instead, so
 * that their own error reaches the caller. Line, Header and PaneFrame go through
 * detail::read_record, where a name's position in the field table picks the member to fill.
 */
#include "src/layout/values.h"

#include <algorithm>
#include <cmath>

#include "src/layout/read.h"

namespace mirvo_app::layout {

namespace {

using detail::Number;
using support::json::Value;

// A shape that names a number: Ok fills `out`, NotANumber makes the shape fail, OutOfRange ends
// the whole read.
Number values_shape_number(const Value* v, float& out) {
  // A member that was not given counts as not a number, so the shape fails before anything is
  // dereferenced.
  if (!v) return Number::NotANumber;
  return detail::to_f32(*v, out);
}

// A missing member and one of another type both give nullptr, so callers need a single check. The
// text belongs to the JSON value; callers copy it into their result.
const std::string* values_shape_string(const Value* v) { return v ? v->as_string() : nullptr; }

// Background relies on this order both ways: index 0 is Cover and the other is Contain. Swapping
// the words would swap the meaning of saved layouts.
constexpr std::string_view kFitWords[] = {"cover", "contain"};

// Whether objects and arrays nest more than `limit` levels in the value (a scalar is 0, [] 1).
// Without recursion: values handed in memory may be deeper than any text reader allows.
bool values_deeper_than(const Value& value, size_t limit) {
  // Each entry pairs a value with the number of containers around it. With limit 1, the outer
  // array of [[]] gives 0 + 1 and passes, while the inner one gives 1 + 1 and is too deep.
  std::vector<std::pair<const Value*, size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    // The binding copies the pair, so it stays usable after pop_back destroys the entry.
    auto [v, level] = pending.back();
    pending.pop_back();
    if (!v->is_array() && !v->is_object()) continue;
    if (level + 1 > limit) return true;
    // Scalars were skipped above, so a value that is not an array must be an object and
    // as_object() can be dereferenced.
    if (const Value::Array* items = v->as_array())
      for (const Value& item : *items) pending.emplace_back(&item, level + 1);
    else
      for (const support::json::Member& m : *v->as_object()) pending.emplace_back(&m.value, level + 1);
  }
  return false;
}

// The "mod" object shape of Content and HeaderContent: nothing when the value has another
// shape, a failure when its props nest too deep.
std::optional<ReadResult<ModCopy>> values_read_mod(const Value& v) {
  // The order here gives the indices used below: 0 for the name, 1 for the props. An empty
  // optional tells the caller to try its next shape, while an error inside it is final.
  static constexpr std::array<std::string_view, 2> kMod{"mod", "props"};
  auto m = detail::shape_members(v, kMod);
  const std::string* name = m ? values_shape_string((*m)[0]) : nullptr;
  if (!name) return std::nullopt;
  const Value* props = (*m)[1];
  // Checked before the props are copied into the result. 32 nested arrays pass, 33 fail.
  if (props && values_deeper_than(*props, max_props_depth))
    return std::unexpected(
        detail::error_at(*props, "props nest deeper than " + std::to_string(max_props_depth) + " levels"));
  // Props that are absent and props given as null both end up null, so the two copies compare
  // equal.
  return ModCopy{*name, props ? *props : Value()};
}

// Props are left out when null, so an explicit null is not written back.
void values_write_mod(Value& out, const ModCopy& mod) {
  // The caller passes an object already made; this only adds members to it.
  out.set("mod", Value(mod.name));
  if (!mod.props.is_null()) out.set("props", mod.props);
}

}  // namespace

Value number_json(float v, NumberForm form) {
  if (!std::isfinite(v)) return Value();
  if (form == NumberForm::F32) return Value::from_f32(v);
  // Widening a float to double loses nothing: narrowing the result again gives the same float.
  return Value(static_cast<double>(v));
}

// ---------------------------------------------------------------------------------------------
// Size

ReadResult<Size> Size::deserialize(const Value& v, bool clamp) {
  static constexpr std::array<std::string_view, 1> kPx{"px"}, kWeight{"weight"};
  // Px is tried first. Both name arrays have the same type, which lets one loop go over pointers
  // to them.
  for (auto [names, unit] : {std::pair{&kPx, Unit::Px}, std::pair{&kWeight, Unit::Weight}}) {
    auto m = detail::shape_members(v, *names);
    if (!m) continue;
    float f = 0;
    switch (values_shape_number((*m)[0], f)) {
      case Number::Ok:
        // With clamp, 20000 px becomes 16384 and -5 becomes 0.
        if (clamp) return Size{unit, std::clamp(f, 0.0f, Size::bound(unit))};
        // The JSON number is tested, not the float made from it: 16384.0001 would round to 16384
        // as a float, but as a double it is above the bound and is refused.
        if (auto refused = Size::refusal(unit, *(*m)[0])) return std::unexpected(detail::error_at(*(*m)[0], "invalid value: " + *refused));
        return Size{unit, f};
      // Clamping does not cover this case: a number that to_f32 finds out of range fails the read
      // with or without it.
      case Number::OutOfRange: return std::unexpected(detail::out_of_range(*(*m)[0]));
      // Leaves only the switch; the loop then goes on to the next unit.
      case Number::NotANumber: break;
    }
  }
  return std::unexpected(detail::no_variant(v, "Size"));
}

// An empty result means the number is accepted; a text is the reason it is not. A value that is no
// number at all is refused with the same message.
std::optional<std::string> size_refusal(std::string_view name, float bound, const Value& number) {
  const std::optional<double> value = number.as_f64();
  // Both ends are allowed, so 0 and the bound itself pass.
  if (value && *value >= 0 && *value <= bound) return std::nullopt;
  // The cast prints 16384 rather than 16384.000000. It suits whole bounds only, as a fraction
  // would be cut off in the message.
  return std::string(name) + " is a size from 0 to " + std::to_string(static_cast<int>(bound)) + ", not " +
         support::json::to_string(number);
}

// Takes its limit from Size::bound, as the clamping in deserialize does, so both keep the same
// range.
std::optional<std::string> Size::refusal(Unit unit, const Value& number) {
  return size_refusal(unit == Unit::Px ? "px" : "weight", Size::bound(unit), number);
}

// The unit is carried by the member's name alone. The value is written as held, with no bounds
// applied here.
Value Size::serialize(NumberForm form) const {
  Value out = Value::object();
  out.set(is_px() ? "px" : "weight", number_json(value, form));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Padding

ReadResult<Padding> Padding::deserialize(const Value& v) {
  // A single number sets both axes: 8 gives vertical 8 and horizontal 8, with Form::All.
  float all = 0;
  switch (detail::to_f32(v, all)) {
    case Number::Ok: return Padding::all(all);
    case Number::OutOfRange: return std::unexpected(detail::out_of_range(v));
    case Number::NotANumber: break;
  }
  // Only a list of exactly two fits; [8] and [1, 2, 3] end in the no_variant error.
  if (const Value::Array* items = v.as_array(); items && items->size() == 2) {
    float pair[2] = {0, 0};
    bool numbers = true;
    for (size_t i = 0; i < 2; ++i) {
      switch (detail::to_f32((*items)[i], pair[i])) {
        case Number::Ok: break;
        case Number::OutOfRange: return std::unexpected(detail::out_of_range((*items)[i]));
        // The loop goes on after an element that is not a number, so that a second element out of
        // range is still reported as such and not as a value of no known shape.
        case Number::NotANumber: numbers = false; break;
      }
    }
    if (numbers) return Padding::axes(pair[0], pair[1]);
  }
  return std::unexpected(detail::no_variant(v, "Padding"));
}

Value Padding::serialize(NumberForm form) const {
  // The parameter hides the member of the same name, hence this->. The stored form decides, not
  // the numbers: a padding read from [8, 8] is written as a pair again. For Form::All either axis
  // would do, as all() sets both alike.
  if (this->form == Form::All) return number_json(vertical, form);
  Value out = Value::array();
  out.push_back(number_json(vertical, form));
  out.push_back(number_json(horizontal, form));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Background

ReadResult<Background> Background::deserialize(const Value& v) {
  // Any string is taken as a colour, so a misspelt name is not reported here.
  if (const std::string* s = v.as_string()) return Background{Color{*s}};

  static constexpr std::array<std::string_view, 2> kGradient{"gradient", "angle"};
  if (auto m = detail::shape_members(v, kGradient)) {
    const Value* colors = (*m)[0];
    const Value::Array* pair = colors ? colors->as_array() : nullptr;
    // Both ends must be strings before they are dereferenced below; otherwise the image shape is
    // tried.
    if (pair && pair->size() == 2 && (*pair)[0].is_string() && (*pair)[1].is_string()) {
      Gradient g{*(*pair)[0].as_string(), *(*pair)[1].as_string()};
      // A missing angle counts as Ok and leaves the default of 180. An angle that is given but is
      // not a number drops the whole gradient shape.
      switch ((*m)[1] ? values_shape_number((*m)[1], g.angle) : Number::Ok) {
        case Number::Ok: return Background{std::move(g)};
        case Number::OutOfRange: return std::unexpected(detail::out_of_range(*(*m)[1]));
        case Number::NotANumber: break;
      }
    }
  }

  static constexpr std::array<std::string_view, 2> kImage{"image", "fit"};
  if (auto m = detail::shape_members(v, kImage)) {
    if (const std::string* image = values_shape_string((*m)[0])) {
      Image out{*image};
      // Without a fit, the default Fit::Cover stays. A fit that read_word does not accept drops
      // the shape rather than falling back to the default.
      if (!(*m)[1]) return Background{std::move(out)};
      if (auto fit = detail::read_word(*(*m)[1], kFitWords, {})) {
        out.fit = *fit == 0 ? Fit::Cover : Fit::Contain;
        return Background{std::move(out)};
      }
    }
  }
  return std::unexpected(detail::no_variant(v, "Background"));
}

Value Background::serialize(NumberForm form) const {
  if (const auto* c = std::get_if<Color>(&value)) return Value(c->color);
  Value out = Value::object();
  if (const auto* g = std::get_if<Gradient>(&value)) {
    out.set("gradient", Value(Value::Array{Value(g->from), Value(g->to)}));
    // The angle is written even when the input left it out, so a gradient read without one comes
    // back with 180. The fit of an image is treated the same way.
    out.set("angle", number_json(g->angle, form));
  } else {
    const auto& image = std::get<Image>(value);
    out.set("image", Value(image.image));
    out.set("fit", Value(kFitWords[image.fit == Fit::Cover ? 0 : 1]));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// HeaderContent

ReadResult<HeaderContent> HeaderContent::deserialize(const Value& v) {
  if (const std::string* s = v.as_string()) return HeaderContent{Text{*s}};
  if (auto mod = values_read_mod(v)) {
    // The value did have the mod shape, so its error is passed on instead of being replaced by
    // no_variant.
    if (!*mod) return std::unexpected(std::move(mod->error()));
    return HeaderContent{std::move(**mod)};
  }
  return std::unexpected(detail::no_variant(v, "HeaderContent"));
}

Value HeaderContent::serialize() const {
  if (const auto* t = std::get_if<Text>(&value)) return Value(t->text);
  Value out = Value::object();
  values_write_mod(out, std::get<Mod>(value));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Line

namespace {
// Positions matter: read_line takes index 0 as the width and the other as the colour.
constexpr std::string_view kLineFields[] = {"width", "color"};
constexpr detail::RecordForm kLineForm{"Line", kLineFields, 0};
}  // namespace

ReadResult<Line> detail::read_line(const Value& v, Reading reading) {
  return read_record<Line>(v, kLineForm, reading, [](Line& out, size_t i, const Value& f) {
    return i == 0 ? assign(out.width, read_f32(f)) : assign(out.color, read_string(f));
  });
}

ReadResult<Line> Line::deserialize(const Value& v) { return detail::read_line(v, {}); }

// Both members are written even when they equal the defaults.
Value Line::serialize(NumberForm form) const {
  Value out = Value::object();
  out.set("width", number_json(width, form));
  out.set("color", Value(color));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Header

namespace {
// The order must match the switch in Header::deserialize. Its default branch takes the last name,
// so a field added here without a case of its own would be read into position.
constexpr std::string_view kHeaderFields[] = {"content", "reveal", "height", "position"};
constexpr detail::RecordForm kHeaderForm{"Header", kHeaderFields, 1};
}  // namespace

ReadResult<Header> Header::deserialize(const Value& v) {
  return detail::read_record<Header>(v, kHeaderForm, {}, [](Header& out, size_t i, const Value& f) {
    switch (i) {
      case 0: return detail::assign(out.content, HeaderContent::deserialize(f));
      case 1: return detail::read_optional(f, out.reveal, detail::read_string);
      case 2: return detail::read_optional(f, out.height, detail::read_f32);
      default: return detail::read_optional(f, out.position, detail::read_string);
    }
  });
}

// Takes no NumberForm, so the height is written widened. Content is the one member written
// unconditionally.
Value Header::serialize() const {
  Value out = Value::object();
  out.set("content", content.serialize());
  if (reveal) out.set("reveal", Value(*reveal));
  if (height) out.set("height", number_json(*height));
  if (position) out.set("position", Value(*position));
  return out;
}

// ---------------------------------------------------------------------------------------------
// PaneFrame

namespace {
// Matched by index in PaneFrame::deserialize, where the default branch stands for the last name,
// lone. A new name needs its own case there.
constexpr std::string_view kPaneFrameFields[] = {"header", "background", "shadow", "border",
                                                 "focus",  "radius",     "gap",    "lone"};
constexpr detail::RecordForm kPaneFrameForm{"PaneFrame", kPaneFrameFields, 0};
}  // namespace

ReadResult<PaneFrame> PaneFrame::deserialize(const Value& v) {
  return detail::read_record<PaneFrame>(v, kPaneFrameForm, {}, [](PaneFrame& out, size_t i, const Value& f) {
    switch (i) {
      case 0: return detail::read_optional(f, out.header, Header::deserialize);
      case 1: return detail::read_optional(f, out.background, Background::deserialize);
      case 2: return detail::read_optional(f, out.shadow, detail::read_string);
      case 3: return detail::read_optional(f, out.border, Line::deserialize);
      case 4: return detail::read_optional(f, out.focus, Line::deserialize);
      case 5: return detail::read_optional(f, out.radius, detail::read_f32);
      case 6: return detail::read_optional(f, out.gap, detail::read_f32);
      // Lone is a plain bool with no unset state, so it is assigned directly rather than through
      // read_optional.
      default: return detail::assign(out.lone, detail::read_bool(f));
    }
  });
}

Value PaneFrame::serialize() const {
  Value out = Value::object();
  if (header) out.set("header", header->serialize());
  if (background) out.set("background", background->serialize());
  if (shadow) out.set("shadow", Value(*shadow));
  if (border) out.set("border", border->serialize());
  if (focus) out.set("focus", focus->serialize());
  if (radius) out.set("radius", number_json(*radius));
  if (gap) out.set("gap", number_json(*gap));
  // False is the member's default, so it is left out instead of being written.
  if (lone) out.set("lone", Value(true));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Content

ReadResult<Content> Content::deserialize(const Value& v) {
  static constexpr std::array<std::string_view, 1> kTerminal{"terminal"};
  if (auto m = detail::shape_members(v, kTerminal))
    if (const std::string* address = values_shape_string((*m)[0])) return Content{Terminal{*address}};

  if (auto mod = values_read_mod(v)) {
    if (!*mod) return std::unexpected(std::move(mod->error()));
    return Content{std::move(**mod)};
  }

  static constexpr std::array<std::string_view, 3> kContext{"tab", "context", "pane"};
  if (auto m = detail::shape_members(v, kContext)) {
    // Tab and context are two names for the same member. With neither given, the pointer is null
    // and the string check below fails.
    const Value* tab = (*m)[0] ? (*m)[0] : (*m)[1];
    // Giving both names is ambiguous, so the shape is dropped even if the texts agree.
    const bool both = (*m)[0] && (*m)[1];
    if (!both && values_shape_string(tab)) {
      Context out{*tab->as_string(), std::nullopt};
      const Value* pane = (*m)[2];
      // A null pane means the same as no pane.
      if (!pane || pane->is_null()) return Content{std::move(out)};
      auto frame = PaneFrame::deserialize(*pane);
      if (frame) {
        out.pane = std::move(*frame);
        return Content{std::move(out)};
      }
      // Only a range error from the frame is passed on. After another failure the shape is
      // dropped, and the caller gets the general Content error instead of the frame's own.
      if (detail::is_out_of_range(frame.error())) return std::unexpected(std::move(frame.error()));
    }
  }

  static constexpr std::array<std::string_view, 1> kAgent{"agent"};
  if (auto m = detail::shape_members(v, kAgent))
    if (const std::string* agent = values_shape_string((*m)[0])) return Content{Agent{*agent}};

  return std::unexpected(detail::no_variant(v, "Content"));
}

Value Content::serialize() const {
  Value out = Value::object();
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Terminal>) {
          out.set("terminal", Value(c.address));
        } else if constexpr (std::is_same_v<T, Mod>) {
          values_write_mod(out, c);
        } else if constexpr (std::is_same_v<T, Context>) {
          // Written as tab whichever name was read: {"context": "active"} comes back as {"tab":
          // "active"}.
          out.set("tab", Value(c.tab));
          if (c.pane) out.set("pane", c.pane->serialize());
        } else {
          // This last branch takes Agent. Another alternative in the variant would land here too,
          // and would compile only if it had an agent member.
          out.set("agent", Value(c.agent));
        }
      },
      value);
  return out;
}

// ---------------------------------------------------------------------------------------------
// ThemeChoice

ReadResult<ThemeChoice> ThemeChoice::deserialize(const Value& v) {
  if (const std::string* s = v.as_string()) return ThemeChoice{Name{*s}};
  static constexpr std::array<std::string_view, 2> kPair{"light", "dark"};
  if (auto m = detail::shape_members(v, kPair)) {
    const std::string* light = values_shape_string((*m)[0]);
    const std::string* dark = values_shape_string((*m)[1]);
    // Both names are needed; an object with only a light theme is an error.
    if (light && dark) return ThemeChoice{Pair{*light, *dark}};
  }
  return std::unexpected(detail::no_variant(v, "ThemeChoice"));
}

// The shape follows the stored alternative: a pair with the same name twice stays an object and is
// not shortened to a text.
Value ThemeChoice::serialize() const {
  if (const auto* n = std::get_if<Name>(&value)) return Value(n->name);
  const auto& pair = std::get<Pair>(value);
  Value out = Value::object();
  out.set("light", Value(pair.light));
  out.set("dark", Value(pair.dark));
  return out;
}

}  // namespace mirvo_app::layout
