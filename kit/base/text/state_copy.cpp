/*
 * Picks what a copy yields: the whole document first, then Markdown source if asked for, then the
 * multi-click text, then the blocks' selections; HTML yields plain text.
 */
#include "kit/base/text/state.h"

namespace dedo_rive::text::state {

std::string TextViewState::selected_text_in(std::optional<document::BlockRange> range) const {
  const ParsedDocument& doc = content.document;
  if (!is_html) {
    if (all_selected) return copy_as_markdown ? doc.source.str() : doc.text();
    if (copy_as_markdown) return doc.selected_text(true, range);
  } else if (all_selected) {
    return doc.text();
  }
  if (multi_click_text) return *multi_click_text;
  return doc.selected_text(false, range);
}

}  // namespace dedo_rive::text::state
