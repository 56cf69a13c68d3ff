// The window's script runtime itself: a copy that does not load is reported with its error and
// leaves no view; copies get their own numbers and their own module state.
#include <fmt/core.h>

#include "support/process.h"
#include "tests/app/mod_scripts/mod_harness.h"
#include "tests/net/loopback_server.h"

using mod_harness::ModHarness;

namespace {

// A mod whose manifest declares the Git dependency `lib` at `url`, and shows what it exports.
class GitDependencyMod : public ModHarness {
 protected:
  GitDependencyMod() { ::setenv("HOME", path("user").c_str(), 1); }

  void write_mod(const std::string& url) {
    write("mods/deps/rizi-vivuz.json",
          fmt::format(R"({{"id": "deps", "name": "Deps", "entry": "main.js", "dependencies": {{"lib": "{}"}}}})", url));
    write("mods/deps/main.js",
          "import { View, div } from 'zoda';\nimport { word } from 'lib';\n"
          "export default class Deps extends View { render() { return div().child('lib says ' + word); } }\n");
  }
  // A bare repository whose index.js exports `word`; its URL.
  std::string repository(const std::string& word) {
    const std::string work = path("lib-work"), bare = path("lib.git");
    write("lib-work/index.js", "export const word = '" + word + "';\n");
    for (const std::string& line :
         {fmt::format("git init -q -b main '{}'", work),
          fmt::format("cd '{}' && git add -A && git -c user.email=t@t -c user.name=t commit -qm lib", work),
          fmt::format("git clone -q --bare '{}' '{}'", work, bare)}) {
      auto ran = support::process::run({"/bin/sh", "-c", line}, {.err = support::process::Stdio::Pipe});
      EXPECT_TRUE(ran && ran->exit.success()) << line;
    }
    return "file://" + bare;
  }
  // Starts the copy's load: it returns before any fetch, with the block saying why it waits.
  void start() {
    auto loaded = host->load({"deps", {}}, path("mods/deps"));
    ASSERT_TRUE(loaded) << loaded.error();
    view = *loaded;
    EXPECT_EQ(host->pending(*view), "fetching dependencies");
    EXPECT_FALSE(host->script_view(*view));
  }
  // Lets the harness run until the worker answered and the copy loaded or failed.
  void settle() {
    for (int i = 0; i < 60'000 && !load_error && !host->script_view(*view); ++i) {
      t.run_until_parked();
      if (!load_error && !host->script_view(*view)) ::usleep(1000);
    }
    EXPECT_EQ(host->pending(*view), std::nullopt);
  }

  mirvo_test::RestoreEnv home_env{"HOME"};
};

}  // namespace

TEST_F(ModHarness, ACopyThatDoesNotLoadIsReportedAndShowsNoView) {
  write("mods/broken/main.js", "export default class { render() { return 1; } }\nthrow new Error('nope');\n");
  EXPECT_FALSE(load_from(path("mods/broken"), "broken"));
  t.run_until_parked();
  ASSERT_TRUE(load_error);
  EXPECT_NE(load_error->find("nope"), std::string::npos) << *load_error;
  EXPECT_FALSE(host->script_view(*view));
  view.reset();
}

TEST_F(ModHarness, EachCopyHasItsOwnNumberPropsAndStorage) {
  write("mods/echo/main.js",
        "import { View, div } from 'zoda';\nimport { props } from 'mirvo';\n"
        "export default class Echo extends View {\n"
        "  init() { localStorage.setItem('seen', JSON.stringify(props())); }\n"
        "  render() { return div().child('props ' + JSON.stringify(props()) + ' stored ' + localStorage.getItem('seen')); }\n"
        "}\n");
  ASSERT_TRUE(load_from(path("mods/echo"), "echo", *support::json::parse(R"({"role":"a"})")));
  const uint64_t first = *view;
  EXPECT_NE(render().find(R"(props {\"role\":\"a\"} stored {\"role\":\"a\"})"), std::string::npos) << render();
  auto second_view = host->load({"echo", *support::json::parse(R"({"role":"b"})")}, path("mods/echo"));
  ASSERT_TRUE(second_view);
  t.run_until_parked();
  EXPECT_EQ(*second_view, first + 1);
  EXPECT_NE(render().find(R"(props {\"role\":\"a\"})"), std::string::npos) << "the first copy's props stay its own";
  EXPECT_TRUE(exists("data/echo/" + mirvo_app::mods::store_file_name(*support::json::parse(R"({"role":"a"})"))));
  EXPECT_TRUE(exists("data/echo/" + mirvo_app::mods::store_file_name(*support::json::parse(R"({"role":"b"})"))));
  host->close(*second_view, 0);
}

// A live reader gives a copy the records it gave before while the slot holds the same value, in
// an array of its own and frozen; a new value gives new records, and every read still counts for
// the copy's re-render.
TEST_F(ModHarness, LiveReadsGiveTheKeptRecordsUntilTheSlotChanges) {
  write("mods/reads/main.js",
        "import { View, div } from 'zoda';\nimport { agents } from 'mirvo';\n"
        "let last = null;\n"
        "export default class Reads extends View {\n"
        "  render() {\n"
        "    const now = agents();\n"
        "    const same = last !== null && last !== now && last.length > 0 && last[0] === now[0];\n"
        "    last = now;\n"
        "    now.push('mine');\n"
        "    return div().child('same ' + same + ' status ' + now[0].status + ' frozen ' + Object.isFrozen(now[0]));\n"
        "  }\n"
        "}\n");
  ASSERT_TRUE(load_from(path("mods/reads"), "reads"));
  publish("agents", R"([{"address":"t1","status":"working"}])");
  EXPECT_NE(render().find("same false status working frozen true"), std::string::npos) << render();
  EXPECT_NE(render().find("same true status working"), std::string::npos) << "the array pushed to was the script's";
  (void)world->changed(*view);
  publish("agents", R"([{"address":"t1","status":"working"}])");
  EXPECT_FALSE(world->changed(*view)) << "the same value stored again";
  EXPECT_NE(render().find("same true status working"), std::string::npos);
  publish("agents", R"([{"address":"t1","status":"blocked"}])");
  EXPECT_TRUE(world->changed(*view));
  EXPECT_NE(render().find("same false status blocked"), std::string::npos) << render();
}

// pickFolder asks the platform's chooser for one folder, its prompt on the button, and settles
// with the first path chosen, or null when none was; with no window to ask in, it is refused.
TEST_F(ModHarness, PickFolderAsksForOneFolderWithThePromptAsTheButton) {
  write("mods/picks/main.js",
        "import { View, div } from 'zoda';\nimport { pickFolder } from 'mirvo';\n"
        "export default class Picks extends View {\n"
        "  init(_props, cx) { this.cx = cx; this.answer = 'none yet'; }\n"
        "  render() {\n"
        "    return div().child(div().id('pick').on_click(() => pickFolder({ prompt: 'Use folder' })\n"
        "      .then((p) => { this.answer = 'picked ' + JSON.stringify(p); this.cx.notify(); })).child('Pick'))\n"
        "      .child(div().child(this.answer));\n"
        "  }\n"
        "}\n");
  ASSERT_TRUE(load_from(path("mods/picks"), "picks"));
  t.platform().push_path_prompt_answer(
      std::optional<std::vector<std::string>>(std::vector<std::string>{"/srv/one", "/srv/two"}));
  ASSERT_TRUE(click("pick"));
  (void)render_until(R"(picked \"/srv/one\")");
  ASSERT_EQ(t.platform().path_prompts().size(), 1u);
  const zoda::platform::PathPromptOptions& asked = t.platform().path_prompts()[0];
  EXPECT_TRUE(asked.directories && !asked.files && !asked.multiple);
  EXPECT_EQ(asked.prompt, "Use folder");
  t.platform().push_path_prompt_answer(std::optional<std::vector<std::string>>());  // cancelled
  ASSERT_TRUE(click("pick"));
  (void)render_until("picked null");

  const rizi_vivuz::host_modules::HostModule module = mirvo_app::mods::module({"picks", {}}, 99);
  auto started = (*module.async_functions().at("pickFolder"))(rizi_vivuz::host_modules::HostArguments{});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "no window to pick from");
}

// A copy's code that fails after it loaded (a handler, a timer, a saved version that does not
// load) is the copy's fault, with where in its own files, for `status` to list.
TEST_F(ModHarness, EveryFailureOfARunningCopyIsItsFaultWithThePlaceInItsFiles) {
  write("mods/faulty/main.js",
        "import { View, div } from 'zoda';\n"
        "export default class Faulty extends View {\n"
        "  render() {\n"
        "    return div().child(div().id('boom').on_click(() => { throw new Error('clicked wrong'); }).child('Boom'))\n"
        "      .child(div().id('later').on_click((_e, cx) => { cx.timer.after(5, () => { null.x; }); }).child('Later'));\n"
        "  }\n"
        "}\n");
  ASSERT_TRUE(load_from(path("mods/faulty"), "faulty"));
  EXPECT_FALSE(host->fault(*view));
  ASSERT_TRUE(click("boom"));
  EXPECT_EQ(host->fault(*view), "the click handler failed at main.js:4:73: clicked wrong");
  ASSERT_TRUE(click("later"));
  t.advance_clock(zoda::Duration::milliseconds(5));
  t.run_until_parked();
  EXPECT_EQ(host->fault(*view), "cx.timer.after(ms, fn) failed at main.js:5:85: cannot read property 'x' of null");
  // A save that does not load: the old version runs on, and the copy says why.
  write("mods/faulty/main.js", "export default class extends {\n");
  (void)host->reload(*view);
  t.run_until_parked();
  EXPECT_EQ(host->fault(*view), "reload failed at main.js:2:1: invalid property name");
}

// A mod's Git dependencies are fetched by a worker, not by the window's thread, while its block
// says "fetching dependencies"; the copy loads once they are checked out.
TEST_F(GitDependencyMod, TheCopyLoadsOnceAWorkerFetchedItsDependencies) {
  write_mod(repository("hello"));
  EXPECT_FALSE(host->runtime()->dependency_store().runs_git()) << "the window's runtime never runs git";
  ASSERT_NO_FATAL_FAILURE(start());
  settle();
  ASSERT_FALSE(load_error) << *load_error;
  EXPECT_NE(render().find("lib says hello"), std::string::npos) << render();
  EXPECT_TRUE(exists("mods/deps/rizi-vivuz-lock.json")) << "pinned for the loads that follow";
}

// A fetch that fails, or that stalls past git's limit on a server that never answers, fails that
// copy alone with the reason.
TEST_F(GitDependencyMod, AFetchThatFailsOrTimesOutFailsThatCopyWithTheReason) {
  write_mod("file://" + path("nowhere.git"));
  ASSERT_NO_FATAL_FAILURE(start());
  settle();
  ASSERT_TRUE(load_error);
  EXPECT_TRUE(load_error->starts_with("could not clone Git dependency `lib`: ")) << *load_error;
  EXPECT_FALSE(host->script_view(*view));

  test_net::SilentServer silent;
  host->runtime()->dependency_store().set_limits({.git_timeout_ms = 300});
  write_mod(fmt::format("http://127.0.0.1:{}/lib.git", silent.port()));
  load_error.reset();
  ASSERT_NO_FATAL_FAILURE(start());
  settle();
  ASSERT_TRUE(load_error);
  EXPECT_EQ(*load_error, "git timed out after 0.3 seconds while trying to clone dependency `lib`");
  view.reset();
}

// Files changed while the dependencies were fetched (a reload asked meanwhile): they are fetched
// again for the manifest as it is now, and the copy loads from that.
TEST_F(GitDependencyMod, ACopyWhoseFilesChangeWhileItFetchesFetchesAgain) {
  test_net::SilentServer silent;
  // The first fetch must still be under way when the files change, also on a loaded machine.
  host->runtime()->dependency_store().set_limits({.git_timeout_ms = 5000});
  write_mod(fmt::format("http://127.0.0.1:{}/lib.git", silent.port()));
  ASSERT_NO_FATAL_FAILURE(start());
  write_mod(repository("fetched again"));
  EXPECT_EQ(host->reload(*view), std::nullopt) << "no error: the copy loads once it is fetched";
  settle();
  ASSERT_FALSE(load_error) << *load_error;
  EXPECT_NE(render().find("lib says fetched again"), std::string::npos) << render();
}
