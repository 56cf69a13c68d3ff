// The value types of the window text selection: where the selection's ends are (endpoints kept
// relative to the text they lie in), what a piece of text registers each frame, what it is told
// about the selection (snapshots and events), the runs of laid-out text it hit-tests and copies,
// and the application globals that find a window's selection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"
#include "zoda/elements/text_layout.h"
#include "zoda/fwd.h"
#include "zoda/window/handle.h"
#include "zoda/window/input/hitbox.h"

namespace dedo_rive::text_selection {

using zoda::App;
using zoda::Bounds;
using zoda::EntityId;
using zoda::Pixels;
using zoda::Point;
using zoda::Window;
using zoda::WindowId;

struct SelectableTextState;
struct WindowSelectionState;

// A participant's own name for a place in its content that survives layout changes.
using TextSelectionContentKey = uint64_t;

// The participant callbacks the model calls, shared so that a copy can run after the borrow of the
// participant that lent it has ended.
using FocusHandler = std::shared_ptr<zoda::Callback<void(Window&, App&)>>;
using ClearHandler = std::shared_ptr<zoda::Callback<void(App&)>>;
using CopyHandler = std::shared_ptr<zoda::Callback<std::string(App&)>>;
using ContentKeyResolver = std::shared_ptr<zoda::Callback<std::optional<TextSelectionContentKey>(Point<Pixels>, App&)>>;
using ClearHandlers = std::vector<ClearHandler>;

// One end of the selection, relative to the participant it lies in (or was snapped to), so that
// it follows that participant when it moves or scrolls and has no window position once the
// participant is gone.
struct SelectionEndpoint {
  std::optional<TextSelectionContentKey> content_key;
  std::optional<zoda::WeakEntity<SelectableTextState>> participant;
  // Window point minus the participant's bounds origin and offset; the raw window point when
  // there is no participant.
  Point<Pixels> point;
  // The resolver and relative point still to turn into `content_key`.
  std::optional<std::pair<ContentKeyResolver, Point<Pixels>>> pending_key;
  bool inside = false;
  bool on_text = false;

  std::optional<EntityId> participant_id() const {
    if (!participant) return std::nullopt;
    return participant->entity_id();
  }
};

// Which part of the selection crosses the participant told about it.
enum class SnapshotCoverage : uint8_t {
  Both = 0,    // anchor and focus both lie in it
  Last = 1,    // it holds the selection's end: selected from its start to the endpoint
  First = 2,   // it holds the selection's start: selected from the endpoint to its end
  Middle = 3,  // it lies wholly between the two ends
};

struct SelectionSnapshot {
  std::optional<TextSelectionContentKey> anchor_key;
  std::optional<EntityId> anchor_participant;
  Point<Pixels> anchor_point;
  std::optional<TextSelectionContentKey> focus_key;
  std::optional<EntityId> focus_participant;
  Point<Pixels> focus_point;
  std::optional<Point<Pixels>> anchor_position;  // window positions
  std::optional<Point<Pixels>> focus_position;
  bool dragging = false;
  SnapshotCoverage coverage = SnapshotCoverage::Both;

  friend bool operator==(const SelectionSnapshot&, const SelectionSnapshot&) = default;
};

// What a participant state emits on behalf of the model.
struct TextSelectionEvent {
  enum class Kind : uint8_t {
    Changed,       // `snapshot` is the new published snapshot (none: nothing selected here any more)
    ScrollBy,      // `scroll_delta`: scroll the participant's own content; none stops
    Cleared,       // the model cleared the participant; a Changed with none follows
    TouchChanged,  // the touch-handle state changed
  };
  Kind kind = Kind::Changed;
  std::optional<SelectionSnapshot> snapshot;
  std::optional<float> scroll_delta;
};

// A painted run of a participant's text, with the layout it was painted with.
struct TextSelectionRun {
  zoda::SharedString text;
  zoda::element::TextLayout layout;
  uint64_t order_key = 0;
  Bounds<Pixels> bounds;
};

// A data-less entity kept as keyed element state while its participant is drawn.
struct RenderedMarker {};

// What a participant registers every frame it paints.
struct TextSelectionRegistration {
  std::vector<Bounds<Pixels>> text_bounds;
  zoda::Hitbox hitbox;
  Bounds<Pixels> bounds;
  Point<Pixels> offset;
  uint64_t scope = 0;
  uint64_t order = 0;
  std::optional<zoda::WeakEntity<RenderedMarker>> rendered_marker;
  std::optional<std::pair<Bounds<Pixels>, Bounds<Pixels>>> touch_carets;  // start caret, end caret
  bool self_scroll = false;

  TextSelectionRegistration(zoda::Hitbox hitbox_, Bounds<Pixels> bounds_)
      : hitbox(std::move(hitbox_)), bounds(bounds_) {}
  TextSelectionRegistration with_text_bounds(std::vector<Bounds<Pixels>> rects) && {
    text_bounds = std::move(rects);
    return std::move(*this);
  }
  // Keeps (creating it on first use) the participant's rendered marker as keyed element state of
  // the element being drawn.
  TextSelectionRegistration with_rendered_element(EntityId participant, Window& window, App& app) &&;
  bool is_rendered(const App& app) const;
};

struct ParticipantRegistration {
  zoda::WeakEntity<SelectableTextState> participant;
  // Not const: a registration in an idle window overwrites the last one in place while nobody
  // else holds it.
  std::shared_ptr<TextSelectionRegistration> registration;
  uint64_t frame = 0;
};

using ParticipantMap = std::unordered_map<EntityId, ParticipantRegistration, zoda::app::entity_map::EntityIdHash>;

// One participant's contribution to a copy.
struct CopyItem {
  std::string text;
  uint64_t order = 0;
  CopyHandler copy_handler;
};

enum class SelectionEdge : uint8_t { Start = 0, End = 1 };

struct TouchHandle {
  SelectionEdge edge = SelectionEdge::Start;
  Bounds<Pixels> caret;
};

struct TouchSelectionHandles {
  Bounds<Pixels> start;
  Bounds<Pixels> end;
  std::optional<SelectionEdge> dragged_edge;
  bool start_visible = false;
  bool end_visible = false;
};

// Application globals.
struct SelectionStateRegistry {
  std::unordered_map<WindowId, zoda::WeakEntity<WindowSelectionState>, zoda::window::WindowIdHash> states;
};
struct PendingTextSelectionScopes {
  std::unordered_map<WindowId, uint64_t, zoda::window::WindowIdHash> scopes;
};
struct TextSelectionScopeStacks {
  std::unordered_map<WindowId, std::vector<uint64_t>, zoda::window::WindowIdHash> stacks;
};

// Runs every clear handler once, in order, with the application, and releases it. Callers run it
// after their own update of the selection state has ended.
void dispatch_clear_handlers(ClearHandlers handlers, App& app);

// The byte range of `run` selected between the window points `a` and `b`: whole characters whose
// centres lie inside the selection, walking the run's glyphs once.
std::optional<zoda::IndexRange> selection_range_for_run(const TextSelectionRun& run, Point<Pixels> a,
                                                        Point<Pixels> b);

// The top and bottom of the visual rows of a laid-out text; `extra_height` is added at the
// bottom (callers pass the line height, which makes it the bottom of the last row).
std::pair<Pixels, Pixels> text_rows_extent(const zoda::element::TextLayout& layout, Pixels extra_height);

}  // namespace dedo_rive::text_selection
