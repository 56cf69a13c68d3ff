/*
 * Sizes the images and objects of an inline flow before its rows are made. `measure_flow` copies
 * the items into measurement items and fills two lists that run parallel to them, sending images
 * through `measure_image_size` and objects through `measure_object`; `intrinsic_width` passes the
 * result to layout with no wrap width. `fit_objects_to_width` works on a copy, so one set of
 * measurements can be fitted to several widths. Measuring reads the window's current text style,
 * line height and rem size, so these must be in place before the call.
 */
#include "kit/base/text/inline_flow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/base/text/inline_flow_layout.h"
#include "zoda/elements/div_element.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::inline_flow {

using zoda::App;
using zoda::Size;
using zoda::Window;
using zoda::layout_engine::AvailableSpace;

namespace {

// min(w / width, 1), with w the maximum width when it is above zero and zero otherwise; a
// quotient that is not a number (0 / 0, infinity over infinity) leaves the object as it is.
// Pixels compare in the total order of floats, so -0 counts as zero and a NaN width above it.
float shrink_factor(Pixels width, Pixels max_width) {
  // An object 200 wide under a maximum of 50 gets 0.25, and under a negative maximum 0. A width of
  // zero under 50 divides to infinity, which the minimum below turns into 1.
  Pixels w = max_width > Pixels(0.0f) ? max_width : Pixels(0.0f);
  Pixels quotient(w.value / width.value);
  if (std::isnan(quotient.value)) return 1.0f;
  return std::min(quotient, Pixels(1.0f)).value;
}

Pixels round_half_away(Pixels v) { return Pixels(std::round(v.value)); }

// The style's line height in pixels, rounded to a whole pixel.
Pixels rounded_line_height(const zoda::TextStyle& style, Pixels rem_size) {
  return round_half_away(style.line_height.to_pixels(style.font_size, rem_size));
}

// `base` with a highlight applied as the runs of inline text apply one.
zoda::TextStyle highlighted(zoda::TextStyle base, const zoda::HighlightStyle& h) {
  // The colour is blended over the base colour, while the other fields replace the base value
  // outright.
  if (h.color) base.color = base.color.blend(*h.color);
  if (h.font_weight) base.font_weight = *h.font_weight;
  if (h.font_style) base.font_style = *h.font_style;
  if (h.background_color) base.background_color = h.background_color;
  // Comes after the blend so that the fade acts on the highlighted colour; the background is not
  // faded.
  if (h.fade_out) base.color.fade_out(*h.fade_out);
  if (h.underline) base.underline = h.underline;
  if (h.strikethrough) base.strikethrough = h.strikethrough;
  return base;
}

// A fraction is taken of the line height even for a width: 1.5 at a line height of 20 gives 30.
// Auto yields zero, so `measure_image_size` tests for it before it calls.
Pixels resolve_image_length(zoda::Length length, Pixels line_height, Pixels rem_size) {
  switch (length.kind) {
    case zoda::Length::Kind::Pixels: return Pixels(length.value);
    case zoda::Length::Kind::Rems: return Pixels(length.value * rem_size.value);
    case zoda::Length::Kind::Fraction: return Pixels(length.value * line_height.value);
    case zoda::Length::Kind::Auto: break;
  }
  return Pixels();
}

// The image's own size, laid out unconstrained; zero while it is not loaded.
Size<Pixels> natural_image_size(size_t index, const zoda::element::img::ImageSource& source, zoda::Length width,
                                zoda::Length height, Window& window, App& app) {
  zoda::element::img::Img image = zoda::element::img::img(source);
  image.style().max_size.width = zoda::relative(1.0f);
  // A length that is given takes part in this layout, so only the auto side is left for the image
  // to decide.
  if (!width.is_auto()) image.style().size.width = width;
  if (!height.is_auto()) image.style().size.height = height;
  zoda::AnyElement element = zoda::element::into_any(std::move(image).id(zoda::ElementId::integer(index)));
  return element.layout_as_root({AvailableSpace::max_content(), AvailableSpace::max_content()}, window, app);
}

bool finite(Pixels v) { return std::isfinite(v.value); }

}  // namespace

// Copies field by field: a field added to the text style has to be added here too, or the pushed
// style will not carry it.
zoda::style::TextStyleRefinement text_style_refinement(const zoda::TextStyle& style) {
  zoda::style::TextStyleRefinement r;
  r.color = style.color;
  r.font_family = style.font_family;
  r.font_features = style.font_features;
  r.font_fallbacks = style.font_fallbacks;
  r.font_size = style.font_size;
  r.line_height = style.line_height;
  r.font_weight = style.font_weight;
  r.font_style = style.font_style;
  r.background_color = style.background_color;
  r.underline = style.underline;
  r.strikethrough = style.strikethrough;
  r.white_space = style.white_space;
  r.text_overflow = style.text_overflow;
  r.text_align = style.text_align;
  r.line_clamp = style.line_clamp;
  return r;
}

// Counts bytes, not characters: a two-byte UTF-8 letter takes two positions, and an empty text
// takes none.
size_t InlineFlowItem::len() const {
  if (const Text* text = std::get_if<Text>(&kind)) return text->text.size();
  return 1;
}

// Has to agree with `InlineFlowItem::len`, so that an offset means the same place in the items and
// in their measurement copies.
size_t MeasureItem::len() const {
  if (const Text* text = std::get_if<Text>(&kind)) return text->text.size();
  return 1;
}

// Leaves out what does not affect size, such as labels, selection state and range highlights. The
// last branch takes whatever is left to be an image; a fourth kind of item would make `std::get`
// throw.
MeasureItem MeasureItem::from(const InlineFlowItem& item) {
  if (const auto* object = std::get_if<InlineFlowItem::Object>(&item.kind))
    return {Object{object->style, object->text, object->render, object->id}};
  if (const auto* text = std::get_if<InlineFlowItem::Text>(&item.kind))
    return {Text{text->links, text->highlights, text->text}};
  const auto& image = std::get<InlineFlowItem::Image>(item.kind);
  return {Image{image.source, image.width, image.height}};
}

MeasuredInlineObject MeasuredInlineObject::measure(zoda::SharedString text, std::optional<InlineElement> element,
                                                   zoda::TextStyle text_style, Window& window, App& app) {
  // The text is shaped as a single line, so breaks are replaced first. Each byte becomes one
  // space, which keeps the length: "\r\n" turns into two spaces.
  if (text.view().find_first_of("\r\n") != std::string_view::npos) {
    std::string flat(text.view());
    std::replace_if(flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text = zoda::SharedString(flat);
  }
  Pixels rem_size = window.rem_size();
  Pixels font_size = text_style.font_size.to_pixels(rem_size);
  zoda::style::TextRun run = text_style.to_run(text.size());
  zoda::text_system::ShapedLine shaped =
      window.text_system().shape_line(text, font_size, std::span<const zoda::style::TextRun>(&run, 1));
  Pixels ascent = shaped.layout->ascent;
  Pixels descent = shaped.layout->descent;

  MeasuredInlineObject out;
  out.width = std::max(shaped.layout->width, Pixels(1.0f));
  out.height = std::max(ascent + descent, rounded_line_height(text_style, rem_size));
  // Splits the spare height evenly above and below the text. With ascent 12, descent 4 and line
  // height 20, the height is 20 and the baseline 12 + 4 / 2 = 14.
  out.baseline = ascent + (out.height - ascent - descent) / 2.0f;
  out.font_size = font_size;
  if (element) {
    zoda::Div container = zoda::div();
    container.style().text = text_style_refinement(text_style);
    zoda::AnyElement laid_out = zoda::element::into_any(std::move(container).child(std::move(element->element)));
    Size<Pixels> size =
        laid_out.layout_as_root({AvailableSpace::max_content(), AvailableSpace::max_content()}, window, app);
    // Without a baseline of its own the element gets the same depth below the baseline as the
    // text. If the text box is 20 high with its baseline at 14, an element 30 high gets 24, and
    // one 4 high is held at 0.
    Pixels baseline = element->baseline
                          ? *element->baseline
                          : std::max(Pixels(0.0f), size.height - (out.height - out.baseline));
    // If any test fails, the text measurements set above stay in force and the element cell stays
    // absent.
    if (finite(size.width) && finite(size.height) && size.width > Pixels(0.0f) && size.height > Pixels(0.0f) &&
        finite(baseline) && baseline >= Pixels(0.0f) && size.height >= baseline) {
      out.width = size.width;
      out.height = size.height;
      out.baseline = baseline;
      out.element = zoda::make_rc<zoda::RefCell<std::optional<zoda::AnyElement>>>(std::move(laid_out));
    }
  }
  out.text_style = std::move(text_style);
  out.text = std::move(text);
  return out;
}

Size<Pixels> measure_image_size(size_t index, const zoda::element::img::ImageSource& source, zoda::Length width,
                                zoda::Length height, Window& window, App& app, Pixels line_height, Pixels rem_size) {
  // With both lengths given the image is not laid out at all, so its loading cannot change the
  // size.
  if (!width.is_auto() && !height.is_auto())
    return {resolve_image_length(width, line_height, rem_size), resolve_image_length(height, line_height, rem_size)};
  Size<Pixels> natural = natural_image_size(index, source, width, height, window, app);
  // A zero side would make the ratio meaningless or divide by zero, so the ratio falls back to 1.
  bool usable = natural.width > Pixels(0.0f) && natural.height > Pixels(0.0f);
  float ratio = usable ? natural.width.value / natural.height.value : 1.0f;
  if (width.is_auto() && !height.is_auto()) {
    Pixels h = resolve_image_length(height, line_height, rem_size);
    return {usable ? h * ratio : h, h};
  }
  if (!width.is_auto()) {
    Pixels w = resolve_image_length(width, line_height, rem_size);
    return {w, usable ? w / ratio : line_height};
  }
  // With both lengths auto, the natural size contributes only its proportions. At line height 20
  // an image of 200 by 100 becomes 30 by 15; the floor of one pixel keeps very narrow images from
  // vanishing.
  Pixels base = line_height * 0.75f;
  return {std::max(Pixels(1.0f), base * ratio), std::max(Pixels(1.0f), base)};
}

MeasuredInlineObject measure_object(const MeasureItem::Object& object, Window& window, App& app) {
  zoda::TextStyle style = highlighted(window.text_style(), object.style);
  Pixels rem_size = window.rem_size();
  InlineObjectRenderContext cx{style, style.font_size.to_pixels(rem_size), rounded_line_height(style, rem_size),
                               rem_size};
  window.push_element_id(zoda::ElementId::named_integer(zoda::SharedString::from_static("inline-object"), object.id));
  // Pops the id on every way out, and only after the return expression has run, so the element is
  // also laid out under the object's id.
  struct PopId {
    Window& window;
    ~PopId() { window.pop_element_id(); }
  } pop{window};
  std::optional<InlineElement> element;
  if (object.render) {
    // The renderer runs with the object's style pushed, so text styles it reads from the window
    // match those in `cx`. An empty result falls back to the object's text.
    zoda::style::TextStyleRefinement refinement = text_style_refinement(style);
    element = window.with_text_style(&refinement, [&](Window& w) { return (*object.render)(cx, w, app); });
  }
  return MeasuredInlineObject::measure(object.text, std::move(element), std::move(style), window, app);
}

MeasuredFlow measure_flow(std::span<const InlineFlowItem> items, Window& window, App& app) {
  MeasuredFlow flow;
  flow.items.reserve(items.size());
  // Resized rather than appended to, so that entries for other kinds of item stay empty and one
  // index fits all three lists.
  flow.image_sizes.resize(items.size());
  flow.objects.resize(items.size());
  Pixels line_height = window.line_height();
  Pixels rem_size = window.rem_size();
  for (size_t i = 0; i < items.size(); ++i) {
    flow.items.push_back(MeasureItem::from(items[i]));
    if (const auto* image = std::get_if<MeasureItem::Image>(&flow.items.back().kind)) {
      flow.image_sizes[i] =
          measure_image_size(i, image->source, image->width, image->height, window, app, line_height, rem_size);
    } else if (const auto* object = std::get_if<MeasureItem::Object>(&flow.items.back().kind)) {
      flow.objects[i] = measure_object(*object, window, app);
    }
  }
  return flow;
}

Pixels intrinsic_width(std::span<const InlineFlowItem> items, Window& window, App& app) {
  MeasuredFlow flow = measure_flow(items, window, app);
  return inline_flow_layout::layout_measured_flow(flow.items, flow.image_sizes, flow.objects, window.text_style(),
                                                  std::nullopt, window)
      .size.width;
}

std::vector<std::optional<MeasuredInlineObject>> fit_objects_to_width(
    std::span<const std::optional<MeasuredInlineObject>> objects, std::optional<Pixels> max_width) {
  std::vector<std::optional<MeasuredInlineObject>> fitted(objects.begin(), objects.end());
  if (!max_width) return fitted;
  for (std::optional<MeasuredInlineObject>& object : fitted) {
    // Objects with an element keep the size that element was laid out at; scaling the numbers
    // would not change the element itself.
    if (!object || object->element) continue;
    // Computed once, before the width is overwritten, so all four values shrink alike. A width of
    // 200, height 20, baseline 15 and font size 16 under a maximum of 100 become 100, 10, 7.5 and
    // 8.
    float factor = shrink_factor(object->width, *max_width);
    object->width = object->width * factor;
    object->height = object->height * factor;
    object->baseline = object->baseline * factor;
    object->font_size = object->font_size * factor;
  }
  return fitted;
}

}  // namespace dedo_rive::text::inline_flow
