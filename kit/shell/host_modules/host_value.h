// The plain data that crosses a host-module call: null, booleans, numbers, texts, arrays and
// objects (pairs in insertion order), the positional arguments of one call, and the error a
// host function answers.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rizi_vivuz::host_modules {

struct HostError {
  std::string message;
  friend bool operator==(const HostError&, const HostError&) = default;
};

struct HostValue;
using HostPairs = std::vector<std::pair<std::string, HostValue>>;

struct HostValue {
  struct Null {
    friend bool operator==(Null, Null) = default;
  };
  using Array = std::vector<HostValue>;
  struct Object {
    HostPairs pairs;
    friend bool operator==(const Object& a, const Object& b);  // after HostValue is complete
  };
  std::variant<Null, bool, double, std::string, Array, Object> value;

  HostValue() = default;
  HostValue(Null) {}
  HostValue(bool b) : value(b) {}
  HostValue(double n) : value(n) {}
  HostValue(std::string s) : value(std::move(s)) {}
  HostValue(const char* s) : value(std::string(s)) {}
  HostValue(Array a) : value(std::move(a)) {}
  HostValue(Object o) : value(std::move(o)) {}

  // "null", "a boolean", "a number", "a string", "an array" or "an object".
  std::string_view kind() const;
  // For an object, the value of the first pair with exactly that key.
  const HostValue* get(std::string_view key) const;

  friend bool operator==(const HostValue&, const HostValue&) = default;
};

inline bool operator==(const HostValue::Object& a, const HostValue::Object& b) { return a.pairs == b.pairs; }

template <class T>
using HostResult = std::expected<T, HostError>;

// The positional arguments of one call.
struct HostArguments {
  std::vector<HostValue> values;

  // "argument {n} is missing; {count} were passed" past the end.
  HostResult<const HostValue*> value(size_t index) const;
  // The missing text, or "argument {n} must be a string, got {kind}".
  HostResult<std::string_view> string(size_t index) const;
  size_t size() const { return values.size(); }
};

// Builds an object value: a field replaces the pair with its key, or is appended.
class HostObject {
 public:
  HostObject& field(std::string key, HostValue value);
  HostValue build() && { return HostValue(HostValue::Object{std::move(pairs_)}); }

 private:
  HostPairs pairs_;
};

}  // namespace rizi_vivuz::host_modules
