// Layers of inline formatting over the same bytes merged into one ordered list of segments:
// the document's marks, a caller's highlights and the fade-in of freshly streamed text.
#pragma once

#include <utility>
#include <vector>

#include "kit/base/text/text_runs.h"

namespace dedo_rive::text::inline_text {

using FadeRange = std::pair<IndexRange, float>;  // 0 leaves colours alone, 1 makes them transparent

// Non-overlapping segments in increasing order covering exactly the bytes some layer covers, each
// combining the layers over it in start order (later replacing fields win). Empty or reversed
// ranges are dropped.
std::vector<HighlightRange> combine_highlights(std::vector<HighlightRange> first, std::vector<HighlightRange> second);

// The fades layered over the highlights; background, underline and strikethrough colours come
// out faded (the text colour is faded by `text_runs`). No fades: the highlights as they are.
std::vector<HighlightRange> fade_highlights(std::vector<HighlightRange> highlights, const std::vector<FadeRange>& fades);

}  // namespace dedo_rive::text::inline_text
