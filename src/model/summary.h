// The records of spaces and tabs that scripts read: mods never see the model itself, only these
// JSON objects, whose keys keep a fixed order.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "src/model/model.h"
#include "support/json.h"

namespace mirvo_app::model {

// One space: "id", "index" (1-based), "name", "named", "folder", "machine", "branch", "active",
// "status", "tabs".
support::json::Value space_summary(const Model& model, const Space& space, size_t index, std::string_view home);
// One tab: "id", "index", "name", "named", "active", "status", "panes", "zoomed", "settled",
// "settled_at", "changed_at", "working_since". `active_tab` is the space's resolved active tab.
support::json::Value tab_summary(const Model& model, const Space& space, const Tab& tab, size_t index,
                                 std::optional<std::string_view> active_tab);
// Every space in model order, numbered from 1.
support::json::Value space_summaries(const Model& model, std::string_view home);

}  // namespace mirvo_app::model
