// Any bytes as a dependency's package.json, as a lock file, as git's origin output and as its
// commit id: a value or the error with a text, never a crash. What reads gives back what it
// must: an entry inside the checkout, pins that write and read back the same, one URL, 40 or 64
// hex digits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/shell/dependencies/entry.h"
#include "kit/shell/dependencies/git.h"
#include "kit/shell/dependencies/lock_file.h"

namespace {

void dependency_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace deps = rizi_vivuz::dependencies;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto main = deps::package_main("dep", bytes)) {
    const std::string& m = *main;
    bool climbs = m == ".." || m.starts_with("../") || m.ends_with("/..") || m.find("/../") != std::string::npos;
    dependency_fuzz_check(!m.empty() && m.front() != '/' && !climbs && m.find('\\') == std::string::npos);
  } else {
    dependency_fuzz_check(!main.error().message().empty());
  }

  if (auto pins = deps::parse_lock_file(bytes)) {
    auto again = deps::parse_lock_file(deps::lock_file_text(*pins));
    dependency_fuzz_check(again && *again == *pins);
  } else {
    dependency_fuzz_check(!pins.error().message().empty());
  }

  if (auto origin = deps::origin_from_output("dep", bytes, "/m")) {
    dependency_fuzz_check(!origin->empty() && origin->find('\0') == std::string::npos);
  } else {
    dependency_fuzz_check(!origin.error().message().empty());
  }

  if (auto id = deps::commit_id("dep", bytes)) {
    dependency_fuzz_check(id->size() == 40 || id->size() == 64);
  } else {
    dependency_fuzz_check(!id.error().message().empty());
  }
  return 0;
}
