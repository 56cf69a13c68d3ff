// A parsed document drawn as elements: the root (a virtual list over the top-level blocks when the
// view scrolls, a column otherwise), each block by kind with the spacing rules between blocks,
// headings, quotes, rules and custom blocks; lists, tables and code blocks have renderers of their
// own below. Everything is rebuilt every frame from the document and the render context; the only
// state written is the blocks' caches and selected flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/text/document.h"
#include "kit/base/text/style.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"

namespace zoda::element::list_element {
class ListState;
}

namespace dedo_rive::text::node {

// A table as the table actions renderer receives it, built once per table.
struct TableData {
  std::vector<std::string> headers;            // the header cells' plain texts, trimmed
  std::vector<std::vector<std::string>> rows;  // the body rows' cell texts
  std::string markdown;                        // the table written as Markdown
  std::optional<size_t> source_start;
};

// A table's measured column widths and the inputs they were measured with.
struct TableColumnWidths {
  std::vector<zoda::Pixels> widths;
  std::vector<std::pair<size_t, size_t>> custom_cells;  // (row, column) of cells with custom inline nodes
  size_t columns = 0;
  zoda::TextStyle header_style;
  zoda::TextStyle body_style;
  zoda::style::TextStyleRefinement header_refinement;
  zoda::style::TextStyleRefinement body_refinement;
  zoda::Pixels rem_size;
  zoda::SharedString mono;
  zoda::HighlightStyle inline_code;
  const void* text_system = nullptr;

  bool same_keys(const TableColumnWidths& other) const;
};

// What the code highlighter gave for a block, and which highlighter gave it.
struct CachedCodeBlockHighlights {
  std::shared_ptr<const void> highlighter;
  document::CodeHighlights highlights;
};

}  // namespace dedo_rive::text::node

namespace dedo_rive::text::block_render {

using zoda::Pixels;

// The table's data for its actions renderer: plain texts of the header and body cells, the
// table as Markdown with one alignment row.
node::TableData table_data(const Table& table);

// What a block knows of its place among its siblings.
struct BlockRenderContext {
  enum class Previous : uint8_t { Other = 0, Heading = 1, Rule = 2 };
  std::optional<uint32_t> list_start;  // of the enclosing list
  size_t index = 0;                    // among the parent's children
  size_t depth = 0;                    // list nesting
  Previous previous_kind = Previous::Other;
  uint8_t previous_level = 0;  // of a previous heading
  bool in_task_item = false;
  bool ordered = false;
  bool is_last = false;   // no gap below
  bool is_first = false;  // no visible sibling before it
};

// The size every block's measures derive from: the context's when above zero, else the window's
// text size.
Pixels base_font_size(const NodeContext& cx, const zoda::Window& window);
// The block gap in rems below a block: none for the last.
float block_gap(const NodeContext& cx, const BlockRenderContext& bc);
// The view style the context carries, or the light one.
const TextViewStyle& view_style(const NodeContext& cx);

// `element` with `rems` of padding below it (the element itself for zero).
zoda::AnyElement gapped(zoda::AnyElement element, float rems);

// Whether a block shows (line breaks, definitions and empty blocks show nothing).
bool visible_block(const BlockNode& block);
BlockRenderContext::Previous previous_kind_of(const BlockNode& block, uint8_t& level);

// The context of child `i` of `siblings` (any list of blocks) under `parent`: its index, whether
// it is last, and what the nearest earlier visible sibling was; without one the fallbacks stand.
template <class Siblings>
BlockRenderContext sibling_context(BlockRenderContext parent, const Siblings& siblings, size_t i, bool last,
                                   BlockRenderContext::Previous fallback_kind, uint8_t fallback_level,
                                   bool fallback_first) {
  BlockRenderContext c = parent;
  c.index = i;
  c.is_last = last;
  c.previous_kind = fallback_kind;
  c.previous_level = fallback_level;
  c.is_first = fallback_first;
  for (size_t j = i; j-- > 0;) {
    if (!visible_block(siblings[j])) continue;
    c.is_first = false;
    c.previous_level = 0;
    c.previous_kind = previous_kind_of(siblings[j], c.previous_level);
    break;
  }
  return c;
}

// The document's blocks: a virtual list over `list_state` when given (its count reset when
// stale), else a column.
zoda::AnyElement render_root(const ParsedDocument& document, zoda::element::list_element::ListState* list_state,
                             const NodeContext& cx, zoda::Window& window, zoda::App& app);
zoda::AnyElement render_block(const BlockNode& block, BlockRenderContext bc, const NodeContext& cx,
                              zoda::Window& window, zoda::App& app);

// Lists, tables and code blocks.
zoda::AnyElement render_list(const BlockNode::List& list, BlockRenderContext bc, const NodeContext& cx,
                             zoda::Window& window, zoda::App& app);
zoda::AnyElement render_list_item_row(zoda::AnyElement content, size_t ordinal, const BlockRenderContext& row,
                                      std::optional<bool> checked, const TextViewStyle& style, Pixels line_height,
                                      Pixels indent);
zoda::AnyElement render_table(const Table& table, BlockRenderContext bc, const NodeContext& cx, Pixels font_size,
                              zoda::Window& window, zoda::App& app);
zoda::AnyElement render_code_block(const CodeBlock& code, BlockRenderContext bc, const NodeContext& cx,
                                   zoda::Window& window, zoda::App& app);

// A custom block's content and its selected flag, decided at paint from the text view's
// selection and registered with the view's selection adapter.
class CustomBlockElement : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  CustomBlockElement(zoda::AnyElement child, SharedCell<std::optional<bool>> selected)
      : child_(std::move(child)), selected_(std::move(selected)) {}

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         zoda::Bounds<Pixels> bounds, RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<Pixels> bounds,
             RequestLayoutState&, PrepaintState&, zoda::Window& window, zoda::App& app);

 private:
  zoda::AnyElement child_;
  SharedCell<std::optional<bool>> selected_;
};

}  // namespace dedo_rive::text::block_render

namespace dedo_rive::text {
using block_render::BlockRenderContext;
using block_render::render_block;
using block_render::render_root;
}  // namespace dedo_rive::text
