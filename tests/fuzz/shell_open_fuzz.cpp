// Any path text against a tree with links that lead out (absolute, relative, through
// /proc/self/root, in a loop): whatever a grant of the read or write root lets the confined
// opener open, list or query lies inside the root.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/shell/policy/capabilities.h"
#include "kit/shell/policy/confined.h"
#include "tests/shell/temp_tree.h"

namespace {

void open_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

struct OpenFuzzTree {
  shell_test::TempTree tree;
  std::string root;
  rizi_vivuz::capability::Capabilities caps;

  OpenFuzzTree() {
    tree.folder("root");
    tree.folder("root/a");
    tree.folder("root/a/b");
    tree.file("root/a/b/file");
    tree.link("root/in", "a/b");
    tree.link("root/out", tree.at("outside"));
    tree.link("root/up", "../outside");
    tree.link("root/a/deep_up", "../../outside/secret");
    tree.link("root/proc", "/proc/self/root");
    tree.link("root/loop", "loop");
    tree.folder("outside");
    tree.file("outside/secret");
    root = tree.at("root");
    caps = rizi_vivuz::capability::Capabilities().read_roots({root}).write_roots({root});
  }
};

// The real path of an open descriptor lies inside the root.
void open_fuzz_inside(const OpenFuzzTree& world, int fd) {
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  open_fuzz_check(n > 0);
  std::string_view path(target, static_cast<size_t>(n));
  open_fuzz_check(path == world.root || (path.starts_with(world.root) && path[world.root.size()] == '/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OpenFuzzTree world;
  std::string_view path(reinterpret_cast<const char*>(data), size);
  for (bool write : {false, true}) {
    auto grant = world.caps.open(path, write);
    if (!grant) continue;
    open_fuzz_inside(world, grant->root.get());
    if (auto fd = rizi_vivuz::capability::open_granted(*grant, O_PATH)) open_fuzz_inside(world, fd->get());
    if (auto fd = rizi_vivuz::capability::open_granted(*grant, O_RDONLY | O_NONBLOCK | O_NOCTTY))
      open_fuzz_inside(world, fd->get());
    (void)rizi_vivuz::capability::list_beneath(grant->root.get(), grant->relative_path);
    (void)rizi_vivuz::capability::query_beneath(grant->root.get(), grant->relative_path, true);
  }
  // The opener alone, with the text as given (absolute paths and ".." included).
  static rizi_vivuz::capability::OwnedFd root(::open(world.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (auto fd = rizi_vivuz::capability::open_beneath(root.get(), path, O_PATH)) open_fuzz_inside(world, fd->get());
  return 0;
}
