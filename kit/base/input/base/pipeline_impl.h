// The replacement pipeline of the text state: the multi-range core, the platform text input's
// replacement (with the single-line field's normalisation, validation and mask), the silent
// programmatic variants, recording in the history and replaying it. Included by state.cpp only.
#pragma once

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "kit/base/input/base/grapheme_segments.h"
#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

namespace pipeline_detail {

inline bool has_line_break(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// Exactly one character, and not a line break.
inline bool is_one_character(std::string_view text) {
  if (text.empty() || text == "\n" || text == "\r") return false;
  size_t starts = 0;
  // Counts the bytes that start a UTF-8 character, skipping continuation bytes: a two-byte "é"
  // counts as 1, while a letter followed by a separate combining mark counts as 2 and fails.
  for (char c : text) starts += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return starts == 1;
}

// Copies the rest of the selection, its id included. The goal column is dropped because it
// belonged to the old offset.
inline Selection caret_like(const Selection& from, size_t offset) {
  Selection s = from;
  s.start = s.end = offset;
  s.reversed = false;
  s.preferred_column.reset();
  return s;
}

// The selection the history keeps as "before" an edit of that kind: deletions remember the caret
// where the deleting started.
inline Selection selection_before_for_kind(const Selection& s, EditKind kind) {
  if (kind == EditKind::BackwardDelete) return caret_like(s, s.end);
  if (kind == EditKind::ForwardDelete) return caret_like(s, s.start);
  return s;
}

inline SelectionsSnapshot snapshot_of(std::vector<Selection> list) {
  return std::make_shared<const std::vector<Selection>>(std::move(list));
}

}  // namespace pipeline_detail

// An explicit range wins over the composition, and the composition over the active selection.
// Clipping comes before the token step, so that step starts from character edges.
template <class M>
ByteRange InputBaseState<M>::resolve_target(std::optional<ByteRange> range) const {
  ByteRange r;
  if (range) r = *range;
  else if (marked_range) r = marked_range->range();
  else r = selections.active().range();
  r = clip_range(r);
  return normalize_token_range(r.start, r.end);
}

// Called after the text has changed, so everything about the old state is read from `before`.
// Callers here ignore the result and look at last_change_recorded_ instead.
template <class M>
bool InputBaseState<M>::record_change(const Rope& before, ByteRange range, std::string_view inserted, EditKind kind,
                                      const Selection& selection_before, const Selection& selection_after,
                                      std::shared_ptr<const TokenDelta> token_delta) {
  using namespace pipeline_detail;
  (void)selection_after;
  if (history.ignoring()) return false;
  // The ends are ordered and then clipped outwards, left for the start and right for the end, so
  // the deleted text holds whole characters.
  const ByteRange r{before.clip_offset(std::min(range.start, range.end), Bias::Left),
                    before.clip_offset(std::max(range.start, range.end), Bias::Right)};
  std::string deleted = before.text_in(r);
  // Runs ahead of the inference below, so a step replacement keeps its own kind even when the
  // caller named another.
  if (step_replacement) kind = EditKind::Step;
  if (kind == EditKind::Unspecified) {
    // The order of these tests matters: a plain insertion without a line break counts as typing
    // even in a silent replacement, because that case is tested before in_silent_replace.
    if (r.empty() && deleted.empty() && !inserted.empty() && !has_line_break(inserted)) kind = EditKind::Typing;
    else if (in_silent_replace) kind = EditKind::NoMerge;
    else if (selection_before.is_cursor() && selection_before.start == r.end && is_one_character(deleted) &&
             !has_line_break(inserted))
      kind = EditKind::Typing;  // a character replaced in place, as an accent menu does
    else kind = EditKind::NoMerge;
  }
  // The new range starts where the old one did and spans the inserted bytes: replacing 4..7 with
  // two bytes records 4..6. Undo later replaces exactly that range.
  Change change(r, deleted, {r.start, r.start + inserted.size()}, inserted);
  change.token_delta = std::move(token_delta);
  // Both flags are taken before record_transaction, which may add this change to the pending
  // transaction and so alter the answer.
  const bool in_transaction = history.pending().has_value();
  const bool pending_was_empty = !in_transaction || history.pending()->changes.empty();
  last_change_recorded_ = false;
  if (!history.record_transaction(std::move(change), kind)) return false;
  last_change_recorded_ = true;
  last_recorded_kind_ = kind;
  if (in_transaction) return pending_was_empty;
  const UndoTransaction& top = history.undo_stack().back();
  return top.total_changes == top.batch_width;  // a merged step has taken more batches
}

// Records one change together with its selections. While a transaction is pending the selections
// are left out, and the code that runs the transaction has to record them.
template <class M>
void InputBaseState<M>::push_history(const Rope& before, ByteRange range, std::string_view inserted, EditKind kind,
                                     const Selection& selection_before, std::optional<Selection> selection_after,
                                     std::shared_ptr<const TokenDelta> token_delta) {
  using namespace pipeline_detail;
  if (history.ignoring()) return;
  const size_t start = before.clip_offset(std::min(range.start, range.end), Bias::Left);
  // Without a given selection the caret is assumed right after the inserted text, counted from the
  // clipped start.
  const Selection after = selection_after ? *selection_after : caret_like(selection_before, start + inserted.size());
  (void)record_change(before, range, inserted, kind, selection_before, after, std::move(token_delta));
  // A change merged into the newest step moves that step's selections after along (its
  // selections before stay), so that redo puts the caret after all of the step's text.
  if (last_change_recorded_ && !history.pending()) {
    history.record_selections(snapshot_of({selection_before_for_kind(selection_before, last_recorded_kind_)}),
                              snapshot_of({after}));
  }
}

// Expects `text` to hold the replacement already, while `range` is still in the offsets of
// `before`. With `single` false the highlighter and the fold candidates are left to the caller,
// which feeds them the whole batch.
template <class M>
void InputBaseState<M>::after_edit(const Rope& before, ByteRange range, std::string_view inserted, bool single,
                                   zoda::Window& window, zoda::App& app) {
  if (display_map) {
    display_map->adjust_folds_for_edit(before, range, inserted);
    display_map->on_text_changed(text, range, inserted, app);
  }
  // Diagnostics describe the text they were made for: none survives an edit.
  if (CodeEditorLayout* code = layout_mode.editor_mut()) code->diagnostics.reset(text);
  if (!single) return;
  CodeEditorLayout* editor = layout_mode.editor_mut();
  if (!editor || !ensure_highlighter(*editor->highlighter, editor->highlighter_factory, editor->language.name().view(),
                                     editor->owner))
    return;
  Kind::drive_highlighter(*this, replacement_input_edit(before, text, range, inserted.size()), window, app);
  // Comes after the highlighter has seen the edit, since the candidates are asked from it.
  merge_fold_candidates(range.start, inserted.size());
}

template <class M>
void InputBaseState<M>::merge_fold_candidates(size_t start, size_t inserted_len) {
  CodeEditorLayout* editor = layout_mode.editor_mut();
  if (!editor || !editor->folding || !display_map) return;
  // This copy of the pointer is declared before the borrow and so outlives it, keeping the cell
  // alive even if the layout's highlighter is replaced meanwhile.
  std::shared_ptr<HighlighterCell> cell = editor->highlighter;
  HighlighterCell::Borrow slot = cell->borrow_mut();
  if (!*slot) return;
  // Clamped to the current text, so a start or length past the end gives a shorter or empty range
  // instead of an invalid one.
  const size_t s = std::min(start, text.len());
  const size_t e = std::min(s + inserted_len, text.len());
  std::vector<FoldRange> ranges = (*slot)->fold_ranges_for_edit(s, e, text);
  display_map->merge_candidates_for_edit(text.offset_to_line(s), text.offset_to_line(e), std::move(ranges));
}

// Brings the token spans in line with an edit already made in the text: `range` is in old offsets
// and `new_len` is the length now in its place. A replay returns at once because replay_history
// puts the recorded spans back itself. The result carries the delta for the history and, if a
// neighbouring token had to be taken in, the wider range to record.
template <class M>
typename InputBaseState<M>::TokenUpdate InputBaseState<M>::update_tokens(ByteRange range, size_t new_len) {
  TokenUpdate out;
  if (replaying_token_change) return out;
  // Taken out of the state here, so the pending token attaches to this edit and not to a later
  // one.
  std::optional<InlineToken> pending = std::exchange(pending_token, std::nullopt);
  if (!pending && !inline_tokens) return out;
  if (!inline_tokens) inline_tokens = std::make_unique<InlineTokenStore>();
  // Whether the new text (already in place) splits a grapheme cluster at the offset; a window
  // around it decides.
  const auto splits = [&](size_t at) {
    if (at == 0 || at >= text.len()) return false;
    // At most 64 bytes on either side are read: for offset 100 the window is about 36..164 and the
    // tested position in it is 64. Clipping keeps both window ends on character edges.
    const size_t from = text.clip_offset(at > 64 ? at - 64 : 0, Bias::Left);
    const size_t to = text.clip_offset(std::min(text.len(), at + 64), Bias::Right);
    return !is_grapheme_boundary(text.text_in({from, to}), at - from);
  };
  // A token that touches the edit and now shares a grapheme cluster with the new text cannot stay
  // whole. It is covered too, as when a combining mark is inserted right behind it.
  ByteRange covered = range;
  if (const InlineTokenSpan* before = inline_tokens->ending_at(range.start); before && splits(range.start))
    covered.start = before->start;
  if (const InlineTokenSpan* after = inline_tokens->starting_at(range.end); after && splits(range.start + new_len))
    covered.end = after->end;
  // With a token at 3..8 and two bytes inserted at 8, covered is 3..8, lead is 5 and covered_len
  // is 5 + 2 + 0 = 7. The recorded text is then 3..10 of the new text.
  const size_t lead = range.start - covered.start;
  const size_t covered_len = lead + new_len + (covered.end - range.end);
  std::vector<InlineTokenSpan> carried;
  if (pending && new_len > 0) carried.push_back({std::move(*pending), lead, lead + new_len});
  std::optional<TokenDelta> delta = inline_tokens->replace(covered, covered_len, carried);
  if (delta) out.delta = std::make_shared<const TokenDelta>(std::move(*delta));
  if (covered != range) {
    out.widened = covered;
    out.inserted = text.text_in({covered.start, covered.start + covered_len});
  }
  return out;
}

template <class M>
void InputBaseState<M>::emit_change(Context& cx) {
  cx.emit(InputEvent{InputEvent::Kind::Change});
}

template <class M>
void InputBaseState<M>::replace_text_in_ranges(std::vector<TextEdit> edits, zoda::Window& window, Context& cx) {
  if (edits.empty() || disabled || read_only) return;
  // Outside text enters as valid UTF-8 before any offset is taken from it.
  std::vector<EditRef> refs;
  refs.reserve(edits.size());
  for (TextEdit& e : edits) {
    std::string storage;
    if (valid_utf8(e.text, storage).data() == storage.data()) e.text = std::move(storage);
    // The reference views the string inside `edits`, which this function owns until apply_edits
    // has returned.
    refs.push_back({e.range, e.text});
  }
  apply_edits(std::move(refs), window, cx);
}

// The shared core for one or many edits. All ranges refer to the text as it is on entry, and the
// texts are views that the caller keeps alive. It tidies the ranges, applies them from the back,
// then rebuilds the selections from the edits, so a selection that matches no edit is not kept.
template <class M>
void InputBaseState<M>::apply_edits(std::vector<EditRef> edits, zoda::Window& window, Context& cx) {
  using namespace pipeline_detail;
  if (edits.empty() || disabled || read_only) return;
  if constexpr (Kind::code_editor) {
    Kind::hide_context_menu(*this);
    Kind::clear_inline_completion(*this);
  }

  // Every range is ordered, clipped to character edges and widened over tokens first.
  for (EditRef& e : edits) {
    e.range = clip_range(e.range);
    e.range = normalize_token_range(e.range.start, e.range.end);
  }
  // Applied from the end of the text backwards, so every range stays valid.
  std::ranges::stable_sort(edits, std::greater<>{}, [](const EditRef& e) { return e.range.start; });
  // Overlapping ranges would cut into text another edit already replaced: they become one edit
  // (with the text of the one further on). Touching ranges stay apart.
  std::vector<EditRef> kept;
  kept.reserve(edits.size());
  for (EditRef& e : edits) {
    // Starts only fall from here on, so comparing with the last kept edit is enough. After 5..9, a
    // range 2..6 overlaps (6 > 5) and gives 2..9 with the text of 5..9, while 2..5 merely touches
    // and is kept.
    if (!kept.empty() && e.range.end > kept.back().range.start) {
      EditRef& previous = kept.back();
      previous.range = {e.range.start, std::max(e.range.end, previous.range.end)};
      continue;
    }
    kept.push_back(e);
  }

  // Consumed here, so a caller that wants a certain kind sets history.next_edit_kind right before
  // the call.
  const EditKind kind = history.take_next_edit_kind();
  const Selection active_before = selections.active();
  // Copied before the loop: the selections are needed later in their old offsets, to match edits
  // by range and to hand their ids on.
  const std::vector<Selection> all_before(selections.all().begin(), selections.all().end());
  std::vector<Selection> recorded_before;
  recorded_before.reserve(all_before.size());
  for (const Selection& s : all_before) recorded_before.push_back(selection_before_for_kind(s, kind));

  const bool several = kept.size() > 1;
  // Groups the changes into one transaction, so that a single undo reverts them together.
  if (several) history.begin_transaction();
  // Taken before the loop, whose first step per edit shifts the pairs. The history needs the state
  // from before that.
  const AutoClosedPairs pairs_before = layout_mode.auto_closed_pairs();
  bool recorded = false;
  // Several edits reach the highlighter as one batch: each edit with the text right after it.
  std::vector<InputEdit> batch_edits;
  std::vector<Rope> batch_texts;
  if (several && layout_mode.is_code_editor()) {
    batch_edits.reserve(kept.size());
    batch_texts.reserve(kept.size());
  }
  for (const EditRef& e : kept) {
    const Rope before = text;
    layout_mode.adjust_auto_closed_pair(e.range, e.text.size());
    text.replace(e.range, e.text);
    Kind::adjust_annotations(*this, e.range, e.text.size());
    ++text_version;
    // Must follow text.replace, because it inspects the new text for split clusters.
    TokenUpdate tokens = update_tokens(e.range, e.text.size());
    const Selection after = caret_like(active_before, e.range.start + e.text.size());
    // If a token was drawn in, the history gets the wider range and text, so that undo restores
    // the whole token's text along with its span.
    if (tokens.widened)
      (void)record_change(before, *tokens.widened, tokens.inserted, kind, active_before, after, std::move(tokens.delta));
    else (void)record_change(before, e.range, e.text, kind, active_before, after, std::move(tokens.delta));
    recorded |= last_change_recorded_;
    after_edit(before, e.range, e.text, !several, window, cx.app());
    if (several && layout_mode.is_code_editor()) {
      batch_edits.push_back(replacement_input_edit(before, text, e.range, e.text.size()));
      batch_texts.push_back(text);
    }
  }
  if (several) {
    if (CodeEditorLayout* editor = layout_mode.editor_mut()) {
      if (ensure_highlighter(*editor->highlighter, editor->highlighter_factory, editor->language.name().view(),
                             editor->owner)) {
        std::vector<HighlightEditStep> steps(batch_edits.size());
        // The steps point into batch_texts, which is complete by now. Growing it after this would
        // leave the pointers dangling.
        for (size_t i = 0; i < steps.size(); ++i) steps[i] = {batch_edits[i], &batch_texts[i]};
        {
          // The inner block ends this borrow before merge_fold_candidates takes its own on the
          // same cell.
          std::shared_ptr<HighlighterCell> cell = editor->highlighter;
          HighlighterCell::Borrow slot = cell->borrow_mut();
          if (*slot) (*slot)->update_batch(steps, editor->folding, window, cx.app());
        }
        // `kept` runs from the back of the text, so the reverse walk goes forward and `shift` sums
        // the growth of the edits already passed. Replacing 2..4 with three bytes makes shift 1,
        // so an edit at 10 is merged at 11.
        int64_t shift = 0;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
          merge_fold_candidates(static_cast<size_t>(static_cast<int64_t>(it->range.start) + shift), it->text.size());
          shift += static_cast<int64_t>(it->text.size()) - static_cast<int64_t>(it->range.size());
        }
      }
    }
    history.commit_transaction();
  }
  Kind::refresh_language_features(*this, window, cx);

  // New carets: one after each edit's text, taking the id of the selection it replaced.
  std::vector<size_t> carets(kept.size());
  // Turns old offsets into final ones, again from the front of the text. Two bytes inserted at
  // both 3 and 10 give carets 3 + 0 + 2 = 5 and 10 + 2 + 2 = 14.
  int64_t growth = 0;
  for (size_t i = kept.size(); i-- > 0;) {
    const EditRef& e = kept[i];
    const auto caret = static_cast<size_t>(static_cast<int64_t>(e.range.start) + growth) + e.text.size();
    carets[i] = std::min(caret, text.len());
    growth += static_cast<int64_t>(e.text.size()) - static_cast<int64_t>(e.range.size());
  }
  // Each edit is claimed by the first selection with exactly its range (looked up by bisection:
  // a thousand carets make a thousand edits).
  std::vector<size_t> by_range(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) by_range[i] = i;
  const auto range_key = [&](size_t i) { return std::pair{kept[i].range.start, kept[i].range.end}; };
  // The index breaks ties, so edits with equal ranges are handed out in the order of `kept`. The
  // lookup below compares the range alone, for which this order is sorted too.
  std::ranges::sort(by_range, {}, [&](size_t i) { return std::tuple{kept[i].range.start, kept[i].range.end, i}; });
  std::vector<bool> matched(kept.size(), false);
  std::vector<Selection> next;
  next.reserve(kept.size());
  for (const Selection& s : all_before) {
    const std::pair key{s.start, s.end};
    auto it = std::ranges::lower_bound(by_range, key, {}, range_key);
    // Walks over the edits with an equal range to the first unclaimed one, so two carets at the
    // same offset take different edits.
    for (; it != by_range.end() && range_key(*it) == key; ++it) {
      if (matched[*it]) continue;
      matched[*it] = true;
      next.push_back(caret_like(s, carets[*it]));
      break;
    }
  }
  // Edits nobody claimed, for instance because their range was widened over a token or merged with
  // another, get a caret with a fresh id. Counting down adds these in text order.
  for (size_t i = kept.size(); i-- > 0;) {
    if (matched[i]) continue;
    Selection s;
    s.id = selections.take_id();
    s.start = s.end = carets[i];
    next.push_back(s);
  }
  selections.replace_all(std::move(next));
  selections.merge_overlapping();

  // Also when the edits merged into the newest step: its state after is the latest one.
  if (recorded) {
    history.record_auto_closed_pairs(std::make_shared<const AutoClosedPairs>(pairs_before),
                                     std::make_shared<const AutoClosedPairs>(layout_mode.auto_closed_pairs()));
    history.record_selections(snapshot_of(std::move(recorded_before)),
                              snapshot_of({selections.all().begin(), selections.all().end()}));
  }
  finish_replacement(cx);
}

// The closing steps of apply_edits. marked_range goes first because cursor_offset prefers it to
// the selection, and the goal column would otherwise be taken from the old composition.
template <class M>
void InputBaseState<M>::finish_replacement(Context& cx) {
  marked_range.reset();
  update_preferred_column();
  if (search.highlight) search.matcher.update(text);
  hide_touch_selection(cx);
  layout_mode.update_auto_grow(wrap_row_count());
  if (emit_change_events) emit_change(cx);
  cx.notify();
}

// The common entry for platform input, programmatic changes and replay. It cleans the text,
// resolves the target and passes both on to the single-line path, to all selections at once, or to
// one edit with the typing aids. `silent` turns off the aids and the typed-text hook. The previous
// silent flag is put back on each way out, so nested calls do not disturb the outer one.
template <class M>
void InputBaseState<M>::platform_replace(std::optional<ByteRange> range, std::string_view raw, bool silent,
                                         zoda::Window& window, Context& cx) {
  using namespace pipeline_detail;
  const bool was_silent = in_silent_replace;
  in_silent_replace = silent;
  // Taken before the disabled check, so a refused edit does not leave its kind behind for the next
  // one.
  EditKind kind = history.take_next_edit_kind();
  if (disabled || read_only) {
    in_silent_replace = was_silent;
    return;
  }
  const Selection active_before = selections.active();
  // Remembered now because the edit clears marked_range, while the end of this function still has
  // to know whether a composition was open.
  const bool composing = marked_range.has_value();
  pause_blink_cursor(cx);

  // `valid` may point into this string and `normalized` into `changed`, so both live until the
  // function ends.
  std::string storage;
  const std::string_view valid = valid_utf8(raw, storage);
  // The text as given unless the field changes it (no copy of a large paste or value).
  std::string changed;
  // Replayed text with tokens skips normalising: the recorded spans and ranges fit the recorded
  // text byte for byte.
  const bool normalizes = !replaying_token_change && needs_normalizing(valid);
  if (normalizes) changed = normalize_input(valid);
  const std::string_view normalized = normalizes ? std::string_view(changed) : valid;
  const ByteRange target = resolve_target(range);

  if constexpr (Kind::single_line) {
    single_line_replace(target, normalized, kind, active_before, composing, window, cx);
  } else {
    // An explicit range names one place, so the other selections are given up before the edit.
    if (range) selections.keep_only_active();
    if (!range && !composing && selections.size() > 1) {
      // Overlapping selections are joined first, so the text goes in once for each remaining one.
      selections.merge_overlapping();
      std::vector<EditRef> edits;
      bool all_carets = true;
      for (const Selection& s : selections.all()) {
        edits.push_back({s.range(), normalized});
        all_carets = all_carets && s.is_cursor();
      }
      // Counts as typing when text without a line break goes in at carets alone. One real
      // selection, an empty text or a line break makes it NoMerge.
      if (kind == EditKind::Unspecified)
        kind = !normalized.empty() && !has_line_break(normalized) && all_carets ? EditKind::Typing : EditKind::NoMerge;
      // The kind is given twice: to the transaction, and through next_edit_kind to apply_edits,
      // which fetches it from there.
      history.begin_transaction_with(kind);
      history.next_edit_kind = kind;
      apply_edits(std::move(edits), window, cx);
      history.commit_transaction();
    } else {
      // The typing aids answer only for a character typed at a lone caret.
      const Selection& active = selections.active();
      // The last two conditions also rule out an explicit range that lies away from the caret,
      // even an empty one.
      const bool aids = !composing && !silent && !programmatic_edit && selections.size() == 1 && active.is_cursor() &&
                        target.empty() && target.start == active.head();
      if (aids) {
        // Here the caret moves and the text stays as it is, so there is no history entry and no
        // change event. The early return may skip the commit below because the aids are off during
        // a composition.
        if (std::optional<size_t> skip = skip_over_target(normalized)) {
          set_cursor_to(*skip);
          update_preferred_column();
          cx.notify();
          in_silent_replace = was_silent;
          return;
        }
      }
      std::optional<AutoClose> pair;
      if (aids) pair = auto_close_target(normalized);
      // The kind was taken from the history above, so it is handed back for apply_edits to find.
      if (kind != EditKind::Unspecified) history.next_edit_kind = kind;
      if (pair) {
        auto_close(normalized, *pair, window, cx);
      } else {
        apply_edits({{target, normalized}}, window, cx);
      }
    }
  }
  if (composing) history.commit_transaction();
  if constexpr (Kind::code_editor) {
    if (!in_silent_replace && !programmatic_edit) Kind::on_text_typed(*this, target, normalized, window, cx);
  }
  in_silent_replace = was_silent;
}

// Inserts the typed text and its closer as one edit, then puts the caret between them. With "("
// typed at 5, "()" goes in, r is 6, the pair is tracked as 5..6 and 6..7, and the caret ends at 6.
// An opener longer than the typed text reaches back over characters already there.
template <class M>
void InputBaseState<M>::auto_close(std::string_view typed, const AutoClose& pair, zoda::Window& window, Context& cx) {
  using namespace pipeline_detail;
  const Selection before = selections.active();
  const size_t caret = before.head();
  std::string inserted(typed);
  inserted += pair.close.view();
  apply_edits({{{caret, caret}, inserted}}, window, cx);
  const size_t r = caret + typed.size();
  layout_mode.track_auto_closed_pair({r - pair.open.size(), r}, {r, r + pair.close.size()});
  // apply_edits recorded the pairs before this one was tracked, so the state after is recorded
  // again with it.
  history.record_auto_closed_pairs_after(std::make_shared<const AutoClosedPairs>(layout_mode.auto_closed_pairs()));
  set_cursor_to(r);
  update_preferred_column();
  // Recorded anew for the same reason: apply_edits left the caret behind the closer, and redo
  // should bring it back between the two.
  history.record_selections(snapshot_of({before}), snapshot_of({selections.all().begin(), selections.all().end()}));
}

// Tells platform_replace whether a copy is needed at all. With a number mask the answer is yes for
// any text, since normalize_input has to look at it.
template <class M>
bool InputBaseState<M>::needs_normalizing(std::string_view value) const {
  if (mask_pattern.number_mask()) return true;
  return Kind::single_line && value.find_first_of("\n\r") != std::string_view::npos;
}

// Refuses only a step from valid to invalid text. If the old text was already invalid, the edit
// goes through, so the user can work towards a valid one. The old text is checked only after the
// new one has failed.
template <class M>
bool InputBaseState<M>::rejects(const Rope& before) const {
  if (replaying_token_change || replacing_token || replaying_history_) return false;
  // Leaves early when there is nothing to check against, which avoids turning the whole rope into
  // a string for each edit.
  if (!validate && !pattern && mask_pattern.is_none()) return false;
  return !is_valid_input(text.to_string()) && is_valid_input(before.to_string());
}

// Makes the edit first and checks the resulting whole text, since the validator, pattern and mask
// judge full values. After that the mask may rewrite the text, the tokens follow, and the history
// is given what really changed.
template <class M>
void InputBaseState<M>::single_line_replace(ByteRange target, std::string_view inserted, EditKind kind,
                                            const Selection& active_before, bool composing, zoda::Window& window,
                                            Context& cx) {
  using namespace pipeline_detail;
  // Serves as the way back if the edit is refused, and as the old text for the history and
  // after_edit.
  Rope before = text;
  text.replace(target, inserted);
  if (rejects(before)) {
    text = std::move(before);  // dropped silently: no history, no event, the caret stays
    return;
  }
  ++text_version;

  size_t caret = target.start + inserted.size();
  ByteRange recorded_range = target;
  std::string masked_text;
  bool rewritten = false;
  std::string_view recorded_text = inserted;
  EditKind recorded_kind = kind;
  if (mask_pattern.masks_input() && !replaying_token_change) {
    const std::string raw = text.to_string();
    const zoda::SharedString laid = mask_pattern.mask(raw);
    if (laid.view() != raw) {
      // The caret moves by the change in length: if the mask lays "1234" out as "1,234" after the
      // 4 was typed, added is 1 and the caret goes from 4 to 5. It is not moved ahead of
      // target.start.
      const int64_t added = static_cast<int64_t>(laid.size()) - static_cast<int64_t>(raw.size());
      text = Rope(laid.view());
      const int64_t shifted = static_cast<int64_t>(caret) + added;
      caret = std::max<size_t>(target.start, shifted < 0 ? 0 : static_cast<size_t>(shifted));
      // Copied to the outer string because recorded_text is a view and `laid` ends with this
      // block.
      masked_text = std::string(laid.view());
      rewritten = true;
      // The mask can change characters anywhere, so the change is recorded as replacing the whole
      // old text, as a step of its own.
      recorded_range = {0, before.len()};
      recorded_text = masked_text;
      recorded_kind = EditKind::NoMerge;
    }
  }
  // A text the mask rewrote as a whole takes no token along.
  if (rewritten) pending_token.reset();
  TokenUpdate tokens = update_tokens(recorded_range, recorded_text.size());
  // Does not happen after a mask rewrite: that range covers the whole text, and update_tokens
  // finds no split at offset 0 or at the end. So masked_text is not overwritten while still in
  // use.
  if (tokens.widened) {
    recorded_range = *tokens.widened;
    masked_text = std::move(tokens.inserted);
    recorded_text = masked_text;
  }
  // Clipped to a character edge first and then moved past a token, so the caret does not stay
  // inside one.
  caret = past_token(text.clip_offset(std::min(caret, text.len()), Bias::Left));
  const Selection after = caret_like(active_before, caret);
  push_history(before, recorded_range, recorded_text, recorded_kind, active_before, after, std::move(tokens.delta));
  after_edit(before, recorded_range, recorded_text, true, window, cx.app());
  if constexpr (Kind::code_editor) Kind::refresh_language_features(*this, window, cx);

  // The selection is set and the mark cleared before update_preferred_column, which works from
  // both.
  selections.active_mut() = after;
  marked_range.reset();
  // push_history leaves the selections out while a transaction is pending, so a composition
  // records them here.
  if (composing) history.record_selections(snapshot_of({active_before}), snapshot_of({after}));
  update_preferred_column();
  if (search.highlight) search.matcher.update(text);
  hide_touch_selection(cx);
  if (emit_change_events) emit_change(cx);
  cx.notify();
}

template <class M>
void InputBaseState<M>::replace_text_in_range_silent(std::optional<Utf16Range> range, std::string_view text_in,
                                                     zoda::Window& window, Context& cx) {
  std::optional<ByteRange> bytes;
  if (range) bytes = range_from_utf16({range->start, range->end});
  platform_replace(bytes, text_in, true, window, cx);
}

template <class M>
void InputBaseState<M>::replace_text(std::string_view value, zoda::Window& window, Context& cx) {
  // The old flags are kept and put back at the end, so a programmatic value gets into a disabled
  // or read-only field without unlocking it for later edits.
  const bool was_disabled = std::exchange(disabled, false);
  const bool was_read_only = std::exchange(read_only, false);
  // Keeps the new value a separate undo step instead of part of the typing before it.
  history.next_edit_kind = EditKind::NoMerge;
  platform_replace(ByteRange{0, text.len()}, value, true, window, cx);
  layout_mode.reset_highlighter();  // the next highlight starts afresh
  cx.notify();
  disabled = was_disabled;
  read_only = was_read_only;
}

template <class M>
void InputBaseState<M>::replace(std::string_view value, zoda::Window& window, Context& cx) {
  const bool was_disabled = std::exchange(disabled, false);
  const bool was_read_only = std::exchange(read_only, false);
  history.next_edit_kind = EditKind::NoMerge;
  // Without a range the text goes to the composition if there is one, otherwise to the selections.
  // The active selection is then collapsed to its end, past a token if one is there.
  platform_replace(std::nullopt, value, true, window, cx);
  Selection& active = selections.active_mut();
  active.start = active.end = past_token(active.end);
  active.reversed = false;
  disabled = was_disabled;
  read_only = was_read_only;
}

template <class M>
void InputBaseState<M>::with_edits_allowed(Utf16Range range, std::string_view value, zoda::Window& window,
                                           Context& cx) {
  const bool was_disabled = std::exchange(disabled, false);
  const bool was_read_only = std::exchange(read_only, false);
  replace_text_in_range(range, value, window, cx);
  disabled = was_disabled;
  read_only = was_read_only;
}

template <class M>
bool InputBaseState<M>::is_valid_input(std::string_view value) const {
  // Empty text passes before any check, so a field can be cleared even if its pattern would not
  // match an empty value.
  if (value.empty()) return true;
  if (validate && !(*validate)(value)) return false;
  if (!mask_pattern.is_valid(value)) return false;
  if (pattern) return pattern->matches(value);
  return true;
}

template <class M>
std::string InputBaseState<M>::normalize_input(std::string_view value) const {
  std::string out;
  if (mask_pattern.number_mask()) {
    // If the number rules give no result, the text is kept as it came and left for rejects to
    // judge.
    std::optional<std::string> plain = normalize_number_input(value);
    out = plain ? std::move(*plain) : std::string(value);
  } else {
    out = std::string(value);
  }
  // Both break characters are removed without a space in their place: "a\r\nb" becomes "ab".
  if constexpr (Kind::single_line) std::erase_if(out, [](char c) { return c == '\n' || c == '\r'; });
  return out;
}

// Runs the recorded changes through platform_replace, so folds, highlighting and search follow as
// for a normal edit, while the history ignores them. Selections and auto-closed pairs are restored
// after the last change, because the edits themselves move both.
template <class M>
void InputBaseState<M>::replay_history(bool undo, zoda::Window& window, Context& cx) {
  if (disabled || read_only) return;
  std::optional<Replay> replay = undo ? history.undo() : history.redo();
  if (!replay) return;
  const bool tokens = inline_tokens != nullptr ||
                      std::ranges::any_of(replay->changes, [](const Change& c) { return c.token_delta != nullptr; });
  const bool saved_emit = emit_change_events;
  if (tokens) {
    // With tokens, the text is ahead of its spans after each platform_replace. Events are held
    // back and a single one is sent at the end, when both agree.
    emit_change_events = false;
    replaying_token_change = true;
  }
  history.set_ignoring(true);
  // A replayed change is applied as recorded: the field's checks accepted it once, and refusing
  // it now would leave the history out of step with the text.
  replaying_history_ = true;
  for (const Change& change : replay->changes) {
    // Undo puts the old text over the new range, redo the new text over the old range. For 4..7
    // replaced by "xy", undo writes the three old bytes over 4..6.
    const ByteRange range = undo ? change.new_range : change.old_range;
    const std::string& replacement = undo ? change.old_text : change.new_text;
    platform_replace(range, replacement, true, window, cx);
    if (!tokens) continue;
    // The tokens follow the replayed edit: the spans it held in this direction come back.
    std::span<const InlineTokenSpan> spans;
    if (change.token_delta) spans = undo ? change.token_delta->removed : change.token_delta->inserted;
    if (spans.empty() && !inline_tokens) continue;
    if (!inline_tokens) inline_tokens = std::make_unique<InlineTokenStore>();
    // update_tokens did nothing during the replay, so the spans are set here, in the store's old
    // offsets with the replacement's length.
    if (range.start <= range.end) (void)inline_tokens->replace(range, replacement.size(), spans);
  }
  replaying_history_ = false;
  if (replay->selections) {
    std::vector<Selection> list(replay->selections->begin(), replay->selections->end());
    for (Selection& s : list) {
      // Recorded offsets are limited to the present text and to character edges, and the end is
      // held at or after the start.
      s.start = text.clip_offset(std::min(s.start, text.len()), Bias::Left);
      s.end = std::max(s.start, text.clip_offset(std::min(s.end, text.len()), Bias::Left));
    }
    selections.replace_all(std::move(list));
  }
  selections.merge_overlapping();
  if (layout_mode.is_code_editor())
    layout_mode.set_auto_closed_pairs(replay->auto_closed_pairs ? *replay->auto_closed_pairs : AutoClosedPairs{});
  // The flags return to normal before the event below goes out, so the replay state does not apply
  // to what follows it.
  history.set_ignoring(false);
  replaying_token_change = false;
  emit_change_events = saved_emit;
  if (tokens) {
    marked_range.reset();
    if (saved_emit) emit_change(cx);
  }
  cx.notify();
}

}  // namespace dedo_rive::input
