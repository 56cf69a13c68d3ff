/*
 * Builds the elements of a list, one div per item stacked in a full-width column. render_list
 * renders each block of an item through render_block in a context one level deeper, and passes the
 * content that needs a marker to render_list_item_row. That function sets a text marker, a task
 * box or nothing beside the content. Other blocks and nested lists are indented by the same width
 * as the marker column, so they line up under the item's text.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/text/block_render.h"
#include "kit/base/text/utils.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/img.h"
#include "zoda/elements/text.h"
#include "zoda/image/image.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::block_render {

using utils::list_item_prefix;
using zoda::App;
using zoda::Window;

namespace {

constexpr float kIndent = 1.4f;         // of the base size: the marker column and continuation indent
constexpr float kMarkerGap = 0.3f;      // of the indent, between marker and content
constexpr float kItemSpacing = 0.25f;   // of the base size, above every item but the first

// The check mark of a ticked task box, stroked white on a light theme and black on a dark one.
constexpr std::string_view kCheckWhite =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" fill=\"none\"><path d=\"m3.25 8.25 3 3 6.5-7\" "
    "stroke=\"white\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>";
constexpr std::string_view kCheckBlack =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" fill=\"none\"><path d=\"m3.25 8.25 3 3 6.5-7\" "
    "stroke=\"black\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>";

std::shared_ptr<const zoda::image::Image> check_mark(bool dark) {
  const std::string_view svg = dark ? kCheckBlack : kCheckWhite;
  return std::make_shared<const zoda::image::Image>(
      zoda::image::Image::from_bytes(zoda::image::ImageFormat::Svg, std::vector<uint8_t>(svg.begin(), svg.end())));
}

// Block kinds that render_list treats alike: marker row when first in the item, indented row
// otherwise. List and Paragraph are left out because they have branches of their own there; a kind
// that matches none of the three adds no row.
bool rows_as_block(const BlockNode& block) {
  return block.get<BlockNode::Heading>() || block.get<BlockNode::BlockQuote>() || block.get<CodeBlock>() ||
         block.get<BlockNode::Custom>() || block.get<Table>() || block.get<BlockNode::ThematicBreak>() ||
         block.get<BlockNode::Container>();
}

// The zero minimum width lets the box become narrower than its content, which is then clipped
// rather than widening the list.
zoda::Div indented(zoda::AnyElement content, Pixels indent) {
  zoda::Div div = zoda::div();
  zoda::StyleRefinement& s = div.style();
  s.size.width = zoda::relative(1.0f);
  s.min_size.width = zoda::Length(zoda::px(0));
  s.padding.left = zoda::DefiniteLength(indent);
  s.overflow.x = zoda::style::Overflow::Hidden;
  s.overflow.y = zoda::style::Overflow::Hidden;
  return std::move(div).child(std::move(content));
}

}  // namespace

// Lays out one row: marker column first, then a body that takes the remaining width. `row` is the
// context of the item's own level, so its `in_task_item` tells about the item that encloses this
// list, not about this item.
zoda::AnyElement render_list_item_row(zoda::AnyElement content, size_t ordinal, const BlockRenderContext& row,
                                      std::optional<bool> checked, const TextViewStyle& style, Pixels line_height,
                                      Pixels indent) {
  zoda::Div out = zoda::div().flex().flex_row();
  {
    zoda::StyleRefinement& s = out.style();
    s.size.width = zoda::relative(1.0f);
    s.min_size.width = zoda::Length(zoda::px(0));
    s.position = zoda::style::Position::Relative;
    s.align_items = zoda::style::AlignItems::FlexStart;
    s.align_content = zoda::style::AlignContent::FlexStart;
  }
  // Three cases. A plain item gets a text marker, and an item with `checked` set gets a box,
  // ticked or not. A plain item in a list directly under a task item gets neither, so its body
  // starts at the left edge.
  if (!checked && !row.in_task_item) {
    // Trailing blanks are cut below because the gap to the text comes from the column's right
    // padding; left in, they would add to it and shift the right-aligned markers.
    std::string marker = list_item_prefix(ordinal, row.list_start.has_value(), row.list_start.value_or(1), row.ordered,
                                          row.depth);
    while (!marker.empty() && (marker.back() == ' ' || marker.back() == '\t')) marker.pop_back();
    zoda::Div column = zoda::div();
    zoda::StyleRefinement& s = column.style();
    s.flex_grow = 0;
    s.flex_shrink = 0;
    // A minimum, not a fixed width: a long number widens its own column instead of being squeezed,
    // since shrinking is off too. With a base size of 10 px the indent is 14 px, of which 4.2 px
    // is the gap.
    s.min_size.width = zoda::Length(indent);
    s.padding.right = zoda::DefiniteLength(indent * kMarkerGap);
    s.text.text_align = zoda::style::TextAlign::Right;
    s.text.color = style.muted_foreground;
    (void)std::move(out).child(std::move(column).child(std::move(marker)));
  } else if (checked) {
    zoda::Div box = zoda::div().flex();
    {
      zoda::StyleRefinement& s = box.style();
      s.size.width = zoda::rems(0.9375f);
      s.size.height = zoda::rems(0.9375f);
      s.align_items = zoda::style::AlignItems::Center;
      s.justify_content = zoda::style::JustifyContent::Center;
      const zoda::AbsoluteLength r(zoda::px(4)), w(zoda::px(1.5f));
      s.corner_radii = {r, r, r, r};
      s.border_widths = {w, w, w, w};
      s.border_color = *checked ? style.primary : style.muted_foreground;
      // An unticked box keeps just its border; the fill and the mark belong to the ticked state.
      if (*checked) s.background = zoda::style::Fill{zoda::Background::from(style.primary)};
    }
    if (*checked) {
      zoda::element::img::Img mark = zoda::element::img::img(check_mark(style.dark));
      mark.style().size.width = zoda::rems(0.75f);
      mark.style().size.height = zoda::rems(0.75f);
      (void)std::move(box).child(std::move(mark));
    }
    zoda::Div column = zoda::div().flex();
    zoda::StyleRefinement& s = column.style();
    s.flex_grow = 0;
    s.flex_shrink = 0;
    // The column is one text line high and centres the box in it. As the row aligns its children
    // to the top, the box stays level with the first line however many lines the body has.
    s.size.height = zoda::Length(line_height);
    s.margin.right = zoda::rems(0.5f);
    s.align_items = zoda::style::AlignItems::Center;
    s.justify_content = zoda::style::JustifyContent::Center;
    (void)std::move(out).child(std::move(column).child(std::move(box)));
  }
  zoda::Div body = zoda::div();
  zoda::StyleRefinement& s = body.style();
  s.flex_grow = 1;
  s.flex_shrink = 1;
  // A zero basis with grow 1 gives the body what the marker column leaves over, whatever the
  // length of its text. Together with the zero minimum width this makes long text wrap or clip
  // inside the row.
  s.flex_basis = zoda::Length(zoda::px(0));
  s.min_size.width = zoda::Length(zoda::px(0));
  s.overflow.x = zoda::style::Overflow::Hidden;
  s.overflow.y = zoda::style::Overflow::Hidden;
  // Dims just the content inside this row. Continuation blocks and nested lists are placed outside
  // it by render_list, so they don't inherit the colour.
  if (checked.value_or(false)) s.text.color = style.muted_foreground;
  return zoda::element::into_any_element(std::move(out).child(std::move(body).child(std::move(content))));
}

zoda::AnyElement render_list(const BlockNode::List& list, BlockRenderContext bc, const NodeContext& cx, Window& window,
                             App& app) {
  const TextViewStyle& style = view_style(cx);
  const Pixels base = base_font_size(cx, window);
  const Pixels indent = base * kIndent;
  const Pixels line_height = window.line_height();

  zoda::Div out = zoda::div();
  out.style().size.width = zoda::relative(1.0f);
  out.style().min_size.width = zoda::Length(zoda::px(0));
  out.style().padding.bottom = zoda::DefiniteLength(zoda::rems(block_gap(cx, bc)));

  // Counts list items alone, while `i` counts every child. For the children item, other block,
  // item, the ordinals are 0 and 1 and the indexes 0 and 2, so a stray block leaves no hole in the
  // numbering.
  size_t ordinal = 0;
  for (size_t i = 0; i < list.children.size(); ++i) {
    const auto* item = list.children[i].get<BlockNode::ListItem>();
    if (!item) {
      (void)std::move(out).child(zoda::div());
      continue;
    }
    // Two contexts are needed: `row` keeps the depth and task state of this list for the item's
    // marker, while `inner` goes to the blocks within the item. Using `inner` for the marker would
    // number or style it as if it were one level deeper.
    BlockRenderContext row = bc;
    row.list_start = list.start;
    row.ordered = list.ordered;
    row.index = i;
    BlockRenderContext inner = row;
    inner.depth = bc.depth + 1;
    inner.in_task_item = item->checked.has_value();
    inner.is_last = true;

    zoda::Div element = zoda::div();
    element.style().size.width = zoda::relative(1.0f);
    element.style().min_size.width = zoda::Length(zoda::px(0));
    // Goes by the ordinal, so the first item has no space above it even when another block
    // precedes it. A base size of 16 px gives 4 px.
    if (ordinal > 0) element.style().padding.top = zoda::DefiniteLength(base * kItemSpacing);
    if (item->spread) (void)std::move(element).child(zoda::div());

    // Rows are gathered here before being added to `element`, because a later paragraph may take
    // back the last one and join it.
    std::vector<zoda::AnyElement> rows;
    // Captures by reference, so it must be called before `ordinal` is advanced at the end of the
    // pass.
    auto marked = [&](zoda::AnyElement content) {
      return render_list_item_row(std::move(content), ordinal, row, item->checked, style, line_height, indent);
    };
    for (size_t j = 0; j < item->children.size(); ++j) {
      const BlockNode& child = item->children[j];
      if (child.get<BlockNode::ListItem>() || child.get<BlockNode::LineBreak>() || child.get<BlockNode::Definition>() ||
          child.get<BlockNode::Empty>())
        continue;
      if (rows_as_block(child)) {
        zoda::AnyElement content = render_block(child, inner, cx, window, app);
        rows.push_back(j == 0 ? marked(std::move(content))
                              : zoda::element::into_any_element(indented(std::move(content), indent)));
      } else if (child.get<BlockNode::List>()) {
        zoda::Div nested = zoda::div();
        nested.style().margin.left = zoda::Length(indent);
        rows.push_back(zoda::element::into_any_element(std::move(nested).child(render_block(child, inner, cx, window, app))));
      } else if (child.get<Paragraph>()) {
        zoda::AnyElement content = render_block(child, inner, cx, window, app);
        // The test of `j` comes first because it guards the access to the preceding child.
        const bool after_list = j > 0 && item->children[j - 1].get<BlockNode::List>();
        // `rows` can be empty even when `j` is above 0, since skipped children add nothing. For a
        // line break followed by a paragraph, the paragraph has j = 1 and takes the marker;
        // without the check, back() would be called on an empty vector.
        if (j > 0 && !after_list && !rows.empty()) {
          // The last row is moved out before its slot is removed, then stacked with the new
          // paragraph in one div. Three paragraphs in a row therefore end as a single row, nested
          // as ((first, second), third), with the marker beside the first.
          zoda::AnyElement last = std::move(rows.back());
          rows.pop_back();
          zoda::Div joined = zoda::div().child(std::move(last)).child(indented(std::move(content), indent));
          rows.push_back(zoda::element::into_any_element(std::move(joined)));
        } else {
          rows.push_back(marked(std::move(content)));
        }
      }
    }
    for (zoda::AnyElement& r : rows) (void)std::move(element).child(std::move(r));
    (void)std::move(out).child(std::move(element));
    ++ordinal;
  }
  return zoda::element::into_any_element(std::move(out));
}

}  // namespace dedo_rive::text::block_render
