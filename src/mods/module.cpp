/*
 * Assembles the script module that one copy of a mod imports, and supplies the helpers its
 * functions share. A per-thread host slot is the link to the window: the helpers read it at the
 * time of each call, so a host set later also serves modules built earlier. Building a module
 * first makes the copy's shared state, then derives a few settings from its props, and last hands
 * that state to the function makers that need it. Asynchronous functions have their work spawned
 * on a foreground executor, and without one the call gets an error instead of a future.
 */
#include "src/mods/module.h"

#include <utility>

#include "kit/shell/host_modules/host_future.h"
#include "kit/shell/scope/scope.h"
#include "src/build_info/build_info.h"
#include "src/mods/module_parts.h"
#include "src/mods/workspace.h"
#include "zoda/app/app.h"

namespace mirvo_app::mods {

namespace host = rizi_vivuz::host_modules;
namespace json = support::json;

namespace {

// Each thread has its own slot, so a host set on one thread is not seen from another, where every
// member is still empty.
thread_local ModuleHost module_host_slot;

}  // namespace

// Replaces the whole host, so members left empty in the new one are cleared and not kept from the
// old. A reference got earlier from module_host() then shows the new contents.
void set_module_host(ModuleHost host) { module_host_slot = std::move(host); }
const ModuleHost& module_host() { return module_host_slot; }
void forget_module_host() { module_host_slot = ModuleHost{}; }

json::Value unknown_update_status() {
  json::Value app = json::Value::object();
  app.set("version", std::string(build_info::version()));
  app.set("ready", json::Value());
  app.set("updates", false);
  json::Value status = json::Value::object();
  status.set("app", std::move(app));
  status.set("notes", json::Value::array());
  status.set("core", json::Value::object());
  status.set("checked", json::Value());
  status.set("checks", false);
  status.set("checking", false);
  status.set("failed", json::Value());
  return status;
}

namespace module_parts {

host::HostResult<host::HostFuture> spawn_for_script(zoda::Async<host::HostResult<host::HostValue>> work) {
  // The executor is looked up first, so the work moves only once one is known.
  std::optional<zoda::ForegroundExecutor> foreground =
      rizi_vivuz::scope::with_current_app([](zoda::App& app) { return app.foreground_executor(); });
  // The host's executor is only a fallback: an application found in the current scope wins. The
  // pointer is tested before it is dereferenced because a host may come without one.
  if (!foreground && module_host().foreground) foreground = *module_host().foreground;
  if (!foreground) return std::unexpected(host::HostError{"no application to run this for"});
  return host::make_host_future(foreground->spawn(std::move(work)));
}

// The reference is borrowed from the host's shared pointer. Don't keep it across set_module_host
// or forget_module_host, which may drop the last owner.
World& world() {
  if (module_host().world) return *module_host().world;
  // Never written: the readers' answers before the window's first publish.
  static thread_local World before_publish;
  return before_publish;
}

// A missing argument and one of another type both give null. The pointer points into `args`, so it
// must not outlive them.
const host::HostValue::Object* optional_object(const host::HostArguments& args, size_t index) {
  return index < args.size() ? std::get_if<host::HostValue::Object>(&args.values[index].value) : nullptr;
}

const host::HostValue::Array* optional_array(const host::HostArguments& args, size_t index) {
  return index < args.size() ? std::get_if<host::HostValue::Array>(&args.values[index].value) : nullptr;
}

// The first pair with the key decides, even when its value is no string: for the pairs a=1, a="x",
// asking for "a" gives none. The text is returned as a copy, so it may outlive the object.
std::optional<std::string> string_field(const host::HostValue::Object* object, std::string_view key) {
  if (!object) return std::nullopt;
  for (const auto& [name, value] : object->pairs)
    if (name == key) {
      const std::string* text = std::get_if<std::string>(&value.value);
      return text ? std::optional<std::string>(*text) : std::nullopt;
    }
  return std::nullopt;
}

std::vector<std::string> strings_of(const host::HostValue::Array* array) {
  std::vector<std::string> out;
  if (!array) return out;
  // Other elements are skipped without a gap, so ["a", 3, "b"] gives "a", "b" and positions may
  // differ from the script's array.
  for (const host::HostValue& item : *array)
    if (const std::string* text = std::get_if<std::string>(&item.value)) out.push_back(*text);
  return out;
}

host::HostValue null_value() { return host::HostValue(host::HostValue::Null{}); }

}  // namespace module_parts

host::HostModule module(Instance instance, uint64_t copy) {
  using namespace module_parts;
  // The name is copied, not moved, because register_queue reads it again further down the same
  // initializer. The props are moved, so from here on they are read through `state`.
  auto state = std::make_shared<CopyState>(CopyState{.copy = copy,
                                                     .name = instance.name,
                                                     .props = std::move(instance.props),
                                                     .commands = register_queue(instance.name, copy)});
  if (const json::Value* at = state->props.find("float"); at && at->is_string()) state->float_key = *at->as_string();
  state->frame_only = state->name == "frame-feedback";
  // A value that is missing or no string leaves the default: with from = 5, feedback_from stays
  // "person".
  if (const json::Value* from = state->props.find("from"); from && from->is_string())
    state->feedback_from = *from->as_string();
  if (const json::Value* layout = state->props.find("layout"); layout && layout->is_string())
    state->feedback_layout = *layout->as_string();

  // Makers called with `state` each take a share of it, so it lives as long as any function that
  // holds one. Functions passed by bare name get no copy state and work from their arguments and
  // what is common to all copies.
  return host::HostModule("mirvo")
      .declarations(std::string(mirvo_declarations()))
      .async_function("exec", js_exec(state))
      .async_function("readTextFile", js_read_text_file)
      .async_function("writeTextFile", js_write_text_file)
      .async_function("mrc", js_mrc(state))
      .function("home", js_home)
      .function("appHome", js_app_home)
      .function("fonts", js_fonts)
      .function("updates", js_updates)
      .function("presentUpdateNotes", js_present_update_notes)
      .function("telemetry", js_telemetry)
      .function("feedbackPreview", js_feedback_preview(state))
      .function("feedbackPasteImage", js_feedback_paste_image(state))
      .function("feedbackAttachImages", js_feedback_attach_images(state))
      .async_function("feedbackPickImages", js_feedback_pick_images(state))
      .async_function("knownAgents", js_known_agents)
      .async_function("pickFolder", js_pick_folder)
      .function("feedbackClearImages", js_feedback_clear_images(state))
      .async_function("sendFeedback", js_send_feedback(state))
      .function("themes", js_themes)
      .function("playSound", js_play_sound)
      .function("run", js_run)
      .function("spaces", js_live_reader(state, "spaces"))
      .function("machines", js_live_reader(state, "machines"))
      .function("agents", js_live_reader(state, "agents"))
      .function("panes", js_live_reader(state, "panes"))
      .function("setAgentOrder", js_set_agent_order)
      .function("terminals", js_live_reader(state, "terminals"))
      .function("focused", js_live_reader(state, "focused"))
      .function("layout", js_live_reader(state, "layout"))
      .function("layouts", js_layouts)
      .function("commands", js_commands)
      .function("window", js_live_reader(state, "window"))
      .function("theme", js_theme)
      .function("settings", js_settings)
      .function("keys", js_keys)
      .function("openOverlay", js_open_overlay)
      .function("closeOverlay", js_close_overlay)
      .function("notify", js_notify)
      .function("placement", js_placement(state))
      .function("props", js_props(state))
      .function("shared", js_shared)
      .function("setShared", js_set_shared)
      .async_function("watchFolder", js_watch_folder)
      .async_function("nextCommand", js_next_command(state));
}

}  // namespace mirvo_app::mods
