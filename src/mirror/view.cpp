// The per-screen view: captured from the model, applied back to it, and kept in view.json.
#include <algorithm>
#include <array>

#include "src/mirror/mirror.h"
#include "src/mirror_sync/mirror_sync.h"
#include "src/persist/state_file.h"
#include "support/log.h"

namespace mirvo_app::mirror {

namespace {

using support::json::Value;
using layout::ReadError;
using layout::ReadResult;

// Whether a qualified key names something of the machine: for a named machine the text before
// the key's first "/" is its name; the local machine's keys have no "/".
bool view_key_of(std::string_view key, std::optional<std::string_view> machine) {
  const size_t slash = key.find('/');
  if (!machine) return slash == std::string_view::npos;
  return slash != std::string_view::npos && key.substr(0, slash) == *machine;
}

bool view_tab_has(const model::Space& space, std::string_view tab_id) {
  return std::any_of(space.tabs.begin(), space.tabs.end(), [&](const model::Tab& t) { return t.id == tab_id; });
}

// Drops an id that names nothing in the tree, so that a stored focus or zoom cannot outlive its
// pane.
std::optional<std::string> view_if_in_tree(const std::optional<std::string>& id, const layout::Node& root) {
  return id && root.find(*id) ? id : std::nullopt;
}

// ---- Reading. Records are objects; a member given twice rejects the whole view; of a map's
// repeated keys the last counts.

ReadResult<std::optional<std::string>> view_read_optional_text(const Value& v) {
  // A null is a valid "none" here, the form view_optional_text writes; view_read_text refuses it.
  if (v.is_null()) return std::optional<std::string>();
  if (const std::string* s = v.as_string()) return std::optional<std::string>(*s);
  return std::unexpected(support::json::invalid_type(v, "a string"));
}

ReadResult<std::string> view_read_text(const Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  return std::unexpected(support::json::invalid_type(v, "a string"));
}

// The members of a record by name; a repeated one or a missing required one is a failure.
// Unknown members are passed over.
template <size_t N>
ReadResult<std::array<const Value*, N>> view_members(const Value& v, std::string_view record,
                                                     const std::array<std::string_view, N>& names,
                                                     const std::array<bool, N>& required) {
  // The pointers handed back lead into `v`, so it has to outlive them. They follow the order of
  // `names`, which callers rely on when they pick members by index.
  const Value::Object* members = v.as_object();
  if (!members) return std::unexpected(support::json::invalid_type(v, "struct " + std::string(record)));
  std::array<const Value*, N> found{};
  for (const support::json::Member& m : *members)
    for (size_t i = 0; i < N; ++i)
      if (m.key == names[i]) {
        // A filled slot doubles as the mark of a member already met. That works for null values
        // too, since the address of a null value is not a null pointer.
        if (found[i]) return std::unexpected(support::json::duplicate_field(m));
        found[i] = &m.value;
      }
  // Required means present, not non-null: `"spaces": null` passes this test and is refused later
  // by view_read_map.
  for (size_t i = 0; i < N; ++i)
    if (required[i] && !found[i]) return std::unexpected(support::json::missing_field(v, names[i]));
  return found;
}

template <class T, class Read>
ReadResult<std::map<std::string, T>> view_read_map(const Value& v, Read&& read) {
  const Value::Object* members = v.as_object();
  if (!members) return std::unexpected(support::json::invalid_type(v, "a map"));
  std::map<std::string, T> out;
  for (const support::json::Member& m : *members) {
    ReadResult<T> item = read(m.value);
    if (!item) return std::unexpected(std::move(item.error()));
    out.insert_or_assign(m.key, std::move(*item));
  }
  return out;
}

template <class T, class Read>
ReadResult<std::vector<T>> view_read_list(const Value& v, Read&& read) {
  const Value::Array* items = v.as_array();
  if (!items) return std::unexpected(support::json::invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(items->size());
  for (const Value& item : *items) {
    ReadResult<T> r = read(item);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// An optional text member into its field; an absent member leaves the field as it is.
std::optional<ReadError> view_take_text(const Value* member, std::optional<std::string>& out) {
  // view_members leaves a null pointer for an optional member that was not given.
  if (!member) return std::nullopt;
  auto text = view_read_optional_text(*member);
  if (!text) return std::move(text.error());
  out = std::move(*text);
  return std::nullopt;
}

ReadResult<TabView> view_read_tab(const Value& v) {
  auto m = view_members<4>(v, "TabView", {"focused", "before", "zoomed", "settled"}, {false, true, false, false});
  if (!m) return std::unexpected(std::move(m.error()));
  const auto& [focused, before, zoomed, settled] = *m;
  TabView out;
  if (auto e = view_take_text(focused, out.focused)) return std::unexpected(std::move(*e));
  if (auto e = view_take_text(zoomed, out.zoomed)) return std::unexpected(std::move(*e));
  // `before` can be dereferenced without a test because it is marked as required above; the other
  // three may be null pointers.
  auto history = view_read_list<std::string>(*before, view_read_text);
  if (!history) return std::unexpected(std::move(history.error()));
  out.before = std::move(*history);
  // The model keeps the 32 latest former foci (the latest last); a longer list was not written
  // by it, and only its latest entries can matter.
  if (out.before.size() > model::history_limit)
    out.before.erase(out.before.begin(), out.before.end() - static_cast<ptrdiff_t>(model::history_limit));
  // Absent and null both mean not settled. Anything else has to be readable as an unsigned 64-bit
  // number, or the tab, and with it the whole view, is refused.
  if (settled && !settled->is_null()) {
    std::optional<uint64_t> ms = settled->as_u64();
    if (!ms) return std::unexpected(support::json::invalid_type(*settled, "u64"));
    out.settled = *ms;
  }
  return out;
}

ReadResult<Seen> view_read_seen(const Value& v) {
  auto m = view_members<2>(v, "Seen", {"word", "seen"}, {false, true});
  if (!m) return std::unexpected(std::move(m.error()));
  Seen out;
  if (auto e = view_take_text((*m)[0], out.word)) return std::unexpected(std::move(*e));
  std::optional<bool> seen = (*m)[1]->as_bool();
  if (!seen) return std::unexpected(support::json::invalid_type(*(*m)[1], "a boolean"));
  out.seen = *seen;
  return out;
}

ReadResult<model::Recent> view_read_recent(const Value& v) {
  auto m = view_members<2>(v, "Recent", {"name", "folder"}, {true, true});
  if (!m) return std::unexpected(std::move(m.error()));
  auto name = view_read_text(*(*m)[0]);
  if (!name) return std::unexpected(std::move(name.error()));
  auto folder = view_read_text(*(*m)[1]);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return model::Recent{std::move(*name), std::move(*folder)};
}

Value view_optional_text(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Between the model and the view

View View::capture(const model::Model& model) {
  // Keys are the model's own ids, so entries of several machines share one map without clashing.
  // `ended` is not filled here and comes back empty.
  View out;
  out.active = model.active;
  for (const model::Space& space : model.spaces) {
    out.spaces.insert_or_assign(space.id, space.active);
    for (const model::Tab& tab : space.tabs)
      out.tabs.insert_or_assign(tab.id, TabView{tab.focused, tab.before, tab.zoomed, tab.settled});
  }
  out.recent = model.recent;
  for (const auto& [address, agent] : model.agents) out.attention.insert_or_assign(address, Seen{agent.word, agent.seen});
  return out;
}

void View::apply(model::Model& model) const {
  for (model::Space& space : model.spaces) {
    // The stored tab is taken only if it is still in this very space. Otherwise, and also when the
    // view has no entry for the space, the first tab becomes active in place of whatever was set
    // before, so a partial view resets the spaces it leaves out.
    auto chosen = spaces.find(space.id);
    if (chosen != spaces.end() && chosen->second && view_tab_has(space, *chosen->second))
      space.active = chosen->second;
    else
      space.active = space.tabs.empty() ? std::nullopt : std::optional<std::string>(space.tabs.front().id);

    for (model::Tab& tab : space.tabs) {
      // A tab the view does not know keeps its present focus, zoom and history, unlike the active
      // tab of a space above.
      if (auto stored = tabs.find(tab.id); stored != tabs.end()) {
        const TabView& view = stored->second;
        tab.focused = view_if_in_tree(view.focused, tab.root);
        tab.zoomed = view_if_in_tree(view.zoomed, tab.root);
        tab.before.clear();
        // Former foci whose node is gone are left out; the rest keep their order, the latest last.
        for (const std::string& id : view.before)
          if (tab.root.find(id)) tab.before.push_back(id);
        tab.settled = view.settled;
      }
      // Runs for stored and unknown tabs alike. Afterwards the focus names a node of the tree, or
      // is none when the tree has no panes. A new tab that arrived with a document gets its first
      // pane this way.
      if (!tab.focused || !tab.root.find(*tab.focused)) {
        const std::vector<const layout::Node*> panes = tab.root.panes();
        tab.focused = panes.empty() ? std::nullopt : std::optional<std::string>(panes.front()->id);
      }
    }
  }

  // The same rule one level up: the stored space if the model still has it, else the first one,
  // else none.
  if (active && model.space(*active))
    model.active = active;
  else
    model.active = model.spaces.empty() ? std::nullopt : std::optional<std::string>(model.spaces.front().id);

  model.recent = recent;

  // Only missing records are added; an agent already in the model keeps its word and flag.
  // apply_machine depends on this and sets the flags itself afterwards.
  for (const auto& [address, seen] : attention)
    if (model.agents.find(std::string_view(address)) == model.agents.end()) {
      model::Agent agent;
      agent.word = seen.word;
      agent.seen = seen.seen;
      model.agents.emplace(address, std::move(agent));
    }
}

void View::apply_machine(const View& stored, model::Model& model, std::optional<std::string_view> machine) {
  // Starts from the model as it is and lays the machine's stored entries over it. Since `apply`
  // resets spaces that have no entry, applying `stored` directly would disturb the other machines;
  // this way they get back what they already had.
  View current = capture(model);
  for (const model::Space& space : model.spaces) {
    const bool mine = machine ? space.machine == *machine : !space.machine;
    if (!mine) continue;
    // Entries are looked up by the ids the model has now, so stored ones for spaces and tabs that
    // are gone never enter `current`.
    if (auto s = stored.spaces.find(space.id); s != stored.spaces.end()) current.spaces.insert_or_assign(s->first, s->second);
    for (const model::Tab& tab : space.tabs)
      if (auto t = stored.tabs.find(tab.id); t != stored.tabs.end()) current.tabs.insert_or_assign(t->first, t->second);
    // The screen's active space changes only when the stored one belongs to this machine. If
    // "box/s1" was active, applying the local machine leaves the active space alone, and applying
    // "box" moves to it.
    if (stored.active == space.id) current.active = stored.active;
  }
  // Attention is keyed by terminal address, not by space, so the machine is read from the key
  // itself.
  for (const auto& [key, seen] : stored.attention)
    if (view_key_of(key, machine)) current.attention.insert_or_assign(key, seen);
  // The recent list has no machine in its entries, so it is restored with the local machine alone.
  // Taken with each machine, a later one would overwrite what was added since.
  if (!machine) current.recent = stored.recent;

  // Comes before the loop below, so that agents the model lacked already exist when their flags
  // are looked up.
  current.apply(model);

  // A record whose word changed since the view was stored keeps its own flag.
  for (const auto& [key, seen] : stored.attention) {
    if (!view_key_of(key, machine)) continue;
    auto agent = model.agents.find(std::string_view(key));
    // The flag counts only for the word it was stored with. With "x" stored as seen, an agent
    // whose word is still "x" becomes seen, while one that now says "y" keeps its flag, as that
    // word may not have been seen yet.
    if (agent != model.agents.end() && agent->second.word == seen.word) agent->second.seen = seen.seen;
  }
}

void View::preserve_unloaded(const View& previous, const SlotMap& slots) {
  // A machine counts as unloaded when it has no slot, or a slot without a document. For a key
  // without a slash machine_of gives the empty name, which is the local machine's key in `slots`.
  const auto unloaded = [&](std::string_view key) {
    auto slot = slots.find(std::string(machine_of(key)));
    return slot == slots.end() || !slot->second.document;
  };
  // Without these entries, saving while a machine is out of reach would lose its state, since a
  // capture holds only what the model shows. For such machines the previous entry wins over one
  // already here; `active` and `recent` are left alone.
  for (const auto& [key, value] : previous.spaces)
    if (unloaded(key)) spaces.insert_or_assign(key, value);
  for (const auto& [key, value] : previous.tabs)
    if (unloaded(key)) tabs.insert_or_assign(key, value);
  for (const auto& [key, value] : previous.attention)
    if (unloaded(key)) attention.insert_or_assign(key, value);
  for (const auto& [key, value] : previous.ended)
    if (unloaded(key)) ended.insert_or_assign(key, value);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

ReadResult<View> View::deserialize(const Value& v) {
  // The numbers used below are positions in this list of names. Members 1 to 4 are required, which
  // is why they are dereferenced without a test; 0 and 5 are optional and tested first.
  auto m = view_members<6>(v, "View", {"active", "spaces", "tabs", "recent", "attention", "ended"},
                           {false, true, true, true, true, false});
  if (!m) return std::unexpected(std::move(m.error()));
  View out;
  if (auto e = view_take_text((*m)[0], out.active)) return std::unexpected(std::move(*e));
  auto spaces = view_read_map<std::optional<std::string>>(*(*m)[1], view_read_optional_text);
  if (!spaces) return std::unexpected(std::move(spaces.error()));
  auto tabs = view_read_map<TabView>(*(*m)[2], view_read_tab);
  if (!tabs) return std::unexpected(std::move(tabs.error()));
  auto recent = view_read_list<model::Recent>(*(*m)[3], view_read_recent);
  if (!recent) return std::unexpected(std::move(recent.error()));
  auto attention = view_read_map<Seen>(*(*m)[4], view_read_seen);
  if (!attention) return std::unexpected(std::move(attention.error()));
  out.spaces = std::move(*spaces);
  out.tabs = std::move(*tabs);
  out.recent = std::move(*recent);
  if (out.recent.size() > model::recent_limit) out.recent.resize(model::recent_limit);  // newest first
  out.attention = std::move(*attention);
  if ((*m)[5]) {  // absent from files written before it was kept
    auto ended = view_read_map<std::string>(*(*m)[5], view_read_text);
    if (!ended) return std::unexpected(std::move(ended.error()));
    out.ended = std::move(*ended);
  }
  return out;
}

Value View::serialize() const {
  // The entries are appended in the order of the std::map, which is sorted and holds each key
  // once, so equal views give the same text.
  Value space_map = Value::object();
  for (const auto& [id, tab] : spaces) space_map.as_object()->push_back({id, view_optional_text(tab)});
  Value tab_map = Value::object();
  for (const auto& [id, tab] : tabs) {
    Value before_list = Value::array();
    for (const std::string& b : tab.before) before_list.push_back(b);
    Value entry = Value::object();
    entry.set("focused", view_optional_text(tab.focused));
    entry.set("before", std::move(before_list));
    entry.set("zoomed", view_optional_text(tab.zoomed));
    // uint64_t need not be the same type as unsigned long long, so the cast fixes which type is
    // handed to Value. An unsettled tab is written as null, which view_read_tab reads as none.
    entry.set("settled", tab.settled ? Value(static_cast<unsigned long long>(*tab.settled)) : Value());
    tab_map.as_object()->push_back({id, std::move(entry)});
  }
  Value recent_list = Value::array();
  for (const model::Recent& r : recent) {
    Value entry = Value::object();
    entry.set("name", r.name);
    entry.set("folder", r.folder);
    recent_list.push_back(std::move(entry));
  }
  Value attention_map = Value::object();
  for (const auto& [address, seen] : attention) {
    Value entry = Value::object();
    entry.set("word", view_optional_text(seen.word));
    entry.set("seen", seen.seen);
    attention_map.as_object()->push_back({address, std::move(entry)});
  }

  Value out = Value::object();
  out.set("active", view_optional_text(active));
  out.set("spaces", std::move(space_map));
  out.set("tabs", std::move(tab_map));
  out.set("recent", std::move(recent_list));
  out.set("attention", std::move(attention_map));
  // Written only when it holds something. The reader takes an absent member as an empty map, so
  // nothing is lost on the way back.
  if (!ended.empty()) {
    Value ended_map = Value::object();
    for (const auto& [pane, address] : ended) ended_map.as_object()->push_back({pane, Value(address)});
    out.set("ended", std::move(ended_map));
  }
  return out;
}

std::string View::text() const {
  std::string out = support::json::to_pretty_string(serialize());
  out.push_back('\n');
  return out;
}

std::optional<View> View::load(const std::string& path) {
  // Past the limits or unreadable: moved aside as "<name>.bad" (and logged) by the reader.
  // One that is not a view is kept aside as well before the next save replaces it.
  auto parsed = persist::read_state(path, view_limits, "mirvo_app::mirror");
  if (!parsed) {
    // Of the faults read_state reports, only Invalid is moved aside at this place. Every fault
    // ends the same way for the caller, who gets no view and cannot tell a missing file from a bad
    // one.
    if (parsed.error().fault == persist::StateFault::Invalid)
      (void)persist::set_aside(path, parsed.error().message, "mirvo_app::mirror");
    return std::nullopt;
  }
  // Text that parsed can still fail here, for example by a repeated member or a missing "tabs".
  // The result is all or nothing: no part of such a file is used.
  auto view = deserialize(*parsed);
  if (!view) {
    (void)persist::set_aside(path, view.error().to_string(), "mirvo_app::mirror");
    return std::nullopt;
  }
  return std::move(*view);
}

// The full text is built before the write starts, and a failure goes to the caller, who has to
// look at it since the declaration is marked nodiscard.
std::expected<void, persist::IoError> View::save(const std::string& path) const {
  return persist::write_atomic(path, text());
}

}  // namespace mirvo_app::mirror
