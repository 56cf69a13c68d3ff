// Copy, Cut and Paste. Included by commands.cpp only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/base/commands.h"
#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/async/oneshot.h"
#include "zoda/platform/platform.h"

namespace dedo_rive::input::commands_detail {

// The selected texts in text order, one line each; none when only carets are placed or the
// field is masked.
template <class M>
std::optional<std::string> copied_text(const InputBaseState<M>& s) {
  if (s.masked) return std::nullopt;
  std::vector<std::string> parts = s.selected_texts();
  if (parts.empty()) return std::nullopt;
  size_t size = parts.size() - 1;
  for (const std::string& p : parts) size += p.size();
  std::string joined;
  joined.reserve(size);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined += parts[i];
  }
  return joined;
}

template <class M>
bool copy_selections(const InputBaseState<M>& s, zoda::App& app) {
  std::optional<std::string> text = copied_text(s);
  if (!text) return false;
  app.write_to_clipboard(zoda::platform::ClipboardItem::new_string(std::move(*text)));
  return true;
}

// A paste whose read finishes later applies only to the field as the command left it: still
// editable and focused, with the same text and the same selections.
template <class M>
void finish_paste(InputBaseState<M>& s, zoda::platform::ClipboardItem item, const std::vector<Selection>& selections,
                  uint64_t text_version, zoda::Window& window, typename InputBaseState<M>::Context& cx) {
  if (s.disabled || s.read_only) return;
  if (window.focused_id() != std::optional<zoda::FocusId>(s.focus_handle.id())) return;
  if (s.text_version != text_version) return;
  if (!std::ranges::equal(s.selections.all(), selections)) return;
  s.insert_clipboard(std::move(item), window, cx);
}

// The task of an asynchronous paste (its state lives in its parameters, kept by the coroutine).
template <class M>
zoda::Async<void> paste_when_read(zoda::WeakEntity<InputBaseState<M>> self, zoda::AsyncWindowContext cx,
                                  zoda::oneshot::Receiver<zoda::platform::ClipboardRead> read,
                                  std::vector<Selection> selections, uint64_t text_version) {
  std::optional<zoda::platform::ClipboardRead> result = co_await read;
  if (!result) co_return;
  if (!*result) {
    MIRVO_WARN("dedo_rive::input::state", "failed to read the clipboard for paste: {}", result->error().to_string());
    co_return;
  }
  if (!**result) co_return;
  zoda::platform::ClipboardItem item = std::move(***result);
  // A field or window gone meanwhile drops the content.
  (void)self.update_in(cx, [&](InputBaseState<M>& state, zoda::Window& window,
                               typename InputBaseState<M>::Context& scx) {
    finish_paste(state, std::move(item), selections, text_version, window, scx);
  });
}

}  // namespace dedo_rive::input::commands_detail

namespace dedo_rive::input {

template <class M>
void Commands<M>::offer_primary(const State& s, zoda::App& app) {
  if (std::optional<std::string> text = commands_detail::copied_text(s))
    app.write_to_primary(zoda::platform::ClipboardItem::new_string(std::move(*text)));
}

template <class M>
void Commands<M>::run(State& s, const state::Copy&, Window&, Cx& cx) {
  (void)commands_detail::copy_selections(s, cx.app());
}

template <class M>
void Commands<M>::run(State& s, const state::Cut&, Window& window, Cx& cx) {
  if (!commands_detail::copy_selections(s, cx.app())) return;
  s.history.next_edit_kind = EditKind::NoMerge;
  s.replace_text_in_range_silent(std::nullopt, "", window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::Paste&, Window& window, Cx& cx) {
  if (s.disabled || s.read_only) return;
  if (std::optional<zoda::platform::ClipboardItem> item = cx.app().read_from_clipboard_without_waiting()) {
    s.insert_clipboard(std::move(*item), window, cx);
    return;
  }
  // The clipboard belongs to another program: its content arrives later, and applies only if the
  // field has not changed meanwhile.
  zoda::oneshot::Receiver<zoda::platform::ClipboardRead> read = cx.app().read_from_clipboard_async();
  std::vector<Selection> selections(s.selections.all().begin(), s.selections.all().end());
  const uint64_t version = s.text_version;
  cx.spawn_in(window, [read = std::move(read), selections = std::move(selections), version](
                          zoda::WeakEntity<State> self, zoda::AsyncWindowContext acx) mutable {
      return commands_detail::paste_when_read<M>(std::move(self), std::move(acx), std::move(read),
                                                 std::move(selections), version);
    }).detach();
}

}  // namespace dedo_rive::input
