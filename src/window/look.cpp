/*
 * Turns the look a layout node asks for into style fields on framework boxes, and paints
 * backgrounds that skip the areas other things cover. apply_look() chooses between a node's own
 * values and its focus values, hands the background to paint() and ends with shadow(); colour text
 * goes through color_of() on the way. Boxes are passed in by value and handed back, and a setting
 * the node lacks leaves the box's own style alone. Lengths taken from a node are multiplied by the
 * settings' zoom, while column_strip() uses its height as given.
 */
#include "src/window/look.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "src/mods/app_dir.h"
#include "src/settings/color.h"
#include "src/settings/effective.h"
#include "zoda/base/bounds_cut.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/img.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

namespace {

// The element builders change the element in place; a builder's result is never assigned back to
// the element it came from, which would move the element into itself.
using zoda::px;

zoda::style::Fill plain_fill(zoda::Hsla color) { return zoda::style::Fill{zoda::Background::from(color)}; }

zoda::Hsla from_settings(settings::Hsla c) { return zoda::Hsla{c.h, c.s, c.l, c.a}; }

// A relative path is taken from the app's folder: with "/h" as that folder, "pics/a.png" becomes
// "/h/pics/a.png".
std::string home_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string home = mods::app_dir();
  if (!home.empty() && home.back() != '/') home += '/';
  return home + path;
}

using Area = zoda::Bounds<zoda::Pixels>;

// The whole device pixels inside `area`: those an opaque quad over it overwrites completely.
Area whole_pixels_inside(const Area& area, float scale) {
  // Rounds inward, since a pixel covered in part still shows the background. At scale 2, an area
  // from 10.3 to 20.4 shrinks to 10.5 to 20.
  const float x0 = std::ceil(area.origin.x.value * scale) / scale, y0 = std::ceil(area.origin.y.value * scale) / scale;
  const float x1 = std::floor(area.right().value * scale) / scale, y1 = std::floor(area.bottom().value * scale) / scale;
  // An area thinner than a pixel can end before it starts: 10.1 to 10.4 at scale 1 rounds to 11
  // and 10, so the width is held at 0.
  return {{px(x0), px(y0)}, {px(std::max(x1 - x0, 0.0f)), px(std::max(y1 - y0, 0.0f))}};
}

// Laid over the whole of its parent, beneath the parent's children.
void look_fill_parent(zoda::StyleRefinement& s) {
  s.position = zoda::style::Position::Absolute;
  s.inset.top = zoda::Length(px(0));
  s.inset.left = zoda::Length(px(0));
  s.size.width = zoda::Length(zoda::relative(1));
  s.size.height = zoda::Length(zoda::relative(1));
}

}  // namespace

// The work happens in the canvas's paint callback, since the covered areas depend on the final
// bounds; hidden is therefore kept in the closure and must stay callable until then.
zoda::AnyElement background_around(zoda::Hsla color, float radius, HiddenAreas hidden) {
  auto layer = zoda::canvas([](Area, zoda::Window&, zoda::App&) {}, [color, radius, hidden = std::move(hidden)](
                                                                       Area bounds, zoda::Window& w, zoda::App&) {
    // As a box paints its background: no radius beyond half the shorter side, the border colour
    // the fill's at alpha 0.
    const float limit = std::min(bounds.size.width.value, bounds.size.height.value) / 2;
    zoda::Hsla edge = color;
    edge.a = 0;
    // A box 100 by 20 with radius 16 is painted with radius 10.
    const zoda::QuadParams quad{bounds, zoda::Corners<zoda::Pixels>::all(px(std::min(radius, limit))),
                                zoda::Background::from(color), {}, edge};
    // More pieces than this cost more to set up than the pixels they spare.
    constexpr size_t most_pieces = 96;
    std::optional<std::vector<Area>> pieces;
    // Below full opacity, what lies on top may let the background through, so nothing is cut out
    // and the whole quad is painted.
    if (w.element_opacity() >= 1) {
      std::vector<Area> covered;
      for (const Area& area : hidden(bounds)) covered.push_back(whole_pixels_inside(area, w.scale_factor()));
      pieces = zoda::geometry::bounds_less(bounds, covered, most_pieces);
    }
    if (!pieces) return w.paint_quad(quad);
    // Each piece paints the full quad through a mask, not a smaller quad, so rounded corners stay
    // where the whole box has them. An empty list means the background is entirely covered and
    // nothing is painted.
    for (const Area& piece : *pieces) {
      if (piece.size.width.value <= 0 || piece.size.height.value <= 0) continue;
      w.with_content_mask(zoda::scene::ContentMask<zoda::Pixels>{piece},
                          [&](zoda::Window& inner) { inner.paint_quad(quad); });
    }
  });
  zoda::StyleRefinement& s = layer.style();
  look_fill_parent(s);
  return zoda::element::into_any(std::move(layer));
}

// Hex notation is tried first; other text goes to settings::color().
zoda::Hsla color_of(std::string_view text) {
  if (std::optional<settings::Hsla> hex = settings::parse_hex(text)) return from_settings(*hex);
  return from_settings(settings::color(text));
}

// A colour or gradient sets the box's own background. An image becomes a child instead, so call
// this before adding the box's content, or the picture would lie over it.
zoda::Div paint(zoda::Div box, const layout::Background& background) {
  if (const auto* color = std::get_if<layout::Background::Color>(&background.value)) {
    box.style().background = plain_fill(color_of(color->color));
  } else if (const auto* gradient = std::get_if<layout::Background::Gradient>(&background.value)) {
    zoda::Background fill;
    fill.tag = zoda::color::BackgroundTag::LinearGradient;
    fill.color_space = zoda::color::ColorSpace::Srgb;
    fill.gradient_angle_or_pattern_height = gradient->angle;
    // Two stops at the ends, 0 and 1, so the blend runs across the whole box.
    fill.colors[0] = {color_of(gradient->from), 0.0f};
    fill.colors[1] = {color_of(gradient->to), 1.0f};
    box.style().background = zoda::style::Fill{fill};
  } else if (const auto* image = std::get_if<layout::Background::Image>(&background.value)) {
    zoda::Img picture = zoda::img(zoda::ImageSource::file(home_path(image->image)))
                            .object_fit(image->fit == layout::Fit::Contain ? zoda::ObjectFit::Contain
                                                                           : zoda::ObjectFit::Cover);
    zoda::StyleRefinement& s = picture.style();
    look_fill_parent(s);
    std::move(box).child(std::move(picture));
  }
  return box;
}

// An unknown preset name leaves the box without a change, just like no preset.
zoda::Div shadow(zoda::Div box, const std::optional<std::string>& preset) {
  if (!preset) return box;
  if (*preset == "sm") return std::move(box).shadow_sm();
  if (*preset == "md") return std::move(box).shadow_md();
  if (*preset == "lg") return std::move(box).shadow_lg();
  return box;
}

zoda::Div apply_look(zoda::Div box, const layout::Node& node, bool focused) {
  const float zoom = settings::zoom();
  // A focus background is a plain colour and replaces the node's own, so a gradient or image is
  // not painted while the node is focused.
  if (focused && node.focus && node.focus->background) box.style().background = plain_fill(color_of(*node.focus->background));
  else if (node.background) box = paint(std::move(box), *node.background);

  const layout::Line* line = node.border ? &*node.border : nullptr;
  // The focus border replaces the line as a whole, width and colour together. The pointer refers
  // into node and is used within this call.
  if (focused && node.focus && node.focus->border) line = &*node.focus->border;
  zoda::StyleRefinement& s = box.style();
  if (line) {
    // At zoom 1.25 a border of 2 becomes 2.5 pixels.
    const zoda::AbsoluteLength width = px(line->width * zoom);
    s.border_widths = {width, width, width, width};
    s.border_color = color_of(line->color);
  }
  if (node.radius) {
    const zoda::AbsoluteLength radius = px(*node.radius * zoom);
    s.corner_radii = {radius, radius, radius, radius};
  }
  if (node.padding) {
    const zoda::DefiniteLength vertical = px(node.padding->vertical * zoom);
    const zoda::DefiniteLength horizontal = px(node.padding->horizontal * zoom);
    s.padding = {vertical, horizontal, vertical, horizontal};
  }
  return shadow(std::move(box), node.shadow);
}

// Takes the height the strips leave: in a column of 500 with one strip of 30 it gets 470. The
// basis of 0 keeps its content from claiming space first, and the minimum height of 0 lets it
// become smaller than that content.
zoda::Div column_body() {
  zoda::Div body = zoda::div();
  zoda::StyleRefinement& s = body.style();
  s.flex_grow = 1;
  s.flex_shrink = 1;
  s.flex_basis = zoda::Length(zoda::relative(0));
  s.min_size.height = zoda::Length(px(0));
  s.display = zoda::style::Display::Flex;
  return body;
}

// Neither grows nor shrinks, so the strip keeps its height when the column gets tight. The
// automatic basis makes the layout use that height. Any zoom must already be in the value passed.
zoda::Div column_strip(float height) {
  zoda::Div strip = zoda::div();
  zoda::StyleRefinement& s = strip.style();
  s.flex_grow = 0;
  s.flex_shrink = 0;
  s.flex_basis = zoda::Length::auto_();
  s.size.width = zoda::Length(zoda::relative(1));
  s.size.height = zoda::Length(px(height));
  return strip;
}

}  // namespace mirvo_app::window
