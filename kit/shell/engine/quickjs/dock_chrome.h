// A script dock area's chrome: tab bars, empty-group faces, drop hints and dock frames drawn by
// the script's handlers, each description kept until its piece's data or handler changes, so a
// frame in which nothing changed does not enter the script. Also the placement names of docks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "kit/shell/dock/script_dock.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/materialize.h"
#include "support/json.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::engine::quickjs::dock_api {

// "center", "left", "bottom", "right" as the kit numbers them; none for any other text.
std::optional<dedo_rive::dock::DockPlacement> dock_placement(std::string_view name);
std::string_view placement_name(dedo_rive::dock::DockPlacement placement);

// Which piece a description is for: tab bars and empty groups by their group's node, docks by
// placement, one drop indicator.
struct ChromeKey {
  uint8_t piece = 0;  // tab bar 0, empty group 1, drop indicator 2, dock 3
  uint64_t detail = 0;
  friend auto operator<=>(const ChromeKey&, const ChromeKey&) = default;
};

// A handler's description for one payload.
struct ChromeSpec {
  uint64_t handler = 0;
  support::json::Value payload;
  spec::SpecArena arena;
  std::optional<uint32_t> root;
  // Whom the description asks retained records as: the handler's application.
  entities::Asker asker;
  // The folds of its nodes, kept while the description is reused.
  materialize::DrawingCache cache;
};

class ScriptChrome final : public dock::DockChrome {
 public:
  static constexpr size_t cache_limit = 4096;

  explicit ScriptChrome(zoda::WeakRc<ShellRuntime> runtime);

  dock::AnyElement tab_bar(const dock::TabGroupContext& group, dock::Window& window, dock::App& app) override;
  dock::AnyElement empty_group(const dock::TabGroupContext& group, dock::Window& window, dock::App& app) override;
  dock::AnyElement drop_indicator(const dock::DropIndicator& indicator, dock::Window& window, dock::App& app) override;
  dock::AnyElement dock(const dock::DockContext& dock, dock::AnyElement content, dock::Window& window,
                        dock::App& app) override;

  // The four handler slots, shared with the area's record and rewritten by each draw of the area.
  const dock::SharedHandlers& handlers() const { return handlers_; }
  size_t cached() const { return cache_.borrow()->size(); }

 private:
  // The piece's element, from the cache or a fresh description; none when nothing is drawn.
  std::optional<dock::AnyElement> draw(ChromeKey key, std::optional<uint64_t> handler, support::json::Value payload,
                                       dock::Window& window, dock::App& app);

  zoda::WeakRc<ShellRuntime> runtime_;
  dock::SharedHandlers handlers_;
  zoda::RefCell<std::map<ChromeKey, ChromeSpec>> cache_;
};

}  // namespace rizi_vivuz::engine::quickjs::dock_api
