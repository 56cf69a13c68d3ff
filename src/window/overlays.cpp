// Overlays: dialogs, popups, toasts and movable windows opened from a JSON request.
#include <algorithm>
#include <cmath>

#include "src/settings/effective.h"
#include "src/window/internal.h"
#include "src/window/window.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr const char* kOverlayLog = "mirvo_app::window::overlays";

// A missing, non-string or unknown kind opens as a dialog.
OverlayKind overlay_kind(const json::Value& request) {
  const json::Value* kind = request.find("kind");
  const std::string* word = kind ? kind->as_string() : nullptr;
  if (!word) return OverlayKind::Dialog;
  if (*word == "popup") return OverlayKind::Popup;
  if (*word == "toast") return OverlayKind::Toast;
  if (*word == "window") return OverlayKind::Window;
  return OverlayKind::Dialog;
}

// A size or offset the request gives: a finite, non-negative number; anything else is absent,
// so a hostile or mistaken request never hands the layout engine a negative box.
std::optional<float> request_number(const json::Value& request, std::string_view member) {
  const json::Value* v = request.find(member);
  if (!v) return std::nullopt;
  auto n = v->as_f64();
  if (!n || !std::isfinite(*n) || *n < 0) return std::nullopt;
  const float f = static_cast<float>(*n);
  // A number such as 1e39 is finite as a double but beyond float's range, so it is checked again
  // after narrowing.
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

// Unlike request_number(), this lets negative values through, since a point may lie left of or
// above the origin. Anything unusable becomes 0.
float point_member(const json::Value& at, std::string_view member) {
  const json::Value* v = at.find(member);
  auto n = v ? v->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n)) return 0;
  const float f = static_cast<float>(*n);
  return std::isfinite(f) ? f : 0;
}

// Gives every node of an overlay's layout an id of its own and tells its mods which overlay
// they are in.
void rewrite_overlay_layout(layout::Node& tree, const std::string& id) {
  // Counts nodes parent first, including those that have an id. In overlay "3", a root without an
  // id becomes "ov3/1" and its child "left" becomes "ov3/left", so equal ids in two overlays do
  // not collide in maps keyed by node id, such as `geometry`.
  size_t position = 0;
  auto walk = [&](auto& self, layout::Node& node) -> void {
    ++position;
    node.id = "ov" + id + "/" + (node.id.empty() ? std::to_string(position) : node.id);
    if (node.is_block())
      if (auto* mod = std::get_if<layout::Content::Mod>(&node.kind.content.value)) {
        mod->props = object_props(mod->props);
        mod->props.set("overlay", json::Value(id));
      }
    for (layout::Node& child : node.children()) self(self, child);
  };
  walk(walk, tree);
}

}  // namespace

// Builds the whole Overlay in a local before adding it to `overlays`. A request with a usable
// layout gets its copies and terminals from sync(); any other shows one mod copy, loaded here
// under `copy_key`.
void AppWindow::open_overlay(const std::string& id, const json::Value& request) {
  Overlay o;
  o.kind = overlay_kind(request);
  o.id = id;
  o.copy_key = "overlay:" + id;

  const json::Value* key = request.find("key");
  if (o.kind == OverlayKind::Window && key && key->is_string() && !key->as_string()->empty()) {
    o.key = *key->as_string();
    // The place is chosen in this order: where an open window with the same key stands now, the
    // remembered place, then the request's "at" point further down.
    if (ports.hooks.place_of) o.place = ports.hooks.place_of(*o.key);
    std::optional<std::string> replaced;
    for (const Overlay& open : overlays)
      if (open.key == o.key) {
        if (open.place) o.place = open.place;
        // The id is copied and the removal waits until after the loop, because remove_overlay()
        // erases from `overlays`. It is called instead of close_overlay() so that replacing a
        // window does not forget its kept request; the "keep" step below settles that.
        replaced = open.id;
        break;
      }
    if (replaced) remove_overlay(*replaced);
  }

  if (o.kind != OverlayKind::Toast)
    if (const json::Value* tree = request.find("layout")) {
      auto parsed = layout::Node::deserialize(*tree);
      if (!parsed) {
        // With an unusable layout `o.layout` stays empty, and the overlay goes on as one showing
        // the request's "mod".
        MIRVO_WARN(kOverlayLog, "overlay layout: {}", parsed.error().message);
      } else {
        rewrite_overlay_layout(*parsed, id);
        o.layout = std::move(*parsed);
      }
    }

  mods::Instance instance;
  if (o.kind == OverlayKind::Toast) {
    instance.name = "toast";
    const json::Value* notification = request.find("notification");
    instance.props = notification ? object_props(*notification) : json::Value::object();
  } else {
    const json::Value* mod = request.find("mod");
    instance.name = mod && mod->is_string() ? *mod->as_string() : std::string();
    const json::Value* props = request.find("props");
    instance.props = props ? object_props(*props) : json::Value::object();
  }
  // Set after the request's props are taken, so a request cannot give the mod another overlay's
  // id.
  instance.props.set("overlay", json::Value(id));

  const std::optional<float> width = request_number(request, "width");
  const std::optional<float> height = request_number(request, "height");
  switch (o.kind) {
    case OverlayKind::Toast:
      // Toasts share one width; a "width" in the request is ignored.
      o.width = 340;
      o.height = height.value_or(72);
      break;
    case OverlayKind::Window:
      o.width = width.value_or(0);
      o.height = height.value_or(0);
      break;
    default:
      o.width = width.value_or(420);
      o.height = height.value_or(0.85f);
  }

  o.anchor = popup_point;
  const json::Value* at = request.find("at");
  if (at && at->is_object() && at->find("x")) {
    o.anchor = Point{point_member(*at, "x"), point_member(*at, "y")};
    // "at" is only a starting point for a window: once a place is remembered for its key, that
    // place wins.
    if (o.kind == OverlayKind::Window && !o.place) o.place = o.anchor;
  } else if (at && at->is_string() && *at->as_string() == "top") {
    o.top = true;
    o.offset = request_number(request, "offset").value_or(0);
  }

  o.fit_content = !o.layout && (o.kind == OverlayKind::Popup ||
                                ((o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Window) &&
                                 !request.find("height")));
  const json::Value* modal = request.find("modal");
  o.modal = modal && modal->as_bool() == true;
  const json::Value* frame = request.find("frame");
  o.frameless = frame && frame->is_string() && *frame->as_string() == "none";
  o.own_screen = instance.name.starts_with("frame-");

  if (o.kind == OverlayKind::Toast) {
    const json::Value* timeout = instance.props.find("timeout");
    auto ms = timeout ? timeout->as_f64() : std::nullopt;
    int64_t lasts = 5000;
    if (ms && std::isfinite(*ms)) {
      // The upper bound keeps the cast and the sum with the clock within int64_t. An explicit
      // timeout beats the level: an "error" toast with a timeout of 3000 lasts 3000 ms, and 8000
      // ms without one.
      lasts = static_cast<int64_t>(std::clamp(*ms, 0.0, 1e12));
    } else if (const json::Value* level = instance.props.find("level"); level && level->is_string()) {
      if (*level->as_string() == "warning" || *level->as_string() == "error") lasts = 8000;
    }
    o.lasts_ms = lasts;
    o.deadline = (ports.executor ? ports.executor->now_ms() : 0) + lasts;
  }

  if (ports.ui) {
    o.focus = ports.ui->new_focus();
    // Windows and toasts get a focus id too, but opening them does not take the keyboard from
    // where it is.
    if (o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup) ports.ui->focus(o.focus);
  }

  if (!o.layout) {
    Copy copy = load(instance);
    copy.fits = o.fit_content;
    if (o.fit_content && copy.view && ports.runtime) ports.runtime->fit_content(*copy.view);
    // Clears whatever copy stood under this key before the new one is stored there.
    remove_copy(o.copy_key);
    copies.insert_or_assign(o.copy_key, std::move(copy));
  }
  std::optional<std::string> first_terminal;
  if (o.layout)
    for (const layout::Node* block : o.layout->visible_blocks())
      if (model::terminal_address(*block)) {
        // Noted now because `o` is moved into `overlays` before the terminal is looked up. The
        // same goes for `with_layout` and `takes_keys`.
        first_terminal = block->id;
        break;
      }

  const bool with_layout = o.layout.has_value();
  const bool takes_keys = o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup;
  if (o.key) {
    const json::Value* keep = request.find("keep");
    if (keep && keep->as_bool() == true) {
      if (ports.hooks.keep) ports.hooks.keep(*o.key, layout_name, request);
    } else if (ports.hooks.forget) {
      // Opening a keyed window without "keep": true also drops a request kept earlier, so it no
      // longer reopens with the layout.
      ports.hooks.forget(*o.key, layout_name);
    }
  }
  overlays.push_back(std::move(o));

  if (!with_layout) {
    publish_shown_copies();
  } else {
    // Must follow the push_back, so that the overlay's layout is among those sync() sees. Only
    // afterwards is the terminal's view looked up, and the keyboard passes to it from the
    // overlay's own focus id.
    sync();
    if (takes_keys && first_terminal && ports.ui)
      if (auto term = terms.find(*first_terminal); term != terms.end() && term->second.view)
        ports.ui->focus(term->second.view->focus_target());
  }
  redraw();
}

// Closing for good: the kept request is forgotten first, while the overlay still holds its key.
// remove_overlay() alone leaves that request in place.
void AppWindow::close_overlay(std::string_view id) {
  for (const Overlay& o : overlays)
    if (o.id == id && o.key && ports.hooks.forget) ports.hooks.forget(*o.key, layout_name);
  remove_overlay(id);
}

void AppWindow::remove_overlay(std::string_view id) {
  auto it = std::ranges::find(overlays, id, &Overlay::id);
  if (it == overlays.end()) return;
  // Moved out before the erase because the steps below still need it. They use `o.id` rather than
  // `id`, which may be a view into the erased element.
  Overlay o = std::move(*it);
  overlays.erase(it);
  // Ends a drag of this window, so a later release does not act on it.
  if (window_press.id == o.id) window_press = WindowPress{};
  geometry.erase(o.copy_key);
  remove_copy(o.copy_key);
  if (o.layout) sync();
  else publish_shown_copies();
  // Matches open_overlay(): only dialogs and popups took the keyboard when they opened, so only
  // they give it back.
  if (o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup) restore_focus();
  redraw();
}

void AppWindow::close_expired_overlays() {
  if (!ports.executor) return;
  const int64_t now = ports.executor->now_ms();
  // The ids are collected first because close_overlay() changes `overlays`, which would break a
  // loop running over it.
  std::vector<std::string> due;
  for (const Overlay& o : overlays)
    if (o.deadline && *o.deadline <= now) due.push_back(o.id);
  for (const std::string& id : due) close_overlay(id);
}

void AppWindow::open_welcome() {
  json::Value request = json::Value::object();
  request.set("mod", "frame-welcome");
  request.set("kind", "window");
  request.set("width", 660);
  request.set("height", 600);
  open_overlay(fresh_overlay_id(), request);
}

void AppWindow::open_whats_new(bool with_notes) {
  std::vector<json::Value> notes;
  if (with_notes) {
    if (ports.hooks.release_notes)
      notes = ports.hooks.release_notes(ports.hooks.app_update_ready ? ports.hooks.app_update_ready() : std::nullopt);
  } else if (ports.hooks.spotlights) {
    notes = ports.hooks.spotlights();
  }
  // With nothing to show, the "updates" section of the settings opens instead of an empty window.
  if (notes.empty()) {
    json::Value args = json::Value::object();
    args.set("section", "updates");
    run("app.settings", std::move(args));
    return;
  }
  // As big as the window leaves room for, in interface pixels, within the screen's own bounds.
  const float zoom = settings::zoom() > 0 ? settings::zoom() : 1;
  // A content width of 1000 at zoom 1.25 is 800 interface pixels, which leaves 776 for the window.
  const float width = ports.ui ? ports.ui->content_width() / zoom - 24 : 880;
  const float height = ports.ui ? ports.ui->content_height() / zoom - 24 : 760;
  json::Value props = json::Value::object();
  props.set("notes", json::Value(std::move(notes)));
  json::Value request = json::Value::object();
  request.set("mod", "frame-whatsnew");
  request.set("kind", "window");
  // The lower bound of 1 matters when the main window is under 25 interface pixels wide: the
  // subtraction could go negative, and request_number() would treat that as no width at all.
  request.set("width", double(std::clamp(width, 1.0f, 880.0f)));
  request.set("height", double(std::clamp(height, 1.0f, 760.0f)));
  request.set("props", std::move(props));
  open_overlay(fresh_overlay_id(), request);
}

// Edited copies of shipped files are kept under other names by the installer; each gets a notice.
void AppWindow::show_layout_notes() {
  if (!ports.hooks.take_sync_notes) return;
  for (const std::string& note : ports.hooks.take_sync_notes())
    layout_notice("Your edits are in " + note,
                  "Mirvo's own layouts and mods can't be changed: clone one to make it yours.", 12000);
}

}  // namespace mirvo_app::window
