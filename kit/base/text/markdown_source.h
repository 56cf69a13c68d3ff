// Markdown written back from the node tree: the selected part of a paragraph or a list, images,
// custom nodes and table cells. `MarkdownSource` collects pieces of text, each tagged with marks of
// one attribute apiece, and lets neighbouring pieces that share an attribute share one pair of
// delimiters, so «**a *b* c**» comes out whole rather than as three bold pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/text/node.h"

namespace dedo_rive::text::markdown_source {

using node::BlockNode;
using node::ImageNode;
using node::InlineNode;
using node::InlineState;
using node::MarkedRange;
using node::Paragraph;
using node::TextMark;

class MarkdownSource {
 public:
  // Appends `text` with the attributes of `mark`, one mark per attribute, in the order link,
  // highlight, underline, strikethrough, bold, italic, code. An empty text is left out.
  void push_marked(std::string_view text, const TextMark& mark);
  // Appends text[from, to) split where marks begin and end; every byte is written once, with
  // every mark covering it. Marks off the text's character boundaries are ignored.
  void push_text(std::string_view text, std::span<const MarkedRange> marks, size_t from, size_t to);
  // Appends a custom node's Markdown under its marks merged into one.
  void push_object(const InlineNode& node);

  bool empty() const { return segments_.empty(); }
  // The Markdown of every piece. Texts are written as they are: nothing in them is escaped.
  std::string finish() const;

 private:
  struct Segment {
    std::string text;
    std::vector<TextMark> marks;  // one attribute each
  };
  void push_segment(std::string_view text, std::vector<TextMark> marks);
  std::vector<Segment> segments_;
};

// «![alt](url "title")», the title part only when the image has one.
std::string image_markdown(const ImageNode& image);

// One text run of a paragraph: its text nodes and where each starts in the run's text.
struct RunNode {
  const InlineNode* node = nullptr;
  size_t offset = 0;
};

struct EmittedRun {
  bool wrote = false;        // some selected text was written
  bool from_start = false;   // the selection starts at the run's first byte
  bool reaches_end = false;  // the selection ends at or beyond the run's text
};

// Writes the selected part of one run whose painted text and selection are in `state`. Before the
// first selected text, `pending` image Markdown is written when the selection starts the run;
// it is emptied once any text is written.
EmittedRun emit_run(const InlineState& state, std::span<const RunNode> run, std::vector<std::string>& pending,
                    MarkdownSource& out);

// The Markdown of the selected items of a list whose children are `items` (other blocks are
// skipped), each line after an item's first one indented by `indent` and the marker's width.
std::string list_selected_source(std::span<const BlockNode> items, bool ordered, std::optional<uint32_t> start,
                                 std::string_view indent);

// A table cell as Markdown on one line: trimmed, line feeds as spaces, "|" escaped.
std::string table_cell_markdown(const Paragraph& cell);
// A table cell's plain text, trimmed.
std::string table_cell_text(const Paragraph& cell);

}  // namespace dedo_rive::text::markdown_source

namespace dedo_rive::text {
using markdown_source::MarkdownSource;
}  // namespace dedo_rive::text
