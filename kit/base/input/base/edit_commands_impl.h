// The editing commands: the six deletions, Enter, Escape, undo and redo, the character palette,
// search and the indentation keys, and the code editor's language-service keys. Included by
// commands.cpp only.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/base/commands.h"
#include "kit/base/input/base/language_results.h"
#include "kit/base/input/editor/lsp/code_actions.h"
#include "kit/base/input/editor/lsp/completions.h"
#include "kit/base/input/editor/lsp/definitions.h"
#include "zoda/platform/platform.h"
#include "zoda/window/window.h"

namespace dedo_rive::input::commands_detail {

// A lone caret in the code editor between the opener and the closer of one of its language's
// bracket pairs (different, non-empty), outside strings and comments: Enter splits them onto
// three lines.
template <class M>
bool between_brackets(const InputBaseState<M>& s, size_t c) {
  const CodeEditorLayout* editor = s.layout_mode.editor();
  // A bracket inside a string or comment is plain text there, so Enter must not split around it.
  if (!editor || s.editing_syntax_context(c) != 0) return false;
  const std::shared_ptr<const LanguageConfig> config = editor->language.config();
  if (!config) return false;
  for (const BracketPair& pair : config->bracket_pairs) {
    const std::string_view open = pair.open.view(), close = pair.close.view();
    // With equal delimiters, such as a pair of quotes, the text alone does not tell an opener from
    // a closer.
    if (open.empty() || close.empty() || open == close) continue;
    if (s.text_before_matches(c, open) && s.text_after_matches(c, close)) return true;
  }
  return false;
}

// The code editor's inline completion takes Tab first: its text goes in at the caret as the
// program's own, so no bracket closes itself and no completion is asked for. Whether one was shown.
template <class M>
bool accept_inline_completion(InputBaseState<M>& s, zoda::Window& window, typename InputBaseState<M>::Context& cx) {
  if constexpr (!InputModeKind<M>::code_editor) {
    return false;
  } else {
    // Taken out of the state before the edit, so the item is used once and the edit does not meet
    // it as still shown.
    std::optional<lsp::InlineCompletionItem> item = std::exchange(s.extras.inline_completion.item, std::nullopt);
    if (!item) return false;
    const size_t caret = s.cursor_offset();
    // The edit call takes UTF-16 units while carets are byte offsets: after "aé" the caret is at
    // byte 3 but at unit 2. The empty range makes the edit an insertion.
    const ByteRange units = s.range_to_utf16({caret, caret});
    // The former value is put back afterwards rather than false, so a call made within another
    // programmatic edit leaves that one marked.
    const bool was_programmatic = std::exchange(s.programmatic_edit, true);
    s.replace_text_in_range(zoda::Utf16Range{units.start, units.end}, item->insert_text, window, cx);
    s.programmatic_edit = was_programmatic;
    return true;
  }
}

// Where a deletion from an empty selection at `c` ends.
enum class DeleteTarget : uint8_t { PreviousBoundary, NextBoundary, LineStart, LineEnd, PreviousWord, NextWord };

template <class M>
size_t line_start_for_delete(const InputBaseState<M>& s, const CursorText& t, size_t c, bool affinity) {
  // A single-line field has one line, which starts at 0. The code editor goes by the caret's row
  // and needs the affinity for it; a text area goes by the line of the buffer.
  if constexpr (InputModeKind<M>::single_line) return 0;
  else if constexpr (InputModeKind<M>::code_editor) return start_of_line_at(t, c, affinity);
  else return s.text.line_start_offset(s.text.offset_to_line(c));
}

template <class M>
size_t line_end_for_delete(const InputBaseState<M>& s, const CursorText& t, size_t c, bool affinity) {
  // Mirrors the choice of line made for the start, so both line deletions agree on what a line is
  // in a mode.
  if constexpr (InputModeKind<M>::single_line) return s.text.len();
  else if constexpr (InputModeKind<M>::code_editor) return end_of_line_at(t, c, affinity);
  else return s.text.line_end_offset(s.text.offset_to_line(c));
}

template <class M>
size_t delete_target(const InputBaseState<M>& s, const CursorText& t, DeleteTarget target, size_t c) {
  // The stored affinity belongs to the active caret; a caret at another offset is measured without
  // it.
  const bool affinity = c == s.cursor_offset() && s.cursor_affinity;
  switch (target) {
    case DeleteTarget::PreviousBoundary:
      return previous_boundary(t, c);
    case DeleteTarget::NextBoundary:
      return next_boundary(t, c);
    case DeleteTarget::LineStart: {
      const size_t l = line_start_for_delete(s, t, c, affinity);
      // In "hello\nworld" a caret at 6 is already at its line's start, so the target is 5 and the
      // range 5..6 joins the lines. At offset 0 the target stays 0 and the range is empty.
      return l == c && l > 0 ? l - 1 : l;  // at the line's start, the line break before it
    }
    case DeleteTarget::LineEnd: {
      const size_t r = line_end_for_delete(s, t, c, affinity);
      // The clamp keeps a caret at the very end of the text from reaching past it; its range is
      // then empty.
      return r == c ? std::min(c + 1, s.text.len()) : r;  // at the line's end, the line break after it
    }
    case DeleteTarget::PreviousWord:
      return previous_start_of_word_at(t, c);
    case DeleteTarget::NextWord:
      return next_end_of_word_at(t, c);
  }
  return c;
}

// The deletion frame: every selection (or the range from each caret to its target) deleted in one
// undo transaction.
template <class M>
void delete_selections(InputBaseState<M>& s, DeleteTarget target, zoda::Window& window,
                       typename InputBaseState<M>::Context& cx) {
  // Checked before the history is touched, so a refused deletion opens no transaction.
  if (s.disabled || s.read_only) return;
  const CursorText t = s.cursor_text();
  const std::vector<Selection> before(s.selections.all().begin(), s.selections.all().end());
  std::vector<Selection> ranges;
  ranges.reserve(before.size());
  bool all_empty = true;
  // The targets are all worked out against the unchanged text, before the first deletion shifts
  // any offset. With plain ASCII text, Backspace at carets 3 and 8 gives the ranges 2..3 and 7..8.
  for (const Selection& sel : before) {
    // The copy keeps the id and direction, so the record at the front is still the active
    // selection once the list is replaced.
    Selection r = sel;
    if (sel.is_cursor()) {
      const size_t c = sel.head();
      const size_t to = delete_target(s, t, target, c);
      // The target lies before the caret for backward deletions and after it for forward ones;
      // ordering the two keeps `start` from passing `end`.
      r.start = std::min(c, to);
      r.end = std::max(c, to);
    } else {
      all_empty = false;
    }
    ranges.push_back(r);
  }
  // Deleting character by character from carets gets a kind of its own, which lets the history
  // tell it from other edits. One real selection among the carets is enough to make the whole
  // deletion NoMerge.
  EditKind kind = EditKind::NoMerge;
  if (all_empty && target == DeleteTarget::PreviousBoundary) kind = EditKind::BackwardDelete;
  if (all_empty && target == DeleteTarget::NextBoundary) kind = EditKind::ForwardDelete;
  const bool plain = target == DeleteTarget::PreviousBoundary || target == DeleteTarget::NextBoundary;

  const auto snapshot = [](std::span<const Selection> list) {
    return std::make_shared<const std::vector<Selection>>(list.begin(), list.end());
  };
  s.history.begin_transaction_with(kind);
  // The carets are recorded before the list is widened to the ranges to delete; otherwise undo
  // would bring back those ranges as selections the user did not make.
  s.history.record_selections(snapshot(before), snapshot(before));
  // The edit below is given no range and works on the current selections, so the ranges must be
  // installed first.
  s.selections.replace_all(std::move(ranges));
  s.history.next_edit_kind = kind;
  if (plain) s.replace_text_in_range(std::nullopt, "", window, cx);
  else s.replace_text_in_range_silent(std::nullopt, "", window, cx);
  // Recorded a second time now that the edit has placed the carets, with the same starting list,
  // and before the commit so that both belong to this transaction.
  s.history.record_selections(snapshot(before), snapshot(s.selections.all()));
  s.history.commit_transaction();
  s.pause_blink_cursor(cx);
}

// The run of white space (but no line break) at the start of the caret's row.
template <class M>
std::string row_indentation(const InputBaseState<M>& s, size_t c) {
  const CursorText t = s.cursor_text();
  const bool affinity = c == s.cursor_offset() && s.cursor_affinity;
  // The scan begins at the row's start, not at the caret, so the result is the same wherever on
  // the row the caret stands, and it may even run past the caret.
  const size_t start = start_of_line_at(t, c, affinity);
  Rope::Chars chars = s.text.chars_at(start);
  size_t end = start;
  while (std::optional<char32_t> ch = chars.next()) {
    const char32_t u = *ch;
    const bool space = u == ' ' || u == '\t' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0xA0 || u == 0x1680 ||
                       (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
                       u == 0x3000;
    if (!space) break;
    // The offset after the character just read, so a space of several bytes counts in full: U+3000
    // moves the end by 3. If the text ends within the white space, the loop stops there and all of
    // it is returned.
    end = chars.offset();
  }
  return s.text.text_in({start, end});
}

}  // namespace dedo_rive::input::commands_detail

namespace dedo_rive::input {

// The special cases apply to a lone caret alone; several carets or a selected range go straight to
// the shared deletion.
template <class M>
void Commands<M>::run(State& s, const state::Backspace&, Window& window, Cx& cx) {
  if (s.selections.size() == 1 && s.selections.active().is_cursor()) {
    const size_t c = s.cursor_offset();
    // Nothing stands before the caret, so the key is handed on and an enclosing element can use
    // it.
    if (c == 0) {
      cx.app().propagate();
      return;
    }
    if (const CodeEditorLayout* editor = s.layout_mode.editor(); editor && editor->auto_pairs) {
      // With automatic pairs on, the whole range found for the caret goes in one edit, and the
      // ordinary deletion is skipped; otherwise it would remove a further character.
      if (std::optional<ByteRange> pair = s.find_closing_pair(c)) {
        const ByteRange units = s.range_to_utf16(*pair);
        s.replace_text_in_range_silent(zoda::Utf16Range{units.start, units.end}, "", window, cx);
        return;
      }
    }
  }
  commands_detail::delete_selections(s, commands_detail::DeleteTarget::PreviousBoundary, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::Delete&, Window& window, Cx& cx) {
  commands_detail::delete_selections(s, commands_detail::DeleteTarget::NextBoundary, window, cx);
}

// At a line's start this removes the break before it, so repeated presses go on into the previous
// line.
template <class M>
void Commands<M>::run(State& s, const state::DeleteToBeginningOfLine&, Window& window, Cx& cx) {
  commands_detail::delete_selections(s, commands_detail::DeleteTarget::LineStart, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::DeleteToEndOfLine&, Window& window, Cx& cx) {
  commands_detail::delete_selections(s, commands_detail::DeleteTarget::LineEnd, window, cx);
}

// With several carets each one gets its own word target, and the whole is undone as one step.
template <class M>
void Commands<M>::run(State& s, const state::DeleteToPreviousWordStart&, Window& window, Cx& cx) {
  commands_detail::delete_selections(s, commands_detail::DeleteTarget::PreviousWord, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::DeleteToNextWordEnd&, Window& window, Cx& cx) {
  commands_detail::delete_selections(s, commands_detail::DeleteTarget::NextWord, window, cx);
}

// A single-line field inserts nothing and passes the key on. In the other modes the key goes to an
// open menu, then to submitting if the field is set so, and otherwise to a line break at each
// selection.
template <class M>
void Commands<M>::run(State& s, const state::Enter& action, Window& window, Cx& cx) {
  const InputEvent submit{InputEvent::Kind::Submit, action.secondary, action.shift};
  if constexpr (State::Kind::single_line) {
    // Closes the current run of merged edits, so typing after a submit is not undone together with
    // typing before it.
    s.history.break_transaction_coalescing();
    cx.app().propagate();
    cx.emit(submit);
    return;
  } else {
    if constexpr (State::Kind::code_editor) {
      // The menu comes first: when it takes the key, no break is inserted and no Submit is
      // emitted.
      if (commands_detail::context_menu_takes(s, action, window, cx)) return;
      State::Kind::clear_inline_completion(s);
    }
    // Shift+Enter still inserts a line break in a field that submits on Enter.
    if (s.enter_submits && !action.shift) {
      s.history.break_transaction_coalescing();
      cx.app().propagate();
    } else if (s.selections.size() == 1) {
      if constexpr (State::Kind::code_editor) {
        const size_t c = s.cursor_offset();
        const CodeEditorLayout* editor = s.layout_mode.editor();
        if (s.selections.active().is_cursor() && editor && editor->auto_indent &&
            commands_detail::between_brackets(s, c)) {
          // The bracket split: the closer goes a line further down, at the opener's indentation,
          // and the caret stands on an indented line between them.
          const std::string indent = commands_detail::row_indentation(s, c);
          const std::string inner = indent + std::string(editor->tab_size.to_string().view());
          s.replace_text_in_range_silent(std::nullopt, "\n" + inner + "\n" + indent, window, cx);
          // The edit put in a break, `inner`, a break and `indent`; the caret belongs after
          // `inner`. With "    {}", the caret at 5 and a tab of two spaces, `inner` is 6 long and
          // the caret goes to 5 + 1 + 6 = 12, the end of the middle line.
          s.set_cursor_to(c + 1 + inner.size());
          s.update_preferred_column();
          // The caret was moved after the edit, so its final place is handed to the history as
          // well.
          const auto now = std::make_shared<const std::vector<Selection>>(s.selections.all().begin(),
                                                                          s.selections.all().end());
          s.history.record_selections(now, now);
        } else {
          // The argument is built before the edit runs, so the indentation is read from the text
          // as it was before the break.
          s.replace_text_in_range_silent(std::nullopt, "\n" + s.indent_of_next_line_at(c), window, cx);
        }
      } else {
        s.replace_text_in_range_silent(std::nullopt, "\n", window, cx);
      }
      s.pause_blink_cursor(cx);
    } else {
      // The edits must not overlap. Merging turns touching ranges such as 0..3 and 3..5 into one,
      // which then gets a single break.
      s.selections.merge_overlapping();
      std::vector<TextEdit> edits;
      edits.reserve(s.selections.size());
      for (const Selection& sel : s.selections.all()) {
        std::string text = "\n";
        if constexpr (State::Kind::code_editor) text += s.indent_of_next_line_at(sel.head());
        edits.push_back({sel.range(), std::move(text)});
      }
      // Merging puts the active selection in front, so the list may be out of text order; the
      // edits are sorted by their start before they are applied together.
      std::ranges::stable_sort(edits, {}, [](const TextEdit& e) { return e.range.start; });
      s.replace_text_in_ranges(std::move(edits), window, cx);
      s.pause_blink_cursor(cx);
    }
    cx.emit(submit);
  }
}

// The order of the steps is the order in which layers close: menu, extra carets, inline
// completion, touch selection, composition, and last the text itself. A step that returns keeps
// the key, so the next press reaches the layer below.
template <class M>
void Commands<M>::run(State& s, const state::Escape& action, Window& window, Cx& cx) {
  if constexpr (State::Kind::code_editor) {
    if (commands_detail::context_menu_takes(s, action, window, cx)) return;
    // The menu is hidden even when it did not take the key, and the key then goes on to the steps
    // below.
    State::Kind::hide_context_menu(s);
    cx.notify();
  }
  if (s.selections.size() > 1) {
    s.history.break_transaction_coalescing();
    s.selections.keep_only_active();
    cx.notify();
    return;
  }
  // A shown inline completion takes the key: it is cleared and nothing else happens.
  if constexpr (State::Kind::code_editor) {
    // Read before the clearing, which would lose the answer.
    const bool shown = s.extras.inline_completion.item.has_value();
    State::Kind::clear_inline_completion(s);
    if (shown) {
      cx.notify();
      return;
    }
  }
  if (s.touch_selection()) {
    s.hide_touch_selection(cx);
    return;
  }
  // Ends a composition but keeps its text; only the mark goes, and the open transaction is closed.
  // There is no return here, so the same press also clears the field or travels on.
  if (s.marked_range) {
    s.marked_range.reset();
    s.history.commit_transaction();
  }
  if (!s.clear_on_escape) {
    cx.app().propagate();
    return;
  }
  // Keeps the clearing apart from the typing before it, so undo can bring the whole text back in
  // one step.
  s.history.next_edit_kind = EditKind::NoMerge;
  // Both flags are lifted for the edit, so the clearing also reaches a disabled or read-only
  // field, and are put back to their former values afterwards.
  const bool was_disabled = std::exchange(s.disabled, false);
  const bool was_read_only = std::exchange(s.read_only, false);
  // The range covers the whole text, counted in UTF-16 units and not in bytes as `len()` would
  // give.
  s.replace_text_in_range_silent(zoda::Utf16Range{0, s.text.len_utf16()}, "", window, cx);
  if constexpr (!State::Kind::single_line) s.reset_highlighter(cx);
  cx.notify();
  s.disabled = was_disabled;
  s.read_only = was_read_only;
  Selection& active = s.selections.active_mut();
  // Both ends are set, since a caret needs them equal. Extra carets were dropped by an earlier
  // press, so the active record is the one that matters.
  active.start = active.end = 0;
}

// Undo and redo share one replay; the flag gives the direction, true for undo.
template <class M>
void Commands<M>::run(State& s, const state::Undo&, Window& window, Cx& cx) {
  s.replay_history(true, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::Redo&, Window& window, Cx& cx) {
  s.replay_history(false, window, cx);
}

template <class M>
void Commands<M>::run(State&, const state::ShowCharacterPalette&, Window& window, Cx&) {
  window.platform_window().show_character_palette();
}

// Search and replace share one handler; the flag says whether replacing was asked for.
template <class M>
void Commands<M>::run(State& s, const state::Search&, Window&, Cx& cx) {
  s.on_search_action(false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::Replace&, Window&, Cx& cx) {
  s.on_search_action(true, cx);
}

// The indentation keys: a field that refuses lets them travel on.
template <class M>
void Commands<M>::run(State& s, const state::Indent&, Window& window, Cx& cx) {
  (void)s.apply_indent(false, true, window, cx);
}

// The first flag turns the direction round; the second is the same as for Indent, so the two undo
// each other's kind of indentation.
template <class M>
void Commands<M>::run(State& s, const state::Outdent&, Window& window, Cx& cx) {
  (void)s.apply_indent(true, true, window, cx);
}

// A shown inline completion wins over indenting: once it is accepted the key is used up and the
// indentation stays as it was.
template <class M>
void Commands<M>::run(State& s, const state::IndentInline&, Window& window, Cx& cx) {
  if constexpr (State::Kind::code_editor) {
    if (commands_detail::accept_inline_completion(s, window, cx)) return;
  }
  (void)s.apply_indent(false, false, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::OutdentInline&, Window& window, Cx& cx) {
  (void)s.apply_indent(true, false, window, cx);
}

// The code editor asks its code-action providers anew; the other fields have none, and only
// redraw.
template <class M>
void Commands<M>::run(State& s, const state::ToggleCodeActions&, Window& window, Cx& cx) {
  if constexpr (State::Kind::code_editor) {
    code_actions::on_action_toggle_code_actions(s, window, cx);
  } else {
    cx.notify();
  }
}

// In the other modes the body is empty and the action ends at the field, because nothing
// propagates it.
template <class M>
void Commands<M>::run(State& s, const state::ShowCompletions&, Window& window, Cx& cx) {
  if constexpr (State::Kind::code_editor) completions::show_completions(s, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::GoToDefinition&, Window& window, Cx& cx) {
  if constexpr (State::Kind::code_editor) definitions::on_action_go_to_definition(s, window, cx);
}

}  // namespace dedo_rive::input
