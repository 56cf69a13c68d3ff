// Where a pattern's match can begin, worked out from its text: the bytes a match can start with,
// and the places an anchor or look-ahead at its front ties it to. The answer errs on the side of
// more: a pattern this reading does not follow (extended mode, conditionals, calls, an empty
// match possible) can begin anywhere. A search skips the places no pattern of its list can begin
// at, which are most of a line's blanks and punctuation for the long lists of real grammars.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

namespace kit_syntax {

struct StartSet {
  std::bitset<256> bytes;        // the byte at the place
  bool at_text_start = false;    // the place is the text's start
  bool at_text_end = false;      // the place is the text's end
  bool at_search_start = false;  // the place is where the search starts
  bool anywhere = false;

  void add(const StartSet& other) {
    bytes |= other.bytes;
    at_text_start |= other.at_text_start;
    at_text_end |= other.at_text_end;
    at_search_start |= other.at_search_start;
    anywhere |= other.anywhere;
  }
  bool allows(std::string_view text, size_t place, size_t search_start) const {
    return anywhere || (place < text.size() && bytes[static_cast<unsigned char>(text[place])]) ||
           (at_text_start && place == 0) || (at_text_end && place == text.size()) ||
           (at_search_start && place == search_start);
  }
};

// For the pattern as compiled with `\A` and `\G` allowed or not.
StartSet start_set(std::string_view pattern, bool allow_a, bool allow_g);

}  // namespace kit_syntax
