// What scripts may import: application files resolved per load and contained in their package
// roots, the module-source reader's limits, and the built-in modules of the chains.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/modules.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"

namespace {

using namespace shell_test;
using qjs::AppModules;
using qjs::Dependency;

// The tail shared by the errors for bare names that match no built-in module, dependency or file.
// Names with a slash or a leading dot get a shorter message that names the importer.
constexpr const char* builtin_text =
    "this runtime's built-in modules are `zoda-deck`, `zoda`, `dedo-rive`, `rizi-vivuz`, `vave-vav`, `rari-dodorivod`, "
    "and an application may otherwise import only its own files. If the script expects a module this runtime does not "
    "have, the two are different versions.";

// An application folder with dependencies in a store beside it, files outside both, and links:
//   app/  main.js util.js a.ts b.js helper.js path.js lib/x.js sub/m.js link.js -> ../outside/x.js
//   store/ui/  index.js button.js      store/a/ index.js c.js      store/ab/ c.js
//   outside/  x.js  sub/m.js
struct AppTree {
  TempTree tree;
  // Shared with `modules`, so a test can put entries into the list directly. Members are
  // initialized in the order written, so the list and the counter must stay above `modules`.
  zoda::Rc<qjs::ApplicationModulesList> list = zoda::make_rc<qjs::ApplicationModulesList>();
  // Starts at zero, and the first registration takes 1, which is why `tagged` ends in `?v=1`.
  zoda::Rc<uint32_t> generation = zoda::make_rc<uint32_t>(0u);
  AppModules modules{list, generation};
  // Holds the load open: once the last holder lets go, files of that generation no longer resolve.
  zoda::Rc<qjs::ApplicationModuleRegistration> registration;

  AppTree() {
    for (const char* folder : {"app", "app/lib", "app/sub", "store", "store/ui", "store/a", "store/ab", "outside",
                               "outside/sub"})
      tree.folder(folder);
    for (const char* file : {"app/main.js", "app/util.js", "app/a.ts", "app/b.js", "app/helper.js", "app/path.js",
                             "app/lib/x.js", "app/sub/m.js", "store/ui/index.js", "store/ui/button.js",
                             "store/a/index.js", "store/a/c.js", "store/ab/c.js", "outside/x.js", "outside/sub/m.js"})
      tree.file(file, "export default 1;\n");
    // The link lies inside the application folder but its target does not, so the check has to
    // follow links and not just compare path text.
    tree.link("app/link.js", tree.at("outside/x.js"));
    std::map<std::string, Dependency, std::less<>> dependencies;
    dependencies["ui"] = {tree.at("store/ui"), tree.at("store/ui/index.js")};
    dependencies["a"] = {tree.at("store/a"), tree.at("store/a/index.js")};
    // This name begins with another dependency's name. `a/b/c` must go to `store/ab/c.js`, by the
    // longer name, and not be looked up as `b/c` within `a`.
    dependencies["a/b"] = {tree.at("store/ab"), tree.at("store/ab/index.js")};
    registration = *modules.register_application(tree.at("app"), std::move(dependencies));
  }
  // The form in which a file of the first load is named, both as an importer and as a resolved
  // result.
  std::string tagged(std::string_view relative) const { return tree.at(relative) + "?v=1"; }
};

// Each row resolves one name from one importer. The rows cover relative names, bare names,
// dependencies and paths that leave the package, with the exact error text where resolving must
// fail.
TEST(AppModules, ResolvesFilesOfTheLoadInsideTheirPackageRoots) {
  AppTree t;
  const std::string main = t.tagged("app/main.js");
  const std::string ui = t.tagged("store/ui/index.js");
  struct Case {
    std::string importer;
    std::string name;
    std::string expected;  // a tagged file, or the message
  };
  // Some rows differ just in what exists. `../outside/x.js` is there and is refused as outside,
  // while `../outside/none.js` is not there and cannot be resolved. `./b.ts` has no file of its
  // own and falls back to `b.js`. `nothing` gets the long text about built-in modules, but
  // `lib/none`, which has a slash, gets the short one.
  const Case cases[] = {
      {main, "./util", t.tagged("app/util.js")},
      {main, "./util.js", t.tagged("app/util.js")},
      {main, "./a.ts", t.tagged("app/a.ts")},
      {main, "./b.ts", t.tagged("app/b.js")},
      {main, "./lib/../util", t.tagged("app/util.js")},
      {main, "../outside/x.js", "module `../outside/x.js` resolves outside the application directory `" + t.tree.at("app") + "`"},
      {main, "../outside/none.js", "cannot resolve module `../outside/none.js` from `" + main + "`"},
      {main, "./link.js", "module `./link.js` resolves outside the application directory `" + t.tree.at("app") + "`"},
      {main, "lib/x", t.tagged("app/lib/x.js")},
      {main, "helper", t.tagged("app/helper.js")},
      {main, "nothing", "cannot resolve module `nothing`: " + std::string(builtin_text)},
      {main, "", "cannot resolve module ``: " + std::string(builtin_text)},
      {main, "lib/none", "cannot resolve module `lib/none` from `" + main + "`"},
      {main, "ui", t.tagged("store/ui/index.js")},
      {main, "ui/button", t.tagged("store/ui/button.js")},
      {main, "a/b/c", t.tagged("store/ab/c.js")},
      {main, "a/c", t.tagged("store/a/c.js")},
      {main, "/etc/passwd", "module `/etc/passwd` resolves outside the application directory `" + t.tree.at("app") + "`"},
      // From inside a dependency: its own files, other dependencies by name, nothing of the root.
      {ui, "./button", t.tagged("store/ui/button.js")},
      {ui, "a", t.tagged("store/a/index.js")},
      {ui, "lib/x", "cannot resolve module `lib/x` from `" + ui + "`"},
      {ui, "helper", "cannot resolve module `helper`: " + std::string(builtin_text)},
      {ui, "../a/index.js", "module `../a/index.js` resolves outside the application directory `" + t.tree.at("store/ui") + "`"},
  };
  for (const Case& c : cases) {
    auto r = t.modules.resolve(c.importer, c.name);
    // The value and the error are both strings, so a single comparison covers success and failure.
    EXPECT_EQ(r ? *r : r.error(), c.expected) << c.name << " from " << c.importer;
  }
}

// The generation is read from the end of the importer's name, and it must belong to a live load
// whose folder holds the importer.
TEST(AppModules, TheImporterMustCarryTheGenerationOfALiveLoad) {
  AppTree t;
  const std::string main = t.tree.at("app/main.js");
  const std::string outside = t.tree.at("outside/x.js");
  struct Case {
    std::string importer;
    bool identified;
  };
  // The last `?v=` decides, so `?v=7?v=1` is generation 1. A leading plus is accepted, but a
  // minus, a missing number or trailing letters are not. 4294967297 is 2^32 + 1 and would turn
  // into 1 if it were cut to 32 bits, so it has to be refused. The file outside carries a live
  // generation but lies in no root of it.
  const Case cases[] = {
      {main + "?v=1", true},   {main + "?v=+1", true},          {main + "?v=7?v=1", true},
      {main, false},           {"zoda", false},                 {main + "?v=", false},
      {main + "?v=+", false},  {main + "?v=-1", false},         {main + "?v=1x", false},
      {main + "?v=2", false},  {main + "?v=4294967297", false}, {outside + "?v=1", false},
  };
  for (const Case& c : cases) {
    auto r = t.modules.resolve(c.importer, "./util");
    if (c.identified) {
      EXPECT_TRUE(r) << c.importer << ": " << (r ? "" : r.error());
    } else {
      EXPECT_EQ(r.error(), "cannot identify the application importing `./util` from `" + c.importer + "`");
    }
  }
  // Once the load's last holder goes its files no longer resolve; another load's entries stay.
  auto second = t.modules.register_application(t.tree.at("app"), {});
  ASSERT_TRUE(second);
  // Registering the same folder again makes a separate load with its own number instead of reusing
  // the first.
  EXPECT_EQ((*second)->generation(), 2u);
  // Drops the one holder of generation 1. The next two lines show that its files stop resolving
  // while generation 2 still does, and that results carry the importer's own generation.
  t.registration = {};
  EXPECT_FALSE(t.modules.resolve(main + "?v=1", "./util"));
  EXPECT_EQ(*t.modules.resolve(main + "?v=2", "./util"), t.tree.at("app/util.js") + "?v=2");
}

TEST(AppModules, TheLongestRootDecidesWhichApplicationImports) {
  AppTree t;
  // A second load, of a folder inside the first, with the same generation's neighbour.
  t.tree.folder("app/inner");
  t.tree.file("app/inner/util.js");
  // Entered into the list by hand to give it generation 1 as well, which registering would not do.
  // An importer in `app/inner` now lies within two roots of the same generation, and the longer
  // one must win.
  t.list->borrow_mut()->push_back({t.tree.at("app/inner"), {}, 1});
  // From the inner application a bare name looks only in its own root.
  auto r = t.modules.resolve(t.tagged("app/inner/main.js"), "helper");
  // `helper.js` exists in the outer application, so finding it would mean that the wrong root was
  // chosen. The importer itself is just a name here: no `main.js` was created in the inner folder.
  EXPECT_EQ(r.error(), "cannot resolve module `helper`: " + std::string(builtin_text));
  // Both folders have a `util.js`; the inner one is the right answer.
  EXPECT_EQ(*t.modules.resolve(t.tagged("app/inner/main.js"), "util"), t.tagged("app/inner/util.js"));
}

TEST(AppModules, SourcesAreReadBeneathTheirPackageRoot) {
  AppTree t;
  // The tag is cut off before the file is opened, and the generation in it selects the load whose
  // roots may be read.
  EXPECT_EQ(*t.modules.source(t.tagged("app/util.js")), "export default 1;\n");
  EXPECT_EQ(*t.modules.source(t.tagged("store/a/c.js")), "export default 1;\n");

  // A path holding "?v=" is cut at its first one and so cannot be loaded.
  t.tree.file("app/q?v=1.js");
  // Resolving works, since the file exists and the load's tag is simply appended. Reading then
  // cuts the name at the first `?v=` and looks for `app/q`, which does not exist.
  auto tagged = t.modules.resolve(t.tagged("app/main.js"), "./q?v=1");
  ASSERT_TRUE(tagged);
  EXPECT_EQ(*tagged, t.tagged("app/q?v=1.js"));
  EXPECT_TRUE(t.modules.source(*tagged).error().starts_with("reading module " + t.tree.at("app/q") + ": "));

  // A folder swapped for a link after resolving cannot bring in the outside file.
  auto m = t.modules.resolve(t.tagged("app/main.js"), "./sub/m");
  ASSERT_TRUE(m);
  // The file goes first because `rmdir` removes empty folders only.
  ASSERT_EQ(::remove(t.tree.at("app/sub/m.js").c_str()), 0);
  ASSERT_EQ(::rmdir(t.tree.at("app/sub").c_str()), 0);
  t.tree.link("app/sub", t.tree.at("outside/sub"));
  auto swapped = t.modules.source(*m);
  // A file of the same name exists behind the link, so a plain open of the path would succeed. The
  // read has to refuse the link on its own, whatever resolving found earlier.
  ASSERT_FALSE(swapped);
  EXPECT_TRUE(swapped.error().starts_with("reading module " + t.tree.at("app/sub/m.js") + ": ")) << swapped.error();

  // A generation without a live load reads nothing.
  EXPECT_FALSE(t.modules.source(t.tree.at("app/util.js") + "?v=9"));
}

// The limit is inclusive: a file of exactly that size is read, and one byte more is refused with
// both numbers in the message.
TEST(ReadModuleSource, LimitsSizeAndRequiresUtf8) {
  TempTree tree;
  const std::string exact(qjs::module_size_limit, 'a');
  tree.file("exact.js", exact);
  tree.file("over.js", exact + "a");
  // The byte C3 announces a two-byte sequence, but 28 is not a continuation byte, so the text is
  // invalid. The accented letter in the next file is a valid sequence.
  tree.file("bad.js", "let s = '\xC3\x28';");
  tree.file("text.js", "let s = 'é';");
  EXPECT_EQ(qjs::read_module_source(tree.at("exact.js"))->size(), qjs::module_size_limit);
  EXPECT_EQ(qjs::read_module_source(tree.at("over.js")).error().message(),
            "module `" + tree.at("over.js") + "` is 8388609 bytes, over the 8388608-byte limit");
  // `detailed` adds the cause after the context, whereas `message` gives the context alone, as the
  // missing file shows below.
  EXPECT_EQ(qjs::read_module_source(tree.at("bad.js")).error().detailed(),
            "reading module " + tree.at("bad.js") + ": stream did not contain valid UTF-8");
  EXPECT_EQ(*qjs::read_module_source(tree.at("text.js")), "let s = 'é';");
  auto missing = qjs::read_module_source(tree.at("missing.js"));
  EXPECT_EQ(missing.error().message(), "reading module " + tree.at("missing.js"));
  ASSERT_NE(missing.error().cause(), nullptr);
}

// A FIFO, a device and a socket are refused at once, by kind, as entry files or imports (an
// import names what it found rather than no module): the reader opens without blocking and reads
// regular files only (a FIFO hung the loader).
TEST(ReadModuleSource, OnlyRegularFilesAreRead) {
  AppTree t;
  ASSERT_EQ(mkfifo(t.tree.at("app/fifo.js").c_str(), 0644), 0);
  // A device that never runs out of data, reached through a link: reading it to the end would not
  // finish.
  t.tree.link("app/zero.js", "/dev/zero");
  // Binding the socket is what creates a socket file at that path.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string sock_path = t.tree.at("app/sock.js");
  // Strictly smaller, so at least one of the zeroed bytes remains after the copy and ends the
  // path.
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string file;
    // True goes through `AppModules::source`, which stays beneath the package root; false calls
    // the reader directly, as for an entry file. The device has no row with true because its link
    // already leaves the root and fails for that reason, which is checked after the loop.
    bool beneath;  // read as the loader reads its applications' files
    std::string kind;
  } cases[] = {
      {"app/fifo.js", true, "a FIFO"},     {"app/fifo.js", false, "a FIFO"},
      {"app/sock.js", true, "a socket"},   {"app/sock.js", false, "a socket"},
      {"app/zero.js", false, "a character device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    if (c.beneath) {
      auto read = t.modules.source(t.tagged(c.file));
      ASSERT_FALSE(read);
      error = read.error();
    } else {
      auto read = qjs::read_module_source(t.tree.at(c.file));
      ASSERT_FALSE(read);
      error = read.error().detailed();
    }
    EXPECT_EQ(error, "reading module " + t.tree.at(c.file) + ": it is " + c.kind + ", not a regular file");
  }
  // Beneath its root, a link to a device leaves the application's folder and is refused as such.
  EXPECT_FALSE(t.modules.source(t.tagged("app/zero.js")));
  // An import of one is named for what it is, not as a module that cannot be found.
  const std::pair<const char*, const char*> imports[] = {
      {"./fifo.js", "`./fifo.js` is not a regular file: it is a FIFO"},
      {"./fifo", "`./fifo` is not a regular file: it is a FIFO"},
      {"./sock.js", "`./sock.js` is not a regular file: it is a socket"},
      {"./zero.js", "`./zero.js` is not a regular file: it is a character device"},
  };
  // The name may be written without its extension, as `./fifo` is: the file found by adding it is
  // still reported by kind, under the name the script used.
  for (const auto& [name, error] : imports) {
    auto resolved = t.modules.resolve(t.tagged("app/main.js"), name);
    ASSERT_FALSE(resolved) << name;
    EXPECT_EQ(resolved.error(), error);
  }
  close(sock);
}

// Runs `source` as a module named `name` to completion; the failure's text.
std::expected<void, std::string> run_module(qjs::ShellRuntime& rt, std::string name, std::string source) {
  auto r = rt.with_js(([&](JSContext* ctx) -> qjs::EngineResult<void> {
    // QuickJS needs a zero byte after the source, which `c_str` provides. The module name doubles
    // as the importer when its imports are resolved, so tests pass a tagged path here.
    JSValue result = JS_Eval(ctx, source.c_str(), source.size(), name.c_str(), JS_EVAL_TYPE_MODULE);
    if (JS_IsException(result)) return std::unexpected(qjs::EngineError::exception());
    while (rt.is_job_pending()) rt.execute_pending_job();
    // Checked after the job queue is empty, since evaluation can continue in jobs. A promise that
    // is still pending then is not an error here.
    bool rejected = JS_PromiseState(ctx, result) == JS_PROMISE_REJECTED;
    // A rejection is thrown again to become the context's current exception, the form in which
    // EngineError picks it up. `JS_Throw` takes over the reference that `JS_PromiseResult`
    // returns, so just the promise itself is freed.
    if (rejected) JS_Throw(ctx, JS_PromiseResult(ctx, result));
    JS_FreeValue(ctx, result);
    if (rejected) return std::unexpected(qjs::EngineError::exception());
    return {};
  }));
  if (!r) return std::unexpected(r.error().message());
  return {};
}

struct ModuleRuntime {
  // Owns the runtime and must stay above `rt`, which is bound to it during construction.
  zoda::Rc<qjs::ShellRuntime> rc = isolated_runtime();
  qjs::ShellRuntime& rt = *rc;
};

TEST(ModuleChains, ShellModulesExportWhatTheGlobalZodaHolds) {
  ModuleRuntime m;
  // Set before the import because the shell modules take their values from this object. It has
  // five names, far fewer than the modules export.
  ASSERT_TRUE(eval_json(m.rt, "globalThis.__zoda = {View: 'view', div: 'div', h_flex: 'h', set_theme: 't', "
                              "fps_monitor_visible: 'v'}; 0"));
  // `svg` is missing from the object, yet importing it links and gives undefined. The export lists
  // are thus fixed: 8 names for `zoda-deck` and 66 for `dedo-rive`, whatever the object holds.
  ASSERT_TRUE(run_module(m.rt, "<test>", R"(
    import {View, div, svg} from "zoda";
    import * as deck from "zoda-deck";
    import * as base from "dedo-rive";
    import * as shell from "rizi-vivuz";
    import * as fps from "vave-vav";
    globalThis.out = [View, div, svg === undefined, Object.keys(deck).length, Object.keys(base).length, base.h_flex,
                      base.set_theme, Object.keys(shell).length, Object.keys(fps).sort(), fps.fps_monitor_visible];
  )"));
  EXPECT_EQ(*eval_json(m.rt, "out"),
            R"(["view","div",true,8,66,"h","t",0,["fps_monitor","fps_monitor_visible","hide_fps_monitor","show_fps_monitor"],"v"])");
  // The first and last names of the fixed list, which are also two of the values read through
  // `base` above.
  EXPECT_EQ(qjs::zoda_base_module_exports().front(), std::string_view("h_flex"));
  EXPECT_EQ(qjs::zoda_base_module_exports().back(), std::string_view("set_theme"));
}

TEST(ModuleChains, ShellModulesNeedTheGlobalZoda) {
  ModuleRuntime m;
  // A number is no object to read exports from, so the import must fail with an error that names
  // the global.
  ASSERT_TRUE(eval_json(m.rt, "globalThis.__zoda = 5; 0"));
  auto r = run_module(m.rt, "<test>", "import {View} from 'zoda';");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("`__zoda`"), std::string::npos) << r.error();
}

// Puts files with built-in names into a registered application. Each would set a flag if it ran,
// so the flag staying false shows that the built-in modules were chosen.
TEST(ModuleChains, BuiltInNamesWinOverApplicationFiles) {
  ModuleRuntime m;
  TempTree tree;
  tree.file("main.js");
  for (std::string_view name : qjs::standard_module_names) {
    std::string file(name);
    // A slash cannot be part of a file name, so a name such as `fs/promises` gets an underscore.
    std::replace(file.begin(), file.end(), '/', '_');
    tree.file(file + ".js", "globalThis.shadowed = true;");
  }
  tree.file("zoda.js", "globalThis.shadowed = true;");
  auto registration = m.rt.modules().applications().register_application(tree.path(), {});
  ASSERT_TRUE(registration);
  ASSERT_TRUE(eval_json(m.rt, "globalThis.__zoda = {}; globalThis.shadowed = false; 0"));
  std::string source = "const counts = [];\n";
  // Numbers the namespace imports m0, m1 and so on, because module names are not valid identifiers
  // as they stand. The counts come out in the order of the name list.
  int i = 0;
  for (std::string_view name : qjs::standard_module_names)
    source += fmt::format("import * as m{} from '{}'; counts.push(Object.keys(m{}).length);\n", i, name, i), ++i;
  source += "import * as z from 'zoda'; globalThis.out = [counts, Object.keys(z).length, globalThis.shadowed];";
  // Run under the tagged name of a registered file, so that the application's files really are
  // candidates for these imports.
  ASSERT_TRUE(run_module(m.rt, tree.at("main.js") + "?v=1", source));
  EXPECT_EQ(*eval_json(m.rt, "out"), "[[0,1,0,8,2,4,0,6,0,1,0],8,false]");  // console, fs/promises, net, os, process, websocket
}

TEST(ModuleChains, ApplicationFilesLoadOncePerGenerationWhileRegistered) {
  ModuleRuntime m;
  TempTree tree;
  tree.file("main.js");
  // Counts evaluations in a global, which outlives the single module and can be read after each
  // run.
  tree.file("util.js", "globalThis.loads = (globalThis.loads ?? 0) + 1; export const value = 7;");
  tree.file("twice.js", "import {value} from './util'; export const again = value;");
  auto first = m.rt.modules().applications().register_application(tree.path(), {});
  auto second = m.rt.modules().applications().register_application(tree.path(), {});
  ASSERT_TRUE(first && second);
  const std::string main = tree.at("main.js");
  // `util.js` is reached twice, directly and through `twice.js`, but both resolve to the same
  // tagged name, so it is evaluated once.
  ASSERT_TRUE(run_module(m.rt, main + "?v=1", "import {value} from './util'; import {again} from './twice.js';"
                                              "globalThis.out = [value, again];"));
  EXPECT_EQ(*eval_json(m.rt, "[out, loads]"), "[[7,7],1]");
  // The other generation gives the same file a different name, so the engine treats it as a new
  // module and the count rises to 2.
  ASSERT_TRUE(run_module(m.rt, main + "?v=2", "import {value} from './util';"));
  EXPECT_EQ(*eval_json(m.rt, "loads"), "2");

  // The import's error is the resolver's message.
  auto missing = run_module(m.rt, main + "?v=2", "import './none.js';");
  EXPECT_EQ(missing.error(), "cannot resolve module `./none.js` from `" + main + "?v=2`");
  // A load whose registration went cannot import any more.
  *first = {};
  // `util.js` was already loaded under generation 1, yet the import is refused: the importer is
  // checked before a loaded module could be reused.
  auto gone = run_module(m.rt, main + "?v=1", "import './util';");
  EXPECT_EQ(gone.error(), "cannot identify the application importing `./util` from `" + main + "?v=1`");
}

}  // namespace
