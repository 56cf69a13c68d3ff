// A rich text view as one participant of the window text selection, however many pieces it
// paints. Each frame the pieces write what they drew (line rectangles, text runs, the carets of
// the drawn selection) into `painted`, and the view registers all of it at once. The other way,
// the participant's handlers turn the window selection's changes, clears, copies and auto-scroll
// requests into changes of the view's state.
//
//   adapter.begin_frame();                         // the view's paint starts
//   adapter.register_inline(rects);                // each piece, for what it drew
//   adapter.register_text_run(run);
//   adapter.register_(hitbox, bounds, order, scrollable, window, app, offset_x, offset_y);
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/text/document.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/types.h"
#include "zoda/base/rc.h"

namespace dedo_rive::text::state {
struct TextViewState;
}

namespace dedo_rive::text::selection_adapter {

using text_selection::SnapshotCoverage;
using text_selection::TextSelectionContentKey;
using text_selection::TextSelectionHandle;
using text_selection::TextSelectionRun;
using zoda::Bounds;
using zoda::EntityId;
using zoda::Pixels;
using zoda::Point;

// What the view's pieces drew this frame.
struct PaintedText {
  std::vector<Bounds<Pixels>> text_rects;  // window pixels: drawn lines and inline objects
  std::vector<TextSelectionRun> runs;      // paint order
  // The start caret of the first piece painting a selection, the end caret of the last one.
  std::optional<std::pair<Bounds<Pixels>, Bounds<Pixels>>> touch_carets;
};

// One end of the window selection as last published to the view.
struct AdapterEndpoint {
  std::optional<TextSelectionContentKey> content_key;
  std::optional<EntityId> participant;
  Point<Pixels> point;
  // The content key when the end lies in this view (a top-level block index), else absent.
  std::optional<size_t> own_block;
  friend bool operator==(const AdapterEndpoint&, const AdapterEndpoint&) = default;
};

struct AdapterSelection {
  std::optional<AdapterEndpoint> anchor;
  std::optional<AdapterEndpoint> focus;
  bool dragging = false;
  SnapshotCoverage coverage = SnapshotCoverage::Both;

  // The top-level blocks a copy covers; absent when the ends do not tell (the paragraphs'
  // own selections decide then).
  std::optional<document::BlockRange> block_range(size_t block_count) const;
  friend bool operator==(const AdapterSelection&, const AdapterSelection&) = default;
};

class TextViewSelectionAdapter {
 public:
  // Makes the participant and installs its handlers, which hold the view only weakly.
  TextViewSelectionAdapter(zoda::WeakEntity<state::TextViewState> view, zoda::App& app);

  const TextSelectionHandle& handle() const { return handle_; }
  EntityId participant_id() const { return handle_.id(); }
  const zoda::Rc<zoda::RefCell<PaintedText>>& painted() const { return painted_; }
  const zoda::Rc<zoda::RefCell<AdapterSelection>>& selection() const { return selection_; }

  void begin_frame() const;
  void register_inline(std::vector<Bounds<Pixels>> rects) const;
  void register_text_run(TextSelectionRun run) const;
  // This frame's registration, after the view's children painted.
  void register_(zoda::Hitbox hitbox, Bounds<Pixels> bounds, uint64_t order, bool self_scroll, zoda::Window& window,
                 zoda::App& app, Pixels scroll_offset_x, Pixels scroll_offset_y) const;

  // The view's generation seen by the last prepaint hook.
  std::optional<uint64_t> seen_generation;

 private:
  TextSelectionHandle handle_;
  zoda::Rc<zoda::RefCell<PaintedText>> painted_;
  zoda::Rc<zoda::RefCell<AdapterSelection>> selection_;
};

// The prepaint hook of a text view's root element: freezes the selected ranges on a width change
// and clears the window selection when the view's text was replaced or its laid-out height
// changed under it (never during a drag in the view).
void prepaint_text_view(const zoda::WeakEntity<state::TextViewState>& view, Bounds<Pixels> bounds,
                        zoda::Window& window, zoda::App& app);

}  // namespace dedo_rive::text::selection_adapter

namespace dedo_rive::text {
using selection_adapter::PaintedText;
using selection_adapter::TextViewSelectionAdapter;
}  // namespace dedo_rive::text
