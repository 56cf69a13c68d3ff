// What the terminal hands its embedder for clipboard access: which clipboard, and entries of a
// MIME type and data. The terminal never touches a clipboard itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace terminal::clipboard {

enum class Location : uint8_t { standard = 0, selection = 1, primary = 2 };

// OSC 52's selection byte: 's' the selection, 'p' the primary selection, anything else the
// clipboard.
Location location_of(uint8_t selector);
// The byte a reply names a location with: 'c', 's' or 'p'.
char selector_of(Location location);

struct Entry {
  std::string_view mime;
  std::string_view data;
};

// Whether a clipboard read may answer with data of this MIME type.
bool isTextMime(std::string_view mime);

}  // namespace terminal::clipboard
