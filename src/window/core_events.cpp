// One batch of the core's events, in a fixed order: a batch of an older connection is dropped;
// pending seen markers are settled; this machine's document counts as connected; machine
// documents are merged; the terminal table is rebuilt from the core's list with the fields the
// window and the mods read; agents are tended; the list is published; hidden tabs are fitted
// once per settled size; documents are flushed.
#include <algorithm>

#include "src/terminal/terminal_view.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

// Takes a terminal's record as the core sent it and reshapes it: "status" shrinks to one word, the
// full status moves to "report", and "program" is worked out from the report and the command line.
// The record must be an object, since its members are dereferenced unchecked; core_events tests
// that first. With null programs the program is resolved directly, without a cache.
json::Value AppWindow::derived_record(json::Value record, ProgramCache* programs) const {
  json::Value out = std::move(record);
  json::Value report;
  json::Value::Object& members = *out.as_object();
  if (auto it = std::ranges::find(members, std::string_view("status"), &json::Member::key); it != members.end()) {
    report = std::move(it->value);
    members.erase(it);
  }
  json::Value word;
  // An object report gives its "state", a plain string report is the word itself, and anything
  // else leaves "status" null.
  if (const json::Value* state = report.find("state")) word = *state;
  else if (report.is_string()) word = report;
  members.push_back({"status", std::move(word)});
  // These pointers reach into out, so they are looked up after the status member is erased and
  // appended, and used before the next append, which may move the members. A non-empty foreground
  // argv wins over the terminal's own.
  const json::Value* argv = out.find("argv");
  if (const json::Value* foreground = out.find("foreground"))
    if (const json::Value* words = foreground->find("argv"); words && words->is_array() && words->size() > 0)
      argv = words;
  const json::Value* app_report = report.is_object() ? &report : nullptr;
  json::Value program;
  // The key joins the reported app, or \x01 when there is none, with each word behind a NUL.
  // Without an app, ["git", "log"] becomes \x01 NUL git NUL log, so it cannot be mistaken for
  // ["gitlog"].
  if (programs) {
    // Terminals of one batch mostly run the same few programs: each is resolved once.
    std::string key;
    if (const json::Value* app = app_report ? app_report->find("app") : nullptr; app && app->is_string())
      key = *app->as_string();
    else key = "\x01";
    if (const json::Value::Array* words = argv ? argv->as_array() : nullptr)
      for (const json::Value& item : *words) {
        key.push_back('\0');
        if (const std::string* text = item.as_string()) key += *text;
        else key.push_back('\x01');
      }
    auto [cached, fresh] = programs->try_emplace(std::move(key));
    if (fresh) cached->second = program_of(app_report, argv);
    program = cached->second;
  } else {
    program = program_of(app_report, argv);
  }
  members.push_back({"program", std::move(program)});
  // The report moves only now because app_report points at it until the program is resolved.
  members.push_back({"report", std::move(report)});
  if (json::Value* title = out.find("title"); title && title->is_string())
    *title = std::string(terminal::shown_title(*title->as_string()));
  return out;
}

void AppWindow::core_events(EventBatch batch) {
  if (batch.for_generation != generation) return;

  if (batch.reloaded) {
    seen_writes.clear();
  } else if (batch.seen_labels) {
    // A pending marker goes once the core's label has caught up: one written as 5 is dropped at
    // label 5 or 7, but stays at 4 or with no label.
    std::erase_if(seen_writes, [&](const auto& entry) {
      auto label = batch.seen_labels->find(entry.first);
      return label != batch.seen_labels->end() && label->second >= entry.second;
    });
  }

  documents_ready = batch.subscribed;
  if (documents_ready) documents[""].connection(true, std::nullopt, std::nullopt);

  const bool needs_sync = documents_updated(batch.machines ? &*batch.machines : nullptr, {});

  // Without a terminal list in the batch, facts keeps its previous records.
  if (!batch.live) {
    tend_terminals(false);
  } else {
    json::Value list = json::Value::array();
    model::TextMap<json::Value> table;
    ProgramCache programs;
    if (json::Value* terminals = batch.live->find("terminals"); terminals && terminals->is_array()) {
      table.reserve(terminals->size());
      for (json::Value& item : *terminals->as_array()) {
        if (!item.is_object()) {
          // An item that is not an object is published unchanged but gets no table entry.
          list.push_back(std::move(item));
          continue;
        }
        json::Value derived = derived_record(std::move(item), &programs);
        // If an address appears twice, the later record wins in the table while both stay in the
        // published list.
        if (const json::Value* address = derived.find("address"); address && address->is_string())
          table.insert_or_assign(*address->as_string(), derived);
        list.push_back(std::move(derived));
      }
    }
    // Records of terminals that went leave memory the allocator may keep: given back like views.
    if (table.size() < facts.size()) memory_freed();
    // The table is replaced whole before the two erasures below, which must test against the new
    // list.
    facts = std::move(table);
    std::erase_if(awaiting_core, [&](const std::string& address) { return facts.contains(address); });
    // Only entries whose flag is set are dropped when their address is no longer listed.
    std::erase_if(killed, [&](const auto& entry) { return entry.second && !facts.contains(entry.first); });
    const bool differs = ports.world->store_counted("terminals", std::move(list));
    tend_terminals(true);
    if (differs && ports.runtime)
      for (const auto& [key, copy] : copies)
        if (copy.view && ports.world->changed(*copy.view)) ports.runtime->refresh(*copy.view);
  }

  if (needs_sync) sync();
  fit_hidden_tabs();
  flush_documents(batch.documents_changed);
}

// Fits on the second call in a row with equal measurements, so a size still changing causes no
// work. At a steady size the first call records it, the second fits, and later ones return until
// area or cell size differs.
void AppWindow::fit_hidden_tabs() {
  if (!ports.ui) return;
  const std::optional<std::pair<float, float>> area = ports.ui->context_area();
  if (!area) return;
  const auto [cell_width, cell_height] = ports.ui->cell_size();
  const std::array<float, 4> now{area->first, area->second, cell_width, cell_height};
  if (fit_state.stage == FitState::Stage::None || fit_state.measured != now) {
    fit_state = {FitState::Stage::Measured, now};
    return;
  }
  if (fit_state.stage == FitState::Stage::Applied) return;
  fit_state.stage = FitState::Stage::Applied;

  const model::Tab* active_tab = model.active_tab();
  const float scale = ports.ui->scale();
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs) {
      if (active_tab && tab.id == active_tab->id) continue;
      const layout::Node* shown = &tab.root;
      // A zoomed id no longer in the tree falls back to the whole tab.
      if (tab.zoomed)
        if (const layout::Node* zoomed = tab.root.find(*tab.zoomed)) shown = zoomed;
      const std::vector<const layout::Node*> panes = tab.root.panes();
      std::set<std::string> focus_path;
      if (auto focused = tab.focused_pane())
        if (auto path = tab.root.path_to(*focused))
          focus_path.insert(path->begin(), path->end());
      for (const layout::Node* pane : panes) {
        auto term = terms.find(pane->id);
        if (term == terms.end() || !term->second.view) continue;
        // A pane with no displayed size keeps the fit it had.
        if (auto size = ports.ui->displayed_size(*shown, panes.size(), pane->id, focus_path))
          term->second.view->fit(*size, cell_width, cell_height, scale);
      }
    }
}

}  // namespace mirvo_app::window
