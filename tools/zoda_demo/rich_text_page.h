// The rich-text page's dump: a Markdown or HTML file run through a text view state and printed
// as one JSON object, {"blocks": [...], "text": ...}, for tests and for looking at what an import
// or a stream made.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "support/json.h"

namespace dedo_rive::text::document {
struct ParsedDocument;
}

namespace zoda_demo::rich_text_page {

// The document as JSON: blocks by kind in snake case with their spans and fields under their
// model names, paragraphs as {span, nodes}, nodes as {text, marks, segments} plus an image,
// marks as {start, end} with their set flags, segments as [text_start, text_end, source_start,
// source_end, run].
support::json::Value document_json(const dedo_rive::text::document::ParsedDocument& document);

struct DumpOptions {
  bool html = false;
  // The file handed over as a text growing by this many bytes at a time, `stream_ms` apart on
  // the virtual clock; absent: all at once.
  std::optional<size_t> stream_chunk;
  size_t stream_ms = 0;
  // One line per applied result: {"revision", "blocks", "incremental", "parsed_bytes"}.
  bool print_events = false;
  // Adds "copied": what copying after select-all gives (the source with `copy_as_markdown`).
  bool select_all = false;
  bool copy_as_markdown = false;
};

// Reads the file, runs it through a text view state (as HTML when `html`), prints the document
// and its plain text ("text") as JSON on standard output once the last result is applied, and
// returns the exit status: 2 for a file that cannot be read or is not UTF-8 (with the offset of
// its first bad byte), 1 for a parse that fails.
int dump(const std::string& path, const DumpOptions& options);
inline int dump(const std::string& path, bool html) { return dump(path, DumpOptions{.html = html}); }

}  // namespace zoda_demo::rich_text_page
