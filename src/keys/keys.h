// keys.json: which keystrokes run which commands, and where in the window. Reading it gives the
// whole list of bindings or one text naming every problem; installing puts the bindings into the
// keymap after the kit's own and before two fixed ones; the listing shows what is bound for help
// screens and scripts.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/keys/keymap.h"

namespace mirvo_app::keys {

// The shipped key file (58 bindings of the Linux table, and the retro layout's two), written when
// there is none.
std::string_view default_text();
// The earlier shipped key files, replaced by the current one when found unchanged: the two first
// Mac tables, the last one, which earlier builds wrote on Linux too, and the Linux table before
// the retro layout's section.
inline constexpr int earlier_defaults = 4;
std::string_view earlier_default(int which);  // 0 to earlier_defaults - 1

// Reads keys.json, writing the shipped file first when there is none (or one that a write of a
// shipped file cut short: persist::cut_short). Either every binding of the file, in section and
// keystroke order, or one text listing each problem.
std::expected<std::vector<KeyBinding>, std::string> load();

// The bindings of a key file's text, or one text listing each problem (what `load` does once it
// has the text).
std::expected<std::vector<KeyBinding>, std::string> read_bindings(std::string_view text);

// The current form of a command text: old names ("project.new", "context.close",
// "mod.open:start") become the names that replaced them.
std::string current(std::string_view text);

// Whether the text names a command of a mod whose folder is gone.
bool gone_mod(std::string_view text);

// The part of a command text before its first colon.
std::string_view command_part(std::string_view text);

// Replaces the application's bindings: the kit's (as they were before the first install), then
// `bindings`, then ctrl-alt-shift-escape for "app.reset" and escape for "overlay.close" in
// overlays.
void install(std::vector<KeyBinding> bindings, KeyApp& app);

// Loads keys.json and installs it, removing keys.error; on a problem keeps what is installed,
// writes keys.error, and installs an empty list when nothing was ever installed.
void reload(KeyApp& app);

struct ListingRow {
  std::string section, keystroke, command;
  friend bool operator==(const ListingRow&, const ListingRow&) = default;
};
// Every binding of keys.json (the shipped file when it does not parse), then the reset key.
std::vector<ListingRow> listing();

}  // namespace mirvo_app::keys
