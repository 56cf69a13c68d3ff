// The rich-text page's dump: a Markdown or HTML file imported into the kit's document model and
// printed as one JSON object, {"blocks": [...]}, for tests and for looking at what an import made.
#pragma once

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

// Reads the file, imports it (as HTML when `html`), prints the JSON on standard output and
// returns the exit status: 2 for a file that cannot be read or is not UTF-8 (with the offset of
// its first bad byte), 1 for an import that fails.
int dump(const std::string& path, bool html);

}  // namespace zoda_demo::rich_text_page
