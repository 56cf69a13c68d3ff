// The manifest `rizi-vivuz.json`: every problem with its exact text, the versions, entries and
// dependency forms it accepts, the capabilities block and its conversion, and reading the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "kit/shell/plugin/manifest.h"
#include "kit/shell/plugin/semver.h"
#include "tests/shell/temp_tree.h"

namespace {

namespace plugin = rizi_vivuz::plugin;
namespace cap = rizi_vivuz::capability;

// The seven keys in the order the parser lists them. The text goes both into the refusal of a
// manifest that is not an object and into the tail of an unknown-key problem, so a key added to
// the parser changes both expectations here at once.
constexpr const char* kKeys = "id, name, version, shell-version, entry, dependencies, capabilities";
// Follows `expected ` when `id` is absent, null, blank or not a string. An `id` that is a
// non-blank string but breaks the character rules ends in kIdRule instead.
constexpr const char* kIdExpectation =
    "a reverse-DNS identifier such as \"com.example.inbox\"; it is also the plugin's namespace for panels, storage and "
    "permissions";
// Opens with a full stop because it is glued to the end of an inner message. Unknown placeholders
// are reported without it, which is why CapabilityCase holds whole texts.
constexpr const char* kCapabilitiesTail =
    ". The block accepts fs (read, write, execute), network (hosts, http), storage, clipboard (read, write) and process "
    "(exit)";
// Glued after each inner message of a refused `dependencies` block, whether the JSON had the wrong
// shape or a well-formed entry broke a rule.
constexpr const char* kDependenciesTail =
    ". Use a GitHub owner/repository shorthand or full Git URL with an optional #ref, or an object with a Git URL, "
    "exactly one non-empty `branch` or `tag`, and an optional repository-relative `entry`";
// Opens with a semicolon because it continues a sentence that has just named the offending
// character or the bad first or last character.
constexpr const char* kIdRule =
    "; an id may contain lowercase letters, digits, `.`, `-` and `_`, because it is used verbatim as a panel name "
    "prefix (script:<id>/<panel>) and as a directory name under the user's data directory";

// A manifest with the required three, and `more` members after them.
std::string with(const std::string& more) {
  // The fixed part is 59 characters and the joining comma and space make 61, so `more` starts at
  // column 62. The columns expected in this file count from there: `"id": "b"` is nine characters
  // long and its duplicate is reported at column 70, the closing quote of the second value.
  // Rewording the fixed part shifts those numbers. An empty `more` adds no comma, since JSON
  // refuses a trailing one.
  return R"({"id": "com.example.app", "name": "App", "entry": "main.js")" + (more.empty() ? "" : ", " + more) + "}";
}

// Parses text alone, so the problem carries no path in front; PluginManifest::read adds that, as
// ReadingTheFile shows. The word `ok` stands for success, which lets tables hold accepted and
// refused inputs side by side.
std::string problem_of(const std::string& text) {
  auto parsed = plugin::PluginManifest::parse_inner(text);
  return parsed ? std::string("ok") : parsed.error().text();
}

// One manifest as a whole, not a fragment: rows either spell the JSON out or build it through
// with() when the required three should be in order.
struct ProblemCase {
  std::string text;
  // A leading `!` asks for a prefix match on what follows it, for rows that leave out the long
  // explanation; without it the text must match to the last character.
  std::string expected;  // "ok" when it reads
};

TEST(Manifest, ProblemTexts) {
  // Shared by the rows with an unknown top-level key. It follows straight after the key or after
  // the `did you mean` question, hence the leading space.
  std::string unknown_tail = std::string(" A manifest has exactly the fields ") + kKeys +
                             ". Commands, panels, keybindings, settings and themes are registered in script, not "
                             "declared here.";
  // Null counts as absent: a null `id` is reported missing, while a null `version` passes. Blank
  // strings count as empty, so three spaces in `id` give the same kind of problem as no text. For
  // `shell-version` the runtime is 0.7.1: 0.6.9, 0.7.1-rc.1 and 0.7.1 pass, while 0.7.2, 1.0.0 and
  // 0.7.1+build.1 fail, in line with SemanticVersions, where a build suffix sorts above none.
  // These rows spell the runtime version out, so they change along with it.
  const ProblemCase cases[] = {
      {"[1]", std::string("the manifest must be a JSON object with the fields ") + kKeys + ", found an array"},
      {"null", std::string("the manifest must be a JSON object with the fields ") + kKeys + ", found null"},
      {"{", "the manifest is not valid JSON: EOF while parsing an object at line 1 column 1"},
      // The unknown key is named first although `id` is missing too.
      {R"({"nmae": "x"})", "unknown field `nmae`; did you mean `name`?" + unknown_tail},
      {with(R"("permissions": {})"), "unknown field `permissions`" + unknown_tail},
      {R"({"ID": "x"})", "unknown field `ID`; did you mean `id`?" + unknown_tail},
      {R"({"id": "   ", "name": "A", "entry": "main.js"})", std::string("field `id` is empty: expected ") + kIdExpectation},
      {R"({"id": 5, "name": "A", "entry": "main.js"})",
       std::string("field `id` must be a string, found a number: expected ") + kIdExpectation},
      {R"({"id": null, "name": "A", "entry": "main.js"})", std::string("missing field `id`: expected ") + kIdExpectation},
      {R"({"id": "Com.x", "name": "A", "entry": "main.js"})", "invalid `id` \"Com.x\": `C` is not allowed" + std::string(kIdRule)},
      {R"({"id": "a\u00e9", "name": "A", "entry": "main.js"})", "invalid `id` \"a\xC3\xA9\": `\xC3\xA9` is not allowed" + std::string(kIdRule)},
      {R"({"id": "com.x-", "name": "A", "entry": "main.js"})",
       "invalid `id` \"com.x-\": it must begin and end with a letter or a digit" + std::string(kIdRule)},
      {R"({"id": "a..b", "name": "A", "entry": "main.js"})",
       "invalid `id` \"a..b\": it must begin and end with a letter or a digit" + std::string(kIdRule)},
      {R"({"id": "a", "entry": "main.js"})",
       "missing field `name`: expected a human-readable name such as \"Inbox\", shown in menus and in the permission prompt"},
      {R"({"id": "a", "name": "A"})",
       "missing field `entry`: expected the module to evaluate at load, such as \"main.js\", relative to the plugin directory"},
      {with(R"("version": "1.2")"), "invalid `version` \"1.2\": expected a semantic version such as \"1.2.0\""},
      {with(R"("version": "")"), "field `version` is empty: expected the plugin's own semantic version such as \"1.2.0\""},
      {with(R"("version": "v1.0.0")"), "invalid `version` \"v1.0.0\": expected a semantic version such as \"1.2.0\""},
      {with(R"("version": null)"), "ok"},
      {with(R"("version": "1.0.0-alpha.1+build.7")"), "ok"},
      {with(R"("shell-version": "0.7.1")"), "ok"},
      {with(R"("shell-version": "0.6.9")"), "ok"},
      {with(R"("shell-version": "0.7.1-rc.1")"), "ok"},
      {with(R"("shell-version": "0.7.2")"),
       "this application requires rizi-vivuz 0.7.2, but this runtime is 0.7.1 and is not compatible"},
      {with(R"("shell-version": "1.0.0")"),
       "this application requires rizi-vivuz 1.0.0, but this runtime is 0.7.1 and is not compatible"},
      {with(R"("shell-version": "0.7.1+build.1")"),
       "this application requires rizi-vivuz 0.7.1+build.1, but this runtime is 0.7.1 and is not compatible"},
      {with(R"("shell-version": "01.0.0")"),
       "invalid `shell-version` \"01.0.0\": expected a semantic version such as \"0.1.0\""},
      {R"({"id": "a", "name": "A", "entry": "src/main.js"})", "ok"},
      {R"({"id": "a", "name": "A", "entry": "./main.js"})", "ok"},
      {R"({"id": "a", "name": "A", "entry": "/x"})",
       "invalid `entry` \"/x\": expected a path inside the plugin directory, such as \"main.js\"; an absolute path or one "
       "containing `..` is refused for the same reason an `import` of one is"},
      {R"({"id": "a", "name": "A", "entry": "a/../b"})", "!invalid `entry` \"a/../b\""},
      {R"({"id": "a", "name": "A", "entry": "\\x.js"})", "!invalid `entry`"},
      {R"({"id": "a", "name": "A", "entry": "c:x"})", "!invalid `entry` \"c:x\""},
      // Every level refuses a repeated member.
      {with(R"("id": "b")"), "duplicate field `id` at line 1 column 70"},
      {with(R"("capabilities": {"storage": true, "storage": false})"),
       "invalid `capabilities`: duplicate field `storage` at line 1 column 111" + std::string(kCapabilitiesTail)},
  };
  // The input is printed with each failure because the rows have no names, and EXPECT rather than
  // ASSERT lets the remaining rows still run.
  for (const ProblemCase& c : cases) {
    std::string got = problem_of(c.text);
    if (c.expected.starts_with('!')) {
      // substr(1) drops the `!` mark, so `!invalid `entry`` accepts a message that begins with
      // `invalid `entry`` whatever comes after.
      EXPECT_TRUE(got.starts_with(c.expected.substr(1))) << c.text << "\n" << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
}

// Explicit nulls must give the same values as leaving the keys out.
TEST(Manifest, DefaultsAndValues) {
  auto m = plugin::PluginManifest::parse_inner(with(R"("version": null, "dependencies": null, "capabilities": null)"));
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->id, "com.example.app");
  // A missing version becomes this word rather than an empty string, so it is not something
  // SemanticVersion::parse would accept.
  EXPECT_EQ(m->version, "unknown");
  // `shell-version` is not in the text at all; it falls back to the runtime's own version, which
  // passes the compatibility check.
  EXPECT_EQ(m->shell_version, "0.7.1");
  EXPECT_TRUE(m->dependencies.empty());
  // Nothing granted but storage.
  cap::Capabilities expected;
  // Storage is the one grant that is on by default, so a plugin has to write `"storage": false` to
  // give it up, as CapabilityConversion does.
  expected.storage = true;
  EXPECT_EQ(m->capabilities("/app", "/data"), expected);
  auto spaced = plugin::PluginManifest::parse_inner(R"({"id": "a", "name": " Inbox ", "entry": "main.js"})");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->name, " Inbox ");  // kept as written
}

// The distance decides which key an unknown one is offered. The prefix of 44 characters compared
// below stops one letter short of the end of `version`, which is enough to tell the suggestion.
TEST(Manifest, Suggestions) {
  // Swapping two neighbours costs two edits, not one: there is no transposition step.
  EXPECT_EQ(plugin::edit_distance("nmae", "name"), 2u);
  // Case counts, so both letters are substitutions. `id` is still suggested for `ID`, so a
  // distance of 2 is near enough even for a key of two letters.
  EXPECT_EQ(plugin::edit_distance("ID", "id"), 2u);
  // Counting bytes would give 2 here, one substitution and one deletion.
  EXPECT_EQ(plugin::edit_distance("\xC3\xA9ntry", "entry"), 1u);  // one scalar value, two bytes
  EXPECT_EQ(plugin::edit_distance("", "abc"), 3u);
  // A tie goes to the earlier key: "nme" is 1 from `name` only; "vesion" 1 from `version`.
  EXPECT_EQ(problem_of(R"({"vesion": 1})").substr(0, 44), "unknown field `vesion`; did you mean `versio");
  // No key has a `z`, so each one is at least 8 edits away, too far for a suggestion.
  EXPECT_EQ(problem_of(R"({"zzzzzzzz": 1})").find("did you mean"), std::string::npos);
}

// The order is total over build metadata too, unlike plain semantic versioning precedence, which
// ignores it. The `shell-version` check depends on this when it refuses 0.7.1+build.1 on 0.7.1.
TEST(Manifest, SemanticVersions) {
  struct Row {
    const char* a;
    const char* b;
    int order;  // sign of a <=> b
  };
  // Numeric identifiers compare as numbers, so beta.2 is below beta.11 and +2 below +10, where
  // text order would reverse them. A number sorts below a word, and a shorter list below a longer
  // one that it begins. The first component of 18446744073709551616.0.0 is 2 to the power 64, one
  // more than a 64-bit unsigned integer holds, so the parts must not be narrowed to such an
  // integer before comparing.
  const Row rows[] = {
      {"1.0.0", "1.0.0", 0},           {"1.0.0-alpha", "1.0.0", -1},          {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}, {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0-rc.1", "1.0.0", -1},
      {"0.7.1", "0.7.1+build.1", -1},  {"1.0.0+2", "1.0.0+10", -1},           {"1.0.0+a", "1.0.0+1", 1},
      {"10.0.0", "9.0.0", 1},          {"18446744073709551616.0.0", "1.0.0", 1},
  };
  for (const Row& r : rows) {
    auto a = plugin::SemanticVersion::parse(r.a), b = plugin::SemanticVersion::parse(r.b);
    // Both results are dereferenced next, so a row that fails to parse has to end the test here.
    ASSERT_TRUE(a && b) << r.a << " " << r.b;
    auto o = plugin::compare(*a, *b);
    // The ordering is folded to -1, 0 or 1 to be comparable with the row's plain integer.
    EXPECT_EQ(o < 0 ? -1 : o > 0 ? 1 : 0, r.order) << r.a << " " << r.b;
  }
  // Nothing is trimmed: a space at either end is refused. A numeric prerelease identifier may not
  // have a leading zero, so 1.2.3-01 fails.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", " 1.2.3", "1.2.3 ",
                          "v1.2.3", "1.2.3-a_b", "", "1..3"})
    EXPECT_FALSE(plugin::SemanticVersion::parse(bad)) << bad;
  EXPECT_TRUE(plugin::SemanticVersion::parse("1.2.3+001"));  // build metadata may carry leading zeros
}

// One `dependencies` value, which the loop places after the required three, so it begins at column
// 78.
struct DependencyCase {
  std::string json;      // the value of `dependencies`
  // Only the middle of the problem: the loop adds the `invalid `dependencies`: ` start and
  // kDependenciesTail.
  std::string expected;  // the inner message, or "ok"
};

TEST(Manifest, DependencyForms) {
  // Wrong shapes are found while the JSON is read and carry a column, the last character of the
  // offending value: in `{"lib": 3}` the value begins at 78 and the digit is at 86. Rules about
  // names, URLs and selectors are checked afterwards and carry no column. The array form is
  // positional, with null for a member left out.
  const DependencyCase cases[] = {
      {R"({"lib": "owner/repo"})", "ok"},
      {R"({"lib": "owner/repo#stable"})", "ok"},
      {R"({"lib": "owner/repo#"})", "a string dependency #Git ref must not be empty"},
      {R"({"lib": "owner/repo/extra"})", "GitHub shorthand must contain exactly owner/repository plus an optional #Git ref"},
      {R"({"lib": "owner"})", "GitHub shorthand must contain exactly owner/repository plus an optional #Git ref"},
      {R"({"lib": " owner/repo"})", "a string dependency must be a Git URL or GitHub owner/repository with one optional #Git ref"},
      {R"({"lib": "a/b#c#d"})", "a string dependency must be a Git URL or GitHub owner/repository with one optional #Git ref"},
      {R"({"lib": "owner/repo#a..b"})", "string dependency selector `a..b` is not a valid Git ref"},
      // A selector git would take for an option is no ref.
      {R"({"lib": "owner/repo#--upload-pack=/path/x.sh"})",
       "string dependency selector `--upload-pack=/path/x.sh` is not a valid Git ref"},
      {R"({"lib": "git@example.com:team/lib.git"})", "ok"},
      {R"({"lib": "https://example.com/x y.git"})", "a string dependency must contain a valid Git URL"},
      {R"({"path": "owner/repo"})", "`path` is reserved by rizi-vivuz and cannot name a Git dependency"},
      {R"({"../x": "owner/repo"})", "`../x` is not a valid bare module name"},
      {R"({"a//b": "owner/repo"})", "`a//b` is not a valid bare module name"},
      {R"({"@scope/pkg": "owner/repo"})", "ok"},
      {R"({"lib": {"git": "https://example.com/lib.git", "tag": "v1"}})", "ok"},
      {R"({"lib": ["https://example.com/lib.git", "main", null, "src/index.js"]})", "ok"},
      {R"({"lib": {"git": "https://example.com/lib.git", "branch": "main", "tag": "v1"}})",
       "`lib` must select either `branch` or `tag`, not both"},
      {R"({"lib": {"git": "https://example.com/lib.git"}})", "`lib` must select one non-empty `branch` or `tag`"},
      {R"({"lib": {"git": "https://example.com/lib.git", "tag": " "}})", "`lib` must select one non-empty `branch` or `tag`"},
      {R"({"lib": {"git": "https://example.com/lib.git", "tag": "v1.lock"}})", "`lib` selector `v1.lock` is not a valid Git ref name"},
      {R"({"lib": {"git": "https://example.com/lib.git", "tag": "v1", "entry": "../x.js"}})",
       "`lib.entry` must be a path inside the Git repository"},
      {R"({"lib": {"git": " ", "tag": "v1"}})", "`lib.git` must not be empty"},
      {R"({"lib": {"git": "--upload-pack=x", "tag": "v1"}})", "`lib.git` must be a Git URL"},
      {R"({"lib": {"git": "-u://x", "tag": "v1"}})", "`lib.git` must be a Git URL"},
      {R"({"lib": {"git": "https://example.com/lib.git", "commit": "abc"}})",
       "data did not match any variant of untagged enum GitDependencyFile at line 1 column 140"},
      {R"({"lib": {"tag": "v1"}})", "data did not match any variant of untagged enum GitDependencyFile at line 1 column 98"},
      {R"({"lib": 3})", "data did not match any variant of untagged enum GitDependencyFile at line 1 column 86"},
      {R"({"lib": "a/b", "lib": "c/d"})", "duplicate field `lib` at line 1 column 104"},
      {R"(["a/b"])", "invalid type: sequence, expected a map at line 1 column 84"},
      // In name order: `a` is named, though `b` comes first.
      {R"({"b": "x/y#..", "a": {"git": "https://e.com/r.git"}})", "string dependency selector `..` is not a valid Git ref"},
      {R"({"b": {"git": "https://e.com/r.git"}, "a": {"git": "https://e.com/r.git"}})",
       "`a` must select one non-empty `branch` or `tag`"},
  };
  for (const DependencyCase& c : cases) {
    std::string got = problem_of(with("\"dependencies\": " + c.json));
    // `ok` has to be tested first, or the prefix and tail would be wrapped around it.
    std::string expected = c.expected == "ok" ? "ok" : "invalid `dependencies`: " + c.expected + kDependenciesTail;
    EXPECT_EQ(got, expected) << c.json;
  }
  auto m = plugin::PluginManifest::parse_inner(with(
      R"("dependencies": {"z": "owner/repo", "y": "owner/repo#stable", "x": "git@example.com:team/lib.git", "w": {"git": "https://e.com/r.git", "branch": "dev", "entry": "lib/a.js"}})"));
  ASSERT_TRUE(m) << m.error().text();
  ASSERT_EQ(m->dependencies.size(), 4u);
  EXPECT_EQ(m->dependencies.begin()->first, "w");  // byte order
  // The shorthand is expanded to a full URL, the entry falls back to index.js, and with no `#` the
  // ref becomes `main`. The full URL of `x` below gets no such ref.
  EXPECT_EQ(m->dependencies["z"], (plugin::GitDependency{"https://github.com/owner/repo", "index.js", {}, {}, "main", true}));
  EXPECT_EQ(m->dependencies["y"].selector, "stable");
  EXPECT_EQ(m->dependencies["x"], (plugin::GitDependency{"git@example.com:team/lib.git", "index.js", {}, {}, {}, true}));
  // The object form keeps its ref as a branch rather than as a selector, and its last member is
  // false where the string forms have true.
  EXPECT_EQ(m->dependencies["w"], (plugin::GitDependency{"https://e.com/r.git", "lib/a.js", "dev", {}, {}, false}));
}

// The same rule serves selectors after `#` and the `branch` and `tag` members; each caller puts
// its own message around a refusal.
TEST(Manifest, GitRefRule) {
  // `release@2` passes because `@` is refused only when it is the whole name or stands before `{`.
  for (const char* good : {"main", "v1.2.3", "feature/x", "a-b", "release@2"})
    EXPECT_TRUE(plugin::valid_git_ref_name(good)) << good;
  // Slashes split a name into components, so `x/.y` fails for the dot that starts its second one,
  // just as `.x` does. The `.lock` ending is refused with or without a folder part in front.
  for (const char* bad : {"", "@", ".x", "x.", "/x", "x/", "a..b", "a@{b", "a//b", "a b", "a\tb", "a~b", "a^b", "a:b",
                          "a?b", "a*b", "a[b", "a\\b", "x/.y", "x.lock", "x/y.lock", "-x", "--upload-pack=/x"})
    EXPECT_FALSE(plugin::valid_git_ref_name(bad)) << bad;
}

struct CapabilityCase {
  std::string json;      // the value of `capabilities`
  // Holds the full text because the problems here have two forms: placeholder errors name the
  // member, such as capabilities.fs.write, and stand alone, while the rest go through `inner`.
  std::string expected;  // the whole problem text, or "ok"
};

TEST(Manifest, CapabilityRules) {
  // Puts the common start and tail around a message; rows for unknown placeholders do not call it.
  auto inner = [](const std::string& m) { return "invalid `capabilities`: " + m + kCapabilitiesTail; };
  // An unclosed `${` is ordinary text, not a placeholder. Grant indexes count from zero, so the
  // second grant's PUT is reported as network.http[1]. Methods are case-sensitive, which is why
  // `get` fails where GET passes. Port 70000 is over the u16 maximum of 65535 and fails while the
  // JSON is read, so it has a column. In array form an HTTP grant runs scheme, host, port,
  // methods, paths, path prefixes: four members are enough, but two stop before the required
  // methods.
  const CapabilityCase cases[] = {
      {R"({"fs": {"read": ["."], "write": ["${dataDir}/cache"]}})", "ok"},
      {R"({"fs": {"write": ["${home}/x"]}})",
       "unknown placeholder `${home}` in capabilities.fs.write: the manifest may use ${pluginDir} and ${dataDir}"},
      {R"({"fs": {"read": ["${pluginDir}/a", "${dataDir}${x}"]}})",
       "unknown placeholder `${x}` in capabilities.fs.read: the manifest may use ${pluginDir} and ${dataDir}"},
      {R"({"fs": {"read": ["${unclosed"]}})", "ok"},
      {R"({"fs": {"execute": 5}})",
       inner("data did not match any variant of untagged enum ExecuteFile at line 1 column 97")},
      {R"({"fs": {"execute": ["git", 3]}})",
       inner("data did not match any variant of untagged enum ExecuteFile at line 1 column 106")},
      {R"({"net": {}})",
       inner("unknown field `net`, expected one of `fs`, `network`, `storage`, `clipboard`, `process` at line 1 column 87")},
      {R"({"network": {"hosts": ["https://example.com"]}})",
       inner("network host `https://example.com` must be a hostname without a scheme or path")},
      {R"({"network": {"http": [{"host": "example.com/api", "methods": ["GET"]}]}})",
       inner("network host `example.com/api` must be a hostname without a scheme or path")},
      {R"({"network": {"http": [{"host": "a.com", "methods": ["get"]}]}})",
       inner("network.http[0].methods contains invalid HTTP method `get`")},
      {R"({"network": {"http": [{"host": "a.com", "methods": ["GET"]}, {"host": "b.com", "methods": ["PUT"]}]}})",
       inner("network.http[1].methods contains invalid HTTP method `PUT`")},
      {R"({"network": {"http": [{"host": "a.com", "methods": []}]}})",
       inner("network.http[0].methods must contain at least one HTTP method")},
      {R"({"network": {"http": [{"scheme": "HTTPS", "host": "a.com", "methods": ["GET"]}]}})",
       inner("network.http[0].scheme must be `http` or `https`")},
      {R"({"network": {"http": [{"host": "a.com", "methods": ["GET"], "paths": ["api"]}]}})",
       inner("network.http[0].paths entry `api` must start with `/`")},
      {R"({"network": {"http": [{"host": "a.com", "methods": ["GET"], "path_prefixes": ["v1/"]}]}})",
       inner("network.http[0].path_prefixes entry `v1/` must start with `/`")},
      {R"({"network": {"http": [{"methods": ["GET"]}]}})", inner("missing field `host` at line 1 column 119")},
      {R"({"network": {"http": [{"host": "a.com", "methods": ["GET"], "port": 70000}]}})",
       inner("invalid value: integer `70000`, expected u16 at line 1 column 150")},
      // Records also as arrays, trailing members taking their defaults.
      {R"([[["."], [], ["git"]], [["a.com"], [["http", "b.com", 8080, ["POST"]]]], false, [true], [true]])", "ok"},
      {R"([null, [[], [["http", "b.com"]]]])",
       inner("invalid length 2, expected struct HttpRequestGrantFile with 6 elements at line 1 column 107")},
  };
  for (const CapabilityCase& c : cases) EXPECT_EQ(problem_of(with("\"capabilities\": " + c.json)), c.expected) << c.json;
}

// Follows one block from JSON to the granted rights, with different plugin and data folders so
// that a mix-up between the two would show.
TEST(Manifest, CapabilityConversion) {
  auto m = plugin::PluginManifest::parse_inner(with(R"("capabilities": {
      "fs": {"read": [".", "sub", "/abs/x", "${dataDir}/cache", "${unclosed"], "write": ["${pluginDir}/out"], "execute": ["git", "ls"]},
      "network": {"hosts": ["Example.com"], "http": [{"host": "api.example.com", "port": 8443, "methods": ["GET"], "paths": ["/v1"]}]},
      "storage": false, "clipboard": {}, "process": {"exit": true}})"));
  ASSERT_TRUE(m) << m.error().text();
  cap::Capabilities c = m->capabilities("/apps/inbox", "/data/inbox");
  // `.` becomes the plugin folder itself without a trailing `/.`, a relative path is joined to
  // that folder, and an absolute one is kept. `${dataDir}/cache` is absolute once expanded, so it
  // is not joined again; `${unclosed` stays unexpanded and is joined like a relative name.
  EXPECT_EQ(c.read_roots(), (std::vector<std::string>{"/apps/inbox", "/apps/inbox/sub", "/abs/x", "/data/inbox/cache",
                                                       "/apps/inbox/${unclosed"}));
  EXPECT_EQ(c.write_roots(), (std::vector<std::string>{"/apps/inbox/out"}));
  EXPECT_EQ(c.execute(), cap::ListGrant::only({"git", "ls"}));
  // The manifest says `Example.com`, so host names are matched without regard to case.
  EXPECT_TRUE(c.host_allowed("example.com"));
  // The grant names no scheme, and https is accepted for it. The port, method and path are those
  // it lists.
  EXPECT_TRUE(c.may_request("https", "api.example.com", 8443, "GET", "/v1"));
  // Only the method differs from the call above, so the refusal can come from nothing else.
  EXPECT_FALSE(c.may_request("https", "api.example.com", 8443, "POST", "/v1"));
  EXPECT_FALSE(c.storage);
  // An empty `clipboard` object grants neither direction; each has to be set to true.
  EXPECT_FALSE(c.clipboard_read);
  EXPECT_FALSE(c.clipboard_write);
  EXPECT_TRUE(c.process_exit);
  // A string in place of the list is not read as a program name: even this phrase turns into the
  // grant of everything.
  auto every = plugin::PluginManifest::parse_inner(with(R"("capabilities": {"fs": {"execute": "anything at all"}})"));
  ASSERT_TRUE(every);
  EXPECT_EQ(every->capabilities("/a", "/d").execute(), cap::ListGrant::all());
  // The plugin folder comes before the data folder in the arguments; swapping them would give
  // `/a`.
  EXPECT_EQ(plugin::expand("${dataDir}", "/a", "/d"), "/d");
}

// Each step either overwrites the manifest in the tree's root or uses a folder of its own, so a
// case does not see what another one left. read() takes the folder and adds the file name itself.
TEST(Manifest, ReadingTheFile) {
  shell_test::TempTree tree;
  // No file: the system's not-found text after the manifest's path.
  auto missing = plugin::PluginManifest::read(tree.path());
  ASSERT_FALSE(missing);
  // text() puts the manifest's path in front of the problem; the later checks use problem.text(),
  // which leaves the path out.
  EXPECT_EQ(missing.error().text(), tree.at("rizi-vivuz.json") + ": cannot read the manifest: No such file or directory");
  tree.file("rizi-vivuz.json", R"({"id": "a", "name": "A", "entry": "main.js", "oops": 1})");
  auto bad = plugin::PluginManifest::read(tree.path());
  ASSERT_FALSE(bad);
  // Only the start is compared, since ProblemTexts already covers the long tail of this message.
  EXPECT_TRUE(bad.error().text().starts_with(tree.at("rizi-vivuz.json") + ": unknown field `oops`")) << bad.error().text();
  tree.file("rizi-vivuz.json", R"({"id": "a", "name": "A", "entry": "app.js"})");
  auto good = plugin::PluginManifest::read(tree.path());
  ASSERT_TRUE(good);
  EXPECT_EQ(good->entry, "app.js");
  // A FIFO is refused at once, never waited on; a folder, too; a file over 1 MiB unread.
  tree.folder("fifo");
  // Nobody opens the other end, so an ordinary blocking open for reading would hang the test here.
  // Mode 0600 lets the owner read it, which keeps a permission error from hiding the intended
  // refusal.
  ASSERT_EQ(mkfifo(tree.at("fifo/rizi-vivuz.json").c_str(), 0600), 0);
  auto fifo = plugin::PluginManifest::read(tree.at("fifo"));
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().problem.text(), "cannot read the manifest: not a regular file");
  tree.folder("dir");
  // A direct read refuses a folder of this name, while a load in loading_test.cpp treats it as
  // having no manifest and goes on.
  tree.folder("dir/rizi-vivuz.json");
  EXPECT_EQ(plugin::PluginManifest::read(tree.at("dir")).error().problem.text(),
            "cannot read the manifest: not a regular file");
  tree.folder("big");
  // One byte over: 1048576 + 1 = 1048577. The content is only spaces, which is not valid JSON, so
  // getting the size message shows that the length is checked before parsing.
  tree.file("big/rizi-vivuz.json", std::string(plugin::manifest_byte_limit + 1, ' '));
  EXPECT_EQ(plugin::PluginManifest::read(tree.at("big")).error().problem.text(),
            "cannot read the manifest: it is 1048577 bytes, over the 1048576-byte limit");
  tree.folder("latin1");
  // The byte 0xE9 opens a three-byte sequence in UTF-8, but a quote follows it, so the text is
  // malformed. It is reported as a reading problem, ahead of the JSON and `id` checks.
  tree.file("latin1/rizi-vivuz.json", "{\"id\": \"\xe9\"}");
  EXPECT_EQ(plugin::PluginManifest::read(tree.at("latin1")).error().problem.text(),
            "cannot read the manifest: stream did not contain valid UTF-8");
}

}  // namespace
