#include "src/mods/install.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "src/mods/app_dir.h"
#include "src/mods/content_hash.h"
#include "src/mods/home_files.h"
#include "support/json.h"
#include "support/text.h"

namespace mirvo_app::mods {

namespace json = support::json;

namespace {

// Files the shell's tools write into a script folder; they count only when recorded.
constexpr std::string_view install_tool_files[] = {"zoda-deck.d.ts", "jsconfig.json"};

std::mutex install_notes_mutex;
std::vector<std::string>& install_notes() {
  static auto* notes = new std::vector<std::string>();  // never destroyed: noted from any thread
  return *notes;
}

// The first path part of a table row: its mod.
std::string_view install_mod_of(std::string_view path) { return path.substr(0, path.find('/')); }

// The rows of one mod, a run of the sorted table.
struct ModRows {
  std::string_view name;
  std::span<const ShippedFile> rows;
};

std::vector<ModRows> install_group(std::span<const ShippedFile> table) {
  std::vector<ModRows> mods;
  size_t start = 0;
  for (size_t i = 1; i <= table.size(); ++i) {
    if (i < table.size() && install_mod_of(table[i].path) == install_mod_of(table[start].path)) continue;
    if (start < table.size()) mods.push_back({install_mod_of(table[start].path), table.subspan(start, i - start)});
    start = i;
  }
  return mods;
}

FileRecord install_wanted(const ModRows& mod) {
  FileRecord record;
  for (const ShippedFile& row : mod.rows)
    record.emplace(std::string(row.path.substr(mod.name.size() + 1)), hash_text(row.bytes));
  return record;
}

bool install_is_folder(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files of `folder` (a real folder, not a link) that count, or none when it is no folder.
std::optional<std::vector<std::string>> install_listed(const std::string& folder, const FileRecord* record,
                                                       std::span<const ShippedFile> rows, size_t prefix) {
  if (!install_is_folder(folder)) return std::nullopt;
  std::vector<std::string> paths;
  walk(folder, folder, paths);
  auto recorded = [&](std::string_view path) {
    return (record && record->contains(path)) ||
           std::ranges::any_of(rows, [&](const ShippedFile& row) { return row.path.substr(prefix) == path; });
  };
  std::erase_if(paths, [&](const std::string& path) {
    return std::ranges::find(install_tool_files, path) != std::end(install_tool_files) && !recorded(path);
  });
  return paths;
}

// The up-to-date test against the table itself: the folder holds exactly the mod's rows, byte for
// byte. This is as_shipped against the record of the rows, without hashing the files.
bool install_matches_rows(const std::string& folder, const ModRows& mod) {
  const size_t prefix = mod.name.size() + 1;
  std::optional<std::vector<std::string>> paths = install_listed(folder, nullptr, mod.rows, prefix);
  if (!paths || paths->size() != mod.rows.size()) return false;
  std::ranges::sort(*paths);
  for (size_t i = 0; i < paths->size(); ++i)
    if ((*paths)[i] != mod.rows[i].path.substr(prefix)) return false;
  return std::ranges::all_of(mod.rows, [&](const ShippedFile& row) {
    return own_file_equals(folder + "/" + std::string(row.path.substr(prefix)), row.bytes);
  });
}

// Whether a folder that is not up to date holds nothing of the person's: every file counted is as
// `recorded` has it (the version installed last) or holds this version's bytes for its path, or
// what a write of them that an earlier start could not finish left. Shipped files may be
// missing too, unless this version was installed `whole` before: then the person removed them.
// `counted` gets the files counted. A folder the person added a file to, or changed one in, does
// not pass.
bool install_nothing_of_theirs(const std::string& folder, const ModRows& mod, const FileRecord* recorded, bool whole,
                               std::vector<std::string>& counted) {
  const size_t prefix = mod.name.size() + 1;
  std::optional<std::vector<std::string>> paths = install_listed(folder, recorded, mod.rows, prefix);
  if (!paths) return false;
  counted = std::move(*paths);
  if (whole && counted.size() != mod.rows.size()) return false;
  return std::ranges::all_of(counted, [&](const std::string& path) {
    const std::string file = folder + "/" + path;
    auto row = std::ranges::find_if(mod.rows, [&](const ShippedFile& r) { return r.path.substr(prefix) == path; });
    if (row != mod.rows.end() && own_file_or_cut(file, row->bytes)) return true;
    if (!recorded) return false;
    auto was = recorded->find(path);
    if (was == recorded->end()) return false;
    std::optional<std::string> hash = hash_own_file(file);
    return hash && *hash == was->second;
  });
}

// Removes the files of a mod folder that `keep` does not name, and then the folders that held only
// them. Names beginning with a dot are the person's and stay, with the folders that hold them.
template <class Keep>
std::expected<void, persist::IoError> install_remove_counted(const std::string& folder,
                                                            const std::vector<std::string>& counted, Keep keep) {
  std::set<std::string> emptied;
  for (const std::string& path : counted) {
    if (keep(path)) continue;
    const std::string file = folder + "/" + path;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(io_failure(errno, file));
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      emptied.insert(path.substr(0, slash));
  }
  // Deepest first; a folder that still holds something stays.
  for (auto it = emptied.rbegin(); it != emptied.rend(); ++it) ::rmdir((folder + "/" + *it).c_str());
  return {};
}

// Writes the rows of a mod that its folder does not hold already. False when some could not be
// written for want of room (counted, and passed over); any other failure ends the sync.
std::expected<bool, persist::IoError> install_write_rows(const std::string& mods_dir, const ModRows& mod) {
  bool complete = true;
  for (const ShippedFile& row : mod.rows) {
    const std::string path = mods_dir + "/" + std::string(row.path);
    if (own_file_equals(path, row.bytes)) continue;
    if (auto written = write_shipped_file(path, row.bytes); !written) {
      if (ends_writing(written.error())) return std::unexpected(written.error());
      complete = false;
    }
  }
  return complete;
}

}  // namespace

InstallRecords parse_install_records(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return {};
  InstallRecords records;
  for (const json::Member& member : *parsed->as_object()) {
    const json::Value::Object* files = member.value.as_object();
    if (!files) return {};
    FileRecord record;
    for (const json::Member& file : *files) {
      const std::string* hash = file.value.as_string();
      if (!hash) return {};
      record.insert_or_assign(file.key, *hash);
    }
    records.insert_or_assign(member.key, std::move(record));
  }
  return records;
}

InstallRecords read_install_records(const std::string& path) {
  auto text = persist::read_file(path);
  return text ? parse_install_records(*text) : InstallRecords{};
}

std::string install_records_text(const InstallRecords& records) {
  json::Value top = json::Value::object();
  for (const auto& [key, record] : records) {
    json::Value files = json::Value::object();
    for (const auto& [path, hash] : record) files.as_object()->push_back(json::Member{path, json::Value(hash)});
    top.as_object()->push_back(json::Member{key, std::move(files)});
  }
  return json::to_pretty_string(top) + "\n";
}

void walk(const std::string& root, const std::string& folder, std::vector<std::string>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;
    std::string path = folder + "/" + std::string(name);
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) type = DT_DIR;
    }
    if (type == DT_DIR) {
      walk(root, path, out);
      continue;
    }
    std::string relative = support::text::from_utf8_lossy(std::string_view(path).substr(root.size() + 1));
    std::ranges::replace(relative, '\\', '/');
    out.push_back(std::move(relative));
  }
  ::closedir(dir);
}

bool as_shipped(const std::string& folder, const FileRecord& record) {
  std::optional<std::vector<std::string>> paths = install_listed(folder, &record, {}, 0);
  if (!paths || paths->size() != record.size()) return false;
  if (!std::ranges::all_of(*paths, [&](const std::string& path) { return record.contains(path); })) return false;
  return std::ranges::all_of(record, [&](const auto& file) {
    std::optional<std::string> hash = hash_own_file(folder + "/" + file.first);
    return hash && *hash == file.second;
  });
}

std::expected<void, persist::IoError> sync_defaults(const std::string& mods_dir, const std::string& installed,
                                                    std::span<const ShippedFile> table) {
  InstallRecords records = read_install_records(installed);
  const std::vector<ModRows> shipped = install_group(table);
  auto is_shipped = [&](std::string_view name) {
    return std::ranges::any_of(shipped, [&](const ModRows& mod) { return mod.name == name; });
  };
  auto keep_nothing = [](std::string_view) { return false; };

  for (auto it = records.begin(); it != records.end();) {
    const std::string& name = it->first;
    if (name.starts_with("layout:") || is_shipped(name)) {
      ++it;
      continue;
    }
    // A name that is not one folder of mods/ ("..", "a/b") names nothing here to remove. What the
    // person keeps there under a hidden name (a .git, notes) stays, and so does the folder then.
    const std::string folder = mods_dir + "/" + name;
    if (single_name(name) && install_is_folder(folder) && as_shipped(folder, it->second)) {
      std::vector<std::string> counted;
      for (const auto& file : it->second) counted.push_back(file.first);
      if (auto removed = install_remove_counted(folder, counted, keep_nothing); !removed) return removed;
      ::rmdir(folder.c_str());
    }
    it = records.erase(it);
  }

  for (const ModRows& mod : shipped) {
    const std::string name(mod.name);
    const std::string folder = mods_dir + "/" + name;
    FileRecord wanted = install_wanted(mod);
    auto recorded = records.find(name);
    const bool exists = entry_exists(folder);
    const bool recorded_wanted = recorded != records.end() && recorded->second == wanted;
    if (recorded_wanted && exists && install_matches_rows(folder, mod)) continue;
    if (exists) {
      // An untouched copy is brought up to this version in place: the files this version no
      // longer ships go, the hidden ones the person keeps there stay.
      std::vector<std::string> counted;
      const FileRecord* last = recorded == records.end() || recorded_wanted ? nullptr : &recorded->second;
      if (install_nothing_of_theirs(folder, mod, last, recorded_wanted, counted)) {
        auto shipped_now = [&](std::string_view path) { return wanted.contains(path); };
        if (auto removed = install_remove_counted(folder, counted, shipped_now); !removed) return removed;
      } else {
        const std::string aside = edited_name(mods_dir, name, "");
        if (std::rename(folder.c_str(), (mods_dir + "/" + aside).c_str()) != 0)
          return std::unexpected(io_failure(errno, folder));
        edited_note(aside);
      }
    }
    auto written = install_write_rows(mods_dir, mod);
    if (!written) return std::unexpected(written.error());
    // A mod only partly written keeps the record it had, so that the next start finishes it.
    if (*written) records.insert_or_assign(name, std::move(wanted));
  }
  auto record = write_if_changed(installed, install_records_text(records));
  if (!record && ends_writing(record.error())) return record;
  return {};
}

std::string edited_name(const std::string& folder, std::string_view stem, std::string_view extension) {
  for (uint64_t n = 1;; ++n) {
    std::string candidate = std::string(stem) + "-edited";
    if (n > 1) candidate += "-" + std::to_string(n);
    if (!entry_exists(folder + "/" + candidate + std::string(extension))) return candidate;
  }
}

void edited_note(std::string name) {
  std::lock_guard lock(install_notes_mutex);
  install_notes().push_back(std::move(name));
}

std::vector<std::string> take_sync_notes() {
  std::lock_guard lock(install_notes_mutex);
  return std::exchange(install_notes(), {});
}

std::expected<void, persist::IoError> write_if_changed(const std::string& path, std::string_view bytes) {
  // Through a link, the file it names is compared and replaced, as an editor would.
  if (auto now = persist::read_file(path, bytes.size()); now && *now == bytes) return {};
  auto written = persist::write_atomic(path, bytes, persist::Durability::unsynced);
  if (!written) return std::unexpected(at_path(written.error(), path));
  return {};
}

std::expected<void, persist::IoError> write_if_changed(const std::string& path, std::span<const uint8_t> bytes) {
  return write_if_changed(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

ModKinds kinds_in(const std::string& home, const std::set<std::string>& names, std::span<const ShippedFile> table) {
  const InstallRecords records = read_install_records(home + "/installed.json");
  const std::vector<ModRows> shipped = install_group(table);
  ModKinds out;
  for (const std::string& name : names) {
    if (!std::ranges::any_of(shipped, [&](const ModRows& mod) { return mod.name == name; })) {
      ++out.own;
      continue;
    }
    auto recorded = records.find(name);
    if (recorded != records.end() && as_shipped(home + "/mods/" + name, recorded->second)) out.untouched.push_back(name);
    else ++out.edited;
  }
  return out;
}

ModKinds kinds(const std::set<std::string>& names) { return kinds_in(app_dir(), names, shipped_mods()); }

}  // namespace mirvo_app::mods
