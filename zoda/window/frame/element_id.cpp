/*
 * Compares, hashes and prints element ids. Path equality and path hashing go through the same
 * component walk, which is what keeps equal paths hashing equally. A named child handles its
 * parent by recursion, so each of the three operations follows the chain up to its root. The map
 * hasher runs the same feed under keys drawn per process, so its results must not be stored or
 * compared between runs.
 */
#include "zoda/window/frame/element_id.h"

#include <sys/random.h>

#include <cstdio>

#include "support/siphash.h"
#include "support/text.h"

namespace zoda::window::element_id {

namespace {

// Calls `f` with each component of the path, in order: "/" first for an absolute path, then the
// names between separators, leaving out empty ones and "." after the first component.
template <class F>
void for_each_component(std::string_view path, F&& f) {
  // Stays true until a component has been passed on, so only a leading "." survives. "/a//./b/"
  // gives "/", "a", "b"; "./a" gives ".", "a"; "/./a" gives "/", "a". A ".." is passed on
  // unresolved, and an empty path gives nothing.
  bool first = true;
  if (!path.empty() && path.front() == '/') {
    f(std::string_view("/"));
    first = false;
  }
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    if (!part.empty() && !(part == "." && !first)) {
      f(part);
      first = false;
    }
    at = end + 1;
  }
}

// The returned views point into the caller's text, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  for_each_component(path, [&](std::string_view part) { parts.push_back(part); });
  return parts;
}

void write_text(support::siphash::SipHasher13& h, std::string_view text) {
  h.write(text);
  // Valid UTF-8 never holds this byte, so it marks where a text ends: "ab" then "c" feeds other
  // bytes than "a" then "bc".
  h.write_u8(0xFF);
}

void append_hex_byte(std::string& out, uint8_t byte, bool leading_zero) {
  static constexpr char hex[] = "0123456789abcdef";
  // Without leading_zero, 5 gives "5" and 0 gives "0"; with it they give "05" and "00".
  if (leading_zero || byte >= 16) out.push_back(hex[byte >> 4]);
  out.push_back(hex[byte & 15]);
}

struct ProcessKeys {
  uint64_t k0 = 0, k1 = 0;
  ProcessKeys() {
    uint64_t seed[2] = {0, 0};
    if (::getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
      seed[0] = reinterpret_cast<uintptr_t>(this) * 0x9e3779b97f4a7c15ULL;  // no kernel randomness
      seed[1] = reinterpret_cast<uintptr_t>(&seed);
    }
    k0 = seed[0];
    k1 = seed[1];
  }
};

}  // namespace

bool operator==(const PathId& a, const PathId& b) {
  // Compares the pointers: two ids sharing one string, or both holding null, are equal without a
  // walk. Below, null against a set path is unequal, even when that path is empty.
  if (a.path == b.path) return true;
  if (!a.path || !b.path) return false;
  return components(*a.path) == components(*b.path);
}

bool operator==(const NamedChild& a, const NamedChild& b) {
  if (a.name != b.name) return false;
  if (a.parent == b.parent) return true;  // the same shared parent: no need to walk the chain
  // Compares the parents by value, which recurses when they are named children too.
  return a.parent && b.parent && *a.parent == *b.parent;
}

void ElementId::hash_into(support::siphash::SipHasher13& h) const {
  h.write_u64(value_.index());
  // The cases read the variant by number, and kind() is a cast of its index, so Kind and Value
  // must list their entries in the same order.
  switch (kind()) {
    case Kind::View: h.write_u64(std::get<0>(value_).as_u64()); break;
    case Kind::Integer: h.write_u64(std::get<1>(value_)); break;
    case Kind::Name: write_text(h, std::get<2>(value_).view()); break;
    case Kind::Uuid: h.write(std::get<3>(value_).data(), 16); break;
    case Kind::FocusHandle: h.write_u64(std::get<4>(value_).as_u64()); break;
    case Kind::NamedInteger: {
      const NamedInteger& v = std::get<5>(value_);
      write_text(h, v.name.view());
      h.write_u64(v.integer);
      break;
    }
    case Kind::Path: {
      const PathId& v = std::get<6>(value_);
      // Each component with its end mark, then their count: equal paths by the rule above feed
      // the same bytes.
      uint64_t count = 0;
      if (v.path) for_each_component(*v.path, [&](std::string_view part) { write_text(h, part); ++count; });
      h.write_u64(count);
      break;
    }
    case Kind::CodeLocation: {
      const CodeLocation& v = std::get<7>(value_);
      write_text(h, v.file.view());
      h.write_u32(v.line);
      h.write_u32(v.column);
      break;
    }
    case Kind::NamedChild: {
      const NamedChild& v = std::get<8>(value_);
      // The parent feeds its own variant number first. A child "b" of the name "a" gives 8, 2,
      // "a", end mark, "b", end mark; a null parent adds nothing.
      if (v.parent) v.parent->hash_into(h);
      write_text(h, v.name.view());
      break;
    }
    case Kind::OpaqueId:
      // The length goes in although it is fixed, unlike for the Uuid case. Making the two alike
      // would change the feed.
      h.write_u64(20);
      h.write(std::get<9>(value_).bytes.data(), 20);
      break;
  }
}

// The text is not unique and cannot serve as a key: the name "list-3" and the named integer "list"
// with 3 both give "list-3", and focus handles all read the same.
std::string ElementId::to_string() const {
  switch (kind()) {
    case Kind::View: return "view-" + std::to_string(std::get<0>(value_).as_u64());
    case Kind::Integer: return std::to_string(std::get<1>(value_));
    case Kind::Name: return std::get<2>(value_).str();
    case Kind::Uuid: {
      std::string out;
      const Uuid& bytes = std::get<3>(value_);
      for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes after 4, 6, 8 and 10 bytes give the usual 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        append_hex_byte(out, bytes[i], true);
      }
      return out;
    }
    case Kind::FocusHandle: return "FocusHandle";
    case Kind::NamedInteger: {
      const NamedInteger& v = std::get<5>(value_);
      return v.name.str() + "-" + std::to_string(v.integer);
    }
    case Kind::Path: {
      const PathId& v = std::get<6>(value_);
      // Shows the path as it was given, so the equal paths "a//b" and "a/b" print differently.
      return v.path ? support::text::from_utf8_lossy(*v.path) : std::string();
    }
    case Kind::CodeLocation: {
      const CodeLocation& v = std::get<7>(value_);
      return v.file.str() + ":" + std::to_string(v.line) + ":" + std::to_string(v.column);
    }
    case Kind::NamedChild: {
      const NamedChild& v = std::get<8>(value_);
      // A chain reads from the root down, as "a-b-c"; a null parent leaves a leading dash.
      return (v.parent ? v.parent->to_string() : std::string()) + "-" + v.name.str();
    }
    case Kind::OpaqueId: {
      std::string out = "[";
      const OpaqueBytes& bytes = std::get<9>(value_).bytes;
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ", ";
        // No zero padding here: bytes 0, 10 and 255 read "[0, a, ff]".
        append_hex_byte(out, bytes[i], false);
      }
      return out + "]";
    }
  }
  return {};
}

std::string ElementId::debug_string() const {
  // Indexed by the variant number, so the order must follow Kind.
  static constexpr const char* names[] = {"View",         "Integer",      "Name",       "Uuid",       "FocusHandle",
                                          "NamedInteger", "Path",         "CodeLocation", "NamedChild", "OpaqueId"};
  std::string payload;
  if (kind() == Kind::FocusHandle) {
    FocusId id = std::get<4>(value_);
    // to_string hides which handle it is, so the id is spelled out here: index 3 at version 1
    // gives "FocusHandle(FocusId(3v1))".
    payload = "FocusId(" + std::to_string(id.index) + "v" + std::to_string(id.version) + ")";
  } else {
    payload = to_string();
  }
  return std::string(names[value_.index()]) + "(" + payload + ")";
}

size_t ElementIdHash::operator()(const ElementId& id) const {
  // Made on the first call and then shared by every hasher object, so an id keeps its hash for the
  // life of the process.
  static const ProcessKeys keys;
  support::siphash::SipHasher13 h(keys.k0, keys.k1);
  id.hash_into(h);
  return h.finish();
}

}  // namespace zoda::window::element_id
