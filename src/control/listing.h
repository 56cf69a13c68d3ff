// The `ls` reply: what the model shows, space by space and tab by tab, with each terminal pane's
// agent state, its name as the core reports it and the sub-agents it started.
#pragma once

#include <string_view>

#include "src/mirror_sync/upkeep.h"
#include "src/model/model.h"
#include "support/json.h"

namespace mirvo_app::control {

// {"spaces": [...], "recent": [...]}. `running` holds the core's records of the running terminals
// by address; `home` is the user's home folder, which space names are shortened against.
support::json::Value listing(const model::Model& model, const mirror_sync::Listed& running, std::string_view home);

}  // namespace mirvo_app::control
