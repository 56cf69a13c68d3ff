// A script callback that answers an element while a frame lays out (a token's chip): it records
// into a description of its own, which is materialized at once, and the handlers that
// description registers are recorded apart and kept for as long as a frame can call them.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/shell/engine/quickjs/callback_guard.h"
#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/dispatch_core.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/materialize.h"
#include "zoda/base/box.h"
#include "zoda/element/any_element.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

inline constexpr std::string_view NESTED_RECORDING_TEXT = "inline renderer cannot nest callback recording";

// The handlers of one inline build. The frame the element is drawn into holds it, and it goes
// when that frame's lists are emptied for the frame after the next; the handlers go with it, so
// a chip drawn every frame does not pile them up.
class InlineHandlers {
 public:
  InlineHandlers(zoda::WeakRc<ShellRuntime> runtime, uint64_t build) : runtime_(std::move(runtime)), build_(build) {}
  ~InlineHandlers() {
    zoda::Rc<ShellRuntime> runtime = runtime_.upgrade();
    if (!runtime || runtime->callbacks().is_borrowed()) return;
    runtime->callbacks().borrow_mut()->remove_generation(build_);
  }
  InlineHandlers(const InlineHandlers&) = delete;
  InlineHandlers& operator=(const InlineHandlers&) = delete;

 private:
  zoda::WeakRc<ShellRuntime> runtime_;
  uint64_t build_;
};

}  // namespace

Result<std::optional<zoda::AnyElement>> ShellRuntime::dispatch_inline_element_data(
    uint64_t callback, std::span<const component_registry::ComponentDataValue> values, bool interactive,
    zoda::Window& window, zoda::App& app) {
  auto found = dispatch::find(*this, callback, app);
  if (!found) return std::unexpected(support::Error(dispatch::discard_text(found.error(), "component", callback)));
  zoda::Rc<ShellRuntime> held = self_.upgrade();
  if (!held) return std::unexpected(support::Error("component callback runtime has been released"));
  const entities::Asker asker = entities::Owner{found->application_generation, found->policy};

  return metrics_.time_frame_script([&]() -> Result<std::optional<zoda::AnyElement>> {
    CallbackGuard guard(*this);
    std::optional<uint64_t> build;
    if (interactive) {
      if (recording_->inline_callback_recording || callbacks_.borrow()->building())
        return std::unexpected(support::Error(std::string(NESTED_RECORDING_TEXT)));
      build = callbacks_.borrow_mut()->begin();
      guard.arm();
      recording_->inline_callback_recording = true;
    }

    std::optional<uint32_t> root;
    spec::SpecArena description;
    Result<void> called = [&] {
      TemporarySpecArena recording = TemporarySpecArena::enter(held);
      Result<void> r = dispatch::deliver(
          *this, *found, window, app,
          [&](JSContext* ctx, dispatch::CallArguments& args) -> EngineResult<void> {
            for (const component_registry::ComponentDataValue& value : values)
              if (auto pushed = args.push(component_data_into_js(ctx, value)); !pushed) return pushed;
            return {};
          },
          [&](JSContext* ctx, JSValueConst result) -> EngineResult<void> {
            if (JS_IsNull(result) || JS_IsUndefined(result)) return {};
            auto id = element_id(ctx, result);
            if (!id) return std::unexpected(id.error());
            root = *id;
            return {};
          },
          false, scope::Phase::Layout);
      description = recording.finish();
      return r;
    }();
    if (!called) return std::unexpected(std::move(called.error()));
    // Null draws nothing; what the call registered goes with the guard.
    if (!root) return std::optional<zoda::AnyElement>();

    auto element = materialize::try_materialize_subtree(held, description, *root, asker, window, app);
    if (!element) return std::unexpected(std::move(element.error()));
    if (build) {
      const bool registered = callbacks_.borrow()->pending_count() != 0;
      if (registered) {
        callbacks_.borrow_mut()->commit();
        guard.commit();
        auto handlers = std::make_shared<InlineHandlers>(self_, *build);
        window.add_mouse_listener(
            [handlers = std::move(handlers)](zoda::AnyRef, zoda::DispatchPhase, zoda::Window&, zoda::App&) {});
      }
    }
    return std::optional<zoda::AnyElement>(std::move(*element));
  });
}

}  // namespace rizi_vivuz::engine::quickjs
