/*
 * Turns a paragraph into an element for one frame. The node list first decides between three
 * paths: a row of images, a flow of runs, images and objects, or a single text element. Marks
 * become highlights whose ranges are shifted from their node's text to the joined text. Only the
 * single-run path keeps a cached render, holding just what depends on nodes, style and font; links
 * are resolved and fades, range highlights and the reveal applied anew on each call. Both text
 * paths also write the text they show into shared inline states, against which selections are
 * measured.
 */
#include "kit/base/text/paragraph_render.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kit/base/text/highlights.h"
#include "kit/base/text/inline_element.h"
#include "kit/base/text/inline_flow_element.h"
#include "kit/base/text_selection/participant.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/img.h"
#include "zoda/elements/interactivity.h"
#include "kit/base/text/markdown_ext.h"
#include "kit/base/text/style.h"
#include "kit/base/theme/theme.h"

namespace dedo_rive::text::paragraph_render {

using inline_flow::InlineFlowImage;
using inline_flow::InlineObjectRender;
using inline_flow::InlineFlowObject;
using inline_flow::InlineFlowText;
using inline_flow::LinkRange;
using inline_flow::slice_ranges;
using inline_text::HighlightRange;
using zoda::IndexRange;

namespace {

// Size of inline code relative to the text around it.
constexpr float kInlineCodeSize = 0.875f;
// Opacity of a link's underline, in the link colour.
constexpr float kLinkUnderlineOpacity = 0.4f;

const TextViewStyle& view_style(const NodeContext& cx) {
  static const TextViewStyle light;
  return cx.style ? *cx.style : light;
}

InlineHighlight highlight_of(const TextMark& mark, const TextViewStyle& style, const zoda::SharedString& mono) {
  InlineHighlight h;
  if (mark.bold) h.style.font_weight = zoda::FontWeight{700};
  if (mark.italic) h.style.font_style = zoda::FontStyle::Italic;
  if (mark.strikethrough) h.style.strikethrough = zoda::StrikethroughStyle{zoda::Pixels(1.0f), std::nullopt};
  if (mark.underline) h.style.underline = zoda::UnderlineStyle{zoda::Pixels(1.0f), std::nullopt, false};
  if (mark.code) {
    h.style = h.style.highlight(style.inline_code);
    if (!style.inline_code.background_color) h.style.background_color = style.accent;
    h.font_family = mono;
    h.size = kInlineCodeSize;
  }
  // Comes after the code styling so that an explicit highlight colour replaces the inline code
  // background.
  if (mark.highlight) h.style.background_color = *mark.highlight;
  return h;
}

// Links are drawn in the primary colour, underlined with it at 0.4 opacity.
void style_as_link(zoda::HighlightStyle& h, const TextViewStyle& style) {
  h.color = style.primary;
  zoda::Hsla line = style.primary;
  // Multiplies the colour's own alpha rather than setting it: a primary colour at 0.5 gives an
  // underline at 0.2.
  line.a *= kLinkUnderlineOpacity;
  h.underline = zoda::UnderlineStyle{zoda::Pixels(1.0f), line, false};
}

// A reference link takes its definition when the document has one.
LinkMark resolve_link(const LinkMark& link, const NodeContext& cx) {
  if (link.reference) {
    auto it = cx.link_definitions.find(*link.reference);
    if (it != cx.link_definitions.end()) return it->second;
  }
  return link;
}

// The context's own source function wins, then an image decoded from a `data:` URL; what remains
// is handed on as a URI resource. Asking for the decoded image on each render is cheap, since the
// node remembers the outcome.
zoda::element::img::ImageSource image_source_of(const node::ImageNode& image, const NodeContext& cx) {
  if (cx.image_source) return (*cx.image_source)(image.url.text.view());
  if (std::shared_ptr<const zoda::image::Image> decoded = image.decoded_image()) return decoded;
  return zoda::resource::Resource::uri(image.url.text);
}

InlineObjectRender object_render(MarkdownNode node, std::shared_ptr<const MarkdownExtensions> extensions) {
  // The closure owns its node and a share of the extensions, so it can run after the paragraph and
  // the context are gone. It gives nothing when there are no extensions or they return no element.
  return make_shared_fn<std::optional<InlineElement>(const InlineObjectRenderContext&, zoda::Window&, zoda::App&)>(
      [node = std::move(node), extensions = std::move(extensions)](
          const InlineObjectRenderContext& cx, zoda::Window& window, zoda::App& app) -> std::optional<InlineElement> {
        if (!extensions) return std::nullopt;
        std::optional<zoda::AnyElement> element = extensions->render_inline(node, cx, window, app);
        if (!element) return std::nullopt;
        return InlineElement{std::move(*element), std::nullopt};
      });
}

}  // namespace

// A custom node or inline code settles the answer at once; images and text can be weighed only
// after the whole list is seen. Two adjacent images give `Images`, the same two with a space
// between them give `Flow`, and a paragraph without nodes gives `SingleRun`.
ParagraphPath paragraph_path(const Paragraph& paragraph) {
  bool images = false;
  bool text = false;
  for (const InlineNode& node : paragraph.nodes) {
    if (node.is_custom()) return ParagraphPath::Flow;
    for (const auto& [range, mark] : node.marks)
      if (mark.code) return ParagraphPath::Flow;
    images = images || node.image.has_value();
    text = text || !node.text.empty();
  }
  if (!images) return ParagraphPath::SingleRun;
  return text ? ParagraphPath::Flow : ParagraphPath::Images;
}

zoda::ElementId paragraph_element_id(const Paragraph& paragraph, std::optional<TextLeafKey> key) {
  if (!key) {
    return zoda::ElementId::named_integer(zoda::SharedString::from_static("p"),
                                          uint64_t(reinterpret_cast<uintptr_t>(paragraph.state.identity())));
  }
  zoda::window::element_id::OpaqueBytes bytes{};
  const uint64_t words[2] = {uint64_t(key->source_offset), uint64_t(key->ordinal)};
  // Packs both numbers lowest byte first, the offset in bytes 0 to 7 and the ordinal in 8 to 15.
  // An offset of 258 is stored as 2, 1 and then six zeros.
  for (size_t w = 0; w < 2; ++w)
    for (size_t b = 0; b < 8; ++b) bytes[w * 8 + b] = uint8_t(words[w] >> (8 * b));
  return zoda::ElementId::opaque(bytes);
}

InlineHighlight mark_highlight(const TextMark& mark, const NodeContext& cx, const zoda::App& app) {
  return highlight_of(mark, view_style(cx), theme::Theme::global(app).tokens.typography.mono);
}

// Text nodes gather in `run` until an object or image interrupts them; the run is then stored in
// that node's state, and the run left at the end in the paragraph's. Each run thus has a cell of
// its own for its text and selection.
std::vector<InlineFlowItem> inline_flow_items(const Paragraph& paragraph, std::optional<TextLeafKey> key,
                                              const LeafFades& fades, const LeafHighlights& range_highlights,
                                              const NodeContext& cx, const zoda::App& app) {
  const TextViewStyle& style = view_style(cx);
  const zoda::SharedString mono = theme::Theme::global(app).tokens.typography.mono;
  std::vector<InlineFlowItem> items;
  std::string run;
  std::vector<LinkRange> links;
  std::vector<HighlightRange> highlights;
  size_t run_start = 0;  // in the flow text

  auto store_text = [](const SharedCell<InlineState>& state, const zoda::SharedString& text) {
    state.with([&](InlineState& s) { s.text = text; });
  };
  // The run so far as a text item over `state`, its text stored there; then an empty run.
  auto emit_run = [&](const SharedCell<InlineState>& state) {
    size_t end = run_start + run.size();
    InlineFlowText item;
    // `run` is copied, not moved, since `start_run` still needs its length to advance `run_start`.
    item.text = zoda::SharedString(run);
    store_text(state, item.text);
    item.links = std::move(links);
    // Links and highlights already count from the start of the run, but fades and range highlights
    // come in flow text offsets and have to be cut to `run_start`..`end`.
    item.highlights = inline_text::fade_highlights(std::move(highlights), slice_ranges(fades, run_start, end));
    item.range_highlights = slice_ranges(range_highlights, run_start, end);
    if (cx.reveal) item.reveal = cx.reveal->at(key, run_start, end);
    item.state = state;
    items.push_back({std::move(item)});
  };
  // `skipped` is the text length of the object that ended the run. After "Hi " and an object with
  // the text "@bob", `run_start` goes from 0 to 3 + 4 = 7; an image skips 0 because it adds no
  // flow text.
  auto start_run = [&](size_t skipped) {
    run_start += run.size() + skipped;
    run.clear();
    links.clear();
    highlights.clear();
  };

  for (const InlineNode& node : paragraph.nodes) {
    if (node.is_custom()) {
      const MarkdownNode& custom = *node.custom;
      // No item is made for an empty run, but its state still gets empty text so that text from an
      // earlier paint does not linger there.
      if (run.empty()) store_text(node.state, zoda::SharedString());
      else emit_run(node.state);
      InlineFlowObject object;
      for (const auto& [range, mark] : node.marks) {
        // Mark ranges are ignored here: every mark applies to the whole object, and a later link
        // replaces an earlier one. Only the `style` part is used, not the font family or size of
        // inline code.
        object.style = object.style.highlight(highlight_of(mark, style, mono).style);
        if (mark.link) {
          object.link = resolve_link(*mark.link, cx);
          style_as_link(object.style, style);
        }
      }
      object.text = custom.text;
      object.label = custom.label ? *custom.label : custom.text;
      object.id = custom.span ? custom.span->start : items.size();
      object.render = object_render(custom, cx.extensions);
      object.selected = node.selected;
      items.push_back({std::move(object)});
      start_run(custom.text.size());
    } else if (node.is_image()) {
      const node::ImageNode& image = *node.image;
      if (!run.empty()) emit_run(node.state);
      std::string label;
      if (image.title) label = std::string(image.title->view());
      else if (image.alt) label = std::string(image.alt->view());
      items.push_back({InlineFlowImage{image_source_of(image, cx), std::move(label), image.width, image.height,
                                       image.link}});
      start_run(0);
    } else {
      // Marks count from their node's own text, so they are shifted by what the run already holds:
      // after "Hello " a mark on 0..5 becomes 6..11. The offset must be read before the text is
      // appended.
      size_t offset = run.size();
      std::vector<HighlightRange> own;
      own.reserve(node.marks.size());
      for (const auto& [range, mark] : node.marks) {
        InlineHighlight h = highlight_of(mark, style, mono);
        IndexRange shifted{range.start + offset, range.end + offset};
        if (mark.link) {
          style_as_link(h.style, style);
          links.emplace_back(shifted, resolve_link(*mark.link, cx));
        }
        own.emplace_back(shifted, std::move(h));
      }
      highlights = inline_text::combine_highlights(std::move(highlights), std::move(own));
      run += node.text.view();
    }
  }
  if (!run.empty()) emit_run(paragraph.state);
  return items;
}

// The pointer refers into the context's fade frame and must not outlive it; null means that the
// leaf has no fades.
const LeafFades* leaf_fades(const NodeContext& cx, std::optional<TextLeafKey> key) {
  if (!key || !cx.fade_frame) return nullptr;
  for (const auto& [k, fades] : cx.fade_frame->leaves)
    if (k == *key) return &fades;
  return nullptr;
}

const LeafHighlights* leaf_range_highlights(const NodeContext& cx, std::optional<TextLeafKey> key) {
  if (!key || !cx.range_highlights) return nullptr;
  const auto& leaves = cx.range_highlights->leaves;
  // A binary search, so `leaves` has to be sorted by key in ascending order. It stops at the first
  // entry not less than the key, which may be another leaf, hence the equality check below.
  auto it = std::lower_bound(leaves.begin(), leaves.end(), *key,
                             [](const auto& entry, const TextLeafKey& k) { return entry.first < k; });
  if (it == leaves.end() || it->first != *key) return nullptr;
  return &it->second;
}

namespace {

// Named empty lists let the flow path pass a reference when a leaf has none, without copying the
// lists that do exist.
const LeafFades kNoFades;
const LeafHighlights kNoHighlights;

std::shared_ptr<const node::ParagraphRender> build_render(const Paragraph& paragraph, const NodeContext& cx,
                                                          const zoda::SharedString& mono) {
  const TextViewStyle& style = view_style(cx);
  auto render = std::make_shared<node::ParagraphRender>();
  std::string text;
  for (const InlineNode& node : paragraph.nodes) {
    const size_t start = text.size();
    std::vector<HighlightRange> own;
    own.reserve(node.marks.size());
    for (const auto& [range, mark] : node.marks) {
      InlineHighlight h = highlight_of(mark, style, mono);
      const IndexRange shifted{range.start + start, range.end + start};
      if (mark.link) {
        style_as_link(h.style, style);
        // The link is kept unresolved because definitions come from the context and are not part
        // of the cache check; `render_paragraph` resolves a copy on each call.
        render->links.emplace_back(shifted, *mark.link);
      }
      own.emplace_back(shifted, std::move(h));
    }
    render->highlights = inline_text::combine_highlights(std::move(render->highlights), std::move(own));
    text += node.text.view();
  }
  render->text = zoda::SharedString(text);
  render->style = cx.style;
  render->mono = mono;
  return render;
}

// A linked image or paragraph image: primary and middle clicks open the link, ending any
// selection drag first; the click never reaches the selection.
template <class I>
auto clickable(I image, const LinkMark& link, const LinkClickFn& on_link_click) {
  auto open = [url = link.url, on_link_click](const zoda::ClickEvent& click, zoda::Window& w, zoda::App& a) {
    TextSelection::end(w, a);
    a.stop_propagation();
    handle_link_click(on_link_click, url.view(), click, w, a);
  };
  return std::move(image).on_click(open).on_aux_click(open);
}

zoda::AnyElement render_images(const Paragraph& paragraph, std::optional<TextLeafKey> key, const NodeContext& cx) {
  zoda::Div row = zoda::div();
  for (size_t i = 0; i < paragraph.nodes.size(); ++i) {
    const InlineNode& node = paragraph.nodes[i];
    if (!node.image) continue;
    zoda::element::img::Img image = zoda::element::img::img(image_source_of(*node.image, cx));
    image.style().max_size.width = zoda::relative(1.0f);
    if (!node.image->width.is_auto()) image.style().size.width = node.image->width;
    if (node.image->link) image.style().mouse_cursor = zoda::style::CursorStyle::Pointer;
    auto identified = std::move(image).id(zoda::ElementId::integer(i));
    if (node.image->link) (void)std::move(row).child(clickable(std::move(identified), *node.image->link, cx.on_link_click));
    else (void)std::move(row).child(std::move(identified));
  }
  return zoda::element::into_any_element(std::move(row).id(paragraph_element_id(paragraph, key)));
}

}  // namespace

zoda::AnyElement render_paragraph(const Paragraph& paragraph, std::optional<TextLeafKey> key, const NodeContext& cx,
                                  zoda::App& app) {
  const ParagraphPath path = paragraph_path(paragraph);
  if (path == ParagraphPath::Images) return render_images(paragraph, key, cx);
  const LeafFades* fades = leaf_fades(cx, key);
  const LeafHighlights* ranges = leaf_range_highlights(cx, key);
  if (path == ParagraphPath::Flow) {
    std::vector<InlineFlowItem> items =
        inline_flow_items(paragraph, key, fades ? *fades : kNoFades, ranges ? *ranges : kNoHighlights, cx, app);
    return zoda::element::into_any(InlineFlow(paragraph_element_id(paragraph, key), std::move(items), cx.on_link_click));
  }

  const zoda::SharedString mono = theme::Theme::global(app).tokens.typography.mono;
  std::shared_ptr<const node::ParagraphRender> render = paragraph.render_cache.get();
  // Pointers are compared first, which also covers two null styles; otherwise the contents decide,
  // so a new but equal style object keeps the cache.
  const bool same_style = render && (render->style == cx.style || (render->style && cx.style && *render->style == *cx.style));
  if (!render || !same_style || render->mono != mono) {
    render = build_render(paragraph, cx, mono);
    paragraph.render_cache.set(render);
  }
  if (render->text.empty()) return zoda::element::into_any_element(zoda::div());

  // Lists are copied because the cached render is shared and const, while resolving and fading
  // change them.
  std::vector<LinkRange> links = render->links;
  for (auto& [range, link] : links) link = resolve_link(link, cx);
  const size_t len = render->text.size();
  std::vector<HighlightRange> highlights = render->highlights;
  if (fades) highlights = inline_text::fade_highlights(std::move(highlights), slice_ranges(*fades, 0, len));
  // Written even when the cache was used, because `InlineState::selected_range` limits a selection
  // to this text and so needs it to match what is shown.
  paragraph.state.with([&](InlineState& s) { s.text = render->text; });
  Inline text(paragraph.state, std::move(links), std::move(highlights), cx.on_link_click);
  if (ranges) (void)std::move(text).range_highlights(slice_ranges(*ranges, 0, len));
  if (cx.reveal) {
    if (std::optional<range_highlight::RevealAt> at = cx.reveal->at(key, 0, len)) (void)std::move(text).reveal(*at);
  }
  return zoda::element::into_any(std::move(text));
}

}  // namespace dedo_rive::text::paragraph_render
