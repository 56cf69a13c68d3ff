// The "text" page: text elements drawn through a window's frame cycle. On a white 400x80 page,
// "The quick brown fox jumps" in DejaVu Sans Mono 14 px with its top-left at (10, 10), and at
// (10, 40) "emoji: " and U+1F600 in the same font, the emoji from its fallback Noto Color Emoji.
#pragma once

#include "zoda/element/any_element.h"

namespace zoda_demo::text_page {

// The page's root element, built anew for every frame.
zoda::AnyElement root();

}  // namespace zoda_demo::text_page
