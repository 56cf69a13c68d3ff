#include "src/mods/scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "src/persist/persist.h"
#include "support/json.h"
#include "support/text.h"

namespace mirvo_app::mods {

namespace fs = std::filesystem;
namespace json = support::json;

namespace {

// A mod.json larger than this is not read: its members stay unset.
constexpr uintmax_t scan_manifest_limit = 1u << 20;

void scan_manifest(Found& found) {
  const std::string path = found.folder + "/mod.json";
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > scan_manifest_limit) return;
  auto text = persist::read_text_file(path);
  if (!text) return;
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return;
  if (const json::Value* place = value->find("place"); place && place->is_string()) found.place = *place->as_string();
  if (const json::Value* px = value->find("size"); px && px->as_f64()) found.size = *px->as_f64();
  if (const json::Value* focusable = value->find("focusable"); focusable && focusable->as_bool())
    found.focusable = *focusable->as_bool();
}

// The newest time among the folder's direct entries; zero when none could be read.
Stamp scan_newest(const std::string& folder) {
  Stamp newest;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (auto stamp = stamp_of(it->path().string()); stamp && *stamp > newest) newest = *stamp;
  return newest;
}

// A folder is a mod when its main.js is a regular file (through links). One whose main.js is
// there but is no file (a pipe, a device, a folder), or that cannot be looked into, is named in
// `problems`; one without main.js, or a plain file, is not a mod and says nothing.
bool scan_has_main(const std::string& folder, const std::string& shown, std::vector<std::string>* problems) {
  struct stat info{};
  if (::stat((folder + "/main.js").c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return true;
    if (problems) problems->push_back(shown + "/main.js is not a regular file");
    return false;
  }
  if (errno != ENOENT && errno != ENOTDIR && problems)
    problems->push_back("cannot read " + shown + ": " + std::strerror(errno));
  return false;
}

}  // namespace

std::optional<Stamp> stamp_of(const std::string& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return Stamp{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

std::map<std::string, Found> scan(const std::string& home, std::vector<std::string>* problems) {
  std::map<std::string, Found> found;
  for (auto [parent, prefix] : {std::pair{"mods", ""}, std::pair{"frame", "frame-"}}) {
    std::error_code ec;
    fs::directory_iterator it(home + "/" + parent, ec);
    // A folder that is not there has no mods; one that is but cannot be listed is said once.
    if (ec && ec != std::errc::no_such_file_or_directory && problems)
      problems->push_back(std::string("cannot read ") + parent + "/: " + ec.message());
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (!support::text::is_utf8(file)) continue;
      std::string name = prefix + file;
      if (name.starts_with('.') || found.contains(name)) continue;
      const std::string folder = it->path().string();
      if (!scan_has_main(folder, std::string(parent) + "/" + file, problems)) continue;
      Found mod{name, folder, std::nullopt, std::nullopt, false, {}};
      scan_manifest(mod);
      mod.stamp = scan_newest(mod.folder);
      found.emplace(std::move(name), std::move(mod));
    }
  }
  return found;
}

}  // namespace mirvo_app::mods
