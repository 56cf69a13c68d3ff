// Where Markdown import reaches the HTML importer: HTML blocks and fragments, and the colour of
// a `mark` tag pair.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "kit/base/text/document.h"
#include "zoda/base/color.h"

namespace dedo_rive::text::format::markdown_html {

// The blocks of an HTML document, as its importer makes them.
std::expected<node::Blocks, zoda::SharedString> import_html(std::string_view html);
// The `mark` highlight from its `color` and `style` attributes, else the default highlight.
zoda::Hsla mark_highlight(std::optional<std::string_view> color, std::optional<std::string_view> style);

}  // namespace dedo_rive::text::format::markdown_html
