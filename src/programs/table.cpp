/*
 * Builds the table of known programs and answers lookups in it. The JSON text goes through
 * json::parse and read_table, and the person's programs.json is then laid over the shipped table
 * by merge. The result sits in a slot per thread, which load replaces and table() reads, filling
 * it with the shipped table on first use. Lookups normalise a command word with base, match it
 * with find and turn the entry into JSON with shown. agent_name stands apart: it reads the shipped
 * table and ignores the person's file.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "src/persist/persist.h"
#include "src/programs/programs.h"
#include "src/settings/files.h"
#include "src/settings/report.h"
#include "src/settings/text.h"
#include "support/log.h"

namespace mirvo_app::programs {

namespace json = support::json;

namespace {

using TableError = json::ParseError;

std::expected<std::string, TableError> table_read_string(const json::Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  return std::unexpected(json::invalid_type(v, "a string"));
}

// One item that is not a string fails the whole list, so a caller never gets a partial one. An
// empty array is valid and gives an empty list.
std::expected<std::vector<std::string>, TableError> table_read_list(const json::Value& v) {
  const json::Value::Array* items = v.as_array();
  if (!items) return std::unexpected(json::invalid_type(v, "a list of strings"));
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const json::Value& item : *items) {
    auto text = table_read_string(item);
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

// An optional text: null counts as absent.
std::optional<TableError> table_read_optional(const json::Value& v, std::optional<std::string>& out) {
  if (v.is_null()) return std::nullopt;
  auto text = table_read_string(v);
  if (!text) return text.error();
  out = std::move(*text);
  return std::nullopt;
}

// The position of a name here is its case number in table_read_entry, so a name added or moved
// must be matched in that switch: "match" is 5 and "run" is 6.
constexpr std::string_view table_entry_fields[] = {"name", "icon", "tint", "tile", "color", "match", "run"};

std::expected<Entry, TableError> table_read_entry(const json::Value& v) {
  const json::Value::Object* members = v.as_object();
  if (!members) return std::unexpected(json::invalid_type(v, "a program entry"));
  Entry entry;
  bool seen[std::size(table_entry_fields)] = {};
  for (const json::Member& m : *members) {
    size_t field = 0;
    while (field < std::size(table_entry_fields) && table_entry_fields[field] != m.key) ++field;
    if (field == std::size(table_entry_fields)) continue;  // members of newer versions are ignored
    if (seen[field]) return std::unexpected(json::duplicate_field(m));
    // Marked before the value is read, so a null uses up the field too: "icon": null followed by
    // "icon": "x" is reported as a duplicate.
    seen[field] = true;
    // The breaks below leave the switch but not the loop, so a failure is carried in this variable
    // and returned after the switch.
    std::optional<TableError> error;
    switch (field) {
      case 0: error = table_read_optional(m.value, entry.name); break;
      case 1: error = table_read_optional(m.value, entry.icon); break;
      case 2:
        // A null leaves tint unset, which differs from false: merge then keeps the tint of the
        // entry below, and shown falls back to true.
        if (m.value.is_null()) break;
        if (auto b = m.value.as_bool()) entry.tint = *b;
        else error = json::invalid_type(m.value, "a boolean");
        break;
      case 3: error = table_read_optional(m.value, entry.tile); break;
      case 4: error = table_read_optional(m.value, entry.color); break;
      case 5:
      case 6: {
        auto list = table_read_list(m.value);
        if (!list) error = list.error();
        else (field == 5 ? entry.match : entry.run) = std::move(*list);
        break;
      }
    }
    if (error) return std::unexpected(std::move(*error));
  }
  return entry;
}

std::expected<std::string, persist::FileError> table_read_file() {
  return persist::read_text_file(settings::home_path("programs.json"));
}

// Empty until table() or a load fills it. Since it is thread-local, a load on one thread does not
// change what another thread sees.
thread_local std::unique_ptr<Table> table_current;

// Rank of the agents shown first in the list of startable programs.
int table_rank(std::string_view key) {
  // The index is the rank, so reordering the names reorders the list: "claude" gets 0, "grok" 8,
  // and a key that is not listed gets 9.
  constexpr std::string_view first[] = {"claude", "codex", "pi", "opencode", "cursor", "copilot", "amp", "gemini", "grok"};
  for (size_t i = 0; i < std::size(first); ++i)
    if (first[i] == key) return static_cast<int>(i);
  return static_cast<int>(std::size(first));
}

}  // namespace

// Unknown members are skipped, but the first wrong type or repeated member fails the whole table.
// Members that are absent leave their part of the table empty, which merge treats as nothing
// given.
std::expected<Table, json::ParseError> read_table(const json::Value& v) {
  const json::Value::Object* members = v.as_object();
  if (!members) return std::unexpected(json::invalid_type(v, "a program table"));
  Table table;
  bool seen[3] = {};
  for (const json::Member& m : *members) {
    int field = m.key == "shells" ? 0 : m.key == "interpreters" ? 1 : m.key == "programs" ? 2 : -1;
    if (field < 0) continue;
    if (seen[field]) return std::unexpected(json::duplicate_field(m));
    seen[field] = true;
    // Fields 0 and 1 are the plain string lists; what follows the block handles the map of
    // programs.
    if (field < 2) {
      auto list = table_read_list(m.value);
      if (!list) return std::unexpected(list.error());
      (field == 0 ? table.shells : table.interpreters) = std::move(*list);
      continue;
    }
    const json::Value::Object* programs = m.value.as_object();
    if (!programs) return std::unexpected(json::invalid_type(m.value, "a map of program entries"));
    for (const json::Member& p : *programs) {
      auto entry = table_read_entry(p.value);
      if (!entry) return std::unexpected(entry.error());
      table.programs.insert_or_assign(p.key, std::move(*entry));  // a key given twice: the later counts
    }
  }
  return table;
}

// Takes the first item of shipped_table(), which therefore must not be empty.
std::string_view defaults_text() { return shipped_table().front().bytes; }

// Parses the shipped text anew on each call and hands the caller a table of its own. A shipped
// text that does not parse ends the process, so an edit to that data has to stay valid for
// read_table.
Table defaults() {
  auto value = json::parse(defaults_text());
  if (!value) std::abort();  // fixed data that is read by the tests
  auto table = read_table(*value);
  if (!table) std::abort();
  return std::move(*table);
}

// The reference, and any Entry pointer that find took from it, is valid until the next successful
// table_load on this thread replaces the table.
const Table& table() {
  if (!table_current) table_current = std::make_unique<Table>(defaults());
  return *table_current;
}

// Takes base by value so that it can be changed and returned. Shells and interpreters are
// appended, so the given file can add to them but not remove any. Programs are merged field by
// field: an entry that gives just "tile" keeps the name, icon and lists it had.
Table merge(Table base, const Table& over) {
  base.shells.insert(base.shells.end(), over.shells.begin(), over.shells.end());
  base.interpreters.insert(base.interpreters.end(), over.interpreters.begin(), over.interpreters.end());
  for (const auto& [key, given] : over.programs) {
    // Creates an empty entry when the key is new, so a program the shipped table lacks is added by
    // the same path.
    Entry& entry = base.programs[key];
    if (given.name) entry.name = given.name;
    if (given.icon) entry.icon = given.icon;
    if (given.tint) entry.tint = given.tint;
    if (given.tile) entry.tile = given.tile;
    if (given.color) entry.color = given.color;
    // An empty list cannot remove what the shipped entry has.
    if (!given.match.empty()) entry.match = given.match;
    // A given list replaces the earlier one whole; unlike the shells, its words are not appended.
    if (!given.run.empty()) entry.run = given.run;
  }
  return base;
}

// Starts from the shipped table, not the current one, so an entry taken out of programs.json is
// gone after the next load. When the file has an error, the shipped table is installed without it
// and the error is returned as well.
static std::expected<void, std::string> table_load() {
  Table base = defaults();
  std::expected<void, std::string> result;
  if (auto text = table_read_file()) {
    auto value = json::parse(*text);
    std::expected<Table, TableError> given = value ? read_table(*value) : std::unexpected(value.error());
    if (given) base = merge(std::move(base), *given);
    else result = std::unexpected("programs.json: " + given.error().to_string());
  } else if (text.error().refused) {  // a missing or unreadable file is no error; a pipe or a huge file is
    result = std::unexpected(text.error().message);
  }
  // Reached with an error in result too. It comes after the reading and merging, so an allocation
  // that fails earlier leaves the previous table in place.
  table_current = std::make_unique<Table>(std::move(base));
  return result;
}

std::expected<void, std::string> load() {
  try {
    return table_load();
  } catch (const std::bad_alloc&) {  // reported like any problem of the file; the table stays
    return std::unexpected(std::string("not enough memory to read programs.json"));
  }
}

void reload() {
  auto loaded = load();
  // Success withdraws the report of an earlier failure; otherwise it would remain after the file
  // was corrected.
  if (loaded) settings::clear_report("programs");
  else settings::report("programs", loaded.error());
}

// Compares without regard to case, in two passes: keys first, then match words. A program's own
// key therefore wins over another entry that lists the same word in "match". The returned pointer
// refers into the given table and must not outlive it.
std::optional<std::pair<std::string, const Entry*>> find(const Table& table, std::string_view name) {
  const std::string wanted = settings::lower(name);
  for (const auto& [key, entry] : table.programs)
    if (key == wanted || settings::lower(key) == wanted) return std::pair{key, &entry};
  for (const auto& [key, entry] : table.programs)
    for (const std::string& m : entry.match)
      if (m == wanted || settings::lower(m) == wanted) return std::pair{key, &entry};
  return std::nullopt;
}

// Reduces a command path to the name find expects: the part after the last slash or backslash,
// without leading dashes and without ".exe" in any case. "/bin/-zsh" gives "zsh" and
// "C:\bin\Codex.EXE" gives "Codex". The result can be empty, as for "-" or ".exe", and it is a
// view into path.
std::string_view base(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  while (!name.empty() && name.front() == '-') name.remove_prefix(1);
  if (name.size() >= 4) {
    std::string_view tail = name.substr(name.size() - 4);
    bool exe = tail[0] == '.';
    // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, so 'E' compares
    // equal to 'e'. The dot has been checked separately above.
    for (size_t i = 1; i < 4 && exe; ++i) exe = (tail[i] | 0x20) == ".exe"[i];
    if (exe) name.remove_suffix(4);
  }
  return name;
}

// The name comes from the label, else the entry's name, else the key. Missing texts are written as
// null, so the object has the same members for any entry.
json::Value shown(std::string_view key, const Entry& entry, std::optional<std::string_view> label, bool shell,
                  bool agent) {
  auto text_or_null = [](const std::optional<std::string>& v) { return v ? json::Value(*v) : json::Value(); };
  json::Value out = json::Value::object();
  out.set("key", key);
  out.set("name", label ? std::string(*label) : entry.name ? *entry.name : std::string(key));
  out.set("icon", text_or_null(entry.icon));
  out.set("tint", entry.tint.value_or(true));
  out.set("tile", text_or_null(entry.tile));
  out.set("color", text_or_null(entry.color));
  out.set("shell", shell);
  out.set("agent", agent);
  return out;
}

json::Value startable() {
  // Holds pointers into the table's map, which stay valid because nothing here changes or reloads
  // the table.
  std::vector<const std::pair<const std::string, Entry>*> found;
  for (const auto& item : table().programs)
    if (!item.second.run.empty()) found.push_back(&item);
  // Ranked keys come first in rank order; the rest share rank 9 and go by key. So "pi" (2)
  // precedes "amp" (6), and "grok" (8) precedes an unlisted "abc".
  std::stable_sort(found.begin(), found.end(), [](auto* a, auto* b) {
    int ra = table_rank(a->first), rb = table_rank(b->first);
    return ra != rb ? ra < rb : a->first < b->first;
  });
  json::Value out = json::Value::array();
  for (const auto* item : found) {
    json::Value d = shown(item->first, item->second, std::nullopt, false, true);
    json::Value run = json::Value::array();
    for (const std::string& word : item->second.run) run.push_back(word);
    d.set("run", std::move(run));
    out.push_back(std::move(d));
  }
  return out;
}

// Gives "unknown" for an absent or blank program, "other" for one the shipped table does not have,
// and otherwise the shipped key, whichever of its match words was used.
std::string agent_name(std::optional<std::string_view> program) {
  if (!program) return "unknown";
  std::string_view trimmed = settings::trim_blanks(*program);
  if (trimmed.empty()) return "unknown";
  // Built once from the shipped table only, so reports never carry names a person made up.
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> m;
    for (const auto& [key, entry] : defaults().programs) {
      // A later assignment overwrites an earlier one, so when two entries share a word the later
      // entry gets it; within an entry the key goes in last.
      for (const std::string& name : entry.match) m.insert_or_assign(settings::lower(name), key);
      m.insert_or_assign(settings::lower(key), key);
    }
    return m;
  }();
  auto it = names.find(settings::lower(trimmed));
  return it == names.end() ? "other" : it->second;
}

}  // namespace mirvo_app::programs
