// Clipboard content entering the text state. Included by state.cpp only.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

template <class M>
void InputBaseState<M>::insert_clipboard(zoda::platform::ClipboardItem item, zoda::Window& window, Context& cx) {
  std::optional<std::string> value = item.text();
  item = {};  // a large item is not held twice while it is inserted
  if (!value || value->empty()) {
    cx.emit(InputEvent{InputEvent::Kind::PasteOther});
    return;
  }
  history.next_edit_kind = EditKind::NoMerge;
  if constexpr (Kind::single_line) {
    std::erase(*value, '\n');  // the single-line path drops carriage returns itself
    replace_text_in_range_silent(std::nullopt, *value, window, cx);
    return;
  }
  if (selections.size() > 1) selections.merge_overlapping();
  const size_t carets = selections.size();
  // One line per caret when the counts match: the text splits at every line feed, a trailing
  // one giving a last, empty line.
  if (carets >= 2 && static_cast<size_t>(std::ranges::count(*value, '\n')) + 1 == carets) {
    std::vector<Selection> ordered(selections.all().begin(), selections.all().end());
    std::ranges::stable_sort(ordered, {}, &Selection::start);
    std::vector<TextEdit> edits;
    edits.reserve(carets);
    std::string_view rest = *value;
    for (const Selection& s : ordered) {
      const size_t cut = std::min(rest.find('\n'), rest.size());
      edits.push_back({s.range(), std::string(rest.substr(0, cut))});
      rest.remove_prefix(std::min(cut + 1, rest.size()));
    }
    replace_text_in_ranges(std::move(edits), window, cx);
    return;
  }
  replace_text_in_range_silent(std::nullopt, *value, window, cx);
}

}  // namespace dedo_rive::input
