// One text change as the undo history keeps it: the byte range that was replaced with the text
// it held, and the range and text that took its place. Token spans touched by the change travel
// with it as an immutable shared delta (none when no token was involved).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zoda/base/index_range.h"

namespace dedo_rive::input {

// The inline token spans of an edited region before and after a change (the token store's).
struct TokenDelta;

struct Change {
  zoda::IndexRange old_range;  // in the text as it was when the change was applied
  std::string old_text;
  zoda::IndexRange new_range;  // from the old start to the old start plus the new text's length
  std::string new_text;
  std::shared_ptr<const TokenDelta> token_delta;

  Change() = default;
  // A change without a token delta; the texts are copied.
  Change(zoda::IndexRange old_range, std::string_view old_text, zoda::IndexRange new_range, std::string_view new_text);

  // A copy with all four range bounds moved by `delta`, none below 0.
  Change shifted(int64_t delta) const;
  // Whether applying it leaves the text as it was (and no tokens are involved).
  bool changes_nothing() const;
  // Bytes of text it holds.
  size_t text_bytes() const { return old_text.size() + new_text.size(); }
};

}  // namespace dedo_rive::input
