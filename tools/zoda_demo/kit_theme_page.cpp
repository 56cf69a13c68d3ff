/*
 * Draws the kit's theme values and motion in one window, building the page anew on each render.
 * `run` sets the kit up, swaps in the given tokens and opens the window on a KitThemeView.
 * `render` copies the theme's tokens and passes them to one function per section, each placing its
 * elements at fixed positions. Between frames the view keeps targets and flags: the mouse handlers
 * change those and ask for a redraw, and the two springs turn them into positions while the next
 * frame is built. The spring section can also report its progress on stdout.
 */
#include "tools/zoda_demo/kit_theme_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/init.h"
#include "kit/base/motion/easing.h"
#include "kit/base/motion/reveal.h"
#include "kit/base/motion/spring.h"
#include "kit/base/motion/transition_id.h"
#include "kit/base/styled.h"
#include "kit/base/theme/theme.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/scene/path_builder.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::kit_theme_page {

namespace {

using dedo_rive::theme::Theme;
using dedo_rive::theme_tokens::ColorTokens;
using dedo_rive::theme_tokens::SemanticThemeTokens;
using dedo_rive::theme_tokens::TextStyleToken;
using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::Div;
using zoda::Hsla;
using zoda::Pixels;
using zoda::Point;
using zoda::SharedString;
using zoda::StyleRefinement;
using zoda::Window;
using zoda::px;
namespace motion = dedo_rive::motion;

constexpr float kPageWidth = 960;
constexpr float kPageHeight = 580;
// The swatch grid: two tokens to a row, so each colour sits beside its foreground.
constexpr float kSwatchLeft = 24;
constexpr float kSwatchTop = 44;
// A row is 50 px for a 40 px swatch, so 10 px stay free between rows. Eighteen tokens fill nine
// rows, the last from 444 to 484, inside the page's 580.
constexpr float kSwatchSize = 40;
constexpr float kSwatchColumn = 228;
constexpr float kSwatchRow = 50;
// The right-hand column.
constexpr float kColumnLeft = 500;
// The column ends at 500 + 436 = 936, which leaves the same 24 px margin on the right as
// kSwatchLeft does on the left.
constexpr float kColumnWidth = 436;
constexpr float kTypeTop = 44;
constexpr float kTypeHeight = 150;
constexpr float kCurvesTop = 224;
constexpr float kCurveBox = 80;
// Five boxes fill the column exactly: 4 · 89 + 80 = 436. A sixth curve, a wider box or a wider
// step would run past its right edge.
constexpr float kCurveStep = 89;
constexpr float kTrackTop = 360;
constexpr float kTrackHeight = 40;
constexpr float kBoxSize = 24;
constexpr float kToggleTop = 456;
constexpr float kRevealTop = 492;

// A token's name with a pointer to its member, so that one loop can read the same field from
// whichever ColorTokens is in use.
struct ColorToken {
  std::string_view name;
  Hsla ColorTokens::*field;
};

// Declaration order.
constexpr ColorToken kColorTokens[] = {
    {"background", &ColorTokens::background},
    {"foreground", &ColorTokens::foreground},
    {"surface", &ColorTokens::surface},
    {"surface_foreground", &ColorTokens::surface_foreground},
    {"primary", &ColorTokens::primary},
    {"primary_foreground", &ColorTokens::primary_foreground},
    {"secondary", &ColorTokens::secondary},
    {"secondary_foreground", &ColorTokens::secondary_foreground},
    {"muted", &ColorTokens::muted},
    {"muted_foreground", &ColorTokens::muted_foreground},
    {"accent", &ColorTokens::accent},
    {"accent_foreground", &ColorTokens::accent_foreground},
    {"destructive", &ColorTokens::destructive},
    {"destructive_foreground", &ColorTokens::destructive_foreground},
    {"border", &ColorTokens::border},
    {"input", &ColorTokens::input},
    {"ring", &ColorTokens::ring},
    {"selection", &ColorTokens::selection},
};
// Stops the build when the table's length and the kit's token count differ, so a token added to
// the kit cannot be missing here unnoticed.
static_assert(std::size(kColorTokens) == dedo_rive::theme_tokens::kColorTokenCount);

struct Curve {
  std::string_view name;
  motion::Easing easing;
};

// The named curves, all cubic Béziers from (0, 0) to (1, 1).
std::vector<Curve> named_curves() {
  // The order here is the order of the plots from left to right.
  return {{"linear", motion::Easing::linear()},
          {"ease", motion::Easing::ease()},
          {"ease-in", motion::Easing::ease_in()},
          {"ease-out", motion::Easing::ease_out()},
          {"ease-in-out", motion::Easing::ease_in_out()}};
}

// "#rrggbb", with the alpha's two digits after it when the colour is not opaque.
std::string hex_of(Hsla color) {
  zoda::color::Rgba rgba = color.to_rgb();
  // Clamps before scaling, so that each channel fits two hex digits, then rounds to the nearest
  // step: 0.5 gives 127.5, which rounds to 128 and prints as 80.
  auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  char text[16];
  // Opacity is judged after rounding, so an alpha of 0.999 (254.7, rounded to 255) still prints in
  // the short form.
  if (byte(rgba.a) == 255)
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(rgba.r), byte(rgba.g), byte(rgba.b));
  else
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(rgba.r), byte(rgba.g), byte(rgba.b), byte(rgba.a));
  return text;
}

std::string number(float v) {
  char text[32];
  // %g drops trailing zeros and keeps six significant digits: 14 prints as "14", 12.5 as "12.5"
  // and 9999 as "9999".
  std::snprintf(text, sizeof text, "%g", double(v));
  return text;
}

void rounded(StyleRefinement& s, Pixels radius) {
  s.corner_radii.top_left = s.corner_radii.top_right = s.corner_radii.bottom_right = s.corner_radii.bottom_left =
      zoda::AbsoluteLength(radius);
}

void outlined(StyleRefinement& s, Hsla ink) {
  // Sets all four sides to 1 px along with the colour, so callers need no border set-up of their
  // own.
  s.border_widths.top = s.border_widths.right = s.border_widths.bottom = s.border_widths.left =
      zoda::AbsoluteLength(px(1));
  s.border_color = ink;
}

zoda::style::Fill paint(Hsla c) { return zoda::style::Fill{zoda::Background::from(c)}; }

// One line of text at a place of the page.
Div label(float x, float y, float width, std::string text, zoda::style::TextStyleRefinement style) {
  // Must be read before `style` is moved into the element below. The label is as tall as its line,
  // or 16 px when the style names no line height.
  const zoda::DefiniteLength line = style.line_height.value_or(zoda::DefiniteLength(px(16)));
  Div d = place(zoda::div(), x, y, width, 0);
  d.style().size.height = zoda::Length(line);
  d.style().text = std::move(style);
  return std::move(d).child(SharedString(std::move(text)));
}

// Builders change the element in place.
template <class C>
void add(Div& parent, C&& child) {
  (void)std::move(parent).child(std::forward<C>(child));
}

Div heading(const SemanticThemeTokens& tokens, float x, float y, std::string text) {
  // The 20 px line is what the sections' offsets allow for: a heading placed 24 px above its
  // section leaves a gap of 4 px, one placed 28 px above leaves 8 px.
  return label(x, y, 300, std::move(text),
               text_style(tokens.typography.sans, 15, 20, tokens.colors.foreground, zoda::FontWeight{700}));
}

// Each colour token as a swatch, named beside it with its hex value.
void add_swatches(Div& page, const SemanticThemeTokens& tokens) {
  const ColorTokens& colors = tokens.colors;
  add(page, heading(tokens, kSwatchLeft, 16, "Colour tokens"));
  for (size_t i = 0; i < std::size(kColorTokens); ++i) {
    // The remainder picks the column and the quotient the row: token 5 lands in column 1 of row 2,
    // at x = 24 + 228 = 252 and y = 44 + 100 = 144.
    const float x = kSwatchLeft + kSwatchColumn * float(i % 2);
    const float y = kSwatchTop + kSwatchRow * float(i / 2);
    const Hsla swatch_color = colors.*kColorTokens[i].field;
    Div swatch = place(zoda::div(), x, y, kSwatchSize, kSwatchSize);
    swatch.style().background = paint(swatch_color);
    // The outline keeps a swatch visible when its colour equals the page's background, as the
    // `background` token's own swatch does.
    outlined(swatch.style(), colors.border);
    add(page, std::move(swatch));
    const float text_x = x + kSwatchSize + 10;
    // The text starts 50 px into the column and is 172 px wide, so it ends 6 px before the next
    // column.
    const float text_width = kSwatchColumn - kSwatchSize - 16;
    add(page, label(text_x, y + 2, text_width, std::string(kColorTokens[i].name),
                    text_style(tokens.typography.sans, 13, 18, colors.foreground)));
    // The name takes y + 2 to y + 20 and the hex value y + 21 to y + 37, so both lines stay beside
    // the 40 px swatch.
    add(page, label(text_x, y + 21, text_width, hex_of(swatch_color),
                    text_style(tokens.typography.mono, 12, 16, colors.muted_foreground)));
  }
}

// One line per type step, in the step's own size, line height and weight.
void add_type_scale(Div& page, const SemanticThemeTokens& tokens) {
  const auto& type = tokens.typography;
  add(page, heading(tokens, kColumnLeft, 16, "Type scale"));
  Div lines = place(dedo_rive::v_flex(), kColumnLeft, kTypeTop, kColumnWidth, kTypeHeight);
  // The steps' sizes come from the theme, which a file can replace, so their total height is not
  // known here. Clipping at 44 + 150 = 194 keeps large steps off the curves' heading at 196.
  lines.style().overflow.x = lines.style().overflow.y = zoda::style::Overflow::Hidden;
  // The rows hold references into `tokens`, which outlives the loop, so no style or family name is
  // copied into the table.
  const struct {
    std::string_view name;
    const TextStyleToken& step;
    const SharedString& family;
  } steps[] = {{"xs", type.xs, type.sans}, {"sm", type.sm, type.sans}, {"md", type.md, type.sans},
               {"lg", type.lg, type.sans}, {"xl", type.xl, type.sans}, {"mono_md", type.mono_md, type.mono}};
  for (const auto& [name, step, family] : steps) {
    Div line = zoda::div();
    line.style().text =
        text_style(family, step.size.value, step.line_height.value, tokens.colors.foreground, step.weight);
    line.style().size.height = step.line_height;
    // A step of size 14 and line height 20 named "sm" reads "sm  14/20  The quick brown fox
    // jumps".
    std::string text = std::string(name) + "  " + number(step.size.value) + "/" + number(step.line_height.value) +
                       "  The quick brown fox jumps";
    add(lines, std::move(line).child(SharedString(std::move(text))));
  }
  add(page, std::move(lines));
}

// The curve plotted from its samples inside `bounds`.
void plot_curve(const motion::Easing& easing, Hsla ink, Bounds<Pixels> bounds, Window& window) {
  constexpr float kInset = 8;
  constexpr int kSamples = 48;
  // The inset is taken from both sides, so an 80 px box leaves 64 px for the plot and the 2 px
  // stroke does not touch the border at the curve's ends.
  const float width = bounds.size.width.value - 2 * kInset;
  const float height = bounds.size.height.value - 2 * kInset;
  std::vector<Point<Pixels>> points;
  // 48 intervals need 49 points, as both ends are sampled.
  points.reserve(kSamples + 1);
  for (int i = 0; i <= kSamples; ++i) {
    const float t = float(i) / kSamples;
    // Window y grows downwards, so the sample is flipped: 0 lies at the bottom of the plot and 1
    // at the top. In an 80 px box, linear at t = 0.5 gives 8 + 32 = 40 on both axes, the centre.
    points.push_back({px(bounds.origin.x.value + kInset + t * width),
                      px(bounds.origin.y.value + kInset + (1 - easing.sample(t)) * height)});
  }
  zoda::PathBuilder builder = zoda::PathBuilder::stroke(px(2));
  builder.add_polygon(points, false);
  // When no path can be built, nothing is painted and the box stays empty.
  if (auto path = std::move(builder).build()) window.paint_path(std::move(*path), ink);
}

void add_curves(Div& page, const SemanticThemeTokens& tokens) {
  add(page, heading(tokens, kColumnLeft, kCurvesTop - 28, "Easing curves"));
  std::vector<Curve> curves = named_curves();
  for (size_t i = 0; i < curves.size(); ++i) {
    const float x = kColumnLeft + kCurveStep * float(i);
    // The first callback has nothing to prepare. The second runs when the window paints, after
    // this function has returned and `curves` is gone, so it captures the easing and the colour by
    // value.
    auto plot = place(zoda::canvas([](Bounds<Pixels>, Window&, App&) {},
                                   [easing = curves[i].easing, ink = tokens.colors.primary](
                                       Bounds<Pixels> bounds, Window& window, App&) {
                                     plot_curve(easing, ink, bounds, window);
                                   }),
                      x, kCurvesTop, kCurveBox, kCurveBox);
    plot.style().background = paint(tokens.colors.surface);
    outlined(plot.style(), tokens.colors.border);
    rounded(plot.style(), tokens.radius.sm);
    add(page, std::move(plot));
    add(page, label(x, kCurvesTop + kCurveBox + 4, kCurveStep, std::string(curves[i].name),
                    text_style(tokens.typography.sans, 12, 16, tokens.colors.muted_foreground)));
  }
}

// What the reveal's panel lists: the scales the rest of the page does not show.
Div scales_panel(const SemanticThemeTokens& tokens) {
  Div panel = dedo_rive::v_flex();
  StyleRefinement& s = panel.style();
  s.background = paint(tokens.colors.secondary);
  rounded(s, tokens.radius.md);
  s.box_shadow = tokens.shadow.md;
  s.padding.left = s.padding.right = zoda::DefiniteLength(tokens.spacing.md);
  s.padding.top = s.padding.bottom = zoda::DefiniteLength(tokens.spacing.sm);
  // Set on the panel because the strings added below are plain text without a style of their own.
  s.text = text_style(tokens.typography.sans, 13, 20, tokens.colors.secondary_foreground);
  const auto& r = tokens.radius;
  const auto& g = tokens.spacing;
  add(panel, SharedString("radius: none " + number(r.none.value) + ", sm " + number(r.sm.value) + ", md " +
                          number(r.md.value) + ", lg " + number(r.lg.value) + ", xl " + number(r.xl.value) +
                          ", full " + number(r.full.value)));
  add(panel, SharedString("spacing: xxs " + number(g.xxs.value) + ", xs " + number(g.xs.value) + ", sm " +
                          number(g.sm.value) + ", md " + number(g.md.value) + ", lg " + number(g.lg.value) + ", xl " +
                          number(g.xl.value) + ", xxl " + number(g.xxl.value)));
  // A shadow has no single size to print, so each step shows how many entries its list holds.
  add(panel, SharedString("shadows: sm " + std::to_string(tokens.shadow.sm.size()) + ", md " +
                          std::to_string(tokens.shadow.md.size()) + ", lg " + std::to_string(tokens.shadow.lg.size())));
  return panel;
}

// What has to survive from one frame to the next. The elements themselves are rebuilt by `render`,
// so the handlers change these fields and never an element.
struct KitThemeView {
  bool print_events = false;
  // Each spring is asked for under its own key, frame after frame. The two keys must differ and
  // stay the same while the view lives, or the motions could not be told apart or followed.
  motion::TransitionId box_key{zoda::ElementId("kit-spring"), SharedString::from_static("x")};
  motion::TransitionId reveal_key{zoda::ElementId("kit-reveal"), SharedString::from_static("progress")};
  // Starts at 12, which puts the box flush with the track's left end. The press handler keeps it
  // between 12 and 424.
  float box_target = kBoxSize / 2;  // the box's centre in the track
  bool awaiting_settle = false;      // a press moved the target and the box has not arrived yet
  bool reveal_open = false;

  zoda::AnyElement render(Window& window, Context<KitThemeView>& cx) {
    // One copy serves the whole frame, so all sections draw from the same tokens while the app is
    // also passed on for changes.
    const SemanticThemeTokens tokens = Theme::global(cx.app()).tokens;
    Div page = place(zoda::div(), 0, 0, kPageWidth, kPageHeight);
    page.style().background = paint(tokens.colors.background);
    add_swatches(page, tokens);
    add_type_scale(page, tokens);
    add_curves(page, tokens);
    add_spring(page, tokens, window, cx);
    add_reveal(page, tokens, window, cx);
    return zoda::element::into_any(std::move(page));
  }

  // The track whose presses the box's centre follows.
  void add_spring(Div& page, const SemanticThemeTokens& tokens, Window& window, Context<KitThemeView>& cx) {
    App& app = cx.app();
    // Gives the centre for this frame on its way to `box_target`; it has to be asked for on each
    // render for the box to advance.
    const float box_x =
        motion::spring(box_key, motion::Spring(zoda::Duration::milliseconds(400)), window, app, box_target);
    // Idle redraws print nothing: the box is at its target and no press is pending. A press that
    // leaves the target where the box already stands still gets its one "settled" line through
    // `awaiting_settle`. The exact comparison relies on the spring ending on the target value
    // itself.
    if (print_events && (box_x != box_target || awaiting_settle)) {
      std::printf("{\"spring\":\"%s\",\"x\":%s}\n", box_x != box_target ? "moving" : "settled",
                  number(kColumnLeft + box_x).c_str());
      // stdout is buffered in blocks when it goes to a pipe, so without the flush a reading
      // program would get the lines late.
      std::fflush(stdout);
    }
    // Cleared after the print above, which needs the flag to report the arrival; clearing it first
    // would lose the "settled" line.
    if (box_x == box_target) awaiting_settle = false;

    add(page, heading(tokens, kColumnLeft, kTrackTop - 24, "Spring (click the track)"));
    auto track = place(zoda::div().id("kit-spring-track"), kColumnLeft, kTrackTop, kColumnWidth, kTrackHeight);
    track.style().background = paint(tokens.colors.muted);
    outlined(track.style(), tokens.colors.border);
    rounded(track.style(), tokens.radius.md);
    add(page, std::move(track).on_mouse_down(
                  zoda::MouseButton::Left,
                  cx.listener<zoda::MouseDownEvent>(
                      [](KitThemeView& view, const zoda::MouseDownEvent& e, Window&, Context<KitThemeView>& inner) {
                        // The press is in window coordinates and the target is relative to the
                        // track. A press at x = 700 gives 200; one at 505 gives 5, raised to 12,
                        // and the box settles at 512.
                        view.box_target =
                            std::clamp(e.position.x.value - kColumnLeft, kBoxSize / 2, kColumnWidth - kBoxSize / 2);
                        view.awaiting_settle = true;
                        inner.notify();
                      })));
    // Turns the centre back into a left edge and centres the box vertically: 360 + (40 - 24) / 2 =
    // 368. It is added to the page after the track so that it draws over it.
    Div box = place(zoda::div(), kColumnLeft + box_x - kBoxSize / 2, kTrackTop + (kTrackHeight - kBoxSize) / 2,
                    kBoxSize, kBoxSize);
    box.style().background = paint(tokens.colors.primary);
    rounded(box.style(), tokens.radius.sm);
    add(page, std::move(box));
    add(page, label(kColumnLeft, kTrackTop + kTrackHeight + 4, kColumnWidth,
                    std::string("response 400 ms, damping 1; reduced motion ") + (app.reduce_motion() ? "on" : "off"),
                    text_style(tokens.typography.sans, 12, 16, tokens.colors.muted_foreground)));
  }

  // A button that opens and closes the scales' panel, revealed by a spring.
  void add_reveal(Div& page, const SemanticThemeTokens& tokens, Window& window, Context<KitThemeView>& cx) {
    add(page, heading(tokens, kColumnLeft, kToggleTop - 24, "Reveal"));
    auto toggle = place(zoda::div().id("kit-reveal-toggle"), kColumnLeft, kToggleTop, 140, 28);
    toggle.style().background = paint(tokens.colors.primary);
    rounded(toggle.style(), tokens.radius.md);
    toggle.style().padding.left = zoda::DefiniteLength(px(12));
    toggle.style().padding.top = zoda::DefiniteLength(px(5));
    toggle.style().text = text_style(tokens.typography.sans, 13, 18, tokens.colors.primary_foreground);
    add(page, std::move(toggle)
                  .on_click(cx.listener<zoda::ClickEvent>(
                      [](KitThemeView& view, const zoda::ClickEvent&, Window&, Context<KitThemeView>& inner) {
                        // Flips only the target. The spring below moves from wherever it is, so a
                        // click during the motion turns it round.
                        view.reveal_open = !view.reveal_open;
                        inner.notify();
                      }))
                  .child(SharedString(reveal_open ? "Hide the scales" : "Show the scales")));

    // Kept within 0 to 1 because the value is used as a share of the panel.
    const float share = std::clamp(motion::spring(reveal_key, motion::Spring(zoda::Duration::milliseconds(300)),
                                                  window, cx.app(), reveal_open ? 1.0f : 0.0f),
                                   0.0f, 1.0f);
    // Positioned by hand instead of with `place`, which wants a height: the slot's height is left
    // to the panel inside it.
    Div slot = zoda::div();
    slot.style().position = zoda::style::Position::Absolute;
    slot.style().inset.left = px(kColumnLeft);
    slot.style().inset.top = px(kRevealTop);
    slot.style().size.width = px(kColumnWidth);
    // The panel is built on each frame, closed or not, so that it is still there to be drawn while
    // it closes.
    add(slot, motion::MotionReveal(scales_panel(tokens)).id(zoda::ElementId("kit-reveal-panel")).progress(share));
    add(page, std::move(slot));
  }
};

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    // The kit first, as an application sets it up: the theme exists and the system's reduced
    // motion is adopted before anything draws; the file's tokens replace the defaults.
    dedo_rive::init(app);
    if (o.tokens) Theme::global_mut(app).tokens = *o.tokens;
    auto opened = app.open_window<KitThemeView>(
        page_window_options("kit-theme", {px(kPageWidth), px(kPageHeight)}, o.position), [&](Window&, App& inner) {
          // Only `print_events` comes from the options; the view's other fields start from their
          // defaults, with the box at the left end and the panel closed.
          return inner.new_entity<KitThemeView>(
              [&](Context<KitThemeView>&) { return KitThemeView{.print_events = o.print_events}; });
        });
    // Hands the failure to `run_application` as this callback's own result.
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::kit_theme_page
