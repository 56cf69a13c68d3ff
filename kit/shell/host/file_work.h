// The file work of the `fs/promises` natives: each runs once on a background thread, beneath the
// folder handle of the script's grant (which it owns and closes), and ends with a value or a
// failure text naming the path as the script wrote it relative to its root.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/shell/host/directory_listing.h"
#include "kit/shell/host/script_text.h"
#include "kit/shell/policy/capabilities.h"

namespace rizi_vivuz::file_work {

inline constexpr uint64_t read_limit = 67'108'864;   // fs.readFile
inline constexpr uint64_t write_limit = 8'388'608;   // fs.writeFile

template <class T>
using Outcome = std::expected<T, std::string>;

// The file's text when asked for, else its bytes.
struct FileContents {
  std::string bytes;
  std::optional<engine::quickjs::host::ScriptText> text;
};

// `path` is the displayed path: the grant's relative path as the script sees it.
Outcome<FileContents> read_file(const capability::Grant& grant, const std::string& path, bool text);
Outcome<void> write_file(const capability::Grant& grant, const std::string& path, std::string_view bytes);
Outcome<std::vector<engine::quickjs::host::Dirent>> read_directory(const capability::Grant& grant,
                                                                  const std::string& path);
// True when the path's status can be read (links followed); never fails.
bool exists(const capability::Grant& grant);
Outcome<void> remove(const capability::Grant& grant, const std::string& path, bool folder);
Outcome<void> make_directory(const capability::Grant& grant, const std::string& path, bool recursive);

// "invalid UTF-8 sequence at byte N" for the first bad sequence, or nothing.
std::optional<std::string> utf8_problem(std::string_view bytes);

}  // namespace rizi_vivuz::file_work
