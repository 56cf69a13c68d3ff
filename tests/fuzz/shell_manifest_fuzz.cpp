// Any text as a manifest: it reads as a manifest or as one problem with a text, never a crash.
// A manifest converts into capabilities for any folders, and its expansion of each root is
// absolute (relative roots land inside the application folder).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/shell/plugin/manifest.h"

namespace {

void manifest_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = rizi_vivuz::plugin::PluginManifest::parse_inner(text);
  if (!manifest) {
    manifest_fuzz_check(!manifest.error().text().empty());
    return 0;
  }
  manifest_fuzz_check(!manifest->id.empty() && !manifest->entry.empty());
  rizi_vivuz::capability::Capabilities c = manifest->capabilities("/apps/x", "/data/x");
  for (const std::string& root : c.read_roots()) manifest_fuzz_check(!root.empty() && root[0] == '/');
  for (const std::string& root : c.write_roots()) manifest_fuzz_check(!root.empty() && root[0] == '/');
  return 0;
}
