#include "kit/base/text/state.h"

namespace dedo_rive::text::state {

std::string TextViewState::selected_text_in(std::optional<std::pair<size_t, size_t>>) const {
  if (all_selected && copy_as_markdown && !is_html) return std::string(content.document.source.view());
  if (multi_click_text) return *multi_click_text;
  return std::string();
}

}  // namespace dedo_rive::text::state
