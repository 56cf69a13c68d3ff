/*
 * Turns HTML text into the block and inline nodes of a parsed document. The input is limited in
 * depth, parsed, minified and, unless the minified text shows that the tree would come out the
 * same, parsed again; a converter then walks the final tree. Block elements return a block, while
 * text and inline elements add to a pending paragraph handed down by the caller, which is closed
 * into a block of its own whenever the next block starts. Inside headings, table cells and inline
 * elements only inline content is gathered, with marks merged from the inside out. The helpers at
 * the end read sizes and colors from attributes and inline styles.
 */
#include "kit/base/text/format/html.h"

#include <charconv>
#include <tuple>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

#include "kit/base/text/format/html_minify.h"
#include "kit/base/text/format/html_prescan.h"
#include "kit/base/text/format/html_tree.h"
#include "kit/base/text/node.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::format::html {
namespace {

using html_tree::Node;
using html_tree::NodeKind;
using node::BlockNode;
using node::Blocks;
using node::ImageNode;
using node::InlineNode;
using node::LinkMark;
using node::MarkedRange;
using node::Paragraph;
using node::Table;
using node::TableCell;
using node::TableRow;
using node::TextMark;
using zoda::IndexRange;
using zoda::SharedString;

// Nesting of blocks and marks beyond this many elements is flattened into its text.
constexpr size_t kMaxDepth = 256;

bool html_in(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Elements that stand as blocks and group their children. `parse_element` asks this only after its
// own branches, so here it decides for names such as `div`, `p`, `pre` and `section`.
bool is_container(std::string_view name) {
  return html_in(name, {"html",   "body",   "head", "address", "article", "aside", "blockquote", "details", "summary",
                        "dialog", "div",    "dl",   "fieldset", "figcaption", "figure", "footer", "form", "h1",
                        "h2",     "h3",     "h4",   "h5",      "h6",      "header", "hr",         "main",    "nav",
                        "ol",     "p",      "pre",  "section", "table",   "ul",     "style",      "script"});
}

// Reads a number with an optional `%` or `px`: "50%" gives the fraction 0.5, "12px" and "12" give
// 12 pixels. Other units, as in "12em", leave characters unread and give nothing.
std::optional<zoda::Length> parse_length(std::string_view value) {
  value = zoda::utf8::trim_white_space(value);
  float scale = 1;
  bool fraction = false;
  if (value.ends_with('%')) {
    value.remove_suffix(1);
    fraction = true;
    scale = 0.01f;
  } else {
    while (value.ends_with("px")) value.remove_suffix(2);
  }
  float number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The number must use up the whole value; a prefix that happens to parse is not enough.
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  // Sizes below zero, infinite or not a number mean nothing usable.
  if (!std::isfinite(number) || number < 0) return std::nullopt;
  // `scale` is 0.01 here, so 100% becomes 1.
  if (fraction) return zoda::Length::fraction(number * scale);
  return zoda::Length(zoda::Pixels(number));
}

// Keeps a missing attribute apart from an empty one. The result is a view, not a copy, so it must
// not outlive the text it points into.
std::optional<std::string_view> attr_value(const html_tree::Tree& tree, const Node& element, std::string_view name) {
  if (const std::string_view* value = tree.attribute(element, name)) return *value;
  return std::nullopt;
}

std::optional<SharedString> shared_attr(const html_tree::Tree& tree, const Node& element, std::string_view name) {
  if (const std::string_view* value = tree.attribute(element, name)) return SharedString(*value);
  return std::nullopt;
}

// Whitespace counts as content here; only empty text without an image does not.
bool has_content(const Paragraph& paragraph) {
  for (const InlineNode& node : paragraph.nodes)
    if (!node.text.empty() || node.is_image()) return true;
  return false;
}

// Closing the pending paragraph: its content, when there is any, becomes a block of the list.
void consume_paragraph(Blocks& blocks, Paragraph& pending) {
  if (has_content(pending)) blocks.emplace_back(pending.take());
}

// One run of merged plain nodes appended with the element's mark: merged into the run's last
// mark entry when that covers the whole text, else added over the whole text.
void push_merged(Paragraph& paragraph, std::string text, std::vector<MarkedRange> marks,
                 const std::optional<TextMark>& mark) {
  // Marks without text have nothing to cover and are dropped with the run.
  if (text.empty()) return;
  InlineNode node{SharedString(text)};
  node.marks = std::move(marks);
  if (mark) {
    const IndexRange whole{0, text.size()};
    // Only the last entry is compared. In `<b><i>x</i></b>` the italic mark covers {0, 1}, the
    // whole run, so bold joins it. In `<b>a<i>x</i></b>` italic covers {1, 2} of {0, 2}, so bold
    // is added as a second entry.
    if (!node.marks.empty() && node.marks.back().first == whole) {
      TextMark& last = node.marks.back().second;
      last.bold |= mark->bold;
      last.italic |= mark->italic;
      last.strikethrough |= mark->strikethrough;
      last.underline |= mark->underline;
      last.code |= mark->code;
      // Marks are merged from the inside out, so the color or link of an outer element replaces
      // that of the inner one, while the flags above add up.
      if (mark->highlight) last.highlight = mark->highlight;
      if (mark->link) last.link = mark->link;
    } else {
      node.marks.emplace_back(whole, *mark);
    }
  }
  paragraph.push_node(std::move(node));
}

// Elements whose text a page never shows: scripts, style sheets and the document's title.
bool is_unshown(std::string_view name) { return name == "script" || name == "style" || name == "title"; }

// Every text below `node`, in document order, without its structure: what nesting beyond the
// limit keeps.
void push_flattened_text(const html_tree::Tree& tree, const Node& node, Paragraph& paragraph) {
  std::string text;
  // An explicit stack instead of recursion, because the nesting below this node has already passed
  // the limit.
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->kind == NodeKind::Text) text += n->text;
    if (n->kind != NodeKind::Element && n->kind != NodeKind::Document) continue;
    if (n->kind == NodeKind::Element && is_unshown(n->name)) continue;
    const std::span<const Node> children = tree.children(*n);
    // Pushed in reverse so that the first child is popped first, which keeps the text in document
    // order.
    for (size_t i = children.size(); i > 0; --i) stack.push_back(&children[i - 1]);
  }
  if (!text.empty()) paragraph.push_str(SharedString(text));
}

// Walks a tree in two ways: `parse_node` and `parse_element` produce blocks, `parse_paragraph` and
// `merge_children_with_mark` only inline content. The tree is held by reference and must outlive
// the converter.
class Converter {
 public:
  explicit Converter(const html_tree::Tree& tree) : tree_(tree) {}

  // Returns a block, or nothing when the node went into `pending` or has nothing to show. The
  // caller owns `pending` and must close it after the last child, or trailing inline content is
  // lost.
  std::optional<BlockNode> parse_node(const Node& node, Paragraph& pending, size_t depth);

 private:
  void parse_paragraph(Paragraph& paragraph, const Node& node, size_t depth);
  void merge_children_with_mark(const Node& element, Paragraph& paragraph, const std::optional<TextMark>& mark,
                                size_t depth);
  Blocks consume_children_nodes(const Node& element, Paragraph& pending, size_t depth);
  void parse_table_row(Table& table, const Node& row, size_t depth);
  std::optional<ImageNode> image(const Node& element) const;
  std::optional<TextMark> inline_mark(const Node& element) const;
  std::optional<BlockNode> parse_element(const Node& element, Paragraph& pending, size_t depth);

  const html_tree::Tree& tree_;
};

std::optional<BlockNode> Converter::parse_node(const Node& node, Paragraph& pending, size_t depth) {
  switch (node.kind) {
    // The document node itself does not count as a level of depth.
    case NodeKind::Document: return BlockNode(BlockNode::Container{{}, consume_children_nodes(node, pending, depth)});
    case NodeKind::Text:
      if (!node.text.empty()) pending.push_str(SharedString(node.text));
      return std::nullopt;
    case NodeKind::Comment: return std::nullopt;
    case NodeKind::Element:
      if (depth >= kMaxDepth) {
        // Beyond the limit even block elements end up as plain text in the pending paragraph.
        push_flattened_text(tree_, node, pending);
        return std::nullopt;
      }
      return parse_element(node, pending, depth + 1);
  }
  return std::nullopt;
}

// A branch that starts a block first closes `pending`, so that the text before the element stays
// before it. For `text<h2>T</h2>` the result is a container holding the paragraph and then the
// heading; with nothing pending it is the heading alone.
std::optional<BlockNode> Converter::parse_element(const Node& element, Paragraph& pending, size_t depth) {
  const std::string_view name = element.name;
  const std::span<const Node> children = tree_.children(element);

  // The digit check keeps `hr`, which is also two letters long, out of this branch.
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    Blocks closed;
    consume_paragraph(closed, pending);
    Paragraph paragraph;
    // Read as inline content, so blocks nested in a heading keep their text but not their
    // structure.
    for (const Node& child : children) parse_paragraph(paragraph, child, depth);
    BlockNode heading(BlockNode::Heading{std::move(paragraph), {}, uint8_t(name[1] - '0')});
    if (closed.empty()) return heading;
    closed.push_back(std::move(heading));
    return BlockNode(BlockNode::Container{{}, std::move(closed)});
  }
  if (name == "li") {
    Blocks blocks;
    consume_paragraph(blocks, pending);
    for (const Node& child : children) {
      // Each child gets a paragraph of its own, so its inline content can be placed after the
      // block it may also return.
      Paragraph own;
      if (std::optional<BlockNode> block = parse_node(child, own, depth)) blocks.push_back(std::move(*block));
      // A child's inline content joins the item's last paragraph; an image alone counts too.
      if (!has_content(own)) continue;
      // For `a<b>b</b><ul>…</ul>c` the first two children share one paragraph; "c" follows a list,
      // not a paragraph, and starts a new one.
      if (Paragraph* last = blocks.empty() ? nullptr : blocks.back().get<Paragraph>()) last->merge(std::move(own));
      else blocks.emplace_back(std::move(own));
    }
    consume_paragraph(blocks, pending);
    return BlockNode(BlockNode::ListItem{{}, std::move(blocks), false, std::nullopt});
  }
  if (name == "ol" || name == "ul") {
    return BlockNode(BlockNode::List{{}, consume_children_nodes(element, pending, depth), std::nullopt, name == "ol"});
  }
  if (name == "blockquote") return BlockNode(BlockNode::BlockQuote{{}, consume_children_nodes(element, pending, depth)});
  if (name == "table") {
    Blocks closed;
    consume_paragraph(closed, pending);
    Table table;
    for (const Node& child : children) {
      // Row groups are unwrapped. Other children are tried as rows themselves, and
      // `parse_table_row` adds nothing for those without cells.
      if (child.is_element("thead") || child.is_element("tbody")) {
        for (const Node& row : tree_.children(child)) parse_table_row(table, row, depth);
      } else {
        parse_table_row(table, child, depth);
      }
    }
    consume_paragraph(closed, pending);
    if (closed.empty()) return BlockNode(std::move(table));
    closed.emplace_back(std::move(table));
    return BlockNode(BlockNode::Container{{}, std::move(closed)});
  }
  if (name == "br") {
    BlockNode line_break(BlockNode::LineBreak{{}, true});
    // The break stands alone unless inline content came before it; then both go into a container,
    // in that order.
    if (!has_content(pending)) return line_break;
    Blocks blocks;
    consume_paragraph(blocks, pending);
    blocks.push_back(std::move(line_break));
    return BlockNode(BlockNode::Container{{}, std::move(blocks)});
  }
  if (name == "img") {
    Blocks blocks;
    consume_paragraph(blocks, pending);
    std::optional<ImageNode> img = image(element);
    if (!img) {
      // An image without a source shows nothing, but the paragraph closed above must still be
      // handed back. It is the only entry `blocks` can have at this point.
      if (blocks.empty()) return std::nullopt;
      return std::move(blocks.front());
    }
    Paragraph paragraph;
    paragraph.push_image(std::move(*img));
    if (blocks.empty()) return BlockNode(std::move(paragraph));
    blocks.emplace_back(std::move(paragraph));
    return BlockNode(BlockNode::Container{{}, std::move(blocks)});
  }
  // Has to come before the container check, which also accepts `style` and `script` and would
  // bring their text into the document.
  if (is_unshown(name)) return std::nullopt;
  if (is_container(name)) {
    Blocks blocks;
    consume_paragraph(blocks, pending);
    // `pending` is not closed between children, so inline siblings such as "a", `<b>b</b>` and "c"
    // flow into one paragraph. A child that starts a block closes it itself.
    for (const Node& child : children)
      if (std::optional<BlockNode> block = parse_node(child, pending, depth)) blocks.push_back(std::move(*block));
    consume_paragraph(blocks, pending);
    if (blocks.empty()) return std::nullopt;
    return BlockNode(BlockNode::Container{{}, std::move(blocks)});
  }
  // The remaining elements are inline. `parse_node` has already counted this element and
  // `parse_paragraph` counts it again, so one level is taken off. `depth` is at least 1 here,
  // which keeps the subtraction from wrapping.
  parse_paragraph(pending, element, depth - 1);
  return std::nullopt;
}

// Closes `pending` after each child, unlike the container branch, so that inline children of a
// list or quote become separate blocks instead of running together.
Blocks Converter::consume_children_nodes(const Node& element, Paragraph& pending, size_t depth) {
  Blocks blocks;
  consume_paragraph(blocks, pending);
  for (const Node& child : tree_.children(element)) {
    if (std::optional<BlockNode> block = parse_node(child, pending, depth)) blocks.push_back(std::move(*block));
    consume_paragraph(blocks, pending);
  }
  return blocks;
}

void Converter::parse_table_row(Table& table, const Node& row, size_t depth) {
  TableRow out;
  for (const Node& cell : tree_.children(row)) {
    // Only cells with children are kept, so text and comments between the cells add nothing.
    if (!(cell.is_element("td") || cell.is_element("th")) || cell.child_count == 0) continue;
    TableCell table_cell;
    for (const Node& child : tree_.children(cell)) parse_paragraph(table_cell.paragraph, child, depth);
    // Only the width is used; a cell's height is ignored.
    table_cell.width = attr_width_height(tree_, cell).first;
    out.cells.push_back(std::move(table_cell));
  }
  // A row without cells is left out, which also covers whitespace and comments standing where a
  // row could be.
  if (!out.cells.empty()) table.rows.push_back(std::move(out));
}

// Adds a node to a paragraph as inline content. Block elements met here pass their children
// through without a block of their own, and comments add nothing.
void Converter::parse_paragraph(Paragraph& paragraph, const Node& node, size_t depth) {
  if (node.kind == NodeKind::Text) {
    paragraph.push_str(SharedString(node.text));
    return;
  }
  if (node.kind != NodeKind::Element || is_unshown(node.name)) return;
  if (depth >= kMaxDepth) {
    push_flattened_text(tree_, node, paragraph);
    return;
  }
  if (node.name == "img") {
    if (std::optional<ImageNode> img = image(node)) paragraph.push_image(std::move(*img));
    return;
  }
  // An element without a mark, such as `span`, still has its children gathered and joined; the
  // text merely gains no new mark.
  merge_children_with_mark(node, paragraph, inline_mark(node), depth + 1);
}

// Joins the text of neighboring children into one run, so that the element's mark can cover it as
// a single range. A node that is not text, such as an image, ends the run.
void Converter::merge_children_with_mark(const Node& element, Paragraph& paragraph,
                                         const std::optional<TextMark>& mark, size_t depth) {
  std::string run;
  std::vector<MarkedRange> run_marks;
  auto flush = [&] {
    push_merged(paragraph, std::move(run), std::move(run_marks), mark);
    // A moved-from string or vector has no promised content, so both are cleared before the next
    // run.
    run.clear();
    run_marks.clear();
  };
  Paragraph fresh;
  for (const Node& child : tree_.children(element)) {
    fresh.nodes.clear();
    parse_paragraph(fresh, child, depth);
    for (InlineNode& node : fresh.nodes) {
      if (node.is_text()) {
        // Taken before the text is appended, because child marks count from the start of their own
        // node. After "ab", the italic {0, 2} of `<i>cd</i>` becomes {2, 4} in "abcd".
        const size_t shift = run.size();
        for (MarkedRange& marked : node.marks)
          run_marks.emplace_back(IndexRange{marked.first.start + shift, marked.first.end + shift}, std::move(marked.second));
        run += node.text.view();
        continue;
      }
      // The text gathered so far must go in first, or it would end up behind this node.
      flush();
      // Marks are attached to text only, so a surrounding link is stored on the image itself. An
      // outer link replaces an inner one, as it does for text.
      if (node.image && mark && mark->link) node.image->link = mark->link;
      paragraph.push_node(std::move(node));
    }
  }
  // Adds the text after the last node that broke a run; without it that text would be lost.
  flush();
}

// `src` is the one attribute an image needs; title and alt stay unset when missing, and sizes fall
// back to auto.
std::optional<ImageNode> Converter::image(const Node& element) const {
  const std::optional<std::string_view> src = attr_value(tree_, element, "src");
  if (!src) return std::nullopt;
  ImageNode img;
  std::tie(img.width, img.height) = attr_width_height(tree_, element);
  img.url = zoda::resource::SharedUri{SharedString(*src)};
  img.title = shared_attr(tree_, element, "title");
  img.alt = shared_attr(tree_, element, "alt");
  return img;
}

// Gives the mark of this one element; nested elements are combined later in `push_merged`. A
// `mark` without a readable color gets the default one, and an `a` without `href` still becomes a
// link, with an empty address.
std::optional<TextMark> Converter::inline_mark(const Node& element) const {
  const std::string_view name = element.name;
  TextMark mark;
  if (name == "strong" || name == "b") mark.bold = true;
  else if (name == "em" || name == "i") mark.italic = true;
  else if (name == "del" || name == "s") mark.strikethrough = true;
  else if (name == "u") mark.underline = true;
  else if (name == "code") mark.code = true;
  else if (name == "mark")
    mark.highlight = mark_color_from_values(attr_value(tree_, element, "color"), attr_value(tree_, element, "style"))
                         .value_or(default_mark_color());
  else if (name == "a")
    mark.link = LinkMark{SharedString(attr_value(tree_, element, "href").value_or("")), std::nullopt,
                         shared_attr(tree_, element, "title")};
  else return std::nullopt;
  return mark;
}

}  // namespace

// The document's source is the HTML as given, not the limited or minified text its blocks are
// built from. This function has no error path of its own.
std::expected<ParsedDocument, zoda::SharedString> parse(std::string_view html) {
  return ParsedDocument(SharedString(html), parse_blocks(html));
}

Blocks parse_blocks(std::string_view html) {
  // Both parses see at most the depth the importer keeps: the pre-scan bounds what reaches the
  // parser, whose tree building slows with the square of the depth.
  std::string limited, limited_again;
  // `input` and `again` are views, so the strings they may point into are locals of this function
  // and live until the conversion is done.
  const std::string_view input = html_prescan::limit_depth(html, limited);
  html_tree::Tree first = html_tree::Tree::parse(input);
  const std::string minified = html_minify::minify(first);
  const std::string_view again = html_prescan::limit_depth(minified, limited_again);
  // HTML written as the minifier writes it (a short block in Markdown often is) would parse to
  // the same tree again. So would such HTML followed by whitespace (a Markdown block ends in a
  // line feed), once that whitespace is taken off the end: markup the minifier wrote leaves the
  // tokenizer between tags and every element but `p` and its like closed, so the whitespace
  // only adds to or makes the last text of the document.
  const size_t kept = input.find_last_not_of(" \t\n\f\r") + 1;
  std::optional<html_tree::Tree> reparsed;
  // With `<b>a</b>` and a line feed as input and `<b>a</b>` as `again`, `kept` is 8 of 9 bytes and
  // the line feed is handed to `trim_last_text`. That call stands last because it works on the
  // first tree, which may be touched only once the texts are known to match; if it returns false,
  // the text is parsed again.
  if (again != input &&
      !(kept > 0 && kept < input.size() && again == input.substr(0, kept) && first.trim_last_text(input.substr(kept)))) {
    reparsed = html_tree::Tree::parse(again);
  }
  const html_tree::Tree& second = reparsed ? *reparsed : first;

  Converter converter(second);
  Paragraph pending;
  // A document node always yields a container, and its children's inline content is closed into
  // blocks on the way, so the fallback is only a formality.
  BlockNode block = converter.parse_node(second.document(), pending, 0).value_or(BlockNode());
  Blocks blocks;
  // The result has exactly one top-level block, even for empty input.
  blocks.push_back(std::move(block).compact());
  return blocks;
}

// Attributes win over the inline style, separately for each side. `width="50%"` with the style
// `width:10px;height:20px` gives a width of half and a height of 20 pixels. A side that neither
// source gives in readable form is auto.
std::pair<zoda::Length, zoda::Length> attr_width_height(const html_tree::Tree& tree, const Node& element) {
  auto read = [&](std::string_view name) -> std::optional<zoda::Length> {
    const std::optional<std::string_view> value = attr_value(tree, element, name);
    return value ? parse_length(*value) : std::nullopt;
  };
  std::optional<zoda::Length> width = read("width");
  std::optional<zoda::Length> height = read("height");
  // The style is split only when a side is still open, which includes an attribute that could not
  // be read.
  if (!(width && height)) {
    if (const std::optional<std::string_view> style = attr_value(tree, element, "style")) {
      const auto properties = style_attrs(*style);
      auto from_style = [&](const char* property) -> std::optional<zoda::Length> {
        const auto found = properties.find(property);
        return found == properties.end() ? std::nullopt : parse_length(found->second);
      };
      if (!width) width = from_style("width");
      if (!height) height = from_style("height");
    }
  }
  return {width.value_or(zoda::Length::auto_()), height.value_or(zoda::Length::auto_())};
}

// Splits an inline style into properties: `WIDTH: 10px; x; height:5px` gives width "10px" and
// height "5px". Names are lowercased while values keep their case, and a repeated property keeps
// its last value.
std::unordered_map<std::string, std::string> style_attrs(std::string_view style) {
  std::unordered_map<std::string, std::string> properties;
  while (!style.empty()) {
    const size_t semicolon = style.find(';');
    const std::string_view piece = style.substr(0, semicolon);
    // Advanced before the colon check, so that skipping a piece without a colon still moves on and
    // the loop ends.
    style = semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
    // Only the first colon separates, so a value may contain more of them.
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(zoda::utf8::trim_white_space(piece.substr(0, colon)));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    properties[std::move(name)] = std::string(zoda::utf8::trim_white_space(piece.substr(colon + 1)));
  }
  return properties;
}

std::optional<zoda::Hsla> mark_color_from_values(std::optional<std::string_view> color,
                                                 std::optional<std::string_view> style) {
  // A color attribute that cannot be read does not end the search; the style's `background-color`
  // is tried next.
  if (color)
    if (std::optional<zoda::Hsla> found = parse_mark_color(zoda::utf8::trim_white_space(*color))) return found;
  if (!style) return std::nullopt;
  const auto properties = style_attrs(*style);
  const auto background = properties.find("background-color");
  if (background == properties.end()) return std::nullopt;
  return parse_mark_color(background->second);
}

// Accepts a `#` color or one of four names in any ASCII case. The names stand for fixed shades of
// this code, so "blue" is 0x3b82f6 and not the CSS blue 0x0000ff; other names give nothing.
std::optional<zoda::Hsla> parse_mark_color(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    const auto rgba = zoda::color::parse_rgba(text);
    if (!rgba) return std::nullopt;
    return rgba->to_hsla();
  }
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (lower == "blue") return zoda::color::rgb(0x3b82f6).to_hsla();
  if (lower == "black") return zoda::color::rgb(0x000000).to_hsla();
  if (lower == "white") return zoda::color::rgb(0xffffff).to_hsla();
  if (lower == "yellow") return zoda::color::rgb(0xfacc15).to_hsla();
  return std::nullopt;
}

zoda::Hsla default_mark_color() { return zoda::color::rgb(0xfef08a).to_hsla(); }

}  // namespace dedo_rive::text::format::html
