#include "src/settings/fonts.h"

#include <dirent.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "src/mods/app_dir.h"
#include "src/persist/persist.h"
#include "src/settings/effective.h"
#include "src/settings/files.h"
#include "src/settings/text.h"
#include "support/log.h"

namespace mirvo_app::settings {

std::atomic<uint64_t> FONTS_ADDED{0};

// The lower-case family names of every known font; absent until first noted.
struct FontNames {
  std::mutex lock;
  std::optional<std::set<std::string, std::less<>>> names;
};

constinit FontNames FONTS;

namespace {

// The font files already handed to the text system.
struct RegisteredFonts {
  std::mutex lock;
  std::set<std::string, std::less<>> paths;
};

RegisteredFonts& fonts_registered() {
  static RegisteredFonts registered;
  return registered;
}

bool fonts_is_font_file(std::string_view file) {
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string ext = lower(file.substr(dot + 1));
  // otb: OpenType files holding bitmap strikes only, as pixel fonts come.
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otb";
}

// Entries of a folder in the order the listing gives; nothing for a folder that cannot be read.
std::vector<std::string> fonts_list(const std::string& folder, bool folders_only) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + std::string(name);
    if (folders_only) {
      DIR* sub = ::opendir(path.c_str());
      if (!sub) continue;
      ::closedir(sub);
    }
    out.push_back(std::move(path));
  }
  ::closedir(dir);
  return out;
}

// The whole font file, or none: a pipe or device in "fonts/" must not hang or fill memory. Font
// files are bigger than settings (a CJK family is tens of MiB), so they have a limit of their own.
constexpr size_t fonts_max_size = size_t(64) << 20;

std::optional<std::vector<uint8_t>> fonts_read(const std::string& path) {
  auto bytes = persist::read_file(path, fonts_max_size);
  if (!bytes) return std::nullopt;
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

bool load_home_fonts(TextSystem& text_system) {
  std::vector<std::string> folders{home_path("fonts")};
  for (const std::string& mod : fonts_list(home_path("mods"), true)) folders.push_back(mod + "/fonts");

  RegisteredFonts& registered = fonts_registered();
  std::lock_guard guard(registered.lock);  // held throughout, so no file is handed over twice
  std::vector<std::vector<uint8_t>> collected;
  for (const std::string& folder : folders) {
    for (const std::string& path : fonts_list(folder, false)) {
      if (!fonts_is_font_file(path.substr(path.rfind('/') + 1))) continue;
      if (registered.paths.contains(path)) continue;
      std::optional<std::vector<uint8_t>> bytes = fonts_read(path);
      if (!bytes) continue;
      collected.push_back(std::move(*bytes));
      registered.paths.insert(path);
    }
  }
  if (collected.empty()) return false;

  auto added = text_system.add_fonts(std::move(collected));
  if (!added) MIRVO_WARN("mirvo_app::settings", "fonts in {} not loaded: {}", mods::app_dir(), added.error());
  FONTS_ADDED.fetch_add(1);
  note_fonts(text_system.all_font_names());
  return true;
}

void note_fonts(const std::vector<std::string>& names) {
  std::set<std::string, std::less<>> folded;
  for (const std::string& name : names) folded.insert(lower(name));
  std::lock_guard guard(FONTS.lock);
  FONTS.names = std::move(folded);
}

std::string terminal_font() {
  std::string family = get()->font_family;
  const std::string folded = lower(family);
  std::lock_guard guard(FONTS.lock);
  if (!FONTS.names || FONTS.names->contains(folded)) return family;
  return "JetBrains Mono";
}

void forget_fonts() {
  {
    std::lock_guard guard(FONTS.lock);
    FONTS.names.reset();
  }
  RegisteredFonts& registered = fonts_registered();
  std::lock_guard guard(registered.lock);
  registered.paths.clear();
}

}  // namespace mirvo_app::settings
