/*
 * Implements a JSON value, its text form, its conversion errors and its parser. A value is a
 * tagged union: kind_ names the live member, and the copy, move and destroy helpers keep tag and
 * storage in step. Objects keep members in arrival order, repeated names included, and lookups let
 * the last one win. Parsing is a one-pass recursive descent that stamps each value with the
 * position just past its end; the functions that build a ParseError from a value reuse that stamp,
 * so a complaint about well-formed JSON can still point into the text.
 */
#include "support/json.h"

#include "support/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <unordered_set>

namespace support::json {

// ---------------------------------------------------------------------------------------------
// Value

Value::Value(unsigned long long v) noexcept {
  // Whatever fits int64 is stored as Int, so a number has one integer kind however it was built: 5
  // given as unsigned equals 5 given as signed. Only 9223372036854775808 and above become UInt.
  if (v <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
    kind_ = Kind::Int;
    num_.i = static_cast<int64_t>(v);
  } else {
    kind_ = Kind::UInt;
    num_.u = v;
  }
}

// Widening to double is exact; the flag makes the writer narrow it again and pick the shortest
// float digits, so 0.1f is written as 0.1 and not as 0.10000000149011612.
Value Value::from_f32(float v) noexcept {
  Value out(static_cast<double>(v));
  out.f32_ = true;
  return out;
}

// Starts as Null with plain number storage because copy_from builds into a union that must hold no
// live string, array or object.
Value::Value(const Value& other) : kind_(Kind::Null) {
  num_.u = 0;
  copy_from(other);
}

Value::Value(Value&& other) noexcept : kind_(Kind::Null) {
  num_.u = 0;
  move_from(other);
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // Copying before destroying also means that a failed allocation leaves this value as it was.
    Value copy(other);  // the source may live inside this value
    destroy();
    move_from(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Taking the source out first keeps a case like v = std::move(child of v) working: destroy()
    // would otherwise free the child before it was read.
    Value taken(std::move(other));  // the source may live inside this value
    destroy();
    move_from(taken);
  }
  return *this;
}

// Ends the lifetime of the live member and leaves Null, so a second call does nothing. Keeps pos_;
// copy_from and move_from overwrite it.
void Value::destroy() noexcept {
  switch (kind_) {
    case Kind::String: str_.~basic_string(); break;
    case Kind::Array: arr_.~Array(); break;
    case Kind::Object: obj_.~Object(); break;
    default: break;
  }
  kind_ = Kind::Null;
  f32_ = false;
  num_.u = 0;
}

// Needs a destination with no live string, array or object: placement new would overwrite one
// without running its destructor. The tag is set last, once the member it names exists.
void Value::copy_from(const Value& other) {
  switch (other.kind_) {
    case Kind::String: new (&str_) std::string(other.str_); break;
    case Kind::Array: new (&arr_) Array(other.arr_); break;
    case Kind::Object: new (&obj_) Object(other.obj_); break;
    default: num_ = other.num_; break;
  }
  kind_ = other.kind_;
  f32_ = other.f32_;
  pos_ = other.pos_;
}

// Has the same precondition as copy_from. The source ends as Null rather than as an emptied string
// or container.
void Value::move_from(Value& other) noexcept {
  switch (other.kind_) {
    case Kind::String: new (&str_) std::string(std::move(other.str_)); break;
    case Kind::Array: new (&arr_) Array(std::move(other.arr_)); break;
    case Kind::Object: new (&obj_) Object(std::move(other.obj_)); break;
    default: num_ = other.num_; break;
  }
  kind_ = other.kind_;
  f32_ = other.f32_;
  pos_ = other.pos_;
  // A moved-from string or container is still a live object; this runs its destructor and resets
  // the tag.
  other.destroy();
}

std::optional<bool> Value::as_bool() const {
  if (kind_ == Kind::Bool) return num_.b;
  return std::nullopt;
}

std::optional<int64_t> Value::as_i64() const {
  if (kind_ == Kind::Int) return num_.i;
  return std::nullopt;  // UInt holds only values above the int64 range
}

// A negative Int gives nothing instead of wrapping round to a huge unsigned number.
std::optional<uint64_t> Value::as_u64() const {
  if (kind_ == Kind::Int && num_.i >= 0) return static_cast<uint64_t>(num_.i);
  if (kind_ == Kind::UInt) return num_.u;
  return std::nullopt;
}

// Integers beyond 2^53 in magnitude may be rounded, since a double has 53 bits of precision.
std::optional<double> Value::as_f64() const {
  switch (kind_) {
    case Kind::Int: return static_cast<double>(num_.i);
    case Kind::UInt: return static_cast<double>(num_.u);
    case Kind::Float: return num_.f;
    default: return std::nullopt;
  }
}

// Searches from the back so that the last of several equal names wins: in {"a":1,"a":2} the result
// is 2. The pointer leads into this object's own storage and must not outlive it.
const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (auto it = obj_.rbegin(); it != obj_.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

Value* Value::find(std::string_view key) {
  // Casting const away is sound here because this overload is only reached through a non-const
  // value.
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

// For calls the program should never make, as opposed to bad input, which is reported through
// ParseError. It ends the process because set, operator[] and push_back return references and have
// no way to report failure.
[[noreturn]] static void misuse(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::abort();
}

// Null turns into an object first, so a document can be built from a default value. An existing
// name keeps its place and gets the new value; a new name goes to the end.
Value& Value::set(std::string_view key, Value v) {
  if (kind_ == Kind::Null) *this = Value(Object{});
  if (kind_ != Kind::Object) misuse("json: set on a value that is not an object");
  if (Value* existing = find(key)) {
    *existing = std::move(v);
    return *existing;
  }
  obj_.push_back(Member{std::string(key), std::move(v)});
  return obj_.back().value;
}

// A missing name is added with a Null value, so even a plain read through this operator changes
// the object; find leaves it alone.
Value& Value::operator[](std::string_view key) {
  if (kind_ == Kind::Null) *this = Value(Object{});
  if (kind_ != Kind::Object) misuse("json: member access on a value that is not an object");
  if (Value* existing = find(key)) return *existing;
  obj_.push_back(Member{std::string(key), Value()});
  return obj_.back().value;
}

bool Value::erase(std::string_view key) {
  if (kind_ != Kind::Object) return false;
  auto before = obj_.size();
  // Removes each member of that name, not just the one find returns; otherwise an earlier
  // duplicate would come back into view.
  std::erase_if(obj_, [&](const Member& m) { return m.key == key; });
  return obj_.size() != before;
}

Value& Value::push_back(Value v) {
  if (kind_ == Kind::Null) *this = Value(Array{});
  if (kind_ != Kind::Array) misuse("json: push_back on a value that is not an array");
  arr_.push_back(std::move(v));
  return arr_.back();
}

// Counts elements or members; scalars give 0, and so does a string whatever its length.
size_t Value::size() const {
  if (kind_ == Kind::Array) return arr_.size();
  if (kind_ == Kind::Object) return obj_.size();
  return 0;
}

namespace {

// The members that count when an object is read as a map: the last of each name, sorted by name.
std::vector<const Member*> effective_members(const Value::Object& obj) {
  std::vector<const Member*> out;
  out.reserve(obj.size());
  for (const Member& m : obj) out.push_back(&m);
  // Stability matters: members with equal names stay in document order, so the last of each run is
  // the one that find would return.
  std::stable_sort(out.begin(), out.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
  std::vector<const Member*> unique;
  unique.reserve(out.size());
  // Keeps an entry when the next one has another name or there is none. {"b":1,"a":2,"b":3} sorts
  // to a:2, b:1, b:3 and leaves a:2, b:3.
  for (size_t i = 0; i < out.size(); ++i)
    if (i + 1 == out.size() || out[i + 1]->key != out[i]->key) unique.push_back(out[i]);
  return unique;
}

}  // namespace

// Compares content only: positions and the f32 mark play no part. Kinds must match, so integer 1
// differs from decimal 1.0, while member order in objects is irrelevant.
bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return a.num_.b == b.num_.b;
    case Kind::Int: return a.num_.i == b.num_.i;
    case Kind::UInt: return a.num_.u == b.num_.u;
    case Kind::Float: return a.num_.f == b.num_.f;
    case Kind::String: return a.str_ == b.str_;
    case Kind::Array: return a.arr_ == b.arr_;
    case Kind::Object: {
      // Objects built alike have the same names in the same order; then the member that counts
      // for each name stands at the same place in both, and no sorting is needed.
      bool same_names = a.obj_.size() == b.obj_.size();
      for (size_t i = 0; same_names && i < a.obj_.size(); ++i) same_names = a.obj_[i].key == b.obj_[i].key;
      if (same_names) {
        for (size_t i = 0; i < a.obj_.size(); ++i) {
          if (a.obj_[i].value == b.obj_[i].value) continue;
          bool shadowed = false;
          // A differing value counts only if no later member has the same name. {"a":1,"a":2}
          // equals {"a":3,"a":2}, because the first member is hidden in both.
          for (size_t j = i + 1; !shadowed && j < a.obj_.size(); ++j) shadowed = a.obj_[j].key == a.obj_[i].key;
          if (!shadowed) return false;
        }
        return true;
      }
      // Names differ in order or number here, so both sides are brought to the same sorted form:
      // {"a":1,"b":2} equals {"b":2,"a":1}.
      auto ma = effective_members(a.obj_);
      auto mb = effective_members(b.obj_);
      if (ma.size() != mb.size()) return false;
      for (size_t i = 0; i < ma.size(); ++i)
        if (ma[i]->key != mb[i]->key || !(ma[i]->value == mb[i]->value)) return false;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Numbers as text

namespace {

// Shortest round-trip digits of a finite non-zero value, as (digits, exponent) with
// value = 0.d1d2...dn * 10^point.
template <class F>
void shortest_digits(F v, std::string& digits, int& point) {
  char buf[64];
  // Scientific form without a precision gives the fewest digits that read back to the same value.
  // 1234.5 becomes 1.2345e+03, which yields digits 12345 and point 4.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  if (text.front() == '-') text.remove_prefix(1);
  size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus sign, so the plus is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  digits.clear();
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  // Scientific form has one digit before the decimal point, while here the point stands before the
  // first digit, hence the shift by one.
  point = exponent + 1;
}

// Writes the digits as plain decimal while the decimal point stays near them, else with an
// exponent; whole values end in ".0" so that they read back as decimals.
template <class F>
std::string format_float(F v, int max_point, int min_point) {
  // Both zeros compare equal to 0, so only the sign bit can tell them apart.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  std::string digits;
  int point = 0;
  shortest_digits(v, digits, point);
  const int length = static_cast<int>(digits.size());
  std::string out;
  if (std::signbit(v)) out.push_back('-');
  // All digits lie left of the decimal point: 1500 has digits 15 and point 4, so two zeros fill
  // the gap and the text is 1500.0.
  if (length <= point && point <= max_point) {
    out += digits;
    out.append(static_cast<size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= max_point) {
    // The decimal point falls among the digits: 12345 with point 4 gives 1234.5.
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
  } else if (min_point < point && point <= 0) {
    // The value is below one and the gap after the decimal point is filled with zeros: 0.00012 has
    // digits 12 and point -3, giving 0. then 000 then 12.
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    // Too far from the decimal point for plain form: one digit, the rest after a dot if there are
    // more, then the exponent. 1e16 has point 17 and is written 1e16, with no .0 added.
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace

std::string format_f64(double v) {
  // JSON has no notation for NaN or infinity, so such a value reads back as Null and not as a
  // number.
  if (!std::isfinite(v)) return "null";
  // With these limits 1e15 is written in full as 1000000000000000.0 and 1e16 with an exponent; at
  // the small end 0.00001 stays plain and the next power down is 1e-6.
  return format_float(v, 16, -5);
}

std::string format_f32(float v) {
  if (!std::isfinite(v)) return "null";
  // Floats switch at other points than doubles: 1e12 is still plain and 1e13 is not, 0.000001 is
  // plain and 1e-7 is not.
  return format_float(v, 13, -6);
}

// ---------------------------------------------------------------------------------------------
// Writer

void write_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the bytes not yet copied. Stretches that need no escape are appended in one go; for
  // a"b the quote flushes a, and the append after the loop adds b.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes from 0x80 up pass through as they are, so the output is valid UTF-8 only if the input
    // was.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

namespace {

void write_integer(std::string& out, auto v) {
  // The longest 64-bit integers, signed or unsigned, take 20 characters, so the conversion always
  // fits.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void newline(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Recurses once per nesting level; depth affects only the indentation. The accessors are
// dereferenced without a check because the kind has just been tested.
void write_value(std::string& out, const Value& v, bool pretty, int depth) {
  switch (v.kind()) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += *v.as_bool() ? "true" : "false"; return;
    case Kind::Int: write_integer(out, *v.as_i64()); return;
    case Kind::UInt: write_integer(out, *v.as_u64()); return;
    case Kind::Float: {
      double d = *v.as_f64();
      // The stored double came from a float, so narrowing restores it exactly.
      out += v.is_f32() ? format_f32(static_cast<float>(d)) : format_f64(d);
      return;
    }
    case Kind::String: write_string(out, *v.as_string()); return;
    case Kind::Array: {
      const auto& arr = *v.as_array();
      out.push_back('[');
      for (size_t i = 0; i < arr.size(); ++i) {
        if (i) out.push_back(',');
        if (pretty) newline(out, depth + 1);
        write_value(out, arr[i], pretty, depth + 1);
      }
      // The closing bracket goes on its own line only if there were elements; an empty array stays
      // [] in pretty form too.
      if (pretty && !arr.empty()) newline(out, depth);
      out.push_back(']');
      return;
    }
    case Kind::Object: {
      const auto& obj = *v.as_object();
      out.push_back('{');
      // Members go out in stored order with duplicates kept, so writing does not reduce an object
      // to its effective members.
      for (size_t i = 0; i < obj.size(); ++i) {
        if (i) out.push_back(',');
        if (pretty) newline(out, depth + 1);
        write_string(out, obj[i].key);
        out += pretty ? ": " : ":";
        write_value(out, obj[i].value, pretty, depth + 1);
      }
      if (pretty && !obj.empty()) newline(out, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

// Appends to out without clearing it, so a caller can write a value into the middle of a longer
// text.
void write(std::string& out, const Value& v, bool pretty) { write_value(out, v, pretty, 0); }

std::string to_string(const Value& v) {
  std::string out;
  write(out, v, false);
  return out;
}

std::string to_pretty_string(const Value& v) {
  std::string out;
  write(out, v, true);
  return out;
}

// Names a value for error messages. Scalars show their content, while arrays and objects give only
// their type word, so the message does not grow with their size.
std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return *v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Int:
    case Kind::UInt: return "integer `" + to_string(v) + "`";
    case Kind::Float: return "floating point `" + format_f64(*v.as_f64()) + "`";
    case Kind::String: {
      std::string out = "string ";
      // Quoting through write_string escapes line breaks and other control characters, which keeps
      // them out of the message in raw form.
      write_string(out, text::excerpt(*v.as_string()));
      return out;
    }
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

// For a parsed value the position is the one just past its last byte. Integer 5 where a string
// belongs reads: invalid type: integer `5`, expected a string, if the caller passes "a string".
ParseError invalid_type(const Value& v, std::string_view expected) {
  return ParseError{"invalid type: " + describe(v) + ", expected " + std::string(expected), v.pos()};
}

ParseError invalid_value(const Value& v, std::string_view expected) {
  return ParseError{"invalid value: " + describe(v) + ", expected " + std::string(expected), v.pos()};
}

// Made for arrays and objects: the length comes from size(), which is 0 for other kinds.
ParseError invalid_length(const Value& v, std::string_view expected) {
  return ParseError{"invalid length " + std::to_string(v.size()) + ", expected " + std::string(expected), v.pos()};
}

namespace {

// "one of `a`, `b`, `c`", "`a` or `b`", "`a`": the accepted words as the messages list them.
std::string json_expected_words(std::span<const std::string_view> words) {
  auto quoted = [](std::string_view w) { return "`" + std::string(w) + "`"; };
  if (words.size() == 1) return quoted(words[0]);
  if (words.size() == 2) return quoted(words[0]) + " or " + quoted(words[1]);
  std::string out = "one of ";
  for (auto it = words.begin(); it != words.end(); ++it) {
    if (it != words.begin()) out += ", ";
    out += quoted(*it);
  }
  return out;
}

}  // namespace

ParseError unknown_variant(const Value& v, std::span<const std::string_view> variants) {
  const std::string* text = v.as_string();
  // A value that is not a string cannot name a variant at all, so it is reported as a wrong type
  // with the same list of accepted words.
  if (!text) return invalid_type(v, json_expected_words(variants));
  return ParseError{"unknown variant `" + text::excerpt(*text) + "`, expected " + json_expected_words(variants), v.pos()};
}

ParseError unknown_field(const Member& member, std::span<const std::string_view> fields) {
  // The reader stamps positions on values and not on keys, so the place given is the end of the
  // member's value.
  return ParseError{"unknown field `" + text::excerpt(member.key) + "`, expected " + json_expected_words(fields), member.value.pos()};
}

ParseError missing_field(const Value& object, std::string_view name) {
  // An absent member has no position of its own; the object's is used, which for parsed text lies
  // just after the closing brace.
  return ParseError{"missing field `" + std::string(name) + "`", object.pos()};
}

ParseError duplicate_field(const Member& member) {
  return ParseError{"duplicate field `" + text::excerpt(member.key) + "`", member.value.pos()};
}

// Returns the error for the first member whose name was already used, so the later occurrence is
// the one reported. Anything but an object has no names to repeat and gives nothing.
std::optional<ParseError> duplicate_field(const Value& object) {
  const Value::Object* members = object.as_object();
  if (!members) return std::nullopt;
  // Records have a handful of members: comparing each pair is quickest. Anything bigger goes
  // through a set, so that reading a large file stays linear in its size.
  if (members->size() <= 16) {
    // The outer loop goes forward through the members, so this path reports the same duplicate as
    // the set below. Sixteen members need at most 120 comparisons.
    for (size_t i = 1; i < members->size(); ++i)
      for (size_t k = 0; k < i; ++k)
        if ((*members)[k].key == (*members)[i].key) return duplicate_field((*members)[i]);
    return std::nullopt;
  }
  // Holds views of the keys, not copies, which is enough because the object stays unchanged during
  // the scan.
  std::unordered_set<std::string_view> seen;
  seen.reserve(members->size());
  for (const Member& member : *members)
    if (!seen.insert(member.key).second) return duplicate_field(member);
  return std::nullopt;
}

std::string ParseError::to_string() const {
  return message + " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Each reading step starts at at_ and moves it past what it accepted. On failure it fills error_
// and returns false, and callers pass that false straight up, so the first error is the one
// reported.
class Reader {
 public:
  Reader(std::string_view text, const ParseOptions& options) : text_(text), options_(options) {}

  // Accepts one value with optional white space around it; empty text fails as an unexpected end,
  // and a second value fails as trailing characters.
  std::expected<Value, ParseError> read_document() {
    skip_space();
    Value v;
    if (!read_value(v, 0)) return std::unexpected(std::move(error_));
    skip_space();
    if (at_ < text_.size()) {
      fail_at("trailing characters", at_);
      return std::unexpected(std::move(error_));
    }
    return v;
  }

 private:
  // Position after consuming every byte before `end`.
  Pos position_before(size_t end) {
    // Requests normally move forward, so each byte is counted once over the whole parse; a request
    // behind the count starts again from the top.
    if (end < counted_) counted_ = line_start_ = 0, line_ = 1;
    while (counted_ < end) {
      if (text_[counted_] == '\n') {
        ++line_;
        line_start_ = counted_ + 1;
      }
      ++counted_;
    }
    return Pos{line_, static_cast<uint32_t>(end - line_start_)};
  }

  // The error names the byte at `where` (or the end of the text) as the place reading stopped.
  bool fail_at(const char* message, size_t where) {
    // Adding one includes the offending byte, so the x in [1 x is reported at column 4. The clamp
    // keeps an error at the end of the text from counting past it.
    error_ = ParseError{message, position_before(std::min(where + 1, text_.size()))};
    return false;
  }
  bool fail_eof(const char* message) { return fail_at(message, text_.size()); }

  void skip_space() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      // These four are the only white space JSON allows; isspace would accept more.
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
      ++at_;
    }
  }

  bool finish(Value& v) {
    // Has to run after v is assigned, because assignment brings the new value's own pos_ along and
    // would overwrite the stamp.
    v.set_pos(position_before(at_));
    return true;
  }

  // Expects white space to be skipped already. The first byte decides the kind of value, so
  // nothing is ever read twice to find out. Only arrays and objects raise the depth.
  bool read_value(Value& v, uint32_t depth) {
    if (at_ >= text_.size()) return fail_eof("EOF while parsing a value");
    switch (text_[at_]) {
      case 'n': return read_literal("null", Value(), v);
      case 't': return read_literal("true", Value(true), v);
      case 'f': return read_literal("false", Value(false), v);
      case '"': {
        std::string s;
        if (!read_string(s)) return false;
        v = Value(std::move(s));
        return finish(v);
      }
      case '[': return read_array(v, depth + 1);
      case '{': return read_object(v, depth + 1);
      default:
        if (text_[at_] == '-' || (text_[at_] >= '0' && text_[at_] <= '9')) return read_number(v);
        return fail_at("expected value", at_);
    }
  }

  bool read_literal(std::string_view word, Value value, Value& v) {
    for (size_t i = 0; i < word.size(); ++i, ++at_) {
      if (at_ >= text_.size()) return fail_eof("EOF while parsing a value");
      // The word must match byte for byte. What follows it is left to the caller: nullx passes
      // here, and the x then fails as a trailing character or a missing comma.
      if (text_[at_] != word[i]) return fail_at(i == 0 ? "expected value" : "expected ident", at_);
    }
    v = std::move(value);
    return finish(v);
  }

  bool read_number(Value& v) {
    // The grammar is checked by hand before converting, since from_chars alone would take forms
    // that JSON forbids, such as leading zeros.
    const size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= text_.size()) return fail_eof("EOF while parsing a value");
    if (text_[at_] == '0') {
      ++at_;
      // A leading zero must stand alone: 0 and 0.5 are fine, 01 is not.
      if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') return fail_at("invalid number", at_);
    } else if (text_[at_] >= '1' && text_[at_] <= '9') {
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    } else {
      return fail_at("invalid number", at_);
    }
    // Set by a fraction or an exponent, so 1.0 and 1e2 become Float even though their values are
    // whole.
    bool decimal = false;
    if (at_ < text_.size() && text_[at_] == '.') {
      decimal = true;
      ++at_;
      if (at_ >= text_.size()) return fail_eof("EOF while parsing a value");
      if (text_[at_] < '0' || text_[at_] > '9') return fail_at("invalid number", at_);
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      decimal = true;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ >= text_.size()) return fail_eof("EOF while parsing a value");
      if (text_[at_] < '0' || text_[at_] > '9') return fail_at("invalid number", at_);
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (!decimal) {
      // Whole numbers stay integers while they fit: non-negative ones in 64 unsigned bits,
      // negative ones in 64 signed bits. Negative zero and larger magnitudes become decimals.
      if (!negative) {
        // 18446744073709551615 still fits and becomes UInt; one more overflows and goes on to the
        // decimal conversion below.
        uint64_t u = 0;
        auto res = std::from_chars(first, last, u);
        if (res.ec == std::errc() && res.ptr == last) {
          v = Value(static_cast<unsigned long long>(u));
          return finish(v);
        }
      } else {
        int64_t i = 0;
        auto res = std::from_chars(first, last, i);
        // The test for zero sends -0 on to the decimal path, where the sign survives; an integer
        // would lose it.
        if (res.ec == std::errc() && res.ptr == last && i != 0) {
          v = Value(static_cast<long long>(i));
          return finish(v);
        }
      }
    }
    double d = 0;
    auto res = std::from_chars(first, last, d);
    if (res.ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow has no value.
      if (std::strtod(std::string(first, last).c_str(), nullptr) == 0) {
        d = negative ? -0.0 : 0.0;
      } else {
        return fail_at("number out of range", at_ - 1);
      }
    } else if (res.ec != std::errc() || res.ptr != last) {
      return fail_at("invalid number", at_ - 1);
    }
    v = Value(d);
    return finish(v);
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u"; at_ is on the first digit.
  bool read_hex4(uint32_t& out) {
    // The first digit is the most significant: 00e9 gives 0xE9. On success at_ is just past the
    // fourth digit; on a bad digit it stays there for the error.
    out = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      if (at_ >= text_.size()) return fail_eof("EOF while parsing a string");
      int h = hex_value(text_[at_]);
      if (h < 0) return fail_at("invalid escape", at_);
      out = out * 16 + static_cast<uint32_t>(h);
    }
    return true;
  }

  // The lead byte tells the length and each following byte carries six bits: 0xE9 becomes C3 A9.
  // Callers must not pass surrogates or values above 0x10FFFF, which are not checked here.
  static void append_utf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Length of the well-formed UTF-8 sequence at `i`, or 0.
  size_t utf8_sequence(size_t i) const {
    // Past the end this yields 0, which is not a continuation byte, so a sequence cut off by the
    // end of the text fails without separate length checks.
    auto byte = [&](size_t k) -> unsigned { return k < text_.size() ? static_cast<unsigned char>(text_[k]) : 0u; };
    unsigned c = byte(i);
    auto cont = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      unsigned c1 = byte(i + 1);
      if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
      if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
      return cont(i + 1) && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      unsigned c1 = byte(i + 1);
      if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
      if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
      return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    // Reached by stray continuation bytes, by C0 and C1, which could only start overlong forms,
    // and by F5 and above, which lie outside Unicode.
    return 0;
  }

  // Starts on the opening quote and ends past the closing one. It appends to s, so callers hand in
  // an empty string. Plain stretches are copied in one piece, from run up to the next escape or
  // the closing quote.
  bool read_string(std::string& s) {
    ++at_;  // opening quote
    size_t run = at_;
    for (;;) {
      if (at_ >= text_.size()) return fail_eof("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        s.append(text_.data() + run, at_ - run);
        ++at_;
        return true;
      }
      if (c < 0x20) return fail_at("control character (\\u0000-\\u001F) found while parsing a string", at_);
      if (c >= 0x80) {
        size_t n = utf8_sequence(at_);
        if (n == 0) return fail_at("invalid unicode code point", at_);
        // Steps over the whole sequence; its bytes stay in the current run and are copied
        // unchanged.
        at_ += n;
        continue;
      }
      if (c != '\\') {
        ++at_;
        continue;
      }
      // The text before the backslash has to be flushed now, so that the decoded character lands
      // after it.
      s.append(text_.data() + run, at_ - run);
      ++at_;
      if (at_ >= text_.size()) return fail_eof("EOF while parsing a string");
      char e = text_[at_++];
      switch (e) {
        case '"': s.push_back('"'); break;
        case '\\': s.push_back('\\'); break;
        case '/': s.push_back('/'); break;
        case 'b': s.push_back('\b'); break;
        case 'f': s.push_back('\f'); break;
        case 'n': s.push_back('\n'); break;
        case 'r': s.push_back('\r'); break;
        case 't': s.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!read_hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at("lone trailing surrogate in hex escape", at_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (at_ + 1 >= text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u')
              return fail_at("lone leading surrogate in hex escape", at_ < text_.size() ? at_ : at_ - 1);
            at_ += 2;
            uint32_t low = 0;
            if (!read_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_at("lone leading surrogate in hex escape", at_ - 1);
            // Each surrogate carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600; the highest pair gives 0x10FFFF, the top of Unicode.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(s, cp);
          break;
        }
        default: return fail_at("invalid escape", at_ - 1);
      }
      // The next plain stretch starts after the escape, so its source characters are never copied.
      run = at_;
    }
  }

  bool read_array(Value& v, uint32_t depth) {
    // The outermost container has depth 1, so max_depth is the number of levels allowed. Checking
    // before going deeper bounds the recursion, and with it the stack that nested input can use.
    if (depth > options_.max_depth) return fail_at("recursion limit exceeded", at_);
    ++at_;
    Value::Array items;
    skip_space();
    if (at_ >= text_.size()) return fail_eof("EOF while parsing a list");
    if (text_[at_] == ']') {
      ++at_;
      v = Value(std::move(items));
      return finish(v);
    }
    for (;;) {
      items.emplace_back();
      // Reads straight into the new element. Nested arrays use their own items, so the reference
      // stays valid during the call.
      if (!read_value(items.back(), depth)) return false;
      skip_space();
      if (at_ >= text_.size()) return fail_eof("EOF while parsing a list");
      char c = text_[at_];
      if (c == ']') {
        ++at_;
        break;
      }
      if (c != ',') return fail_at("expected `,` or `]`", at_);
      ++at_;
      skip_space();
      // Checked here for a clear message; read_value would otherwise call the bracket an
      // unexpected value. If the text ends after the comma, read_value reports that.
      if (at_ < text_.size() && text_[at_] == ']') return fail_at("trailing comma", at_);
    }
    v = Value(std::move(items));
    return finish(v);
  }

  bool read_object(Value& v, uint32_t depth) {
    if (depth > options_.max_depth) return fail_at("recursion limit exceeded", at_);
    ++at_;
    Value::Object members;
    skip_space();
    if (at_ >= text_.size()) return fail_eof("EOF while parsing an object");
    if (text_[at_] == '}') {
      ++at_;
      v = Value(std::move(members));
      return finish(v);
    }
    for (;;) {
      if (at_ >= text_.size()) return fail_eof("EOF while parsing an object");
      if (text_[at_] != '"') return fail_at("key must be a string", at_);
      // Every member is appended as it comes, even if its name was used before; rejecting repeats
      // is left to duplicate_field.
      members.emplace_back();
      if (!read_string(members.back().key)) return false;
      skip_space();
      if (at_ >= text_.size()) return fail_eof("EOF while parsing an object");
      if (text_[at_] != ':') return fail_at("expected `:`", at_);
      ++at_;
      skip_space();
      if (!read_value(members.back().value, depth)) return false;
      skip_space();
      if (at_ >= text_.size()) return fail_eof("EOF while parsing an object");
      char c = text_[at_];
      if (c == '}') {
        ++at_;
        break;
      }
      if (c != ',') return fail_at("expected `,` or `}`", at_);
      ++at_;
      skip_space();
      if (at_ < text_.size() && text_[at_] == '}') return fail_at("trailing comma", at_);
    }
    // v gets the object only once it is complete; after an error the members read so far are
    // discarded.
    v = Value(std::move(members));
    return finish(v);
  }

  std::string_view text_;
  // A reference, not a copy, so the options must outlive the reader; parse uses it within a single
  // expression.
  const ParseOptions& options_;
  size_t at_ = 0;
  // Line counting runs lazily up to the positions that are asked for.
  size_t counted_ = 0;
  size_t line_start_ = 0;
  uint32_t line_ = 1;
  ParseError error_;
};

}  // namespace

std::expected<Value, ParseError> parse(std::string_view text, const ParseOptions& options) {
  // The result holds its own copies of all strings, so text may be released once this returns.
  return Reader(text, options).read_document();
}

}  // namespace support::json
