// The code editor's typing aids: stepping over a closer that follows the caret, closing a typed
// opener, the indentation of a new line, and the pair Backspace deletes together; with the text
// probes they share. They read the editor's language configuration and syntax context and act
// only on text typed at a lone caret. Included by state.cpp only.
#pragma once

#include <algorithm>
#include <string>

#include "kit/base/input/base/state.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::input {

namespace typing_aids_detail {

// The length of the first decoded character must cover the whole string, so a two-byte "é" passes
// and "()" fails (1 against 2). Empty text is refused before anything is decoded.
inline bool is_one_char(std::string_view s) {
  return !s.empty() && zoda::utf8::decode(s, 0).len == s.size();
}

inline bool excludes(std::span<const SyntaxContext> not_in, SyntaxContext context) {
  return std::ranges::find(not_in, context) != not_in.end();
}

// The run of white space other than line breaks that starts at the offset.
inline std::string blank_run(const Rope& text, size_t offset) {
  std::string out;
  Rope::Chars chars = text.chars_at(offset);
  // The run also ends where the text does, and it is empty when the offset stands on a line break
  // or a visible character.
  while (std::optional<char32_t> c = chars.next()) {
    if (*c == '\n' || *c == '\r' || !zoda::utf8::is_white_space(*c)) break;
    char bytes[4];
    out.append(bytes, zoda::utf8::encode(*c, bytes));
  }
  return out;
}

}  // namespace typing_aids_detail

// Counts the unbroken run of backslashes just before the offset; an odd count means escaped.
// Before a quote, one backslash escapes it, while two are an escaped backslash and leave the quote
// plain.
template <class M>
bool InputBaseState<M>::is_escaped_at(size_t offset) const {
  size_t backslashes = 0;
  Rope::Chars chars = text.chars_at(std::min(offset, text.len()));
  while (std::optional<char32_t> c = chars.prev()) {
    if (*c != '\\') break;
    ++backslashes;
  }
  return backslashes % 2 == 1;
}

template <class M>
bool InputBaseState<M>::text_before_matches(size_t offset, std::string_view s) const {
  if (s.empty()) return true;
  // Checked before the subtraction below, which would wrap around for a string longer than the
  // text before the offset.
  if (offset > text.len() || offset < s.size()) return false;
  const size_t start = offset - s.size();
  if (!text.is_char_boundary(start)) return false;
  return text.text_in({start, offset}) == s;
}

// The counterpart of text_before_matches for the text that follows. An empty string matches at
// every offset, which lets callers pass an empty part of a pair.
template <class M>
bool InputBaseState<M>::text_after_matches(size_t offset, std::string_view s) const {
  if (s.empty()) return true;
  // The room left is compared instead of offset + s.size(), so the sum cannot overflow; the first
  // test keeps the subtraction from wrapping.
  if (offset > text.len() || s.size() > text.len() - offset) return false;
  const size_t end = offset + s.size();
  if (!text.is_char_boundary(end) || !text.is_char_boundary(offset)) return false;
  return text.text_in({offset, end}) == s;
}

// Gives the offset behind the typed character when the text already holds it there as part of a
// closer, otherwise nothing. It changes nothing itself.
template <class M>
std::optional<size_t> InputBaseState<M>::skip_over_target(std::string_view typed) const {
  using namespace typing_aids_detail;
  const CodeEditorLayout* editor = layout_mode.editor();
  if (!editor || !editor->auto_pairs || !is_one_char(typed)) return std::nullopt;
  const std::shared_ptr<const LanguageConfig> config = editor->language.config();
  const size_t caret = selections.active().head();
  std::optional<SyntaxContext> context;  // asked once, when a pair needs it
  for (const ClosingPair pair : config->closing_pairs()) {
    for (size_t i = 0; i < pair.close.size(); i += zoda::utf8::decode(pair.close, i).len) {
      const std::string_view rest = pair.close.substr(i);
      if (!rest.starts_with(typed)) continue;
      if (!text_before_matches(caret, pair.close.substr(0, i)) || !text_after_matches(caret, rest)) continue;
      // A closer the editor recorded as its own is stepped over in any context. Others need an
      // allowed context, except that a quote-like pair may also be closed from inside a string.
      bool qualifies = editor->auto_closed_pairs.contains_closer(caret, i, pair.close.size());
      if (!qualifies) {
        if (!context) context = editing_syntax_context(caret);
        qualifies = !excludes(pair.not_in, *context) || (pair.open == pair.close && *context == kSyntaxString);
      }
      // caret - i is where the closer begins, and the match before the caret guarantees i <=
      // caret.
      if (!qualifies || is_escaped_at(caret - i)) continue;
      return caret + typed.size();
    }
  }
  return std::nullopt;
}

// Expects the caret where the typed character would go, before it is inserted. The first
// configured pair that passes every test wins, and it is returned whole even when the typed
// character only completes its opener.
template <class M>
std::optional<typename InputBaseState<M>::AutoClose> InputBaseState<M>::auto_close_target(
    std::string_view typed) const {
  using namespace typing_aids_detail;
  const CodeEditorLayout* editor = layout_mode.editor();
  if (!editor || !editor->auto_pairs || !is_one_char(typed)) return std::nullopt;
  const std::shared_ptr<const LanguageConfig> config = editor->language.config();
  const size_t caret = selections.active().head();
  // Closing is allowed at the end of the text, before white space and before the characters the
  // language names.
  if (std::optional<char32_t> next = text.char_at(caret)) {
    char bytes[4];
    const std::string_view encoded(bytes, zoda::utf8::encode(*next, bytes));
    if (!zoda::utf8::is_white_space(*next) && config->auto_close_before.view().find(encoded) == std::string_view::npos)
      return std::nullopt;
  }
  for (const ClosingPair pair : config->closing_pairs()) {
    if (!pair.open.ends_with(typed)) continue;
    const std::string_view prefix = pair.open.substr(0, pair.open.size() - typed.size());
    if (!text_before_matches(caret, prefix)) continue;
    const size_t open_start = caret - prefix.size();
    if (pair.open == pair.close) {
      // A quote closes only where it can start a string: not escaped, not right after a word.
      if (is_escaped_at(open_start)) continue;
      Rope::Chars chars = text.chars_at(open_start);
      if (std::optional<char32_t> before = chars.prev(); before && is_word_char(*before)) continue;
    }
    if (excludes(pair.not_in, editing_syntax_context(open_start))) continue;
    return AutoClose{zoda::SharedString(pair.open), zoda::SharedString(pair.close)};
  }
  return std::nullopt;
}

template <class M>
std::string InputBaseState<M>::indent_of_next_line_at(size_t offset) const {
  using namespace typing_aids_detail;
  const size_t o = std::min(offset, text.len());
  const size_t head = marked_range ? marked_range->end : selections.active().head();
  // The caret's affinity counts only when the offset is the caret itself, or the end of the marked
  // text during composition.
  const bool affinity = o == head && cursor_affinity;
  const CursorText t = cursor_text();
  const size_t row_start = start_of_line_at(t, o, affinity);
  const size_t row_end = end_of_line_at(t, o, affinity);
  std::string indentation = blank_run(text, row_start);
  std::string trailing = blank_run(text, row_end);
  // At a line break the trailing run is empty, so the row's own indentation is kept; it also wins
  // a tie.
  if (trailing.size() > indentation.size()) return trailing;

  const CodeEditorLayout* editor = layout_mode.editor();
  if (!editor || !editor->auto_indent || editing_syntax_context(o) != kSyntaxCode) return indentation;
  const std::shared_ptr<const LanguageConfig> config = editor->language.config();
  const std::string before = text.text_in({std::min(row_start, o), o});
  // Tested first, so between an opener and its closer the new line goes one level deeper.
  if (config->opens_indent(before)) {
    indentation += editor->tab_size.to_string().view();
  } else if (config->closes_indent(text.text_in({o, std::max(o, row_end)}))) {
    if (indentation.ends_with('\t')) {
      indentation.pop_back();
    } else {
      size_t spaces = 0;
      // Takes off at most one level and stops at anything but a space: with a tab size of 4, six
      // spaces become two and three become none.
      while (spaces < editor->tab_size.tab_size && indentation.ends_with(' ')) {
        indentation.pop_back();
        ++spaces;
      }
    }
  }
  return indentation;
}

// The range spans opener and closer together: with "(" and ")" around a caret at 5, it is 4 to 6.
// Only an editor layout is required, not its auto_pairs switch.
template <class M>
std::optional<ByteRange> InputBaseState<M>::find_closing_pair(size_t caret) const {
  using namespace typing_aids_detail;
  const CodeEditorLayout* editor = layout_mode.editor();
  if (!editor) return std::nullopt;
  const std::shared_ptr<const LanguageConfig> config = editor->language.config();
  for (const ClosingPair pair : config->closing_pairs()) {
    if (!text_before_matches(caret, pair.open) || !text_after_matches(caret, pair.close)) continue;
    const size_t s = caret - pair.open.size();
    const size_t e = caret + pair.close.size();
    if (is_escaped_at(s)) continue;
    // Opener end and closer start are both the caret, so only a recorded pair with nothing typed
    // between its halves compares equal.
    const AutoClosedPair tracked{s, caret, caret, e};
    const bool auto_closed = std::ranges::find(editor->auto_closed_pairs.entries, tracked) !=
                             editor->auto_closed_pairs.entries.end();
    // A closer the editor inserted goes with its opener whatever the context.
    if (!auto_closed && excludes(pair.not_in, editing_syntax_context(s))) continue;
    return ByteRange{s, e};
  }
  return std::nullopt;
}

}  // namespace dedo_rive::input
