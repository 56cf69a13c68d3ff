// The small value types that a layout's fields hold, each with every JSON shape it accepts and
// the one shape it is written in. Most take a short form (a bare text or number) or a full form
// (an object); the reader tries the shapes in a fixed order and takes the first that fits.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/json.h"

namespace mirvo_app::layout {

using ReadError = support::json::ParseError;
template <class T>
using ReadResult = std::expected<T, ReadError>;

// How a 32-bit number is written: widened exactly to 64 bits (layouts and the core's documents:
// 0.3 becomes 0.30000001192092896), or in its own shortest form (the click state: 12.0, 0.3).
// A number that is not finite is written as null either way.
enum class NumberForm : uint8_t { Widened, F32 };
support::json::Value number_json(float v, NumberForm form = NumberForm::Widened);

// A node's extent along its parent's direction.
// Why the JSON number is no size from 0 to `bound`: "<name> is a size from 0 to <bound>, not
// <number>"; nothing when it is one.
std::optional<std::string> size_refusal(std::string_view name, float bound, const support::json::Value& number);

// A node's size: pixels up to the largest screen, or a weight among its siblings up to
// max_weight (beyond that the others would get nothing). Readers refuse sizes outside these.
inline constexpr float max_px = 16384;
inline constexpr float max_weight = 10000;

struct Size {
  enum class Unit : uint8_t { Px, Weight };
  Unit unit = Unit::Weight;
  float value = 1;

  static Size px(float v) { return {Unit::Px, v}; }
  static Size weight(float v) { return {Unit::Weight, v}; }
  bool is_px() const { return unit == Unit::Px; }

  // Refuses a size outside its bounds, or with `clamp` brings it within them.
  static ReadResult<Size> deserialize(const support::json::Value& v, bool clamp = false);
  support::json::Value serialize(NumberForm form = NumberForm::Widened) const;
  friend bool operator==(const Size&, const Size&) = default;
  // The largest value of the unit.
  static float bound(Unit unit) { return unit == Unit::Px ? max_px : max_weight; }
  // Why the JSON number is no size of the unit: "px is a size from 0 to 16384, not 1e12";
  // nothing when it is one.
  static std::optional<std::string> refusal(Unit unit, const support::json::Value& number);
};

// The space inside a node's edge: one number for all sides, or [vertical, horizontal].
struct Padding {
  enum class Form : uint8_t { All, Axes };
  Form form = Form::All;
  float vertical = 0;
  float horizontal = 0;

  static Padding all(float v) { return {Form::All, v, v}; }
  static Padding axes(float vertical, float horizontal) { return {Form::Axes, vertical, horizontal}; }

  static ReadResult<Padding> deserialize(const support::json::Value& v);
  support::json::Value serialize(NumberForm form = NumberForm::Widened) const;
  friend bool operator==(const Padding&, const Padding&) = default;
};

// How a background picture fills its area.
enum class Fit : uint8_t { Cover, Contain };

// What a node or a pane frame is painted with. Colour texts (a theme colour's name or
// "#rrggbb[aa]") are stored as given.
struct Background {
  struct Color {
    std::string color;
    friend bool operator==(const Color&, const Color&) = default;
  };
  struct Gradient {
    std::string from;
    std::string to;
    float angle = 180;  // degrees
    friend bool operator==(const Gradient&, const Gradient&) = default;
  };
  struct Image {
    std::string image;  // relative to the home folder
    Fit fit = Fit::Cover;
    friend bool operator==(const Image&, const Image&) = default;
  };
  std::variant<Color, Gradient, Image> value;

  static ReadResult<Background> deserialize(const support::json::Value& v);
  support::json::Value serialize(NumberForm form = NumberForm::Widened) const;
  friend bool operator==(const Background&, const Background&) = default;
};

// How deep a mod copy's props may nest (objects and arrays): with the deepest tree of nodes a
// layout may hold, every reader of layouts and shared documents still accepts them.
inline constexpr size_t max_props_depth = 32;

// A copy of the mod in mods/<name>/, given the props: what a block or a header may show.
struct ModCopy {
  std::string name;
  support::json::Value props;  // null when not given
  friend bool operator==(const ModCopy&, const ModCopy&) = default;
};

// What a header shows: a text (on a stack, "tabs" selects the strip of its children) or a mod.
struct HeaderContent {
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  using Mod = ModCopy;
  std::variant<Text, Mod> value;

  static ReadResult<HeaderContent> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  friend bool operator==(const HeaderContent&, const HeaderContent&) = default;
};

// A border or divider line.
struct Line {
  float width = 1;
  std::string color = "border";

  static ReadResult<Line> deserialize(const support::json::Value& v);
  support::json::Value serialize(NumberForm form = NumberForm::Widened) const;
  friend bool operator==(const Line&, const Line&) = default;
};

// A header bar: a stack's, or the one drawn on each pane of a shown tab.
struct Header {
  HeaderContent content;
  std::optional<std::string> reveal;  // "hover" or "always"; not checked here
  std::optional<float> height;
  std::optional<std::string> position;  // "top" or "bottom"; not checked here

  static ReadResult<Header> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  friend bool operator==(const Header&, const Header&) = default;
};

// The frame drawn round each pane of a shown tab.
struct PaneFrame {
  std::optional<Header> header;
  std::optional<Background> background;
  std::optional<std::string> shadow;
  std::optional<Line> border;
  std::optional<Line> focus;  // replaces `border` while the pane has the keyboard
  std::optional<float> radius;
  std::optional<float> gap;  // between panes
  bool lone = false;         // frame a tab's only pane too

  static ReadResult<PaneFrame> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  friend bool operator==(const PaneFrame&, const PaneFrame&) = default;
};

// What a block or a floating block shows.
struct Content {
  struct Terminal {
    std::string address;
    friend bool operator==(const Terminal&, const Terminal&) = default;
  };
  using Mod = ModCopy;
  // The panes of the tab shown in the window; `tab` is kept as written ("active").
  struct Context {
    std::string tab;
    std::optional<PaneFrame> pane;
    friend bool operator==(const Context&, const Context&) = default;
  };
  struct Agent {
    std::string agent;
    friend bool operator==(const Agent&, const Agent&) = default;
  };
  std::variant<Terminal, Mod, Context, Agent> value;

  static ReadResult<Content> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  friend bool operator==(const Content&, const Content&) = default;
};

// A layout's theme: one for both appearances, or one for light and one for dark.
struct ThemeChoice {
  struct Name {
    std::string name;
    friend bool operator==(const Name&, const Name&) = default;
  };
  struct Pair {
    std::string light;
    std::string dark;
    friend bool operator==(const Pair&, const Pair&) = default;
  };
  std::variant<Name, Pair> value;

  static ThemeChoice name(std::string name) { return ThemeChoice{Name{std::move(name)}}; }
  static ThemeChoice light_dark(std::string light, std::string dark) {
    return ThemeChoice{Pair{std::move(light), std::move(dark)}};
  }
  // The theme for each appearance (one name stands for both).
  const std::string& light() const {
    const Name* n = std::get_if<Name>(&value);
    return n ? n->name : std::get<Pair>(value).light;
  }
  const std::string& dark() const {
    const Name* n = std::get_if<Name>(&value);
    return n ? n->name : std::get<Pair>(value).dark;
  }

  static ReadResult<ThemeChoice> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  friend bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};

}  // namespace mirvo_app::layout
