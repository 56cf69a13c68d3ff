/*
 * Draws a text through a wrapped styled text and adds selection around it. Layout goes straight to
 * the wrapped text; prepaint places it, then registers its bounds and run with the window's
 * selection; paint asks the selection which range falls in the text and draws the highlight under
 * it. The passes must run in that order, because the later ones read the text layout the earlier
 * ones prepared.
 */
#include "kit/shell/failure/detail_text.h"

#include "kit/base/global_state.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::failure {

namespace {

using dedo_rive::text_selection::SnapshotCoverage;
using dedo_rive::text_selection::TextSelectionRegistration;
using dedo_rive::text_selection::TextSelectionRun;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;

constexpr float kHighlightOpacity = 0.28f;

// Skips rectangles without area, so callers may pass pieces that come out empty, such as the last
// strip of a selection ending at the left edge.
void paint_highlight(zoda::Window& window, Bounds<Pixels> rect, zoda::Hsla color) {
  if (!(rect.size.width > zoda::px(0)) || !(rect.size.height > zoda::px(0))) return;
  zoda::QuadParams quad;
  quad.bounds = rect;
  quad.background = zoda::Background::from(color);
  window.paint_quad(quad);
}

}  // namespace

std::pair<zoda::LayoutId, FailureDetailText::RequestLayoutState> FailureDetailText::request_layout(
    const zoda::GlobalElementId* id, const zoda::inspector::InspectorElementId* inspector, zoda::Window& window,
    zoda::App& app) {
  return {styled_.request_layout(id, inspector, window, app).first, {}};
}

FailureDetailText::PrepaintState FailureDetailText::prepaint(const zoda::GlobalElementId* id,
                                                             const zoda::inspector::InspectorElementId* inspector,
                                                             Bounds<Pixels> bounds, RequestLayoutState&,
                                                             zoda::Window& window, zoda::App& app) {
  zoda::element::NoState none;
  (void)styled_.prepaint(id, inspector, bounds, none, window, app);
  hitbox_ = window.insert_hitbox(bounds, zoda::HitboxMode::PassThrough);
  // The whole text goes in as a single run, which is why paint looks only at the first range.
  selection_.set_hit_test_runs({TextSelectionRun{text_, styled_.layout(), 0, bounds}}, app);
  TextSelectionRegistration registration = TextSelectionRegistration(*hitbox_, bounds)
                                               .with_text_bounds({bounds})
                                               .with_rendered_element(selection_.id(), window, app);
  // Takes the next number from an app-wide counter, so texts are ordered by when they were
  // prepainted: a counter at 4 gives this text 4 and leaves 5.
  registration.order = app.default_global<dedo_rive::GlobalState>().paint_order++;
  selection_.register_(std::move(registration), window, app);
  return {};
}

void FailureDetailText::paint(const zoda::GlobalElementId* id, const zoda::inspector::InspectorElementId* inspector,
                              Bounds<Pixels> bounds, RequestLayoutState&, PrepaintState&, zoda::Window& window,
                              zoda::App& app) {
  auto [ranges, has_snapshot] = selection_.update_runs({TextSelectionRun{text_, styled_.layout(), 0, bounds}}, app);
  // Only a selection with both ends in this text is shown here.
  const auto& snapshot = selection_.state().read(app).snapshot;
  const bool both_inside = has_snapshot && snapshot && snapshot->coverage == SnapshotCoverage::Both;
  if (both_inside && !ranges.empty() && ranges[0] && ranges[0]->start < ranges[0]->end) {
    const zoda::element::TextLayout& layout = styled_.layout();
    const std::optional<Point<Pixels>> start = layout.position_for_index(ranges[0]->start);
    const std::optional<Point<Pixels>> end = layout.position_for_index(ranges[0]->end);
    if (start && end) {
      const Pixels line = layout.line_height();
      zoda::Hsla color = primary_;
      // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.14.
      color.a *= kHighlightOpacity;
      if (start->y == end->y) {
        paint_highlight(window, {*start, {end->x - start->x, line}}, color);
      } else {
        paint_highlight(window, {*start, {bounds.right() - start->x, line}}, color);
        // With 20 px lines, a start at y 0 and an end at y 60, the block covers 20 to 60 and the
        // last strip 60 to 80. An end at y 20 is on the very next line, so there is no block.
        if (end->y > start->y + line)
          paint_highlight(window, {{bounds.origin.x, start->y + line}, {bounds.size.width, end->y - (start->y + line)}},
                          color);
        paint_highlight(window, {{bounds.origin.x, end->y}, {end->x - bounds.origin.x, line}}, color);
      }
    }
  }
  zoda::element::NoState none;
  // Comes after the highlight so that the glyphs are painted over it.
  styled_.paint(id, inspector, bounds, none, none, window, app);
}

}  // namespace rizi_vivuz::failure
