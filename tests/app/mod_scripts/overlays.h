// The overlay mods' fixture: the harness with each request written as one line, and a fresh copy
// of a shipped mod per case of a table.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "tests/app/mod_scripts/mod_harness.h"

namespace mod_overlays {

class Overlays : public mod_harness::ModHarness {
 protected:
  // Closes the copy shown before and loads `name` anew with the props given as JSON.
  bool load_fresh(const std::string& name, std::string_view props) {
    if (view) {
      host->close(*view, 0);
      view.reset();
      t.run_until_parked();
    }
    (void)requested();
    auto value = support::json::parse(props);
    if (!value) {
      ADD_FAILURE() << value.error().to_string();
      return false;
    }
    const bool loaded = load(name, std::move(*value));
    if (load_error) ADD_FAILURE() << *load_error;
    return loaded;
  }

  // "run NAME ARGS", "open REQUEST" and "close ID" for every request since the last look.
  std::vector<std::string> requested() {
    std::vector<std::string> out;
    for (auto& r : sent()) {
      if (const auto* run = std::get_if<mirvo_app::mods::Request::Run>(&r.what))
        out.push_back("run " + run->name + " " + support::json::to_string(run->args));
      else if (const auto* open = std::get_if<mirvo_app::mods::Request::OpenOverlay>(&r.what))
        out.push_back("open " + support::json::to_string(open->request));
      else if (const auto* close = std::get_if<mirvo_app::mods::Request::CloseOverlay>(&r.what))
        out.push_back("close " + close->id);
    }
    return out;
  }
};

}  // namespace mod_overlays
