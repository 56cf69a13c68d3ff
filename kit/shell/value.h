// One script argument held by value, and its readers. Styles, behaviours and paths read their
// arguments through these; the messages are the ones scripts see in warnings and errors.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/geometry.h"

namespace rizi_vivuz::value {

struct Bridged {
  struct Nil {
    friend bool operator==(Nil, Nil) = default;
  };
  // In this order: nil (null and undefined), boolean, number, string.
  std::variant<Nil, bool, double, std::string> value;

  static Bridged nil() { return {Nil{}}; }
  static Bridged boolean(bool b) { return {b}; }
  static Bridged number(double n) { return {n}; }
  static Bridged string(std::string s) { return {std::move(s)}; }

  bool is_nil() const { return std::holds_alternative<Nil>(value); }
  const double* if_number() const { return std::get_if<double>(&value); }
  const std::string* if_string() const { return std::get_if<std::string>(&value); }

  std::expected<float, std::string> as_f32() const;
  std::expected<std::string, std::string> as_str() const;
  // The number times the process-wide pixel scale.
  std::expected<zoda::Pixels, std::string> as_pixels() const;
  // "#rgb", "#rrggbb" or "#rrggbbaa".
  std::expected<zoda::Hsla, std::string> as_color() const;
  // "nil", "boolean (true)", "number (3)", "string ("text")".
  std::string describe() const;

  friend bool operator==(const Bridged&, const Bridged&) = default;
};

// The scale every `as_pixels` applies; 1 until the host sets it from its settings.
void set_pixel_scale(float scale);
float pixel_scale();

// A copy of args[index], or the message naming `name` and how many arguments it needs.
std::expected<Bridged, std::string> arg(std::span<const Bridged> args, size_t index, std::string_view name);

// A number whose f32 narrowing is finite (1e39 is not).
bool finite_number(const Bridged& value);
// The same, without a fractional part.
bool finite_whole_number(const Bridged& value);

// The values `as_pixels` accepts, in order; the others are skipped.
std::vector<zoda::Pixels> pixel_lengths(std::span<const Bridged> values);

// The shortest decimal text that reads back as `n`, never with an exponent ("3", "0.1",
// "NaN", "inf").
std::string number_text(double n);

}  // namespace rizi_vivuz::value
