// The shipped mods kept current in the home folder. At every start each shipped mod is written
// into mods/ unless its folder already holds exactly what this version ships; a folder the
// person edited is first moved aside to "<name>-edited" (then "-edited-2", ...) and noted, so
// the window can say where the edits went. What was installed is recorded in installed.json,
// one file record per shipped mod (and, from the layout installer, one per shipped layout under
// "layout:<name>"), so that the next start can tell an untouched copy from an edited one.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/mods/shipped.h"
#include "src/persist/persist.h"

namespace mirvo_app::mods {

// One record of installed.json: files by their path inside the mod ("icons/x.svg"), each with
// its hash text. A layout's record has the one member "json", its fingerprint.
using FileRecord = std::map<std::string, std::string, std::less<>>;
// installed.json as a whole: records by key.
using InstallRecords = std::map<std::string, FileRecord, std::less<>>;

// The records of installed.json's text; anything but an object of objects of texts is none.
InstallRecords parse_install_records(std::string_view text);
// The records of the file; a missing, unreadable or invalid file is none.
InstallRecords read_install_records(const std::string& path);
// The file's text: keys in byte order at every level, two-space indentation, "{}" when empty,
// one final line feed.
std::string install_records_text(const InstallRecords& records);

// Appends the paths of the files below `folder` (which is `root` or below it), relative to
// `root` with "/" between their parts. Names beginning with a dot are passed over. A symbolic
// link is one entry, never followed. A folder that cannot be listed adds nothing.
void walk(const std::string& root, const std::string& folder, std::vector<std::string>& out);

// Whether `folder` holds exactly the recorded files with the recorded hashes. The files the
// shell's tools write into a script folder (a top-level "zoda-deck.d.ts" or "jsconfig.json")
// do not count unless recorded; a symbolic link anywhere (the folder itself included) does: it
// was never shipped.
bool as_shipped(const std::string& folder, const FileRecord& record);

// Brings the shipped mods of `table` in line in `mods_dir` and records them in `installed`:
// stale records of mods no longer shipped are dropped (an untouched folder's files with them), a
// mod that is up to date is left alone, an edited one is set aside and noted, the others are
// brought up to date in place. Untouched means nothing of the person's is in the folder: its
// files are as last recorded or as this version ships them (or a start of that, which a write
// that did not finish left), and what they keep under hidden names (.git, notes) stays. A file
// that finds no room is passed over and its mod keeps the record it had, to be finished by a
// later start; the first other file-system failure ends the sync, and installed.json is then not
// written.
std::expected<void, persist::IoError> sync_defaults(const std::string& mods_dir, const std::string& installed,
                                                    std::span<const ShippedFile> table = shipped_mods());

// The first free "<stem>-edited" in `folder` (then "<stem>-edited-2", "-3", ...), for an entry
// named that plus `extension` ("" for a folder, ".json" for a layout); returned without it.
std::string edited_name(const std::string& folder, std::string_view stem, std::string_view extension);

// The names of copies set aside this start, for the window to announce once each.
void edited_note(std::string name);
// Every name noted, in the order noted; the list is empty afterwards.
std::vector<std::string> take_sync_notes();

// Writes `bytes` to `path` unless the file already holds exactly them.
std::expected<void, persist::IoError> write_if_changed(const std::string& path, std::string_view bytes);
std::expected<void, persist::IoError> write_if_changed(const std::string& path, std::span<const uint8_t> bytes);

// How a set of mod names divides for the usage report: the untouched shipped mods by name (in
// byte order), and how many are edited shipped mods and how many the person's own.
struct ModKinds {
  std::vector<std::string> untouched;
  size_t edited = 0;
  size_t own = 0;
  friend bool operator==(const ModKinds&, const ModKinds&) = default;
};
ModKinds kinds(const std::set<std::string>& names);
// The same against a given home folder and table.
ModKinds kinds_in(const std::string& home, const std::set<std::string>& names, std::span<const ShippedFile> table);

}  // namespace mirvo_app::mods
