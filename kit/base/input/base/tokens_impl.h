// The text state's inline tokens: widening ranges over them, installing them with a value,
// inserting one as an undoable edit, reading them back and activating one on pointer release.
// Included by state.cpp only.
#pragma once

#include <algorithm>
#include <utility>

#include "kit/base/input/base/state.h"
#include "kit/base/input/base/token_chips_impl.h"  // the chips' side, compiled with it

namespace dedo_rive::input {

template <class M>
ByteRange InputBaseState<M>::normalize_token_range(size_t start, size_t end) const {
  if (replaying_token_change) return {start, end};
  return input::normalize_token_range(token_ranges(), start, end);
}

template <class M>
void InputBaseState<M>::install_tokens(const InputContent& content) {
  inline_tokens.reset();
  if (content.tokens.empty() || mask_pattern.masks_input() || text.len() != content.text.size() ||
      text.to_string() != content.text)
    return;
  // The content may come from outside (a script): its spans are checked as they are added, and a
  // content that breaks the rules brings no tokens rather than a store out of step with the text.
  std::expected<InputContent, InlineTokenError> checked = InputContent::from(content.text);
  for (const InlineTokenSpan& span : content.tokens) {
    checked = std::move(*checked).with_token(span.range(), span.token);
    if (!checked) return;
  }
  inline_tokens = std::make_unique<InlineTokenStore>(std::move(checked->tokens));
}

template <class M>
std::expected<void, InlineTokenError> InputBaseState<M>::replace_token(ByteRange range, InlineToken token,
                                                                       zoda::Window& window, Context& cx) {
  using Error = InlineTokenError;
  if (marked_range) return std::unexpected(Error::CompositionActive);
  if (Kind::code_editor || masked || token_presentation.tokens_unsupported)
    return std::unexpected(Error::UnsupportedMode);
  if (mask_pattern.masks_input()) return std::unexpected(Error::UnsupportedMode);
  if (auto valid = token.validate(); !valid) return std::unexpected(valid.error());
  const std::string current = text.to_string();
  if (auto valid = validate_range(current, range); !valid) return std::unexpected(valid.error());
  const ByteRange widened = normalize_token_range(range.start, range.end);

  std::string next = current.substr(0, widened.start);
  next += token.text.view();
  next += std::string_view(current).substr(widened.end);
  const ByteRange placed{widened.start, widened.start + token.text.size()};
  if (auto valid = validate_range(next, placed); !valid) return std::unexpected(valid.error());
  if (normalize_input(next) != next) return std::unexpected(Error::TextMismatch);
  if (!is_valid_input(next)) return std::unexpected(Error::ValidationRejected);
  if (inline_tokens) {
    const InlineTokenSpan* same = inline_tokens->starting_at(widened.start);
    if (same && same->end == widened.end && same->token == token) return {};
  }

  pending_token = token;
  history.break_transaction_coalescing();
  history.next_edit_kind = EditKind::NoMerge;
  replacing_token = true;
  // Inserted by the program: a token's text is never taken for a typed bracket or closer.
  const bool was_programmatic = std::exchange(programmatic_edit, true);
  const ByteRange units = range_to_utf16(widened);
  with_edits_allowed(Utf16Range{units.start, units.end}, token.text.view(), window, cx);
  programmatic_edit = was_programmatic;
  replacing_token = false;
  pending_token.reset();
  return {};
}

template <class M>
std::expected<void, InlineTokenError> InputBaseState<M>::replace_range_with_token(ByteRange range, InlineToken token,
                                                                                  zoda::Window& window, Context& cx)
  requires(!std::is_same_v<M, EditorMode>)
{
  return replace_token(range, std::move(token), window, cx);
}

template <class M>
std::expected<void, InlineTokenError> InputBaseState<M>::replace_with_token(InlineToken token, zoda::Window& window,
                                                                            Context& cx)
  requires(!std::is_same_v<M, EditorMode>)
{
  return replace_token(selections.all().front().range(), std::move(token), window, cx);
}

template <class M>
InputContent InputBaseState<M>::content() const
  requires(!std::is_same_v<M, EditorMode>)
{
  InputContent out = InputContent::from(text.to_string());
  if (inline_tokens) out.tokens.assign(inline_tokens->spans().begin(), inline_tokens->spans().end());
  return out;
}

template <class M>
void InputBaseState<M>::record_token_press(size_t token_start, PixelPoint position) {
  token_press = TokenPress{token_start, text_version, position};
}

template <class M>
std::optional<TokenRelease> InputBaseState<M>::activate_token_on_release(size_t token_start,
                                                                         zoda::Modifiers modifiers,
                                                                         zoda::Window& window, Context& cx) {
  const std::optional<TokenPress> press = std::exchange(token_press, std::nullopt);
  if (!press || press->token_start != token_start || press->text_version != text_version) return std::nullopt;
  // Shift extends the selection and Ctrl (the command modifier here) adds to it: no activation.
  if (modifiers.shift || modifiers.control) return std::nullopt;
  const InlineTokenSpan* found = inline_tokens ? inline_tokens->starting_at(token_start) : nullptr;
  if (!found) return std::nullopt;
  TokenRelease release{*found, std::nullopt};
  set_selected_range(release.span.range(), window, cx);
  release.bounds = token_bounds(release.span);
  return release;
}

}  // namespace dedo_rive::input
