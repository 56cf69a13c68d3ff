// The state entity behind a rich text view: the source text, the document shown, the pipeline
// that turns text updates into documents, the block list's state and the per-view selection flags
// the painted pieces read.
//
// Every change of the text gets a revision. A full replacement of at most 4,096 bytes is parsed at
// once on the UI thread; every update also goes to the view's background parser, which merges
// queued appends (up to 64 at a time), parses and sends the result back. The UI thread applies a
// result only when it is newer than the last applied one and not older than the last full
// replacement, so the newest replacement always wins. A Markdown text that only grows becomes an
// append, and an append re-parses only the last block and the new tail.
//
//   auto view = app.new_entity<TextViewState>([&](Context<TextViewState>& cx) {
//     return TextViewState(/*is_html=*/false, "# Title", cx);
//   });
//   view.update(app, [&](TextViewState& s, Context<TextViewState>& cx) { s.set_text(reply, cx); });
//
// UI thread only, but for the background parser, which owns its own copy of the last document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/auto_scroll/auto_scroll.h"
#include "kit/base/text/document.h"
#include "kit/base/text/range_highlight.h"
#include "kit/base/text/selection_adapter.h"
#include "kit/base/text/stream_fade.h"
#include "zoda/async/channel.h"
#include "zoda/async/task.h"
#include "zoda/elements/list.h"
#include "zoda/style/style.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::text::state {

using document::NodeContext;
using document::ParsedDocument;
using markdown_ext::MarkdownExtensions;
using range_highlight::PendingReveal;
using range_highlight::RangeHighlightFrame;
using stream_fade::StreamFadeTracker;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::SharedString;

// A full replacement up to this many bytes is parsed at once on the UI thread.
inline constexpr size_t kInlineParseLimit = 4096;
// The background parser merges at most this many queued updates into one parse.
inline constexpr size_t kMaxMergedUpdates = 64;
// Pixels of blocks rendered above and below the visible ones.
inline constexpr float kListOverdraw = 1000;

// One parsed document of a view and the context it renders with.
struct ParsedContent {
  ParsedDocument document;
  NodeContext context;
  // Bytes the parser read to make it: the whole text, or the last block and the tail of an append.
  size_t parsed_bytes = 0;
};

// One queued update.
struct UpdateOptions {
  std::string text;  // the whole new text, or only the appended tail
  std::shared_ptr<const MarkdownExtensions> extensions;
  uint64_t revision = 0;
  bool append = false;
  // Absent for an append; for a full replacement, whether it is longer than 4,096 bytes.
  std::optional<bool> large;
};

// One result of the background parser.
struct ParsedUpdate {
  std::expected<ParsedContent, SharedString> result;
  uint64_t revision = 0;
  bool reset = false;          // the merged update starts with a full replacement
  bool incremental = false;    // it starts with an append, or is a small replacement with appends
  bool parsed_inline = false;  // a small replacement alone, already parsed on the UI thread
};

// The last double or triple click selection, relative to the content origin and, in a scrollable
// view, the list's scroll offset.
struct MultiClickSelection {
  std::optional<Bounds<Pixels>> line_bounds;
  Point<Pixels> point;
  uint32_t granularity = 0;  // 0 word, 1 the clicked block's whole text, 2 line
};

// One laid-out run of equal lines, pushed by the pieces during prepaint.
struct LineSpan {
  Pixels top;
  Pixels bottom;
  Pixels line_height;
};

struct LineSpans {
  std::mutex mutex;
  std::vector<LineSpan> spans;
};

// A request to bring a position into view, with when it was made and, until its leaf is known,
// the top-level block to scroll to.
struct ViewReveal {
  PendingReveal reveal;
  zoda::Instant requested_at;
  std::optional<size_t> block_ix;
};

// Emitted after each result is applied (parsed on the UI thread or in the background).
struct ContentApplied {
  uint64_t revision = 0;
  size_t blocks = 0;
  bool incremental = false;
  size_t parsed_bytes = 0;
};

using CodeBlockActions = decltype(NodeContext::code_block_actions);
using CodeHighlighter = decltype(NodeContext::code_highlighter);
using RenderHook = decltype(NodeContext::render_hook);
using ImageSourceFn = decltype(NodeContext::image_source);
using LinkClickFn = decltype(NodeContext::on_link_click);

// The document `update` makes of `base`: a replacement parses the update's text alone; an append
// parses the last block of `base` from the start of its line together with the tail, knowing the
// link definitions and footnotes `base` has, and puts the result in place of that block.
std::expected<ParsedContent, SharedString> parse_content(bool is_html, ParsedContent base,
                                                         const UpdateOptions& update);

struct TextViewState : zoda::EventEmitter<ContentApplied> {
  TextViewState(bool is_html, std::string_view text, zoda::Context<TextViewState>& cx);
  TextViewState(TextViewState&&) noexcept = default;
  TextViewState& operator=(TextViewState&&) noexcept = default;

  // Replaces the source: a Markdown text that only grows becomes an append, anything else a
  // full replacement; the same text does nothing.
  void set_text(std::string_view text, zoda::Context<TextViewState>& cx);
  // Issues an update of the whole text or of an appended tail.
  void increment_update(std::string_view text, bool append, zoda::Context<TextViewState>& cx);
  // Carries range highlights and a pending reveal over a content change.
  void reconcile_range_highlights(const ParsedContent& next, uint64_t next_revision, bool incremental);

  void select_all(zoda::Context<TextViewState>& cx);
  // Drops the view's own selection state and its participant's local selection.
  void reset_selection_and_adapter(zoda::App& app);
  // The view's side of a clear: flags, multi-click, auto-scroll and the blocks' selections.
  void clear_selection_state();
  void set_multi_click_selection(uint32_t granularity, std::string text, Pixels x, Pixels y,
                                 zoda::Context<TextViewState>& cx);
  void set_multi_click_line(Bounds<Pixels> line_bounds, zoda::Context<TextViewState>& cx);
  // What copying gives for the top-level blocks in `range` (inclusive), or for the paragraphs'
  // own selections without a range.
  std::string selected_text_in(std::optional<document::BlockRange> range) const;
  // The top-level block under `y` (window pixels) in a scrollable view.
  std::optional<size_t> block_ix_at(Pixels y) const;

  // Applies one result of the background parser; stale results change nothing.
  void apply_parsed_update(ParsedUpdate update, zoda::Context<TextViewState>& cx);
  // Whether a result of `revision` would be dropped.
  bool is_stale(uint64_t revision, bool parsed_inline) const;

  const ParsedDocument& document() const { return content.document; }
  zoda::AnyElement render(zoda::Window& window, zoda::Context<TextViewState>& cx);

  // ---- copied from the element every frame
  std::optional<size_t> max_lines;  // absent when the view is scrollable
  std::shared_ptr<const style::TextViewStyle> style;
  std::shared_ptr<const MarkdownExtensions> extensions;
  CodeBlockActions code_block_actions;
  CodeHighlighter code_highlighter;
  RenderHook render_hook;
  ImageSourceFn image_source;
  LinkClickFn on_link_click;
  bool selectable = false;
  bool copy_as_markdown = false;
  bool scrollable = false;

  // ---- selection
  TextViewSelectionAdapter selection_adapter;
  std::optional<MultiClickSelection> multi_click;
  std::optional<std::string> multi_click_text;
  AutoScroll auto_scroll;
  bool selection_active = false;  // a window selection drag is in progress in the view
  bool selection_frozen = false;  // pieces keep their last selected ranges
  bool all_selected = false;
  bool runs_stale = false;  // painted runs to register again without clearing the selection

  // ---- content and pipeline
  std::string text;
  ParsedContent content;
  std::optional<SharedString> parse_error;  // shown instead of the document while present
  std::optional<SharedString> last_view_text;
  zoda::async::channel::Sender<UpdateOptions> update_tx;
  std::optional<zoda::Task<void>> apply_task;  // applies the parser's results on the UI thread
  std::optional<zoda::Task<void>> parse_task;  // the background parser
  std::optional<zoda::Task<void>> fade_tick_task;
  uint64_t revision = 0;          // of the newest issued update
  uint64_t applied_revision = 0;  // of the content shown
  uint64_t reset_revision = 0;    // of the last full replacement
  uint64_t generation = 0;        // full replacements issued
  bool is_html = false;
  bool truncated = false;

  // ---- layout and motion
  zoda::FocusHandle focus_handle;
  zoda::ListState list_state;
  std::shared_ptr<LineSpans> line_spans = std::make_shared<LineSpans>();
  Bounds<Pixels> bounds;  // of the rendered content, from the last prepaint
  std::optional<std::pair<zoda::TextStyle, Pixels>> text_style_key;
  StreamFadeTracker fade;
  std::optional<ViewReveal> pending_reveal;
  std::shared_ptr<const RangeHighlightFrame> range_highlights;
};

}  // namespace dedo_rive::text::state

namespace dedo_rive::text {
using state::ParsedContent;
using state::TextViewState;
}  // namespace dedo_rive::text
