// The text of blocks and paragraphs in the three modes, and the selections painting records in
// them. Every shared cell is locked alone and only for one read or write.
#include <string>

#include "kit/base/text/markdown_source.h"
#include "kit/base/text/node.h"
#include "kit/base/text/text_runs.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::node {

namespace {

// Adds nothing when there is no selected range. The range's start must not pass the end of the
// text, or `substr` throws.
void append_selected(const SharedCell<InlineState>& cell, std::string& out) {
  cell.with([&out](const InlineState& state) {
    if (auto range = state.selected_range()) out += state.text.view().substr(range->start, range->size());
  });
}

bool holds_selection(const SharedCell<InlineState>& cell) {
  return cell.with([](const InlineState& state) { return state.selection.has_value(); });
}

void clear_state_selection(const SharedCell<InlineState>& cell) {
  cell.with([](InlineState& state) { state.selection.reset(); });
}

void strip_trailing_line_feeds(std::string& s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
}

// Calls `f` with each line of `text`, a carriage return before a line feed left out.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  // A text that ends in a line feed gives one more, empty line, and an empty text gives one empty
  // line: "a\r\nb\n" arrives as "a", "b" and "".
  while (true) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (lf == std::string_view::npos) return;
    text.remove_prefix(lf + 1);
  }
}

void append_children_text(const Blocks& children, TextMode mode, std::string& out) {
  for (const BlockNode& child : children) child.append_text_by_kind(mode, out);
}

void append_paragraph_text(const Paragraph& p, TextMode mode, std::string& out) {
  switch (mode) {
    case TextMode::All:
      p.append_text(out);
      break;
    case TextMode::Selected:
      p.append_selected_text(out);
      break;
    case TextMode::SelectedMarkdown:
      out += p.selected_source();
      break;
  }
}

// Collects the children's text first and then prefixes each line, so nested quotes gain one mark
// per level. Inner text "a\n\nb\n" becomes "> a\n>\n> b\n"; stripping the trailing line feeds
// keeps a bare mark from closing the quote.
void append_quote_markdown(const Blocks& children, std::string& out) {
  std::string inner;
  append_children_text(children, TextMode::SelectedMarkdown, inner);
  if (inner.empty()) return;
  strip_trailing_line_feeds(inner);
  bool first = true;
  if (!inner.empty()) {
    for_each_line(inner, [&](std::string_view line) {
      if (!first) out += '\n';
      first = false;
      if (line.empty()) {
        out += '>';
      } else {
        out += "> ";
        out += line;
      }
    });
  }
  // The quote ends its own text, which is why `append_text_by_kind` switches its closing line feed
  // off for it.
  out += '\n';
}

void append_code_text(const CodeBlock& code, TextMode mode, std::string& out) {
  switch (mode) {
    case TextMode::All:
      code.state.with([&out](const InlineState& state) { out += state.text.view(); });
      break;
    case TextMode::Selected:
      append_selected(code.state, out);
      break;
    case TextMode::SelectedMarkdown: {
      std::string selected = code.selected_text();
      // No selected code means no fence either. Otherwise the language follows the opening fence
      // directly, and the line feed after the closing fence is left to `append_text_by_kind`.
      if (selected.empty()) break;
      strip_trailing_line_feeds(selected);
      out += "```";
      if (code.language) out += code.language->view();
      out += '\n';
      out += selected;
      out += "\n```";
      break;
    }
  }
}

bool table_has_selection(const Table& table) {
  for (const TableRow& row : table.rows) {
    for (const TableCell& cell : row.cells) {
      if (cell.paragraph.has_selection()) return true;
    }
  }
  return false;
}

// Once any cell has selected text, every row is written, with blanks for unselected cells, so the
// columns keep their places. With only "x" selected, in the second body column of a left-aligned
// table with two columns and one body row, the lines are "|  |  |", "| :-- | :-- |" and "|  | x
// |".
void append_table_markdown(const Table& table, std::string& out) {
  std::vector<std::vector<std::string>> values;
  values.reserve(table.rows.size());
  bool any = false;
  for (const TableRow& row : table.rows) {
    auto& cells = values.emplace_back();
    for (const TableCell& cell : row.cells) {
      std::string source = cell.paragraph.selected_source();
      // A table row has to stay on one line, so line feeds within a cell become spaces.
      for (char& c : source) {
        if (c == '\n') c = ' ';
      }
      std::string_view trimmed = zoda::utf8::trim_white_space(source);
      any |= !trimmed.empty();
      cells.emplace_back(trimmed);
    }
  }
  // `any` is set only by cells with something besides white space. Returning here also ensures
  // that `values.front()` below has a row to read.
  if (!any || values.empty()) return;
  auto append_row = [&out](const std::vector<std::string>& cells) {
    out += "| ";
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += " | ";
      out += cells[i];
    }
    out += " |";
  };
  append_row(values.front());
  out += '\n';
  std::vector<std::string> separator;
  // The separator gets one entry for each cell of the first row; a column without a stored
  // alignment counts as left.
  for (size_t i = 0; i < values.front().size(); ++i) {
    TableAlignment a = i < table.alignments.size() ? table.alignments[i] : TableAlignment::Left;
    separator.emplace_back(a == TableAlignment::Center ? ":-:" : a == TableAlignment::Right ? "--:" : ":--");
  }
  append_row(separator);
  for (size_t r = 1; r < values.size(); ++r) {
    out += '\n';
    append_row(values[r]);
  }
}

void append_table_text(const Table& table, TextMode mode, std::string& out) {
  if (mode == TextMode::SelectedMarkdown) {
    append_table_markdown(table, out);
    return;
  }
  // A table nobody selected in has no selected text, rather than one blank per cell, so a copy
  // running across it gives its whole text.
  if (mode == TextMode::Selected && !table_has_selection(table)) return;
  for (const TableRow& row : table.rows) {
    if (row.cells.empty()) continue;
    for (size_t i = 0; i < row.cells.size(); ++i) {
      if (i > 0) out += ' ';
      append_paragraph_text(row.cells[i].paragraph, mode, out);
    }
    // Each row closes itself, and the closing line feed from `append_text_by_kind` then leaves a
    // blank line after the table.
    out += '\n';
  }
}

}  // namespace

bool Paragraph::has_selection() const {
  // The last run's state first: in a paragraph the selection runs through, one look answers.
  if (holds_selection(state)) return true;
  for (const InlineNode& n : nodes) {
    if (holds_selection(n.state) || n.selected.get()) return true;
  }
  return false;
}

// Can be const because it changes only what the shared cells hold. Text selections and the flags
// of the inline nodes are both reset, since `has_selection` looks at both.
void Paragraph::clear_selection() const {
  for (const InlineNode& n : nodes) {
    n.selected.set(false);
    clear_state_selection(n.state);
  }
  clear_state_selection(state);
}

std::string Paragraph::selected_text() const {
  std::string out;
  append_selected_text(out);
  return out;
}

void Paragraph::append_selected_text(std::string& out) const {
  // The paragraph's own `state` is its last run, so it follows the nodes to keep reading order.
  // The flag of a custom node adds the node's whole text, never a part.
  for (const InlineNode& n : nodes) {
    append_selected(n.state, out);
    if (n.is_custom() && n.selected.get()) out += n.text.view();
  }
  append_selected(state, out);
}

std::string CodeBlock::selected_text() const {
  std::string out;
  append_selected(state, out);
  return out;
}

std::string BlockNode::text_by_kind(TextMode mode) const {
  std::string out;
  append_text_by_kind(mode, out);
  return out;
}

void BlockNode::append_text_by_kind(TextMode mode, std::string& out) const {
  // `out` may already hold the text of earlier blocks, so growth is measured from here: a block
  // that adds nothing gets no line feed.
  const size_t before = out.size();
  // Most kinds end their text with a line feed, when they have any.
  bool line_feed = true;
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, Container>) {
          // The children end their own text and the container then adds one more line feed: a
          // paragraph "a" in a container gives "a\n\n".
          append_children_text(b.children, mode, out);
        } else if constexpr (std::is_same_v<T, Paragraph>) {
          append_paragraph_text(b, mode, out);
        } else if constexpr (std::is_same_v<T, Heading>) {
          if (mode == TextMode::SelectedMarkdown) {
            // A partly selected heading still gets its marks: "Intro" selected at level 2 becomes
            // "## Intro".
            std::string source = b.paragraph.selected_source();
            if (!source.empty()) {
              out.append(b.level, '#');
              out += ' ';
              out += source;
            }
          } else {
            append_paragraph_text(b.paragraph, mode, out);
          }
        } else if constexpr (std::is_same_v<T, BlockQuote>) {
          if (mode == TextMode::SelectedMarkdown) {
            append_quote_markdown(b.children, out);
            line_feed = false;
          } else {
            append_children_text(b.children, mode, out);
          }
        } else if constexpr (std::is_same_v<T, List>) {
          if (mode == TextMode::SelectedMarkdown) {
            out += markdown_source::list_selected_source(b.children, b.ordered, b.start, "");
          } else {
            append_children_text(b.children, mode, out);
          }
          line_feed = false;
        } else if constexpr (std::is_same_v<T, ListItem>) {
          append_children_text(b.children, mode, out);
          // The item's blocks have already ended their own text, so a further line feed would
          // leave a blank line between items.
          line_feed = false;
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          append_code_text(b, mode, out);
        } else if constexpr (std::is_same_v<T, Custom>) {
          if (mode == TextMode::All) {
            out += b.node.text.view();
          } else if (b.selected.get() == std::optional<bool>(true)) {
            // Reached only for a flag of true; unset and false both leave the block out.
            out += mode == TextMode::Selected ? b.node.text.view() : b.node.to_markdown().view();
          }
        } else if constexpr (std::is_same_v<T, Table>) {
          append_table_text(b, mode, out);
        } else {
          line_feed = false;  // breaks, definitions and empty blocks have no text
        }
      },
      kind);
  if (line_feed && out.size() > before) out += '\n';
}

std::string BlockNode::children_text(std::span<const BlockNode> blocks, TextMode mode) {
  std::string out;
  for (const BlockNode& b : blocks) b.append_text_by_kind(mode, out);
  return out;
}

bool BlockNode::has_selection() const {
  // A block with children answers for them alone and never reaches the tests by kind below.
  if (const Blocks* kids = children()) {
    for (const BlockNode& child : *kids) {
      if (child.has_selection()) return true;
    }
    return false;
  }
  if (const auto* p = get<Paragraph>()) return p->has_selection();
  if (const auto* h = get<Heading>()) return h->paragraph.has_selection();
  if (const auto* c = get<CodeBlock>()) return holds_selection(c->state);
  if (const auto* c = get<Custom>()) return c->selected.get().has_value();
  if (const auto* t = get<Table>()) return table_has_selection(*t);
  return false;
}

void BlockNode::clear_selection() const {
  if (const Blocks* kids = children()) {
    for (const BlockNode& child : *kids) child.clear_selection();
  } else if (const auto* p = get<Paragraph>()) {
    p->clear_selection();
  } else if (const auto* h = get<Heading>()) {
    h->paragraph.clear_selection();
  } else if (const auto* c = get<CodeBlock>()) {
    clear_state_selection(c->state);
  } else if (const auto* c = get<Custom>()) {
    // Goes back to unset rather than false, the same value that paint stores when the view is not
    // selectable.
    c->selected.set(std::nullopt);
  } else if (const auto* t = get<Table>()) {
    for (const TableRow& row : t->rows) {
      for (const TableCell& cell : row.cells) cell.paragraph.clear_selection();
    }
  }
}

bool custom_block_is_selected(zoda::Bounds<zoda::Pixels> bounds, zoda::Point<zoda::Pixels> anchor,
                              zoda::Point<zoda::Pixels> focus) {
  // A press without movement selects nothing.
  if (anchor == focus) return false;
  bool anchor_inside = bounds.contains(anchor);
  bool focus_inside = bounds.contains(focus);
  // A drag that starts in the block selects it only once it has left, while one that starts
  // outside selects it on entering.
  if (anchor_inside) return !focus_inside;
  if (focus_inside) return true;
  // With both ends outside, the block goes through the test used for inline text, with its own
  // height as the line height, so it joins a selection that runs past it.
  return inline_text::point_in_text_selection(bounds.origin.x, bounds.origin.y, bounds.size.width, anchor, focus,
                                              bounds.size.height);
}

}  // namespace dedo_rive::text::node
