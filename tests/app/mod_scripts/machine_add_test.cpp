// The "Add a machine" dialog through the harness, over a temporary ~/.ssh and a stand-in `mrc`:
// the hosts it lists (includes, depth, patterns), what each answer of an add shows, and that
// nothing read from the configuration ever becomes shell text.
#include <filesystem>
#include <fstream>
#include <random>

#include "src/mods/shared.h"
#include "tests/app/mod_scripts/fake_programs.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::FakePrograms;
using mod_harness::ModHarness;
namespace fs = std::filesystem;
namespace json = support::json;

namespace {

// `mrc` answering from files of its folder: machine ls from `known`, machine add from add.out,
// add.err and add.code, run from run.out and run.code, exec by program (uname, sh, open) from
// <program>.out. Every call is logged, one line of arguments each.
std::string answering_mrc(const std::string& dir) {
  // The folder is spliced into a single-quoted shell string, so its path must not hold a single
  // quote. For exec, `shift 6` drops `exec --json --on studio --timeout 30` and the next shift
  // drops `--`, which leaves the program name in `$1`: `uname` is answered from uname.out. The
  // `$(...)` around cat strips trailing newlines, so "Darwin\n" reaches the mod as base64 of
  // "Darwin". An answer file that is absent means empty output and exit code 0.
  return "d='" + dir + R"sh('
printf '%s\n' "$*" >> "$d/mrc.log"
case "$1 $2" in
  "machine ls") cat "$d/known" 2>/dev/null || echo '{"machines":[]}' ;;
  "machine add") cat "$d/add.out" 2>/dev/null; cat "$d/add.err" >&2 2>/dev/null; exit "$(cat "$d/add.code" 2>/dev/null || echo 0)" ;;
  "run --bg") cat "$d/run.out" 2>/dev/null; exit "$(cat "$d/run.code" 2>/dev/null || echo 0)" ;;
  "exec --json")
    for a in "$@"; do last="$a"; done
    shift 6; [ "$1" = "--" ] && shift
    out=$(cat "$d/$1.out" 2>/dev/null)
    printf '{"code":0,"stdout":"%s","stderr":""}\n' "$(printf '%s' "$out" | base64 -w0)" ;;
esac)sh";
}

class MachineAdd : public ModHarness {
 protected:
  // HOME belongs to the whole process and is inherited by the programs it starts, so it has to
  // point at the temporary folder before a test loads the mod.
  MachineAdd() {
    fs::create_directories(user + "/.ssh");
    ::setenv("HOME", user.c_str(), 1);
  }
  void answer(const std::string& file, const std::string& text) const {
    std::ofstream(fake.dir() + "/" + file) << text;
  }
  // `relative` may name folders, as in "conf.d/a.conf". They are made first because an ofstream
  // creates a file but no missing parent folder.
  void ssh(const std::string& relative, const std::string& text) const {
    fs::create_directories(fs::path(user + "/.ssh/" + relative).parent_path());
    std::ofstream(user + "/.ssh/" + relative) << text;
  }
  // Loads a probe built from the shipped mod, with an expression that puts the field's content
  // into the rendered text after `typed=`. Tests that type need this one instead of
  // load("machine-add"). A failed ASSERT leaves this helper, not the test that called it.
  void load_probe() {
    mod_harness::write_probe(std::string(SHIPPED_MODS) + "/machine-add", path("mods/probe"), "'typed=' + this.typed");
    ASSERT_TRUE(load_from(path("mods/probe"), "probe", *json::parse(R"({"overlay":"o3"})")));
  }
  // Sends one event per byte, then Enter, so the text has to be ASCII: a longer UTF-8 character
  // would be cut into invalid pieces. Each character goes through the JSON writer, which escapes
  // quotes and backslashes.
  std::string type(const std::string& text) {
    std::string out;
    for (char c : text) out = press(R"({"key":"x","key_char":)" + json::to_string(json::Value(std::string(1, c))) + "}");
    return press(R"({"key":"enter"})");
  }
  // The store gets the whole list so far, not just the new event: typing "x" and Enter leaves two
  // entries. A test that loads a second probe must therefore clear both `events` and the stored
  // copy.
  std::string press(std::string_view event) {
    events.push_back(*json::parse(event));
    mirvo_app::mods::shared_store()->set("probe.events", json::Value(events));
    (void)render();
    // Work queued by the first render runs here, so the text returned comes from a render after
    // it.
    t.run_until_parked();
    return render();
  }
  // Keeps the requests that open an overlay, in the order they were sent, and passes over every
  // other kind.
  std::vector<json::Value> overlays() {
    std::vector<json::Value> out;
    for (const auto& r : sent())
      if (const auto* open = std::get_if<mirvo_app::mods::Request::OpenOverlay>(&r.what)) out.push_back(open->request);
    return out;
  }

  // Stands in for the home folder. It is initialised before the constructor body, which creates
  // .ssh below it.
  std::string user = path("user");
  FakePrograms fake{path("bin")};
  // Events pressed since the last clear; press() appends and publishes them.
  json::Value::Array events;
};

bool mentions(const std::string& text, const std::string& want) { return text.find(want) != std::string::npos; }

// Any file below `root` whose name starts with `stem`.
bool made_below(const std::string& root, const std::string& stem) {
  // With an error code the walk doesn't throw: a root that can't be opened, or an error on the
  // way, ends it with false.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(stem)) return true;
  return false;
}

}  // namespace

// Host names are expected in the order they are met, with an include's hosts at the place of its
// Include line. Keywords match in any case and may be followed by `=`. Patterns, negations, the
// quoted name with a space and the Match line give no host.
TEST_F(MachineAdd, HostsOfTheConfigAndItsIncludesWithoutPatterns) {
  fake.add("mrc", answering_mrc(fake.dir()));
  ssh("config", "# mine\n"
                "Host alpha beta\n  HostName a.example\n"
                "Host *.corp !gamma web? \"two words\"\n"
                "Host=delta\n"
                "Include ~/.ssh/conf.d/*.conf\n"
                "Include extra/more\n"
                "Include \"$(touch PWNED)\" `touch PWNED2` a;touch;PWNED3\n"
                "Include semi;*.conf q\"uote'*\n"
                "Match host x\n  User y\n");
  ssh("conf.d/a.conf", "Host zeta\n");
  // alpha is already in the main config, so this second mention must not add a second row.
  ssh("conf.d/b.conf", "host eta alpha\n");
  ssh("conf.d/skip.txt", "Host never\n");
  ssh("extra/more", "HOST theta\n");
  // The semicolon here and the quotes in the next name are plain characters of a file name. iota
  // and kappa are listed only if the patterns arrive at the glob unchanged.
  ssh("semi;colon.conf", "Host iota\n");
  ssh("q\"uote'd", "Host kappa\n");
  answer("known", R"({"machines":[{"name":"zeta","state":"connected"}]})");
  ASSERT_TRUE(load("machine-add"));
  const std::string text = render_until("From your ssh config");
  std::vector<std::string> hosts;
  // The rendered text shows a row's id as `:id[Str("host-alpha")`; the name is what stands between
  // this mark and the next quote.
  const std::string mark = ":id[Str(\"host-";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    hosts.push_back(text.substr(at + mark.size(), text.find('"', at + mark.size()) - at - mark.size()));
  // Comparing the whole vector checks order and duplicates as well as presence.
  EXPECT_EQ(hosts, (std::vector<std::string>{"alpha", "beta", "delta", "zeta", "eta", "theta", "iota", "kappa"})) << text;
  EXPECT_TRUE(mentions(text, "Or type how ssh reaches it")) << text;
  EXPECT_TRUE(mentions(text, "\"Added\"")) << "zeta is known\n" << text;
  // The search is by prefix, so one call covers PWNED, PWNED2 and PWNED3.
  EXPECT_FALSE(made_below(home.path(), "PWNED")) << "a pattern is only ever globbed";
  // The whole log is compared: listing hosts may ask for the known machines once and must call
  // nothing else.
  EXPECT_EQ(fake.lines("mrc.log"), std::vector<std::string>{"machine ls --json"});
}

// The main config counts as level 0 and l1 as level 1, so l16 is the last file read and h17 must
// be missing.
TEST_F(MachineAdd, IncludesAreFollowedSixteenLevelsDeep) {
  fake.add("mrc", answering_mrc(fake.dir()));
  ssh("config", "Host top\nInclude l1\n");
  // l17 is written too, so that its host is absent because of the depth and not because the file
  // doesn't exist.
  for (int i = 1; i <= 17; ++i)
    ssh("l" + std::to_string(i), "Host h" + std::to_string(i) + "\nInclude l" + std::to_string(i + 1) + "\n");
  // A file that includes itself is read once.
  ssh("l5", "Host h5\nInclude l5 l6\n");
  ASSERT_TRUE(load("machine-add"));
  const std::string text = render_until("From your ssh config");
  EXPECT_TRUE(mentions(text, "host-h16")) << text;
  EXPECT_FALSE(mentions(text, "host-h17")) << text;
}

// The fixture makes the .ssh folder but nothing writes a config into it, so this covers a missing
// file, not an empty one.
TEST_F(MachineAdd, NoConfigListsNoHosts) {
  fake.add("mrc", answering_mrc(fake.dir()));
  ASSERT_TRUE(load("machine-add"));
  (void)render_until("Your ssh config lists no hosts");
}

TEST_F(MachineAdd, ASuccessOnAMacShowsTheCardAndClearsTheField) {
  fake.add("mrc", answering_mrc(fake.dir()));
  // The name answered differs from the address typed. The calls after the add have to use
  // `studio`, as the exec line checked at the end does.
  answer("add.out", R"({"name":"studio"})");
  answer("uname.out", "Darwin\n");
  answer("sh.out", "/opt/m/bin/mirvo-core\n");
  load_probe();
  (void)render_until("Your ssh config lists no hosts");
  (void)type("me@studio.local");
  std::string text = render_until("studio is a Mac: allow its folders once");
  EXPECT_TRUE(mentions(text, "Open the setting on studio")) << text;
  EXPECT_TRUE(mentions(text, "/opt/m/bin/mirvo-core")) << text;
  // The closing quote right after `typed=` is what shows that the field is empty; any remaining
  // character would stand between them.
  EXPECT_TRUE(mentions(text, "typed=\"")) << "the field is cleared\n" << text;
  const auto log = fake.lines("mrc.log");
  EXPECT_NE(std::find(log.begin(), log.end(), "machine add me@studio.local --json"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "exec --json --on studio --timeout 30 -- uname -s"), log.end());
}

TEST_F(MachineAdd, ASuccessElsewhereShowsNoCard) {
  fake.add("mrc", answering_mrc(fake.dir()));
  answer("add.out", R"({"name":"box"})");
  answer("uname.out", "Linux\n");
  load_probe();
  (void)render_until("Your ssh config lists no hosts");
  (void)type("box");
  // A card that doesn't appear can't be waited for, so the test waits for a second `machine ls` as
  // the sign that the dialog has gone on after the add. It allows 200 rounds of 5 ms, about one
  // second, and then continues to the checks either way.
  for (int i = 0; i < 200; ++i) {
    const auto log = fake.lines("mrc.log");
    if (std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("machine ls"); }) >= 2) break;
    t.run_until_parked();
    ::usleep(5000);
  }
  const std::string text = render_until("typed=\"");
  EXPECT_FALSE(mentions(text, "is a Mac")) << text;
}

TEST_F(MachineAdd, AnAddThatNeedsThePersonGoesOnInATerminal) {
  struct Case {
    const char* err;
    const char* target;
    const char* name;  // of the terminal, at most 32 characters
    const char* slug;  // of the window's key
  };
  // An add goes on in a terminal for certain error kinds, for a "Permission denied" message of
  // kind `other`, and for a passphrase prompt that isn't JSON at all. The slug is the target in
  // lower case without `@`, `.` and `:`. The terminal's name is `add-` plus the slug, cut to 32
  // characters in all, so the long target keeps 28 of its slug's 44; the window's key keeps all
  // 44.
  const Case cases[] = {
      {R"({"error":{"kind":"host_key","message":"unknown host key"}})", "Root@Web-1.example:22", "add-rootweb-1example22",
       "rootweb-1example22"},
      {R"j({"error":{"kind":"other","message":"Permission denied (publickey)"}})j", "x", "add-x", "x"},
      {R"({"error":{"kind":"auth_failed","message":""}})", "a-very-long-user-name@a-very-long-host.example",
       "add-a-very-long-user-namea-very-", "a-very-long-user-namea-very-long-hostexample"},
      {"Enter passphrase for key", "plain", "add-plain", "plain"},
  };
  fake.add("mrc", answering_mrc(fake.dir()));
  answer("add.code", "1");
  answer("run.out", R"({"address":"t0000abcd"})");
  // One fixture serves all cases, so events, stored events, probe folder, log and known machines
  // are put back at the start of each round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    events.clear();
    mirvo_app::mods::shared_store()->set("probe.events", json::Value(json::Value::Array{}));
    std::filesystem::remove_all(path("mods/probe"));
    std::filesystem::remove(fake.dir() + "/mrc.log");
    // The previous case ended with its machine listed as connected.
    answer("known", R"({"machines":[]})");
    answer("add.err", c.err);
    load_probe();
    (void)render_until("Your ssh config lists no hosts");
    (void)sent();
    (void)type(c.target);
    std::string text = render_until("Waiting in its terminal");
    const std::string slug = c.slug;
    const auto log = fake.lines("mrc.log");
    // The command gets the target exactly as typed; the slug is used just for the name.
    EXPECT_NE(std::find(log.begin(), log.end(), std::string("run --bg --json --no-parent --name ") + c.name +
                                                    " -- mrc machine add " + c.target),
              log.end());
    const auto opened = overlays();
    // Must stop the test on failure, since the next check reads the first element.
    ASSERT_EQ(opened.size(), 1u);
    // The serialised text is compared whole, so the order of keys, the sizes and the terminal
    // address from run.out all count.
    EXPECT_EQ(json::to_string(opened[0]),
              R"({"kind":"window","key":"machine-add-)" + slug +
                  R"(","width":640,"height":300,"layout":{"id":"root","type":"column","children":[{"id":"bar","type":"block","content":{"mod":"machine-add","props":{"bar":")" +
                  std::string(c.target) +
                  R"("}},"size":{"px":30}},{"id":"term","type":"block","content":{"terminal":"t0000abcd"}}]}})");
    // Listed by the next look, 3 s later, it shows as added.
    answer("known", R"({"machines":[{"name":"m","target":")" + std::string(c.target) + R"(","state":"connected"}]})");
    // The record is called `m`, so it is the target that ties it to what was typed. The test clock
    // is moved by hand, so the 3 s cost no real waiting.
    t.advance_clock(zoda::time::Duration::milliseconds(3000));
    text = render_until("\"Added\"");
    EXPECT_FALSE(mentions(text, "Waiting in its terminal")) << text;
  }
}

TEST_F(MachineAdd, OtherAnswersShowTheirMessage) {
  struct Case {
    const char* err;
    const char* run_code;
    const char* shown;
  };
  // An error's own message is shown when it has one; without a message, or with nothing on stderr,
  // the general text stands in. The last case needs a terminal, but `run` exits with 1, so the
  // dialog names the command to run by hand.
  const Case cases[] = {
      {R"({"error":{"kind":"unreachable","message":"no route to host"}})", "0", "no route to host"},
      {R"({"error":{"kind":"unreachable"}})", "0", "it didn't work"},
      {"", "0", "it didn't work"},
      {R"({"error":{"kind":"login_needed","message":"log in"}})", "1",
       "Couldn't open a terminal for it. Run `mrc machine add far` in one."},
  };
  fake.add("mrc", answering_mrc(fake.dir()));
  answer("add.code", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    events.clear();
    mirvo_app::mods::shared_store()->set("probe.events", json::Value(json::Value::Array{}));
    std::filesystem::remove_all(path("mods/probe"));
    answer("add.err", c.err);
    answer("run.code", c.run_code);
    load_probe();
    (void)render_until("Your ssh config lists no hosts");
    (void)type("far");
    (void)render_until(c.shown);
  }
}

// Random configurations: the dialog always ends up listing or saying there is nothing, and the
// only program that ever runs for them is the globbing shell with the pattern as its argument.
TEST_F(MachineAdd, RandomConfigurationsOnlyEverGlob) {
  FakePrograms only(path("only"), true);
  only.add("sh", "d='" + only.dir() + R"('
{ for a in "$@"; do printf '%s\037' "$a"; done; printf '\n'; } >> "$d/sh.log"
exec /bin/sh "$@")");
  only.add("mrc", "echo '{\"machines\":[]}'");
  const std::vector<std::string> words = {
      "alpha", "b-2", "*", "?", "!x", "~", "~/", "~/.ssh/c*", "/etc/hosts", "../..", "$(touch PWNED)", "`touch PWNED`",
      "a;touch PWNED", "'", "\"", "\"$(touch PWNED)\"", "x|touch PWNED", "&&", "$HOME", "${IFS}", "\\", "=",
      "c*", "config", "d/*", "\t", "é", std::string(300, 'z'), "[a-z]*", "{a,b}"};
  const std::vector<std::string> keys = {"Host", "Include", "include", "Match", "HostName", "#", "", "Host=", "Include="};
  // Has to equal the mod's script character for character. The empty IFS keeps a pattern with
  // spaces in one piece while the unquoted `$1` is still globbed. `-f` drops folders and patterns
  // that matched nothing, NUL separates names that may hold any other byte, and `exit 0` hides the
  // status of a last test that was false.
  const std::string glob_script = R"(IFS=; for f in $1; do [ -f "$f" ] && printf '%s\0' "$f"; done; exit 0)";
  // The seed is fixed, so a round that fails in one run can be repeated with the same build.
  std::mt19937 random(117);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // Gives 1 to 12 lines of a key and 0 to 3 words, with about one line in five ending in CRLF.
    // An empty key makes a line that starts with white space or is blank.
    auto text = [&] {
      std::string out;
      const int lines = 1 + int(random() % 12);
      for (int i = 0; i < lines; ++i) {
        out += pick(keys);
        const int args = int(random() % 4);
        for (int a = 0; a < args; ++a) out += (random() % 2 ? " " : "\t") + pick(words);
        out += random() % 5 ? "\n" : "\r\n";
      }
      return out;
    };
    ssh("config", text());
    ssh("c1", text());
    ssh("d/x", text());
    std::filesystem::remove(only.dir() + "/sh.log");
    std::filesystem::remove_all(path("mods/machine-add"));
    ASSERT_TRUE(load("machine-add"));
    // Up to 3000 rounds with 2 ms pauses. The loop can't run out unnoticed: a load error stops the
    // test at once, and the last round fails with the text on screen.
    for (int i = 0; i < 3000; ++i) {
      t.run_until_parked();
      const std::string shown = render();
      if (mentions(shown, "From your ssh config") || mentions(shown, "Your ssh config lists no hosts")) break;
      ASSERT_FALSE(load_error) << *load_error;
      ASSERT_LT(i, 2999) << shown;
      ::usleep(2000);
    }
    for (const std::string& line : only.lines("sh.log")) {
      std::vector<std::string> argv;
      // Every argument is closed by the separator, so the text up to each one is an argument and
      // nothing is left over after the last.
      for (size_t at = 0, next; (next = line.find('\037', at)) != std::string::npos; at = next + 1)
        argv.push_back(line.substr(at, next - at));
      ASSERT_EQ(argv.size(), 4u) << line;
      EXPECT_EQ(argv[0], "-c");
      EXPECT_EQ(argv[1], glob_script);
      EXPECT_EQ(argv[2], "sh");
      // After `-c` and the script, `sh` becomes `$0` and the pattern `$1`. A relative pattern such
      // as `c*` must already be joined to a folder, or the shell would resolve it from its own
      // working directory.
      EXPECT_TRUE(argv[3].starts_with(user) || argv[3].starts_with("/")) << argv[3];
    }
    EXPECT_FALSE(made_below(home.path(), "PWNED"));
  }
}
