// The program table: which programs the application recognises in a terminal and how it shows
// them (name, icon, colours), which command names mean the same program, and how agents are
// started. The table ships inside the application and programs.json in the home folder is
// merged over it. Resolution looks through shell, interpreter and PowerShell wrappers to the
// program a command line really runs; the probes ask a shell which commands are installed.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"

namespace mirvo_app::programs {

// One program. Absent optional fields show as the defaults of `shown`.
struct Entry {
  std::optional<std::string> name;   // display name
  std::optional<std::string> icon;   // relative to the home folder, "icons/claude.svg"
  std::optional<bool> tint;          // draw the icon in `color`; absent means yes
  std::optional<std::string> tile;   // background colour "#rrggbb"
  std::optional<std::string> color;  // icon and text colour "#rrggbb"
  std::vector<std::string> match;    // other command names meaning this program
  std::vector<std::string> run;      // how to start it; non-empty makes it startable
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Table {
  std::vector<std::string> shells;        // base names of interactive shells
  std::vector<std::string> interpreters;  // base names of wrappers that run a later word
  std::map<std::string, Entry> programs;  // by key, in byte order
  friend bool operator==(const Table&, const Table&) = default;
};

// Reads a table document (the shipped one and programs.json share the format).
std::expected<Table, support::json::ParseError> read_table(const support::json::Value& v);

// The shipped table, parsed once per call.
Table defaults();
// The shipped table document as text.
std::string_view defaults_text();

// The table in force on this thread: the shipped one until `load` replaces it.
const Table& table();

// Rebuilds this thread's table from the shipped one and programs.json. A missing or unreadable
// file is no error; one that does not parse leaves the shipped table in force and gives
// "programs.json: <reader message>", and so does one that is no regular file or is too big to be
// a table ("<path> is not a regular file", "<path> is larger than 4 MiB").
std::expected<void, std::string> load();
// `load`, with the problem reported in programs.error (removed once the file is good).
void reload();

// The shipped table merged with a programs.json document.
Table merge(Table base, const Table& over);

// The key and entry a command name means: a key first (any case), then a `match` name.
std::optional<std::pair<std::string, const Entry*>> find(const Table& table, std::string_view name);

// The base name of a command word: the last part after '/' or '\', without leading '-' (a login
// shell is "-zsh") and without a final ".exe" in any case.
std::string_view base(std::string_view path);

// The description the window and scripts receive: key, name, icon, tint, tile, color, shell,
// agent, in that order. `label` replaces the entry's name.
support::json::Value shown(std::string_view key, const Entry& entry, std::optional<std::string_view> label, bool shell,
                           bool agent);

// The startable agents of this thread's table, favourites first, each described with its `run`.
support::json::Value startable();

// The short agent name of a program for usage reports: a shipped key, "other" or "unknown".
std::string agent_name(std::optional<std::string_view> program);


// What a terminal runs, from the name its program reported or else its argument vector.
support::json::Value resolve(const Table& table, std::optional<std::string_view> program,
                             std::span<const std::string> words);

// PowerShell single-quoted text: every quote character doubled.
std::string powershell_quote(std::string_view text);
// "& " and the quoted words joined by blanks.
std::string powershell_line(std::span<const std::string> words);
// The words of a line made by powershell_line; none for text of any other form.
std::optional<std::vector<std::string>> powershell_words(std::string_view text);

// Which of the names the shell of a machine can run, in the order given. Never fails: anything
// that goes wrong only finds fewer names.
std::vector<std::string> installed(std::span<const std::string> names, std::optional<std::string_view> machine);

// Writes the shipped icons into "icons" in the home folder, rewriting only files that are
// missing or differ. Other files there are left alone.
void install_icons();

// A file shipped inside the application.
struct ShippedFile {
  std::string_view name;
  std::string_view bytes;
};
std::span<const ShippedFile> shipped_icons();
std::span<const ShippedFile> shipped_table();

}  // namespace mirvo_app::programs
