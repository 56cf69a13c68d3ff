// Placeholders for the looks, pane frames and dividers until their real drawing arrives.
#pragma once

#include "src/layout/node.h"
#include "src/settings/effective.h"
#include "src/window/internal.h"
#include "src/window/main_window.h"
#include "src/window/window.h"

namespace mirvo_app::window {

// Minimal drawing helpers: apply_look and frame_pane hand their box or content back unchanged,
// pane_frame looks up the frame of a tab block, and separator builds an empty strip as thick as
// the gap.
inline zoda::Div apply_look(zoda::Div box, const layout::Node&, bool) { return box; }

// Null when the block has no tab or its tab has no frame; otherwise a borrowed pointer, not a
// copy.
inline const layout::PaneFrame* pane_frame(const AppWindow&, const layout::Node& tab_block) {
  const layout::Content::Context* tab = block_tab(tab_block);
  return tab && tab->pane ? &*tab->pane : nullptr;
}

inline zoda::AnyElement frame_pane(MainWindow&, const layout::Node&, const layout::PaneFrame&, bool,
                                   zoda::AnyElement content, zoda::Window&, MainWindow::Context&) {
  return content;
}

inline zoda::AnyElement separator(MainWindow&, const layout::Node&, bool column, size_t, float gap,
                                  zoda::Window&, MainWindow::Context&) {
  zoda::Div strip = zoda::div();
  zoda::StyleRefinement& s = strip.style();
  const float z = settings::zoom();
  // Without growing or shrinking the strip keeps its thickness: a gap of 6 at zoom 1.5 stays 9 px.
  s.flex_grow = 0;
  s.flex_shrink = 0;
  if (column) {
    s.size.height = zoda::Length(zoda::px(gap * z));
    s.size.width = zoda::Length(zoda::relative(1.0f));
  } else {
    s.size.width = zoda::Length(zoda::px(gap * z));
    s.size.height = zoda::Length(zoda::relative(1.0f));
  }
  return zoda::element::into_any(std::move(strip));
}

}  // namespace mirvo_app::window
