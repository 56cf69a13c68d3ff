// The Markdown library's own parse, as the peers of the rich text benchmarks run it: the GitHub
// extensions the importer uses (tables, strikethrough, autolinks, task lists) and footnotes.
#pragma once

#include <string_view>

extern "C" {
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
}

namespace rich_text_bench {

inline cmark_node* gfm_parse(std::string_view text, cmark_mem* mem = cmark_get_default_mem_allocator()) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE, mem);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  return doc;
}

}  // namespace rich_text_bench
