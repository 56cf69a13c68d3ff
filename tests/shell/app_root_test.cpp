// Application roots, identities and data folders: what a folder or a file resolves to and the
// refusals that explain it, the identity rule, and where data goes (and when it cannot).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/shell/app/app_root.h"
#include "kit/shell/policy/policy.h"
#include "tests/app/restore.h"
#include "tests/shell/temp_tree.h"

namespace {

namespace app_root = rizi_vivuz::app_root;
namespace fs = std::filesystem;

// Both outcomes are folded into one string, so each check compares a whole text: a resolved folder
// comes back as "resolved " plus its path, a refusal as its message. An unexpected success then
// shows up as a readable mismatch.
std::string refusal(const fs::path& path) {
  auto r = app_root::resolve_app_root(path, "main.js");
  return r ? "resolved " + r->string() : r.error().message();
}

// The part that refusals of a folder without main.js share; callers append the suggestion or list.
// The run of spaces inside the literal belongs to the expected text, since the comparison is
// exact.
std::string no_entry(const std::string& dir) {
  return "no `main.js` in " + dir +
         "\n\nAn application directory must contain main.js,          which default-exports a view class.";
}

// The tree grows as the test goes on and the steps depend on it: the root holds one application at
// first and two once the link is made, and the pipe and loop folders come after the listing is
// checked.
TEST(AppRoot, Resolving) {
  shell_test::TempTree tree;
  tree.folder("app");
  tree.file("app/main.js");
  EXPECT_EQ(refusal(tree.at("app")), "resolved " + tree.at("app"));
  EXPECT_EQ(refusal(tree.at("app/main.js")), "resolved " + tree.at("app"));  // a file names its folder
  EXPECT_EQ(refusal(tree.at("missing")), "`" + tree.at("missing") + "` does not exist");
  // One child holding main.js is suggested; two are listed.
  EXPECT_EQ(refusal(tree.path()), no_entry(tree.path()) + "\n\nDid you mean `" + tree.at("app") + "`?");
  tree.link("other", tree.at("app"));
  EXPECT_EQ(refusal(tree.at("other")), "resolved " + tree.at("app"));  // canonical
  // A child without main.js must stay out of the list. The text is taken here, while the root
  // holds app, other and empty.
  tree.folder("empty");
  std::string listed = refusal(tree.path());
  EXPECT_TRUE(listed.starts_with(no_entry(tree.path()) + "\n\nApplications found below this directory:")) << listed;
  EXPECT_NE(listed.find("\n  " + tree.at("app")), std::string::npos);
  EXPECT_NE(listed.find("\n  " + tree.at("other")), std::string::npos);
  EXPECT_EQ(listed.find("empty"), std::string::npos);
  EXPECT_EQ(refusal(tree.at("empty")), no_entry(tree.at("empty")));
  // A main.js that is no file to read, or a folder that cannot be looked into, says so.
  tree.folder("pipe");
  // A pipe has the right name, yet opening it for reading blocks until a writer comes, so the
  // refusal has to rest on the kind of file.
  ASSERT_EQ(::mkfifo(tree.at("pipe/main.js").c_str(), 0600), 0);
  EXPECT_EQ(refusal(tree.at("pipe")), tree.at("pipe") + "/main.js is not a regular file");
  tree.folder("loop");
  // The link points at itself, so looking it up fails with a system error, whose text ends the
  // message.
  std::filesystem::create_symlink(tree.at("loop/main.js"), tree.at("loop/main.js"));
  EXPECT_EQ(refusal(tree.at("loop")), "cannot read " + tree.at("loop") + ": Too many levels of symbolic links");
  // A bare file name is a file in the current folder.
  mirvo_test::RestoreCwd cwd;
  // The current folder belongs to the whole process. The guard is declared after the tree and so
  // is destroyed before it.
  ASSERT_EQ(::chdir(tree.at("app").c_str()), 0);
  EXPECT_EQ(refusal("main.js"), "resolved " + tree.at("app"));
}

TEST(AppRoot, Identities) {
  // The one identity pinned in full, hash included; the rows below check the name part and the
  // length.
  EXPECT_EQ(app_root::path_identity("/Users/me/My App"), "my-app-dbe065360510308b");
  struct Row {
    const char* root;
    const char* name;
  };
  // A name with nothing usable falls back to "app", a run of other characters becomes one hyphen,
  // and the ends are trimmed: in the second row the first letter vanishes and the accented one
  // inside turns into the hyphen of "n-code". That literal is split because the c of "code" would
  // otherwise be read as part of the hex escape.
  const Row rows[] = {{"/x/...", "app"},         {"/x/\xC3\x9Cn\xC3\xAF" "code", "n-code"}, {"/x/a..b", "a-b"},
                      {"/x/_Tools.", "tools"},    {"/", "app"},                             {"/x/Inbox/", "inbox"},
                      {"/x/K\xE2\x84\xAA", "kk"}};  // the Kelvin sign lower-cases to an ASCII k
  for (const Row& r : rows) {
    std::string id = app_root::path_identity(r.root);
    // The tail is a hyphen and 16 characters, 17 in all: "kk" plus the tail is 19 long, and 19 -
    // 17 leaves the 2 of the name.
    EXPECT_EQ(id.substr(0, id.size() - 17), r.name) << r.root;
    EXPECT_EQ(id.size() - id.rfind('-'), 17u) << r.root;
  }
  // The hash covers the whole path.
  EXPECT_NE(app_root::path_identity("/a/app"), app_root::path_identity("/b/app"));
}

TEST(AppRoot, DataFolders) {
  mirvo_test::RestoreEnv env({"XDG_DATA_HOME", "HOME", "USERPROFILE"});
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  ::setenv("HOME", "/home/me", 1);
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(app_root::app_data_dir("inbox-1").value(), "/xdg/rizi-vivuz/apps/inbox-1");
  // An empty or relative XDG_DATA_HOME counts as unset, so the folder under HOME is used.
  for (const char* ignored : {"", "relative/data"}) {
    ::setenv("XDG_DATA_HOME", ignored, 1);
    EXPECT_EQ(app_root::app_data_dir("inbox-1").value(), "/home/me/.local/share/rizi-vivuz/apps/inbox-1") << ignored;
  }
  ::unsetenv("HOME");
  ::setenv("USERPROFILE", "/profile", 1);
  EXPECT_EQ(app_root::app_data_dir("a").value(), "/profile/.local/share/rizi-vivuz/apps/a");
  // No home at all: refused, never the shared temporary folder.
  ::setenv("HOME", "relative", 1);
  ::unsetenv("USERPROFILE");
  // XDG_DATA_HOME still holds "relative/data" from the loop's last pass, so none of the three
  // variables gives an absolute folder.
  EXPECT_EQ(app_root::app_data_dir("a").error().message(),
            "cannot locate the application data folder: set HOME or XDG_DATA_HOME to an absolute folder");
  ::setenv("HOME", "/home/me", 1);
  // HOME is absolute again, so these refusals come from the identity alone. In "a..b" each
  // character is allowed and the pair of dots is what is refused; the last row shows a two-byte
  // character quoted whole, not by its first byte.
  const std::pair<const char*, const char*> refused[] = {
      {"", "an application identity cannot be empty"},
      {"a..b", "`a..b` is not a usable application identity: it contains `..`, which would reach outside the data directory"},
      {"Inbox", "`Inbox` is not a usable application identity: `I` is not allowed. Use lower-case letters, digits, `.`, `-` and `_`"},
      {"a/b", "`a/b` is not a usable application identity: `/` is not allowed. Use lower-case letters, digits, `.`, `-` and `_`"},
      {"\xC3\xA9", "`\xC3\xA9` is not a usable application identity: `\xC3\xA9` is not allowed. Use lower-case letters, digits, `.`, `-` and `_`"},
  };
  for (const auto& [identity, text] : refused) EXPECT_EQ(app_root::app_data_dir(identity).error().message(), text);
}

TEST(AppRoot, BundleIdBindsTheDefaultPolicy) {
  mirvo_test::RestoreEnv env({"XDG_DATA_HOME"});
  shell_test::TempTree tree;
  ::setenv("XDG_DATA_HOME", tree.path().c_str(), 1);
  // Held so that the check after the refusal can compare pointers: the very same policy must still
  // be in place, not an equal one.
  zoda::Rc<rizi_vivuz::policy::Policy> before = rizi_vivuz::policy::default_policy();
  auto refused = app_root::set_bundle_id("Bad");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(ptr_eq(rizi_vivuz::policy::default_policy(), before));  // unchanged
  auto dir = app_root::set_bundle_id("inbox-0123");
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, fs::path(tree.path()) / "rizi-vivuz/apps/inbox-0123");
  EXPECT_FALSE(fs::exists(*dir));  // nothing made
  zoda::Rc<rizi_vivuz::policy::Policy> bound = rizi_vivuz::policy::default_policy();
  EXPECT_EQ(bound->application(), "inbox-0123");
  std::string storage_path;
  // The storage is handed to the callback, so its path is copied into a string that outlives the
  // call.
  bound->with_local_storage([&](rizi_vivuz::storage::Storage& s) { storage_path = s.path(); });
  EXPECT_EQ(storage_path, (*dir / "store.json").string());
  // The default policy is shared by the process and no guard here restores it; left alone, later
  // tests would get one bound to a folder of this tree.
  rizi_vivuz::policy::set_default(rizi_vivuz::policy::Policy());
}

}  // namespace
