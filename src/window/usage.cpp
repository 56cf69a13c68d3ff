/*
 * Turns the window's named events into telemetry calls. The dispatcher installed by usage_hooks
 * picks the call by event name and ignores names it does not know. For "observe" it first converts
 * the JSON totals into an Observation, where missing or mistyped members fall back to defaults
 * instead of failing.
 */
#include "src/window/usage.h"

#include "src/commands/commands.h"
#include "src/telemetry/telemetry.h"

namespace mirvo_app::window {

namespace {

namespace json = support::json;

// A member that is missing or does not read as an unsigned number counts as 0, so the observation
// cannot tell "none" from "not given".
uint64_t usage_number(const json::Value& totals, std::string_view key) {
  const json::Value* v = totals.find(key);
  return v ? v->as_u64().value_or(0) : 0;
}

std::string usage_text(const json::Value& totals, std::string_view key) {
  const json::Value* v = totals.find(key);
  return v && v->is_string() ? *v->as_string() : std::string();
}

// The window's totals as the reporter's observation.
telemetry::Observation usage_observation(const json::Value& totals) {
  telemetry::Observation o;
  // One entry per array element: a non-string becomes an empty optional, so ["vim", null] still
  // gives two programs.
  if (const json::Value* programs = totals.find("programs"); programs && programs->is_array()) {
    o.agent_programs.reserve(programs->size());
    for (const json::Value& program : *programs->as_array())
      o.agent_programs.push_back(program.is_string() ? std::optional<std::string>(*program.as_string()) : std::nullopt);
  }
  o.working_agents = usage_number(totals, "working");
  o.space_count = usage_number(totals, "spaces");
  o.tab_count = usage_number(totals, "tabs");
  o.terminal_count = usage_number(totals, "terminals");
  o.layout_name = usage_text(totals, "layout");
  // Here non-strings are skipped, unlike the programs above.
  if (const json::Value* mods = totals.find("mods"); mods && mods->is_array())
    for (const json::Value& name : *mods->as_array())
      if (name.is_string()) o.visible_mods.push_back(*name.as_string());
  o.theme_name = usage_text(totals, "theme");
  if (const json::Value* welcome = totals.find("welcome"); welcome && welcome->is_string())
    o.welcome_state = *welcome->as_string();
  // A missing "active" counts as an inactive window.
  const json::Value* active = totals.find("active");
  o.window_active = active && active->as_bool().value_or(false);
  return o;
}

void usage_event(std::string_view event, const json::Value& data) {
  if (event == "window_open") {
    telemetry::window_open();
  } else if (event == "core_lost") {
    telemetry::count("core_lost");
  } else if (event == "command") {
    // Counted under the table's own spelling, which lives as long as the process.
    const json::Value* name = data.find("command");
    // A name the command table does not have gives a null pointer and is not counted.
    if (const commands::Command* command = name && name->is_string() ? commands::find(*name->as_string()) : nullptr)
      telemetry::command(command->name);
  } else if (event == "observe") {
    telemetry::observe(usage_observation(data));
  }
}

}  // namespace

void usage_hooks(Hooks& hooks) {
  hooks.usage = usage_event;
  hooks.usage_on = telemetry::on;
  hooks.usage_setting = telemetry::set_setting;
  hooks.usage_status = telemetry::status;
}

}  // namespace mirvo_app::window
