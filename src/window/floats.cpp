// Floating blocks: their home places, the drag that moves one to another edge of its area, the
// placements scripts read, and the drawer and settle animations.
#include "src/window/floats.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "src/layout/node.h"
#include "src/settings/effective.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace json = support::json;

// The clamp holds the value at `from` before the start and at `to` once 220 ms have passed, so an
// entry can stay in the map after its run. Going from 0 to 1, after 110 ms t is 0.5 and the value
// 1 - 0.125 = 0.875.
float PeekAnimation::value(int64_t now) const {
  const float t = std::clamp(float(now - start) / float(floats::drawer_ms), 0.0f, 1.0f);
  const float eased = 1 - (1 - t) * (1 - t) * (1 - t);
  return from + (to - from) * eased;
}

Point SettleAnimation::shift(int64_t now) const {
  const float t = std::clamp(float(now - start) / float(floats::settle_ms), 0.0f, 1.0f);
  const float u = t - 1;
  // At t = 0, u is -1 and q is 0, so the whole offset shows; at t = 1, q is 1 and none is left.
  // Between them q passes 1 at about 160 ms and peaks near 1.057, which puts the float some 6% of
  // the offset beyond its place before it returns.
  const float q = 1 + 2.25f * u * u * u + 1.25f * u * u;  // eases out past the mark and back
  return {offset.x * (1 - q), offset.y * (1 - q)};
}

bool SettleAnimation::done(int64_t now) const { return now - start >= floats::settle_ms; }

namespace floats {

// The edge fixes one axis and the alignment the other. In a 1000 x 600 area at the origin, zoom 1,
// a 200 x 100 float at Right and Center lands at x = 1000 - 12 - 200 = 788, y = (600 - 100) / 2 =
// 250. The inset has to equal the padding render_float lays floats out with, or a settling float
// would start away from where it was dropped.
Point home(const Rect& area, layout::Edge edge, layout::Align align, float width, float height, float zoom) {
  const float inset = 12 * zoom;
  auto along = [&](float origin, float room, float size) {
    switch (align) {
      case layout::Align::Start: return origin + inset;
      case layout::Align::Center: return origin + (room - size) / 2;
      case layout::Align::End: return origin + room - inset - size;
    }
    return origin;
  };
  Point at;
  switch (edge) {
    case layout::Edge::Left: at.x = area.x + inset; break;
    case layout::Edge::Right: at.x = area.x + area.width - inset - width; break;
    default: at.x = along(area.x, area.width, width);
  }
  switch (edge) {
    case layout::Edge::Top: at.y = area.y + inset; break;
    case layout::Edge::Bottom: at.y = area.y + area.height - inset - height; break;
    default: at.y = along(area.y, area.height, height);
  }
  return at;
}

// Fractions keep the grip in proportion when the frame changes size during the drag, as a drawer
// does while it opens. A side of zero length gives 0.5 instead of a division by zero.
Point grab_of(const std::optional<Rect>& frame, Point pointer) {
  if (!frame) return {0.5f, 0.5f};
  return {frame->width > 0 ? (pointer.x - frame->x) / frame->width : 0.5f,
          frame->height > 0 ? (pointer.y - frame->y) / frame->height : 0.5f};
}

// Only the peek is scaled by zoom; the content width comes measured as drawn. A peek of 40 at zoom
// 1.5 shows 60, and with content 300 wide and progress 0.5 the result is 60 + 240 * 0.5 = 180.
std::optional<float> drawer_width(std::optional<float> peek, float zoom, layout::Edge edge,
                                  std::optional<float> content_width, float progress) {
  if (!peek || !content_width || (edge != layout::Edge::Left && edge != layout::Edge::Right)) return std::nullopt;
  const float shown = *peek * zoom;
  if (!(shown < *content_width)) return std::nullopt;
  return shown + (*content_width - shown) * progress;
}

std::string frame_key(std::string_view id) { return "float:" + std::string(id); }

}  // namespace floats

namespace {

// The pointer leads into the layout tree itself, so use it before anything changes the tree.
const layout::Float* find_float_in(const layout::Node& root, std::string_view id) {
  for (const layout::Node* node : root.walk())
    for (const layout::Float& f : node->floating)
      if (f.id == id) return &f;
  return nullptr;
}

bool float_is_vertical(layout::Edge e) { return e == layout::Edge::Left || e == layout::Edge::Right; }

bool float_shows_agent(const layout::Node& block) {
  return std::holds_alternative<layout::Content::Agent>(block.kind.content.value);
}

bool float_takes_keyboard(const Overlay& o) { return o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup; }

}  // namespace

std::optional<Rect> AppWindow::drawn(std::string_view key) const {
  auto found = geometry.find(std::string(key));
  if (found == geometry.end()) return std::nullopt;
  return found->second;
}

// Returns the rectangle the key had before, or none the first time, so a caller can tell whether
// it changed.
std::optional<Rect> AppWindow::record_drawn(const std::string& key, Rect bounds) {
  drawn_this_frame.insert(key);
  auto [entry, fresh] = geometry.try_emplace(key, bounds);
  if (fresh) return std::nullopt;
  return std::exchange(entry->second, bounds);
}

// Closed overlays, removed panes and hidden blocks leave no rectangle behind: what the window
// has drawn over its life would otherwise pile up here.
void AppWindow::frame_drawn() {
  // Runs once all of a frame's rectangles are recorded. A second call with nothing recorded in
  // between would empty the whole map.
  std::erase_if(geometry, [&](const auto& entry) { return !drawn_this_frame.contains(entry.first); });
  drawn_this_frame.clear();
}

// A press only prepares the drag; placements and drawing ignore it until the track has moved.
// Starting from the float's present edge and alignment means a drag that never finds measured
// rectangles leaves it where it was.
void AppWindow::float_press(std::string_view id, std::string_view area, Point at) {
  FloatDrag drag{std::string(id), std::string(area), PointerTrack::at(at), floats::grab_of(drawn(floats::frame_key(id)), at)};
  if (const layout::Float* f = find_float_in(layout, id)) {
    drag.edge = f->edge;
    drag.align = f->align;
  }
  float_drag = std::move(drag);
}

void AppWindow::float_move(bool left_button, Point at) {
  if (!float_drag) return;
  if (!left_button) {
    // The button went up where the release was not seen: the drag ends without a change.
    float_drag.reset();
    redraw();
    return;
  }
  if (!float_drag->track.follow(at, floats::drag_threshold)) return;
  const auto area = drawn(float_drag->area);
  const auto frame = drawn(floats::frame_key(float_drag->id));
  if (area && frame) {
    // Pointer less grip gives the float's top-left, and half its size more gives the centre,
    // relative to the area. With width 200, grip 0.25, pointer x 500 and area x 100, cx is 100 +
    // 500 - 50 - 100 = 450.
    const float cx = frame->width / 2 + at.x - frame->width * float_drag->grab.x - area->x;
    const float cy = frame->height / 2 + at.y - frame->height * float_drag->grab.y - area->y;
    const layout::Snap snap = layout::snap(cx, cy, area->width, area->height);
    float_drag->edge = snap.edge;
    float_drag->align = snap.align;
  }
  publish_floats();
  redraw();
}

bool AppWindow::float_release(Point at) {
  if (!float_drag) return false;
  // The drag is cleared before the placements are published below, so they no longer report the
  // float as dragged.
  const FloatDrag drag = *std::exchange(float_drag, std::nullopt);
  refocus_later();
  if (!drag.track.moved) return false;  // a click on a float is not a drag

  const auto area = drawn(drag.area);
  const auto frame = drawn(floats::frame_key(drag.id));
  if (area && frame && ports.executor) {
    const Point home = floats::home(*area, drag.edge, drag.align, frame->width, frame->height, settings::zoom());
    const Point dropped{at.x - frame->width * drag.grab.x, at.y - frame->height * drag.grab.y};
    // The offset is added to the new place when drawn: dropped at x 500 with its home at 788, the
    // float starts at -288 and glides to 0.
    settle_animations[drag.id] = {{dropped.x - home.x, dropped.y - home.y}, ports.executor->now_ms()};
  }
  if (layout::Float* f = layout.find_float_mut(drag.id)) {
    f->edge = drag.edge;
    f->align = drag.align;
  }
  save();
  publish_floats();
  redraw();
  return true;
}

void AppWindow::refocus() {
  if (!ports.ui || std::ranges::any_of(overlays, float_takes_keyboard)) return;
  // Where an agent is shown, typing goes to it; else to the focused pane's terminal.
  for (const layout::Node* block : layout.visible_blocks())
    if (float_shows_agent(*block)) {
      if (auto agent = shown_agent())
        if (TerminalView* view = agent_view(block->id, *agent)) ports.ui->focus(view->focus_target());
      // The first visible agent block ends the search even if it has no view to focus, so the
      // terminal does not get the keyboard instead.
      return;
    }
  if (!focused_pane) return;
  if (auto target = pane_focus(*focused_pane)) ports.ui->focus(*target);
}

void AppWindow::refocus_later() {
  if (!ports.executor) return;
  // The weak pointer lets the window go away before the task runs.
  ports.executor->after(0, [weak = weak()] {
    if (auto self = weak.lock()) self->refocus();
  });
}

void AppWindow::float_hovered(const std::string& id, bool over) {
  if (!over) {
    float_left(id);
    return;
  }
  // Read before float_entered, so that a repeated hover report does not publish again.
  const bool entered = !hovered_floats.contains(id);
  float_entered(id);
  if (entered) publish_floats();
  redraw();
}

void AppWindow::publish_floats() {
  // The placements are stored even without a runtime, so the store has to stay the left operand.
  // Copies are refreshed only when it returns true.
  if (!ports.world->store_counted("floats", float_placements()) || !ports.runtime) return;
  for (const auto& [key, copy] : copies)
    if (copy.view) ports.runtime->refresh(*copy.view);
}

json::Value AppWindow::float_placements() const {
  const bool dragging = float_drag && float_drag->track.moved;
  json::Value out = json::Value::object();
  for (const layout::Node* node : layout.walk())
    for (const layout::Float& f : node->floating) {
      const bool dragged = dragging && float_drag->id == f.id;
      const layout::Edge edge = dragged ? float_drag->edge : f.edge;
      json::Value p = json::Value::object();
      p.set("edge", layout::edge_word(edge));
      p.set("align", layout::align_word(dragged ? float_drag->align : f.align));
      p.set("vertical", float_is_vertical(edge));
      p.set("dragging", dragged);
      p.set("hovered", dragged || hovered_floats.contains(f.id));
      out.set(f.id, std::move(p));
    }
  return out;
}

// A float with no recorded frame is listed without bounds.
json::Value AppWindow::float_status() const {
  json::Value out = float_placements();
  for (json::Member& m : *out.as_object())
    if (auto bounds = drawn(floats::frame_key(m.key)))
      m.value.set("bounds", json::Value::Array{json::Value(double(bounds->x)), json::Value(double(bounds->y)),
                                               json::Value(double(bounds->width)), json::Value(double(bounds->height))});
  return out;
}

// Returns whether another frame is needed.
bool AppWindow::animate_floats(int64_t now) {
  std::set<std::string> present;
  for (const layout::Node* node : layout.walk())
    for (const layout::Float& f : node->floating) present.insert(f.id);
  std::erase_if(peek_animations, [&](const auto& entry) { return !present.contains(entry.first); });

  const bool dragging = float_drag && float_drag->track.moved;
  for (const std::string& id : present) {
    const float target = (dragging && float_drag->id == id) || hovered_floats.contains(id) ? 1.0f : 0.0f;
    auto entry = peek_animations.find(id);
    // Restarting an animation already heading for this target would reset its clock every frame,
    // and it would never finish.
    if (entry != peek_animations.end() && entry->second.to == target) continue;
    // A drawer that turns round midway goes on from its current width: left at 0.875, it closes
    // from there over a full 220 ms.
    const float current = entry == peek_animations.end() ? 0.0f : entry->second.value(now);
    peek_animations[id] = {now, current, target};
  }

  std::erase_if(settle_animations, [&](const auto& entry) { return entry.second.done(now); });
  if (!settle_animations.empty()) return true;
  // Finished entries stay, since they hold the drawer open. A full run comes within 0.001 of its
  // target at about 198 ms, when (1 - t) cubed is 0.001, and asks for no more frames after that.
  return std::ranges::any_of(peek_animations,
                             [&](const auto& entry) { return std::abs(entry.second.value(now) - entry.second.to) > 0.001f; });
}

}  // namespace mirvo_app::window
