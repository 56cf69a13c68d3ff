// HTML import: one HTML text becomes a document whose block list holds one block, the whole
// document folded into the block and inline nodes Markdown import produces. HTML keeps no source
// positions: its blocks and nodes have no spans and no segments.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kit/base/text/document.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::text::format::html_tree {
class Tree;
struct Node;
}  // namespace dedo_rive::text::format::html_tree

namespace dedo_rive::text::format::html {

using document::ParsedDocument;

// Parses `html` as a whole document, writes it back out through the whitespace minifier and
// parses that again, then converts it. Any text imports; the error is the reader's text in the
// unlikely case the text cannot be read at all.
std::expected<ParsedDocument, zoda::SharedString> parse(std::string_view html);
// The block list `parse` puts in its document: for HTML inside a document of another kind.
node::Blocks parse_blocks(std::string_view html);

// An element's `width` and `height` attributes ("50%" a fraction, "20" or "20px" pixels), each
// still auto taken from the `style` attribute's properties of the same names. A value that does
// not parse, or is negative, infinite or not a number, counts as auto.
std::pair<zoda::Length, zoda::Length> attr_width_height(const html_tree::Tree& tree, const html_tree::Node& element);

// A style attribute's declarations: property names trimmed and lower-cased, values trimmed; a
// later declaration of a property replaces an earlier one.
std::unordered_map<std::string, std::string> style_attrs(std::string_view style);

// The highlight of a `mark` element: its `color` attribute, else the `background-color` of its
// `style` attribute; none when neither gives a colour.
std::optional<zoda::Hsla> mark_color_from_values(std::optional<std::string_view> color,
                                                 std::optional<std::string_view> style);
// "#…" colour text, or one of the names blue, black, white and yellow in any case.
std::optional<zoda::Hsla> parse_mark_color(std::string_view text);
// The highlight of a `mark` without a usable colour: #fef08a.
zoda::Hsla default_mark_color();

}  // namespace dedo_rive::text::format::html
