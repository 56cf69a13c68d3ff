// The materializer: turns a render's element description into the framework's elements. It walks
// the description from a root, depth first, and builds one element per node; it runs on the UI
// thread inside a script view's render, every frame, and reads the description without changing
// it. Materializing never fails a render: a stale node draws nothing, a misuse is logged, and only
// a trial (`try_materialize` and its two siblings) reports a registered component's failure.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/shell/app/application.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/behavior.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/resolve.h"
#include "kit/shell/view/script_view.h"
#include "zoda/base/color.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::materialize {

using engine::quickjs::ShellRuntime;
using engine::quickjs::Snapshot;
using RuntimeRef = zoda::Rc<ShellRuntime>;

// A node's materialized children, and its materialized slots by name.
using Children = zoda::SmallVec<zoda::AnyElement, 8>;
using SlotElements = zoda::SmallVec<std::pair<std::string_view, zoda::AnyElement>, 2>;

// What drawing a description keeps for the next time it is drawn: a description does not change,
// so each node is folded once, and each message is written once.
struct DrawingCache {
  // The folds side by side in the order the walk made them, which the next walk follows; room
  // for every node is kept from the start, so a fold stays where it is while the walk holds it.
  std::vector<Resolved> folds;
  std::vector<uint32_t> fold_of;  // by node id: 1 + the fold's place, 0 while unfolded
  Reported reported;
};

// What every node of one drawing shares.
struct Drawing {
  RuntimeRef runtime;
  // Present when a view's root or a factory subtree is drawn; absent for an inline subtree.
  const Snapshot* snapshot = nullptr;
  const spec::SpecArena& arena;
  // Whom the drawing asks retained records as: the description's application.
  entities::Asker asker;
  // The description's kept folds; without one every node is folded afresh.
  DrawingCache* cache = nullptr;
};

// The render context of one node; a child gets the same drawing, its own id and its parent's
// colour in force.
struct RenderContext {
  const Drawing& drawing;
  uint32_t node = 0;
  zoda::Hsla inherited_color;
  zoda::Window& window;
  zoda::App& app;
  uint32_t depth = 0;

  RenderContext child(uint32_t id, zoda::Hsla color) const { return {drawing, id, color, window, app, depth + 1}; }
  const RuntimeRef& runtime() const { return drawing.runtime; }
};

// Nodes nested deeper than this draw nothing (and say so once): the framework lays out and
// paints recursively, and a script must not be able to exhaust the stack.
inline constexpr uint32_t MAX_DEPTH = 256;

// Everything common to all kinds, then the kind's builder; never fails.
zoda::AnyElement materialize_node(const RenderContext& cx);

// The view's element for this frame, and whether it asks to be drawn again at once; installed
// into `view::build_view_port()`.
view::BuiltView build_view(view::ScriptView& view, std::optional<zoda::EntityId> id, bool spins_allowed,
                           zoda::Window& window, zoda::App& app);
// A snapshot's root; installed into `view::materialize_port()`.
zoda::AnyElement materialize_snapshot(const Snapshot& snapshot, zoda::Hsla text_color, zoda::Window& window,
                                      zoda::App& app);
// Installs the two above into the view host's ports.
void install();

// A trial: the root's element, or the first registered component's failure.
engine::quickjs::Result<zoda::AnyElement> try_materialize(const RuntimeRef& runtime, const Snapshot& snapshot,
                                                          zoda::Window& window, zoda::App& app);
// A temporary description's subtree, for the inline renderer (no snapshot, no trial flag): its
// records looked up as `asker`, the application whose callback recorded it.
engine::quickjs::Result<zoda::AnyElement> try_materialize_subtree(const RuntimeRef& runtime,
                                                                  const spec::SpecArena& arena, uint32_t root,
                                                                  entities::Asker asker, zoda::Window& window,
                                                                  zoda::App& app);
// A subtree of a snapshot, for a registered component's child and slot factories; `depth` is the
// subtree root's nesting, so that components nested through factories still stop at MAX_DEPTH.
engine::quickjs::Result<zoda::AnyElement> materialize_factory_subtree(const RuntimeRef& runtime,
                                                                      const Snapshot& snapshot, uint32_t node,
                                                                      zoda::Hsla inherited_color, zoda::Window& window,
                                                                      zoda::App& app, uint32_t depth = 0);

// What a registered component is handed for one of its children or slots: the subtree under one
// node of the description it was drawn from. It holds the runtime and the snapshot weakly, so a
// host may keep it past its call without keeping either alive; once the runtime or the render it
// came from is gone, it refuses.
class SubtreeElementFactory {
 public:
  static SubtreeElementFactory make(zoda::WeakRc<ShellRuntime> runtime, zoda::WeakRc<engine::quickjs::SnapshotInner> snapshot,
                                    uint32_t root, zoda::Hsla inherited_color, uint32_t depth = 0) {
    return SubtreeElementFactory(std::move(runtime), std::move(snapshot), root, inherited_color, depth);
  }

  std::expected<zoda::AnyElement, std::string> operator()(zoda::Window* window, zoda::App* app) const;

 private:
  SubtreeElementFactory(zoda::WeakRc<ShellRuntime> runtime, zoda::WeakRc<engine::quickjs::SnapshotInner> snapshot,
                        uint32_t root, zoda::Hsla inherited_color, uint32_t depth)
      : runtime_(std::move(runtime)), snapshot_(std::move(snapshot)), root_(root), color_(inherited_color),
        depth_(depth) {}

  zoda::WeakRc<ShellRuntime> runtime_;
  zoda::WeakRc<engine::quickjs::SnapshotInner> snapshot_;
  uint32_t root_;
  zoda::Hsla color_;
  uint32_t depth_;
};

// One child as a component that lays out its children itself reads it.
struct ChildParts {
  zoda::StyleRefinement base;
  Behavior behavior;
  StateStyles states;
  Children children;
  zoda::Hsla color;  // in force
};

// A parent's render context as such a component receives it.
struct ChildSpecs {
  const Drawing& drawing;
  zoda::Hsla color;  // the parent's colour in force
  uint32_t depth = 0;

  // None for an id past the end of the description or a free slot.
  std::optional<ChildParts> parts(uint32_t child, zoda::Window& window, zoda::App& app) const;
};

}  // namespace rizi_vivuz::materialize
