// The host natives: plain-data conversion, console text, links, the clipboard, file grants,
// directory listings and the fs.mkdir options.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/conversion_budget.h"
#include "kit/shell/host/console_rate.h"
#include "kit/shell/host/directory_listing.h"
#include "kit/shell/host/host_natives.h"
#include "kit/shell/host/script_json.h"
#include "tests/shell/host_fixture.h"
#include "tests/shell/temp_tree.h"

namespace shell_test {
namespace {

using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::policy::Policy;

// `expression`'s plain-data form as compact JSON, or "Name: message" of the refusal.
std::string json_of(qjs::ShellRuntime& rt, std::string_view expression) {
  std::string out;
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
    std::string source = "(() => { " + std::string(expression) + " })()";
    JSValue v = JS_Eval(ctx, source.data(), source.size(), "<test>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
    if (JS_IsException(v)) {
      out = "eval: " + take_thrown(ctx);
      return {};
    }
    auto json = host::to_json(ctx, v);
    JS_FreeValue(ctx, v);
    out = json ? support::json::to_string(*json) : take_thrown(ctx);
    return {};
  });
  EXPECT_TRUE(r.has_value());
  return out;
}

TEST(HostToJson, FollowsThePlainDataRules) {
  auto rt = isolated_runtime();
  const char* nesting = "TypeError: value nests more than 64 levels deep; the store holds plain data and cannot hold a "
                        "reference cycle";
  struct Case {
    const char* body;
    std::string expected;
  } cases[] = {
      {"return {a: undefined, m() {}, b: 1};", "{\"b\":1}"},
      {"return [undefined, () => 1];", "TypeError: a function cannot be stored; the store holds data, not behaviour"},
      {"return [undefined];", "[null]"},
      {"return [1, , 3];", "[1,null,3]"},
      {"return 1.5;", "1.5"},
      {"return 2 ** 53;", "9007199254740992"},
      {"return 2 ** 53 + 2;", "9007199254740994.0"},
      {"return -0;", "0"},
      {"return 2.0;", "2"},
      {"return -(2 ** 31) - 1;", "-2147483649"},
      {"return NaN;", "TypeError: NaN and Infinity have no JSON form and cannot be stored"},
      {"return [-Infinity];", "TypeError: NaN and Infinity have no JSON form and cannot be stored"},
      {"return Symbol('s');",
       "TypeError: unsupported value; the store holds null, booleans, numbers, strings, arrays and plain objects"},
      {"return 10n;",
       "TypeError: unsupported value; the store holds null, booleans, numbers, strings, arrays and plain objects"},
      {"return () => 1;", "TypeError: a function cannot be stored; the store holds data, not behaviour"},
      {"return {s: 'é\"', n: null, t: true};", "{\"s\":\"é\\\"\",\"n\":null,\"t\":true}"},
      {"return {z: 1, a: 2, 10: 3};", "{\"10\":3,\"z\":1,\"a\":2}"},
      // Lone surrogates, in values and keys, are stored as U+FFFD: the store's file stays UTF-8.
      {"return {['k\\udc00']: 'a\\ud800b\\ud83d\\ude00'};", "{\"k\uFFFD\":\"a\uFFFDb\U0001F600\"}"},
      {"return [new Date(0), new Map([[1, 2]])];", "[{},{}]"},
      {"let v = 1; for (let i = 0; i < 64; i++) v = [v]; return v;",
       std::string(64, '[') + "1" + std::string(64, ']')},
      {"let v = 1; for (let i = 0; i < 65; i++) v = [v]; return v;", nesting},
      {"let v = {}; for (let i = 0; i < 65; i++) v = {v}; return v;", nesting},
      {"const o = {}; o.self = o; return o;", nesting},
      {"return new Array(10001);", "RangeError: array has 10001 items, over the 10000-item bridge limit"},
      {"let a = [1]; for (let i = 0; i < 30; i++) a = [a, a]; return a;",
       "RangeError: value holds more than 1000000 values or 8388608 bytes of text (a repeated reference counts each "
       "time it appears), over the limit of one conversion"},
      {"return ['x'.repeat(1 << 22), 'y'.repeat(1 << 22)];",
       "RangeError: value holds more than 1000000 values or 8388608 bytes of text (a repeated reference counts each "
       "time it appears), over the limit of one conversion"},
      {"const a = new Array(10000).fill(0); return a.length;", "10000"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_of(*rt, c.body), c.expected) << c.body;
}

TEST(HostToJson, LongArrayIsRefusedBeforeAnyItemIsRead) {
  auto rt = isolated_runtime();
  EXPECT_EQ(json_of(*rt, "globalThis.reads = 0; const a = new Array(10001);"
                         "Object.defineProperty(a, 0, { get() { globalThis.reads++; return 1; } }); return a;"),
            "RangeError: array has 10001 items, over the 10000-item bridge limit");
  EXPECT_EQ(eval_json(*rt, "globalThis.reads"), "0");
}

TEST(HostConsole, PrintsEachArgumentAndJoinsThemBySpaces) {
  HostServices h;
  CapturedLog log(support::log::default_filter);
  h.eval("console.log(); console.log('a', 1, {b: [2]}); console.info(NaN, () => 1, undefined, null, 'x y');"
         "console.warn('w', 'a\\ud800b'); console.error({a: undefined}); console.debug('hidden');");
  ASSERT_EQ(log.lines.size(), 5u);
  const std::pair<support::log::Level, const char*> expected[] = {
      {support::log::Level::Info, "INFO  rizi_vivuz::script: undefined"},
      {support::log::Level::Info, "INFO  rizi_vivuz::script: a 1 {\"b\":[2]}"},
      {support::log::Level::Info, "INFO  rizi_vivuz::script: [unprintable] [function] undefined null x y"},
      {support::log::Level::Warn, "WARN  rizi_vivuz::script: w a\uFFFDb"},  // a lone surrogate as U+FFFD
      {support::log::Level::Error, "ERROR rizi_vivuz::script: {}"},
  };
  for (size_t i = 0; i < log.lines.size(); ++i) {
    EXPECT_EQ(log.lines[i].level, expected[i].first);
    EXPECT_TRUE(log.lines[i].text.ends_with(expected[i].second)) << log.lines[i].text;
  }
}

// The resident memory the process has held at most since the last reset (bytes); a reset makes
// the present use the peak.
size_t peak_resident_bytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  size_t kib = 0;
  while (status && std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %zu kB", &kib) == 1) break;
  if (status) std::fclose(status);
  return kib * 1024;
}
bool reset_peak_resident() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  bool reset = refs && std::fputs("5", refs) >= 0;
  if (refs) std::fclose(refs);
  return reset;
}

// Values that repeat references or big strings print at most the conversion's budget, and
// nothing at all when the level is off: the process stays alive and its memory bounded (it grew
// until the allocator aborted it, the log filter notwithstanding).
TEST(HostConsole, RepeatedReferencesAndBigStringsPrintWithinTheBudget) {
  ManualClock clock;  // standing still: a slow machine never meets the watchdog here
  HostServices h;
  const char* dag = "{ let a = [1]; for (let i = 0; i < 60; i++) a = [a, a]; console.log(a); } 'alive'";
  const char* big = "console.log(new Array(10000).fill('x'.repeat(2 ** 24))); 'alive'";
  // A string over the budget is cut inside it, after its last whole character that fits.
  struct Case {
    const char* filter;
    const char* script;
    std::string begins;  // what follows the target
    std::string ends;    // the line's end; empty: no line
  } cases[] = {
      {"info", dag, "[[[[", "(output cut at 1999942 bytes, after 1000000 values)"},
      {"info", big, "[\"xxxx", "xxxx… (output cut at 8388608 bytes)"},
      {"info", "console.log('x'.repeat(2 ** 24), 1); 'alive'", "xxxx", "xxxx… (output cut at 8388608 bytes)"},
      {"off", dag, "", ""},
      {"off", big, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + ": " + c.script);
    // Long enough for the printing allowance to come back whole after the last long line.
    clock.advance(zoda::Duration::seconds(600));
    bool measured = reset_peak_resident();
    size_t before = peak_resident_bytes();
    CapturedLog log(c.filter);
    EXPECT_EQ(h.eval(c.script), "\"alive\"");
    // The script heap holds one 16 MiB string; the host, a few copies of an 8 MiB line at most.
    if (measured) EXPECT_LT(peak_resident_bytes() - before, size_t{128} << 20);
    if (c.ends.empty()) {
      EXPECT_TRUE(log.lines.empty());
      continue;
    }
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0].text;
    EXPECT_NE(line.find("rizi_vivuz::script: " + c.begins), std::string::npos) << line.substr(0, 200);
    EXPECT_TRUE(line.ends_with(c.ends)) << line.substr(line.size() - 200);
    EXPECT_LE(line.size(), host::conversion_byte_limit + 200);
  }
}

// Of a string over the budget only the part that fits is copied, cut after its last whole
// character; a lone surrogate counts as the U+FFFD it prints as.
TEST(HostConsole, AStringOverTheBudgetKeepsItsWholeCharactersThatFit) {
  auto rt = isolated_runtime();
  struct Case {
    const char* string;  // a script expression
    size_t max_bytes;
    const char* text;
    bool cut;
  } cases[] = {
      {"'abc'", 3, "abc", false},
      {"'abcd'", 3, "abc", true},
      {"'a\\u{1F600}b'", 4, "a", true},  // the 4-byte character does not fit
      {"'a\\u{1F600}b'", 5, "a\U0001F600", true},
      {"'ab\\u{1F600}cd'", 2, "ab", true},  // the copy ends inside the pair: its half never shows
      {"'\\u00e9'.repeat(3)", 5, "\u00e9\u00e9", true},
      {"'\\ud800x'", 3, "\uFFFD", true},
      {"'x'.repeat(2 ** 20)", 2, "xx", true},
      {"''", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.string);
    auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<qjs::TextPrefix> {
      JSValue v = JS_Eval(ctx, c.string, std::strlen(c.string), "<case>", JS_EVAL_TYPE_GLOBAL);
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      auto text = qjs::text_prefix(ctx, v, c.max_bytes);
      JS_FreeValue(ctx, v);
      return text;
    });
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(r->cut, c.cut);
  }
}

// A script printing without end gets its burst and then its rate: what it prints past them is
// dropped before its arguments are read, and the next line that passes says how many went.
TEST(HostConsole, PrintingPastTheAllowanceIsDroppedUnreadAndCounted) {
  ManualClock clock;
  HostServices h;
  CapturedLog log("info");
  h.eval("globalThis.reads = 0; for (let i = 0; i < 3000; i++) console.log('x'.repeat(1023));"
         "console.log({ get v() { globalThis.reads++; return 1; } });");
  size_t printed = 0;
  for (const auto& line : log.lines) printed += line.text.size() - line.text.find("rizi_vivuz::script: ") - 20;
  EXPECT_GE(printed, size_t(host::ConsoleRate::burst_bytes));
  EXPECT_LE(printed, size_t(host::ConsoleRate::burst_bytes) + 1023);
  const size_t passed = log.lines.size();
  EXPECT_EQ(h.eval("globalThis.reads"), "0") << "a dropped line converts nothing";

  // A second later a second's worth passes again, after the count of what was dropped.
  clock.advance(zoda::Duration::seconds(1));
  h.eval("for (let i = 0; i < 200; i++) console.log('y'.repeat(1023));");
  ASSERT_GT(log.lines.size(), passed + 1);
  EXPECT_EQ(log.lines[passed].level, support::log::Level::Warn);
  EXPECT_TRUE(log.lines[passed].text.ends_with(fmt::format(
      "rizi_vivuz::script: … {} lines dropped (console output is limited to 64 KiB a second)", 3001 - passed)))
      << log.lines[passed].text;
  const size_t second = log.lines.size() - passed - 1;
  EXPECT_GE(second, size_t(host::ConsoleRate::bytes_per_second / 1023));
  EXPECT_LE(second, size_t(host::ConsoleRate::bytes_per_second / 1023 + 1));
}

TEST(HostConsole, DisabledLevelBuildsNoLineAndEnabledDebugIsWritten) {
  HostServices h;
  {
    CapturedLog log("rizi_vivuz::script=debug");
    h.eval("console.debug('d', [1])");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, support::log::Level::Debug);
    EXPECT_TRUE(log.lines[0].text.ends_with("rizi_vivuz::script: d [1]"));
  }
  CapturedLog log("off");
  EXPECT_EQ(h.eval("console.error('gone'); 1"), "1");
  EXPECT_TRUE(log.lines.empty());
  // The module gives the same object as the global.
  EXPECT_EQ(h.settle("import('console').then(m => m.default === console)"), "true");
}

TEST(HostOpenUrl, ChecksTheAddressNotTheCapabilities) {
  WindowApp w;
  HostServices h;  // nothing granted
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    h.window = &window;
    h.app = &app;
    const char* refusal = "TypeError: cx.open_url(url) expects an absolute HTTP(S) URL with a host";
    EXPECT_EQ(h.eval("__open_url('ftp://example.com/x')"), refusal);
    EXPECT_EQ(h.eval("__open_url('/relative/path')"), refusal);
    EXPECT_EQ(h.eval("__open_url('https:')"), refusal);
    EXPECT_EQ(h.eval("__open_url('https://example.com/a?b=1')"), "undefined");
  });
  EXPECT_EQ(w.t.platform().opened_urls(), std::vector<std::string>{"https://example.com/a?b=1"});
  h.window = nullptr;
  h.app = nullptr;
  EXPECT_EQ(h.eval("__open_url('https://example.com/')"),
            "TypeError: cx.open_url(url) needs a live host call; call it from render, an event handler or a task");
}

TEST(HostClipboard, EachDirectionNeedsItsOwnFlag) {
  WindowApp w;
  Capabilities write_only;
  write_only.clipboard_write = true;
  HostServices h(Policy().with_capabilities(write_only));
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    h.window = &window;
    h.app = &app;
    EXPECT_EQ(h.eval("__clipboard_write_text('copied')"), "undefined");
    EXPECT_EQ(h.eval("__clipboard_read_text()"),
              "TypeError: reading the clipboard is not granted; declare capabilities.clipboard.read in the manifest");
    Capabilities both = write_only;
    both.clipboard_read = true;
    *h.policy = Policy().with_capabilities(both);
    EXPECT_EQ(h.eval("__clipboard_read_text()"), "\"copied\"");
    *h.policy = Policy();
    EXPECT_EQ(h.eval("__clipboard_write_text('x')"),
              "TypeError: writing the clipboard is not granted; declare capabilities.clipboard.write in the manifest");
  });
  Capabilities both;
  both.clipboard_read = both.clipboard_write = true;
  *h.policy = Policy().with_capabilities(both);
  h.window = nullptr;
  h.app = nullptr;
  EXPECT_EQ(h.eval("__clipboard_read_text()"),
            "TypeError: cx.read_from_clipboard() needs a live host call; call it from render, an event handler or a task");
  EXPECT_EQ(h.eval("__clipboard_write_text('x')"),
            "TypeError: cx.write_to_clipboard(text) needs a live host call; call it from render, an event handler or a task");
}

TEST(HostClipboard, EmptyClipboardReadsUndefined) {
  WindowApp w;
  Capabilities read;
  read.clipboard_read = true;
  HostServices h(Policy().with_capabilities(read));
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    h.window = &window;
    h.app = &app;
    EXPECT_EQ(h.eval("__clipboard_read_text() === undefined"), "true");
  });
}

TEST(HostGrant, RefusalsNameTheManifestKey) {
  TempTree tree;
  tree.folder("in");
  auto caps = Capabilities().read_roots({tree.at("in")});
  HostServices h(Policy().with_capabilities(std::move(caps)));
  auto grant_text = [&](std::string path, bool write) {
    auto frame = scope::push(nullptr, nullptr, scope::Phase::Event, std::nullopt, h.rt->weak_self(), h.policy, {});
    std::string out;
    auto r = h.rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
      auto g = host::grant(ctx, path, write);
      out = g ? "granted " + g->relative_path : take_thrown(ctx);
      return {};
    });
    EXPECT_TRUE(r.has_value());
    return out;
  };
  EXPECT_EQ(grant_text(tree.at("in"), false), "granted .");
  EXPECT_EQ(grant_text(tree.at("in/a/b"), false), "granted a/b");
  EXPECT_EQ(grant_text(tree.at("out"), false),
            "TypeError: `" + tree.at("out") + "` is outside every granted read root; add its directory to "
                                              "capabilities.fs.read in the manifest");
  EXPECT_EQ(grant_text(tree.at("in"), true),
            "TypeError: filesystem write is not granted; declare capabilities.fs.write in the manifest");
  *h.policy = Policy().with_capabilities(Capabilities().write_roots({tree.at("w")}));
  EXPECT_EQ(grant_text(tree.at("in/x"), true),
            "TypeError: `" + tree.at("in/x") + "` is outside every granted write root; add its directory to "
                                               "capabilities.fs.write in the manifest");
}

TEST(HostReadDir, BoundedSortedByBytesAndDecoded) {
  TempTree tree;
  tree.folder("d");
  for (const char* name : {"b", "B", "a", "_", "Z"}) tree.file(std::string("d/") + name);
  tree.folder("d/sub");
  tree.link("d/link", tree.at("d/sub"));
  tree.file("d/bad\xff");
  rizi_vivuz::capability::OwnedFd root(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto listing = host::read_dir(root.get(), "d");
  ASSERT_TRUE(listing.has_value()) << listing.error();
  std::vector<host::Dirent> expected = {{"B", false}, {"Z", false}, {"_", false},    {"a", false},
                                        {"b", false}, {"bad\xEF\xBF\xBD", false}, {"link", false}, {"sub", true}};
  EXPECT_EQ(*listing, expected);
  auto missing = host::read_dir(root.get(), "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(host::read_dir(root.get(), "../").has_value());
}

TEST(HostReadDir, TenThousandEntriesListAndOneMoreFails) {
  TempTree tree;
  tree.folder("many");
  std::string folder = tree.at("many");
  for (int i = 0; i < 10000; ++i) {
    int fd = ::open((folder + "/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  rizi_vivuz::capability::OwnedFd root(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto full = host::read_dir(root.get(), "many");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->size(), 10000u);
  EXPECT_EQ(full->front().name, "0");
  EXPECT_EQ((*full)[1].name, "1");
  EXPECT_EQ((*full)[2].name, "10");  // bytes, not numbers
  tree.file("many/extra");
  auto over = host::read_dir(root.get(), "many");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "directory exceeded the 10000-entry or 1048576-name-byte fs.readdir limit");
}

TEST(HostMakeDirectory, OptionsTable) {
  auto rt = isolated_runtime();
  struct Case {
    const char* options;
    const char* expected;
  } cases[] = {
      {"undefined", "false"},
      {"null", "false"},
      {"({})", "false"},
      {"({recursive: true})", "true"},
      {"({recursive: false})", "false"},
      {"({recursive: true, mode: 1})",
       "TypeError: unknown option `mode` for fs.mkdir(path, options); expected recursive"},
      {"({mode: 1, recursive: true})",
       "TypeError: unknown option `mode` for fs.mkdir(path, options); expected recursive"},
      {"5", "TypeError: fs.mkdir(path, options) expects an object, such as { recursive: true }"},
      {"'recursive'", "TypeError: fs.mkdir(path, options) expects an object, such as { recursive: true }"},
      {"({recursive: 1})", "TypeError: fs.mkdir(path, options): `recursive` must be a boolean"},
  };
  for (const Case& c : cases) {
    std::string out;
    auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue v = JS_Eval(ctx, c.options, strlen(c.options), "<test>", JS_EVAL_TYPE_GLOBAL);
      auto parsed = host::MakeDirectory::from_js(ctx, v);
      JS_FreeValue(ctx, v);
      out = parsed ? (parsed->recursive ? "true" : "false") : take_thrown(ctx);
      return {};
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(out, c.expected) << c.options;
  }
}

TEST(HostDefaultPolicy, ChangesApplyInPlaceAndSpareHolders) {
  namespace policy = rizi_vivuz::policy;
  TempTree tree;
  policy::set_default(Policy());
  host::set_default_application("  shell-app ");
  EXPECT_EQ(policy::default_policy()->application(), "shell-app");
  auto held = policy::default_policy();
  Capabilities caps;
  caps.storage = true;
  host::set_default_capabilities(caps);
  EXPECT_TRUE(policy::default_policy()->capabilities().storage);
  EXPECT_FALSE(held->capabilities().storage);  // a holder keeps what it captured
  host::set_default_storage_path(tree.at("data/store.json"));
  bool has_store = policy::default_policy()->with_local_storage([](rizi_vivuz::storage::Storage& s) {
    EXPECT_TRUE(s.path().ends_with("data/store.json"));
  });
  EXPECT_TRUE(has_store);
  policy::set_default(Policy());
}

}  // namespace
}  // namespace shell_test
