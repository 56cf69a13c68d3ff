// The host natives on the script scheduler itself: file work settles in the window the call
// came from, and a store's write runs as detached work before flush resolves.
#include <fstream>
#include <sstream>

#include "kit/shell/scheduler/drain.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"

namespace shell_test {
namespace {

using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::policy::Policy;

struct OnScheduler {
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  TempTree tree;
  zoda::Rc<Policy> policy;

  OnScheduler() {
    Capabilities caps = Capabilities().read_roots({tree.path()}).write_roots({tree.path()});
    caps.storage = true;
    policy = zoda::make_rc<Policy>(Policy().with_capabilities(std::move(caps)).with_storage_path(tree.at("data/store.json")));
  }
  ~OnScheduler() {
    rt = {};
    w.t.dispatcher().shutdown();
  }
  // Evaluates `source` in a task frame of the window under the policy, drains, then lets what
  // it started run to its end.
  std::string run(std::string_view source) {
    std::string out;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Task, std::nullopt, rt->weak_self(), policy, {});
      auto r = eval_json(*rt, source);
      out = r ? *r : "error: " + r.error();
      qjs::scheduler::drain_runtime_jobs(*rt, window, app);
    });
    w.t.run_until_parked();
    return out;
  }
  std::string read(std::string_view source) {
    auto r = eval_json(*rt, source);
    return r ? *r : "error: " + r.error();
  }
};

TEST(HostOnScheduler, FileWorkSettlesInTheWindow) {
  OnScheduler s;
  s.tree.file("in.txt", "from disk");
  std::string root = s.tree.path();
  EXPECT_EQ(s.run("globalThis.got = []; import('fs/promises').then(fs => fs.readFile('" + root +
                  "/in.txt', 'utf8').then(t => got.push(t)).then(() => fs.writeFile('" + root +
                  "/out.txt', 'written')).then(() => got.push('ok'), e => got.push(e.message))); 0"),
            "0");
  for (int i = 0; i < 20 && s.read("got.length") != "2"; ++i) s.w.t.run_until_parked();
  EXPECT_EQ(s.read("got"), "[\"from disk\",\"ok\"]");
  std::ifstream out(s.tree.at("out.txt"));
  std::stringstream text;
  text << out.rdbuf();
  EXPECT_EQ(text.str(), "written");
}

TEST(HostOnScheduler, FlushResolvesOnceTheDetachedWriteHasRun) {
  OnScheduler s;
  EXPECT_EQ(s.run("globalThis.flushed = false; localStorage.setItem('k', 'v');"
                  "localStorage.flush().then(() => { flushed = true; }); 0"),
            "0");
  for (int i = 0; i < 20 && s.read("flushed") != "true"; ++i) s.w.t.run_until_parked();
  EXPECT_EQ(s.read("flushed"), "true");
  std::ifstream file(s.tree.at("data/store.json"));
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "{\n  \"k\": \"v\"\n}");
}

}  // namespace
}  // namespace shell_test
