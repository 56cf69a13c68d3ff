/*
 * Writes each shipped layout into the layouts folder, deciding by fingerprints what may be
 * overwritten. The sync reads the old records, drops those of layouts no longer shipped, moves
 * differing files aside, writes the shipped texts and stores the records last. A run that fails
 * midway leaves the old records in place; the files it already wrote match the shipped
 * fingerprint, so a next run with the same layouts takes them as untouched.
 */
#include "src/mods/layouts.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "src/layout_sync/layout_sync.h"
#include "src/mods/content_hash.h"
#include "src/mods/home_files.h"
#include "src/mods/install.h"
#include "support/json.h"

namespace mirvo_app::mods {

namespace json = support::json;

namespace {

// Where a home folder from before layout records keeps a shipped layout that differed.
constexpr std::string_view layouts_before_records = ".before-0.1.13";

// Sorts depth first and changes only objects; array items keep their order, since there it carries
// meaning. {"b":1,"a":[{"d":2,"c":3}]} becomes {"a":[{"c":3,"d":2}],"b":1}.
void layouts_sort_members(json::Value& value) {
  if (json::Value::Array* items = value.as_array()) {
    for (json::Value& item : *items) layouts_sort_members(item);
  } else if (json::Value::Object* members = value.as_object()) {
    for (json::Member& member : *members) layouts_sort_members(member.value);
    std::ranges::stable_sort(*members, [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
  }
}

// A record without a "json" member counts the same as no record, so the caller then treats the
// layout as never recorded.
std::optional<std::string> layouts_recorded(const InstallRecords& records, const std::string& key) {
  auto record = records.find(key);
  if (record == records.end()) return std::nullopt;
  auto json_member = record->second.find("json");
  if (json_member == record->second.end()) return std::nullopt;
  return json_member->second;
}

std::expected<void, persist::IoError> layouts_rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(io_failure(errno, from));
  return {};
}

}  // namespace

// {"b":1.0,"a":2} and {"a":2,"b":1} both end as the same compact text and so hash alike. Changing
// any step here changes the fingerprints, and files matching older records would then look edited.
std::string layout_fingerprint(std::string_view text) {
  static constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.starts_with(bom)) text.remove_prefix(bom.size());
  auto parsed = json::parse(text);
  if (!parsed) return hash_text(text);
  layout_sync::normalize(*parsed);
  layouts_sort_members(*parsed);
  return hash_text(json::to_string(*parsed));
}

std::expected<void, persist::IoError> copy_layout_state(const std::string& home, std::string_view source,
                                                        std::string_view target) {
  // Both names are checked before anything is touched; one that gives no state path fails with
  // EINVAL.
  std::optional<std::string> from = layout_sync::state_path(home, source);
  std::optional<std::string> to = layout_sync::state_path(home, target);
  if (!from || !to) return std::unexpected(persist::IoError{EINVAL, "names use letters, digits, - or _"});
  auto state = persist::read_file(*from);
  if (!state) {
    // State that is there but cannot be read is an error. Taking it for absent would delete the
    // target's state below.
    if (entry_exists(*from)) return std::unexpected(persist::IoError{0, *from + ": " + state.error().message});
    // ENOENT means the target has no state already, which is the result wanted.
    if (::unlink(to->c_str()) != 0 && errno != ENOENT) return std::unexpected(io_failure(errno, *to));
    return {};
  }
  auto written = persist::write_atomic(*to, *state);
  if (!written) return std::unexpected(at_path(written.error(), *to));
  return {};
}

std::expected<void, persist::IoError> sync_layouts(const std::string& home, std::span<const ShippedLayout> layouts) {
  const std::string installed = home + "/installed.json";
  const std::string folder = home + "/layouts";
  InstallRecords records = read_install_records(installed);
  if (auto made = create_folders(folder); !made) return made;
  if (entry_exists(folder + "/.base"))
    if (auto removed = remove_tree(folder + "/.base"); !removed) return removed;
  auto is_shipped = [&](std::string_view name) {
    return std::ranges::any_of(layouts, [&](const ShippedLayout& layout) { return layout.name == name; });
  };

  // The same file also holds the mods' records, so keys without the "layout:" prefix are kept. For
  // the others substr(7) cuts that prefix: "layout:main" gives "main".
  for (auto it = records.begin(); it != records.end();) {
    if (!it->first.starts_with("layout:") || is_shipped(std::string_view(it->first).substr(7))) {
      ++it;
      continue;
    }
    const std::string name = it->first.substr(7);
    const std::string path = folder + "/" + name + ".json";
    // The name comes from a file on disk, so it must be a single name before it becomes part of a
    // path. The layout is deleted only while its fingerprint equals the recorded one; an edited or
    // unreadable file stays.
    if (std::optional<std::string> recorded = layouts_recorded(records, it->first);
        recorded && single_name(name) && entry_exists(path))
      if (auto text = persist::read_file(path); text && layout_fingerprint(*text) == *recorded) {
        if (::unlink(path.c_str()) != 0) return std::unexpected(io_failure(errno, path));
        if (std::optional<std::string> state = layout_sync::state_path(home, name)) ::unlink(state->c_str());
      }
    // The record goes whether or not the file was deleted, and erase gives the next position, so
    // the loop must not advance again.
    it = records.erase(it);
  }

  for (const ShippedLayout& layout : layouts) {
    const std::string name(layout.name);
    const std::string key = "layout:" + name;
    const std::string path = folder + "/" + name + ".json";
    const std::string wanted = layout_fingerprint(layout.text);
    if (entry_exists(path)) {
      auto text = persist::read_file(path);
      if (!text) return std::unexpected(persist::IoError{0, path + ": " + text.error().message});
      const std::string present = layout_fingerprint(*text);
      if (std::optional<std::string> recorded = layouts_recorded(records, key)) {
        // With A recorded and B shipped now, a file reading A is an untouched older copy and one
        // reading B is already current; both are simply overwritten. Only a third fingerprint C
        // means an edit, which is moved aside first.
        if (present != *recorded && present != wanted) {
          const std::string stem = edited_name(folder, name, ".json");
          // The state is copied before the file moves, so a failure here leaves the layout under
          // its own name. The original's state is not removed and goes on serving the layout
          // written below.
          if (auto copied = copy_layout_state(home, name, stem); !copied) return copied;
          if (auto moved = layouts_rename(path, folder + "/" + stem + ".json"); !moved) return moved;
          edited_note(stem);
        }
      } else if (present != wanted) {
        // Without a record an edit cannot be told from an older shipped text, so any difference is
        // kept under the fixed suffix and not noted. The rename replaces a file already having
        // that name.
        if (auto moved = layouts_rename(path, path + std::string(layouts_before_records)); !moved) return moved;
      }
    }
    // Written even when the fingerprints agree, so a file that differs only in formatting gets the
    // shipped text back.
    if (auto written = persist::write_atomic(path, layout.text, persist::Durability::unsynced); !written) {
      if (ends_writing(written.error())) return std::unexpected(at_path(written.error(), path));
      continue;  // no room: counted, and written (and recorded) by a later start
    }
    // Recorded only once the file is written, so a layout passed over for lack of room keeps its
    // former record.
    records.insert_or_assign(key, FileRecord{{"json", wanted}});
  }
  auto record = write_if_changed(installed, install_records_text(records));
  // Lack of room for the records does not fail the sync; other write errors do.
  if (!record && ends_writing(record.error())) return record;
  return {};
}

}  // namespace mirvo_app::mods
