// Importer names and specifiers from bytes against an application with dependencies and links
// that lead out (absolute, climbing, through a dependency): every name the application modules
// accept lies under a package root of the load, and reading it never fails otherwise than with
// a message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/modules.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/shell/temp_tree.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;

void module_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

struct ModuleFuzzTree {
  shell_test::TempTree tree;
  zoda::Rc<qjs::ApplicationModulesList> list = zoda::make_rc<qjs::ApplicationModulesList>();
  qjs::AppModules modules{list, zoda::make_rc<uint32_t>(0u)};
  zoda::Rc<qjs::ApplicationModuleRegistration> registration;
  std::string importers[5];

  ModuleFuzzTree() {
    for (const char* folder : {"app", "app/lib", "store", "store/ui", "store/ui/parts", "outside"}) tree.folder(folder);
    for (const char* file : {"app/main.js", "app/lib/x.js", "store/ui/index.js", "store/ui/parts/button.js",
                             "outside/secret.js"})
      tree.file(file);
    tree.link("app/out.js", tree.at("outside/secret.js"));
    tree.link("app/up", "../outside");
    tree.link("app/ui", "../store/ui");
    tree.link("store/ui/parts/back.js", "../../../app/main.js");
    tree.link("store/ui/loop.js", "loop.js");
    std::map<std::string, qjs::Dependency, std::less<>> dependencies;
    dependencies["ui"] = {tree.at("store/ui"), tree.at("store/ui/index.js")};
    dependencies["ui/parts"] = {tree.at("store/ui/parts"), tree.at("store/ui/parts/button.js")};
    registration = *modules.register_application(tree.at("app"), std::move(dependencies));
    importers[0] = tree.at("app/main.js?v=1");
    importers[1] = tree.at("app/lib/x.js?v=1");
    importers[2] = tree.at("store/ui/index.js?v=1");
    importers[3] = tree.at("store/ui/parts/button.js?v=1");
    importers[4] = tree.at("outside/secret.js?v=1");
  }

  bool under(std::string_view path, std::string_view root) const {
    std::string full = tree.at(root);
    return path.starts_with(full) && path.size() > full.size() && path[full.size()] == '/';
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ModuleFuzzTree world;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  const uint8_t pick = in.byte();
  // Mostly a known importer; sometimes one made of bytes, tag included.
  std::string importer = pick < 200 ? world.importers[pick % 5] : in.text(64);
  std::string name(in.in);
  auto resolved = world.modules.resolve(importer, name);
  if (!resolved) return 0;
  std::string_view path = qjs::AppModules::untag(*resolved);
  module_fuzz_check(world.under(path, "app") || world.under(path, "store/ui"));
  module_fuzz_check(resolved->ends_with("?v=1"));
  auto source = world.modules.source(*resolved);
  module_fuzz_check(source || !source.error().empty());
  return 0;
}
