#include "kit/base/text/format/markdown.h"

#include <simdutf.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <type_traits>
#include <unordered_set>

#include "kit/base/text/ascii.h"
#include "kit/base/text/format/markdown_html.h"
#include "kit/base/text/format/source_segments.h"
#include "kit/base/text/markdown_ext.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::format::markdown {

using markdown_ast::AlignKind;
using markdown_ast::NodeKind;
using node::IndexRange;
using node::LinkMark;
using zoda::SharedString;

namespace {

// The node's range in the whole source. The library's positions are repaired in places by the
// parser adapter; a range that still comes out inverted counts as none.
Span range_of(std::string_view source, const SyntaxNode& node, size_t source_offset) {
  if (!node.position) return std::nullopt;
  const size_t start = node.position->start.offset, end = node.position->end.offset;
  if (start > end || end > source.size() || !zoda::utf8::is_char_boundary(source, start) ||
      !zoda::utf8::is_char_boundary(source, end)) {
    return std::nullopt;
  }
  return IndexRange{node.position->start.offset + source_offset, node.position->end.offset + source_offset};
}


// The node's source slice, or empty when its offsets are unusable.
std::string_view source_slice(std::string_view source, const SyntaxNode& node) {
  if (!node.position) return {};
  size_t start = node.position->start.offset, end = node.position->end.offset;
  if (start > end || end > source.size() || !zoda::utf8::is_char_boundary(source, start) || !zoda::utf8::is_char_boundary(source, end)) return {};
  return source.substr(start, end - start);
}

// Appends `value` with each line ending (LF, CR LF or CR) as one space.
void append_spaces_for_line_endings(std::string& out, std::string_view value) {
  size_t from = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\n' && value[i] != '\r') continue;
    out.append(value, from, i - from);
    out += ' ';
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    from = i + 1;
  }
  out.append(value, from);
}

MarkdownParseContext parse_context(std::string_view source, const NodeContext& cx) {
  return MarkdownParseContext{source, cx.source_offset};
}

std::optional<MarkdownNode> claim(const std::vector<markdown_ext::NodeParser>& parsers, const SyntaxNode& node,
                                  const MarkdownParseContext& pcx) {
  for (const auto& parser : parsers) {
    if (!parser) continue;
    if (auto claimed = (*parser)(node, pcx)) return claimed;
  }
  return std::nullopt;
}

const markdown_ext::MarkdownExtensions& extensions_of(const NodeContext& cx) {
  static const markdown_ext::MarkdownExtensions kEmpty;
  return cx.extensions ? *cx.extensions : kEmpty;
}

// The group mark merged into a node's whole-text entry: flags OR-ed, colour and link replaced.
void merge_mark_into(TextMark& entry, const TextMark& mark) {
  entry.bold |= mark.bold;
  entry.italic |= mark.italic;
  entry.strikethrough |= mark.strikethrough;
  entry.underline |= mark.underline;
  entry.code |= mark.code;
  if (mark.highlight) entry.highlight = mark.highlight;
  if (mark.link) entry.link = mark.link;
}

std::optional<TextMark> pair_mark(const InlineHtmlTag& tag) {
  TextMark mark;
  const std::string& n = tag.name;
  if (n == "b" || n == "strong") mark.bold = true;
  else if (n == "i" || n == "em") mark.italic = true;
  else if (n == "s" || n == "del" || n == "strike") mark.strikethrough = true;
  else if (n == "u") mark.underline = true;
  else if (n == "mark") {
    mark.highlight = markdown_html::mark_highlight(inline_html_attr(tag.attributes, "color"),
                                                   inline_html_attr(tag.attributes, "style"));
  } else {
    return std::nullopt;
  }
  return mark;
}


// The text, marks and source segments of inline nodes gathered into one node.
struct Run {
  std::string text;
  std::vector<MarkedRange> marks;
  std::vector<SourceSegment> segments;

  void clear() {
    text.clear();
    marks.clear();
    segments.clear();
  }
};

// A run gathered in buffers kept per thread, one per level of nested marks: the node made of it
// gets vectors of their exact size, and the buffers are not grown again for every run. Buffers
// grown past a long paragraph's worth are let go.
class RunBuffer {
 public:
  RunBuffer() : run_(acquire()) {}
  ~RunBuffer() {
    if (run_.text.capacity() > kKeptBytes || run_.segments.capacity() * sizeof(SourceSegment) > kKeptBytes ||
        run_.marks.capacity() * sizeof(MarkedRange) > kKeptBytes) {
      run_ = Run{};
    }
    --depth();
  }
  RunBuffer(const RunBuffer&) = delete;
  RunBuffer& operator=(const RunBuffer&) = delete;
  Run& operator*() const { return run_; }

 private:
  static constexpr size_t kKeptBytes = 64 * 1024;
  static std::deque<Run>& pool() {
    thread_local std::deque<Run> runs;
    return runs;
  }
  static size_t& depth() {
    thread_local size_t level = 0;
    return level;
  }
  static Run& acquire() {
    std::deque<Run>& runs = pool();
    size_t& level = depth();
    if (level == runs.size()) runs.emplace_back();
    Run& run = runs[level++];
    run.clear();
    return run;
  }
  Run& run_;
};

// Appends a text, break or inline code node to `run`; false for other kinds.
bool append_text_piece(std::string_view source, const SyntaxNode& node, size_t offset, Run& run) {
  const size_t shift = run.text.size();
  switch (node.kind) {
    case NodeKind::Text:
      append_spaces_for_line_endings(run.text, node.value);
      source_segments::append_source_segments(run.segments, shift, source, std::string_view(run.text).substr(shift),
                                              range_of(source, node, offset), offset, true);
      return true;
    case NodeKind::Break:
      run.text += '\n';
      source_segments::append_source_segments(run.segments, shift, source, "\n", range_of(source, node, offset), offset,
                                              false);
      return true;
    case NodeKind::InlineCode:
      run.text += node.value;
      run.marks.emplace_back(IndexRange{shift, shift + node.value.size()}, TextMark{.code = true});
      source_segments::append_code_source_segments(run.segments, shift, source, node.value,
                                                   range_of(source, node, offset), offset);
      return true;
    default: return false;
  }
}

// The cells of the paragraphs and inline nodes mapped for one block, made in one batch: a pair
// for each paragraph (its state) and for each group of syntax nodes in it (nearly always as many
// nodes as it gets). Blocks and paragraphs mapped inside it take theirs from the same batch.
class NodeCells {
 public:
  // `count()` is asked only when no batch is being filled.
  template <class Count>
  explicit NodeCells(Count count) {
    if (current() != nullptr) return;
    batch_.emplace(count());
    current() = &*batch_;
  }
  ~NodeCells() {
    if (batch_) current() = nullptr;
  }
  NodeCells(const NodeCells&) = delete;
  NodeCells& operator=(const NodeCells&) = delete;

  // A node appended to `nodes`, with cells of the batch when one is being filled.
  static InlineNode& append(std::vector<InlineNode>& nodes, SharedString text) {
    if (InlineNode::CellBatch* batch = current()) return nodes.emplace_back(std::move(text), *batch);
    return nodes.emplace_back(std::move(text));
  }
  // An empty paragraph, its state a cell of the batch when one is being filled.
  static Paragraph paragraph() {
    if (InlineNode::CellBatch* batch = current()) return Paragraph(batch->next().second);
    return Paragraph();
  }

 private:
  static InlineNode::CellBatch*& current() {
    thread_local InlineNode::CellBatch* batch = nullptr;
    return batch;
  }
  std::optional<InlineNode::CellBatch> batch_;
};

// A node of the run's text, marks and segments, made in place at the end of the paragraph with
// `extra_marks` more room for marks. The importer appends to paragraphs it builds, or empties
// the render cache once it is done with one it was given, rather than at every node.
InlineNode& push_run(Paragraph& paragraph, Run& run, size_t extra_marks) {
  InlineNode& n = NodeCells::append(paragraph.nodes, SharedString(std::string_view(run.text)));
  if (const size_t marks = run.marks.size() + extra_marks; marks > 0) {
    n.marks.reserve(marks);
    n.marks.assign(std::make_move_iterator(run.marks.begin()), std::make_move_iterator(run.marks.end()));
  }
  n.segments.assign(run.segments.begin(), run.segments.end());
  return n;
}

// `mark` over the whole of `n`: merged into a last mark covering it all, else added.
void mark_whole(InlineNode& n, const TextMark& mark) {
  auto& marks = n.marks;
  if (!marks.empty() && marks.back().first.start == 0 && marks.back().first.end == n.text.size()) {
    merge_mark_into(marks.back().second, mark);
  } else {
    marks.emplace_back(IndexRange{0, n.text.size()}, mark);
  }
}

bool has_html(std::span<const SyntaxNode> nodes) {
  return std::any_of(nodes.begin(), nodes.end(), [](const SyntaxNode& n) { return n.kind == NodeKind::Html; });
}

}  // namespace

// ---- inline mapping ----------------------------------------------------------------------------

std::optional<InlineHtmlTag> inline_html_tag(const SyntaxNode& node) {
  if (node.kind != NodeKind::Html) return std::nullopt;
  std::string_view v = ascii::trim(node.value);
  if (v.size() <= 2 || v.front() != '<' || v.back() != '>' || v.ends_with("/>")) return std::nullopt;
  InlineHtmlTag tag;
  size_t i = 1;
  if (v[i] == '/') {
    tag.closing = true;
    ++i;
  }
  size_t name_start = i;
  while (i < v.size() && ascii::is_alnum(v[i])) tag.name += ascii::to_lower(v[i++]);
  if (i == name_start) return std::nullopt;
  tag.attributes = ascii::trim(v.substr(i, v.size() - 1 - i));
  return tag;
}

std::optional<std::string_view> inline_html_attr(std::string_view attrs, std::string_view name) {
  auto space = ascii::is_space;
  size_t i = 0;
  for (;;) {
    while (i < attrs.size() && space(attrs[i])) ++i;
    size_t name_start = i;
    while (i < attrs.size() && !space(attrs[i]) && attrs[i] != '/' && attrs[i] != '=' && attrs[i] != '>') ++i;
    std::string_view attr = attrs.substr(name_start, i - name_start);
    if (attr.empty()) return std::nullopt;
    size_t j = i;
    while (j < attrs.size() && space(attrs[j])) ++j;
    std::string_view value;
    if (j < attrs.size() && attrs[j] == '=') {
      ++j;
      while (j < attrs.size() && space(attrs[j])) ++j;
      if (j < attrs.size() && (attrs[j] == '"' || attrs[j] == '\'')) {
        size_t close = attrs.find(attrs[j], j + 1);
        if (close == std::string_view::npos) return std::nullopt;
        value = attrs.substr(j + 1, close - j - 1);
        j = close + 1;
      } else {
        size_t v = j;
        while (j < attrs.size() && !space(attrs[j])) ++j;
        value = attrs.substr(v, j - v);
      }
      i = j;
    }
    if (ascii::equals_ignoring_case(attr, name)) return value;
    if (i == name_start) return std::nullopt;
  }
}

namespace {

// The tag names that pair into a marked group, as indices of their open-tag stacks.
constexpr std::string_view kPairNames[] = {"b", "strong", "i", "em", "s", "del", "strike", "u", "mark"};
constexpr size_t kPairCount = std::size(kPairNames);

size_t pair_index(std::string_view name) {
  for (size_t k = 0; k < kPairCount; ++k)
    if (kPairNames[k] == name) return k;
  return kPairCount;
}

}  // namespace

// Closing tags are matched in one pass with a stack per tag name: the same pairs a forward
// search at nesting depth 0 finds, without its quadratic cost on unmatched tags. Only the names
// that make a group need a stack; each stack is a chain through the open tags it holds.
std::vector<InlineGroup> inline_groups(std::span<const SyntaxNode> nodes) {
  std::vector<InlineGroup> groups;
  if (!has_html(nodes)) {
    groups.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) groups.push_back({i, i + 1, std::nullopt});
    return groups;
  }
  struct Link {
    size_t closing = SIZE_MAX;     // for an open tag: the index of its closing tag
    size_t below = SIZE_MAX;       // for an open tag: the open tag under it on its stack
  };
  std::vector<Link> links(nodes.size());
  size_t top[kPairCount];
  std::fill(std::begin(top), std::end(top), SIZE_MAX);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != NodeKind::Html) continue;
    const std::optional<InlineHtmlTag> tag = inline_html_tag(nodes[i]);
    if (!tag) continue;
    const size_t k = pair_index(tag->name);
    if (k == kPairCount) continue;
    if (!tag->closing) {
      links[i].below = top[k];
      top[k] = i;
    } else if (top[k] != SIZE_MAX) {
      links[top[k]].closing = i;
      top[k] = links[top[k]].below;
    }
  }
  for (size_t i = 0; i < nodes.size();) {
    if (links[i].closing != SIZE_MAX) {
      if (auto mark = pair_mark(*inline_html_tag(nodes[i]))) {
        groups.push_back({i + 1, links[i].closing, std::move(mark)});
        i = links[i].closing + 1;
        continue;
      }
    }
    groups.push_back({i, i + 1, std::nullopt});
    ++i;
  }
  return groups;
}

namespace {

// The inline mapping below writes the paragraph and, when `text` is given, appends the plain text
// of what it mapped; the public functions return that text.
void map_inline(std::string_view source, Paragraph& paragraph, const SyntaxNode& node, NodeContext& cx,
                std::string* text);
void map_marked(std::string_view source, Paragraph& paragraph, std::span<const SyntaxNode> nodes, const TextMark& mark,
                NodeContext& cx, std::string* text);

void map_inline_children(std::string_view source, Paragraph& paragraph, std::span<const SyntaxNode> nodes,
                         NodeContext& cx, std::string* text) {
  // Without HTML every node is its own group: no grouping pass needed. Each group mostly makes
  // one node.
  if (!has_html(nodes)) {
    const NodeCells cells([&] { return nodes.size(); });
    paragraph.nodes.reserve(paragraph.nodes.size() + nodes.size());
    for (const SyntaxNode& n : nodes) map_inline(source, paragraph, n, cx, text);
    return;
  }
  const std::vector<InlineGroup> groups = inline_groups(nodes);
  const NodeCells cells([&] { return groups.size(); });
  paragraph.nodes.reserve(paragraph.nodes.size() + groups.size());
  for (const InlineGroup& g : groups) {
    if (g.mark) map_marked(source, paragraph, nodes.subspan(g.begin, g.end - g.begin), *g.mark, cx, text);
    else map_inline(source, paragraph, nodes[g.begin], cx, text);
  }
}

void map_marked(std::string_view source, Paragraph& paragraph, std::span<const SyntaxNode> nodes, const TextMark& mark,
                NodeContext& cx, std::string* text) {
  const RunBuffer buffer;
  Run& run = *buffer;
  auto flush = [&] {
    if (!run.text.empty()) mark_whole(push_run(paragraph, run, 1), mark);
    run.clear();
  };
  // One scratch paragraph for every group that is not plain text, made when the first one comes
  // (a paragraph allocates its state): its nodes are moved out and cleared after each.
  std::optional<Paragraph> fresh;
  const bool claims_inline = !extensions_of(cx).inline_parsers.empty();
  auto append_to_run = [&](InlineNode& n) {
    const size_t shift = run.text.size();
    for (auto& [range, m] : n.marks) run.marks.emplace_back(IndexRange{range.start + shift, range.end + shift}, std::move(m));
    for (SourceSegment s : n.segments) {
      s.text_start += shift;
      s.text_end += shift;
      run.segments.push_back(s);
    }
    run.text += n.text.view();
  };
  auto take_group = [&](const InlineGroup& g) {
    // Plain text joins the run directly, without an inline node of its own.
    if (!g.mark && !claims_inline) {
      const size_t before = run.text.size();
      if (append_text_piece(source, nodes[g.begin], cx.source_offset, run)) {
        if (text) text->append(run.text, before);
        return;
      }
    }
    if (fresh) fresh->nodes.clear();
    else fresh.emplace();
    if (g.mark) map_marked(source, *fresh, nodes.subspan(g.begin, g.end - g.begin), *g.mark, cx, text);
    else map_inline(source, *fresh, nodes[g.begin], cx, text);
    for (InlineNode& n : fresh->nodes) {
      if (n.is_text()) {
        append_to_run(n);
      } else if (n.is_image()) {
        flush();
        if (mark.link) n.image->link = mark.link;
        paragraph.nodes.push_back(std::move(n));
      } else {
        flush();
        if (!n.marks.empty()) merge_mark_into(n.marks.front().second, mark);
        else n.marks.emplace_back(IndexRange{0, n.text.size()}, mark);
        paragraph.nodes.push_back(std::move(n));
      }
    }
  };
  if (!has_html(nodes)) {
    for (size_t i = 0; i < nodes.size(); ++i) take_group({i, i + 1, std::nullopt});
  } else {
    for (const InlineGroup& g : inline_groups(nodes)) take_group(g);
  }
  flush();
}

}  // namespace

std::string parse_inline_children(std::string_view source, Paragraph& paragraph, std::span<const SyntaxNode> nodes,
                                  NodeContext& cx) {
  std::string text;
  map_inline_children(source, paragraph, nodes, cx, &text);
  paragraph.reset_render_cache();
  return text;
}

InlineNode mapped_inline(std::string_view source, std::string text, const SyntaxNode& node, size_t source_offset) {
  InlineNode out{SharedString(text)};
  out.segments = source_segments::source_segments(source, text, range_of(source, node, source_offset), source_offset,
                                                  node.kind == NodeKind::Text);
  return out;
}

void push_merged(Paragraph& paragraph, std::string text, std::vector<MarkedRange> marks,
                 std::vector<SourceSegment> segments, const TextMark& mark) {
  if (text.empty()) return;
  InlineNode n{SharedString(text)};
  n.marks = std::move(marks);
  n.segments = std::move(segments);
  mark_whole(n, mark);
  paragraph.push_node(std::move(n));
}

std::string merge_children_with_mark(std::string_view source, Paragraph& paragraph, std::span<const SyntaxNode> nodes,
                                     const TextMark& mark, NodeContext& cx) {
  std::string text;
  map_marked(source, paragraph, nodes, mark, cx, &text);
  paragraph.reset_render_cache();
  return text;
}

namespace {

// Over a container's children or an HTML document's blocks, appending their plain text to `text`
// when given; false at the first block that is not inline content. Nodes of blocks that are not
// shared are moved.
template <class Blocks_>
bool append_html_blocks(Paragraph& paragraph, Blocks_& blocks, std::string* text) {
  for (auto& block : blocks) {
    if (auto* c = block.template get<BlockNode::Container>()) {
      if (!append_html_blocks(paragraph, c->children, text)) return false;
    } else if (auto* p = block.template get<Paragraph>()) {
      if (text) p->append_text(*text);
      if constexpr (std::is_const_v<std::remove_reference_t<decltype(block)>>) {
        paragraph.nodes.insert(paragraph.nodes.end(), p->nodes.begin(), p->nodes.end());
      } else {
        paragraph.nodes.insert(paragraph.nodes.end(), std::make_move_iterator(p->nodes.begin()),
                               std::make_move_iterator(p->nodes.end()));
      }
    } else if (block.template get<BlockNode::LineBreak>()) {
      if (text) *text += "\n";
      paragraph.nodes.emplace_back(SharedString("\n"));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> append_inline_html_blocks(Paragraph& paragraph, const document::BlockList& blocks) {
  std::string text;
  const bool inline_only = append_html_blocks(paragraph, blocks, &text);
  paragraph.reset_render_cache();
  if (!inline_only) return std::nullopt;
  return text;
}

namespace {

void map_inline(std::string_view source, Paragraph& paragraph, const SyntaxNode& node, NodeContext& cx,
                std::string* text) {
  const size_t offset = cx.source_offset;
  if (node.position) paragraph.span = range_of(source, node, offset);
  const auto& ext = extensions_of(cx);
  if (!ext.inline_parsers.empty()) {
    if (auto claimed = claim(ext.inline_parsers, node, parse_context(source, cx))) {
      claimed->span = range_of(source, node, offset);
      MarkdownNode custom = std::move(*claimed).with_inline_source(SharedString(source_slice(source, node)));
      if (text) text->append(custom.text.view());
      paragraph.nodes.push_back(InlineNode::from_custom(std::move(custom)));
      return;
    }
  }
  switch (node.kind) {
    case NodeKind::Text:
    case NodeKind::Break:
    case NodeKind::InlineCode: {
      const RunBuffer buffer;
      append_text_piece(source, node, offset, *buffer);
      if (text) text->append((*buffer).text);
      push_run(paragraph, *buffer, 0);
      return;
    }
    case NodeKind::InlineMath: {
      std::string_view slice = source_slice(source, node);
      std::string shown(node.position && !slice.empty() ? slice : std::string_view(node.value));
      if (text) text->append(shown);
      paragraph.nodes.push_back(mapped_inline(source, std::move(shown), node, offset));
      return;
    }
    case NodeKind::Emphasis: return map_marked(source, paragraph, node.children, TextMark{.italic = true}, cx, text);
    case NodeKind::Strong: return map_marked(source, paragraph, node.children, TextMark{.bold = true}, cx, text);
    case NodeKind::Delete:
      return map_marked(source, paragraph, node.children, TextMark{.strikethrough = true}, cx, text);
    case NodeKind::Link: {
      TextMark mark;
      mark.link = LinkMark{SharedString(node.url), std::nullopt,
                           node.title ? std::optional<SharedString>(SharedString(*node.title)) : std::nullopt};
      return map_marked(source, paragraph, node.children, mark, cx, text);
    }
    case NodeKind::LinkReference: {
      TextMark mark;
      mark.link = LinkMark{SharedString(), SharedString(node.identifier),
                           node.label ? std::optional<SharedString>(SharedString(*node.label)) : std::nullopt};
      return map_marked(source, paragraph, node.children, mark, cx, text);
    }
    case NodeKind::FootnoteReference: {
      std::string shown = "[" + std::string(node.identifier) + "]";
      if (text) text->append(shown);
      const size_t size = shown.size();
      InlineNode n = mapped_inline(source, std::move(shown), node, offset);
      n.marks.emplace_back(IndexRange{0, size}, TextMark{.italic = true});
      paragraph.nodes.push_back(std::move(n));
      return;
    }
    case NodeKind::MdxTextExpression: {
      InlineNode n{SharedString(node.value)};
      n.marks.emplace_back(IndexRange{0, node.value.size()}, TextMark{});
      n.segments = source_segments::code_source_segments(source, node.value, range_of(source, node, offset), offset);
      paragraph.nodes.push_back(std::move(n));
      if (text) text->append(node.value);
      return;
    }
    // A reference the parser resolved shows its image as the inline form would; an unresolved
    // one stays text.
    case NodeKind::Image:
    case NodeKind::ImageReference: {
      node::ImageNode image;
      image.span = range_of(source, node, offset);
      image.url = zoda::resource::SharedUri{SharedString(node.url)};
      if (node.title) image.title = SharedString(*node.title);
      // The label's latest definition so far, as links resolve against the recorded ones (a
      // streamed document's earlier blocks gave it too); the parser's own for one defined later.
      if (node.kind == NodeKind::ImageReference) {
        if (auto defined = cx.link_definitions.find(SharedString(node.identifier)); defined != cx.link_definitions.end()) {
          image.url = zoda::resource::SharedUri{defined->second.url};
          image.title = defined->second.title;
        }
      }
      image.alt = SharedString(node.value);
      NodeCells::append(paragraph.nodes, SharedString()).image = std::move(image);
      return;
    }
    case NodeKind::Html: {
      auto blocks = markdown_html::import_html(node.value);
      if (!blocks) {
        if (text) text->append(node.value);
        return;
      }
      // A fragment holding a block gives its nodes up to that block, but no text.
      std::string inlined;
      if (append_html_blocks(paragraph, *blocks, text ? &inlined : nullptr) && text) text->append(inlined);
      return;
    }
    case NodeKind::Paragraph: return map_inline_children(source, paragraph, node.children, cx, text);
    default: return;
  }
}

}  // namespace

std::string parse_paragraph(std::string_view source, Paragraph& paragraph, const SyntaxNode& node, NodeContext& cx) {
  std::string text;
  map_inline(source, paragraph, node, cx, &text);
  paragraph.reset_render_cache();
  return text;
}

// ---- unclaimed math -----------------------------------------------------------------------------

namespace {

bool reads_as_markdown(std::string_view s) {
  if (s.find_first_of("!&*<[\\_`~") != std::string_view::npos) return true;
  if (s.find("://") != std::string_view::npos) return true;
  return s.find("www.") != std::string_view::npos;
}

}  // namespace

void flatten_unclaimed_math(SyntaxNode& node, std::string_view source, const markdown_parser::ParseOptions& options,
                            const NodeContext& cx) {
  const auto& ext = extensions_of(cx);
  for (size_t i = 0; i < node.children.size(); ++i) {
    SyntaxNode& child = node.children[i];
    if (child.kind != NodeKind::InlineMath) {
      if (!child.children.empty()) flatten_unclaimed_math(child, source, options, cx);
      continue;
    }
    if (!ext.inline_parsers.empty() && claim(ext.inline_parsers, child, parse_context(source, cx))) continue;
    std::string_view slice = source_slice(source, child);
    if (slice.empty() || !reads_as_markdown(slice)) continue;
    markdown_parser::ParseOptions plain = options;
    plain.math = false;
    auto reparsed = markdown_parser::parse(slice, plain);
    if (!reparsed || reparsed->children.size() != 1 || reparsed->children[0].kind != NodeKind::Paragraph) continue;
    std::vector<SyntaxNode>& inner = reparsed->children[0].children;
    if (std::all_of(inner.begin(), inner.end(), [](const SyntaxNode& n) { return n.kind == NodeKind::Text; })) continue;
    const markdown_ast::Point start = child.position->start;
    for (SyntaxNode& n : inner) source_segments::shift_positions(n, start);
    const size_t count = inner.size();
    node.children.erase(node.children.begin() + std::ptrdiff_t(i));
    node.children.insert(node.children.begin() + std::ptrdiff_t(i), std::make_move_iterator(inner.begin()),
                         std::make_move_iterator(inner.end()));
    i += count - 1;
  }
}

// ---- blocks --------------------------------------------------------------------------------------

namespace {

node::Blocks map_children(std::string_view source, const SyntaxNode& node, NodeContext& cx) {
  node::Blocks out;
  out.reserve(node.children.size());
  for (const SyntaxNode& c : node.children) out.push_back(ast_to_node(source, c, cx));
  return out;
}

node::Table map_table(std::string_view source, const SyntaxNode& node, NodeContext& cx, Span span) {
  node::Table table;
  table.span = span;
  for (AlignKind a : node.align) {
    table.alignments.push_back(a == AlignKind::Center  ? node::TableAlignment::Center
                               : a == AlignKind::Right ? node::TableAlignment::Right
                                                       : node::TableAlignment::Left);
  }
  const size_t columns = table.alignments.size();
  // Padding of short rows stops once the table holds max(4096, its own cells) padded cells, so a
  // few kilobytes of table never become millions of cells.
  size_t own_cells = 0;
  for (const SyntaxNode& row : node.children) {
    if (row.kind != NodeKind::TableRow) continue;
    for (const SyntaxNode& cell : row.children) own_cells += cell.kind == NodeKind::TableCell && cell.position ? 1 : 0;
  }
  const size_t padding_budget = std::max<size_t>(4096, own_cells);
  size_t padded = 0;
  for (const SyntaxNode& row : node.children) {
    if (row.kind != NodeKind::TableRow) continue;
    node::TableRow out;
    for (const SyntaxNode& cell : row.children) {
      if (cell.kind != NodeKind::TableCell || out.cells.size() >= columns) continue;
      if (!cell.position) {  // a cell the parser padded the row with
        if (padded >= padding_budget) continue;
        ++padded;
      }
      node::TableCell c{NodeCells::paragraph(), {}};
      map_inline_children(source, c.paragraph, cell.children, cx, nullptr);
      out.cells.push_back(std::move(c));
    }
    while (out.cells.size() < columns && padded < padding_budget) {
      out.cells.emplace_back();
      ++padded;
    }
    table.rows.push_back(std::move(out));
  }
  return table;
}

}  // namespace

namespace {

// About how many paragraphs and inline nodes mapping `node` makes: a group of syntax nodes each.
size_t inline_slots(const SyntaxNode& node) {
  switch (node.kind) {
    case NodeKind::Paragraph:
    case NodeKind::Heading:
    case NodeKind::TableCell:
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxJsxTextElement: return 1 + node.children.size();
    case NodeKind::Root:
    case NodeKind::BlockQuote:
    case NodeKind::List:
    case NodeKind::ListItem:
    case NodeKind::Table:
    case NodeKind::TableRow:
    case NodeKind::FootnoteDefinition: {
      size_t slots = 0;
      for (const SyntaxNode& c : node.children) slots += inline_slots(c);
      return slots;
    }
    default: return 0;
  }
}

}  // namespace

BlockNode ast_to_node(std::string_view source, const SyntaxNode& node, NodeContext& cx) {
  const NodeCells cells([&] { return inline_slots(node); });
  const size_t offset = cx.source_offset;
  const Span span = range_of(source, node, offset);
  const auto& ext = extensions_of(cx);
  if (!ext.block_parsers.empty()) {
    if (auto claimed = claim(ext.block_parsers, node, parse_context(source, cx))) {
      claimed->span = span;
      return BlockNode::Custom{std::move(*claimed), {}};
    }
  }
  auto as_paragraph = [&](std::span<const SyntaxNode> children) {
    Paragraph p = NodeCells::paragraph();
    map_inline_children(source, p, children, cx, nullptr);
    p.span = span;
    return BlockNode(std::move(p));
  };
  auto code_block = [&](std::optional<SharedString> lang, bool segments) {
    node::CodeBlock code(SharedString(node.value), std::move(lang), span);
    if (segments) code.segments = source_segments::code_source_segments(source, node.value, span, offset);
    return BlockNode(std::move(code));
  };
  switch (node.kind) {
    case NodeKind::BlockQuote: return BlockNode::BlockQuote{span, map_children(source, node, cx)};
    case NodeKind::List: return BlockNode::List{span, map_children(source, node, cx), node.start, node.ordered};
    case NodeKind::ListItem:
      return BlockNode::ListItem{span, map_children(source, node, cx), node.spread, node.checked};
    case NodeKind::Heading: {
      Paragraph p = NodeCells::paragraph();
      map_inline_children(source, p, node.children, cx, nullptr);
      return BlockNode::Heading{std::move(p), span, node.depth};
    }
    case NodeKind::Paragraph:
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxJsxTextElement: return as_paragraph(node.children);
    case NodeKind::FootnoteDefinition: {
      // Repeated labels are left out once the whole document is mapped (`parse_with`): a search
      // here per definition would be quadratic in the number of footnotes.
      cx.footnote_labels.push_back(SharedString(node.identifier));
      Paragraph p = NodeCells::paragraph();
      std::string head = "[" + std::string(node.identifier) + "]: ";
      NodeCells::append(p.nodes, SharedString(head)).marks.emplace_back(IndexRange{0, head.size()}, TextMark{.italic = true});
      // Its paragraphs join one another with a space between their words.
      for (size_t i = 0; i < node.children.size(); ++i) {
        const bool paragraph = node.children[i].kind == NodeKind::Paragraph;
        if (paragraph && i > 0 && !p.nodes.back().text.view().ends_with(' ')) NodeCells::append(p.nodes, SharedString(" "));
        map_inline(source, p, node.children[i], cx, nullptr);
      }
      p.span = span;
      return BlockNode(std::move(p));
    }
    case NodeKind::Code:
      return code_block(node.lang ? std::optional<SharedString>(SharedString(*node.lang)) : std::nullopt, true);
    case NodeKind::Math: return code_block(std::nullopt, true);
    case NodeKind::Toml: return code_block(SharedString("toml"), false);
    case NodeKind::Yaml: return code_block(SharedString("yml"), false);
    case NodeKind::MdxFlowExpression: return code_block(SharedString("mdx"), true);
    case NodeKind::Html: {
      auto blocks = markdown_html::import_html(node.value);
      if (!blocks) {
        Paragraph p{SharedString(node.value)};
        return BlockNode(std::move(p));
      }
      return BlockNode::Container{span, std::move(*blocks)};
    }
    case NodeKind::Table: return map_table(source, node, cx, span);
    case NodeKind::ThematicBreak: return BlockNode::ThematicBreak{span};
    case NodeKind::Break: return BlockNode::LineBreak{span, false};
    case NodeKind::Definition: {
      SharedString id(node.identifier);
      std::optional<SharedString> title;
      if (node.title) title = SharedString(*node.title);
      cx.link_definitions.insert_or_assign(id, LinkMark{SharedString(node.url), id, title});
      return BlockNode::Definition{span, id, SharedString(node.url), title};
    }
    default: return BlockNode::Empty{};
  }
}

namespace {

// Labels from `from` on that an earlier label repeats are dropped; those before `from` are
// distinct already.
void drop_repeated_labels(std::vector<SharedString>& labels, size_t from) {
  if (labels.size() == from) return;
  std::unordered_set<SharedString> seen(labels.begin(), labels.begin() + std::ptrdiff_t(from));
  size_t kept = from;
  for (size_t i = from; i < labels.size(); ++i) {
    if (!seen.insert(labels[i]).second) continue;
    if (kept != i) labels[kept] = std::move(labels[i]);
    ++kept;
  }
  labels.resize(kept);
}

std::expected<ParsedDocument, SharedString> parse_with(std::string_view text, NodeContext& cx,
                                                      const markdown_parser::KnownDefinitions* known) {
  if (!simdutf::validate_utf8(text.data(), text.size())) {
    auto r = simdutf::validate_utf8_with_errors(text.data(), text.size());
    return std::unexpected(SharedString("invalid UTF-8 at byte " + std::to_string(r.count)));
  }
  const auto& ext = extensions_of(cx);
  markdown_parser::ParseOptions options;
  options.math = true;
  options.html = !ext.mdx;
  options.frontmatter = ext.frontmatter && !known;
  options.known = known;
  auto tree = markdown_parser::parse(text, options);
  if (!tree) return std::unexpected(SharedString(tree.error()));
  options.store = &tree->store;  // math read again joins the tree, texts and all
  flatten_unclaimed_math(*tree, text, options, cx);
  node::Blocks blocks;
  blocks.reserve(tree->children.size());
  const size_t known_labels = cx.footnote_labels.size();
  for (const SyntaxNode& c : tree->children) blocks.push_back(ast_to_node(text, c, cx));
  drop_repeated_labels(cx.footnote_labels, known_labels);
  return ParsedDocument(SharedString(text), std::move(blocks));
}

}  // namespace

std::expected<ParsedDocument, SharedString> parse(std::string_view text, NodeContext& cx) {
  return parse_with(text, cx, nullptr);
}

std::expected<ParsedDocument, SharedString> parse_after(std::string_view text, NodeContext& cx) {
  markdown_parser::KnownDefinitions known;
  known.links.reserve(cx.link_definitions.size());
  for (const auto& [id, link] : cx.link_definitions) {
    std::optional<std::string_view> title;
    if (link.title) title = link.title->view();
    known.links.push_back({id.view(), link.url.view(), title});
  }
  // A fixed order keeps the parse of one text the same whatever the table's order.
  std::sort(known.links.begin(), known.links.end(),
            [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
  for (const SharedString& id : cx.footnote_labels) known.footnotes.push_back(id.view());
  return parse_with(text, cx, &known);
}

}  // namespace dedo_rive::text::format::markdown
