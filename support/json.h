// JSON values, reader and writers used by every configuration file, state file and wire message.
//
// What the rest of the system relies on:
// - object members keep their document order, and a member given twice stays twice, so typed
//   readers can reject "duplicate field `x`" (find() sees the last one, as most readers do);
// - integers and decimals stay apart: 1 and 1.0 are different values, and the whole unsigned
//   64-bit range is kept exactly;
// - every value read from text remembers where it ended, so typed readers can say
//   "... at line L column C" just like the reader's own syntax errors;
// - decimals are written in the shortest form that reads back to the same value; a value made
//   with Value::from_f32 is written in the shortest form that reads back to the same 32-bit float.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support::json {

enum class Kind : uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

// Where a value ended in the text it was read from: line from 1, column = bytes of that line up
// to and including the value's last byte. {0, 0} for values not read from text.
struct Pos {
  uint32_t line = 0;
  uint32_t column = 0;
  friend bool operator==(Pos, Pos) = default;
};

struct Member;

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;  // document order, duplicates kept

  Value() noexcept : kind_(Kind::Null) { num_.u = 0; }
  Value(std::nullptr_t) noexcept : Value() {}
  Value(bool b) noexcept : kind_(Kind::Bool) { num_.b = b; }
  Value(int v) noexcept : Value(static_cast<long long>(v)) {}
  Value(long v) noexcept : Value(static_cast<long long>(v)) {}
  Value(long long v) noexcept : kind_(Kind::Int) { num_.i = v; }
  Value(unsigned v) noexcept : Value(static_cast<unsigned long long>(v)) {}
  Value(unsigned long v) noexcept : Value(static_cast<unsigned long long>(v)) {}
  Value(unsigned long long v) noexcept;
  Value(double v) noexcept : kind_(Kind::Float) { num_.f = v; }
  Value(float v) = delete;  // say which: from_f32 (written as a 32-bit float) or double (widened)
  Value(const char* s) : Value(std::string(s)) {}
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(std::string s) noexcept : kind_(Kind::String) { new (&str_) std::string(std::move(s)); }
  Value(Array a) noexcept : kind_(Kind::Array) { new (&arr_) Array(std::move(a)); }
  Value(Object o) noexcept;  // below, where Member is complete

  // A decimal that is written back in the shortest form that reads as the same 32-bit float
  // (12 as 12.0, 0.3 as 0.3). Reads back as an ordinary decimal.
  static Value from_f32(float v) noexcept;
  static Value array() { return Value(Array{}); }
  static Value object();

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { destroy(); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_integer() const { return kind_ == Kind::Int || kind_ == Kind::UInt; }
  bool is_float() const { return kind_ == Kind::Float; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  // A decimal made by from_f32: the writer uses the 32-bit shortest form.
  bool is_f32() const { return kind_ == Kind::Float && f32_; }

  std::optional<bool> as_bool() const;
  std::optional<int64_t> as_i64() const;    // integers that fit
  std::optional<uint64_t> as_u64() const;   // non-negative integers
  std::optional<double> as_f64() const;     // any number
  const std::string* as_string() const { return kind_ == Kind::String ? &str_ : nullptr; }
  std::string* as_string() { return kind_ == Kind::String ? &str_ : nullptr; }
  const Array* as_array() const { return kind_ == Kind::Array ? &arr_ : nullptr; }
  Array* as_array() { return kind_ == Kind::Array ? &arr_ : nullptr; }
  const Object* as_object() const { return kind_ == Kind::Object ? &obj_ : nullptr; }
  Object* as_object() { return kind_ == Kind::Object ? &obj_ : nullptr; }

  // Object access. find() returns the last member of that name, or nullptr (also on non-objects).
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Sets the member (replacing the last of that name, else appending). A null value becomes an
  // empty object first; any other non-object is a programming error.
  Value& set(std::string_view key, Value v);
  Value& operator[](std::string_view key);  // find or append null
  bool erase(std::string_view key);         // removes every member of that name
  // Array access: a null value becomes an empty array first.
  Value& push_back(Value v);
  // Elements of an array or members of an object; 0 for anything else.
  size_t size() const;

  Pos pos() const { return pos_; }
  void set_pos(Pos p) { pos_ = p; }

  // Structural equality. Objects compare as maps (order does not matter; of repeated names the
  // last counts). Numbers compare within their kind: 1 == 1 but 1 != 1.0.
  friend bool operator==(const Value& a, const Value& b);

 private:
  void destroy() noexcept;
  void copy_from(const Value& other);
  void move_from(Value& other) noexcept;

  Kind kind_;
  bool f32_ = false;
  Pos pos_;
  union {
    union {
      bool b;
      int64_t i;
      uint64_t u;
      double f;
    } num_;
    std::string str_;
    Array arr_;
    Object obj_;
  };
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value(Object o) noexcept : kind_(Kind::Object) { new (&obj_) Object(std::move(o)); }
inline Value Value::object() { return Value(Object{}); }

struct ParseError {
  std::string message;  // "expected value", "duplicate field `x`", ...
  Pos pos;
  // The message with " at line L column C".
  std::string to_string() const;
};

struct ParseOptions {
  // Arrays and objects nested deeper than this are refused with "recursion limit exceeded".
  uint32_t max_depth = 127;
};

// Reads exactly one value; only white space may stand around it.
[[nodiscard]] std::expected<Value, ParseError> parse(std::string_view text, const ParseOptions& options = {});

// Compact form: no spaces, no line break.
std::string to_string(const Value& v);
// Pretty form: two-space indentation, "name": value, empty containers as {} and [], no final
// line break.
std::string to_pretty_string(const Value& v);
void write(std::string& out, const Value& v, bool pretty);
// A text as a JSON string, quotes and escapes included, for writers that write records
// themselves instead of building values.
void write_string(std::string& out, std::string_view s);

// The shortest decimal text that reads back to the same double (or float); whole values get ".0".
// Non-finite values have no JSON form: the writers write null.
std::string format_f64(double v);
std::string format_f32(float v);

// How a value is named in "invalid type: <found>, expected ..." messages of typed readers:
// null, boolean `true`, integer `3`, floating point `1.5`, string "x", sequence, map.
std::string describe(const Value& v);

// The first member of an object whose name was already given: "duplicate field `x`" at the end of
// its value. Typed records reject it; maps (last wins) do not ask.
std::optional<ParseError> duplicate_field(const Value& object);
// The same message for a member a record reader has already seen.
ParseError duplicate_field(const Member& member);

// "invalid type: <describe(v)>, expected <expected>" with the value's position.
ParseError invalid_type(const Value& v, std::string_view expected);

// "invalid value: <describe(v)>, expected <expected>": the right type, but a value the record
// cannot hold (a number beyond the 32-bit float range, say).
ParseError invalid_value(const Value& v, std::string_view expected);

// "invalid length <n>, expected <expected>" for an array or object of the wrong size.
ParseError invalid_length(const Value& v, std::string_view expected);

// A text that names none of the accepted words: "unknown variant `x`, expected one of `a`, `b`"
// ("expected `a` or `b`" for two, "expected `a`" for one).
// A value that is not a text gets invalid_type instead, expecting those words.
ParseError unknown_variant(const Value& v, std::span<const std::string_view> variants);
inline ParseError unknown_variant(const Value& v, std::initializer_list<std::string_view> variants) {
  return unknown_variant(v, std::span(variants.begin(), variants.size()));
}

// A member a record does not accept: "unknown field `x`, expected one of `a`, `b`" (worded like
// unknown_variant), at the end of the member's value.
ParseError unknown_field(const Member& member, std::span<const std::string_view> fields);
inline ParseError unknown_field(const Member& member, std::initializer_list<std::string_view> fields) {
  return unknown_field(member, std::span(fields.begin(), fields.size()));
}

// "missing field `x`" at the end of the object that lacks it.
ParseError missing_field(const Value& object, std::string_view name);

}  // namespace support::json
