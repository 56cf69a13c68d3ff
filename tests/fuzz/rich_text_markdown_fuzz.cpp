// Markdown import over arbitrary bytes: the first byte picks the front matter and MDX switches
// and a source offset, the rest is made valid UTF-8 (bad bytes become U+FFFD) and imported. No
// crash, no sanitizer report, valid UTF-8 out, and the document invariants hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/base/text/format/markdown.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/kit/text/rich_text/document_invariants.h"
#include "zoda/base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dedo_rive::text;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  const uint8_t flags = in.byte();
  std::string text;
  text.reserve(in.in.size());
  for (size_t i = 0; i < in.in.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(in.in, i);
    if (d.ch == 0xFFFD && d.len == 1) text += "\xEF\xBF\xBD";
    else text.append(in.in.substr(i, d.len));
    i += d.len;
  }
  auto extensions = std::make_shared<MarkdownExtensions>();
  extensions->frontmatter = flags & 1;
  extensions->mdx = flags & 2;
  NodeContext cx;
  cx.extensions = extensions;
  cx.source_offset = (flags & 4) ? size_t(flags) * 37 : 0;
  auto doc = format::markdown::parse(text, cx);
  if (!doc) std::abort();  // valid UTF-8 always imports
  // Spans are the parsed text's offsets plus the source offset: they are checked against a
  // source that many bytes longer.
  std::string error = cx.source_offset == 0
                          ? rich_text_test::check_document(*doc)
                          : rich_text_test::check_document(ParsedDocument(
                                zoda::SharedString(std::string(cx.source_offset, ' ') + text), *doc->blocks));
  if (!error.empty()) {
    std::fprintf(stderr, "rich_text_markdown_fuzz: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
