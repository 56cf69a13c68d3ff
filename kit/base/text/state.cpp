/*
 * Turns each new source text into a numbered revision and gets its document shown by two paths: a
 * short replacement is parsed on the spot, and every update also travels through a channel to a
 * background parser, whose results return through a second channel. Both paths end alike: carry
 * the highlights over, record the fade, swap `content`, emit `ContentApplied`. `applied_revision`
 * and `reset_revision` decide which late results are dropped. The rest keeps the selection flags
 * and the adapter's `local_selection` in step with clicks, clears and new content.
 */
#include "kit/base/text/state.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kit/base/element_ext.h"
#include "kit/base/text/style.h"
#include "kit/base/text/update_future.h"
#include "zoda/app/async_app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"

namespace dedo_rive::text::state {

namespace {

using zoda::AsyncApp;
using zoda::Context;
using zoda::WeakEntity;

// Applies the parser's results until its channel closes or the view is gone.
zoda::Async<void> apply_loop(WeakEntity<TextViewState> view, AsyncApp cx,
                             zoda::async::channel::Receiver<ParsedUpdate> results) {
  // The handle is weak and upgraded anew for each result, so waiting here does not keep the view
  // alive.
  for (;;) {
    std::optional<ParsedUpdate> update = co_await results.recv();
    if (!update) co_return;
    bool released = false;
    cx.update([&](zoda::App& app) {
      std::optional<zoda::Entity<TextViewState>> strong = view.upgrade();
      if (!strong) {
        released = true;
        return;
      }
      // Tested before the lease, so a stale result costs no update of the view.
      if (strong->read(app).is_stale(update->revision, update->parsed_inline)) return;
      strong->update(app, [&](TextViewState& state, Context<TextViewState>& vcx) {
        state.apply_parsed_update(std::move(*update), vcx);
      });
    });
    if (released) co_return;
  }
}

// A block without a span equals nothing, not even another such block, so it counts as changed.
bool same_span(const node::BlockNode& a, const node::BlockNode& b) {
  markdown_ext::Span x = a.span(), y = b.span();
  return x && y && *x == *y;
}

// The pending append marker: an append from `offset` unless an earlier one or a reset waits.
void mark_append(StreamFadeTracker& fade, size_t offset) {
  if (fade.motion.duration <= zoda::Duration{}) return;
  // Two appends at 100 and 130 before the next `record` leave 100, so that one looks at both
  // tails.
  fade.pending_append = std::min(fade.pending_append.value_or(offset), offset);
}

}  // namespace

TextViewState::TextViewState(bool is_html_, std::string_view initial, Context<TextViewState>& cx)
    : style(std::make_shared<const style::TextViewStyle>()),
      extensions(std::make_shared<const MarkdownExtensions>()),
      selection_adapter(cx.weak_entity(), cx.app()),
      text(initial),
      is_html(is_html_),
      focus_handle(cx.app().focus_handle()),
      list_state(zoda::ListState(0, zoda::px(kListOverdraw)).measure_all()) {
  auto [updates_tx, updates_rx] = zoda::async::channel::unbounded<UpdateOptions>();
  auto [results_tx, results_rx] = zoda::async::channel::unbounded<ParsedUpdate>();
  // Must be set before `increment_update` below, which sends the first text through it.
  update_tx = std::move(updates_tx);
  apply_task.emplace(cx.spawn([results = std::move(results_rx)](WeakEntity<TextViewState> self, AsyncApp acx) mutable {
    return apply_loop(std::move(self), std::move(acx), std::move(results));
  }));
  update_future::UpdateFuture parser{ParsedContent{}, std::move(updates_rx), std::move(results_tx), is_html};
  parse_task.emplace(cx.app().background_executor().spawn_with_priority(zoda::platform::Priority::Normal,
                                                                        update_future::run(std::move(parser))));
  increment_update(initial, false, cx);
}

void TextViewState::set_text(std::string_view next, Context<TextViewState>& cx) {
  if (next.size() == text.size() && std::memcmp(next.data(), text.data(), next.size()) == 0) return;
  // Growth is an append only on top of a non-empty Markdown text that did not fail: while
  // `parse_error` is present the whole text is issued again. From "ab" to "abc" the tail is "c"
  // and the fade offset 2.
  const bool grows = !is_html && !parse_error && !text.empty() && next.size() >= text.size() &&
                     std::memcmp(next.data(), text.data(), text.size()) == 0;
  if (grows) {
    std::string_view tail = next.substr(text.size());
    // Runs before `text` grows, because its old size is where the new bytes start.
    mark_append(fade, text.size());
    text.append(tail);
    increment_update(tail, true, cx);
    return;
  }
  if (fade.motion.duration > zoda::Duration{}) fade.pending_append.reset();  // the next record resets
  text.assign(next);
  parse_error.reset();
  increment_update(next, false, cx);
}

void TextViewState::increment_update(std::string_view update_text, bool append, Context<TextViewState>& cx) {
  ++revision;
  std::optional<bool> large;
  if (!append) {
    // From here on a result of an older revision is stale, even one already waiting in the
    // channel.
    reset_revision = revision;
    ++generation;
    // 4,096 bytes give false and are parsed below; 4,097 give true and wait for the background
    // parser.
    large = update_text.size() > kInlineParseLimit;
  }
  UpdateOptions update{std::string(update_text), extensions, revision, append, large};

  const bool small = large && !*large;
  // The update is still sent on afterwards, so the background parser also has the text that later
  // appends build on. Its own result for a small replacement alone comes back marked
  // `parsed_inline` and is dropped.
  if (small) {
    std::expected<ParsedContent, SharedString> parsed = parse_content(is_html, ParsedContent{}, update);
    if (!parsed) {
      // `content` and `applied_revision` keep their old values, so the last good document stays
      // stored behind the error.
      parse_error = parsed.error();
      fade.pending_append.reset();
    } else {
      // This call and `record` compare the old `content` with the new one, so both must come
      // before the move.
      reconcile_range_highlights(*parsed, revision, false);
      fade.record(content.document, parsed->document, cx.app().background_executor().now());
      content = std::move(*parsed);
      parse_error.reset();
      list_state.remeasure_items({0, list_state.item_count()});
      if (!selection_active) reset_selection_and_adapter(cx.app());
      cx.emit(ContentApplied{revision, content.document.blocks->size(), false, content.parsed_bytes});
    }
  }
  (void)update_tx.send(std::move(update));
  // For an append or a long replacement the view stays as it is until the result comes back.
  if (small) cx.notify();
}

bool TextViewState::is_stale(uint64_t result_revision, bool parsed_inline) const {
  // With the last replacement at revision 5 and revision 7 applied, results 4 and 7 are dropped
  // and 8 passes.
  return result_revision < reset_revision || result_revision <= applied_revision || parsed_inline;
}

void TextViewState::apply_parsed_update(ParsedUpdate update, Context<TextViewState>& cx) {
  if (is_stale(update.revision, update.parsed_inline)) return;
  if (!update.result) {
    parse_error = std::move(update.result.error());
    fade.pending_append.reset();
  } else {
    ParsedContent& next = *update.result;
    const bool incremental = update.incremental && !update.reset;
    const size_t n = content.document.blocks->size();
    const size_t m = next.document.blocks->size();
    // The list is patched in place only if the shown blocks already belong to the last replacement
    // and the list counts exactly those blocks. With 3 old and 5 new blocks and equal spans, item
    // 2 is measured again and two items go in at 3; items 0 and 1 keep their measured heights.
    if (incremental && reset_revision <= applied_revision && n > 0 && m > n && list_state.item_count() == n) {
      const document::BlockList& old_blocks = *content.document.blocks;
      const document::BlockList& new_blocks = *next.document.blocks;
      // An append parses the last old block again, so that one is measured again even if its span
      // is unchanged.
      size_t first = n - 1;
      // Blocks the new list took over from the old one have its spans: only the rest is compared.
      for (size_t i = old_blocks.shared_prefix(new_blocks); i + 1 < n; ++i) {
        if (!same_span(old_blocks[i], new_blocks[i])) {
          first = i;
          break;
        }
      }
      list_state.remeasure_items({first, n});
      list_state.splice({n, n}, m - n);
    }
    reconcile_range_highlights(next, update.revision, update.incremental);
    fade.record(content.document, next.document, cx.app().background_executor().now());
    // `record` has used up the marker while newer updates are still on their way. Those can only
    // be appends, since a newer replacement would have made this result stale. If this document
    // covers 100 bytes, the next fade starts at 100.
    if (update.revision < revision) mark_append(fade, next.document.source.size());
    content = std::move(next);
    parse_error.reset();
    runs_stale = update.incremental;
    if (update.reset) list_state.remeasure_items({0, list_state.item_count()});
    cx.emit(ContentApplied{update.revision, content.document.blocks->size(), update.incremental,
                           content.parsed_bytes});
  }
  // This also runs after a failed parse. A drag in progress keeps its selection.
  if (!update.incremental && !selection_active) reset_selection_and_adapter(cx.app());
  cx.notify();
}

void TextViewState::reconcile_range_highlights(const ParsedContent& next, uint64_t next_revision, bool incremental) {
  // Done before the early return, since both callers rely on it to advance `applied_revision` even
  // when there is nothing to remap.
  const uint64_t previous = std::exchange(applied_revision, next_revision);
  if (!range_highlights && !pending_reveal) return;
  // A small replacement merged with appends arrives as incremental too. It extends the shown
  // document only if the replacement itself was applied on the UI thread; had that parse failed,
  // `previous` would be older than `reset_revision`.
  const bool append = incremental && previous >= reset_revision;
  range_highlight::LeafRemap remap = range_highlight::LeafRemap::create(content.document, next.document, append);
  if (range_highlights) {
    std::optional<RangeHighlightFrame> kept = range_highlights->remap(remap);
    range_highlights = kept ? std::make_shared<const RangeHighlightFrame>(std::move(*kept)) : nullptr;
  }
  if (pending_reveal) {
    std::optional<PendingReveal> kept = std::move(pending_reveal->reveal).remap(remap);
    if (kept) pending_reveal->reveal = std::move(*kept);
    else pending_reveal.reset();
  }
}

// ---- selection

void TextViewState::select_all(Context<TextViewState>& cx) {
  multi_click.reset();
  multi_click_text.reset();
  // `selected_text_in` tests this flag first, so the blocks need no selection of their own for a
  // copy.
  all_selected = true;
  selection_active = false;
  auto_scroll.stop();
  selection_adapter.handle().state().update(
      cx.app(), [](SelectableTextState& s, Context<SelectableTextState>&) { s.local_selection = true; });
  cx.notify();
}

void TextViewState::clear_selection_state() {
  selection_frozen = false;
  all_selected = false;
  selection_active = false;
  multi_click.reset();
  multi_click_text.reset();
  auto_scroll.stop();
  for (const node::BlockNode& block : *content.document.blocks) block.clear_selection();
}

void TextViewState::reset_selection_and_adapter(zoda::App& app) {
  clear_selection_state();
  selection_adapter.handle().state().update(
      app, [](SelectableTextState& s, Context<SelectableTextState>&) { s.local_selection = false; });
}

void TextViewState::set_multi_click_selection(uint32_t granularity, std::string selected, Pixels x, Pixels y,
                                              Context<TextViewState>& cx) {
  selection_frozen = false;
  // From window to content coordinates: with the content at y 100, a click at 150 gives 50, and a
  // scroll offset of -40 makes it 90. The point then stays on its text while the list scrolls.
  Point<Pixels> point{x - bounds.origin.x, y - bounds.origin.y};
  if (scrollable) {
    const Point<Pixels> offset = list_state.scroll_px_offset_for_scrollbar();
    point = {point.x - offset.x, point.y - offset.y};
  }
  multi_click = MultiClickSelection{std::nullopt, point, granularity};
  multi_click_text = std::move(selected);
  all_selected = false;
  selection_active = false;
  auto_scroll.stop();
  selection_adapter.handle().state().update(
      cx.app(), [](SelectableTextState& s, Context<SelectableTextState>&) { s.local_selection = true; });
}

void TextViewState::set_multi_click_line(Bounds<Pixels> line_bounds, Context<TextViewState>& cx) {
  const Point<Pixels> centre{line_bounds.origin.x + line_bounds.size.width / 2,
                             line_bounds.origin.y + line_bounds.size.height / 2};
  set_multi_click_selection(2, std::string(), centre.x, centre.y, cx);
  // A present but empty string would be copied as the selection; without one, copying can fall
  // back to the blocks' own selections.
  multi_click_text.reset();
  // Relative like the point: the shift the point got is the centre's minus the point.
  const Point<Pixels> shift{centre.x - multi_click->point.x, centre.y - multi_click->point.y};
  multi_click->line_bounds =
      Bounds<Pixels>{{line_bounds.origin.x - shift.x, line_bounds.origin.y - shift.y}, line_bounds.size};
}

std::optional<size_t> TextViewState::block_ix_at(Pixels y) const {
  if (!scrollable) return std::nullopt;
  const size_t count = list_state.item_count();
  if (count == 0) return std::nullopt;
  // The first item from the scroll top whose bottom lies below `y` wins, so a `y` above the view
  // gives the top item and one past the end gives the last.
  for (size_t i = list_state.logical_scroll_top().item_ix; i < count; ++i) {
    std::optional<Bounds<Pixels>> item = list_state.bounds_for_item(i);
    // An item not laid out yet has no bounds, and the search stops rather than guess a block.
    if (!item) return std::nullopt;
    if (item->origin.y + item->size.height > y) return i;
  }
  return count - 1;
}

}  // namespace dedo_rive::text::state
