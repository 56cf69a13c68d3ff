// Agent attention: after each batch of core events the window records every terminal's status
// word, turn and seen marker, raises alerts with sound and notification, checks for panes whose
// terminal vanished and for terminals to adopt, and keeps its views attached. Also the small
// agent queries: names, the root agent, the order of agents and the shown agent.
#include <algorithm>
#include <charconv>

#include "src/mirror/mirror.h"
#include "src/mods/agent_order.h"
#include "src/mrc/core.h"
#include "src/settings/effective.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// Each terminal.get gets this limit of its own, in milliseconds; the calls run in turn, so a check
// of three panes may wait up to 30 seconds.
constexpr int64_t closed_check_call_ms = 10'000;
// How far `root_agent` follows parents; chains longer than this are cut.
constexpr int root_agent_steps = 32;

// A "mirvo.seen" label: an unsigned decimal number, optionally with a leading plus sign.
std::optional<uint64_t> seen_label(const json::Value& record) {
  const std::string* text = string_member(record.find("labels"), "mirvo.seen");
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // A digit must follow the optional plus: "+12" goes on as "12", while "", "+", "++1" and "-1"
  // count as no label.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so "12a" is refused because `end`
  // falls short; a number beyond 64 bits is refused through `error`.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Puts a missing text and an empty one on the same footing. Parking a terminal writes empty
// labels, so an empty "mirvo.space" has to read as no placement.
const std::string* nonempty(const std::string* text) { return text && !text->empty() ? text : nullptr; }

// An alert found while the records are gone through, held back until every word and turn is in the
// model. `seen` later drops the notice but not the sound.
struct PendingAlert {
  std::string address;
  model::Alert kind;
  bool seen;
};

}  // namespace

// The match is exact and case-sensitive; a program without an entry is shown under its own name,
// so "codex" gives "Codex" and "vim" stays "vim".
std::string agent_name(std::string_view program) {
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"pi", "Pi"},         {"pig", "PiG"},          {"amp", "Amp"},
      {"grok", "Grok"},     {"codex", "Codex"},      {"claude", "Claude Code"},
      {"claude-code", "Claude Code"}, {"cursor", "Cursor"}, {"cursor-agent", "Cursor"},
      {"opencode", "OpenCode"}, {"dsh-tui", "DeepSeek Harness"},
  };
  for (const auto& [name, shown] : names)
    if (name == program) return std::string(shown);
  return std::string(program);
}

// Pane checks and adoption stop once the app is quitting; statuses, alerts and views are still
// tended.
void AppWindow::tend_terminals(bool list_changed) {
  if (!quitting().load()) {
    // Panes whose terminal the core no longer lists: asked about one after the other.
    if (auto candidates = closed_candidates(); !candidates.empty() && !closed_check_running && ports.core &&
                                               ports.executor) {
      // Set before the job is queued, so that batches arriving during the check do not start a
      // second one.
      closed_check_running = true;
      auto closed = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
      auto unknown = std::make_shared<std::set<std::string>>();
      ports.executor->background(
          [core = ports.core, candidates = std::move(candidates), closed, unknown] {
            for (const auto& candidate : candidates) {
              json::Value params = json::Value::object();
              params.set("terminal", candidate.second);
              auto answer = core->call_timeout("terminal.get", std::move(params), closed_check_call_ms);
              // An answer that does not say the terminal ended, whatever else it reports, leaves
              // its pane out of the closed list.
              if (!mrc::says_ended(answer)) continue;
              closed->push_back(candidate);
              if (mrc::says_unknown(answer)) unknown->insert(candidate.second);
            }
          },
          [weak = weak(), closed, unknown, started = generation] {
            // The generation from the start of the check goes along with the result, because more
            // batches may have come in while the core was being asked.
            if (auto self = weak.lock()) self->apply_closed_check(*closed, started, *unknown);
          });
    }
    // Terminals whose labels place them here but that no pane shows.
    std::set<std::string_view> in_panes;
    // The set holds views into the model's own strings, so it may be read only until the model
    // changes; the last use is in the loop that fills `adoptable`.
    for (const model::Space& space : model.spaces)
      for (const model::Tab& tab : space.tabs)
        for (const layout::Node* node : tab.root.walk())
          if (const std::string* address = model::terminal_address(*node)) in_panes.insert(*address);
    std::vector<std::string> adoptable;
    for (const auto& [address, record] : facts) {
      // During a keep or park the labels in the core and the model may disagree, and a killed
      // terminal may still be listed; adopting either would bring back a pane nobody asked for.
      if (changing.contains(address) || killed.contains(address) || in_panes.contains(address)) continue;
      const std::optional<std::string> machine = address_machine(address);
      auto slot = documents.find(machine.value_or(""));
      // The space a label names can be judged only once that machine's document is loaded. The
      // local machine has the key ""; a terminal passed over here is looked at again on the next
      // call.
      if (slot == documents.end() || !slot->second.loaded) continue;
      if (nonempty(string_member(record.find("labels"), "mirvo.space"))) adoptable.push_back(address);
    }
    // Sorting makes the order of adoption depend on the addresses alone, not on how `facts` is
    // stored.
    std::ranges::sort(adoptable);
    for (const std::string& address : adoptable) {
      // The unchecked lookups here and below hold because each address was just taken from `facts`
      // with a nonempty space label; start_adoption must not remove such records.
      const json::Value* labels = facts.find(address)->second.find("labels");
      const std::optional<std::string> machine = address_machine(address);
      std::optional<std::string> tab;
      if (const std::string* label = nonempty(string_member(labels, "mirvo.tab"))) tab = mirror::qualify(*label, machine);
      start_adoption(address, mirror::qualify(*string_member(labels, "mirvo.space"), machine), std::move(tab));
    }
  }

  const std::vector<std::string> visible_now = visible_addresses();
  const std::set<std::string_view> shown(visible_now.begin(), visible_now.end());
  std::vector<const std::pair<const std::string, json::Value>*> records;
  records.reserve(facts.size());
  for (const auto& entry : facts) records.push_back(&entry);
  // These are pointers into `facts`, sorted by address for a steady order of alerts; `facts` must
  // stay unchanged while they are in use.
  std::ranges::sort(records, {}, [](const auto* entry) -> const std::string& { return entry->first; });

  bool changed = false;
  std::vector<PendingAlert> alerts;
  for (const auto* entry : records) {
    const std::string& address = entry->first;
    const json::Value& record = entry->second;
    std::optional<std::string> word;
    if (const std::string* status = string_member(&record, "status")) word = *status;
    std::optional<std::string> app;
    if (const std::string* name = nonempty(string_member(record.find("report"), "app"))) app = *name;
    const bool seen_now = active && shown.contains(address);
    auto agent = model.agents.find(address);
    // Read before set_word replaces it, as the alert is decided from the step between the old word
    // and the new one.
    const std::optional<std::string> previous = agent == model.agents.end() ? std::nullopt : agent->second.word;
    const bool has_parent = nonempty(string_member(&record, "parent")) != nullptr;
    // An unchanged word never deserves an alert: most records of most batches.
    if (word != previous)
      if (const model::Alert kind = model.alert_for(address, has_parent, previous, word, seen_now);
          kind != model::Alert::None)
        alerts.push_back({address, kind, seen_now});
    // `|=` rather than `||`: the call must run for each record, even when an earlier one already
    // changed something.
    changed |= model.set_word(address, std::move(word), std::move(app), seen_now);

    const json::Value* turn_member = record.find("turn");
    // A missing turn, or one that is no unsigned number, counts as 0.
    const uint64_t turn = turn_member ? turn_member->as_u64().value_or(0) : 0;
    const std::optional<uint64_t> label = seen_label(record);
    auto local = seen_writes.find(address);
    std::optional<uint64_t> seen_marker = label;
    // The higher marker wins, so a label that lags behind this window's own write cannot take it
    // back: label 5 with local 7 gives 7, label 9 with local 7 gives 9.
    if (local != seen_writes.end() && (!label || local->second >= *label)) seen_marker = local->second;
    changed |= model.set_turn(address, turn, seen_marker);
  }
  std::erase_if(seen_writes, [&](const auto& entry) { return !facts.contains(entry.first); });
  // An inactive window passes no addresses, by the same rule as `seen_now`: being on screen counts
  // as seen only while the window is active.
  changed |= share_seen(active ? visible_now : std::vector<std::string>());

  // On the first pass there are no earlier words to compare with, so its alerts are dropped;
  // otherwise states that existed before the window opened would ring.
  if (tended_once) {
    const bool sounds = settings::get() ? settings::get()->sounds.enabled : true;
    for (const PendingAlert& alert : alerts) {
      const bool needs_you = alert.kind == model::Alert::Blocked;
      if (sounds && ports.hooks.play) ports.hooks.play(needs_you ? "blocked" : "done");
      // A sub-agent may have no pane of its own, so the tab is found through the topmost known
      // parent.
      const std::optional<std::string> pane = model.pane_of(root_agent(alert.address));
      const model::Tab* tab = pane ? model.tab_of(*pane) : nullptr;
      // Done before the `seen` test, so an alert in plain view also unsettles its tab. Saving and
      // publishing follow only if unsettle reports a change.
      if (tab && tab->settled && model.unsettle(tab->id)) {
        save();
        publish();
      }
      // The sound has played by now; a person already looking at the terminal needs no notice as
      // well.
      if (alert.seen) continue;
      auto record = facts.find(alert.address);
      std::string name = "An agent";
      auto agent = model.agents.find(alert.address);
      if (const std::string* own = record == facts.end() ? nullptr : nonempty(string_member(&record->second, "name")))
        name = *own;
      else if (agent != model.agents.end() && agent->second.app) name = agent_name(*agent->second.app);
      json::Value body;
      if (const model::Space* space = tab ? model.space_of(tab->id) : nullptr)
        body = json::Value(model.space_name(*space, home()) + " / " + model::Model::tab_name(*space, *tab));
      json::Value request = toast_request(name + (needs_you ? " needs you" : " finished"), std::move(body),
                                          needs_you ? "error" : "info");
      json::Value args = json::Value::object();
      // The notice leads to the agent that raised the alert, not to the root agent whose tab is
      // named in the body.
      args.set("terminal", alert.address);
      json::Value action = json::Value::object();
      action.set("name", "agent.focus");
      action.set("args", std::move(args));
      request.find("notification")->set("action", std::move(action));
      open_overlay(fresh_overlay_id(), request);
    }
  }

  track_folders();
  for (auto& [key, term] : terms) {
    if (!term.view) continue;
    auto record = facts.find(term.address);
    if (record == facts.end()) continue;
    const json::Value* pid = record->second.find("pid");
    // A view that lost its terminal is attached again only if the record has a numeric pid.
    if (pid && pid->as_u64() && (term.view->lost() || term.view->end_reason())) term.view->reattach();
    tell_term(*term.view, term.address);
  }

  tended_once = true;
  // A changed word, turn or seen marker needs a full sync; a change in the list alone is only
  // published.
  if (changed) sync();
  else if (list_changed) publish();
}

// Climbs while the parent is itself in `facts`, and returns the last address reached, which is the
// given one if it has no known parent. The step limit also ends loops: two agents naming each
// other stop after 32 steps.
std::string AppWindow::root_agent(std::string_view address) const {
  std::string at(address);
  for (int step = 0; step < root_agent_steps; ++step) {
    auto record = facts.find(at);
    const std::string* parent = record == facts.end() ? nullptr : string_member(&record->second, "parent");
    if (!parent || !facts.contains(*parent)) break;
    at = *parent;
  }
  return at;
}

// Collects terminals with a status in the order of spaces, tabs and panes, then lets
// mods::agent_order decide the final order.
std::vector<std::string> AppWindow::agent_order() const {
  std::vector<std::string> agents;
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const std::string& address : model::addresses(tab))
        if (model.status(address)) agents.push_back(address);
  return mods::agent_order(agents);
}

// Tries the explicitly focused agent while the core still lists it, then the agent in the active
// tab's focused pane, then the first in agent_order; empty if there is none.
std::optional<std::string> AppWindow::shown_agent() const {
  if (focused_agent && facts.contains(*focused_agent)) return focused_agent;
  if (const model::Tab* tab = model.active_tab())
    if (auto pane = tab->focused_pane())
      if (auto address = model.address_of(*pane); address && model.status(*address)) return address;
  std::vector<std::string> order = agent_order();
  if (order.empty()) return std::nullopt;
  return std::move(order.front());
}

// An agent without a pane can be focused too: the model's focus then stays where it was, and
// `focused_agent` alone makes shown_agent return it.
void AppWindow::focus_agent(std::string_view address) {
  if (auto pane = model.pane_of(address)) model.focus_pane(*pane);
  focused_pane.reset();
  focused_agent = std::string(address);
}

// The view in the agent's own pane comes before the one stored under `key`. `terms` keeps
// ownership, so the pointer is good only while that entry lives; null means neither has a view.
TerminalView* AppWindow::agent_view(std::string_view key, std::string_view address) const {
  if (auto pane = model.pane_of(address))
    if (auto term = terms.find(*pane); term != terms.end() && term->second.view) return term->second.view.get();
  if (auto term = terms.find(std::string(key)); term != terms.end() && term->second.view) return term->second.view.get();
  return nullptr;
}

}  // namespace mirvo_app::window
