/*
 * Walks the parsed tree depth first and streams markup and text to the sink as it goes. minify
 * starts the walk, minify_node dispatches by node kind, minify_children hands each child its
 * siblings so that an element can tell which of its tags may go, and minify_text decides which
 * whitespace survives. Text, start tags and block edges share one state, the owed space and the
 * flag for content in the block, so nodes must be visited in document order. Bytes reach the sink
 * through emit alone, and the first failed write unwinds the whole walk.
 */
#include "kit/base/text/format/html_minify.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace dedo_rive::text::format::html_minify {
namespace {

using html_tree::Node;
using html_tree::NodeKind;

// Compares exactly, so `name` must already be in lower case to match.
bool minify_in(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The HTML whitespace set: no vertical tab.
bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The result is a view into the same characters and lives no longer than they do; whitespace alone
// gives an empty view.
std::string_view trim_html_space(std::string_view s) {
  while (!s.empty() && is_html_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_html_space(s.back())) s.remove_suffix(1);
  return s;
}

// Raw text other than script and style: written as it stands.
bool keeps_raw_text(std::string_view name) { return minify_in(name, {"xmp", "iframe", "noembed", "noframes"}); }

bool starts_with_space(std::string_view text) { return !text.empty() && is_html_space(text.front()); }

bool is_preformatted(std::string_view name) { return minify_in(name, {"pre", "textarea", "listing"}); }

// Elements whose end tag closes whatever optional-end-tag element is still open inside them, so a
// last child may leave its own end tag out.
bool end_tag_closes_children(std::string_view name) {
  return is_block_element_name(name) ||
         minify_in(name, {"tbody", "thead", "tfoot", "caption", "colgroup", "select", "optgroup", "datalist", "menu",
                          "template", "center", "dir", "summary", "button", "search"});
}

// Whether an optional-end-tag element is closed by the start tag of its next sibling.
bool closed_by_next(std::string_view name, std::string_view next) {
  // `p` has its own list: before a `div` its end tag can go, but before a `span` it must stay, or
  // the span would be read as part of the paragraph.
  if (name == "p") return closes_p(next);
  if (name == "li") return next == "li";
  if (name == "dt" || name == "dd") return next == "dt" || next == "dd";
  if (name == "td" || name == "th") return next == "td" || next == "th";
  if (name == "tr") return next == "tr";
  if (name == "thead" || name == "tbody") return next == "tbody" || next == "tfoot";
  if (name == "option") return next == "option" || next == "optgroup";
  // A `col` would be taken into the open group, so it is the one sibling that needs the end tag
  // written.
  if (name == "colgroup") return next != "col";
  // With no sibling accepted here, only the last-child rule in end_tag_omitted can drop this end
  // tag.
  if (name == "tfoot") return false;
  return true;  // frame, isindex, basefont: the parser never gives them content
}

}  // namespace

// An HTML element with one of these names gets neither children nor an end tag from
// minify_element, so a name whose content matters must not be added.
bool is_self_closing(std::string_view name) {
  return minify_in(name, {"area", "base", "br", "col", "command", "embed", "hr", "img", "input", "keygen", "link", "meta",
                          "menuitem", "param", "source", "track", "wbr"});
}

// A name added here needs its own branch in closed_by_next as well, whose fallback would otherwise
// drop the end tag before any HTML sibling.
bool optional_end_tag(std::string_view name) {
  return minify_in(name, {"p", "dd", "dt", "li", "td", "th", "tr", "frame", "tbody", "tfoot", "thead", "option", "isindex",
                          "basefont", "colgroup"});
}

// The list serves two ends: minify_children resets the whitespace state around these elements, and
// end_tag_closes_children accepts them as parents whose last child may lose its end tag. `br` is
// in it, so spaces on either side of a line break vanish.
bool is_block_element_name(std::string_view name) {
  return minify_in(name, {"p",      "br",      "dd",     "dl",     "dt",         "h1",     "h2",      "h3",
                          "h4",     "h5",      "h6",     "hr",     "li",         "ol",     "td",      "th",
                          "tr",     "ul",      "div",    "nav",    "pre",        "body",   "form",    "head",
                          "html",   "link",    "main",   "meta",   "aside",      "table",  "title",   "dialog",
                          "figure", "footer",  "header", "hgroup", "option",     "script", "source",  "address",
                          "article", "details", "section", "fieldset", "blockquote", "figcaption"});
}

bool closes_p(std::string_view name) {
  return minify_in(name, {"p", "dl", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "ol", "ul", "div", "nav", "pre", "form",
                          "menu", "aside", "table", "footer", "header", "address", "article", "section", "fieldset",
                          "blockquote"});
}

WriteResult Minifier::minify_node(const Context& context, const Node& node) {
  switch (node.kind) {
    case NodeKind::Document: return minify_children(context, node);
    case NodeKind::Comment:
      if (!keep_comments) return {};
      if (auto r = emit("<!--"); !r) return r;
      if (auto r = emit(node.text); !r) return r;
      return emit("-->");
    case NodeKind::Text: return minify_text(context.parent, node.text);
    case NodeKind::Element: return minify_element(context, node);
  }
  return {};
}

WriteResult Minifier::minify_children(const Context& context, const Node& node) {
  const std::span<const Node> children = tree_.children(node);
  // The links point at nodes and at contexts in the stack frames of the running walk, so a Context
  // must not be kept beyond the call it is passed to.
  Context child_context{&node, context.parent != nullptr ? &context : nullptr, {}, {}};
  for (size_t i = 0; i < children.size(); ++i) {
    const Node& child = children[i];
    child_context.left = children.first(i);
    child_context.right = children.subspan(i + 1);
    const bool block = child.kind == NodeKind::Document ||
                       (child.kind == NodeKind::Element && is_block_element_name(child.name));
    // The reset is needed on both sides: this one drops a space owed before the block, the one
    // after the child makes whitespace that follows the block count as leading.
    if (block) end_block();
    if (auto r = minify_node(child_context, child); !r) return r;
    if (block) end_block();
  }
  return {};
}

WriteResult Minifier::minify_element(const Context& context, const Node& element) {
  // depth_ counts the elements already open, so the 257th nested element is the first to be
  // flattened. This also bounds the recursion.
  if (depth_ >= kMaxDepth) return minify_flattened(element);
  const bool html = !element.foreign;
  if (html && is_self_closing(element.name)) {
    if (!is_block_element_name(element.name)) {
      if (auto r = flush_pending_space(); !r) return r;
      // An inline void element such as `img` counts as content, so a space between it and the next
      // word is kept.
      block_has_content_ = true;
    }
    return write_start_tag(element);
  }

  // Decided before anything is written, because a start tag may be left out only together with its
  // end tag.
  const bool end_omitted = end_tag_omitted(context, element);
  if (!start_tag_omitted(element, end_omitted)) {
    // A word space owed before an inline element goes before its tag, where the source had it.
    if (!is_block_element_name(element.name))
      if (auto r = flush_pending_space(); !r) return r;
    if (auto r = write_start_tag(element); !r) return r;
  }

  if (html && element.name == "plaintext") {
    // Everything after its start tag reads as its text: nothing written later could close it.
    for (const Node& child : tree_.children(element))
      if (child.kind == NodeKind::Text)
        if (auto r = emit(child.text); !r) return r;
    // Set only once the text is out: from here on emit discards everything, including the end tags
    // of the ancestors still open.
    plaintext_ = true;
    return {};
  }
  const bool preformatted = html && is_preformatted(element.name);
  if (preformatted) {
    // The parser drops a line feed right after these start tags: one more keeps the text's own.
    const std::span<const Node> children = tree_.children(element);
    if (!children.empty() && children.front().kind == NodeKind::Text && children.front().text.starts_with('\n'))
      if (auto r = emit("\n"); !r) return r;
    ++preformatted_;
  }
  ++depth_;
  // Both counters are put back before the result is checked, so they stay balanced when a write
  // fails.
  WriteResult result = minify_children(context, element);
  --depth_;
  if (preformatted) --preformatted_;
  if (!result) return result;
  if (end_omitted) return {};
  return write_end_tag(element.name);
}

// An element beyond the depth limit: its text, in document order, without its tags.
WriteResult Minifier::minify_flattened(const Node& element) {
  // An explicit stack instead of recursion, so the nesting below the limit costs heap memory and
  // not call depth.
  std::vector<const Node*> stack{&element};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (node->kind == NodeKind::Text) {
      if (auto r = minify_text(nullptr, node->text); !r) return r;
      continue;
    }
    if (node->kind != NodeKind::Element) continue;
    const std::span<const Node> children = tree_.children(*node);
    // Pushed last to first, so that the first child is popped first and the text keeps its order.
    for (size_t i = children.size(); i > 0; --i) stack.push_back(&children[i - 1]);
  }
  return {};
}

WriteResult Minifier::minify_text(const Node* parent, std::string_view text) {
  // Raw text rules hold for HTML elements only: a `style` inside SVG is parsed as ordinary text
  // with character references, so it has to be escaped like any other.
  const bool html_parent = parent != nullptr && parent->kind == NodeKind::Element && !parent->foreign;
  if (html_parent && (parent->name == "script" || parent->name == "style")) return emit(trim_html_space(text));
  if (html_parent && keeps_raw_text(parent->name)) return emit(text);
  if (!collapse_spaces || preformatted_ > 0) {
    // Returns before the flush, so an empty text does not use up the space owed to later content.
    if (text.empty()) return {};
    if (auto r = flush_pending_space(); !r) return r;
    block_has_content_ = true;
    return write(text, Escapes::Text);
  }

  // Runs of whitespace become their first character (a line break a space); whitespace at either
  // edge becomes the pending word space, which only content later in the same block writes.
  std::string& out = scratch_;
  // In a fresh block " a \n b " gives "a b": the leading run is dropped, the middle run is owed as
  // one space and written when "b" arrives, and the last run stays owed for whatever follows.
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size() && is_html_space(text[run])) ++run;
    if (run > i) {
      // Without content in the block the run is at its leading edge and is dropped; with a space
      // already owed, the earlier one stands and this run adds nothing.
      if (block_has_content_ && !space_pending_) {
        space_pending_ = true;
        pending_space_ = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
      }
      i = run;
      continue;
    }
    if (space_pending_) {
      out += pending_space_;
      space_pending_ = false;
    }
    while (i < text.size() && !is_html_space(text[i])) append_escaped(out, text[i++], Escapes::Text);
    block_has_content_ = true;
  }
  // Whitespace alone writes nothing here, but it may have left a space owed.
  if (out.empty()) return {};
  return emit(out);
}

// After a plaintext element this reports success without writing, so callers need no check of
// their own.
WriteResult Minifier::emit(std::string_view bytes) {
  if (plaintext_) return {};
  return sink_.write(bytes);
}

// block_has_content_ needs no update here, since a space becomes owed only after it is set.
WriteResult Minifier::flush_pending_space() {
  if (!space_pending_) return {};
  space_pending_ = false;
  return write(std::string_view(&pending_space_, 1), Escapes::Text);
}

WriteResult Minifier::write_start_tag(const Node& element) {
  if (auto r = emit("<"); !r) return r;
  if (auto r = write_qualified_name({}, element.name); !r) return r;
  for (const html_tree::Attribute& attribute : tree_.attributes(element)) {
    if (auto r = emit(" "); !r) return r;
    if (auto r = write_qualified_name(attribute.prefix, attribute.name); !r) return r;
    // The trim comes before the empty test, so while spaces are collapsed a value of only spaces
    // is written as the bare attribute name, which reads back as an empty value.
    const std::string_view value = collapse_spaces ? trim_html_space(attribute.value) : attribute.value;
    if (value.empty()) continue;
    // Unquoted only where the tokenizer reads the value back unchanged: `&` could start a
    // character reference, `<`, `>` and "`" could end the tag or trip older readers.
    const bool quote = value.find_first_of("\t\n\f\r =\"'<>`&") != std::string_view::npos;
    if (auto r = emit("="); !r) return r;
    if (!quote) {
      if (auto r = emit(value); !r) return r;
    } else if (value.find('"') != std::string_view::npos) {
      // The value say "it's" goes into single quotes: its double quotes stay as they are and its
      // apostrophe becomes &#39;.
      if (auto r = write_attribute_value(value, '\'', Escapes::SingleQuoted); !r) return r;
    } else {
      // Escapes::Text leaves double quotes alone, so this branch relies on the test above having
      // found none in the value.
      if (auto r = write_attribute_value(value, '"', Escapes::Text); !r) return r;
    }
  }
  return emit(">");
}

WriteResult Minifier::write_end_tag(std::string_view name) {
  if (auto r = emit("</"); !r) return r;
  if (auto r = write_qualified_name({}, name); !r) return r;
  return emit(">");
}

// Names without a prefix or capitals go out without a copy. Otherwise prefix `xlink` and name
// `href` become "xlink:href", and ASCII capitals are lowered in both.
WriteResult Minifier::write_qualified_name(std::string_view prefix, std::string_view name) {
  auto has_upper = [](std::string_view s) { return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; }); };
  if (prefix.empty() && !has_upper(name)) return emit(name);
  std::string lowered;
  lowered.reserve(prefix.size() + name.size() + 1);
  auto append_lower = [&lowered](std::string_view s) {
    for (char c : s) lowered += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  };
  if (!prefix.empty()) {
    append_lower(prefix);
    lowered += ':';
  }
  append_lower(name);
  return emit(lowered);
}

WriteResult Minifier::write_attribute_value(std::string_view value, char quote, Escapes escapes) {
  std::string collapsed;
  collapsed.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Looks at the source value, not the collapsed one, so each run keeps its first character.
    // Unlike in text, a line break that starts a run stays a line break.
    if (collapse_spaces && i > 0 && is_html_space(value[i]) && is_html_space(value[i - 1])) continue;
    collapsed += value[i];
  }
  if (auto r = emit(std::string_view(&quote, 1)); !r) return r;
  if (auto r = write(collapsed, escapes); !r) return r;
  return emit(std::string_view(&quote, 1));
}

void Minifier::append_escaped(std::string& out, char c, Escapes escapes) {
  switch (c) {
    case '&': out += "&#38;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '\'':
      if (escapes == Escapes::SingleQuoted) out += "&#39;";
      else out += c;
      break;
    default: out += c;
  }
}

// Scans first, so text with nothing to escape is passed on without a copy. The set searched must
// match the characters append_escaped replaces for the same mode.
WriteResult Minifier::write(std::string_view text, Escapes escapes) {
  if (text.find_first_of(escapes == Escapes::Text ? "&<>" : "&<>'") == std::string_view::npos) return emit(text);
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) append_escaped(escaped, c, escapes);
  return emit(escaped);
}

bool Minifier::is_whitespace(const Node& text) const {
  if (collapse_spaces) return std::all_of(text.text.begin(), text.text.end(), is_html_space);
  return !text.text.empty() && is_html_space(text.text.front());
}

// Skips just what the output will not contain as a separate sibling, so the omission rules judge
// what the second parse will meet. Null means nothing significant is left.
const Node* Minifier::first_significant(std::span<const Node> nodes) const {
  for (const Node& node : nodes) {
    if (node.kind == NodeKind::Text && collapse_spaces && is_whitespace(node)) continue;
    if (node.kind == NodeKind::Comment && !keep_comments) continue;
    return &node;
  }
  return nullptr;
}

// In a `ul` with two `li` children both end tags go: the first is followed by another `li`, the
// second is the last child of a block element. A `p` followed by plain text keeps its end tag,
// since the text would otherwise join the paragraph.
bool Minifier::end_tag_omitted(const Context& context, const Node& element) const {
  if (context.parent == nullptr || element.foreign) return false;
  const std::string_view name = element.name;
  const Node* next = first_significant(context.right);
  if (name == "html" || name == "body") return next == nullptr || next->kind != NodeKind::Comment;
  if (name == "head") {
    if (next == nullptr || next->kind == NodeKind::Element) return true;
    // Text with leading whitespace needs the end tag, as a parser still inside the head would keep
    // that whitespace there.
    return next->kind == NodeKind::Text && !starts_with_space(next->text);
  }
  if (!optional_end_tag(name)) return false;
  // Left out only where the parser closes the element the same way: before a sibling whose start
  // tag closes it, or as the last child of an element whose own end closes it.
  if (next == nullptr) return context.parent->kind == NodeKind::Element && !context.parent->foreign &&
                              end_tag_closes_children(context.parent->name);
  return next->kind == NodeKind::Element && !next->foreign && closed_by_next(name, next->name);
}

bool Minifier::start_tag_omitted(const Node& element, bool end_omitted) const {
  // Attributes exist only in the written start tag, so an element that has any must keep it.
  if (element.foreign || !end_omitted || element.attribute_count > 0) return false;
  const std::string_view name = element.name;
  if (name != "html" && name != "head" && name != "body") return false;
  const Node* first = first_significant(tree_.children(element));
  if (name == "html") return first == nullptr || first->kind != NodeKind::Comment;
  if (name == "head")
    return first == nullptr || first->kind == NodeKind::Element ||
           (first->kind == NodeKind::Text && !starts_with_space(first->text));
  // body: kept before what the parser would otherwise place in the head or read as leading
  // whitespace of the document
  if (first == nullptr) return true;
  // Reached only with keep_comments on, since first_significant skips comments otherwise. Without
  // the body tag the comment would be placed before the body.
  if (first->kind == NodeKind::Comment) return false;
  if (first->kind == NodeKind::Text) return !starts_with_space(first->text);
  return first->kind != NodeKind::Element || first->foreign ||
         !minify_in(first->name, {"style", "script", "meta", "link", "title", "base", "noscript", "template", "basefont",
                                  "bgsound", "noframes"});
}

// For `html` holding an empty `head` and a `body` with one paragraph "Hi", none of them with
// attributes, the result is a `p` start tag followed by "Hi": every other tag is implied.
std::string minify(const html_tree::Tree& tree) {
  StringSink sink;
  Minifier minifier(tree, sink);
  (void)minifier.minify_node(Context{}, tree.document());  // a string never fails to grow
  // `sink.text` is a member, not a local variable, so without the move the return would copy the
  // string.
  return std::move(sink.text);
}

}  // namespace dedo_rive::text::format::html_minify
