// Publishing the window's world to mods: the world slots rebuilt key by key, stored only when
// they changed, the copies that read a changed slot rendered again, and each terminal's "where"
// label written to the core.
#include "src/mods/app_dir.h"
#include "src/window/internal.h"
#include "src/window/window.h"
#include "support/log.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// Turns the live window model into JSON values, one per world key, and passes them to the world's
// store, which reports whether each one changed. A publish runs in a fixed order: find the
// keyboard focus, walk spaces, tabs and panes in one pass to fill three lists at once, build the
// focus object, store everything, then refresh the copies whose view reads a changed key. The
// terminal labels come last and have their own memory of what was sent, so they are compared
// separately from the world. Float hovering is kept by a counter per float, which lets a delayed
// leave find out that it has been overtaken.
constexpr const char* kPublishLog = "mirvo_app::window::publish";
// How long a float stays hovered after the pointer left it.
constexpr int64_t float_hover_delay_ms = 280;
// How far a terminal without a pane looks up its parents for a place.
constexpr int max_parent_steps = 32;

// Characters of a space's and of a tab's name in a "where" label (each at most 4 bytes): the
// label stays well inside the core's bound on label values.
constexpr size_t where_name_chars = 200;

// Adds a member the object does not have yet, without looking for an earlier one.
void add_new_member(json::Value& object, std::string_view key, json::Value value) {
  // The caller must pass a real object, since the result of as_object() is used unchecked, and
  // must give each key only once: a repeated key would end up in the object twice.
  object.as_object()->push_back(json::Member{std::string(key), std::move(value)});
}

// An absent text becomes JSON null rather than a missing member, so readers find the same keys on
// every entry.
json::Value optional_text(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

json::Value status_json(std::optional<model::Status> status) {
  return status ? json::Value(model::status_word(*status)) : json::Value();
}

const model::Tab* current_tab(const model::Space& space) { return space.active_tab(); }

// Empty both when the address has no folder entry and when the entry has no branch; callers
// publish null for either.
std::optional<std::string> branch_of(const model::Model& model, std::string_view address) {
  auto info = model.folders.find(address);
  if (info == model.folders.end()) return std::nullopt;
  return info->second.branch;
}

// The titles and records a pane object reads.
struct PaneFacts {
  // These are references to the window's own maps, so a PaneFacts must not outlive the call that
  // builds it.
  const std::map<std::string, Term>& terms;
  const model::TextMap<json::Value>& facts;
  const std::map<std::string, std::string>& folders;
};

// The title of a live view wins; an empty one falls through to the "title" of the terminal's
// record, and then to an empty string. The two maps have different keys: terms goes by pane id,
// facts by terminal address.
std::string pane_title(const PaneFacts& in, const std::string& pane_id, const std::string& address) {
  if (auto term = in.terms.find(pane_id); term != in.terms.end() && term->second.view) {
    std::string title = term->second.view->title();
    if (!title.empty()) return title;
  }
  if (auto record = in.facts.find(address); record != in.facts.end())
    if (const json::Value* title = record->second.find("title"); title && title->is_string()) return *title->as_string();
  return std::string();
}

json::Value folder_json(const std::map<std::string, std::string>& folders, std::string_view address) {
  auto it = folders.find(std::string(address));
  return it == folders.end() ? json::Value() : json::Value(it->second);
}

}  // namespace

void AppWindow::publish() {
  const std::string home = mods::home_dir();
  const PaneFacts in{terms, facts, folders};

  // Where the keyboard is: a terminal block of the layout, else the focused pane of the tab.
  const layout::Node* focused_block_node = nullptr;
  // focused_pane may hold the id of a layout block as well as that of a tab's pane, so the visible
  // blocks are searched for it. Only a block with a terminal address counts, which is what allows
  // the unchecked dereference in the focus object below.
  if (focused_pane)
    for (const layout::Node* block : layout.visible_blocks())
      if (block->id == *focused_pane && model::terminal_address(*block)) focused_block_node = block;
  std::optional<std::string> focused_pane_id;
  // Left empty when a layout block has the keyboard. An empty optional equals no pane id, so no
  // pane of a tab is then marked as focused.
  if (!focused_block_node)
    if (const model::Tab* tab = model.active_tab()) focused_pane_id = tab->focused_pane();
  const std::optional<std::string> agent = shown_agent();

  json::Value spaces = json::Value::array();
  json::Value panes = json::Value::array();
  json::Value agents = json::Value::array();
  size_t space_index = 0;
  for (const model::Space& space : model.spaces) {
    // Raised before use, so published positions count from 1; the tab index does the same.
    ++space_index;
    const std::string space_name = model.space_name(space, home);
    const bool space_active = model.active == space.id;
    json::Value tabs = json::Value::array();
    std::vector<std::string> space_addresses;
    size_t tab_index = 0;
    for (const model::Tab& tab : space.tabs) {
      ++tab_index;
      const std::vector<std::string> addresses = model::addresses(tab);
      // Collected across all tabs, because the space's own status is rolled up from every terminal
      // in it.
      space_addresses.insert(space_addresses.end(), addresses.begin(), addresses.end());
      std::optional<uint64_t> changed_at, working_since;
      for (const std::string& address : addresses) {
        auto record = model.agents.find(address);
        // A changed_at of 0 counts as no time known; letting it through would make working_since 0
        // for a working terminal.
        if (record == model.agents.end() || record->second.changed_at == 0) continue;
        const uint64_t at = record->second.changed_at;
        // The tab takes the latest change of any terminal but the earliest start among the working
        // ones. With working at 50, idle at 80 and working at 70, changed_at is 80 and
        // working_since is 50.
        if (!changed_at || at > *changed_at) changed_at = at;
        if (record->second.word == "working" && (!working_since || at < *working_since)) working_since = at;
      }
      const std::vector<const layout::Node*> leaves = tab.root.panes();
      const std::string tab_name = model::Model::tab_name(space, tab);

      json::Value t = json::Value::object();
      add_new_member(t, "id", tab.id);
      add_new_member(t, "index", static_cast<uint64_t>(tab_index));
      add_new_member(t, "name", tab_name);
      add_new_member(t, "named", !tab.name.empty());
      // This is the active tab within its own space, so tabs of spaces in the background can be
      // active too. The focused flag of a pane also asks for the space to be active.
      add_new_member(t, "active", space.active && *space.active == tab.id);
      add_new_member(t, "status", status_json(model.rollup(addresses)));
      add_new_member(t, "panes", static_cast<uint64_t>(leaves.size()));
      add_new_member(t, "zoomed", tab.zoomed.has_value());
      add_new_member(t, "settled", tab.settled.has_value());
      add_new_member(t, "settled_at", tab.settled ? json::Value(*tab.settled) : json::Value());
      add_new_member(t, "changed_at", changed_at ? json::Value(*changed_at) : json::Value());
      add_new_member(t, "working_since", working_since ? json::Value(*working_since) : json::Value());
      tabs.push_back(std::move(t));

      for (const layout::Node* leaf : leaves) {
        const bool focused = space_active && focused_pane_id == leaf->id;
        const bool zoomed = tab.zoomed == leaf->id;
        json::Value p = json::Value::object();
        add_new_member(p, "pane", leaf->id);
        // A leaf with a terminal gets the full set of members; any other leaf gets a null terminal
        // and its mod's name, so readers can tell the two apart by "terminal".
        if (const std::string* address = model::terminal_address(*leaf)) {
          const std::optional<model::Status> status = model.status(*address);
          auto record = model.agents.find(*address);
          const json::Value app = record == model.agents.end() ? json::Value() : optional_text(record->second.app);
          const std::string title = pane_title(in, leaf->id, *address);
          add_new_member(p, "terminal", *address);
          add_new_member(p, "tab", tab.id);
          add_new_member(p, "title", title);
          add_new_member(p, "cwd", folder_json(folders, *address));
          add_new_member(p, "branch", optional_text(branch_of(model, *address)));
          add_new_member(p, "status", status_json(status));
          add_new_member(p, "app", app);
          add_new_member(p, "program", program(*address));
          add_new_member(p, "focused", focused);
          add_new_member(p, "zoomed", zoomed);
          add_new_member(p, "movable", pane_movable(leaf->id));
          // Only a terminal with a status also goes into the agents list. A plain shell is still
          // published as a pane.
          if (status) {
            // Pinned means that the label is a non-empty string; a missing label, an empty one or
            // another JSON type reads as not pinned.
            bool pinned = false;
            if (auto fact = facts.find(*address); fact != facts.end())
              if (const json::Value* labels = fact->second.find("labels"))
                if (const json::Value* pin = labels->find("mirvo.pinned"))
                  pinned = pin->is_string() && !pin->as_string()->empty();
            json::Value a = json::Value::object();
            add_new_member(a, "address", *address);
            add_new_member(a, "pane", leaf->id);
            add_new_member(a, "space", space.id);
            add_new_member(a, "space_name", space_name);
            add_new_member(a, "tab", tab.id);
            add_new_member(a, "tab_index", static_cast<uint64_t>(tab_index));
            add_new_member(a, "tab_name", tab_name);
            add_new_member(a, "status", model::status_word(*status));
            add_new_member(a, "app", app);
            add_new_member(a, "program", program(*address));
            add_new_member(a, "title", title);
            add_new_member(a, "seq", record == model.agents.end() ? uint64_t(0) : record->second.seq);
            add_new_member(a, "pinned", pinned);
            add_new_member(a, "focused", focused);
            agents.push_back(std::move(a));
          }
        } else {
          const layout::ModCopy* mod = block_mod(*leaf);
          const std::string name = mod ? mod->name : std::string();
          add_new_member(p, "terminal", nullptr);
          add_new_member(p, "mod", name);
          add_new_member(p, "tab", tab.id);
          add_new_member(p, "title", name);
          add_new_member(p, "focused", focused);
          add_new_member(p, "zoomed", zoomed);
          add_new_member(p, "movable", pane_movable(leaf->id));
        }
        panes.push_back(std::move(p));
      }
    }

    std::optional<std::string> branch;
    // A space has no branch of its own: it shows that of the terminal in the focused pane of its
    // current tab, and null when that pane has no terminal.
    if (const model::Tab* shown = current_tab(space))
      if (auto pane = shown->focused_pane())
        if (auto address = model.address_of(*pane)) branch = branch_of(model, *address);

    json::Value s = json::Value::object();
    add_new_member(s, "id", space.id);
    add_new_member(s, "index", static_cast<uint64_t>(space_index));
    add_new_member(s, "name", space_name);
    add_new_member(s, "named", !space.name.empty());
    add_new_member(s, "folder", space.folder);
    add_new_member(s, "machine", optional_text(space.machine));
    add_new_member(s, "branch", optional_text(branch));
    add_new_member(s, "active", space_active);
    add_new_member(s, "status", status_json(model.rollup(space_addresses)));
    add_new_member(s, "tabs", std::move(tabs));
    spaces.push_back(std::move(s));
  }

  // The focus object.
  json::Value focused_json;
  const model::Space* space = model.active ? model.space(*model.active) : nullptr;
  // An active id that matches no space falls back to the first space, so the focus object can
  // still be filled.
  if (model.active && !space && !model.spaces.empty()) space = &model.spaces.front();
  if (const model::Tab* tab = space ? current_tab(*space) : nullptr) {
    const bool agent_block = first_visible_block(layout, block_shows_agent) != nullptr;
    // A focused layout block belongs to no tab's pane tree, so its pane is null while space and
    // tab still name what is on show. If neither branch applies, the whole focus object stays
    // null.
    if (focused_block_node) {
      const std::string& address = *model::terminal_address(*focused_block_node);
      focused_json = json::Value::object();
      add_new_member(focused_json, "space", space->id);
      add_new_member(focused_json, "tab", tab->id);
      add_new_member(focused_json, "pane", nullptr);
      add_new_member(focused_json, "terminal", address);
      add_new_member(focused_json, "shown", nullptr);
      add_new_member(focused_json, "agent", optional_text(agent));
      add_new_member(focused_json, "cwd", folder_json(folders, address));
    } else if (auto pane = tab->focused_pane()) {
      const std::optional<std::string> address = model.address_of(*pane);
      auto swap = pane_terms.find(*pane);
      // While a visible block shows the agent and there is one, the folder follows the agent's
      // terminal; otherwise it follows the pane's own terminal.
      const std::optional<std::string> cwd_of = agent_block && agent ? agent : address;
      focused_json = json::Value::object();
      add_new_member(focused_json, "space", space->id);
      add_new_member(focused_json, "tab", tab->id);
      add_new_member(focused_json, "terminal", optional_text(address));
      add_new_member(focused_json, "shown", swap == pane_terms.end() ? json::Value() : json::Value(swap->second));
      add_new_member(focused_json, "pane", *pane);
      add_new_member(focused_json, "agent", optional_text(agent));
      add_new_member(focused_json, "cwd", cwd_of ? folder_json(folders, *cwd_of) : json::Value());
    }
  }

  json::Value machines = json::Value::array();
  for (const auto& [name, slot] : documents) {
    json::Value m = json::Value::object();
    // The document with an empty name is the local one and is published with a null name.
    add_new_member(m, "name", name.empty() ? json::Value() : json::Value(name));
    // Loaded wins over everything else. A connected machine counts as loading only until its name
    // is in heard; after that, without a loaded document, it is unavailable.
    const char* word = slot.loaded                                  ? "ready"
                       : slot.connected && !heard.contains(name) ? "loading"
                                                                    : "unavailable";
    add_new_member(m, "layout", word);
    machines.push_back(std::move(m));
  }

  json::Value layout_json = layout.serialize();
  mods::World& world = *ports.world;
  bool any = false;
  // The |= matters: it runs every store even after one has reported a change. A short-circuiting
  // || would skip the remaining keys and leave them stale.
  any |= world.store_counted("machines", std::move(machines));
  any |= world.store_counted("spaces", std::move(spaces));
  any |= world.store_counted("agents", std::move(agents));
  any |= world.store_counted("panes", std::move(panes));
  any |= world.store_counted("focused", std::move(focused_json));
  any |= world.store_counted("floats", float_placements());
  any |= world.store_counted("layout", std::move(layout_json));

  // A change to one key does not refresh everything: each copy is asked for by its view, and those
  // that read none of the changed keys are left alone.
  if (any && ports.runtime && !copies.empty())
    for (const auto& [key, copy] : copies)
      if (copy.view && world.changed(*copy.view)) ports.runtime->refresh(*copy.view);
  // Runs even when no world key changed, since labels also depend on the parent links in facts,
  // which are not stored above as such.
  write_where();
}

// Works out a place for every terminal first, then sends only the labels that differ from those
// noted in where_labels.
void AppWindow::write_where() {
  const std::string home = mods::home_dir();
  std::map<std::string, std::string> where;
  for (const model::Space& space : model.spaces) {
    // Long names are cut short: the core keeps label values of a few KiB only.
    const std::string space_name = support::text::excerpt(model.space_name(space, home), where_name_chars);
    size_t index = 0;
    for (const model::Tab& tab : space.tabs) {
      ++index;
      // An unnamed tab goes by its position: the second tab of a space "api" gives "api / 2".
      // Moving such a tab therefore changes the label of its terminals.
      const std::string text =
          space_name + " / " + (tab.name.empty() ? std::to_string(index) : support::text::excerpt(tab.name, where_name_chars));
      for (const layout::Node* node : tab.root.walk())
        if (const std::string* address = model::terminal_address(*node)) where[*address] = text;
    }
  }
  // Terminals without a pane take the place of their nearest ancestor that has one.
  std::map<std::string, std::string> inherited;
  // Results go into a separate map so that the lookups in where find only terminals with a pane of
  // their own.
  for (const auto& [address, record] : facts) {
    if (where.contains(address)) continue;
    const json::Value* at = &record;
    // The bound also ends the walk if parent records form a loop. Example: C has parent B, which
    // has no pane, and B has parent A, which has one. Step 0 misses B and moves to its record,
    // step 1 finds A, and C takes A's label.
    for (int step = 0; step < max_parent_steps; ++step) {
      const json::Value* parent = at->find("parent");
      if (!parent || !parent->is_string()) break;
      if (auto found = where.find(*parent->as_string()); found != where.end()) {
        inherited[address] = found->second;
        break;
      }
      auto next = facts.find(*parent->as_string());
      if (next == facts.end()) break;
      at = &next->second;
    }
  }
  where.merge(inherited);
  // Forgetting terminals that have no record any more keeps the map from growing, and a terminal
  // that comes back under the same address gets its label sent again.
  std::erase_if(where_labels, [&](const auto& entry) { return !facts.contains(entry.first); });

  for (auto& [address, text] : where) {
    // A pane can name a terminal that has no record yet. It is skipped without being noted, so a
    // later publish can still send its label.
    if (!facts.contains(address)) continue;
    if (auto known = where_labels.find(address); known != where_labels.end() && known->second == text) continue;
    // Noted before the call is made, so that another publish during the call does not send the
    // same label twice; a failure is handed to where_failed.
    where_labels[address] = text;
    if (!ports.executor || !ports.core) continue;
    json::Value labels = json::Value::object();
    labels.set("where", text);
    json::Value params = json::Value::object();
    params.set("terminal", address);
    params.set("labels", std::move(labels));
    // Shared by the background call and the completion that follows it; it stays empty on success,
    // so only an error reaches the second step.
    auto result = std::make_shared<std::optional<support::Error>>();
    ports.executor->background(
        [core = ports.core, params = std::move(params), result]() mutable {
          auto answer = core->call_timeout("terminal.label", std::move(params), 10'000);
          if (!answer) *result = std::move(answer.error());
        },
        [weak = weak(), address = address, text = text, result] {
          // Nothing is left to do on success, as the label was noted before sending.
          if (!*result) return;
          MIRVO_WARN(kPublishLog, "where label for {}: {}", address, (*result)->message());
          // The window may have gone while the call ran, hence the weak pointer. The text goes
          // along with the address because a newer label may have been noted in the meantime.
          if (auto self = weak.lock()) self->where_failed(address, text);
        });
  }
}

void AppWindow::float_entered(const std::string& float_id) {
  // Raising the counter is what cancels a pending leave: its timer will no longer find the mark it
  // was started with.
  ++float_hover[float_id];
  hovered_floats.insert(float_id);
}

void AppWindow::float_left(const std::string& float_id) {
  // The float stays in hovered_floats for now; only the timer takes it out, so a pointer that
  // briefly crosses a gap does not end the hover.
  const uint64_t mark = ++float_hover[float_id];
  if (!ports.executor) return;
  ports.executor->after(float_hover_delay_ms, [weak = weak(), float_id, mark] {
    auto self = weak.lock();
    if (!self) return;
    auto counter = self->float_hover.find(float_id);
    // Example: leaving sets the counter to 5 and starts a timer with mark 5; coming back raises it
    // to 6, so the timer finds 6 and returns. A second leave likewise replaces the first, and the
    // delay counts from the last one.
    if (counter == self->float_hover.end() || counter->second != mark) return;
    // If the float was already removed, nothing has changed, so there is no publish and no redraw.
    if (!self->hovered_floats.erase(float_id)) return;
    self->publish_floats();
    self->redraw();
  });
}

}  // namespace mirvo_app::window
