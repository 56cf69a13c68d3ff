/*
 * Walks a description's node tree and builds the element tree for one frame. Each public entry
 * sets up a drawing and a report scope, then calls `materialize_node`, which folds the node's
 * operations, applies motion, recurses into children and slots, and hands the parts to the
 * component's builder. Folds are kept in a cache, which belongs to the snapshot or, for a bare
 * arena, to the call. Thread state such as `FADE`, `KEEP_INLINE` and `SURFACE_DEPTH` carries facts
 * up and down the recursion, so guards restore what must not leak to siblings. `build_view` wraps
 * a whole view's drawing and remembers between frames which views must stay inline.
 */
#include "kit/shell/materialize/materialize.h"

#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/drawing_views.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/component.h"
#include "kit/shell/materialize/components/slider.h"
#include "kit/shell/materialize/components/tooltip.h"
#include "kit/shell/materialize/motion.h"
#include "kit/shell/materialize/spins.h"
#include "kit/shell/materialize/resolve.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/materialize/warnings.h"
#include "kit/shell/scope/scope.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize {

namespace {

using spec::Kind;

// An empty box stands in for a node that cannot be drawn, so callers always have an element to
// place.
zoda::AnyElement nothing_drawn() { return zoda::element::into_any_element(zoda::div()); }

// `FADE` times `factor` for as long as it lives.
class Fade {
 public:
  // `saved_` is set before the multiplication. A factor of 0.5 inside another 0.5 gives 0.25, and
  // the end of the inner scope brings back 0.5. Restoring the saved value rather than dividing
  // also works for a factor of zero.
  explicit Fade(float factor) : saved_(FADE) { FADE *= factor; }
  ~Fade() { FADE = saved_; }
  Fade(const Fade&) = delete;
  Fade& operator=(const Fade&) = delete;

 private:
  float saved_;
};

bool keeps_inline(Kind k) {
  // These kinds do two things in the walk: they set `KEEP_INLINE` for the view being drawn and
  // they count toward `MAX_SURFACE_DEPTH`.
  return k == Kind::Popover || k == Kind::HoverCard || k == Kind::Popup || k == Kind::Select || k == Kind::Combobox ||
         k == Kind::DatePicker;
}
// Kinds whose builders read the slot elements; every other kind's go unrendered.
bool reads_slot_elements(Kind k) {
  return k == Kind::Collapsible || k == Kind::Popover || k == Kind::HoverCard || k == Kind::Popup ||
         k == Kind::Registered;
}
// Kinds on which the shell installs the framework's input listeners itself.
bool takes_input_listeners(Kind k) {
  switch (k) {
    case Kind::Div: case Kind::HFlex: case Kind::VFlex: case Kind::Button: case Kind::Link: case Kind::Checkbox:
    case Kind::Switch: case Kind::Tabs: case Kind::Tab: case Kind::Radio: case Kind::Toggle: return true;
    default: return false;
  }
}

void check_slider(const spec::SpecArena& arena, const spec::SpecNode& node) {
  const auto* state = std::get_if<spec::EntityHandle>(&node.component.payload);
  // A slider without a state handle has nothing to match an indicator against, so it is not
  // checked.
  if (!state) return;
  for (uint32_t child : node.children)
    if (components::slider::records_bounds(arena, state->handle, child)) return;
  warn("rizi_vivuz::materialize::components::slider",
       "this Slider has no SliderIndicator under it, so nothing records the box pointer positions are measured "
       "against: pressing or dragging it divides by a zero-sized box and leaves the value stuck, with nothing on "
       "screen to say so. Nest a SliderIndicator built from the same state inside the SliderTrack");
}

void check_input_listeners(const Behavior& b, std::string_view kind) {
  const std::pair<std::string_view, bool> entries[] = {
      {"on_key_down", b.on_key_down.has_value()},
      {"on_key_up", b.on_key_up.has_value()},
      {"on_drop", b.on_drop.has_value()},
      {"on_modifiers_changed", b.on_modifiers_changed.has_value()},
      {"on_mouse_down", !b.on_mouse_down.empty()},
      {"on_mouse_up", !b.on_mouse_up.empty()},
      {"on_mouse_down_out", b.on_mouse_down_out.has_value()},
      {"on_scroll_wheel", b.on_scroll_wheel.has_value()},
      {"on_action", !b.on_action.empty()},
      {"key_context", b.key_context.has_value()},
  };
  for (const auto& [name, given] : entries)
    if (given)
      warn(TARGET,
           "`{}` is not wired on a {}: the shell installs ZODA's input listeners on the element it owns outright, which "
           "is a plain `div`, `h_flex` or `v_flex`. Wrap it and write `{}` on the wrapper",
           name, kind, name);
}

// The cache a snapshot keeps for its drawings, made by the first.
DrawingCache& cache_of(const Snapshot& snapshot) {
  // The cache lives in the snapshot, so a second drawing of the same snapshot finds the folds of
  // the first. The downcast relies on the box holding a `DrawingCache`, the type made here.
  if (!snapshot->drawing) snapshot->drawing = zoda::Box::make<DrawingCache>();
  return snapshot->drawing.downcast<DrawingCache>();
}

// The drawing of a snapshot: its runtime, arena, application and cache.
Drawing snapshot_drawing(const RuntimeRef& runtime, const Snapshot& snapshot) {
  // The drawing keeps the address of the caller's `snapshot` and of its cache, so it must not
  // outlive either of them.
  return Drawing{runtime, &snapshot, snapshot->description,
                 entities::Owner{snapshot->application_generation, snapshot->policy}, &cache_of(snapshot)};
}

// The node's fold: kept by the drawing's cache, or made into `local` without one.
const Resolved& fold(const Drawing& drawing, uint32_t id, const spec::SpecNode& node, std::unique_ptr<Resolved>& local) {
  // The result refers into `local`, so the caller must keep that pointer for as long as it uses
  // the fold.
  if (!drawing.cache) return *(local = std::make_unique<Resolved>(resolve_ops(drawing.arena, node)));
  DrawingCache& cache = *drawing.cache;
  // The reserve is what keeps returned references valid. Each node adds at most one fold, so the
  // vector never outgrows this capacity and never moves its elements while a parent still reads
  // its own fold during the recursion.
  if (cache.fold_of.empty()) {
    cache.fold_of.resize(drawing.arena.node_count());
    cache.folds.reserve(drawing.arena.node_count());
  }
  // Places count from one, and zero means no fold has been made. If node 9 is the first to be
  // folded, its place is 1 and its fold is `folds[0]`. The index is not checked, so `id` must be a
  // node of this arena.
  uint32_t& place = cache.fold_of[id];
  if (place == 0) {
    cache.folds.push_back(resolve_ops(drawing.arena, node));
    place = uint32_t(cache.folds.size());
  } else if (place < cache.folds.size()) {
    // The walk follows the order the folds were made in, so the next node reads the next fold.
    // A fold spans dozens of cache lines that the walk and the adapters read here and there:
    // asking for them now overlaps their loads with this node's work.
    const char* next = reinterpret_cast<const char*>(&cache.folds[place]);
    // As places count from one, `folds[place]` is already the following fold: place 3 owns
    // `folds[2]` and this asks for `folds[3]`. A fold of 200 bytes would take four requests, at
    // offsets 0, 64, 128 and 192.
    for (size_t line = 0; line < sizeof(Resolved); line += 64) __builtin_prefetch(next + line, 0, 2);
  }
  return cache.folds[place - 1];
}

// One frame of FACTORY_MATERIALIZE_ERRORS, popped on every way out.
class ErrorFrame {
 public:
  ErrorFrame() { FACTORY_MATERIALIZE_ERRORS.emplace_back(); }
  ~ErrorFrame() {
    // Without the `popped_` test, a frame already taken by `pop` would remove the enclosing frame
    // as well.
    if (!popped_ && !FACTORY_MATERIALIZE_ERRORS.empty()) FACTORY_MATERIALIZE_ERRORS.pop_back();
  }
  ErrorFrame(const ErrorFrame&) = delete;
  ErrorFrame& operator=(const ErrorFrame&) = delete;

  // The frame's error, if any; a frame gone missing is an internal fault.
  std::optional<std::string> pop() {
    popped_ = true;
    if (FACTORY_MATERIALIZE_ERRORS.empty()) return std::string("this frame was pushed");
    // The error is moved out first, because `pop_back` destroys the entry.
    std::optional<std::string> error = std::move(FACTORY_MATERIALIZE_ERRORS.back());
    FACTORY_MATERIALIZE_ERRORS.pop_back();
    return error;
  }

 private:
  bool popped_ = false;
};

engine::quickjs::Result<zoda::AnyElement> framed(zoda::FnRef<zoda::AnyElement()> materialize) {
  // The frame must be on the stack before the builder runs. Nested calls each push their own, so
  // an inner error is taken by the inner call and does not fail the outer one by itself.
  ErrorFrame frame;
  zoda::AnyElement element = materialize();
  // A recorded error wins over the element, which is then dropped even though it was built.
  if (std::optional<std::string> error = frame.pop()) return std::unexpected(support::Error(std::move(*error)));
  return element;
}

}  // namespace

namespace {

// Popovers, hover cards, popups and pickers each draw in a deferred layer above their trigger, and
// the framework allows layers only so deep; a script nesting them further gets the deepest ones
// left out, never the window's end.
constexpr uint32_t MAX_SURFACE_DEPTH = 4;
thread_local uint32_t SURFACE_DEPTH = 0;

struct SurfaceScope {
  // Remembered so that the destructor takes away exactly what the constructor added, one for a
  // surface and zero for other kinds.
  bool entered;
  explicit SurfaceScope(bool surface) : entered(surface) { SURFACE_DEPTH += entered; }
  ~SurfaceScope() { SURFACE_DEPTH -= entered; }
};

}  // namespace

zoda::AnyElement materialize_node(const RenderContext& cx) {
  const spec::SpecArena& arena = cx.drawing.arena;
  const spec::SpecNode* node = arena.node(cx.node);
  if (!node) return nothing_drawn();
  // Set before the depth checks so that their warnings are already tied to this node.
  ReportingNode reporting(cx.node);
  if (cx.depth >= MAX_DEPTH) {
    warn(TARGET, "this element is nested more than {} levels deep, so it and everything inside it is not drawn",
         MAX_DEPTH);
    return nothing_drawn();
  }
  const Kind kind = node->component.kind;
  // Four nested surfaces are drawn. The fifth finds the depth at 4 and is replaced by an empty
  // box, along with all it contains.
  if (keeps_inline(kind) && SURFACE_DEPTH >= MAX_SURFACE_DEPTH) {
    warn(TARGET, "a {} inside {} others like it is not drawn: floating surfaces nest at most {} deep",
         node->component.name(), SURFACE_DEPTH, MAX_SURFACE_DEPTH);
    return nothing_drawn();
  }
  // Entered before the children and slots are built, so a surface in the trigger counts as nested
  // just like one in the content.
  const SurfaceScope surface(keeps_inline(kind));
  std::unique_ptr<Resolved> local;
  const Resolved* folded = &fold(cx.drawing, cx.node, *node, local);
  // Motion changes the style every frame: such a node gets a fold of its own, moved toward the
  // style's targets, and then set by its frames and loops.
  std::optional<std::string_view> frame_text;
  if (!folded->behavior.motion.empty()) {
    // The fold is resolved anew instead of changing the cached one. The cached fold holds the
    // targets, and writing this frame's values into it would make the next frame start from them.
    auto moved = std::make_unique<Resolved>(resolve_ops(arena, *node));
    const MotionList list = motion_list(moved->behavior);
    if (!list.empty())
      apply_motion(motion_element_id(cx.node, moved->behavior.id, node->component), list, moved->base, cx.window,
                   cx.app);
    if (has_clocked_motion(moved->behavior)) {
      const ClockedMotion clocked = clocked_motion(moved->behavior, loop_clock_ms(cx.app), moved->base);
      frame_text = clocked.text;
      // Nothing else need cause a redraw when the next step of the motion is due, so the view asks
      // to be woken.
      wake_view_after_ms(clocked.wake_ms, cx.window, cx.app);
    }
    // Taken after the motion has been applied, so that an opacity in motion fades the subtree by
    // this frame's value.
    moved->opacity = fade_factor(moved->base);
    local = std::move(moved);
    folded = local.get();
  }
  const Resolved& r = *folded;
  NodeParts parts{node->component, r, {}, {}, {}};
  if (r.states_fade) KEEP_INLINE = true;
  // Lives until this function returns, so it covers the children, the slots and the component's
  // own builder.
  Fade fade(r.opacity);
  if (keeps_inline(kind)) KEEP_INLINE = true;
  // The node's own text colour, or else the inherited one, is what its children and slots inherit
  // in turn.
  parts.color = r.text_color.value_or(cx.inherited_color);

  // Resizable groups resolve their children themselves, registered components through factories.
  // A frame sequence shows its current text in place of the node's children.
  if (frame_text) {
    parts.children.emplace_back(zoda::element::into_any_element(zoda::SharedString(*frame_text)));
  } else if (kind != Kind::Resizable && kind != Kind::Registered) {
    // All the children are requested before the first is walked, so their loads overlap with the
    // recursion into earlier siblings.
    for (uint32_t child : node->children) arena.prefetch(child);
    for (uint32_t child : node->children) parts.children.emplace_back(materialize_node(cx.child(child, parts.color)));
  }

  // These kinds get no slot elements from here. `open` is optional, and an unset value also
  // differs from true, so a Collapsible counts as closed unless it is explicitly open.
  const bool own_slots = kind == Kind::Registered || kind == Kind::NumberInput || kind == Kind::AccordionItem ||
                         kind == Kind::Avatar || (kind == Kind::Collapsible && r.behavior.open != true);
  if (!own_slots) {
    for (const auto& [name, target] : r.slots) {
      // Only an explicit false skips the content. A Popover with `open` unset still has it built,
      // the reverse of the Collapsible rule above.
      if (kind == Kind::Popover && name == "content" && r.behavior.open == false) continue;
      parts.slot_elements.emplace_back(name, materialize_node(cx.child(target, parts.color)));
    }
  }
  if (!reads_slot_elements(kind) && !parts.slot_elements.empty()) {
    zoda::SmallVec<std::pair<std::string_view, uint32_t>, 2> unread;
    // `slot_elements` holds names and built elements but no node number, so zero fills that place.
    for (const auto& slot : parts.slot_elements) unread.push_back({slot.first, 0});
    warn_unread_slots(unread, node->component.name());
  }
  if (kind == Kind::Slider) check_slider(arena, *node);
  components::tooltip::warn_unhonoured_tooltip(node->component, r.behavior);
  if (!takes_input_listeners(kind)) check_input_listeners(r.behavior, node->component.name());

  if (kind == Kind::Registered) return materialize_registered_component(cx, std::move(parts));
  return materialize_component(cx, std::move(parts));
}

std::optional<ChildParts> ChildSpecs::parts(uint32_t child, zoda::Window& window, zoda::App& app) const {
  const spec::SpecNode* node = drawing.arena.node(child);
  if (!node) return std::nullopt;
  ReportingNode reporting(child);
  // The child gets a fold of its own, not the cached one, because its pieces are moved out to the
  // caller below.
  Resolved r = resolve_ops(drawing.arena, *node);
  const std::string_view kind = node->component.name();
  for (const auto& [slot, target] : r.slots)
    warn(TARGET, "{} has no `{}` slot, so the element given to it is not rendered at all", kind, slot);
  if (r.states_fade) KEEP_INLINE = true;
  ChildParts parts{std::move(r.base), std::move(r.behavior), std::move(r.states), {}, {}};
  // Read from `parts.base`, since `r.base` has been moved from by now.
  parts.color = parts.base.text.color.value_or(color);
  // Covers the grandchildren built here and ends on return, before the caller builds anything from
  // the parts.
  Fade fade(fade_factor(parts.base));
  RenderContext cx{drawing, child, color, window, app, depth + 1};
  for (uint32_t grandchild : node->children) parts.children.emplace_back(materialize_node(cx.child(grandchild, parts.color)));
  return parts;
}

zoda::AnyElement materialize_snapshot(const Snapshot& snapshot, zoda::Hsla text_color, zoda::Window& window,
                                      zoda::App& app) {
  const Drawing drawing = snapshot_drawing(snapshot->runtime, snapshot);
  // The record belongs to the snapshot's cache, so it carries over from one drawing of that
  // snapshot to the next.
  ReportScope reporting(drawing.cache->reported);
  return materialize_node(RenderContext{drawing, snapshot->root, text_color, window, app});
}

view::BuiltView build_view(view::ScriptView& view, std::optional<zoda::EntityId> id, bool spins_allowed,
                           zoda::Window& window, zoda::App& app) {
  const std::optional<uint64_t> key = id ? std::optional<uint64_t>(id->as_u64()) : std::nullopt;
  // A view is hosted only if it has an id, is shown, and its last drawing did not ask to stay
  // inline.
  const bool hosted = spins_allowed && key && SHOWN.contains(*key) && !INLINE.contains(*key);
  struct Draw {
    std::optional<uint64_t> saved_view = DRAWING_VIEW;
    Draw(bool hosted, std::optional<uint64_t> view) {
      HOSTED = hosted;
      KEEP_INLINE = false;
      DRAWING_VIEW = view;
      // The view's earlier entry is cleared, so after the draw `SPINS` holds only what this
      // drawing put there.
      if (view) SPINS.erase(*view);
    }
    ~Draw() {
      HOSTED = false;
      // Views can be drawn inside one another, so the outer view's key is put back rather than
      // cleared.
      DRAWING_VIEW = saved_view;
    }
  } draw(hosted, key);
  std::optional<engine::quickjs::DrawingViewScope> drawn;
  if (id) drawn.emplace(*id, view.policy);
  zoda::AnyElement element = view.draw(window, app);
  drawn.reset();
  HOSTED = false;
  if (key) {
    // What this drawing found decides the next one. A view that has lost its popover leaves the
    // set and can be hosted again.
    if (KEEP_INLINE) INLINE.insert(*key);
    else INLINE.erase(*key);
  }
  // The flag tells the caller that this drawing was hosted but turned out to need inline. A view
  // that gains a Popover returns true once; on the next draw it is in `INLINE`, so `hosted` is
  // false and so is the flag.
  return {std::move(element), hosted && KEEP_INLINE};
}

// The view layer reaches this code through the two ports, so this must run before a view is drawn
// through them.
void install() {
  install_spin_layer();
  view::build_view_port() = &build_view;
  view::materialize_port() = &materialize_snapshot;
}

engine::quickjs::Result<zoda::AnyElement> try_materialize(const RuntimeRef& runtime, const Snapshot& snapshot,
                                                          zoda::Window& window, zoda::App& app) {
  // The trial flag is cleared on every way out, a failing or throwing builder included.
  struct Trial {
    // The earlier value is kept, so a trial inside another trial leaves the outer one still
    // checking.
    bool saved = std::exchange(CHECKING, true);
    ~Trial() { CHECKING = saved; }
  } trial;
  const Drawing drawing = snapshot_drawing(runtime, snapshot);
  ReportScope reporting(drawing.cache->reported);
  // No parent passes a colour down to the root here, so the window's current text colour starts
  // the inheritance.
  const zoda::Hsla color = window.text_style().color;
  return framed([&] {
    return runtime->metrics().time_materialize(
        [&] { return materialize_node(RenderContext{drawing, snapshot->root, color, window, app}); });
  });
}

engine::quickjs::Result<zoda::AnyElement> try_materialize_subtree(const RuntimeRef& runtime,
                                                                  const spec::SpecArena& arena, uint32_t root,
                                                                  entities::Asker asker, zoda::Window& window,
                                                                  zoda::App& app) {
  // There is no snapshot to keep a cache, so the folds and the record of reports last for this
  // call only.
  DrawingCache cache;
  const Drawing drawing{runtime, nullptr, arena, std::move(asker), &cache};
  ReportScope reporting(cache.reported);
  const zoda::Hsla color = window.text_style().color;
  return framed([&] { return materialize_node(RenderContext{drawing, root, color, window, app}); });
}

// The caller passes its own depth and colour, so a subtree built by a factory keeps counting
// toward `MAX_DEPTH` and inherits as if it had been drawn in place.
engine::quickjs::Result<zoda::AnyElement> materialize_factory_subtree(const RuntimeRef& runtime,
                                                                      const Snapshot& snapshot, uint32_t node,
                                                                      zoda::Hsla inherited_color, zoda::Window& window,
                                                                      zoda::App& app, uint32_t depth) {
  const Drawing drawing = snapshot_drawing(runtime, snapshot);
  ReportScope reporting(drawing.cache->reported);
  return framed([&] { return materialize_node(RenderContext{drawing, node, inherited_color, window, app, depth}); });
}

std::expected<zoda::AnyElement, std::string> SubtreeElementFactory::operator()(zoda::Window* window,
                                                                               zoda::App* app) const {
  if (!window) return std::unexpected(std::string("render Window authority is unavailable"));
  if (!app) return std::unexpected(std::string("render App authority is unavailable"));
  // Both upgrades are held to the end of the call, so neither the runtime nor the snapshot can be
  // released while the subtree is built.
  const RuntimeRef runtime = runtime_.upgrade();
  if (!runtime) return std::unexpected(std::string("component element factory runtime has been released"));
  const Snapshot snapshot = snapshot_.upgrade();
  if (!snapshot) return std::unexpected(std::string("component element factory has no snapshot"));
  if (!ptr_eq(snapshot->runtime, runtime))
    return std::unexpected(std::string("component element factory belongs to a different runtime"));
  auto element = materialize_factory_subtree(runtime, snapshot, root_, color_, *window, *app, depth_);
  if (!element) return std::unexpected(element.error().message());
  return std::move(*element);
}

}  // namespace rizi_vivuz::materialize
