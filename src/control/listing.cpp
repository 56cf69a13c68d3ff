/*
 * Builds one JSON reply from two sources: the window's model and the core's records of running
 * terminals. The records are first turned round, from child-to-parent to parent-to-children, so
 * that the walk over spaces, tabs and layout nodes can look up a terminal's sub-agents without
 * scanning every record again. Both sources are only read, and details that are not known are
 * still set, as a default value or an empty array.
 */
#include "src/control/listing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace mirvo_app::control {

namespace {

namespace json = support::json;

// The sub-agents of each running terminal, sorted in byte order: one pass over the running ones.
using ListingChildren = model::TextMap<std::vector<std::string>>;

ListingChildren listing_children(const mirror_sync::Listed& running) {
  ListingChildren children;
  for (const auto& [child, record] : running) {
    const json::Value* parent = record.find("parent");
    // A record with no `parent`, or one that is not text, is left out here: it counts as nobody's
    // sub-agent.
    if (parent && parent->as_string()) children[*parent->as_string()].push_back(child);
  }
  // Makes the order independent of how `running` is iterated. Byte order is not numeric: "t10"
  // comes before "t2".
  for (auto& [parent, list] : children) std::sort(list.begin(), list.end());
  return children;
}

json::Value listing_terminal(const model::Model& model, const mirror_sync::Listed& running,
                             const ListingChildren& children, const std::string& address, const std::string& pane) {
  json::Value out = json::Value::object();
  out.set("terminal", address);
  out.set("pane", pane);
  const std::optional<model::Status> status = model.status(address);
  out.set("status", status ? json::Value(model::status_word(*status)) : json::Value());
  const auto agent = model.agents.find(address);
  out.set("app", agent != model.agents.end() && agent->second.app ? json::Value(*agent->second.app) : json::Value());
  const auto record = running.find(address);
  // Null both when the terminal has no running record and when its record has no `name`, so either
  // case gives the same default value below.
  const json::Value* name = record != running.end() ? record->second.find("name") : nullptr;
  out.set("name", name ? *name : json::Value());
  json::Value sub_agents = json::Value::array();
  // Children are reached only through a pane showing their parent; those whose parent has no pane
  // in the model appear under nobody.
  if (auto found = children.find(address); found != children.end())
    for (const std::string& child : found->second) sub_agents.push_back(child);
  out.set("sub_agents", std::move(sub_agents));
  return out;
}

}  // namespace

json::Value listing(const model::Model& model, const mirror_sync::Listed& running, std::string_view home) {
  const model::Space* selected = model.active_space();
  const ListingChildren children = listing_children(running);
  json::Value spaces = json::Value::array();
  for (const model::Space& space : model.spaces) {
    const model::Tab* shown = space.active_tab();
    json::Value tabs = json::Value::array();
    for (const model::Tab& tab : space.tabs) {
      json::Value terminals = json::Value::array();
      for (const layout::Node* node : tab.root.walk())
        if (const std::string* address = model::terminal_address(*node))
          terminals.push_back(listing_terminal(model, running, children, *address, node->id));
      json::Value t = json::Value::object();
      t.set("id", tab.id);
      t.set("name", model::Model::tab_name(space, tab));
      // Compares addresses, so `tab` must stay a reference into the model: a copy would never
      // equal `shown`. The same holds for `space` and `selected` below.
      t.set("active", &tab == shown);
      t.set("settled", tab.settled.has_value());
      t.set("terminals", std::move(terminals));
      tabs.push_back(std::move(t));
    }
    json::Value s = json::Value::object();
    s.set("id", space.id);
    s.set("name", model.space_name(space, home));
    s.set("folder", space.folder);
    s.set("machine", space.machine ? json::Value(*space.machine) : json::Value());
    s.set("active", &space == selected);
    s.set("tabs", std::move(tabs));
    spaces.push_back(std::move(s));
  }
  json::Value recent = json::Value::array();
  for (const model::Recent& r : model.recent) {
    json::Value entry = json::Value::object();
    // A space nobody named is listed by the name it went by: its folder's, "~" at home.
    model::Space closed;
    closed.folder = r.folder;
    entry.set("name", r.name.empty() ? model.space_name(closed, home) : r.name);
    entry.set("folder", r.folder);
    recent.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out.set("spaces", std::move(spaces));
  out.set("recent", std::move(recent));
  return out;
}

}  // namespace mirvo_app::control
