// Mods in mirvo-app itself, read back through its control socket: what fails in a running copy
// is in `status` until it runs cleanly again, one mod holding its task allowance leaves the
// shipped overlays able to open, a mod holding most of the shared heap is the one stopped for a
// neighbour's modest request (also once it was saved again), and a thousand mods dropped in at
// once load as far as the heap holds them, the rest named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
using zoda_linux_test::within_seconds;

class AppModsOnX11 : public window_x11_test::AppOnX11 {
 protected:
  void write_mod(const std::string& name, const std::string& main_js) const {
    fs::create_directories(home() + "/mods/" + name);
    std::ofstream(home() + "/mods/" + name + "/main.js") << main_js;
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    const json::Value status = reply({"status"});
    if (const json::Value* listed = status.find("errors"); listed && listed->as_array())
      for (const json::Value& e : *listed->as_array())
        if (e.as_string()) out.push_back(*e.as_string());
    return out;
  }
  // The errors that begin with `prefix`.
  std::vector<std::string> errors_of(const std::string& prefix) const {
    std::vector<std::string> all = errors(), out;
    std::ranges::copy_if(all, std::back_inserter(out), [&](const std::string& e) { return e.starts_with(prefix); });
    return out;
  }
  // The mods the open overlays show.
  std::vector<std::string> overlays() const {
    std::vector<std::string> out;
    const json::Value status = reply({"status"});
    if (const json::Value* listed = status.find("overlays"); listed && listed->as_array())
      for (const json::Value& o : *listed->as_array()) {
        const json::Value* mod = o.find("mod");
        out.push_back(mod && mod->as_string() ? *mod->as_string() : "");
      }
    return out;
  }
  // A value a mod keeps in shared.json, as text; empty while there is none.
  std::string shared(const std::string& key) const {
    auto file = json::parse(window_x11_test::app_file_text(home() + "/shared.json"));
    const json::Value* value = file ? file->find(key) : nullptr;
    return value && value->as_string() ? *value->as_string() : std::string();
  }
  // Runs a mod's own command once the mod is loaded and listening.
  bool command(const std::string& name) const {
    return within_seconds(120, [&] { return app({"do", name}).exit.success(); });
  }
};

// Takes the copy's commands and hands each to `on(command)`; `init` starts it.
constexpr const char* listening = R"(
  async listen() {
    for (;;) {
      let command;
      try { command = await nextCommand(); } catch { return; }
      this.on(command);
    }
  }
)";

TEST_F(AppModsOnX11, WhatFailsInARunningCopyIsInStatusUntilItRunsCleanlyAgain) {
  write_mod("thrower", std::string(R"(import { View, div } from "zoda";
import { nextCommand } from "mirvo";
export default class Thrower extends View {)") + listening + R"(
  init(_props, cx) { this.cx = cx; this.listen(); }
  on(command) { this.broken = command === "break"; this.cx.notify(); }
  render() {
    if (this.broken) throw new Error("broken on purpose");
    return div().child("thrower");
  }
}
)");
  // One mod holds its whole task allowance: it alone is refused the next.
  write_mod("timers", R"(import { View, div } from "zoda";
import { setShared } from "mirvo";
export default class Timers extends View {
  init(_props, cx) {
    for (let i = 0; i < 1024; i++) cx.timer.every(60000, () => {});
    try { cx.timer.after(0, () => {}); setShared("timers", "one more accepted"); }
    catch (e) { setShared("timers", e.message); }
  }
  render() { return div().child("timers"); }
}
)");
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_TRUE(within_seconds(120, [&] { return !shared("timers").empty(); }));
  EXPECT_EQ(shared("timers"), "cx.timer.after(ms, fn) exceeded the limit of 1024 outstanding host tasks per application");
  ASSERT_TRUE(app({"do", "app.help"}).exit.success());
  EXPECT_TRUE(within_seconds(60, [&] { return overlays() == std::vector<std::string>{"help"}; }));
  EXPECT_TRUE(errors_of("mod help").empty());
  ASSERT_TRUE(app({"do", "overlay.close"}).exit.success());

  // A render that throws is named with its place, and goes once the copy renders cleanly.
  ASSERT_TRUE(command("thrower.break"));
  std::vector<std::string> said;
  EXPECT_TRUE(within_seconds(60, [&] { return !(said = errors_of("mod thrower")).empty(); }));
  EXPECT_EQ(said, std::vector<std::string>{"mod thrower: render failed at main.js:15:37: broken on purpose"});
  ASSERT_TRUE(command("thrower.fix"));
  EXPECT_TRUE(within_seconds(60, [&] { return errors_of("mod thrower").empty(); }));

  // A save with a syntax error keeps the old version running and says why, until a save loads.
  const std::string main_js = window_x11_test::app_file_text(home() + "/mods/thrower/main.js");
  std::ofstream(home() + "/mods/thrower/main.js") << "export default class extends {\n";
  EXPECT_TRUE(within_seconds(60, [&] { return !(said = errors_of("mod thrower: reload")).empty(); }));
  EXPECT_EQ(said, std::vector<std::string>{"mod thrower: reload failed at main.js:2:1: invalid property name"});
  std::ofstream(home() + "/mods/thrower/main.js") << main_js << "// saved again\n";
  EXPECT_TRUE(within_seconds(60, [&] { return errors_of("mod thrower").empty(); }));
}

// The window's copies come and go (saved again, closed, replaced): what a load that went held is
// not counted against the heap, so a hog saved again takes its heap back, and its neighbour is
// served; a hog that holds most of the heap is the one stopped for a neighbour's request.
TEST_F(AppModsOnX11, TheHogIsStoppedAndItsNeighbourServed) {
  const std::string hog = R"(import { View, div } from "zoda";
import { setShared } from "mirvo";
globalThis.hoard = [];
export default class Hog extends View {
  init() {
    for (let i = 0; i < 13; i++) hoard.push(new ArrayBuffer(16 << 20));
    setShared("hog", "holds " + hoard.length * 16 + " MiB, load " + LOAD);
  }
  render() { return div().child("hog"); }
}
)";
  // A neighbour that asks for `mib` when it loads.
  auto neighbour = [](const std::string& key, int mib) {
    return R"(import { View, div } from "zoda";
import { setShared } from "mirvo";
export default class Neighbour extends View {
  init() {
    try {
      globalThis.mine = [];
      for (let i = 0; i < )" + std::to_string(mib / 16) + R"(; i++) mine.push(new ArrayBuffer(16 << 20));
      setShared(")" + key + R"(", "served " + mine.length * 16 + " MiB");
    } catch (e) {
      setShared(")" + key + R"(", "refused: " + e);
    }
  }
  render() { return div().child("neighbour"); }
}
)";
  };
  write_mod("hog", "const LOAD = 1;\n" + hog);
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_TRUE(within_seconds(120, [&] { return shared("hog") == "holds 208 MiB, load 1"; })) << shared("hog");
  // Saved again: the load it replaces leaves its 208 MiB to the collector, not to the count.
  std::ofstream(home() + "/mods/hog/main.js") << "const LOAD = 2;\n" + hog;
  ASSERT_TRUE(within_seconds(120, [&] { return shared("hog").ends_with("load 2"); })) << shared("hog");
  EXPECT_EQ(shared("hog"), "holds 208 MiB, load 2");
  EXPECT_TRUE(errors_of("mod hog").empty());
  write_mod("victim", neighbour("victim", 16));
  ASSERT_TRUE(within_seconds(120, [&] { return !shared("victim").empty(); }));
  EXPECT_EQ(shared("victim"), "served 16 MiB");
  // More than the heap has left, asked by a neighbour holding little: the hog goes.
  write_mod("neighbour", neighbour("neighbour", 48));
  ASSERT_TRUE(within_seconds(120, [&] { return !shared("neighbour").empty(); }));
  EXPECT_EQ(shared("neighbour"), "served 48 MiB");
  EXPECT_EQ(errors_of("mod hog"), std::vector<std::string>{
                                      "mod hog: the script application `hog` ran out of script memory (the 256 MiB heap "
                                      "it shares) and was disabled"});
  EXPECT_TRUE(errors_of("mod victim").empty());
  EXPECT_TRUE(errors_of("mod neighbour").empty());
}

// A thousand one-line mods dropped in at once: no crash; they load as far as the heap holds them
// with room for the running copies, and status names each of the rest; the window goes on
// answering and opens its overlays; removing them leaves it running.
TEST_F(AppModsOnX11, AThousandModsDroppedInAtOnceLoadAsFarAsTheHeapHoldsThem) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string staging = temp_.at("tmp") + "/staging";
  std::vector<std::string> names;
  for (int i = 1; i <= 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%05d", i);
    names.push_back(name);
    fs::create_directories(staging + "/" + name);
    std::ofstream(staging + "/" + name + "/main.js")
        << "import { View, div } from \"zoda\"; export default class extends View { render() { return div().child(\""
        << name << "\"); } }\n";
  }
  for (const std::string& name : names) fs::rename(staging + "/" + name, home() + "/mods/" + name);

  std::vector<std::string> full;
  ASSERT_TRUE(within_seconds(600, [&] { return !(full = errors_of("mod m0")).empty(); }));
  ASSERT_TRUE(app({"do", "app.help"}).exit.success());
  ASSERT_TRUE(within_seconds(120, [&] { return overlays() == std::vector<std::string>{"help"}; }));
  full = errors_of("mod m0");
  for (const std::string& e : full) {
    EXPECT_TRUE(e.ends_with(": not loaded: the script heap is full")) << e;
    EXPECT_TRUE(std::ranges::binary_search(names, e.substr(4, 6))) << e;
  }
  EXPECT_LT(full.size(), names.size());  // the first ones loaded
  EXPECT_TRUE(errors_of("mod help").empty());
  // The copies that loaded still run: none was stopped for the others.
  for (const std::string& e : errors()) EXPECT_EQ(e.find("ran out of script memory"), std::string::npos) << e;

  // Removed: what did not load says its folder went.
  for (const std::string& name : names) fs::remove_all(home() + "/mods/" + name);
  EXPECT_TRUE(within_seconds(120, [&] {
    for (const std::string& e : errors_of("mod m0"))
      if (e.ends_with(": not loaded: the script heap is full")) return false;
    return true;
  }));
  ASSERT_TRUE(app({"do", "overlay.close"}).exit.success());
  EXPECT_TRUE(within_seconds(60, [&] { return overlays().empty(); }));
}

}  // namespace
