// Any today.json, id, frozen and queue files: beginning, listing the queue, rolling over and
// publishing never fail, the install id is always 32 hexadecimal digits, and only reports of
// real past dates, named by them, are ever listed or written.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "src/telemetry/state.h"
#include "src/telemetry/worker.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

// The home folder of the whole run, where nothing is sent from: the status is built, nothing
// leaves.
const std::string& files_fuzz_home() {
  static const std::string& home = []() -> const std::string& {
    const std::string& folder = fuzz::run_folder("mirvo-telemetry-fuzz");
    ::setenv("MIRVO_APP_HOME", folder.c_str(), 1);
    ::setenv("MIRVO_TELEMETRY_URL", "none:", 1);
    mirvo_app::telemetry::ON.store(true);
    return folder;
  }();
  return home;
}

void files_fuzz_write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool files_fuzz_hex_id(std::string_view id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace telemetry = mirvo_app::telemetry;
  const fs::path folder = fs::path(files_fuzz_home()) / "telemetry";
  fs::remove_all(folder);
  fs::create_directories(folder / "queue");
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  files_fuzz_write(folder / "today.json", in.text(255));
  files_fuzz_write(folder / "id", in.text(40));
  files_fuzz_write(folder / "frozen", in.text(16));
  std::set<std::string> given;
  for (int i = 0; i < 3 && !in.in.empty(); ++i) {
    std::string name = in.text(24);
    for (char& c : name)
      if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") continue;
    files_fuzz_write(folder / "queue" / name, in.text(128));
    given.insert(name);
  }

  telemetry::Worker worker;
  worker.next_send = INT64_MAX;
  worker.begin();
  fuzz::check(worker.install_id && files_fuzz_hex_id(*worker.install_id));
  fuzz::check(worker.current.startups >= 1);
  for (const auto& [path, date] : worker.queued()) {
    fuzz::check(fs::path(path).parent_path() == folder / "queue");
    fuzz::check(fs::path(path).extension() == ".json");
  }
  worker.roll();
  worker.publish();
  // Every report the worker wrote is named by a date no later than today.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder / "queue", ignored)) {
    const std::string name = entry.path().filename().string();
    if (given.contains(name)) continue;
    fuzz::check(name.size() == 15 && name.ends_with(".json") && name.substr(0, 10) <= worker.today());
  }
  return 0;
}
