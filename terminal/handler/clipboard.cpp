/*
 * Translates OSC 52 selector bytes to clipboard locations and back, and matches MIME names that
 * count as text; unknown selectors become standard, so 'x' comes back as 'c'. Matching is exact
 * and case-sensitive.
 */
#include "terminal/handler/clipboard.h"

namespace terminal::clipboard {

Location location_of(uint8_t selector) {
  switch (selector) {
    case 's': return Location::selection;
    case 'p': return Location::primary;
    default: return Location::standard;
  }
}

char selector_of(Location location) {
  switch (location) {
    case Location::selection: return 's';
    case Location::primary: return 'p';
    case Location::standard: break;
  }
  return 'c';
}

bool isTextMime(std::string_view mime) {
  return mime == "TEXT" || mime == "STRING" || mime == "UTF8_STRING" || mime == "text/plain" ||
         mime == "text/plain;charset=utf-8";
}

}  // namespace terminal::clipboard
