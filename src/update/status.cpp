/*
 * Assembles the update status as one JSON object from the checker, the core's record and the
 * update notes. status() supplies the process's own checker and library, while status_of works on
 * whatever it is given. Members are set in the order in which they are to appear.
 */
#include "src/update/status.h"

#include "src/update/checker.h"
#include "src/update/core.h"
#include "src/update/install_root.h"
#include "src/update/version.h"
#include "src/update_notes/library.h"

namespace mirvo_app::update {

namespace json = support::json;

json::Value status_of(const Checker& checker, bool updates, update_notes::Library& notes) {
  const std::optional<std::string> ready = checker.ready();
  json::Value app = json::Value::object();
  app.set("version", current_version());
  // Here and below, an absent value is written as null, so the member exists in every status.
  app.set("ready", ready ? json::Value(*ready) : json::Value());
  app.set("updates", updates);
  const std::optional<std::string> ready_for_notes = checker.ready();
  json::Value out = json::Value::object();
  out.set("app", std::move(app));
  out.set("notes", json::Value(notes.notes_json(ready_for_notes)));
  out.set("core", to_json(core()));
  const std::optional<uint64_t> checked = checker.checked();
  out.set("checked", checked ? json::Value(*checked) : json::Value());
  out.set("checks", checker.running());
  out.set("checking", checker.checking());
  const std::optional<std::string> failed = checker.failed();
  out.set("failed", failed ? json::Value(*failed) : json::Value());
  return out;
}

// `updates` is true exactly when an install root was found, which root() settles once per process.
json::Value status() { return status_of(checker(), root().has_value(), update_notes::library()); }

}  // namespace mirvo_app::update
