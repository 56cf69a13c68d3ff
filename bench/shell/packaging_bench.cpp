// Packaging an application: loading three pinned dependencies whose checkouts exist, an unpinned
// one resolved again beside the same three git commands run by a shell, the declaration writer
// over a 50-module application, and building the declaration text. (The writer's walk of the
// 4,096-file tree is beside the source scan in host_bench.cpp.)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "kit/shell/dependencies/lock_file.h"
#include "kit/shell/dependencies/store.h"
#include "kit/shell/plugin/manifest.h"
#include "kit/shell/typings/declarations.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
namespace deps = rizi_vivuz::dependencies;

struct Folder {
  fs::path path;
  Folder() {
    char pattern[] = "/tmp/shell-packaging-bench-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Folder() { fs::remove_all(path); }
  void write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path / relative).parent_path());
    std::ofstream(path / relative) << text;
  }
};

bool sh(const std::string& command) {
  auto ran = support::process::run({"/bin/sh", "-c", command}, {});
  return ran && ran->exit.success();
}

// A bare repository with one module, a cache, and an application declaring it under three names.
struct Repository {
  Folder folder;
  std::string url = (folder.path / "lib.git").string();
  std::string app = (folder.path / "app").string();
  deps::GitDependencyStore store{(folder.path / "cache").string()};
  std::map<std::string, rizi_vivuz::plugin::GitDependency> dependencies;
  bool ready = false;
  Repository() {
    folder.write("work/index.js", "export const v = 1;\n");
    fs::create_directories(app);
    ready = sh("cd '" + folder.path.string() + "/work' && git init -q -b main && git add -A && "
               "git -c user.email=b@b -c user.name=b commit -qm one && git clone -q --bare . '" + url + "'");
    for (const char* name : {"a", "b", "c"}) {
      rizi_vivuz::plugin::GitDependency d;
      d.git = url;
      d.branch = "main";
      dependencies.emplace(name, d);
    }
    ready = ready && deps::materialize_application(store, app, dependencies).has_value();
  }
};

void BM_LoadPinnedDeps3(benchmark::State& state) {
  static Repository repository;
  if (!repository.ready) return state.SkipWithError("no repository");
  for (auto _ : state) {
    auto loaded = deps::materialize_application(repository.store, repository.app, repository.dependencies);
    if (!loaded) state.SkipWithError("the pinned load failed");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadPinnedDeps3)->Unit(benchmark::kMicrosecond);

void BM_UnpinnedDep(benchmark::State& state) {
  static Repository repository;
  if (!repository.ready) return state.SkipWithError("no repository");
  for (auto _ : state) {
    auto made = repository.store.materialize("a", repository.dependencies.at("a"));
    if (!made) state.SkipWithError("the fetch failed");
  }
}
BENCHMARK(BM_UnpinnedDep)->Unit(benchmark::kMillisecond);

// The peer: the origin check, the fetch and the resolve, back to back from a shell.
void BM_UnpinnedDepShellPeer(benchmark::State& state) {
  static Repository repository;
  if (!repository.ready) return state.SkipWithError("no repository");
  const std::string mirror = *repository.store.root() + "/mirrors/" + deps::cache_key(repository.url) + ".git";
  const std::string script = "cd '" + mirror + "' && git config --null --get-all remote.origin.url >/dev/null && "
                             "git fetch --force --depth 1 origin refs/heads/main 2>/dev/null && git rev-parse FETCH_HEAD >/dev/null";
  for (auto _ : state)
    if (!sh(script)) state.SkipWithError("the shell's git failed");
}
BENCHMARK(BM_UnpinnedDepShellPeer)->Unit(benchmark::kMillisecond);

// An application of 50 modules in five folders, each importing the kit.
void BM_DeclarationsApp50(benchmark::State& state) {
  static Folder app = [] {
    Folder a;
    for (int i = 0; i < 50; ++i)
      a.write("part" + std::to_string(i % 5) + "/m" + std::to_string(i) + ".js", "import { Button } from \"dedo-rive\";\n");
    a.write("main.js", "import { View } from \"zoda\";\n");
    return a;
  }();
  if (!rizi_vivuz::typings::write_application_with_components(app.path, {})) return state.SkipWithError("write failed");
  for (auto _ : state) {
    auto written = rizi_vivuz::typings::write_application_with_components(app.path, {});
    if (!written || !written->empty()) state.SkipWithError("something was written");
  }
}
BENCHMARK(BM_DeclarationsApp50)->Unit(benchmark::kMillisecond);

void BM_DeclarationsText(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = rizi_vivuz::typings::declarations_with_components({});
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DeclarationsText)->Unit(benchmark::kMillisecond);

}  // namespace
