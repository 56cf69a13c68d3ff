// The module's readers: the nine live slots of the window's world, recorded per copy, and the
// answers computed at call time from host state. None of them fails; extra arguments are ignored.
#include <algorithm>
#include <utility>

#include "src/commands/commands.h"
#include "src/keys/keys.h"
#include "src/mods/app_dir.h"
#include "src/mods/look.h"
#include "src/mods/module_parts.h"
#include "src/settings/effective.h"
#include "support/text.h"

namespace mirvo_app::mods::module_parts {

namespace json = support::json;

Sync js_live_reader(Copy copy, std::string slot) {
  return [copy = std::move(copy), slot = std::move(slot)](const host::HostArguments&) -> host::HostResult<host::HostValue> {
    World& now = world();
    // Recorded before any return, so the copy is noted as a reader of the slot even when the
    // answer is null or unchanged.
    now.record(copy->copy, slot);
    // The copy keeps the last answer it was given: while the slot holds the same value, that
    // answer is given again without converting the value anew.
    const uint64_t version = now.version(slot);
    // Version 0 never matches, so such a slot is looked up every time. With version 7 and an
    // offered tag of 7 the copy keeps its answer; once the slot reaches 8 the value is converted
    // again and tagged 8.
    if (version != 0 && host::offered_tag() == version) return host::unchanged();
    const json::Value* value = now.get(slot);
    if (!value) return null_value();
    host::tag_answer(version);
    return to_host(*value);
  };
}

// Finds the copy's own entry in the "floats" slot by its float_key. Null stands for three cases:
// no key, no slot value, or no entry under the key.
Sync js_placement(Copy copy) {
  return [copy = std::move(copy)](const host::HostArguments&) -> host::HostResult<host::HostValue> {
    // Leaving before the record means a copy without a key is not noted here as a reader of
    // "floats".
    if (!copy->float_key) return null_value();
    World& now = world();
    now.record(copy->copy, "floats");
    const json::Value* floats = now.get("floats");
    const json::Value* entry = floats ? floats->find(*copy->float_key) : nullptr;
    return entry ? to_host(*entry) : null_value();
  };
}

// Answers from the copy itself, not from the world, so no slot is recorded.
Sync js_props(Copy copy) {
  return [copy = std::move(copy)](const host::HostArguments&) -> host::HostResult<host::HostValue> {
    return to_host(copy->props);
  };
}

host::HostResult<host::HostValue> js_home(const host::HostArguments&) {
  std::string folder = home_dir();
  return host::HostValue(support::text::from_utf8_lossy(folder.empty() ? "/" : folder));
}

host::HostResult<host::HostValue> js_app_home(const host::HostArguments&) {
  return host::HostValue(support::text::from_utf8_lossy(app_dir()));
}

host::HostResult<host::HostValue> js_fonts(const host::HostArguments&) {
  host::HostValue::Array names;
  for (std::string& name : noted_fonts()) names.emplace_back(std::move(name));
  return host::HostValue(std::move(names));
}

// update_status is an optional hook; without it the answer is unknown_update_status(), while
// js_telemetry answers null for its own missing hook.
host::HostResult<host::HostValue> js_updates(const host::HostArguments&) {
  const ModuleHost& hosted = module_host();
  return to_host(hosted.update_status ? hosted.update_status() : unknown_update_status());
}

host::HostResult<host::HostValue> js_telemetry(const host::HostArguments&) {
  const ModuleHost& hosted = module_host();
  return hosted.usage_status ? to_host(hosted.usage_status()) : null_value();
}

host::HostResult<host::HostValue> js_themes(const host::HostArguments&) { return to_host(theme_list()); }

host::HostResult<host::HostValue> js_layouts(const host::HostArguments&) {
  const ModuleHost& hosted = module_host();
  std::vector<std::string> names = hosted.layouts ? hosted.layouts() : std::vector<std::string>{};
  // Rotating only the range up to "main" brings it to the front and keeps the others in order: a,
  // b, main, c becomes main, a, b, c. Without "main" the order stays as it came.
  if (auto main = std::ranges::find(names, "main"); main != names.end()) std::rotate(names.begin(), main, main + 1);
  host::HostValue::Array out;
  for (std::string& name : names) out.emplace_back(std::move(name));
  return host::HostValue(std::move(out));
}

host::HostResult<host::HostValue> js_commands(const host::HostArguments&) { return to_host(commands::listing()); }

host::HostResult<host::HostValue> js_theme(const host::HostArguments&) {
  host::HostValue::Object out;
  // Holding the shared_ptr for the length of the loop keeps the map alive while it is read. With
  // no colors the script gets an empty object, where js_settings answers null for missing
  // settings.
  if (std::shared_ptr<const settings::ColorMap> colors = settings::colors())
    for (const auto& [name, text] : *colors) out.pairs.emplace_back(name, host::HostValue(text));
  return host::HostValue(std::move(out));
}

host::HostResult<host::HostValue> js_settings(const host::HostArguments&) {
  std::shared_ptr<const settings::Settings> current = settings::get();
  return current ? to_host(settings::settings_json(*current)) : null_value();
}

host::HostResult<host::HostValue> js_keys(const host::HostArguments&) {
  host::HostValue::Array out;
  for (keys::ListingRow& row : keys::listing()) {
    host::HostObject binding;
    // Scripts see other names than the row's: keystroke becomes keys and command becomes action.
    binding.field("section", std::move(row.section)).field("keys", std::move(row.keystroke)).field("action", std::move(row.command));
    out.push_back(std::move(binding).build());
  }
  return host::HostValue(std::move(out));
}

}  // namespace mirvo_app::mods::module_parts
