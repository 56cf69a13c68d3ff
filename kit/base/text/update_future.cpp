#include "kit/base/text/update_future.h"

#include <algorithm>
#include <coroutine>
#include <optional>
#include <string>
#include <utility>

#include "kit/base/text/format/html.h"
#include "kit/base/text/format/markdown.h"

namespace dedo_rive::text::state {

namespace {

// Where the line holding byte `at` starts.
size_t line_start(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') --at;
  return at;
}

// The index of the block whose source range starts last; none without such a block. The parser
// gives top-level blocks in source order, so it is the last one that has a range.
std::optional<size_t> last_started_block(const document::BlockList& blocks) {
  for (size_t i = blocks.size(); i-- > 0;) {
    if (blocks[i].span()) return i;
  }
  return std::nullopt;
}

// Whether a blank line lies between two blocks: the lines strictly inside `gap` (the first and
// the last piece belong to the blocks' own lines) holding only spaces and tabs.
bool has_blank_line(std::string_view gap) {
  size_t line = gap.find('\n');
  while (line != std::string_view::npos) {
    size_t next = gap.find('\n', line + 1);
    if (next == std::string_view::npos) return false;
    std::string_view inner = gap.substr(line + 1, next - line - 1);
    if (inner.find_first_not_of(" \t\r") == std::string_view::npos) return true;
    line = next;
  }
  return false;
}

// Where a block's text ends: its range's end, or further when a last nested block reaches
// further (an open fence in a list item runs on past the item).
std::optional<size_t> extent_end(const node::BlockNode& block) {
  std::optional<size_t> end;
  for (const node::BlockNode* b = &block; b;) {
    if (markdown_ext::Span span = b->span()) end = std::max(end.value_or(0), span->end);
    const node::Blocks* children = b->children();
    b = children && !children->empty() ? &children->back() : nullptr;
  }
  return end;
}

// Whether lines after a blank line can still join `block`: the next item of a list, the next
// lines of indented code, the next paragraph of a footnote.
bool continues_past_blank_lines(std::string_view source, const node::BlockNode& block) {
  if (block.get<node::BlockNode::List>()) return true;
  markdown_ext::Span span = block.span();
  if (!span) return false;
  std::string_view written = source.substr(line_start(source, span->start));
  written.remove_prefix(std::min(written.size(), written.find_first_not_of(" \t")));
  if (block.get<node::CodeBlock>()) return !written.starts_with("```") && !written.starts_with("~~~");
  return written.starts_with("[^");
}

// Where an append's parse starts: the line of the last block, moved back over every block right
// before it that the text after can still turn into part of it: one with no blank line between
// (a row of a table, say, reads as a paragraph until its first cell arrives), one whose range
// runs into it, and one that continues past blank lines.
std::pair<size_t, size_t> reparse_start(std::string_view source, const document::BlockList& blocks, size_t last) {
  size_t from = line_start(source, blocks[last].span()->start);
  while (last > 0) {
    const node::BlockNode& before = blocks[last - 1];
    markdown_ext::Span previous = before.span();
    std::optional<size_t> end = extent_end(before);
    if (!previous || !end) break;
    // A block that runs into the next one's line depends on what follows too.
    if (*end <= from && has_blank_line(source.substr(*end, from - *end)) &&
        !continues_past_blank_lines(source, before)) {
      break;
    }
    --last;
    from = line_start(source, previous->start);
  }
  return {last, from};
}

}  // namespace

std::expected<ParsedContent, SharedString> parse_content(bool is_html, ParsedContent base,
                                                         const UpdateOptions& update) {
  NodeContext cx;
  if (update.extensions) cx.extensions = update.extensions;
  std::string_view old_source = base.document.source.view();
  std::string appended;  // the text parsed for an append
  std::string_view text = update.text;
  size_t kept_blocks = base.document.blocks->size();
  if (update.append) {
    // The last block is parsed again from the start of its line (an indented code block's range
    // starts after its indent), with the tail and the definitions before it.
    cx.link_definitions = base.context.link_definitions;
    cx.footnote_labels = base.context.footnote_labels;
    std::optional<size_t> last = last_started_block(*base.document.blocks);
    // Blocks without a range come last whatever made them: only a parse of everything makes
    // them again in their place.
    if (last && *last + 1 < base.document.blocks->size()) last.reset();
    if (last) {
      auto [first_block, from] = reparse_start(old_source, *base.document.blocks, *last);
      kept_blocks = first_block;
      cx.source_offset = from;
      appended.reserve(old_source.size() - from + update.text.size());
      appended.append(old_source.substr(from));
    } else {
      // Nothing but blank text so far, or blocks without a range: all of it again (the tail's
      // first line keeps the columns it has in the whole).
      kept_blocks = 0;
      appended.append(old_source);
    }
    appended.append(update.text);
    text = appended;
  }

  std::expected<ParsedDocument, SharedString> parsed =
      is_html ? format::html::parse(text)
              : update.append ? format::markdown::parse_after(text, cx) : format::markdown::parse(text, cx);
  if (!parsed) return std::unexpected(std::move(parsed.error()));

  if (update.append) {
    // Both share what they keep with the base: the source's buffer and the earlier blocks.
    base.document = ParsedDocument(base.document.source.appended(update.text),
                                   base.document.blocks->prefix_and(kept_blocks, *parsed->blocks));
  } else {
    base.document = std::move(*parsed);
  }
  base.context.link_definitions = std::move(cx.link_definitions);
  base.context.footnote_labels = std::move(cx.footnote_labels);
  base.parsed_bytes = text.size();
  return base;
}

}  // namespace dedo_rive::text::state

namespace dedo_rive::text::update_future {

void merge_update(UpdateOptions& merged, UpdateOptions next) {
  if (!next.append) {
    merged = std::move(next);
    return;
  }
  merged.text.append(next.text);
  merged.revision = next.revision;
  if (!(merged.large && *merged.large)) merged.large.reset();
}

zoda::Async<void> run(UpdateFuture future) {
  for (;;) {
    std::optional<UpdateOptions> first = co_await future.updates.recv();
    if (!first) co_return;
    UpdateOptions merged = std::move(*first);
    size_t taken = 1;
    while (taken < state::kMaxMergedUpdates) {
      std::optional<UpdateOptions> next = future.updates.try_recv();
      if (!next) break;
      merge_update(merged, std::move(*next));
      ++taken;
    }

    if (merged.append && !future.failed_tail.empty()) {
      merged.text.insert(0, future.failed_tail);
      if (future.failed_replacement) {
        merged.append = false;
        merged.large = true;
      }
    }
    future.failed_tail.clear();

    ParsedUpdate out;
    out.result = state::parse_content(future.is_html, future.base, merged);
    if (out.result) {
      future.base = *out.result;
      future.failed_replacement = false;
    } else {
      future.failed_replacement = !merged.append || future.failed_replacement;
      future.failed_tail = std::move(merged.text);
    }
    out.revision = merged.revision;
    out.reset = !merged.append;
    out.incremental = !merged.large.has_value();
    out.parsed_inline = merged.large.has_value() && !*merged.large;
    (void)future.results.send(std::move(out));

    if (taken == state::kMaxMergedUpdates) co_await zoda::task::YieldNow{};
  }
}

}  // namespace dedo_rive::text::update_future
