// Links in terminal output: the one pattern that finds URLs and file paths in text, resolving a
// found text to something that can be opened, words that name another terminal, and handing a
// link to the desktop's opener. Nothing here reads a terminal; the emulator handle joins the rows
// around the pointer and asks these functions.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace support::json {
class Value;
}

namespace mirvo_app::links {

// What a link points to.
struct Url {
  std::string text;  // handed to the opener unchanged
  friend bool operator==(const Url&, const Url&) = default;
};
struct File {
  std::string path;  // an existing file or folder, absolute
  friend bool operator==(const File&, const File&) = default;
};
struct Terminal {
  std::string address;  // another terminal's core address
  friend bool operator==(const Terminal&, const Terminal&) = default;
};
using LinkTarget = std::variant<Url, File, Terminal>;

// The schemes a URL may have to be opened: those the pattern knows. Compared without case.
bool allowed_scheme(std::string_view scheme);

// The pattern match around byte `offset` of `text`: [start, end). None when no match holds the
// offset, and when the engine gives up (match or depth limit, any error).
std::optional<std::pair<size_t, size_t>> find(std::string_view text, size_t offset);

// The URL test: an ASCII letter, then at least one more of letters, digits, "+", "-" and ".",
// then a colon ("c:/x" is not a URL, "ftp:x" and "a+b:c" are).
bool url_like(std::string_view text);

// A found text as a URL of an allowed scheme, or an existing file or folder (relative paths,
// "~/", "$HOME", "$PWD" and other variables resolved against `folder` and the environment;
// a trailing "." and ":line[:column]" dropped when only the shorter path exists).
std::optional<LinkTarget> resolve(std::string_view text, const std::optional<std::string>& folder);

// The word of letters, digits and "-" "." "/" "_" around byte `offset`, without leading and
// trailing points; none when the offset is not inside such a word.
std::optional<std::pair<size_t, size_t>> word(std::string_view text, size_t offset);

// The address of a terminal of `terminals` (an array of objects with a string member
// "address") that `word` names: the word itself when it holds "/", else qualified with the
// machine of `own` when `own` holds one. None without a list.
std::optional<std::string> terminal_address(std::string_view word, std::string_view own,
                                            const support::json::Value* terminals);

// The world's terminal list as the window last stored it; null until a source is installed or
// while the store holds none. The window core installs the source on the UI thread.
using TerminalSource = std::function<const support::json::Value*()>;
void set_terminal_source(TerminalSource source);
const support::json::Value* terminal_list();

// Hands a URL or a file to the desktop's opener (`xdg-open`) without waiting for it: refused
// schemes, relative paths and anything starting with "-" are never passed on. Failures are
// logged.
void open(const LinkTarget& target);
// The opener's program name; tests point it elsewhere.
void set_opener(std::string program);

}  // namespace mirvo_app::links
