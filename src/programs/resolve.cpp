#include <algorithm>
#include <cstdint>

#include "src/programs/programs.h"

namespace mirvo_app::programs {

namespace json = support::json;

namespace {

// Tiles for programs the table does not know, picked by a hash of the name.
constexpr std::string_view resolve_palette[] = {"#6d5bd0", "#2f80ed", "#0f9d8a", "#d9822b",
                                                "#c2417d", "#3a7d44", "#8a5a44", "#4e5d94"};

// The fish wrapper the window puts around an agent's command line.
constexpr std::string_view resolve_fish_wrapper = "command $argv[2..]; exec $argv[1] -i";

bool resolve_contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

uint32_t resolve_fnv1a(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// The entry of that key, or an empty one when the table has none.
const Entry& resolve_entry(const Table& table, const std::string& key) {
  static const Entry empty;
  auto it = table.programs.find(key);
  return it == table.programs.end() ? empty : it->second;
}

// The byte length of the PowerShell quote character at `at`, or 0: the apostrophe and the
// typographic single quotes U+2018 to U+201B.
size_t resolve_quote_at(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\'') return 1;
  if (at + 3 <= text.size() && text[at] == '\xE2' && text[at + 1] == '\x80') {
    unsigned char last = static_cast<unsigned char>(text[at + 2]);
    if (last >= 0x98 && last <= 0x9B) return 3;
  }
  return 0;
}

// A shell started to run a script over the rest of the words: "zsh -lc '... "$@"' zsh ...".
bool resolve_is_shell_wrapper(const Table& table, std::span<const std::string> words) {
  if (words.size() < 5 || !resolve_contains(table.shells, base(words[0]))) return false;
  const std::string& option = words[1];
  if (option.empty() || option.front() != '-' || option.back() != 'c') return false;
  return words[2].find("\"$@\"") != std::string::npos || words[2] == resolve_fish_wrapper;
}

// A word an interpreter runs, without its script extension.
std::string_view resolve_script_name(std::string_view word) {
  std::string_view name = base(word);
  for (std::string_view ext : {".js", ".ts", ".py", ".rb", ".mjs", ".cjs"})
    if (name.ends_with(ext)) return name.substr(0, name.size() - ext.size());
  return name;
}

}  // namespace

json::Value resolve(const Table& table, std::optional<std::string_view> program, std::span<const std::string> words) {
  if (program && !program->empty()) {
    if (auto found = find(table, *program)) return shown(found->first, *found->second, std::nullopt, false, true);
    return shown("agent", resolve_entry(table, "agent"), *program, false, true);
  }
  while (resolve_is_shell_wrapper(table, words)) words = words.subspan(4);
  if (words.size() == 4 && resolve_contains(table.shells, base(words[0])) && words[1] == "-NoExit" &&
      words[2] == "-Command") {
    if (auto inner = powershell_words(words[3])) return resolve(table, std::nullopt, *inner);
  }
  if (words.empty()) return shown("shell", resolve_entry(table, "shell"), std::nullopt, true, false);

  std::string_view b = base(words[0]);
  if (resolve_contains(table.interpreters, b)) {
    for (const std::string& word : words.subspan(1)) {
      if (word.starts_with('-')) continue;
      auto found = find(table, resolve_script_name(word));
      if (found && !resolve_contains(table.interpreters, found->first))
        return shown(found->first, *found->second, std::nullopt, false, false);
    }
  }
  if (auto found = find(table, b)) return shown(found->first, *found->second, std::nullopt, false, false);
  if (resolve_contains(table.shells, b)) return shown("shell", resolve_entry(table, "shell"), b, true, false);

  Entry other = resolve_entry(table, "program");
  other.tile = std::string(resolve_palette[resolve_fnv1a(b) % 8]);
  other.color = "#ffffff";
  return shown("program", other, b, false, false);
}

std::string powershell_quote(std::string_view text) {
  std::string out = "'";
  for (size_t at = 0; at < text.size();) {
    size_t q = resolve_quote_at(text, at);
    if (q) {
      out.append(text.substr(at, q)).append(text.substr(at, q));
      at += q;
    } else {
      out += text[at++];
    }
  }
  out += '\'';
  return out;
}

std::string powershell_line(std::span<const std::string> words) {
  std::string line = "& ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line += ' ';
    line += powershell_quote(words[i]);
  }
  return line;
}

std::optional<std::vector<std::string>> powershell_words(std::string_view text) {
  if (!text.starts_with("& ")) return std::nullopt;
  std::vector<std::string> words;
  size_t at = 2;
  for (;;) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) return words;
    size_t open = resolve_quote_at(text, at);
    if (!open) return std::nullopt;
    at += open;
    std::string word;
    while (at < text.size()) {
      size_t q = resolve_quote_at(text, at);
      if (!q) {
        word += text[at++];
        continue;
      }
      size_t pair = resolve_quote_at(text, at + q);
      if (!pair) {  // the closing quote
        at += q;
        break;
      }
      word.append(text.substr(at + q, pair));  // a doubled quote stands for its second character
      at += q + pair;
    }
    words.push_back(std::move(word));
    if (at < text.size() && text[at] != ' ' && !resolve_quote_at(text, at)) return std::nullopt;
  }
}

}  // namespace mirvo_app::programs
