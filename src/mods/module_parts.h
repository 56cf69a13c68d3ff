// Inside the `mirvo` module: what one copy's functions capture, and the makers of its functions,
// one file per kind (readers, actions, programs), registered in their fixed order by module.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/shell/host_modules/host_modules.h"
#include "src/mods/commands.h"
#include "src/mods/module.h"
#include "zoda/async/async.h"

namespace mirvo_app::mods::module_parts {

namespace host = rizi_vivuz::host_modules;

// One copy's own state. Its functions hold it shared; nothing else does.
struct CopyState {
  uint64_t copy = 0;
  std::string name;
  support::json::Value props;              // a deep copy of the instance's
  std::optional<std::string> float_key;    // props.float when a string
  bool frame_only = false;                 // the copy is "frame-feedback"
  std::string feedback_from = "person";    // props.from when a string
  std::string feedback_layout = "other";   // props.layout when a string
  CommandReceiver commands;
};
using Copy = std::shared_ptr<CopyState>;

using Sync = std::function<host::HostResult<host::HostValue>(const host::HostArguments&)>;
using AsyncCall = std::function<host::HostResult<host::HostFuture>(const host::HostArguments&)>;

// The work of an async function as the script awaits it: spawned on the foreground executor of
// the application the host call serves (or the module host's, in tests).
host::HostResult<host::HostFuture> spawn_for_script(zoda::Async<host::HostResult<host::HostValue>> work);
// The world of the module host, or the world before any publish.
World& world();
// The argument at `index` when present and an object / array / string; else none.
const host::HostValue::Object* optional_object(const host::HostArguments& args, size_t index);
const host::HostValue::Array* optional_array(const host::HostArguments& args, size_t index);
std::optional<std::string> string_field(const host::HostValue::Object* object, std::string_view key);
// The string elements of an array, in order.
std::vector<std::string> strings_of(const host::HostValue::Array* array);
host::HostValue null_value();

// Readers (readers.cpp).
Sync js_live_reader(Copy copy, std::string slot);
Sync js_placement(Copy copy);
Sync js_props(Copy copy);
host::HostResult<host::HostValue> js_home(const host::HostArguments&);
host::HostResult<host::HostValue> js_app_home(const host::HostArguments&);
host::HostResult<host::HostValue> js_fonts(const host::HostArguments&);
host::HostResult<host::HostValue> js_updates(const host::HostArguments&);
host::HostResult<host::HostValue> js_telemetry(const host::HostArguments&);
host::HostResult<host::HostValue> js_themes(const host::HostArguments&);
host::HostResult<host::HostValue> js_layouts(const host::HostArguments&);
host::HostResult<host::HostValue> js_commands(const host::HostArguments&);
host::HostResult<host::HostValue> js_theme(const host::HostArguments&);
host::HostResult<host::HostValue> js_settings(const host::HostArguments&);
host::HostResult<host::HostValue> js_keys(const host::HostArguments&);

// The feedback form (feedback.cpp).
Sync js_feedback_preview(Copy copy);
Sync js_feedback_paste_image(Copy copy);
Sync js_feedback_attach_images(Copy copy);
AsyncCall js_feedback_pick_images(Copy copy);
Sync js_feedback_clear_images(Copy copy);
AsyncCall js_send_feedback(Copy copy);

// Commands, overlays, notifications and waits (actions.cpp).
host::HostResult<host::HostValue> js_present_update_notes(const host::HostArguments&);
host::HostResult<host::HostFuture> js_pick_folder(const host::HostArguments&);
host::HostResult<host::HostValue> js_run(const host::HostArguments&);
host::HostResult<host::HostValue> js_set_agent_order(const host::HostArguments&);
host::HostResult<host::HostValue> js_open_overlay(const host::HostArguments&);
host::HostResult<host::HostValue> js_close_overlay(const host::HostArguments&);
host::HostResult<host::HostValue> js_notify(const host::HostArguments&);
host::HostResult<host::HostFuture> js_watch_folder(const host::HostArguments&);
AsyncCall js_next_command(Copy copy);

// Programs, files, shared values and sounds (programs.cpp).
// Programs run for the copy, under its share of the bounds of exec.h.
AsyncCall js_exec(Copy copy);
host::HostResult<host::HostFuture> js_read_text_file(const host::HostArguments&);
host::HostResult<host::HostFuture> js_write_text_file(const host::HostArguments&);
AsyncCall js_mrc(Copy copy);
host::HostResult<host::HostFuture> js_known_agents(const host::HostArguments&);
host::HostResult<host::HostValue> js_play_sound(const host::HostArguments&);
host::HostResult<host::HostValue> js_shared(const host::HostArguments&);
host::HostResult<host::HostValue> js_set_shared(const host::HostArguments&);

}  // namespace mirvo_app::mods::module_parts
