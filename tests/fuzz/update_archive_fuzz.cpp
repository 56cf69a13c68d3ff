// Any archive, unpacked into a download folder: nothing appears outside it, and what appears
// holds no more than the limits allow.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "src/update/archive.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t archive_fuzz_bytes = uint64_t(1) << 20;
constexpr uint64_t archive_fuzz_entries = 256;

// One folder for the whole run, removed at exit (never destroyed before that).
const std::string& archive_fuzz_temp() {
  static const std::string* temp = [] {
    std::string pattern = (fs::temp_directory_path() / "mirvo-archive-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    auto* kept = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(archive_fuzz_temp(), ignored);
    });
    return kept;
  }();
  return *temp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& temp = archive_fuzz_temp();
  const std::string root = temp + "/root";
  const std::string folder = root + "/.download";
  fs::remove_all(root);
  fs::create_directories(folder);
  const std::string archive = folder + "/app.tar.gz";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  (void)mirvo_app::update::unpack_archive(archive, folder, {archive_fuzz_bytes, archive_fuzz_entries});

  uint64_t bytes = 0;
  uint64_t entries = 0;
  std::set<std::pair<dev_t, ino_t>> files;  // a hard link holds no bytes of its own
  for (const auto& entry : fs::recursive_directory_iterator(temp)) {
    const std::string path = entry.path().string();
    fuzz::check(path == root || path.starts_with(folder + "/") || path == folder);
    if (path == archive || path == root || path == folder) continue;
    ++entries;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && files.emplace(st.st_dev, st.st_ino).second)
      bytes += uint64_t(st.st_size);
  }
  // Each entry may bring the folders above it.
  fuzz::check(entries <= archive_fuzz_entries * (mirvo_app::update::max_name_depth + 1));
  fuzz::check(bytes <= archive_fuzz_bytes);
  return 0;
}
