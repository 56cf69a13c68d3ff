// Git dependencies against bare repositories made here, with a private HOME and a logging `git`
// first on the search path that counts every run: the cache's location and key, the steps of a
// first load and the pinned loads after it, entries, the lock between processes, time limits,
// origins, editor links and the arguments no manifest may slip to git. Nothing leaves the machine:
// the one git:// case talks to a `git daemon` on loopback.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/shell/dependencies/cache_lock.h"
#include "kit/shell/dependencies/entry.h"
#include "kit/shell/dependencies/git.h"
#include "kit/shell/dependencies/lock_file.h"
#include "kit/shell/dependencies/store.h"
#include "kit/shell/plugin/manifest.h"
#include "support/process.h"
#include "support/text.h"
#include "tests/app/restore.h"
#include "kit/shell/app/application.h"
#include "kit/shell/app/loading.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"
#include "zoda/window/window.h"
#include "tests/support/log_lines.h"

namespace dependencies_test {

namespace deps = rizi_vivuz::dependencies;
using rizi_vivuz::plugin::GitDependency;

// A file that cannot be opened reads as an empty string. Git::runs relies on this when no git has
// run and there is no log.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command line with the real git; a failure fails the test.
void sh(const std::string& command) {
  // The assertion returns from this helper alone, so the calling test goes on after a failure.
  // Inside the Git fixture `git` is found through PATH, so these commands go through the installed
  // script and are logged too; tests call runs() to drop them before they count.
  auto ran = support::process::run({"/bin/sh", "-c", command}, {.out = support::process::Stdio::Null,
                                                                 .err = support::process::Stdio::Pipe});
  ASSERT_TRUE(ran && ran->exit.success()) << command << "\n" << (ran ? ran->err : ran.error().message());
}

std::string sh_out(const std::string& command) {
  // The exit status is not looked at: a failing command gives whatever it printed, often an empty
  // string. Trimming removes the line feed after a commit id.
  auto ran = support::process::run({"/bin/sh", "-c", command}, {});
  return ran ? std::string(support::text::trim(ran->out)) : std::string();
}

// The form a manifest writes as one string. Without a selector it resolves HEAD, and its entry
// comes from the checkout's package.json, or is index.js when that names none.
GitDependency string_form(std::string url, std::optional<std::string> selector = std::nullopt) {
  GitDependency d;
  d.git = std::move(url);
  d.selector = std::move(selector);
  d.from_string = true;
  return d;
}

// The object form. The branch becomes the selector refs/heads/<branch>, and the entry is used as
// given without reading package.json.
GitDependency branch_form(std::string url, std::string branch, std::string entry = "index.js") {
  GitDependency d;
  d.git = std::move(url);
  d.branch = std::move(branch);
  d.entry = std::move(entry);
  return d;
}

// A private HOME, a git that logs its arguments (one run a line) before running the real one,
// and helpers that make bare repositories with the real git.
struct Git : testing::Test {
  // Order matters here: `home` and `log` are built from `tree`, and `env` must exist before the
  // constructor body changes the variables it names.
  shell_test::TempTree tree;
  mirvo_test::RestoreEnv env{"HOME", "USERPROFILE", "PATH"};
  std::string home = tree.at("home");
  std::string log = tree.at("git.log");
  // Made before HOME is set below. That works because a store without a root looks for its cache
  // at first use.
  deps::GitDependencyStore store;

  Git() {
    tree.folder("home");
    tree.folder("bin");
    // "$*" puts all arguments of a run on one log line, while "$@" hands them on unchanged. The
    // real program is called by its full path, since a plain `git` would find this script again.
    install_git(fmt::format("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{}'\nexec /usr/bin/git \"$@\"\n", log));
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("USERPROFILE");
    // The script's folder goes first so that it hides the real git. The rest of the old path
    // stays, because the helpers need sh, mkdir and the like.
    std::string path = tree.at("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ::setenv("PATH", path.c_str(), 1);
  }
  // Also called in the middle of tests to replace the script with one that answers in a fixed way.
  // Such a script logs nothing unless it does so itself.
  void install_git(const std::string& script) const {
    tree.file("bin/git", script);
    ::chmod(tree.at("bin/git").c_str(), 0755);
  }
  // The git runs since the last call, one line each.
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    // Removing the log makes the next call start from nothing. Calling runs() and ignoring the
    // result is how tests forget the git runs of their own setup.
    std::remove(log.c_str());
    return out;
  }
  // The first word of each run.
  std::vector<std::string> verbs() const {
    std::vector<std::string> out;
    for (const std::string& run : runs()) out.push_back(run.substr(0, run.find(' ')));
    return out;
  }
  // A bare repository `name`.git holding `files` on branch main; its URL.
  std::string repository(const std::string& name, const std::map<std::string, std::string>& files) const {
    std::string work = tree.at(name + "-work");
    // The work tree gets its first commit before the bare clone exists, so commit() finds nothing
    // to push to. The bare repository then starts with that commit on main, and its plain path
    // serves as the URL.
    sh(fmt::format("git init -q -b main '{}'", work));
    commit(name, files);
    sh(fmt::format("git clone -q --bare '{}' '{}'", work, tree.at(name + ".git")));
    return tree.at(name + ".git");
  }
  // Commits `files` in the repository's work tree (and pushes when the bare one exists).
  std::string commit(const std::string& name, const std::map<std::string, std::string>& files) const {
    std::string work = tree.at(name + "-work");
    for (const auto& [file, content] : files) {
      sh(fmt::format("mkdir -p \"$(dirname '{}/{}')\"", work, file));
      tree.file(name + "-work/" + file, content);
    }
    // The identity is given on the command line, as the private HOME has no git configuration. A
    // commit without changes makes git fail, and with it the test, so callers must pass content
    // that differs.
    sh(fmt::format("cd '{}' && git add -A && git -c user.email=t@t -c user.name=t commit -qm change", work));
    if (::access(tree.at(name + ".git").c_str(), F_OK) == 0)
      sh(fmt::format("cd '{}' && git push -q '{}' main", work, tree.at(name + ".git")));
    return sh_out(fmt::format("cd '{}' && git rev-parse HEAD", work));
  }
  std::string cache() const { return home + "/.rizi-vivuz/cache/dependencies"; }
  // `ls -A` counts names with a leading dot as well, so a leftover temporary folder such as
  // ".k.tmp-..." would raise the count. A missing folder counts as 0.
  size_t entries(const std::string& folder) const {
    return static_cast<size_t>(std::atoi(sh_out(fmt::format("ls -A '{}' | wc -l", folder)).c_str()));
  }
  // Goes through the application's lock file, which it reads and writes. store.materialize, which
  // other tests call directly, resolves the selector anew without a pin.
  deps::Result<deps::Materialized> load(const std::string& app, const std::map<std::string, GitDependency>& d) {
    return deps::materialize_application(store, app, d);
  }
  // Success becomes the word "materialized", so one string comparison covers both outcomes.
  std::string error_of(const deps::Result<deps::MaterializedDependency>& r) const {
    return r ? "materialized" : r.error().detailed();
  }
};

TEST_F(Git, TheCacheLiesUnderTheUsersHome) {
  struct Case {
    const char* home;
    const char* profile;
    const char* expected;
  };
  // An empty HOME counts as unset and lets USERPROFILE take over, but a relative HOME is an error
  // even when USERPROFILE would do. A trailing slash is not doubled, and a drive-letter path is
  // not absolute here.
  const Case cases[] = {
      {"/h", nullptr, "/h/.rizi-vivuz/cache/dependencies"},
      {"", "/profile", "/profile/.rizi-vivuz/cache/dependencies"},
      {nullptr, "/profile/", "/profile/.rizi-vivuz/cache/dependencies"},
      {"relative/home", "/profile",
       "cannot locate the Git dependency cache: HOME must be an absolute path, got `relative/home`"},
      {nullptr, "C:\\Users\\me", "cannot locate the Git dependency cache: USERPROFILE must be an absolute path, got `C:\\Users\\me`"},
      {"", "", "cannot locate the Git dependency cache: HOME or USERPROFILE must name an absolute user directory"},
  };
  for (const Case& c : cases) {
    if (c.home) ::setenv("HOME", c.home, 1);
    else ::unsetenv("HOME");
    if (c.profile) ::setenv("USERPROFILE", c.profile, 1);
    else ::unsetenv("USERPROFILE");
    auto found = deps::GitDependencyStore::for_user();
    EXPECT_EQ(found ? *found->root() : found.error().message(), c.expected);
  }
  // A store made without a root finds it at first use only: nothing fails before then.
  ::setenv("HOME", "relative", 1);
  deps::GitDependencyStore lazy;
  EXPECT_FALSE(lazy.root());
  EXPECT_EQ(error_of(lazy.materialize("lib", string_form("/nowhere"))),
            "cannot locate the Git dependency cache: HOME must be an absolute path, got `relative`");
}

TEST_F(Git, KeysAndTemporaryNames) {
  const std::string url = "https://example.org/a/b";
  // Builds the hashed bytes by hand: the length 3 in eight bytes, "git", the URL's length 23 in
  // eight bytes, then the URL, 42 bytes in all. The lengths keep the boundary between the two
  // texts fixed. Changing this layout would orphan the caches users already have.
  std::string bytes;
  for (uint64_t v : {uint64_t(3)}) bytes.append(reinterpret_cast<const char*>(&v), 8);  // little-endian here
  bytes += "git";
  uint64_t length = url.size();
  bytes.append(reinterpret_cast<const char*>(&length), 8);
  bytes += url;
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned char c : digest) hex += fmt::format("{:02x}", c);
  EXPECT_EQ(deps::cache_key(url), hex);
  // The URL is hashed as written: one more slash gives another key and so another mirror.
  EXPECT_NE(deps::cache_key(url + "/"), hex);

  // The process id keeps two processes apart, and the counter keeps two calls in one process
  // apart. `b` is made after `a`, so its number is one higher.
  std::string a = deps::temporary_path("/c/mirrors", "k"), b = deps::temporary_path("/c/mirrors", "k");
  std::string prefix = fmt::format("/c/mirrors/.k.tmp-{}-", ::getpid());
  ASSERT_TRUE(a.starts_with(prefix) && b.starts_with(prefix)) << a;
  EXPECT_EQ(std::stoull(b.substr(prefix.size())), std::stoull(a.substr(prefix.size())) + 1);
}

TEST_F(Git, AFirstLoadFetchesAndLaterLoadsUseThePin) {
  std::string url = repository("lib", {{"index.js", "export const v = 1;\n"}});
  std::string first = sh_out(fmt::format("git --git-dir='{}' rev-parse main", url));
  // Forgets the git runs made while building the repository.
  runs();
  tree.folder("app");
  // Two names of one URL: one mirror, one checkout.
  std::map<std::string, GitDependency> manifest{{"a", branch_form(url, "main")}, {"b", branch_form(url, "main")}};
  auto loaded = load(tree.at("app"), manifest);
  ASSERT_TRUE(loaded) << loaded.error().detailed();
  // For `a`: clone the mirror, read its origin, fetch, resolve the commit, clone the checkout,
  // check the commit out. `b` has the same URL and commit, so it finds the mirror and the checkout
  // and stops after resolving.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"clone", "config", "fetch", "rev-parse", "clone", "checkout",  // a
                                               "config", "fetch", "rev-parse"}));                             // b
  std::string key = deps::cache_key(url);
  EXPECT_EQ(entries(cache() + "/mirrors"), 1u);
  EXPECT_EQ(entries(cache() + "/checkouts/" + key), 1u);
  EXPECT_EQ(loaded->at("a").root, cache() + "/checkouts/" + key + "/" + first);
  EXPECT_EQ(loaded->at("a").entry, loaded->at("a").root + "/index.js");
  EXPECT_EQ(loaded->at("b").root, loaded->at("a").root);
  // The whole text is compared: names in order, two-space indents, the full ref as selector and a
  // final line feed. The doubled braces are fmt's way to write one.
  EXPECT_EQ(read_file(tree.at("app/rizi-vivuz-lock.json")),
            fmt::format("{{\n  \"a\": {{\n    \"git\": \"{0}\",\n    \"selector\": \"refs/heads/main\",\n    \"commit\": \"{1}\"\n  }},\n"
                        "  \"b\": {{\n    \"git\": \"{0}\",\n    \"selector\": \"refs/heads/main\",\n    \"commit\": \"{1}\"\n  }}\n}}\n",
                        url, first));

  // Pinned: no git at all, even after the branch moved.
  std::string second = commit("lib", {{"index.js", "export const v = 2;\n"}});
  runs();
  ASSERT_TRUE(load(tree.at("app"), manifest));
  EXPECT_TRUE(runs().empty());
  // Unpinned, the store alone: origin, fetch and resolve, and the new commit.
  auto fresh = store.materialize("a", branch_form(url, "main"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->commit, second);
  // The mirror is there, so no first clone; the new commit has no checkout yet, so one is cloned.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"config", "fetch", "rev-parse", "clone", "checkout"}));
  // Deleting the lock file takes the branch's newest commit, and pins it.
  std::remove(tree.at("app/rizi-vivuz-lock.json").c_str());
  auto relocked = load(tree.at("app"), manifest);
  ASSERT_TRUE(relocked);
  EXPECT_EQ(relocked->at("a").commit, second);
  EXPECT_NE(read_file(tree.at("app/rizi-vivuz-lock.json")).find(second), std::string::npos);
  runs();
  // A pinned commit the mirror has but whose checkout is gone comes from the mirror, no fetch.
  sh(fmt::format("rm -rf '{}/checkouts/{}/{}'", cache(), key, second));
  ASSERT_TRUE(load(tree.at("app"), manifest));
  // `config` checks the mirror's origin, and `rev-parse` finds that the pinned commit is already
  // there, which is why no fetch follows.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"config", "rev-parse", "clone", "checkout"}));
  // A changed selector resolves again: the string form without one fetches HEAD.
  std::map<std::string, GitDependency> changed{{"a", string_form(url)}};
  ASSERT_TRUE(load(tree.at("app"), changed));
  std::vector<std::string> ran = runs();
  ASSERT_GE(ran.size(), 2u);
  // Index 1 comes after the origin check. The end-of-options marker stands before the remote and
  // the selector, so text from a manifest cannot be read as an option.
  EXPECT_EQ(ran[1], "fetch --force --depth 1 --end-of-options origin HEAD");
  EXPECT_NE(read_file(tree.at("app/rizi-vivuz-lock.json")).find("\"selector\": \"HEAD\""), std::string::npos);
}

TEST_F(Git, LockFilesThatDoNotRead) {
  std::string url = repository("lib", {{"index.js", "export {};\n"}});
  tree.folder("app");
  std::map<std::string, GitDependency> manifest{{"lib", branch_form(url, "main")}};
  const std::string path = tree.at("app/rizi-vivuz-lock.json");
  // Each message names the lock file, the reason and the way out. "abc" has the right type but is
  // too short for a commit id.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[]", "it must hold one object of dependency names"},
      {R"({"lib": {"git": "x", "selector": "HEAD"}})", "`lib` must be an object with the texts `git`, `selector` and `commit`"},
      {R"({"lib": {"git": "x", "selector": "HEAD", "commit": "abc"}})", "`lib.commit` must be a full commit id"},
  };
  for (const auto& [text, reason] : cases) {
    tree.file("app/rizi-vivuz-lock.json", text);
    auto r = load(tree.at("app"), manifest);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detailed(), fmt::format("invalid {}: {}; remove it to pin the dependencies again", path, reason));
  }
  // A pin the fetched commit disagrees with (a server answering another commit for the id).
  std::string pin(40, 'a');
  // The URL and selector match the manifest, so the pin is in force. The repository has no such
  // commit, and the first attempt therefore fails in the fetch.
  tree.file("app/rizi-vivuz-lock.json", deps::lock_file_text({{"lib", {url, "refs/heads/main", pin}}}));
  auto mismatch = load(tree.at("app"), manifest);
  ASSERT_FALSE(mismatch);
  EXPECT_NE(mismatch.error().detailed().find("could not fetch Git dependency `lib`"), std::string::npos)
      << mismatch.error().detailed();
  // This git lets a fetch succeed without doing anything and answers FETCH_HEAD with forty b's.
  // Other rev-parse calls fail, so the pinned commit seems absent from the mirror and a fetch is
  // needed. Everything else goes to the real git.
  install_git(fmt::format("#!/bin/sh\ncase \"$1\" in rev-parse) [ \"$2\" = FETCH_HEAD ] && echo {} && exit 0; exit 1;; "
                          "fetch) exit 0;; esac\nexec /usr/bin/git \"$@\"\n",
                          std::string(40, 'b')));
  // The commit resolved from the fetch is compared with the pin, and a difference is an error; the
  // pin is not rewritten to match.
  mismatch = load(tree.at("app"), manifest);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().detailed(),
            fmt::format("Git dependency `lib` resolved {} but the lock file pins {}", std::string(40, 'b'), pin));
}

TEST_F(Git, CommitIdsAndOriginsFromGitsOutput) {
  EXPECT_EQ(deps::commit_id("x", std::string(40, 'a') + "\n").value(), std::string(40, 'a'));
  EXPECT_EQ(deps::commit_id("x", std::string(64, 'F')).value(), std::string(64, 'F'));
  // Too short, one digit too many, the right length with a letter that is no hex digit, and
  // nothing at all. The message shows the text after trimming.
  for (const std::string& bad : {std::string("abc123\n"), std::string(41, 'a'), std::string(39, 'a') + "g", std::string()})
    EXPECT_EQ(deps::commit_id("x", bad).error().message(),
              fmt::format("Git dependency `x` resolved an invalid commit id `{}`", support::text::trim(bad)));
  using namespace std::string_literals;
  // The value must end in a NUL byte. The `s` suffix is needed, because a plain literal would end
  // at that byte and look like the malformed case below.
  EXPECT_EQ(deps::origin_from_output("x", "u\0"s, "/m").value(), "u");
  for (const std::string& malformed : {""s, "u"s})
    EXPECT_EQ(deps::origin_from_output("x", malformed, "/m").error().message(),
              "Git dependency `x` cache origin config is malformed; remove /m and retry");
  // An empty value and two values are both well terminated, so they pass the first check and fail
  // on the count of non-empty URLs.
  for (const std::string& several : {"\0"s, "u\0v\0"s})
    EXPECT_EQ(deps::origin_from_output("x", several, "/m").error().message(),
              "Git dependency `x` cache origin config must contain exactly one non-empty URL; remove /m and retry");
  EXPECT_EQ(deps::origin_from_output("x", "\xff\0"s, "/m").error().detailed(),
            "git returned a non-UTF-8 cached origin URL while inspecting `x`: invalid UTF-8");

  // A git that prints a full id with a line feed is taken; a short one is refused.
  tree.folder("app");
  for (const auto& [printed, expected] : {std::pair{std::string(40, 'c'), std::string("materialized")},
                                          std::pair{std::string("c0ffee"), std::string("Git dependency `lib` resolved an invalid commit id `c0ffee`")}}) {
    // The loop leaves the last argument in `last`, which for a clone is the destination. `config`
    // answers with the same /repo the dependency names, so the origin check passes. `checkout`
    // writes the entry into the current folder, and `fetch` matches no branch and succeeds.
    install_git(fmt::format(R"(#!/bin/sh
for last; do :; done
case "$1" in
  clone) mkdir -p "$last/.git";;
  config) printf '/repo\0';;
  rev-parse) printf '{}\n';;
  checkout) echo 'export {{}};' > index.js;;
esac
)",
                            printed));
    EXPECT_EQ(error_of(store.materialize("lib", string_form("/repo"))), expected);
  }
}

TEST_F(Git, Entries) {
  tree.folder("co");
  tree.folder("co/lib");
  tree.file("co/lib/main.js");
  // Valid content in a file outside the checkout: when package.json later links to it, the refusal
  // can come only from where the file lies.
  tree.file("outside.json", R"({"main": "lib/main.js"})");
  auto entry = [&](GitDependency d) {
    auto r = deps::dependency_entry_name("dep", d, tree.at("co"));
    return r ? *r : r.error().detailed();
  };
  // This step gives a name and does not look for the file: src/start.js does not exist here.
  // materialize checks the entry itself, as the end of this test shows.
  EXPECT_EQ(entry(branch_form("u", "main", "src/start.js")), "src/start.js");  // the object form's own
  EXPECT_EQ(entry(string_form("u")), "index.js");                              // no package.json
  // The name must stay below the checkout, so parent steps, absolute paths, backslashes and an
  // empty text are refused. A missing `main` falls back to index.js, but a null one is an error.
  const std::pair<const char*, const char*> packages[] = {
      {R"({"main": "lib/main.js"})", "lib/main.js"},
      {R"({"name": "x"})", "index.js"},
      {R"({"main": "../up.js"})", "Git dependency `dep` package.json `main` `../up.js` must be a path inside its checkout"},
      {R"({"main": "/abs.js"})", "Git dependency `dep` package.json `main` `/abs.js` must be a path inside its checkout"},
      {R"({"main": "a\\b.js"})", "Git dependency `dep` package.json `main` `a\\b.js` must be a path inside its checkout"},
      {R"({"main": ""})", "Git dependency `dep` package.json `main` `` must be a path inside its checkout"},
      {R"({"main": null})", "Git dependency `dep` package.json `main` must be a string"},
      {"[1]", "Git dependency `dep` package.json must contain a JSON object"},
      {"{", "Git dependency `dep` package.json must contain valid JSON: EOF while parsing an object at line 1 column 1"},
  };
  for (const auto& [text, expected] : packages) {
    tree.file("co/package.json", text);
    EXPECT_EQ(entry(string_form("u")), expected) << text;
  }
  // The last package.json has to go first, since the link takes its name.
  std::remove(tree.at("co/package.json").c_str());
  tree.link("co/package.json", tree.at("outside.json"));
  EXPECT_EQ(entry(string_form("u")), "Git dependency `dep` package.json is not a file inside its checkout");

  // An entry that leaves the checkout through a link.
  std::string url = repository("escape", {{"README", "x"}});
  // Git stores the link itself, so the checkout gets an index.js that points outside it. The
  // target exists, which makes this a question of place and not of a missing file, unlike the next
  // case.
  sh(fmt::format("cd '{}' && ln -s /etc/passwd index.js && git add -A && git -c user.email=t@t -c user.name=t commit -qm l "
                 "&& git push -q '{}' main",
                 tree.at("escape-work"), url));
  EXPECT_EQ(error_of(store.materialize("esc", string_form(url))),
            "Git dependency `esc` entry `index.js` is not a file inside its checkout");
  EXPECT_EQ(error_of(store.materialize("esc", branch_form(url, "main", "missing.js"))),
            "Git dependency `esc` has no entry `missing.js`: No such file or directory");
}

// Another process materializing the same URL: started while this one holds the lock, it waits,
// then finds the mirror and checkout this one published.
TEST_F(Git, ASecondProcessWaitsForTheLockAndFindsEverythingPublished) {
  std::string url = repository("lib", {{"index.js", "export {};\n"}});
  std::string key = deps::cache_key(url);
  // The store has not run yet, so its folders are made by hand for the lock and the two clones
  // below.
  sh(fmt::format("mkdir -p '{0}/locks' '{0}/mirrors' '{0}/checkouts/{1}'", cache(), key));
  // Taken before the child starts. Otherwise the child could get the lock first and clone
  // everything itself.
  auto lock = deps::CacheLock::acquire(cache() + "/locks/" + key + ".lock", "lib");
  ASSERT_TRUE(lock);
  std::string commit = sh_out(fmt::format("git --git-dir='{}' rev-parse main", url));
  ::setenv("DEPENDENCY_CHILD_URL", url.c_str(), 1);
  // Starts this same test program with a filter that picks the child's test. HOME, PATH and the
  // URL variable are inherited, so the child uses the same cache and the same logging git.
  auto child = support::process::spawn({"/proc/self/exe", "--gtest_filter=GitChild.Materialize", "--gtest_brief=1"},
                                       {.out = support::process::Stdio::Pipe, .err = support::process::Stdio::Inherit});
  ::unsetenv("DEPENDENCY_CHILD_URL");
  ASSERT_TRUE(child);
  // Published the way the store publishes, while the child waits.
  sh(fmt::format("/usr/bin/git clone -q --mirror -- '{}' '{}/mirrors/{}.git'", url, cache(), key));
  // The full path goes around the logging script. The child reports from the same log, and a line
  // written from here would show up among its runs.
  sh(fmt::format("/usr/bin/git clone -q -- '{}' '{}/checkouts/{}/{}'", url, cache(), key, commit));
  { auto released = std::move(*lock); }
  std::string out;
  char buffer[4096];
  // Reads until the child closes its output, and only then waits for it. Waiting first could hang
  // if the child filled the pipe.
  for (ssize_t n; (n = ::read(child->out, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  support::process::close_pipes(*child);
  EXPECT_TRUE(support::process::wait(child->pid).success()) << out;
  // Neither `clone` nor `checkout` appears: the child came after the publishing and had only to
  // check, fetch and resolve.
  EXPECT_NE(out.find("child ran: config fetch rev-parse\n"), std::string::npos) << out;
}

// The child of the test above; skipped unless that test started it.
TEST(GitChild, Materialize) {
  // This is a plain test and not one of the Git fixture, whose constructor would set up a HOME of
  // its own and lose the parent's cache.
  const char* url = std::getenv("DEPENDENCY_CHILD_URL");
  if (!url) GTEST_SKIP() << "runs as the child of ASecondProcessWaitsForTheLockAndFindsEverythingPublished";
  // The fixture keeps its log beside the home folder, so this is the parent's git.log. It is
  // removed first to drop the parent's own earlier runs.
  std::string log = std::string(std::getenv("HOME")) + "/../git.log";
  std::remove(log.c_str());
  deps::GitDependencyStore store;
  auto made = store.materialize("lib", string_form(url));
  ASSERT_TRUE(made) << made.error().detailed();
  std::string verbs;
  std::istringstream lines(read_file(log));
  for (std::string line; std::getline(lines, line);) verbs += (verbs.empty() ? "" : " ") + line.substr(0, line.find(' '));
  // The parent searches the piped output for exactly this line, so the wording and the final line
  // feed must match there.
  std::printf("child ran: %s\n", verbs.c_str());
}

TEST_F(Git, TimeLimits) {
  std::string key = deps::cache_key("/repo");
  sh(fmt::format("mkdir -p '{}/locks'", cache()));
  // The lock is held by this very process and still makes the store wait, so it works per
  // acquisition and not per process.
  auto held = deps::CacheLock::acquire(cache() + "/locks/" + key + ".lock", "lib");
  ASSERT_TRUE(held);
  store = deps::GitDependencyStore(cache(), {.lock_wait_ms = 60, .lock_poll_ms = 5});
  EXPECT_EQ(error_of(store.materialize("lib", string_form("/repo"))),
            "timed out waiting for another process to finish Git dependency `lib`");
  { auto released = std::move(*held); }
  // With exec the sleep takes the place of the shell, so there is one process to end when the 200
  // ms are over. The limit is printed in seconds, as 0.2.
  install_git("#!/bin/sh\nexec sleep 60\n");
  store.set_limits({.git_timeout_ms = 200});
  EXPECT_EQ(error_of(store.materialize("lib", string_form("/repo"))),
            "git timed out after 0.2 seconds while trying to clone dependency `lib`");
  // What git wrote to its error output becomes the end of the message, with the line feed trimmed.
  install_git("#!/bin/sh\necho 'fatal: no such repository' >&2\nexit 128\n");
  EXPECT_EQ(error_of(store.materialize("lib", string_form("/repo"))),
            "could not clone Git dependency `lib`: fatal: no such repository");
  ::setenv("PATH", tree.at("home").c_str(), 1);  // no git at all
  EXPECT_EQ(error_of(store.materialize("lib", string_form("/repo"))),
            "starting git to clone dependency `lib`: No such file or directory");
}

TEST_F(Git, OriginsMustMatch) {
  std::string url = repository("lib", {{"index.js", "export {};\n"}});
  ASSERT_TRUE(store.materialize("lib", string_form(url)));
  // The mirror's folder is named after the URL's key. The messages below give this path, because
  // removing the mirror is the remedy they suggest.
  std::string mirror = cache() + "/mirrors/" + deps::cache_key(url) + ".git";
  // The mirror was filled from `url` but now names another origin, so its content can no longer be
  // taken as that URL's.
  sh(fmt::format("git --git-dir='{}' config remote.origin.url /elsewhere", mirror));
  EXPECT_EQ(error_of(store.materialize("lib", string_form(url))),
            fmt::format("Git dependency `lib` cache origin is `/elsewhere`, expected `{}`; remove {} and retry", url, mirror));
  // Now two values are set, /elsewhere and the right one. Having the right one among them is not
  // enough.
  sh(fmt::format("git --git-dir='{}' config --add remote.origin.url '{}'", mirror, url));
  EXPECT_EQ(error_of(store.materialize("lib", string_form(url))),
            fmt::format("Git dependency `lib` cache origin config must contain exactly one non-empty URL; remove {} and retry",
                        mirror));
  // With no value left, git config itself exits with an error, so this is reported as a failed
  // inspection and not as a wrong count.
  sh(fmt::format("git --git-dir='{}' config --unset-all remote.origin.url", mirror));
  EXPECT_TRUE(error_of(store.materialize("lib", string_form(url)))
                  .starts_with("could not inspect cached origin Git dependency `lib`"));
}

// What a manifest writes reaches git only after an end-of-options marker, and only over the
// transports that run no command, whatever the user's configuration allows.
TEST_F(Git, ManifestTextCannotMakeGitRunAProgram) {
  std::string url = repository("lib", {{"index.js", "export {};\n"}});
  // The user's own configuration allows all transports, so a refusal below has to come from what
  // the store passes to git.
  tree.file("home/.gitconfig", "[protocol]\n\tallow = always\n");
  std::string marker = tree.at("marker");
  // Placed after the end-of-options marker, the text is read as a refspec and rejected as one.
  auto selector = store.materialize("lib", string_form(url, "--upload-pack=touch " + marker));
  EXPECT_TRUE(error_of(selector).starts_with("could not fetch Git dependency `lib`: fatal: invalid refspec"))
      << error_of(selector);
  // The ext transport runs the command written in the URL, with "% " standing for a space inside
  // an argument. Git must refuse the transport before that.
  auto ext = store.materialize("lib", branch_form("ext::sh -c touch% " + marker, "main"));
  EXPECT_TRUE(error_of(ext).starts_with("could not clone Git dependency `lib`: ")) << error_of(ext);
  EXPECT_NE(error_of(ext).find("transport 'ext' not allowed"), std::string::npos) << error_of(ext);
  // Both texts would have created this file, so its absence shows that neither command ran,
  // whatever the messages said.
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
  // The manifest refuses both before any of that.
  tree.file("rizi-vivuz.json", R"({"id": "a", "name": "A", "dependencies": {"a": "https://h/r#--upload-pack=x"}})");
  EXPECT_FALSE(rizi_vivuz::plugin::PluginManifest::read(tree.path()));
  tree.file("rizi-vivuz.json", R"({"id": "a", "name": "A", "dependencies": {"a": "-x://host/r"}})");
  EXPECT_FALSE(rizi_vivuz::plugin::PluginManifest::read(tree.path()));
}

TEST_F(Git, GitProtocolFromALoopbackDaemon) {
  std::string url = repository("served", {{"index.js", "export const served = true;\n"}});
  sh(fmt::format("touch '{}/git-daemon-export-ok'", url));
  // Binding to port 0 lets the system choose a free port, and getsockname tells which. The probe
  // is closed before the daemon starts so that the daemon can bind it.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  int port = ntohs(address.sin_port);
  ::close(probe);
  auto daemon = support::process::spawn({"/usr/bin/git", "daemon", "--verbose", "--export-all", "--reuseaddr", "--listen=127.0.0.1",
                                         fmt::format("--port={}", port), "--base-path=" + tree.path(), tree.path()},
                                        {.out = support::process::Stdio::Null, .err = support::process::Stdio::Pipe});
  ASSERT_TRUE(daemon);
  // Ready once it says so.
  std::string said;
  // Waits for the daemon's own announcement, so the fetch cannot come before it listens. Reading
  // one byte at a time takes nothing beyond the words, and the loop also ends if the daemon exits.
  char c;
  while (said.find("Ready to rumble") == std::string::npos && ::read(daemon->err, &c, 1) == 1) said += c;
  auto made = store.materialize("served", string_form(fmt::format("git://127.0.0.1:{}/served.git", port)));
  // The daemon is ended before the result is asserted, since a failed assertion returns at once
  // and would leave it running.
  support::process::kill_and_reap(daemon->pid);
  support::process::close_pipes(*daemon);
  ASSERT_TRUE(made) << made.error().detailed();
  EXPECT_EQ(read_file(made->entry), "export const served = true;\n");
}

// A whole load: the manifest's dependency fetched, imported by its name, pinned and linked.
TEST_F(Git, AnApplicationImportsItsDependency) {
  namespace qjs = rizi_vivuz::engine::quickjs;
  // The entry lies in a subfolder named by package.json, so the import works only if the string
  // form reads that file.
  std::string url = repository("lib", {{"package.json", R"({"main": "src/lib.js"})"}, {"src/lib.js", "export const v = 41;\n"}});
  tree.folder("app");
  tree.file("app/rizi-vivuz.json", fmt::format(R"({{"id": "a", "name": "A", "entry": "main.js", "dependencies": {{"lib": "file://{}"}}}})", url));
  tree.file("app/main.js", R"(import { View, div } from "zoda";
import { v } from "lib";
if (v !== 41) throw new Error("lib gave " + v);
export default class extends View { render() { return div().child(String(v + 1)); } })");
  shell_test::WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();
  // The load happens inside the window's callback, and its outcome is carried out through `out`.
  // An error comes back as its detailed text.
  auto load = [&] {
    std::optional<std::string> out;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto r = qjs::try_load(*rt, tree.at("app"), window, app);
      out = r ? "loaded" : r.error().detailed();
    });
    return *out;
  };
  EXPECT_EQ(load(), "loaded");
  EXPECT_EQ(::access(tree.at("app/rizi-vivuz-lock.json").c_str(), F_OK), 0);
  EXPECT_EQ(::access(tree.at("app/zoda-deck.d.ts").c_str(), F_OK), 0);
  char target[4096];
  ssize_t n = ::readlink(tree.at("app/node_modules/lib").c_str(), target, sizeof target);
  ASSERT_GT(n, 0);
  // readlink writes no terminating NUL, so the length `n` marks the end. The link leads into the
  // shared cache, not to a copy in the application.
  EXPECT_TRUE(std::string(target, static_cast<size_t>(n)).starts_with(cache() + "/checkouts/"));
  // Reloaded with its pin: no git.
  runs();
  EXPECT_EQ(load(), "loaded");
  EXPECT_TRUE(runs().empty());
  // The runtime is released first, while the window's app still exists. Pending work is then run,
  // and the dispatcher is shut down last.
  rt = {};
  w.t.run_until_parked();
  w.t.dispatcher().shutdown();
}

// A store that runs no git (a window's) loads only what a worker fetched ahead of the load, and
// refuses anything that would need git rather than running it on the loading thread.
TEST_F(Git, AStoreThatRunsNoGitLoadsWhatWasFetchedAhead) {
  namespace qjs = rizi_vivuz::engine::quickjs;
  std::string url = repository("lib", {{"index.js", "export const v = 41;\n"}});
  tree.folder("app");
  tree.file("app/rizi-vivuz.json", fmt::format(R"({{"id": "a", "name": "A", "entry": "main.js", "dependencies": {{"lib": "file://{}"}}}})", url));
  tree.file("app/main.js", R"(import { View, div } from "zoda";
import { v } from "lib";
export default class extends View { render() { return div().child(String(v + 1)); } })");
  // The home folder has no manifest, which counts as declaring nothing and is not an error.
  EXPECT_TRUE(qjs::declares_dependencies(tree.at("app")));
  EXPECT_FALSE(qjs::declares_dependencies(tree.at("home")));
  shell_test::WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();
  // Set on the runtime's own store, the one try_load uses.
  rt->dependency_store().set_runs_git(false);
  auto load = [&] {
    std::optional<std::string> out;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto r = qjs::try_load(*rt, tree.at("app"), window, app);
      out = r ? "loaded" : r.error().detailed();
    });
    return *out;
  };
  runs();
  EXPECT_EQ(load(), "Git dependency `lib` was not fetched ahead of this load, and fetching it here would block");
  EXPECT_TRUE(runs().empty()) << "nothing ran on the loading thread";
  // A copy of the runtime's store: allowing git on it leaves the runtime's own store without git.
  // The two meet in the cache folder and the application's lock file on disk.
  deps::GitDependencyStore ahead = rt->dependency_store();
  ahead.set_runs_git(true);
  auto fetched = qjs::fetch_ahead(ahead, tree.at("app"));
  ASSERT_TRUE(fetched) << fetched.error().detailed();
  EXPECT_FALSE(runs().empty());
  // The fetch ahead left the pin and the checkout behind, so the same store that refused before
  // now finds all it needs.
  EXPECT_EQ(load(), "loaded");
  EXPECT_TRUE(runs().empty());
  // A manifest that does not read is the load's to report.
  tree.file("app/rizi-vivuz.json", "{");
  EXPECT_FALSE(qjs::declares_dependencies(tree.at("app")));
  EXPECT_FALSE(qjs::fetch_ahead(ahead, tree.at("app")));
  rt = {};
  w.t.run_until_parked();
  w.t.dispatcher().shutdown();
}

struct EditorLinks : Git {
  // Makes a folder shaped like a checkout inside the cache without running git. Its place is what
  // counts, because links are recognised as the store's own by pointing into the cache.
  deps::MaterializedDependency checkout(const std::string& commit) {
    std::string root = cache() + "/checkouts/k/" + commit;
    sh(fmt::format("mkdir -p '{}'", root));
    // TempTree takes paths relative to its root, so the root and the slash after it are cut off.
    tree.file(root.substr(tree.path().size() + 1) + "/index.js", "export {};\n");
    return {root, root + "/index.js", commit};
  }
  std::string target(const std::string& link) const {
    char buffer[4096];
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    // A missing path and a real folder both give an empty string, so a match with a checkout's
    // root also proves that the entry is a link.
    return n < 0 ? "" : std::string(buffer, static_cast<size_t>(n));
  }
};

TEST_F(EditorLinks, MadeKeptReplacedLeftAndPruned) {
  store = deps::GitDependencyStore(cache());
  tree.folder("app");
  const std::string modules = tree.at("app/node_modules");
  auto one = checkout("one"), two = checkout("two");
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {{"lib", one}, {"@scope/pkg", one}}));
  EXPECT_EQ(target(modules + "/lib"), one.root);
  EXPECT_EQ(target(modules + "/@scope/pkg"), one.root);
  // Kept as it is, then replaced by the new checkout.
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {{"lib", one}, {"@scope/pkg", one}}));
  EXPECT_EQ(target(modules + "/lib"), one.root);
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {{"lib", two}, {"@scope/pkg", two}}));
  EXPECT_EQ(target(modules + "/lib"), two.root);
  // What someone else put there stays, with a debug line each.
  tree.folder("app/node_modules/installed");
  tree.file("app/node_modules/installed/index.js");
  tree.link("app/node_modules/mine", "/usr");
  support_test::LogLines log("debug");
  // `installed` is a real folder and `mine` a link out of the cache. Both names are declared, yet
  // neither is replaced, and the call still succeeds.
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {{"installed", one}, {"mine", one}, {"lib", two}}));
  EXPECT_TRUE(log.contains(fmt::format("leaving {}/installed alone: an installed package already claims that name", modules)));
  EXPECT_TRUE(log.contains(fmt::format("leaving {}/mine alone: it already points outside the dependency cache", modules)));
  EXPECT_EQ(target(modules + "/mine"), "/usr");
  // The scoped link was not declared this time: pruned, its scope folder left.
  EXPECT_NE(::access((modules + "/@scope/pkg").c_str(), F_OK), 0);
  // access follows links, but the checkout behind @scope/pkg still exists. The check before this
  // one therefore fails because the link is gone, not because it dangles.
  EXPECT_EQ(::access((modules + "/@scope").c_str(), F_OK), 0);
  EXPECT_EQ(::access((modules + "/installed/index.js").c_str(), F_OK), 0);
  // None declared: every link of ours goes.
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {}));
  EXPECT_NE(::access((modules + "/lib").c_str(), F_OK), 0);
  EXPECT_EQ(target(modules + "/mine"), "/usr");
}

TEST_F(EditorLinks, ReexportFoldersWhereNoLinksCanBeMade) {
  store = deps::GitDependencyStore(cache());
  // Acts as a system where links cannot be made. The store then writes a small package that
  // exports the dependency's entry again.
  store.set_symbolic_links(false);
  tree.folder("app");
  auto one = checkout("one");
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {{"@scope/pkg", one}}));
  const std::string folder = tree.at("app/node_modules/@scope/pkg");
  // The marker file records which checkout the folder stands for, in the place of a link's target.
  EXPECT_EQ(read_file(folder + "/.rizi-vivuz-link"), one.root + "\n");
  EXPECT_EQ(read_file(folder + "/package.json"),
            "{\n  \"name\": \"@scope/pkg\",\n  \"private\": true,\n  \"type\": \"module\",\n  \"main\": \"index.js\"\n}\n");
  // The spaces before the second and third lines are part of the written file, so they must be
  // matched too.
  EXPECT_EQ(read_file(folder + "/index.js"),
            "// Written by rizi-vivuz so an editor can resolve `@scope/pkg`.\n"
            "             // The runtime resolves the manifest entry directly and never reads this file.\n"
            "             export * from \"" + one.entry + "\";\n");
  // Replaced at the next link, pruned once undeclared.
  auto two = checkout("two");
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {{"@scope/pkg", two}}));
  EXPECT_EQ(read_file(folder + "/.rizi-vivuz-link"), two.root + "\n");
  ASSERT_TRUE(store.link_for_editor(tree.at("app"), {}));
  // The folder itself is gone, with all three files in it.
  EXPECT_NE(::access(folder.c_str(), F_OK), 0);
}

}  // namespace dependencies_test
