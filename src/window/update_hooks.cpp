/*
 * Binds the update and release-note hooks to free functions of the update and update_notes
 * modules. The lambdas capture nothing, so they keep no state of their own and the order in which
 * the hooks are filled does not matter.
 */
#include "src/window/update_hooks.h"

#include "src/update/apply.h"
#include "src/update/checker.h"
#include "src/update/core.h"
#include "src/update/status.h"
#include "src/update_notes/library.h"

namespace mirvo_app::window {

void fill_update_hooks(Hooks& hooks) {
  hooks.update_check = [] { update::check_now(); };
  hooks.app_update_ready = [] { return update::ready(); };
  hooks.release_notes = [](std::optional<std::string> version) { return update_notes::notes_json(version); };
  hooks.spotlights = [] { return update_notes::to_json(update_notes::spotlights()); };
  hooks.present_update_notes = [](const std::vector<std::string>& versions) {
    update_notes::present_update_notes(versions);
  };
  // The record is taken by value, so its strings can be moved out; the braces fill CoreUpdate by
  // position, so ready, updating, error must stay in this order.
  hooks.core_update = [] {
    update::CoreInfo info = update::core();
    return Hooks::CoreUpdate{std::move(info.ready), info.updating, std::move(info.error)};
  };
  hooks.update_core = [] { update::update_core(); };
  hooks.apply_update = [] { return update::apply(); };
  // The result is dropped, so the caller of this hook learns nothing about a relaunch that failed.
  hooks.relaunch = [] { (void)update::relaunch_expected(std::nullopt); };
  hooks.update_status = [] { return update::status(); };
  hooks.set_core = [](std::optional<std::string> version, std::optional<std::string> managed) {
    update::set_core(std::move(version), std::move(managed));
  };
  hooks.notes_started = [](bool welcome_pending) { update_notes::started(welcome_pending); };
  hooks.notes_changed = [] { return update_notes::changed(); };
}

}  // namespace mirvo_app::window
