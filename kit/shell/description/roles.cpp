/*
 * Translates between the framework's accessibility roles and the snake_case names scripts use.
 * Outward, `role_names` walks the enumeration and converts each framework name; inward,
 * `role_from_name` rebuilds the camel-case form and compares it with the same framework names.
 * Both directions filter through `nameable`, so a role left out of the list cannot be looked up
 * either.
 */
#include "kit/shell/description/roles.h"

#include <cstddef>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace rizi_vivuz::a11y {

namespace {

using zoda::accessibility::Role;

bool nameable(size_t role) { return static_cast<Role>(role) != Role::GenericContainer; }

void append_utf8(std::string& out, UChar32 cp) {
  char buf[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  // The macro sets `error` for a code point it cannot encode, and nothing is appended then.
  U8_APPEND(buf, length, U8_MAX_LENGTH, cp, error);
  if (!error) out.append(buf, static_cast<size_t>(length));
}

// Drops underscores and upper-cases the first character and every character after a run of them.
std::string role_camel_case(std::string_view name) {
  std::string out;
  bool upper_next = true;
  for (int32_t i = 0; i < static_cast<int32_t>(name.size());) {
    UChar32 cp = 0;
    // Advances `i` past the whole sequence and yields a negative value for malformed bytes.
    U8_NEXT(name.data(), i, static_cast<int32_t>(name.size()), cp);
    if (cp == '_') {
      upper_next = true;
      continue;
    }
    if (cp < 0) return {};  // malformed text names no role
    append_utf8(out, upper_next ? u_toupper(cp) : cp);
    upper_next = false;
  }
  return out;
}

}  // namespace

std::string snake_case(std::string_view camel_case) {
  std::string out;
  out.reserve(camel_case.size() + 4);
  for (size_t i = 0; i < camel_case.size(); ++i) {
    char c = camel_case[i];
    if (c >= 'A' && c <= 'Z') {
      // Each capital is split off by itself: "TextRun" becomes "text_run", and "AB" would become
      // "a_b".
      if (i != 0) out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string> role_names() {
  std::vector<std::string> names;
  // One less than the count, for the single role `nameable` rejects.
  names.reserve(zoda::accessibility::ROLE_COUNT - 1);
  for (size_t role = 0; role < zoda::accessibility::ROLE_COUNT; ++role)
    if (nameable(role)) names.push_back(snake_case(zoda::accessibility::role_name(static_cast<Role>(role))));
  return names;
}

std::optional<zoda::accessibility::Role> role_from_name(std::string_view name) {
  // Capitals must be refused before conversion: "TextRun" would pass through camel-casing
  // unchanged and match, although only "text_run" is its script name.
  for (char c : name)
    if (c >= 'A' && c <= 'Z') return std::nullopt;
  std::string camel = role_camel_case(name);
  for (size_t role = 0; role < zoda::accessibility::ROLE_COUNT; ++role)
    if (nameable(role) && zoda::accessibility::role_name(static_cast<Role>(role)) == camel)
      return static_cast<Role>(role);
  return std::nullopt;
}

}  // namespace rizi_vivuz::a11y
