// The update status that mods read (`updates()`) and the window compares on every housekeeping
// pass: {"app": {"version", "ready", "updates"}, "notes", "core", "checked", "checks",
// "checking", "failed"}, members in that order; "failed" is why the last pass failed, or null.
#pragma once

#include "support/json.h"

namespace mirvo_app::update_notes {
class Library;
}

namespace mirvo_app::update {

class Checker;

// The process's.
support::json::Value status();

// The status of one checker, with `updates` telling whether the application updates itself and
// the notes chosen from `notes` for the ready version.
support::json::Value status_of(const Checker& checker, bool updates, update_notes::Library& notes);

}  // namespace mirvo_app::update
