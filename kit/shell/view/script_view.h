// The view of one script application instance in a window: a window's root application view, or
// a nested view a script made. It keeps the last good description snapshot and asks the script
// for a new one only when marked dirty or when the theme changed; every frame it materializes
// the kept snapshot again. A failed render keeps both snapshots: the view then shows the failure
// surface (never rendered) or the last good snapshot under an error banner.
//
// Call scopes read what it speaks for (its policy, runtime and application generation). A root
// view owns its application generation: dropping it retires the generation and releases its
// retained records; dropping a nested view cancels the tasks it owns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/theme/theme.h"
#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scheduler/closing.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/color.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/app/context.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}
namespace rizi_vivuz::policy {
class Policy;
}

namespace rizi_vivuz::view {

// The theme a snapshot was built under, compared exactly.
struct ThemeKey {
  dedo_rive::theme_tokens::SemanticThemeTokens tokens;
  dedo_rive::theme::ThemeAppearance appearance = dedo_rive::theme::ThemeAppearance::Light;
  friend bool operator==(const ThemeKey&, const ThemeKey&) = default;
};

inline constexpr const char* failure_title = "This view could not be rendered";
inline constexpr const char* failure_hint = "Fix the script and save; the view re-renders on the next change.";
inline constexpr const char* banner_text = "This view could not be re-rendered; showing the last version that worked";

// What dropping a view does, armed once the view runs an application: a nested view cancels the
// tasks it owns, a root view retires its application generation. Moving disarms the source.
struct ViewDrop {
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  runtime::ApplicationGenerationRef generation;
  std::optional<zoda::EntityId> nested;
  bool armed = false;

  ViewDrop() = default;
  ViewDrop(ViewDrop&& other) noexcept;
  ViewDrop& operator=(ViewDrop&& other) noexcept;
  ViewDrop(const ViewDrop&) = delete;
  ViewDrop& operator=(const ViewDrop&) = delete;
  ~ViewDrop();
};

class ScriptView {
 public:
  using ui_thread_only = void;

  zoda::Rc<policy::Policy> policy;
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  runtime::ApplicationGenerationRef application_generation;  // empty when the view has none
  // The view keeps its runtime alive; declared before the script values so it goes after them.
  zoda::Rc<engine::quickjs::ShellRuntime> held_runtime;
  engine::quickjs::ViewObject object;
  std::optional<engine::quickjs::Snapshot> snapshot;
  std::optional<engine::quickjs::Snapshot> previous_snapshot;
  std::optional<ThemeKey> theme_key;
  std::optional<std::string> failure;
  std::optional<zoda::EntityId> entity_id;  // set for a nested view a script made
  bool dirty = true;
  bool retired = false;
  ViewDrop drop;  // last, so it runs before the fields above are released

  // A view of `object` run by `runtime` under `policy`.
  static ScriptView make(zoda::Rc<engine::quickjs::ShellRuntime> runtime, engine::quickjs::ViewObject object,
                         zoda::Rc<policy::Policy> policy, std::optional<zoda::EntityId> nested_id = std::nullopt);

  zoda::AnyElement render(zoda::Window& window, zoda::Context<ScriptView>& cx);
  // What the materializer draws for the view: the kept snapshot, the failure surface, or the
  // snapshot under the banner.
  zoda::AnyElement draw(zoda::Window& window, zoda::App& app);

  // The view's generation was released: it draws nothing from now on.
  void retire();
  // A reload's new object replaces the old one (which is released); the view rebuilds.
  void replace_object(engine::quickjs::ViewObject replacement);
};

// The banner's title for a fault of code that ran after the last render.
std::string fault_title(const engine::quickjs::Fault& fault);

// Marks the view dirty and asks the framework to render it again.
void mark_dirty(zoda::App& app, const zoda::Entity<ScriptView>& view);
// A reload: the view takes the reloaded object, is marked dirty and notified; the load it replaced
// is retired with its retained records.
void reload(zoda::App& app, const zoda::Entity<ScriptView>& view, engine::quickjs::ViewObject replacement);

// What a close reads of a root script view: its instance, policy and generation; releasing the
// generation releases what it holds in the runtime.
std::shared_ptr<engine::quickjs::scheduler::CloseTarget> close_target(zoda::Entity<ScriptView> view);

// Whether `value` is the script instance of the view `view` (without reading the entity, which
// may be in its own update while its script runs).
bool view_instance_is(JSContext* ctx, const zoda::Entity<ScriptView>& view, JSValueConst value);

// The element description's materializer: builds the view's element (`id` is the view's entity
// id) and says whether the view asked for another frame. The library's default draws the view through `draw`, which draws
// nothing for a kept snapshot until a snapshot materializer is installed.
struct BuiltView {
  zoda::AnyElement element;
  bool wake = false;
};
using BuildView = BuiltView (*)(ScriptView& view, std::optional<zoda::EntityId> id, bool drives_animation,
                                zoda::Window& window, zoda::App& app);
BuildView& build_view_port();
using MaterializeSnapshot = zoda::AnyElement (*)(const engine::quickjs::Snapshot& snapshot, zoda::Hsla text_color,
                                                 zoda::Window& window, zoda::App& app);
MaterializeSnapshot& materialize_port();
// The failure surface and the error banner (kit/shell/failure by default). A port set to null
// draws the default.
using FailureSurface = zoda::AnyElement (*)(std::string_view title, std::string_view detail, std::string_view hint,
                                            zoda::Window& window, zoda::App& app);
// `title` is `banner_text` for a failed render, else what `fault_title` says of a fault.
using ErrorBanner = zoda::AnyElement (*)(std::string_view title, std::string_view failure, zoda::Window& window,
                                         zoda::App& app);
FailureSurface& failure_surface_port();
ErrorBanner& error_banner_port();

}  // namespace rizi_vivuz::view
