// Any installed.json: the shipped mods' and layouts' syncs never fail on it, and what they write
// back is a record in its own form that holds every shipped mod and layout.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "src/mods/install.h"
#include "src/mods/layouts.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

// Writes the input as installed.json in an emptied folder, runs the mod sync and then the layout
// sync over it, and reads the file back. The two tables here are the shipped content for both
// syncs, and the keys checked at the end must be kept in step with them.
const mirvo_app::mods::ShippedFile record_fuzz_mods[] = {
    {"agents/main.js", "agents"}, {"agents/mod.json", "{}"}, {"files/icons/x.svg", "<x/>"}, {"files/main.js", "files"}};
const mirvo_app::mods::ShippedLayout record_fuzz_layouts[] = {{"main", R"({"type": "row"})"}, {"win98", "{}"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace mods = mirvo_app::mods;
  const std::string& home = fuzz::run_folder("mirvo-record-fuzz");
  // Files left by the previous input would otherwise affect this one.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/mods");
  const std::string installed = home + "/installed.json";
  // The temporary stream closes at the end of this statement, so the bytes are on file before the
  // syncs read them.
  std::ofstream(installed, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  fuzz::check(mods::sync_defaults(home + "/mods", installed, record_fuzz_mods).has_value());
  fuzz::check(mods::sync_layouts(home, record_fuzz_layouts).has_value());
  (void)mods::take_sync_notes();

  std::ifstream in(installed, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const mods::InstallRecords records = mods::parse_install_records(text.str());
  // Parsing and printing again must give the identical bytes.
  fuzz::check(mods::install_records_text(records) == text.str());
  // Mods are recorded under their top folder, layouts under their name with a layout: prefix.
  for (const char* key : {"agents", "files", "layout:main", "layout:win98"}) fuzz::check(records.contains(key));
  return 0;
}
