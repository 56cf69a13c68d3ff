// Indenting and outdenting the selections as one undo step, opening the search, and the code
// editor's language setter. Included by state.cpp only.
#pragma once

#include <utility>

#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"

namespace dedo_rive::input {

// False means the action was passed on, because the field is disabled, read-only or auto-growing.
// True means it was consumed, even when the plan found nothing to change.
template <class M>
bool InputBaseState<M>::apply_indent(bool outdent, bool block, zoda::Window& window, Context& cx) {
  if (disabled || read_only || layout_mode.auto_grow()) {
    cx.app().propagate();
    return false;
  }
  TabSize tab;
  if (const PlainRows* rows = layout_mode.plain()) tab = rows->tab_size;
  else if (const CodeEditorLayout* editor = layout_mode.editor()) tab = editor->tab_size;
  // Copied before the edit changes the selections: the plan is computed from this copy, and the
  // undo record stores it.
  std::vector<Selection> before(selections.all().begin(), selections.all().end());
  IndentPlan plan = plan_indent(text, before, tab, outdent, block);
  if (plan.ranges.empty()) return true;

  // Outdenting replaces each planned range with nothing, which deletes it; indenting writes one
  // tab unit there.
  const std::string unit = outdent ? std::string() : std::string(tab.to_string().view());
  std::vector<TextEdit> edits;
  edits.reserve(plan.ranges.size());
  for (const ByteRange& r : plan.ranges) edits.push_back({r, unit});
  history.begin_transaction();
  history.next_edit_kind = EditKind::NoMerge;
  replace_text_in_ranges(std::move(edits), window, cx);
  // Has to follow the replacement, since it overrides the selections the edit left behind.
  // Overlaps are merged before the preferred column and the undo record read them.
  selections.replace_all(std::move(plan.selections));
  selections.merge_overlapping();
  update_preferred_column();
  history.record_selections(pipeline_detail::snapshot_of(std::move(before)),
                            pipeline_detail::snapshot_of({selections.all().begin(), selections.all().end()}));
  history.commit_transaction();
  // The element follows the moved caret at its next layout.
  cx.notify();
  return true;
}

template <class M>
void InputBaseState<M>::open_search(bool replace, Context& cx) {
  if (!searchable) return;
  ++search_generation;
  const ByteRange selected = range_from_utf16(range_to_utf16(selections.active().range()));
  const std::string candidate = text.text_in(selected);
  std::optional<size_t> anchor;
  if (last_layout) anchor = last_layout->visible_range.start;
  // A field that cannot be changed still opens the search, only without replace.
  search.open_with(candidate, anchor, text, replace && replaceable && !disabled && !read_only);
  cx.notify();
}

// Unlike `open_search`, which just returns, a field that is not searchable passes the action on
// here.
template <class M>
void InputBaseState<M>::on_search_action(bool replace, Context& cx) {
  if (!searchable) {
    cx.app().propagate();
    return;
  }
  open_search(replace, cx);
}

// Without an editor layout the name is dropped and the state comes back unchanged. Otherwise the
// highlighter is reset once the new name is in place.
template <class M>
InputBaseState<M>&& InputBaseState<M>::language(zoda::SharedString name) &&
  requires std::is_same_v<M, EditorMode>
{
  CodeEditorLayout* editor = layout_mode.editor_mut();
  if (!editor) return std::move(*this);
  editor->language.set_name(std::move(name));
  layout_mode.reset_highlighter();
  return std::move(*this);
}

}  // namespace dedo_rive::input
