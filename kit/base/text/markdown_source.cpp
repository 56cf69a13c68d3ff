/*
 * Writes paragraphs, lists and table cells back as Markdown. Text pieces are gathered as segments
 * tagged with single-attribute marks, and finish() nests the delimiters around neighbouring
 * segments that share a mark. Paragraph::selected_source cuts its nodes into text runs at every
 * image or custom node and has emit_run write the selected part of each. An image has no selection
 * of its own, so its Markdown waits in `pending` until the text around it shows whether it is
 * covered. Lists collect the selected Markdown of their items and indent it line by line.
 */
#include "kit/base/text/markdown_source.h"

#include <algorithm>
#include <limits>

#include "zoda/base/utf8.h"

namespace {

// Pending image Markdown is written as one piece, nothing between the images.
std::string joined(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& p : pieces) out += p;
  return out;
}

}  // namespace

namespace dedo_rive::text::markdown_source {

namespace {

using zoda::IndexRange;

// Where an attribute goes in a segment's mark list: the order `push_marked` splits a mark in.
int attribute_rank(const TextMark& m) {
  if (m.link) return 0;
  if (m.highlight) return 1;
  if (m.underline) return 2;
  if (m.strikethrough) return 3;
  if (m.bold) return 4;
  if (m.italic) return 5;
  return 6;
}

// Appends one mark per attribute of `mark` that `out` does not hold yet.
void split_attributes(const TextMark& mark, std::vector<TextMark>& out) {
  // Overlapping marks may repeat an attribute. Without this check, text under two bold marks would
  // get two pairs of asterisks.
  auto add = [&out](TextMark single) {
    if (std::find(out.begin(), out.end(), single) == out.end()) out.push_back(std::move(single));
  };
  if (mark.link) add(TextMark{.link = mark.link});
  if (mark.highlight) add(TextMark{.highlight = mark.highlight});
  if (mark.underline) add(TextMark{.underline = true});
  if (mark.strikethrough) add(TextMark{.strikethrough = true});
  if (mark.bold) add(TextMark{.bold = true});
  if (mark.italic) add(TextMark{.italic = true});
  if (mark.code) add(TextMark{.code = true});
}

// Writes one attribute, the first that matches, so `m` must be a mark made by split_attributes; a
// mark with several attributes would lose the others.
std::string wrapped(const TextMark& m, std::string inner) {
  if (m.code) return "`" + inner + "`";
  if (m.italic) return "*" + inner + "*";
  if (m.bold) return "**" + inner + "**";
  if (m.strikethrough) return "~~" + inner + "~~";
  if (m.underline) return "<u>" + inner + "</u>";
  if (m.highlight) return "==" + inner + "==";
  if (m.link) {
    std::string out = "[" + inner + "](";
    out += m.link->url.view();
    if (m.link->title) {
      out += " \"";
      out += m.link->title->view();
      out += '"';
    }
    out += ')';
    return out;
  }
  return inner;
}

// A segment while it is being written. `text` views the string in the segment, but `marks` is a
// copy, as write_segments removes marks when it has used them; finish() can therefore be const and
// be called again.
struct Work {
  std::string_view text;
  std::vector<TextMark> marks;
};

bool holds(const Work& w, const TextMark& m) { return std::find(w.marks.begin(), w.marks.end(), m) != w.marks.end(); }

// Consecutive segments sharing a mark share its delimiters: the mark with the longest run is
// written around that run, the run's inner marks nesting inside it.
void write_segments(std::span<Work> segments, std::string& out) {
  size_t i = 0;
  while (i < segments.size()) {
    Work& first = segments[i];
    if (first.marks.empty()) {
      out += first.text;
      ++i;
      continue;
    }
    size_t best = 0;
    size_t best_len = 0;
    for (size_t k = 0; k < first.marks.size(); ++k) {
      // Starts at 1 because the first segment holds its own mark. A run is thus at least one
      // segment long and the outer loop moves on each time.
      size_t len = 1;
      while (i + len < segments.size() && holds(segments[i + len], first.marks[k])) ++len;
      // On a tie the earlier mark wins and becomes the outer one. In the order push_text and
      // push_marked give, a link over bold text of the same length comes out as [**a**](url).
      if (len > best_len) {
        best = k;
        best_len = len;
      }
    }
    // Copied, not referenced, because the erase below removes this very element from the list.
    TextMark chosen = first.marks[best];
    std::span<Work> run = segments.subspan(i, best_len);
    // Each level takes one mark off every segment of the run, so the recursion ends. For a (bold),
    // b (bold, italic), c (bold), the bold run covers all three; the inner call writes a*b*c, and
    // the result is **a*b*c**.
    for (Work& w : run) std::erase(w.marks, chosen);
    std::string inner;
    write_segments(run, inner);
    if (!inner.empty()) out += wrapped(chosen, std::move(inner));
    i += best_len;
  }
}

bool on_boundaries(std::string_view text, IndexRange r) {
  return zoda::utf8::is_char_boundary(text, r.start) && zoda::utf8::is_char_boundary(text, r.end);
}

}  // namespace

void MarkdownSource::push_segment(std::string_view text, std::vector<TextMark> marks) {
  // Keeps empty segments out, so empty() tells whether any text has been written;
  // Paragraph::selected_source relies on that for trailing images.
  if (text.empty()) return;
  segments_.push_back(Segment{std::string(text), std::move(marks)});
}

void MarkdownSource::push_marked(std::string_view text, const TextMark& mark) {
  if (text.empty()) return;
  std::vector<TextMark> marks;
  split_attributes(mark, marks);
  push_segment(text, std::move(marks));
}

void MarkdownSource::push_text(std::string_view text, std::span<const MarkedRange> marks, size_t from, size_t to) {
  to = std::min(to, text.size());
  if (from >= to) return;
  // Marks may overlap (an enclosing mark over a node whose own marks leave gaps), so the part is
  // cut at every mark end inside it and each piece carries every mark covering it.
  std::vector<const MarkedRange*> usable;
  std::vector<size_t> cuts{from, to};
  for (const MarkedRange& m : marks) {
    IndexRange r = m.first;
    size_t start = std::max(r.start, from);
    size_t end = std::min(r.end, to);
    // The first test drops marks that don't touch the part. The size test must come before the
    // boundary test, which looks into the text at both ends of the mark.
    if (start >= end || r.end > text.size() || !on_boundaries(text, r)) continue;
    usable.push_back(&m);
    cuts.push_back(start);
    cuts.push_back(end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Example: "abcdef" from 1 to 5, with bold on [0, 3) and italic on [2, 6). The cuts become 1, 2,
  // 3, 5, giving "b" in bold, "c" in both and "de" in italic.
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    size_t a = cuts[k];
    size_t b = cuts[k + 1];
    std::vector<TextMark> attributes;
    for (const MarkedRange* m : usable) {
      // Since the part is cut at every usable mark's ends, a piece lies either wholly inside a
      // mark or wholly outside it; no partial overlap is left to handle.
      if (m->first.start <= a && b <= m->first.end) split_attributes(m->second, attributes);
    }
    // Marks are collected in the order they come, so bold listed before a link would otherwise
    // stay outside it. Neighbouring pieces need one common order for their delimiters to nest
    // alike.
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const TextMark& x, const TextMark& y) { return attribute_rank(x) < attribute_rank(y); });
    push_segment(text.substr(a, b - a), std::move(attributes));
  }
}

// The object is written whole, so the ranges of its marks are ignored. Flags add up, while for
// highlight and link the last mark that has one wins.
void MarkdownSource::push_object(const InlineNode& node) {
  if (!node.custom) return;
  TextMark merged;
  for (const auto& [range, m] : node.marks) {
    merged.bold |= m.bold;
    merged.italic |= m.italic;
    merged.strikethrough |= m.strikethrough;
    merged.underline |= m.underline;
    merged.code |= m.code;
    if (m.highlight) merged.highlight = m.highlight;
    if (m.link) merged.link = m.link;
  }
  push_marked(node.custom->to_markdown().view(), merged);
}

std::string MarkdownSource::finish() const {
  std::vector<Work> work;
  work.reserve(segments_.size());
  size_t bytes = 0;
  for (const Segment& s : segments_) {
    work.push_back(Work{s.text, s.marks});
    bytes += s.text.size();
  }
  std::string out;
  out.reserve(bytes);
  write_segments(work, out);
  return out;
}

std::string image_markdown(const ImageNode& image) {
  std::string out = "![";
  if (image.alt) out += image.alt->view();
  out += "](";
  out += image.url.text.view();
  if (image.title) {
    out += " \"";
    out += image.title->view();
    out += '"';
  }
  out += ')';
  return out;
}

// The selection counts bytes of the whole run, so it is clipped to each node and shifted by the
// node's offset. With "ab" at 0, "cde" at 2 and the selection [1, 4), it writes [1, 2) of the
// first node, "b", and [0, 2) of the second, "cd".
EmittedRun emit_run(const InlineState& state, std::span<const RunNode> run, std::vector<std::string>& pending,
                    MarkdownSource& out) {
  std::optional<IndexRange> selection = state.selected_range();
  if (!selection) return {};
  // Both flags describe the selection even when no text falls inside it, so a caller must look at
  // `wrote` as well.
  EmittedRun result{.from_start = selection->start == 0, .reaches_end = selection->end >= state.text.size()};
  for (const RunNode& piece : run) {
    size_t node_start = piece.offset;
    size_t node_end = node_start + piece.node->text.size();
    size_t start = std::max(selection->start, node_start);
    size_t end = std::min(selection->end, node_end);
    if (start >= end) continue;
    if (!result.wrote) {
      if (result.from_start) out.push_marked(joined(pending), TextMark{});
      // Emptied even when not written: if the selection starts inside this run, the images before
      // the run lie outside it.
      pending.clear();
      result.wrote = true;
    }
    out.push_text(piece.node->text.view(), piece.node->marks, start - node_start, end - node_start);
  }
  return result;
}

std::string list_selected_source(std::span<const BlockNode> items, bool ordered, std::optional<uint32_t> start,
                                 std::string_view indent) {
  using node::TextMode;
  std::string out;
  size_t index = 0;
  for (const BlockNode& block : items) {
    const auto* item = block.get<BlockNode::ListItem>();
    if (!item) continue;
    std::string marker = "- ";
    if (ordered) {
      constexpr uint64_t max = std::numeric_limits<uint32_t>::max();
      // `index` is capped before the addition, so the 64-bit sum can't wrap; the outer cap then
      // holds the number at the 32-bit maximum.
      uint64_t number = std::min<uint64_t>(uint64_t(start.value_or(1)) + std::min<uint64_t>(index, max), max);
      marker = std::to_string(number) + ". ";
    }
    // Advances for items with nothing selected too, so selecting just the third item of a list
    // that starts at 1 gives "3. " and not "1. ".
    ++index;
    std::string_view task = !item->checked ? "" : *item->checked ? "[x] " : "[ ] ";
    std::string continuation(indent);
    // Later lines align with the text after the marker: 2 spaces for "- ", 4 for "10. ". The task
    // box isn't counted, so "- [x] " also gives 2.
    continuation.append(marker.size(), ' ');

    std::string content;
    std::string nested;
    for (const BlockNode& child : item->children) {
      if (const auto* list = child.get<BlockNode::List>()) {
        // Kept apart from `content`, so nested lists follow all of the item's own text, and their
        // lines, already indented, aren't indented a second time.
        nested += list_selected_source(list->children, list->ordered, list->start, continuation);
      } else {
        child.append_text_by_kind(TextMode::SelectedMarkdown, content);
      }
    }
    while (!content.empty() && content.back() == '\n') content.pop_back();

    if (content.empty()) {
      // An item without selected text still writes its marker when a nested item is selected, so
      // the nested lines keep a parent. The task box then loses its trailing blank.
      if (nested.empty()) continue;
      out += indent;
      out += marker;
      if (!task.empty()) out += task.substr(0, task.size() - 1);
      out += '\n';
      out += nested;
      continue;
    }
    std::string_view rest = content;
    bool first_line = true;
    while (true) {
      size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      // A carriage return is dropped only where it ends a line before a line feed. The content
      // "a\n\nb" under "- " becomes "- a", a line of two spaces, and "  b".
      if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (first_line) {
        out += indent;
        out += marker;
        out += task;
        first_line = false;
      } else {
        out += continuation;
      }
      out += line;
      out += '\n';
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    out += nested;
  }
  return out;
}

std::string table_cell_markdown(const Paragraph& cell) {
  std::string markdown = cell.to_markdown();
  // The trim also removes the two line feeds that to_markdown() ends with, which would otherwise
  // turn into spaces. The result views `markdown`, so that string must stay alive through the
  // loop.
  std::string_view trimmed = zoda::utf8::trim_white_space(markdown);
  std::string out;
  out.reserve(trimmed.size());
  // Going byte by byte is sound for UTF-8, as the bytes of "|" and the line feed don't occur
  // inside longer characters.
  for (char c : trimmed) {
    if (c == '\n') {
      out += ' ';
    } else if (c == '|') {
      out += "\\|";
    } else {
      out += c;
    }
  }
  return out;
}

std::string table_cell_text(const Paragraph& cell) {
  std::string text = cell.text();
  return std::string(zoda::utf8::trim_white_space(text));
}

}  // namespace dedo_rive::text::markdown_source

namespace dedo_rive::text::node {

using markdown_source::emit_run;
using markdown_source::EmittedRun;
using markdown_source::image_markdown;
using markdown_source::RunNode;

std::string Paragraph::selected_source() const {
  MarkdownSource out;
  std::vector<RunNode> run;
  size_t run_len = 0;
  std::vector<std::string> pending;
  // Whether the selection is known to cover the place where the current run starts.
  bool include = true;
  for (const InlineNode& n : nodes) {
    if (n.is_text()) {
      run.push_back(RunNode{&n, run_len});
      run_len += n.text.size();
      continue;
    }
    // The selection of a run is kept in the node that ends it; the run after the last such node
    // uses the paragraph's own `state`.
    EmittedRun emitted = emit_run(n.state.get(), run, pending, out);
    bool run_covered = emitted.wrote && emitted.reaches_end;
    if (n.is_image()) {
      // An image counts as covered if it directly follows a covered place, or if the selection
      // reaches the end of the text before it. With "ab", image, "cd" and the selection from "b"
      // to "c", the image is held back here and written just before "c".
      if ((run_len == 0 && include) || run_covered) {
        pending.push_back(image_markdown(*n.image));
        include = true;
      } else {
        pending.clear();
        include = false;
      }
    } else {
      // A custom node has its own selected flag, so it is written without regard to the runs
      // beside it, and that flag decides whether an image right after it is covered.
      bool selected = n.selected.get();
      if (selected) {
        if (run_len == 0 || run_covered) out.push_marked(joined(pending), TextMark{});
        out.push_object(n);
      }
      pending.clear();
      include = selected;
    }
    // Offsets in RunNode count from the start of a run, so the length must start again at zero
    // along with the list.
    run.clear();
    run_len = 0;
  }
  EmittedRun last = emit_run(state.get(), run, pending, out);
  // Images at the end have no later text to release them. The test for earlier output is needed
  // because `include` starts out true: a paragraph of images with nothing selected would otherwise
  // write them all.
  if (include && !last.wrote && !out.empty()) out.push_marked(joined(pending), TextMark{});
  return out.finish();
}

std::string Paragraph::to_markdown() const {
  MarkdownSource out;
  for (const InlineNode& n : nodes) {
    if (n.is_custom()) {
      out.push_object(n);
    } else if (n.is_image()) {
      out.push_marked(image_markdown(*n.image), TextMark{});
    } else {
      out.push_text(n.text.view(), n.marks, 0, n.text.size());
    }
  }
  return out.finish() + "\n\n";
}

}  // namespace dedo_rive::text::node
