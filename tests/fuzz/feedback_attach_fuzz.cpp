// Any bytes given as a screenshot: refused with one of the form's sentences, or kept as a PNG
// or JPEG of at most 5 MiB that the reference names.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "src/feedback/shots.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

// The home folder of the whole run.
const std::string& attach_fuzz_home() {
  static const std::string& home = []() -> const std::string& {
    const std::string& folder = fuzz::run_folder("mirvo-attach-fuzz");
    ::setenv("MIRVO_APP_HOME", folder.c_str(), 1);
    return folder;
  }();
  return home;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace feedback = mirvo_app::feedback;
  const std::string& home = attach_fuzz_home();
  auto kept = feedback::attach(std::span<const uint8_t>(data, size));
  if (!kept) {
    fuzz::check(kept.error() == "That isn't an image Mirvo can read." || kept.error() == "Couldn't convert that image." ||
                kept.error() == "That image is over 5 MB.");
    return 0;
  }
  auto path = feedback::shot_file(*kept);
  fuzz::check(path.has_value());
  fuzz::check(*path == home + "/" + *kept);
  std::ifstream in(*path, std::ios::binary);
  const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fuzz::check(stored.size() <= feedback::max_shot_bytes);
  fuzz::check(feedback::is_png(stored) || feedback::is_jpeg(stored));
  if (feedback::is_png(std::span<const uint8_t>(data, size)) || feedback::is_jpeg(std::span<const uint8_t>(data, size)))
    fuzz::check(stored == std::vector<uint8_t>(data, data + size));
  feedback::clear_shots();
  return 0;
}
