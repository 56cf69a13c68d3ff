// Where the pieces of imported text come from: the segments that map a node's displayed text
// back to byte ranges of the Markdown source, even where the two differ (markup left out,
// entities decoded, soft line breaks shown as spaces, escapes removed).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kit/base/text/format/markdown_ast.h"
#include "kit/base/text/node.h"

namespace dedo_rive::text::format::source_segments {

using node::SourceSegment;

// Segments of a text, break, footnote reference or inline math over its source range.
// `text_node` covers an escaping backslash just before the range.
std::vector<SourceSegment> source_segments(std::string_view parsed, std::string_view text, Span range,
                                           size_t source_offset, bool text_node);
// Segments of code: fence lines of a fenced block are left out of the source.
std::vector<SourceSegment> code_source_segments(std::string_view parsed, std::string_view code, Span range,
                                                size_t source_offset);
// Walks `text` and the source `slice` (starting at `base` in the document) together.
std::vector<SourceSegment> aligned_source_segments(std::string_view slice, std::string_view text, size_t base,
                                                   bool decode_entities, bool allow_escapes);
// As `source_segments` and `code_source_segments`, appended to `out` with their text offsets moved
// by `text_shift` (where the node's text starts in a longer one); what `out` held stays as it was.
void append_source_segments(std::vector<SourceSegment>& out, size_t text_shift, std::string_view parsed,
                            std::string_view text, Span range, size_t source_offset, bool text_node);
void append_code_source_segments(std::vector<SourceSegment>& out, size_t text_shift, std::string_view parsed,
                                 std::string_view code, Span range, size_t source_offset);
// Moves a subtree parsed on its own to where its text starts in the outer document.
void shift_positions(markdown_ast::SyntaxNode& node, const markdown_ast::Point& start);

}  // namespace dedo_rive::text::format::source_segments
