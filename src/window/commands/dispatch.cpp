// Carrying out a command: the dispatch frame, and the commands of spaces, tabs, panes,
// terminals and agents. Each reads its arguments by kind, checks what the catalogue cannot, calls
// the operation that does the work and says through the reply how it went.
#include <algorithm>

#include "src/mods/app_dir.h"
#include "src/settings/text.h"
#include "src/window/commands/commands.h"
#include "src/window/commands/handlers.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// Routes a command name to its handler and lets the handler change the model, then has the window
// sync to match. dispatch notes the active tab, looks the name up in structure_table and then
// among the app handlers, and calls what it finds. Handlers that finish at once reply through
// answer or fail; those that wait for a core pass structure_later as the callback, which shares
// the window's CommandFlight with the caller. Closing cascades through dispatch again: the last
// pane closes its tab, and the last tab closes its space.
constexpr const char* kDispatchLog = "mirvo_app::window::dispatch";

// Null stands for an argument that is not there, which lets callers tell a missing text from an
// empty one; structure_text_or gives up that difference for a fallback.
const std::string* structure_text(const CommandCall& call, std::string_view name) { return AppWindow::arg(call.args, name); }

std::string structure_text_or(const CommandCall& call, std::string_view name, std::string_view fallback) {
  const std::string* text = AppWindow::arg(call.args, name);
  return text ? *text : std::string(fallback);
}

// The active space, else the first one when the active id names none.
model::Space* structure_active_space(model::Model& m) {
  // With no active id there is no space at all, even when the model has some; the first space
  // stands in just for an id that no longer matches.
  if (!m.active || m.spaces.empty()) return nullptr;
  if (model::Space* space = m.space(*m.active)) return space;
  return &m.spaces.front();
}

std::optional<std::string> structure_focused_pane(const AppWindow& w) {
  const model::Tab* tab = w.model.active_tab();
  return tab ? tab->focused_pane() : std::nullopt;
}

bool structure_running(const AppWindow& w, std::string_view address) { return w.facts.contains(address); }

bool structure_direction(std::string_view d) { return d == "left" || d == "right" || d == "up" || d == "down"; }

// How a command that waits for a core answers: the operation's result becomes the reply once it
// is done, after the window synced; a result that comes before dispatch returned is answered by
// run_as as usual.
AppWindow::ReplyDone structure_later(AppWindow& w) {
  std::shared_ptr<AppWindow::CommandFlight> flight = w.flight;
  // With no command in flight there is nobody to reply to. The substitute flight swallows the
  // reply, and counts as dispatched so that the callback takes the direct path below.
  if (!flight) {
    flight = std::make_shared<AppWindow::CommandFlight>();
    flight->done = [](json::Value) {};
    flight->dispatched = true;
  }
  // Must be set before the operation starts, because the callback returned here may run before the
  // operation itself returns.
  flight->deferred = true;
  // The window is held weakly, so a slow core does not keep a closed window alive. The flight is
  // held strongly, so its done can still be called after the window is gone.
  return [weak = w.weak_from_this(), flight](AppWindow::Reply result) {
    if (!result) MIRVO_WARN(kDispatchLog, "{}", result.error());
    // A null result is success with nothing to tell and becomes the plain ok reply; any other
    // value is the reply itself.
    json::Value reply = result ? (result->is_null() ? ok_reply() : std::move(*result)) : error_reply(result.error());
    std::shared_ptr<AppWindow> self = weak.lock();
    if (self) self->sync();
    if (!flight->dispatched) {
      // The result came while the handler was still running, so it is parked in the flight instead
      // of being sent from inside dispatch.
      flight->early = std::move(reply);
      return;
    }
    if (self) self->flush_documents(false);
    flight->done(std::move(reply));
  };
}

// An operation that answers at once: its result is the reply; then sync.
void structure_answer(AppWindow& w, AppWindow::Reply result) {
  if (result) w.answer(std::move(*result));
  else w.fail(std::move(result.error()));
  w.sync();
}


void space_new(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> machine = AppWindow::owned(call.args, "machine");
  // An empty machine is treated as none given.
  if (machine && machine->empty()) machine.reset();
  w.new_space(structure_text_or(call, "name", ""), AppWindow::owned(call.args, "folder"), AppWindow::owned(call.args, "tab"),
              AppWindow::argv(call.args), AppWindow::owned(call.args, "task"), std::move(machine), structure_later(w));
}

void tab_new(AppWindow& w, const CommandCall& call) {
  const std::string name = structure_text_or(call, "name", "");
  // A mod tab answers at once and takes no folder, command line or task, so it leaves before the
  // terminal paths.
  if (const std::string* mod = structure_text(call, "mod")) {
    const json::Value* props = call.args.find("props");
    return structure_answer(w, w.new_mod_tab(AppWindow::owned(call.args, "space"), name, *mod, props ? *props : json::Value()));
  }
  // A person asking for a tab with no active space gets a new space, whose tab takes the given
  // name while the space itself gets an empty one. A caller that is not a person goes on to
  // new_tab.
  if (call.by_person && !call.args.find("space") && !w.model.active) {
    return w.new_space("", AppWindow::owned(call.args, "folder"), name, AppWindow::argv(call.args), AppWindow::owned(call.args, "task"),
                       std::nullopt, structure_later(w));
  }
  w.new_tab(AppWindow::owned(call.args, "space"), name, AppWindow::owned(call.args, "folder"), AppWindow::argv(call.args),
            AppWindow::owned(call.args, "task"), structure_later(w));
}

void pane_split(AppWindow& w, const CommandCall& call) {
  const std::string* direction = structure_text(call, "direction");
  // Left and up are refused here, although pane.go and pane.swap accept them.
  if (!direction || (*direction != "right" && *direction != "down"))
    return w.fail("pane.split direction is \"right\" or \"down\", not " + quoted_option(direction));
  const layout::Direction d = *direction == "down" ? layout::Direction::Down : layout::Direction::Right;
  if (const std::string* mod = structure_text(call, "mod")) {
    const json::Value* props = call.args.find("props");
    return structure_answer(w, w.split_mod(AppWindow::owned(call.args, "pane"), d, *mod, props ? *props : json::Value()));
  }
  w.split(AppWindow::owned(call.args, "pane"), d, AppWindow::argv(call.args), std::nullopt, structure_later(w));
}

void terminal_open(AppWindow& w, const CommandCall& call) {
  const std::string place = structure_text_or(call, "place", "");
  std::optional<std::vector<std::string>> argv = AppWindow::argv(call.args);
  // A split ignores the name argument. Any other place, an empty one included, opens a tab in the
  // branch below.
  if (place == "down" || place == "right")
    return w.split(std::nullopt, place == "down" ? layout::Direction::Down : layout::Direction::Right, std::move(argv),
                   AppWindow::owned(call.args, "folder"), structure_later(w));
  std::string name;
  // A given name wins, then the program's file name, then "shell". For /usr/bin/htop the last
  // slash is at 8, so substr(9) gives htop; without a slash rfind returns npos, and npos + 1 wraps
  // to 0, which keeps the whole word.
  if (const std::string* given = structure_text(call, "name")) name = *given;
  else if (argv && !argv->empty()) name = argv->front().substr(argv->front().rfind('/') + 1);
  else name = "shell";
  w.new_tab(std::nullopt, std::move(name), AppWindow::owned(call.args, "folder"), std::move(argv), std::nullopt,
            structure_later(w));
}

void space_close_confirmed(AppWindow& w, const std::string& id) {
  // remove_space hands back the addresses that lived in the space. The model lets go of them
  // first, then the terminals end, then the window syncs to a model that is already without them.
  w.kill(w.model.remove_space(id));
  w.sync();
}

void tab_close_of_many(AppWindow& w, const std::string& id) {
  w.kill(w.model.remove_tab(id).addresses);
  w.sync();
}

void pane_close_of_many(AppWindow& w, const std::string& pane) {
  // The address has to be read before the pane is removed, since afterwards the model can no
  // longer look it up. A pane without one leads to an empty kill list.
  std::optional<std::string> address = w.model.address_of(pane);
  w.model.remove_pane(pane);
  w.kill(address ? std::vector<std::string>{*address} : std::vector<std::string>{});
  w.sync();
}

void pane_go_or_swap(AppWindow& w, const CommandCall& call) {
  const std::string direction = structure_text_or(call, "direction", "");
  if (!structure_direction(direction))
    return w.fail(std::string(call.name) + " direction is left, right, up or down, not " + quote_value(direction));
  // go is left to do its own updating, so the sync below belongs to the swap.
  if (call.name == "pane.go") return w.go(direction);
  w.swap_pane(direction);
  w.sync();
}

void terminal_keep(AppWindow& w, const CommandCall& call) {
  structure_answer(w, w.keep_terminal(structure_text_or(call, "terminal", ""), structure_text_or(call, "place", "tab")));
}

void terminal_park(AppWindow& w, const CommandCall& call) {
  structure_answer(w, w.park_terminal(structure_text_or(call, "terminal", "")));
}

void terminal_kill_or_peek(AppWindow& w, const CommandCall& call) {
  const std::string terminal = structure_text_or(call, "terminal", "");
  // One check covers all three names that share this handler, so kill, peek and focus are not
  // tried on an address missing from facts.
  if (!structure_running(w, terminal)) return w.fail("no running terminal " + quote_value(terminal));
  if (call.name == "terminal.kill") w.kill({terminal});
  else if (call.name == "terminal.peek") w.peek_terminal(terminal);
  else w.focus_agent(terminal);
  w.sync();
}

void terminal_scroll(AppWindow& w, const CommandCall& call) {
  if (std::optional<std::string> refused = w.scroll_terminal(call.args)) w.fail(std::move(*refused));
  w.sync();
}

void agent_step(AppWindow& w, const CommandCall& call) {
  const std::vector<std::string> order = w.agent_order();
  // With no agents, stepping does nothing and is not an error.
  if (order.empty()) return;
  const bool next = call.name == "agent.next";
  std::optional<std::string> shown = w.shown_agent();
  // The order is searched for the root of the shown agent, so showing a child agent steps from its
  // root's place.
  auto at = shown ? std::ranges::find(order, w.root_agent(*shown)) : order.end();
  // When no shown agent is in the order, next starts at the first and prev at the last.
  size_t target = next ? 0 : order.size() - 1;
  if (at != order.end()) {
    const size_t i = static_cast<size_t>(at - order.begin());
    // Adding the size before subtracting keeps the unsigned index from going below zero. With
    // three agents, next from 2 gives 3 % 3 = 0 and prev from 0 gives 2 % 3 = 2.
    target = next ? (i + 1) % order.size() : (i + order.size() - 1) % order.size();
  }
  w.focus_agent(order[target]);
  w.sync();
}

// ---- Spaces.

void space_close(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> id;
  if (const std::string* given = structure_text(call, "id")) id = *given;
  else if (w.model.active) id = *w.model.active;
  if (!id) return w.fail("no space to close");
  const model::Space* space = w.model.space(*id);
  if (!space) return w.fail("no space " + quote_value(*id));
  const json::Value* confirmed = call.args.find("confirmed");
  // Only a JSON true counts as confirmed; null or any other value goes on to the question or the
  // refusal.
  if (confirmed && confirmed->as_bool() == true) return space_close_confirmed(w, *id);
  // A script gets a refusal instead of a dialog, since the question is for a person to answer.
  if (!call.by_person) return w.fail("space.close ends its terminals: pass confirmed: true");
  size_t panes = 0;
  for (const model::Tab& tab : space->tabs) panes += tab.root.panes().size();
  std::string detail = w.model.space_name(*space, mods::home_dir()) + " \xE2\x80\x94 " + std::to_string(space->tabs.size()) +
                       " tabs, " + std::to_string(panes) + " terminals";
  json::Value args = json::Value::object();
  // The id is fixed now, so confirming closes the space that was named in the question even if
  // another has become active. With confirmed set, the repeated command takes the branch above and
  // does not ask again.
  args.set("id", *id);
  args.set("confirmed", true);
  w.confirm(std::move(detail), std::move(args));
}

void space_rename(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> id;
  if (const std::string* given = structure_text(call, "id")) id = *given;
  else if (w.model.active) id = *w.model.active;
  if (!id) return w.fail("no space to rename");
  const std::string* name = structure_text(call, "name");
  // A missing name is refused, while an empty one is a valid request for the automatic name.
  // Trimming makes a name of blanks count as empty.
  if (!name) return w.fail("space.rename needs name (empty: automatic)");
  model::Space* space = w.model.space(*id);
  if (!space) return w.fail("no space " + quote_value(*id));
  space->name = std::string(settings::trim_blanks(*name));
  w.sync();
}

void space_move(AppWindow& w, const CommandCall& call) {
  const std::string* id = structure_text(call, "id");
  const std::optional<uint64_t> index = index_arg(call.args, "index");
  // index_arg gives none for a negative or fractional number, so those are refused here as well.
  if (!id || !index) return w.fail("space.move needs id and index");
  if (!w.model.move_space(*id, *index)) return w.fail("no space " + quote_value(*id));
  w.sync();
}

void space_select(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> id;
  // The id wins over the index. Indexes start at 1, so 2 picks spaces[1]; 0 or one past the end
  // leaves the id unset and fails below.
  if (const std::string* given = structure_text(call, "id")) id = *given;
  else if (auto index = index_arg(call.args, "index"); index && *index >= 1 && *index <= w.model.spaces.size())
    id = w.model.spaces[*index - 1].id;
  if (!id || !w.model.space(*id)) return w.fail("no such space");
  w.model.active = *id;
  w.sync();
}

void space_step(AppWindow& w, const CommandCall& call) {
  if (w.model.active && !w.model.spaces.empty()) {
    const size_t n = w.model.spaces.size();
    auto at = std::ranges::find(w.model.spaces, *w.model.active, &model::Space::id);
    // An active id that matches no space counts as position 0, in line with
    // structure_active_space. With three spaces, prev from 0 wraps to (0 + 2) % 3 = 2.
    const size_t i = at == w.model.spaces.end() ? 0 : static_cast<size_t>(at - w.model.spaces.begin());
    const size_t next = call.name == "space.next" ? (i + 1) % n : (i + n - 1) % n;
    w.model.active = w.model.spaces[next].id;
  }
  w.sync();
}

// ---- Tabs.

void tab_close(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> id;
  if (const std::string* given = structure_text(call, "id")) id = *given;
  else id = call.noted_tab;
  if (!id) return w.fail("no tab to close");
  const model::Space* space = w.model.space_of(*id);
  if (!space) return w.fail("no tab " + quote_value(*id));
  // A tab with siblings closes without a question; just the last one turns into closing the space.
  if (space->tabs.size() > 1) return tab_close_of_many(w, *id);
  json::Value args = json::Value::object();
  args.set("id", space->id);
  const json::Value* confirmed = call.args.find("confirmed");
  // The caller's confirmed value is passed on, null when absent, so the rule of space.close
  // decides: a person is asked, and a script without true is refused.
  args.set("confirmed", confirmed ? *confirmed : json::Value());
  // The nested dispatch runs within the same command, so the reply of space.close becomes the
  // reply of tab.close.
  w.dispatch("space.close", args, call.by_person);
}

void tab_rename(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> id;
  if (const std::string* given = structure_text(call, "id")) id = *given;
  else id = call.noted_tab;
  if (!id) return w.fail("no tab to rename");
  const std::string* name = structure_text(call, "name");
  if (!name) return w.fail("tab.rename needs name (empty: its number)");
  model::Tab* tab = w.model.tab(*id);
  if (!tab) return w.fail("no tab " + quote_value(*id));
  // Blanks alone become an empty name, which stands for the tab's number.
  tab->name = std::string(settings::trim_blanks(*name));
  w.sync();
}

void tab_move(AppWindow& w, const CommandCall& call) {
  const std::string* id = structure_text(call, "id");
  const std::optional<uint64_t> index = index_arg(call.args, "index");
  if (!id || !index) return w.fail("tab.move needs id and index");
  model::Space* space = nullptr;
  // The tab moves within the space that holds it, which need not be the active one.
  for (model::Space& s : w.model.spaces)
    if (std::ranges::find(s.tabs, *id, &model::Tab::id) != s.tabs.end()) space = &s;
  if (!space) return w.fail("no tab " + quote_value(*id));
  auto at = std::ranges::find(space->tabs, *id, &model::Tab::id);
  // The tab is moved out first, because erase destroys the element and invalidates the iterator.
  model::Tab moving = std::move(*at);
  space->tabs.erase(at);
  // The place is counted in the list without the moved tab. Moving a to 3 in [a, b, c] leaves [b,
  // c], gives min(2, 2) = 2 and ends as [b, c, a]. Index 0 acts like 1, and a large index means
  // the end.
  const size_t place = std::min<uint64_t>(space->tabs.size(), *index == 0 ? 0 : *index - 1);
  space->tabs.insert(space->tabs.begin() + static_cast<ptrdiff_t>(place), std::move(moving));
  w.sync();
}

void tab_select(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> id;
  if (const std::string* given = structure_text(call, "id")) {
    id = *given;
  } else if (auto index = index_arg(call.args, "index"); index && *index >= 1) {
    if (const model::Space* space = structure_active_space(w.model)) {
      // The index counts unsettled tabs alone: with [a settled, b, c], index 2 selects c. A
      // settled tab can still be selected by id.
      uint64_t seen = 0;
      for (const model::Tab& tab : space->tabs)
        if (!tab.settled && ++seen == *index) {
          id = tab.id;
          break;
        }
    }
  }
  if (!id || !w.model.select_tab(*id)) return w.fail("no such tab");
  w.sync();
}

void tab_step(AppWindow& w, const CommandCall& call) {
  model::Space* space = structure_active_space(w.model);
  // If the noted tab is not in the active space, there is no starting point and the command just
  // syncs.
  if (space && call.noted_tab) {
    auto at = std::ranges::find(space->tabs, *call.noted_tab, &model::Tab::id);
    if (at != space->tabs.end()) {
      const size_t n = space->tabs.size();
      const size_t p = static_cast<size_t>(at - space->tabs.begin());
      // k stops before n, so the search goes round once without returning to the start; if all
      // other tabs are settled, the selection stays.
      for (size_t k = 1; k < n; ++k) {
        // Adding n - 1 per step equals going back one without unsigned underflow. With n = 4 and p
        // = 1, prev tries (1 + 3) % 4 = 0, then (1 + 6) % 4 = 3.
        const size_t candidate = call.name == "tab.next" ? (p + k) % n : (p + k * (n - 1)) % n;
        if (space->tabs[candidate].settled) continue;
        // A copy of the id is passed, so the argument does not point into the tab list while
        // select_tab changes the model.
        w.model.select_tab(std::string(space->tabs[candidate].id));
        break;
      }
    }
  }
  w.sync();
}

std::optional<std::string> structure_tab_id(const CommandCall& call) {
  if (const std::string* given = structure_text(call, "id")) return *given;
  return call.noted_tab;
}

void tab_settle(AppWindow& w, const CommandCall& call) {
  const std::optional<std::string> id = structure_tab_id(call);
  if (!id) return w.fail("no tab");
  // settle itself reports an unknown tab, with the current time going along; tab_unsettle has to
  // ask the model beforehand, as it takes no result from unsettle.
  if (!w.model.settle(*id, model::now_ms())) return w.fail("no tab " + quote_value(*id));
  w.sync();
}

void tab_unsettle(AppWindow& w, const CommandCall& call) {
  const std::optional<std::string> id = structure_tab_id(call);
  if (!id) return w.fail("no tab");
  if (!w.model.tab(*id)) return w.fail("no tab " + quote_value(*id));
  w.model.unsettle(*id);
  w.sync();
}

// ---- Panes.

void pane_zoom(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> pane;
  if (const std::string* given = structure_text(call, "pane")) pane = *given;
  else pane = structure_focused_pane(w);
  // Zoom is a toggle: naming the zoomed pane again clears it, and naming another moves the zoom
  // there. A tab with a single pane is left alone, and an unknown pane is not an error.
  if (pane)
    if (model::Tab* tab = w.model.tab_of_mut(*pane); tab && tab->root.panes().size() >= 2)
      tab->zoomed = tab->zoomed == *pane ? std::nullopt : std::optional<std::string>(*pane);
  w.sync();
}

void pane_focus(AppWindow& w, const CommandCall& call) {
  const std::string* pane_arg = structure_text(call, "pane");
  const std::string* terminal = structure_text(call, "terminal");
  // A terminal given without a pane may be shown by a block of the window's layout, outside the
  // tabs. Those visible blocks are tried first, and the first match takes the focus; otherwise the
  // search goes on to the model's panes.
  if (!pane_arg && terminal) {
    for (const layout::Node* block : w.layout.visible_blocks()) {
      const std::string* shows = model::terminal_address(*block);
      if (!shows || *shows != *terminal) continue;
      w.focused_block.reset();
      w.focused_pane = block->id;
      w.last_focus = w.model.focused_pane();
      const bool dialog_open = std::ranges::any_of(w.overlays, [](const Overlay& o) {
        return o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup;
      });
      // An open dialog or popup keeps the keyboard: the focused pane is recorded, but the UI focus
      // is not taken away from it.
      if (!dialog_open && w.ports.ui)
        if (auto target = w.pane_focus(block->id)) w.ports.ui->focus(*target);
      // This path changes focus without touching the model's structure, so it publishes and
      // redraws in place of a full sync.
      w.publish();
      if (w.ports.ui) w.ports.ui->redraw();
      return;
    }
  }
  std::optional<std::string> pane;
  if (pane_arg) pane = *pane_arg;
  else if (terminal) pane = w.model.pane_of(*terminal);
  if (!pane || !w.model.tab_of(*pane)) return w.fail("no such pane");
  w.focused_block.reset();
  w.model.focus_pane(*pane);
  // Focus now belongs to a pane of the model, so the layout block remembered by the path above is
  // let go.
  w.focused_pane.reset();
  w.focused_agent = w.model.address_of(*pane);
  // Drops a terminal that terminal.show put into this pane, so the pane goes back to its own.
  w.pane_terms.erase(*pane);
  w.sync();
}




void pane_close(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> pane;
  if (const std::string* given = structure_text(call, "pane")) pane = *given;
  else pane = structure_focused_pane(w);
  if (!pane) return w.fail("no pane to close");
  const model::Tab* tab = w.model.tab_of(*pane);
  if (!tab) return w.fail("no pane " + quote_value(*pane));
  // A pane marked as not closable is left open without an error. An unset closable does not match
  // false, so such a pane can be closed.
  if (const layout::Node* node = tab->root.find(*pane); node && node->closable == false) return;
  if (tab->root.panes().size() > 1) return pane_close_of_many(w, *pane);
  json::Value args = json::Value::object();
  // The pane's own tab is named, since it may differ from the active one that tab.close would
  // otherwise fall back to.
  args.set("id", tab->id);
  w.dispatch("tab.close", args, call.by_person);
}

void pane_restart(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> pane;
  if (const std::string* given = structure_text(call, "pane")) pane = *given;
  // No pane is passed on as none, with no fallback to the focused one here; restart_panes gives
  // that its meaning.
  structure_answer(w, w.restart_panes(std::move(pane)));
}

// ---- Terminals.

void terminal_show(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> pane;
  if (const std::string* given = structure_text(call, "pane")) pane = *given;
  else pane = structure_focused_pane(w);
  const std::string* terminal = structure_text(call, "terminal");
  if (pane) {
    if (terminal && structure_running(w, *terminal)) {
      // A terminal that has a pane of its own is focused there, and the asking pane returns to its
      // own content. One without a pane is lent to the asking pane through pane_terms, leaving the
      // model's tree unchanged.
      if (std::optional<std::string> own = w.model.pane_of(*terminal)) {
        w.pane_terms.erase(*pane);
        w.model.focus_pane(*own);
      } else {
        w.pane_terms.insert_or_assign(*pane, *terminal);
        w.model.focus_pane(*pane);
      }
    } else {
      // No terminal, or one that is not running, ends the loan.
      w.pane_terms.erase(*pane);
    }
    w.focused_pane.reset();
  }
  w.sync();
}

// Sets a label of a terminal in its core without waiting for the answer.
void structure_label(AppWindow& w, const std::string& address, std::string_view label, std::string value,
                     std::string warning) {
  // Without an executor or a core the label is silently not set.
  if (!w.ports.executor || !w.ports.core) return;
  json::Value labels = json::Value::object();
  labels.set(label, std::move(value));
  json::Value params = json::Value::object();
  params.set("terminal", address);
  params.set("labels", std::move(labels));
  // Shared by both callbacks: the background call stores its error text here, and the follow-up
  // reads it to decide whether to log.
  auto failure = std::make_shared<std::optional<std::string>>();
  w.ports.executor->background(
      [core = w.ports.core, params = std::move(params), failure]() mutable {
        if (auto answered = core->call_timeout("terminal.label", std::move(params), 10'000); !answered)
          *failure = answered.error().message();
      },
      [failure, warning = std::move(warning)] {
        if (*failure) MIRVO_WARN(kDispatchLog, "{}{}", warning, **failure);
      });
}

std::optional<std::string> structure_focused_address(const AppWindow& w) {
  if (!w.ports.ui) return std::nullopt;
  std::optional<std::string> key = w.focused_terminal(w.ports.ui->focused());
  if (!key) return std::nullopt;
  auto term = w.terms.find(*key);
  // The key from focused_terminal finds the entry in terms; the address inside it is what the core
  // and the model use.
  return term == w.terms.end() ? std::nullopt : std::optional<std::string>(term->second.address);
}

TerminalView* structure_focused_view(const AppWindow& w) {
  if (!w.ports.ui) return nullptr;
  std::optional<std::string> key = w.focused_terminal(w.ports.ui->focused());
  if (!key) return nullptr;
  auto term = w.terms.find(*key);
  // The pointer is borrowed from the entry in terms and may be null even when the entry exists, so
  // callers test it and do not keep it.
  return term == w.terms.end() ? nullptr : term->second.view.get();
}

void terminal_right_click(AppWindow& w, const CommandCall& call) {
  const std::string* to = structure_text(call, "to");
  // The target is checked before the terminal, so a wrong value is reported even when nothing is
  // focused.
  if (!to || (*to != "program" && *to != "menu"))
    return w.fail("terminal.right_click to is \"program\" or \"menu\", not " + quoted_option(to));
  std::optional<std::string> terminal;
  if (const std::string* given = structure_text(call, "terminal")) terminal = *given;
  else terminal = structure_focused_address(w);
  if (!terminal || !structure_running(w, *terminal)) return w.fail("no such running terminal");
  // A reply does not wait for the core: a label the core refuses shows up as a warning in the log,
  // not as a failed command.
  structure_label(w, *terminal, "mirvo.right-click", *to == "program" ? "program" : "", "right-click label: ");
  w.sync();
}

void terminal_pin(AppWindow& w, const CommandCall& call) {
  const std::optional<bool> pinned = flag_arg(call.args, "pinned");
  // A missing flag is refused rather than read as false, so a call without it cannot unpin by
  // accident.
  if (!pinned) return w.fail("terminal.pin pinned is true or false");
  const std::string terminal = structure_text_or(call, "terminal", "");
  if (!structure_running(w, terminal)) return w.fail("no running terminal " + quote_value(terminal));
  structure_label(w, terminal, "mirvo.pinned", *pinned ? "1" : "", "pin label: ");
  w.sync();
}


void terminal_clipboard(AppWindow& w, const CommandCall& call) {
  TerminalView* view = structure_focused_view(w);
  if (!view) return;
  // The selection is kept here, whereas AppWindow::key_command clears it after a successful copy.
  if (call.name == "terminal.copy") view->copy();
  else if (call.name == "terminal.paste") view->paste();
  else view->paste_image();
}

void terminal_search(AppWindow& w, const CommandCall&) {
  TerminalView* view = structure_focused_view(w);
  if (!view) return w.fail("no focused terminal to search");
  view->open_search();
}

// Names that share a handler are told apart inside it by call.name, often with a final else for
// the last one. A new name pointed at a shared handler would take that else branch unless it gets
// its own: tab_step, for example, treats whatever is not tab.next as prev.
constexpr CommandEntry structure_table[] = {
    {"space.new", space_new},
    {"space.close", space_close},
    {"space.rename", space_rename},
    {"space.move", space_move},
    {"space.select", space_select},
    {"space.next", space_step},
    {"space.prev", space_step},
    {"tab.new", tab_new},
    {"tab.close", tab_close},
    {"tab.rename", tab_rename},
    {"tab.move", tab_move},
    {"tab.select", tab_select},
    {"tab.next", tab_step},
    {"tab.prev", tab_step},
    {"tab.settle", tab_settle},
    {"tab.unsettle", tab_unsettle},
    {"pane.split", pane_split},
    {"pane.close", pane_close},
    {"pane.restart", pane_restart},
    {"pane.zoom", pane_zoom},
    {"pane.focus", pane_focus},
    {"pane.go", pane_go_or_swap},
    {"pane.swap", pane_go_or_swap},
    {"terminal.open", terminal_open},
    {"terminal.keep", terminal_keep},
    {"terminal.park", terminal_park},
    {"terminal.kill", terminal_kill_or_peek},
    {"terminal.peek", terminal_kill_or_peek},
    {"terminal.show", terminal_show},
    {"terminal.right_click", terminal_right_click},
    {"terminal.pin", terminal_pin},
    {"terminal.copy", terminal_clipboard},
    {"terminal.paste", terminal_clipboard},
    {"terminal.paste_image", terminal_clipboard},
    {"terminal.search", terminal_search},
    {"terminal.scroll", terminal_scroll},
    {"agent.focus", terminal_kill_or_peek},
    {"agent.next", agent_step},
    {"agent.prev", agent_step},
};

}  // namespace

// The first matching entry wins, and null means that the table does not have the name.
CommandHandler find_handler(std::span<const CommandEntry> entries, std::string_view name) {
  for (const CommandEntry& entry : entries)
    if (entry.name == name) return entry.handler;
  return nullptr;
}

CommandHandler structure_handler(std::string_view name) { return find_handler(structure_table, name); }

void AppWindow::dispatch(std::string_view name, const json::Value& args, bool by_person) {
  const model::Tab* active = model.active_tab();
  // The active tab's id is copied before the handler runs, so tab commands keep their target even
  // if the active tab changes during the work.
  CommandCall call{name, args, by_person, active ? std::optional<std::string>(active->id) : std::nullopt};
  CommandHandler handler = structure_handler(name);
  // The app handlers are asked second, so a name present in both places is handled by this file's
  // table.
  if (!handler) handler = app_handler(name);
  if (!handler) {
    MIRVO_WARN(kDispatchLog, "command {} is listed but not handled", quote_value(name));
    return;
  }
  handler(*this, call);
}

}  // namespace mirvo_app::window
