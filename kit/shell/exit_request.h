// What a granted `process.exit(code)` means is the host's to say: it fills the UI thread's
// exit-request slot. The handler runs inside the script's host call, with the view that asked
// (none for a task without one) and the code; the script goes on until the host acts.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/app/entity_map.h"
#include "zoda/base/callback.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::view {
class ScriptView;
}

namespace rizi_vivuz {

using ExitRequestHandler =
    zoda::Callback<void(std::optional<zoda::Entity<view::ScriptView>> view, int32_t code, zoda::Window&, zoda::App&)>;

// Replaces the thread's handler; an empty one clears the slot.
void on_exit_request(ExitRequestHandler handler);

enum class ExitRequest : uint8_t { delivered, no_handler, no_host_call };
// Hands `code` to the thread's handler inside the innermost host call.
ExitRequest request_exit(int32_t code);

}  // namespace rizi_vivuz
