// Element ids: the value by which an element names itself so the framework recognises it again
// in the next frame. An id is a value of one of ten variants; copying shares its parts that may
// be long (a long name, a path, a named child's parent), so a copy never deep-copies a chain.
// Equal ids hash equally under every hasher (the feed is fixed: the variant number, then the
// payload); the accessibility node ids of the window depend on that feed staying as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

#include "zoda/app/entity_map.h"
#include "zoda/base/shared_string.h"
#include "zoda/window/input/focus.h"

namespace support::siphash {
class SipHasher13;
}

namespace zoda::window::element_id {

class ElementId;

using Uuid = std::array<uint8_t, 16>;
using OpaqueBytes = std::array<uint8_t, 20>;

struct NamedInteger {
  SharedString name;
  uint64_t integer = 0;
  friend bool operator==(const NamedInteger&, const NamedInteger&) = default;
};

// A file-system path, compared component by component: repeated separators, a trailing
// separator and "." components after the first do not count.
struct PathId {
  std::shared_ptr<const std::string> path;
  friend bool operator==(const PathId& a, const PathId& b);
};

// Where an element was built.
struct CodeLocation {
  SharedString file;
  uint32_t line = 0;
  uint32_t column = 0;
  static CodeLocation from(const std::source_location& where) {
    return {SharedString::from_static(where.file_name()), where.line(), where.column()};
  }
  friend bool operator==(const CodeLocation&, const CodeLocation&) = default;
};

struct NamedChild {
  std::shared_ptr<const ElementId> parent;
  SharedString name;
  friend bool operator==(const NamedChild& a, const NamedChild& b);
};

struct OpaqueId {
  OpaqueBytes bytes{};
  friend bool operator==(const OpaqueId&, const OpaqueId&) = default;
};

class ElementId {
 public:
  // The variants in their fixed order: the number each hashes first.
  enum class Kind : uint8_t { View, Integer, Name, Uuid, FocusHandle, NamedInteger, Path, CodeLocation, NamedChild, OpaqueId };
  using Value = std::variant<EntityId, uint64_t, SharedString, Uuid, FocusId, NamedInteger, PathId, CodeLocation,
                             NamedChild, OpaqueId>;

  ElementId() : value_(uint64_t{0}) {}
  // From a text: a `Name`.
  ElementId(SharedString name) : value_(std::move(name)) {}
  ElementId(std::string_view name) : value_(SharedString(name)) {}
  ElementId(const std::string& name) : value_(SharedString(name)) {}
  ElementId(const char* name) : value_(SharedString(name)) {}
  // From a parent and a name: a `NamedChild`.
  ElementId(ElementId parent, SharedString name)
      : value_(NamedChild{std::make_shared<const ElementId>(std::move(parent)), std::move(name)}) {}

  static ElementId view(EntityId id) { return ElementId(Value(std::in_place_index<0>, id)); }
  static ElementId integer(uint64_t n) { return ElementId(Value(std::in_place_index<1>, n)); }
  static ElementId name(SharedString text) { return ElementId(std::move(text)); }
  static ElementId uuid(const Uuid& bytes) { return ElementId(Value(std::in_place_index<3>, bytes)); }
  static ElementId focus_handle(FocusId id) { return ElementId(Value(std::in_place_index<4>, id)); }
  static ElementId named_integer(SharedString name, uint64_t n) {
    return ElementId(Value(std::in_place_index<5>, NamedInteger{std::move(name), n}));
  }
  static ElementId path(std::string path) {
    return ElementId(Value(std::in_place_index<6>, PathId{std::make_shared<const std::string>(std::move(path))}));
  }
  static ElementId code_location(CodeLocation location) {
    return ElementId(Value(std::in_place_index<7>, std::move(location)));
  }
  // The child takes another reference to the same parent: no copy of the chain.
  static ElementId named_child(std::shared_ptr<const ElementId> parent, SharedString name) {
    return ElementId(Value(std::in_place_index<8>, NamedChild{std::move(parent), std::move(name)}));
  }
  static ElementId opaque(const OpaqueBytes& bytes) { return ElementId(Value(std::in_place_index<9>, OpaqueId{bytes})); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const Value& value() const { return value_; }

  // Writes the id's feed: the variant number as 64 bits, then the payload.
  void hash_into(support::siphash::SipHasher13& hasher) const;
  // How the id is shown: in inspector output, logs and wherever an id is shown.
  std::string to_string() const;
  // The variant name with the payload in parentheses.
  std::string debug_string() const;

  friend bool operator==(const ElementId& a, const ElementId& b) { return a.value_ == b.value_; }

 private:
  explicit ElementId(Value value) : value_(std::move(value)) {}
  Value value_;
};

// The hasher of the framework's maps keyed by ids: SipHash-1-3 with keys drawn once per process.
struct ElementIdHash {
  size_t operator()(const ElementId& id) const;
};

}  // namespace zoda::window::element_id

namespace zoda::window {
using element_id::CodeLocation;
using element_id::ElementId;
using element_id::ElementIdHash;
}  // namespace zoda::window

namespace zoda {
using window::ElementId;
}  // namespace zoda
