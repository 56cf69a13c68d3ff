/*
 * Resolves a canvas's style into a childless layout node and later paints that same style around
 * the caller's drawing.
 */
#include "zoda/elements/canvas.h"

#include "zoda/base/error.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda::element::canvas_element::detail {

LayoutId request_canvas_layout(const style::StyleRefinement& refinement, style::Style& out, Window& window, App& app) {
  // Starting from the defaults discards whatever `out` held, so only the refinement shapes the
  // result.
  out = style::Style::default_style();
  out.refine(refinement);
  return window.request_layout(out, {}, app);
}

void paint_canvas_style(const style::Style& style, const Bounds<Pixels>& bounds, Window& window, App& app,
                        FnRef<void(Window&, App&)> content) {
  style.paint(bounds, window, app, content);
}

void prepaint_taken() { fatal("canvas prepainted twice"); }
// Also reached by a second paint, since the first empties the callback.
void paint_taken() { fatal("canvas painted without its prepaint"); }

}  // namespace zoda::element::canvas_element::detail
