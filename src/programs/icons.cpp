#include <filesystem>

#include "src/persist/persist.h"
#include "src/programs/programs.h"
#include "src/settings/files.h"
#include "support/log.h"

namespace mirvo_app::programs {

namespace {

// The whole file as bytes, or none when it cannot be read.
std::optional<std::string> icons_read(const std::string& path) {
  auto text = persist::read_text_file(path);
  if (text) return std::move(*text);
  return std::nullopt;
}

}  // namespace

void install_icons() {
  const std::string folder = settings::home_path("icons");
  std::error_code ignored;  // the home folder may not exist yet on a first start
  std::filesystem::create_directories(folder, ignored);
  for (const ShippedFile& file : shipped_icons()) {
    const std::string path = folder + "/" + std::string(file.name);
    std::optional<std::string> current = icons_read(path);
    if (current && *current == file.bytes) continue;
    // Rewritten here whenever missing or different, so not worth a wait for the disk each: on a
    // first start that was a second of the window's opening.
    if (auto written = persist::write_atomic(path, file.bytes, persist::Durability::unsynced); !written)
      MIRVO_DEBUG("mirvo_app::programs", "cannot write {}: {}", path, written.error().message);
  }
}

}  // namespace mirvo_app::programs
