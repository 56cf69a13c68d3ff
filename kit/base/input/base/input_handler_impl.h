// The text-changing side of the text state's platform text input: typed text, input-method
// composition and the platform's paste. A composition is one undo step, from its first marked
// text to its commit, its cancellation or `unmark_text`. Included by state.cpp only.
#pragma once

#include <utility>

#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

template <class M>
void InputBaseState<M>::replace_text_in_range(std::optional<Utf16Range> range, std::string_view value,
                                              zoda::Window& window, Context& cx) {
  // Enter passes on from a single-line field, and the window then types the key's line break
  // here: one line has nothing to break, and that text must not replace the selection.
  if constexpr (Kind::single_line)
    if (!value.empty() && value.find_first_not_of("\r\n") == std::string_view::npos) return;
  std::optional<ByteRange> bytes;
  if (range) bytes = range_from_utf16({range->start, range->end});
  platform_replace(bytes, value, false, window, cx);
}

template <class M>
void InputBaseState<M>::replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view raw,
                                                       std::optional<Utf16Range> selected_range, zoda::Window& window,
                                                       Context& cx) {
  const EditKind kind = history.take_next_edit_kind();
  if (disabled || read_only) return;
  const Selection active_before = selections.active();
  bool opened = false;
  if (!marked_range) {
    // The composition never merges with what was typed before it.
    history.break_transaction_coalescing();
    history.begin_transaction();
    opened = true;
  }
  selections.keep_only_active();
  Kind::reset_language_features(*this);

  std::string storage;
  const std::string_view valid = valid_utf8(raw, storage);
  const std::string marked = replaying_token_change ? std::string(valid) : normalize_input(valid);
  std::optional<ByteRange> bytes;
  if (range) bytes = range_from_utf16({range->start, range->end});
  const ByteRange target = resolve_target(bytes);
  const size_t start = target.start;

  const AutoClosedPairs pairs_before = layout_mode.auto_closed_pairs();
  Rope before = text;
  layout_mode.adjust_auto_closed_pair(target, marked.size());
  text.replace(target, marked);
  Kind::adjust_annotations(*this, target, marked.size());
  if constexpr (Kind::single_line) {
    if (rejects(before)) {
      text = std::move(before);
      if (opened) history.commit_transaction();
      return;
    }
  }
  ++text_version;
  TokenUpdate tokens = update_tokens(target, marked.size());
  after_edit(before, target, marked, true, window, cx.app());
  Kind::refresh_language_features(*this, window, cx);
  if (search.highlight) search.matcher.update(text);

  Selection& active = selections.active_mut();
  active.reversed = false;
  active.preferred_column.reset();
  if (marked.empty()) {
    marked_range.reset();
    active.start = active.end = past_token(start);
  } else {
    Selection mark;
    mark.start = start;
    mark.end = start + marked.size();
    marked_range = mark;
    size_t a = marked.size();
    size_t b = marked.size();
    if (selected_range) {
      // UTF-16 offsets inside the marked text; beyond it they go to its end. The ends are put in
      // order so that the selection keeps start before end.
      const Rope inside(marked);
      const auto to_byte = [&](size_t units) {
        return units >= inside.len_utf16() ? marked.size() : inside.utf16_to_offset(units);
      };
      a = to_byte(std::min(selected_range->start, selected_range->end));
      b = to_byte(std::max(selected_range->start, selected_range->end));
    }
    const ByteRange widened = normalize_token_range(start + a, start + b);
    active.start = widened.start;
    active.end = widened.end;
  }

  if (!history.ignoring()) {
    const bool started =
        tokens.widened ? record_change(before, *tokens.widened, tokens.inserted, kind, active_before, active,
                                       std::move(tokens.delta))
                       : record_change(before, target, marked, kind, active_before, active, std::move(tokens.delta));
    if (started) {
      history.record_selections(pipeline_detail::snapshot_of({active_before}), pipeline_detail::snapshot_of({active}));
      history.record_auto_closed_pairs(std::make_shared<const AutoClosedPairs>(pairs_before),
                                       std::make_shared<const AutoClosedPairs>(layout_mode.auto_closed_pairs()));
    }
  }
  if (marked.empty()) history.commit_transaction();
  cx.notify();
}

template <class M>
void InputBaseState<M>::unmark_text(zoda::Window&, Context&) {
  marked_range.reset();
  history.commit_transaction();
}

template <class M>
std::optional<zoda::Utf16Range> InputBaseState<M>::marked_text_range(zoda::Window&, Context&) const {
  if (!marked_range) return std::nullopt;
  const ByteRange units = range_to_utf16(marked_range->range());
  return Utf16Range{units.start, units.end};
}

template <class M>
void InputBaseState<M>::paste(zoda::platform::ClipboardItem item, zoda::Window& window, Context& cx) {
  if (std::optional<std::string> value = item.text()) replace_text_in_range(std::nullopt, *value, window, cx);
}

}  // namespace dedo_rive::input
