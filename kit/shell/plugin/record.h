// Typed reading of the manifest's JSON records. A record is an object whose members are matched
// exactly (an unknown member or one given twice is refused) or an array of its values in the
// declared order; missing trailing values take their defaults unless they are required. Errors
// are the JSON reader's, with the line and column where the value ended.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "zoda/base/callback.h"

namespace rizi_vivuz::plugin::record {

using support::json::ParseError;
using support::json::Value;

template <class T>
using Read = std::expected<T, ParseError>;

struct Record {
  std::string_view name;                   // "FsGrantFile", as in "expected struct FsGrantFile"
  std::span<const std::string_view> fields;
  uint32_t required = 0;                   // bit i: field i must be given
};

// Hands each given field to `field(index, value)`, which stores it or answers its error.
std::optional<ParseError> read(const Value& v, const Record& record,
                               zoda::FnRef<std::optional<ParseError>(size_t, const Value&)> field);

Read<std::string> text(const Value& v);
Read<bool> flag(const Value& v);
Read<std::vector<std::string>> texts(const Value& v);

// "data did not match any variant of untagged enum <name>" where `v` ended: a value that has
// neither of the shapes a member accepts.
ParseError no_variant(const Value& v, std::string_view name);

// Stores a read value into `out`, or hands its error on.
template <class T, class U>
std::optional<ParseError> store(U& out, Read<T> read) {
  if (!read) return std::move(read.error());
  out = std::move(*read);
  return std::nullopt;
}

}  // namespace rizi_vivuz::plugin::record
