// Where a terminal is shown changes in its core first (labels, then the keep flag) and in the
// model only once the core has answered: keeping a terminal in a pane, parking it, what happens
// when a shown terminal ends, and killing terminals with their paneless sub-agents.
#include <algorithm>

#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/log.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr const char* kChangesLog = "mirvo_app::window::terminals";
// The limit for a single call. A pane change makes up to two, label and keep, so it may take 20
// seconds.
constexpr int64_t change_call_ms = 10'000;
constexpr std::string_view change_in_progress = "This terminal already has a pane change in progress.";

// The error a change's reply carries: none for success (null).
std::optional<std::string> change_error(const json::Value& reply) {
  // An error text comes first, null means success, and any other reply is treated as a failure and
  // quoted in the message.
  if (const std::string* error = string_member(&reply, "error")) return *error;
  if (reply.is_null()) return std::nullopt;
  return "unexpected terminal change reply: " + json::to_string(reply);
}

// Only these reasons let terminal_ended remove a pane. The text that ended_with_core gives a view
// is none of them, and no reason at all means the view has not ended.
bool ended_for_good(const std::optional<std::string>& reason) {
  return reason && (*reason == "finished" || *reason == "exited" || *reason == "killed");
}

}  // namespace

// Marks the address as changing, asks the core in the background and leaves the model alone;
// apply_terminal_change updates it from the reply. Callers must first check that the address is
// not in `changing`.
void AppWindow::start_terminal_change(const std::string& address, TerminalChange change) {
  const std::optional<std::string> machine = address_machine(address);
  const bool keep = change.kind == TerminalChange::Kind::Keep;
  json::Value labels = json::Value::object();
  // Parking writes empty labels, which tend_terminals reads as no placement, so the parked
  // terminal is not adopted again.
  labels.set("mirvo.space", keep ? label_id(change.space_id, machine) : std::string());
  labels.set("mirvo.tab", keep ? label_id(change.tab_id, machine) : std::string());
  // Stays set until apply_terminal_change runs. Until then keep_terminal and park_terminal refuse
  // the address and tend_terminals does not adopt it.
  changing.insert(address);

  auto [sender, receiver] = support::channel<json::Value>();
  // The receiver and the step that applies the reply are kept in the window, so the change can be
  // completed from `pending_changes` and not just from the callback below.
  pending_changes.insert_or_assign(
      address, PendingTerminalChange{std::move(receiver), [weak = weak(), address, change](json::Value reply) {
                                       if (auto self = weak.lock())
                                         self->apply_terminal_change(address, change, change_error(reply));
                                     }});
  if (!ports.core || !ports.executor) {
    json::Value error = json::Value::object();
    error.set("error", "no core");
    sender.send(std::move(error));
    return;
  }
  ports.executor->background(
      [core = ports.core, address, labels = std::move(labels), keep, sender = std::move(sender)] {
        json::Value params = json::Value::object();
        params.set("terminal", address);
        params.set("labels", labels);
        auto answer = core->call_timeout("terminal.label", std::move(params), change_call_ms);
        // The keep flag is sent only after the labels were accepted; whichever call fails first
        // supplies the error.
        if (answer) {
          json::Value flag = json::Value::object();
          flag.set("terminal", address);
          flag.set("keep", keep);
          answer = core->call_timeout("terminal.keep", std::move(flag), change_call_ms);
        }
        // Left untouched on success, so it stays null, which change_error takes as no error.
        json::Value reply;
        if (!answer) reply.set("error", answer.error().detailed());
        sender.send(std::move(reply));
      },
      [weak = weak(), address] {
        auto self = weak.lock();
        // While draining, the entry is left in `pending_changes` with its reply still in the
        // channel.
        if (!self || self->draining) return;
        auto pending = self->pending_changes.find(address);
        if (pending == self->pending_changes.end()) return;
        // Taken out and erased before it is applied: applying may park the same terminal again,
        // which stores a new entry under this address, and a later erase would drop that one.
        PendingTerminalChange change = std::move(pending->second);
        self->pending_changes.erase(pending);
        std::optional<json::Value> reply = change.reply.try_recv();
        // A lost reply becomes an error, so the change still ends and the address is released from
        // `changing`.
        if (!reply) {
          reply = json::Value::object();
          reply->set("error", std::string("terminal change reply missing: ") +
                                  (change.reply.closed() ? "receiving on a closed channel" : "receiving on an empty channel"));
        }
        change.apply(std::move(*reply));
      });
}

void AppWindow::apply_terminal_change(const std::string& address, const TerminalChange& change,
                                      std::optional<std::string> error) {
  // Comes first so that a failed change releases the address too, and because park_terminal below
  // would refuse an address still marked.
  changing.erase(address);
  if (error) {
    MIRVO_ERROR(kChangesLog, "terminal change for {} failed: {}", address, *error);
    if (!draining) layout_notice("Could not change terminal pane", *error);
    return;
  }
  // When draining, the model has its change but the window is not synced and no documents are
  // flushed from here.
  auto settle = [&] {
    if (draining) return;
    sync();
    flush_documents(false);
  };
  if (change.kind == TerminalChange::Kind::Park) {
    if (auto pane = model.pane_of(address)) model.remove_pane(*pane);
    return settle();
  }
  // The terminal went away while the core was answering, so no pane is made for it.
  if (!facts.contains(address)) return;
  if (!model.space(change.space_id)) {
    // The space closed while the core placed the terminal there: take the placement back.
    if (auto refused = park_terminal(address); !refused)
      MIRVO_ERROR(kChangesLog, "cannot undo pane placement into closed space: {}", refused.error());
    return;
  }
  // If a pane already shows the terminal by now, it is just focused; a second one is not made.
  if (!model.pane_of(address)) {
    const layout::Direction direction = change.down ? layout::Direction::Down : layout::Direction::Right;
    bool placed = false;
    // The neighbour counts only if it is still in the tab that the labels name; it may have been
    // closed or moved during the call.
    if (change.beside)
      if (const model::Tab* tab = model.tab_of(*change.beside); tab && tab->id == change.tab_id)
        placed = model.split(*change.beside, direction, change.pane_id, address);
    if (!placed)
      if (const model::Tab* tab = model.tab(change.tab_id)) {
        // The tab outlived the chosen neighbour, so its first pane is split instead.
        const std::vector<const layout::Node*> panes = tab->root.panes();
        if (!panes.empty()) placed = model.split(std::string(panes.front()->id), direction, change.pane_id, address);
      }
    // Reached when the tab does not exist: either it closed meanwhile, or keep_terminal made a
    // fresh id for a new tab. The tab gets the id already written to the labels.
    if (!placed)
      model.add_tab(change.space_id, model::Tab::with_terminal(change.tab_id, change.tab_name, change.pane_id, address));
  }
  if (auto pane = model.pane_of(address)) model.focus_pane(*pane);
  settle();
}

void AppWindow::terminal_ended(std::string_view key) {
  // A swap key is a pane key plus these five characters: "p1#swap" drops the entry "p1" and
  // touches no pane of the model.
  if (key.ends_with("#swap")) {
    pane_terms.erase(std::string(key.substr(0, key.size() - 5)));
    focused_pane.reset();
    sync();
    return;
  }
  // Must run before anything is removed, since the address is found through the pane.
  if (auto address = model.address_of(key)) notify_launch_failure(*address);
  for (const Overlay& overlay : overlays)
    if (overlay.layout && overlay.layout->find(key)) {
      // The id is copied because closing destroys the overlay that holds it, and the return is
      // needed because the loop's list has just changed.
      close_overlay(std::string(overlay.id));
      return;
    }
  if (const layout::Node* block = layout.find(key); block && model::terminal_address(*block)) {
    if (layout::remove_inner(layout, key)) layout::collapse(layout);
    sync();
  }
  auto term = terms.find(std::string(key));
  if (term == terms.end() || !term->second.view) return;
  // The pane must still show the terminal this view was made for; one that has been given another
  // terminal in the meantime stays.
  if (ended_for_good(term->second.view->end_reason()) && model.address_of(key) == term->second.address) {
    model.remove_pane(key);
    sync();
  }
}

// A terminal that already has a pane is focused and answered at once. Otherwise the reply says
// "pending" and names ids for a pane that appears only after the core agrees.
AppWindow::Reply AppWindow::keep_terminal(const std::string& address, std::string_view place) {
  if (auto pane = model.pane_of(address)) {
    model.focus_pane(*pane);
    json::Value reply = json::Value::object();
    reply.set("pane", *pane);
    return reply;
  }
  auto record = facts.find(address);
  if (record == facts.end()) return std::unexpected("no running terminal " + support::text::quote(address));
  if (changing.contains(address)) return std::unexpected(std::string(change_in_progress));
  const model::Space* space = model.active ? model.space(*model.active) : nullptr;
  // Falls back to the first space when the active id matches none; with no active id at all the
  // request is refused.
  if (!space && model.active && !model.spaces.empty()) space = &model.spaces.front();
  if (!space) return std::unexpected(std::string("no space to keep it in"));
  const std::optional<std::string> machine = address_machine(address);
  if (machine != space->machine) return std::unexpected(std::string("A terminal's pane must stay on its own machine."));
  if (auto unavailable = require_document(machine)) return std::unexpected(*unavailable);

  TerminalChange change;
  change.kind = TerminalChange::Kind::Keep;
  change.space_id = space->id;
  const std::optional<std::string> focused = model.focused_pane();
  const model::Tab* beside_tab = focused ? model.tab_of(*focused) : nullptr;
  // "right" and "down" split the focused pane; any other place, or no focused pane, leads to a new
  // tab.
  if ((place == "right" || place == "down") && beside_tab) {
    change.beside = focused;
    change.tab_id = beside_tab->id;
  } else {
    // The id is made now because the labels must name the tab before it exists in the model.
    change.tab_id = model::Model::fresh_id_on("tb", machine);
  }
  change.pane_id = model::Model::fresh_id_on("p", machine);
  change.down = place != "right";
  // The tab is named after the terminal, else after its app, else by its address, so the name is
  // not left empty.
  if (const std::string* name = string_member(&record->second, "name"); name && !name->empty()) change.tab_name = *name;
  else if (auto agent = model.agents.find(address); agent != model.agents.end() && agent->second.app)
    change.tab_name = agent_name(*agent->second.app);
  else change.tab_name = address;

  // Built before the start, as `change` is moved away there.
  json::Value reply = json::Value::object();
  reply.set("pending", true);
  reply.set("terminal", address);
  reply.set("pane", change.pane_id);
  reply.set("tab", change.tab_id);
  start_terminal_change(address, std::move(change));
  return reply;
}

AppWindow::Reply AppWindow::park_terminal(const std::string& address) {
  if (auto unavailable = require_document(address_machine(address))) return std::unexpected(*unavailable);
  if (changing.contains(address)) return std::unexpected(std::string(change_in_progress));
  // Relies on a default TerminalChange being a park, which needs no space, tab or pane ids.
  start_terminal_change(address, TerminalChange{});
  json::Value reply = json::Value::object();
  reply.set("pending", true);
  reply.set("terminal", address);
  return reply;
}

void AppWindow::kill(const std::vector<std::string>& addresses) {
  std::vector<std::string> list = addresses;
  // A terminal that ended with the core is over already: only its pane's mark goes.
  std::set<std::string> over;
  // `core_ended` maps panes to addresses, so one address may clear several marks.
  std::erase_if(core_ended, [&](const auto& entry) {
    if (std::ranges::find(list, entry.second) == list.end()) return false;
    over.insert(entry.second);
    return true;
  });
  std::erase_if(list, [&](const std::string& address) { return over.contains(address); });
  // Sub-agents without a space of their own have no pane and would be left running unseen.
  for (size_t i = 0; i < list.size(); ++i)
    for (const auto& [address, record] : facts) {
      // The loop goes by index because the list grows under it, which also finds children of
      // children: [A] becomes [A, B], then [A, B, C].
      const std::string* parent = string_member(&record, "parent");
      if (!parent || *parent != list[i]) continue;
      const json::Value* labels = record.find("labels");
      const std::string* space = string_member(labels, "mirvo.space");
      // A sub-agent with a space label has its own place and is left running.
      if (space && !space->empty()) continue;
      // Skipping known addresses avoids double kills and ends the search when parents form a loop.
      if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
    }
  // The whole list is marked before the first call, so tend_terminals does not adopt a terminal
  // still waiting its turn.
  for (const std::string& address : list) killed[address] = false;
  kill_next(std::make_shared<std::vector<std::string>>(std::move(list)), 0);
}

// One kill after the other, each once the previous core call has answered.
void AppWindow::kill_next(std::shared_ptr<std::vector<std::string>> list, size_t index) {
  // Ends the chain after the last address; an empty list stops here at once.
  if (index >= list->size() || !ports.core || !ports.executor) return;
  auto failure = std::make_shared<std::optional<std::string>>();
  ports.executor->background(
      [core = ports.core, address = (*list)[index], failure] {
        json::Value params = json::Value::object();
        params.set("terminal", address);
        if (auto answer = core->call_timeout("terminal.kill", std::move(params), change_call_ms); !answer)
          *failure = answer.error().detailed();
      },
      [weak = weak(), list, index, failure] {
        auto self = weak.lock();
        if (!self) return;
        const std::string& address = (*list)[index];
        self->kill_answered(address, !*failure);
        if (*failure) {
          MIRVO_WARN(kChangesLog, "cannot end terminal {}: {}", address, **failure);
          self->open_overlay(self->fresh_overlay_id(),
                             toast_request("Could not end terminal", support::text::quote(address) + ": " + **failure, "error"));
        }
        // Goes on after a failure as well, so one terminal that cannot be ended does not hold up
        // the rest.
        self->kill_next(list, index + 1);
      });
}

}  // namespace mirvo_app::window
