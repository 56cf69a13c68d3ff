#include "kit/base/text/format/markdown_html.h"

// The HTML importer is built beside this one; until both are in the same tree, HTML in Markdown
// stays raw text and `mark` takes the default highlight.
#if __has_include("kit/base/text/format/html.h")
#include "kit/base/text/format/html.h"
#define MIRVO_HAS_HTML_IMPORT 1
#else
#define MIRVO_HAS_HTML_IMPORT 0
#endif

namespace dedo_rive::text::format::markdown_html {

std::expected<node::Blocks, zoda::SharedString> import_html(std::string_view html) {
#if MIRVO_HAS_HTML_IMPORT
  return html::parse_blocks(html);
#else
  (void)html;
  return std::unexpected(zoda::SharedString("HTML import is not available"));
#endif
}

zoda::Hsla mark_highlight(std::optional<std::string_view> color, std::optional<std::string_view> style) {
#if MIRVO_HAS_HTML_IMPORT
  if (auto c = html::mark_color_from_values(color, style)) return *c;
  return html::default_mark_color();
#else
  (void)color;
  (void)style;
  return zoda::color::rgb(0xfef08a).to_hsla();
#endif
}

}  // namespace dedo_rive::text::format::markdown_html
