// Terminals that could not be started or shown, and terminals lost with the core. A terminal the
// window cannot show is ended in the core and reported, never placed half-made. When the core
// stops, its terminals end with it: their panes stay where the person put them with their last
// screen, marked as ended, and the person is told what was lost and offered new terminals there.
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/log.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr const char* kCoreLossLog = "mirvo_app::window::core_loss";
// What a pane whose terminal ended with the core shows.
constexpr std::string_view ended_with_core_text = "ended: mirvo-core stopped";
// The offer of new terminals stays until the person takes it or closes it.
constexpr double offer_ms = 1e12;
// The places named in the notice; the rest are counted.
constexpr size_t named_places = 5;

bool overlay_open(const std::vector<Overlay>& overlays, const std::optional<std::string>& id) {
  return id && std::ranges::any_of(overlays, [&](const Overlay& o) { return o.id == *id; });
}

}  // namespace

bool AppWindow::can_show(const std::string& address, std::optional<GridSize> size) {
  if (!ports.views) return true;
  const GridSize grid = size.value_or(unlisted_grid);
  if (ports.views->reserve(address, grid.cols, grid.rows)) return true;
  MIRVO_ERROR(kCoreLossLog, "cannot show terminal {}: {}; ending it", address, terminal_screen_refused);
  return false;
}

void AppWindow::tell_start_failure(const std::string& error) {
  // A storm of refused starts is one notice, not one per request, shown until the refusals have
  // stopped for as long as a notice lasts.
  if (start_failure_notice) {
    auto open = std::ranges::find_if(overlays, [&](const Overlay& o) { return o.id == *start_failure_notice; });
    if (open != overlays.end()) {
      if (open->deadline && ports.executor) open->deadline = ports.executor->now_ms() + open->lasts_ms;
      return;
    }
  }
  start_failure_notice = fresh_overlay_id();
  open_overlay(*start_failure_notice, toast_request("Terminal failed to start", json::Value(error), "error"));
}

void AppWindow::await_core_terminals() {
  awaiting_core.clear();
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const layout::Node* node : tab.root.walk())
        if (const std::string* address = model::terminal_address(*node); address && !core_ended.contains(node->id))
          awaiting_core.insert(*address);
}

std::map<std::string, std::string> AppWindow::ended_panes() const {
  std::map<std::string, std::string> out;
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const layout::Node* node : tab.root.walk()) {
        const std::string* address = model::terminal_address(*node);
        if (!address) continue;
        auto marked = core_ended.find(node->id);
        if ((marked != core_ended.end() && marked->second == *address) || awaiting_core.contains(*address))
          out.insert_or_assign(node->id, *address);
      }
  return out;
}

void AppWindow::ended_with_core(const std::vector<std::pair<std::string, std::string>>& panes) {
  for (const auto& [pane, address] : panes) {
    MIRVO_WARN(kCoreLossLog, "terminal {} ended when mirvo-core stopped; its pane {} stays", address, pane);
    core_ended.insert_or_assign(pane, address);
    // An agent that ended with the core reports nothing any more: no live state is shown for it,
    // in the agents list or anywhere its status is counted.
    if (model.agents.contains(address)) model.set_word(address, std::nullopt, std::nullopt, false);
    if (auto term = terms.find(pane); term != terms.end() && term->second.view)
      term->second.view->end(std::string(ended_with_core_text));
  }
  // One notice names every place still waiting for a new terminal.
  std::string body;
  size_t named = 0;
  for (const auto& [pane, address] : core_ended) {
    const model::Tab* tab = model.tab_of(pane);
    const model::Space* space = tab ? model.space_of(tab->id) : nullptr;
    if (!space) continue;
    if (named++ == named_places) continue;
    if (!body.empty()) body += ", ";
    body += model.space_name(*space, home()) + " / " + model::Model::tab_name(*space, *tab);
  }
  if (named > named_places) body += " and " + std::to_string(named - named_places) + " more";
  const std::string count = named == 1 ? "1 terminal" : std::to_string(named) + " terminals";
  const std::string places = body;
  body = count + " ended with it, their panes keep the last screen: " + places + ". Start new terminals there?";
  core_stopped_line = "mirvo-core stopped: " + count + " ended with it (" + places + ") \u00b7 Start new terminals";
  if (overlay_open(overlays, core_stopped_notice)) close_overlay(*core_stopped_notice);
  core_stopped_notice = fresh_overlay_id();
  json::Value request = toast_request("mirvo-core stopped", json::Value(std::move(body)), "warning");
  request.find("notification")->set("timeout", offer_ms);
  json::Value action = json::Value::object();
  action.set("name", "pane.restart");
  action.set("args", json::Value::object());
  request.find("notification")->set("action", std::move(action));
  open_overlay(*core_stopped_notice, request);
  save_view();  // a restart must still know these panes for what they are
  publish();
  redraw();
}

void AppWindow::core_stopped_clicked() { run("pane.restart", json::Value::object()); }

AppWindow::Reply AppWindow::restart_panes(std::optional<std::string> pane) {
  std::vector<std::pair<std::string, std::string>> wanted;
  if (pane) {
    auto it = core_ended.find(*pane);
    if (it == core_ended.end())
      return std::unexpected("pane " + support::text::quote(*pane) + " has no terminal that ended with mirvo-core");
    wanted.emplace_back(*it);
  } else {
    wanted.assign(core_ended.begin(), core_ended.end());
  }
  json::Value panes = json::Value::array();
  for (const auto& [pane_id, address] : wanted) {
    const model::Tab* tab = model.tab_of(pane_id);
    const model::Space* space = tab ? model.space_of(tab->id) : nullptr;
    if (!space || model.address_of(pane_id) != address) {
      core_ended.erase(pane_id);
      continue;
    }
    std::optional<std::string> folder;
    if (auto live = folders.find(address); live != folders.end()) folder = live->second;
    else if (!space->folder.empty()) folder = space->folder;
    std::optional<std::string> machine = space->machine;
    if (address.find('/') != std::string::npos) machine = address_machine(address);
    std::optional<GridSize> size;
    if (const model::Tab* active_tab = model.active_tab(); active_tab == tab && ports.ui)
      size = ports.ui->initial_size(tab->root, pane_id);
    panes.push_back(pane_id);
    spawn({std::nullopt, std::move(folder), space->id, tab->id, machine, size},
          [weak = weak(), pane_id, address](std::expected<std::string, std::string> started) {
            auto self = weak.lock();
            if (!self || !started) return;
            const model::Tab* holder = self->model.tab_of(pane_id);
            model::Tab* tab = holder ? self->model.tab(holder->id) : nullptr;
            layout::Node* node = tab ? tab->root.find_mut(pane_id) : nullptr;
            auto* shown = node ? std::get_if<layout::Content::Terminal>(&node->kind.content.value) : nullptr;
            // The pane went, or shows another terminal by now: the new one is not wanted.
            if (!shown || shown->address != address) {
              self->kill({*started});
              return;
            }
            shown->address = *started;
            self->core_ended.erase(pane_id);
            if (self->core_ended.empty()) self->core_stopped_line.reset();
            if (self->core_ended.empty() && overlay_open(self->overlays, self->core_stopped_notice))
              self->close_overlay(*self->core_stopped_notice);
            self->sync();
            self->flush_documents(false);
          });
  }
  if (core_ended.empty()) core_stopped_line.reset();
  if (panes.size() == 0) return std::unexpected(std::string("no pane has a terminal that ended with mirvo-core"));
  json::Value reply = json::Value::object();
  reply.set("pending", true);
  reply.set("panes", std::move(panes));
  return reply;
}

}  // namespace mirvo_app::window
