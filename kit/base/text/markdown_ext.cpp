/*
 * Looks up the renderer for an extension node by its kind and compares extension sets by their
 * configuration. Both render methods answer nullopt when they have no element to give.
 */
#include "kit/base/text/markdown_ext.h"

#include "kit/base/text/format/markdown_ast.h"
#include "kit/base/text/inline_flow.h"
#include "zoda/element/any_element.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::markdown_ext {

// `text` must be filled first, by copy, because the second step moves `source` away. Fields that
// already hold something are kept.
MarkdownNode MarkdownNode::with_inline_source(SharedString source) && {
  if (text.empty()) text = source;
  if (markdown.empty()) markdown = std::move(source);
  return std::move(*this);
}

std::optional<zoda::AnyElement> MarkdownExtensions::render_inline(const MarkdownNode& node,
                                                                  const inline_flow::InlineObjectRenderContext& cx,
                                                                  zoda::Window& window, zoda::App& app) const {
  auto it = inline_renderers.find(node.kind.view());
  // A registered kind may hold an empty callback, which must be caught before the call
  // dereferences it. A renderer may return nullopt itself, and callers can't tell these cases
  // apart.
  if (it == inline_renderers.end() || !it->second) return std::nullopt;
  return (*it->second)(node, cx, window, app);
}

std::optional<zoda::AnyElement> MarkdownExtensions::render_block(const MarkdownNode& node, zoda::Window& window,
                                                                 zoda::App& app) const {
  auto it = block_renderers.find(node.kind.view());
  if (it == block_renderers.end() || !it->second) return std::nullopt;
  return (*it->second)(node, window, app);
}

namespace {
// The equal-size check lets `j` advance without an end test of its own. Both maps are ordered by
// kind, so equal key sets match pair by pair.
template <class Map>
bool same_kinds(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  auto j = b.begin();
  for (auto i = a.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first) return false;
  }
  return true;
}
}  // namespace

// `version` takes no part: sets that differ in it alone compare as equal.
bool MarkdownExtensions::has_same_parser_configuration(const MarkdownExtensions& other) const {
  return block_parsers.size() == other.block_parsers.size() && inline_parsers.size() == other.inline_parsers.size() &&
         configuration == other.configuration && mdx == other.mdx && frontmatter == other.frontmatter &&
         same_kinds(block_renderers, other.block_renderers) && same_kinds(inline_renderers, other.inline_renderers);
}

}  // namespace dedo_rive::text::markdown_ext
