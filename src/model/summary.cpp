/*
 * Turns the model into JSON records by reading it, without changing it. The list of spaces is
 * built one space at a time, and each space builds the records of its tabs, passing down its
 * resolved active tab so that they agree on which one is active. Statuses come from the model's
 * rollup over terminal addresses: a tab passes its own, a space those of all its tabs. The small
 * helpers turn a missing value into an empty Value, so a record sets the same keys whether or not
 * the value is known.
 */
#include "src/model/summary.h"

#include <algorithm>

namespace mirvo_app::model {

namespace {

using support::json::Value;

Value summary_text(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }
Value summary_number(std::optional<uint64_t> n) { return n ? Value(static_cast<unsigned long long>(*n)) : Value(); }
Value summary_status(std::optional<Status> s) { return s ? Value(status_word(*s)) : Value(); }

// The branch of the working folder of the terminal in focus of the space's active tab.
Value summary_branch(const Model& model, const Space& space) {
  const Tab* tab = space.active_tab();
  if (!tab) return Value();
  std::optional<std::string> pane = tab->focused_pane();
  if (!pane) return Value();
  // Has no value when the focused node is not a terminal, for example a mod's pane; the branch is
  // then empty.
  std::optional<std::string> address = model.address_of(*pane);
  if (!address) return Value();
  auto info = model.folders.find(std::string_view(*address));
  return info == model.folders.end() ? Value() : summary_text(info->second.branch);
}

}  // namespace

Value tab_summary(const Model& model, const Space& space, const Tab& tab, size_t index,
                  std::optional<std::string_view> active_tab) {
  const std::vector<std::string> terminals = addresses(tab);
  std::optional<uint64_t> changed_at, working_since;
  for (const std::string& address : terminals) {
    auto found = model.agents.find(std::string_view(address));
    // A changed_at of 0 counts as unknown. Let through, it would pull working_since down to 0.
    if (found == model.agents.end() || found->second.changed_at == 0) continue;
    const Agent& agent = found->second;
    // The latest change of any agent wins here, but the earliest among working ones below. Agents
    // working since 100 and 300 and an idle one changed at 500 give changed_at 500 and
    // working_since 100.
    changed_at = std::max(changed_at.value_or(0), agent.changed_at);
    if (agent.word == "working") working_since = std::min(working_since.value_or(UINT64_MAX), agent.changed_at);
  }

  Value out = Value::object();
  out.set("id", tab.id);
  out.set("index", static_cast<unsigned long long>(index));
  out.set("name", Model::tab_name(space, tab));
  out.set("named", !tab.name.empty());
  out.set("active", active_tab && *active_tab == tab.id);
  out.set("status", summary_status(model.rollup(terminals)));
  out.set("panes", static_cast<unsigned long long>(tab.root.panes().size()));
  out.set("zoomed", tab.zoomed.has_value());
  out.set("settled", tab.settled.has_value());
  out.set("settled_at", summary_number(tab.settled));
  out.set("changed_at", summary_number(changed_at));
  out.set("working_since", summary_number(working_since));
  return out;
}

Value space_summary(const Model& model, const Space& space, size_t index, std::string_view home) {
  std::vector<std::string> terminals;
  // The temporary vector lives until the inner loop ends, so its strings can be moved out instead
  // of copied.
  for (const Tab& t : space.tabs)
    for (std::string& a : addresses(t)) terminals.push_back(std::move(a));

  const Tab* active_tab = space.active_tab();
  std::optional<std::string_view> active_id;
  // A view of the tab's own id, valid while the space is unchanged.
  if (active_tab) active_id = active_tab->id;
  Value tabs = Value::array();
  for (size_t i = 0; i < space.tabs.size(); ++i)
    tabs.push_back(tab_summary(model, space, space.tabs[i], i + 1, active_id));

  Value out = Value::object();
  out.set("id", space.id);
  out.set("index", static_cast<unsigned long long>(index));
  out.set("name", model.space_name(space, home));
  out.set("named", !space.name.empty());
  out.set("folder", space.folder);
  out.set("machine", summary_text(space.machine));
  out.set("branch", summary_branch(model, space));
  // An unset model.active equals no id, so it marks no space as active.
  out.set("active", model.active == space.id);
  out.set("status", summary_status(model.rollup(terminals)));
  out.set("tabs", std::move(tabs));
  return out;
}

Value space_summaries(const Model& model, std::string_view home) {
  Value out = Value::array();
  for (size_t i = 0; i < model.spaces.size(); ++i) out.push_back(space_summary(model, model.spaces[i], i + 1, home));
  return out;
}

}  // namespace mirvo_app::model
