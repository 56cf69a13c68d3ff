// Cloning a mod: the rewriting of its own references, what is copied as it stands, the origin
// in mod.json, names and targets refused, a failure that leaves no folder; and the final
// clean-up's slot.
#include "src/mods/clone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/mods/home_fixture.h"
#include "zoda_test/expect_fatal.h"

namespace mods = mirvo_app::mods;
namespace fs = std::filesystem;
namespace json = support::json;

namespace {

// The mods of these tests lie under mods/ in the fixture's temporary home, so a clone from `files`
// to `x` reads mods/files and writes mods/x there.
class Clone : public mods_test::HomeFixture {
 protected:
  std::expected<void, std::string> clone(std::string_view from, std::string_view to) {
    return mods::clone_mod(home.path().string(), from, to);
  }
};

}  // namespace

TEST(CloneRewrite, NamesTheCloneWhereTheModNamesItself) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A path counts when `mods/files` is followed by a slash, wherever it stands, or when quotes
  // enclose it; the bare words in the third case stay, and `mods/filesystem/` does not match. A
  // `mod` key counts with no space or one after its colon and the closing quote in the match, so
  // two spaces or `"filesx"` leave it alone. Nothing is asked of what stands before `mod`, which
  // is why `mymod: "files"` changes too.
  const Case cases[] = {
      {R"(svg("mods/files/folder.svg"))", R"(svg("mods/files-copy/folder.svg"))"},
      {"a/mods/files/x/b", "a/mods/files-copy/x/b"},
      {"mods/filesystem/ and mods/files", "mods/filesystem/ and mods/files"},
      {R"("mods/files" 'mods/files')", R"("mods/files-copy" 'mods/files-copy')"},
      {R"(mod: "files", mod:'files', mod: 'files', mod:"files")",
       R"(mod: "files-copy", mod:'files-copy', mod: 'files-copy', mod:"files-copy")"},
      {R"({"mod":"files", 'mod': 'files', "mod": "files"})", R"({"mod":"files-copy", 'mod': 'files-copy', "mod": "files-copy"})"},
      {R"(mod:  "files", mod: "filesx", mymod: "files")", R"(mod:  "files", mod: "filesx", mymod: "files-copy")"},
  };
  for (const Case& c : cases) EXPECT_EQ(mods::clone_rewrite(c.text, "files", "files-copy"), c.want) << c.text;
}

TEST_F(Clone, CopiesRewritesAndRecordsTheOrigin) {
  // The script holds a path and a `mod` key that must change, and a path into `filesystem` that
  // must not, so one read of the clone covers both sides.
  write("mods/files/main.js", R"(import x from "mods/files/lib.js"; open({mod: "files"}); svg("mods/filesystem/a.svg");)");
  write("mods/files/mod.json", "{\"title\": \"Files\", \"place\": \"none\"}");
  write("mods/files/icons/folder.svg", "<svg href='mods/files/x'/>");
  // The trailing `mods/files/` would be rewritten if these bytes were taken for text.
  static constexpr char png_bytes[] = "\x89PNG\r\n\x1a\n\x00\xff mods/files/";
  // The length is given because the bytes hold a NUL, where a string made from the bare pointer
  // would end. The 1 taken off is the literal's own terminator.
  const std::string png(png_bytes, sizeof png_bytes - 1);
  write("mods/files/img/logo.png", png);
  ::chmod(path("mods/files/main.js").c_str(), 0750);
  // The link's target is relative, so the same text in the clone leads to the clone's own icon.
  fs::create_symlink("icons/folder.svg", path("mods/files/link.svg"));

  ASSERT_TRUE(clone("files", "files-copy"));
  EXPECT_EQ(read("mods/files-copy/main.js"),
            R"(import x from "mods/files-copy/lib.js"; open({mod: "files-copy"}); svg("mods/filesystem/a.svg");)");
  EXPECT_EQ(read("mods/files-copy/icons/folder.svg"), "<svg href='mods/files-copy/x'/>");
  EXPECT_EQ(read("mods/files-copy/img/logo.png"), png) << "not UTF-8: byte for byte";
  struct stat st{};
  ASSERT_EQ(::stat(path("mods/files-copy/main.js").c_str(), &st), 0);
  // A newly created plain file would not get execute bits by itself, so 0750 shows that the mode
  // came from the source.
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(fs::read_symlink(path("mods/files-copy/link.svg")), "icons/folder.svg") << "a link stays a link";
  // The manifest's own keys keep their order and `cloned_from` is added after them. Its name is
  // the mod copied from, not the new one.
  EXPECT_EQ(read("mods/files-copy/mod.json"),
            "{\n  \"title\": \"Files\",\n  \"place\": \"none\",\n  \"cloned_from\": {\n    \"name\": \"files\",\n"
            "    \"version\": \"0.1.13\"\n  }\n}")
      << "pretty, without a final line feed";
  EXPECT_EQ(read("mods/files/main.js")->find("files-copy"), std::string::npos) << "the source is untouched";

  // Cloning the clone: the origin keeps its place.
  write("mods/files-copy/mod.json", R"({"cloned_from": {"name": "x"}, "title": "Files"})");
  // The manifest now starts with an origin named `x`. The second clone must replace that value
  // where it stands: the key stays ahead of `title`, and the name becomes `files-copy`, the direct
  // source.
  ASSERT_TRUE(clone("files-copy", "third"));
  EXPECT_TRUE(read("mods/third/mod.json")->starts_with("{\n  \"cloned_from\": {\n    \"name\": \"files-copy\""));
}

TEST_F(Clone, RefusesAndLeavesNothingBehind) {
  write("mods/files/main.js", "x");
  write("mods/other/keep.txt", "mine");
  write("mods/array/mod.json", "[]");
  write("mods/broken/mod.json", "{");
  struct Case {
    const char* from;
    const char* to;
    const char* error;  // contained in the error text
    const char* left;   // a folder that must not be there afterwards, or nothing
  };
  // The rows go from refusals by name, through a missing source and a taken target, to manifests
  // that cannot carry an origin. The last two fail over mod.json, so whatever was made for the
  // target has to be gone again. For `other` no folder is listed in `left`, since it was there
  // before and has to stay.
  const Case cases[] = {
      {"files", "my copy", "names use letters, digits, - or _", nullptr},
      {"files", "a.b", "names use letters, digits, - or _", nullptr},
      {"", "x", "names use letters, digits, - or _", nullptr},
      {"nothing", "x", "no such mod", "mods/x"},
      {"files", "other", "File exists", nullptr},
      {"array", "array-copy", "mod.json must be an object", "mods/array-copy"},
      {"broken", "broken-copy", "mod.json", "mods/broken-copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    auto cloned = clone(c.from, c.to);
    // Asserted, because reading error() from an expected that holds a value is undefined.
    ASSERT_FALSE(cloned);
    EXPECT_NE(cloned.error().find(c.error), std::string::npos) << cloned.error();
    if (c.left) {
      EXPECT_FALSE(exists(c.left));
    }
  }
  EXPECT_EQ(names("mods/other"), std::vector<std::string>{"keep.txt"}) << "an existing target is left as it was";
}

TEST_F(Clone, AModWithoutModJsonGetsOneWithTheOriginAlone) {
  write("mods/plain/main.js", "x");
  ASSERT_TRUE(clone("plain", "plain-copy"));
  // Parsed and written again in compact form, so this compares the content and not the layout.
  auto manifest = json::parse(*read("mods/plain-copy/mod.json"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(json::to_string(*manifest), R"({"cloned_from":{"name":"plain","version":"0.1.13"}})");
}

TEST(FinalCleanup, HoldsTheCoreAndDeadlineOnlyWhileItRuns) {
  EXPECT_EQ(mods::final_kills(), nullptr);
  int calls = 0;
  // The fake core answers with the method and timeout it was given, so the reply `terminal.kill
  // 100` proves that both arrived through the slot.
  mods::CoreCall core = [&calls](std::string_view method, json::Value, int64_t timeout)
      -> std::expected<json::Value, support::Error> {
    ++calls;
    return json::Value(std::string(method) + " " + std::to_string(timeout));
  };
  std::vector<int64_t> deadlines;
  mods::final_cleanup(core, 250, [&](int64_t deadline) {
    deadlines.push_back(deadline);
    const mods::FinalKills* kills = mods::final_kills();
    ASSERT_NE(kills, nullptr);
    EXPECT_EQ(kills->deadline_ms, 250);
    EXPECT_EQ(*kills->core("terminal.kill", json::Value(), 100), json::Value("terminal.kill 100"));
    // The slot holds one clean-up at a time, so starting a second from inside the first is fatal.
    // The inner callback records nothing, and `deadlines` must still end up with one entry.
    EXPECT_FATAL(mods::final_cleanup(core, 1, [](int64_t) {}), "nested final cleanup");
  });
  EXPECT_EQ(deadlines, std::vector<int64_t>{250}) << "once, with the shared deadline";
  // The one call is the `terminal.kill` above; the clean-up makes none of its own.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(mods::final_kills(), nullptr);

  // Emptied however the walk ends.
  EXPECT_FATAL(mods::final_cleanup(core, 5, [](int64_t) { zoda::fatal("a close failed"); }), "a close failed");
  EXPECT_EQ(mods::final_kills(), nullptr);
}
