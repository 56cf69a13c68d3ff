// The shipped layouts kept current: fingerprints that ignore formatting, edits set aside with
// their click state, homes from before layout records, stale records, and the click state copy.
#include "src/mods/layouts.h"

#include <gtest/gtest.h>

#include "src/mods/install.h"
#include "tests/app/mods/home_fixture.h"

namespace mods = mirvo_app::mods;
namespace fs = std::filesystem;

namespace {

// Syncs small layout tables into a fresh home folder and checks the files, the records in
// installed.json and the notes left behind. Most tests sync once to lay down files and records,
// change something on disk, and sync again. What happens to a file then depends on its
// fingerprint, compared with the recorded one and with that of the shipped text.
constexpr std::string_view layouts_main = R"({"type": "row", "size": 268, "children": [{"mod": "spaces"}]})";
// Differs from layouts_main in the size alone, 270 for 268, so going from layouts_v1 to layouts_v2
// updates main and leaves terminals as it was.
constexpr std::string_view layouts_main_next = R"({"type": "row", "size": 270, "children": [{"mod": "spaces"}]})";
const mods::ShippedLayout layouts_v1[] = {{"main", layouts_main}, {"terminals", R"({"type": "column"})"}};
const mods::ShippedLayout layouts_v2[] = {{"main", layouts_main_next}, {"terminals", R"({"type": "column"})"}};

class Layouts : public mods_test::HomeFixture {
 protected:
  // The notes are kept outside the fixture, so they are emptied before and after each test; one
  // left over would break the checks for an exact list.
  void SetUp() override { (void)mods::take_sync_notes(); }
  void TearDown() override { (void)mods::take_sync_notes(); }
  std::expected<void, mirvo_app::persist::IoError> sync(std::span<const mods::ShippedLayout> table) {
    return mods::sync_layouts(home.path().string(), table);
  }
  // Both lookups throw when the record or its "json" member is absent, so a missing record fails
  // the test instead of comparing as empty text.
  std::string recorded(const std::string& name) {
    return mods::read_install_records(path("installed.json")).at("layout:" + name).at("json");
  }
};

}  // namespace

TEST(LayoutFingerprint, IgnoresFormattingOrderWholeNumbersAndByteOrderMarks) {
  const std::string shipped = mods::layout_fingerprint(R"({"a": 268, "b": {"y": [1, 2.5], "x": null}})");
  // Nested keys may change order too, 268.0 equals 268, and more than one leading byte-order mark
  // is dropped.
  for (const char* same : {"{\"b\":{\"x\":null,\"y\":[1,2.5]},\"a\":268}", "\n\n{ \"a\" : 268.0 ,\n \"b\": {\"y\": [1.0, 2.5], \"x\": null}}\n",
                           "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\": 268, \"b\": {\"y\": [1, 2.5], \"x\": null}}"})
    EXPECT_EQ(mods::layout_fingerprint(same), shipped) << same;
  // A changed number counts, and so does the order inside an array: [2.5, 1] is not [1, 2.5].
  for (const char* other : {R"({"a": 269, "b": {"y": [1, 2.5], "x": null}})", R"({"a": 268, "b": {"y": [2.5, 1], "x": null}})"})
    EXPECT_NE(mods::layout_fingerprint(other), shipped) << other;
  // Not JSON: the text itself, byte-order marks left out.
  EXPECT_EQ(mods::layout_fingerprint("\xEF\xBB\xBF{broken"), mods::layout_fingerprint("{broken"));
  // Text that is not JSON has no formatting to ignore, so a single trailing space makes it
  // different.
  EXPECT_NE(mods::layout_fingerprint("{broken"), mods::layout_fingerprint("{broken "));
}

TEST_F(Layouts, AreWrittenAndRecordedAndAReformattedFileIsNoEdit) {
  write("layouts/.base/main.json", "{}");
  ASSERT_TRUE(sync(layouts_v1));
  EXPECT_EQ(read("layouts/main.json"), std::string(layouts_main));
  EXPECT_FALSE(exists("layouts/.base")) << "what earlier versions kept is gone";
  EXPECT_EQ(recorded("main"), mods::layout_fingerprint(layouts_main));

  write("layouts/main.json", "{\n    \"children\": [{\"mod\": \"spaces\"}],\n    \"size\": 268.0,\n    \"type\": \"row\"\n}\n");
  ASSERT_TRUE(sync(layouts_v1));
  EXPECT_EQ(read("layouts/main.json"), std::string(layouts_main)) << "the shipped text is always written";
  // The listing includes hidden names, so this also shows that no set-aside copy and no .state
  // folder was made.
  EXPECT_EQ(names("layouts"), (std::vector<std::string>{"main.json", "terminals.json"}));
  EXPECT_TRUE(mods::take_sync_notes().empty());

  // An untouched file of the older version is replaced silently.
  ASSERT_TRUE(sync(layouts_v2));
  EXPECT_EQ(read("layouts/main.json"), std::string(layouts_main_next));
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

TEST_F(Layouts, OneValueChangedIsSetAsideWithItsClickState) {
  ASSERT_TRUE(sync(layouts_v1));
  write("layouts/.state/main.json", R"({"clicks": 1})");
  // Size 300 fits neither the recorded fingerprint nor the shipped one, both taken from 268, so
  // this is an edit.
  write("layouts/main.json", R"({"type": "row", "size": 300, "children": [{"mod": "spaces"}]})");
  ASSERT_TRUE(sync(layouts_v1));
  EXPECT_EQ(read("layouts/main-edited.json"), R"({"type": "row", "size": 300, "children": [{"mod": "spaces"}]})");
  EXPECT_EQ(read("layouts/.state/main-edited.json"), R"({"clicks": 1})");
  EXPECT_EQ(read("layouts/main.json"), std::string(layouts_main));
  EXPECT_EQ(mods::take_sync_notes(), std::vector<std::string>{"main-edited"});

  // Again: the next free name; not JSON at all is an edit as well.
  write("layouts/main.json", "{ not json");
  // main-edited.json from the first round is still there, so the copy goes to main-edited-2.json.
  ASSERT_TRUE(sync(layouts_v1));
  EXPECT_EQ(read("layouts/main-edited-2.json"), "{ not json");
  EXPECT_EQ(mods::take_sync_notes(), std::vector<std::string>{"main-edited-2"});

  // An edit that makes the file what this version ships is no edit.
  write("layouts/main.json", std::string(layouts_main_next));
  // The record still holds the fingerprint for size 268 while the file already has 270. It fails
  // the comparison with the record but matches the shipped text, which is enough to set nothing
  // aside.
  ASSERT_TRUE(sync(layouts_v2));
  EXPECT_FALSE(exists("layouts/main-edited-3.json"));
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

// With no installed.json there is no record to compare with, so each file is held against the
// shipped layout itself. One that differs moves to a name with a fixed suffix, not a numbered one,
// and leaves no note.
TEST_F(Layouts, AHomeFromBeforeTheRecordsKeepsADifferentFileBeside) {
  write("layouts/main.json", "\xEF\xBB\xBF" + std::string(layouts_main));
  write("layouts/terminals.json", R"({"type": "row"})");
  write("layouts/terminals.json.before-0.1.13", "older");
  ASSERT_TRUE(sync(layouts_v1));
  EXPECT_FALSE(exists("layouts/main.json.before-0.1.13")) << "the same layout but for its byte-order mark";
  EXPECT_EQ(read("layouts/terminals.json.before-0.1.13"), R"({"type": "row"})") << "replacing what was there";
  EXPECT_TRUE(mods::take_sync_notes().empty());
  EXPECT_EQ(recorded("terminals"), mods::layout_fingerprint(R"({"type": "column"})")) << "the next start has a record";
}

TEST_F(Layouts, StaleRecordsGoAndOtherRecordsStay) {
  // The record for old has the fingerprint of {}, which "{ }" on disk shares, so that file counts
  // as untouched. The ../escape record would lead from layouts/ to escape.json in the home folder,
  // whose content matches as well; only its name keeps that file from being removed.
  write("installed.json", R"({"agents": {"main.js": "0000000000000000"},
    "layout:old": {"json": ")" + mods::layout_fingerprint("{}") + R"("},
    "layout:kept": {"json": "0000000000000000"},
    "layout:../escape": {"json": ")" + mods::layout_fingerprint("{}") + R"("}})");
  write("layouts/old.json", "{ }");
  write("layouts/.state/old.json", "{}");
  write("layouts/kept.json", "{\"mine\": 1}");
  write("escape.json", "{}");
  ASSERT_TRUE(sync(layouts_v1));
  EXPECT_FALSE(exists("layouts/old.json")) << "untouched and no longer shipped";
  EXPECT_FALSE(exists("layouts/.state/old.json"));
  EXPECT_TRUE(exists("layouts/kept.json")) << "edited: kept";
  EXPECT_TRUE(exists("escape.json")) << "a record names nothing outside layouts/";
  const mods::InstallRecords records = mods::read_install_records(path("installed.json"));
  std::vector<std::string> keys;
  for (const auto& [key, record] : records) keys.push_back(key);
  // The record for kept goes although its file stays, while agents, which has no layout: prefix,
  // is left alone.
  EXPECT_EQ(keys, (std::vector<std::string>{"agents", "layout:main", "layout:terminals"}));
}

// The target ends up mirroring the source even when the source has no state: b's old clicks are
// removed, not left to apply to a layout they were not made in. Repeating the call with both files
// absent still succeeds.
TEST_F(Layouts, CopyingClickStateFromALayoutWithoutAnyLeavesTheTargetWithout) {
  write("layouts/.state/b.json", "old");
  ASSERT_TRUE(mods::copy_layout_state(home.path().string(), "a", "b"));
  EXPECT_FALSE(exists("layouts/.state/b.json"));
  ASSERT_TRUE(mods::copy_layout_state(home.path().string(), "a", "b")) << "already without";
  write("layouts/.state/a.json", "state");
  ASSERT_TRUE(mods::copy_layout_state(home.path().string(), "a", "b"));
  EXPECT_EQ(read("layouts/.state/b.json"), "state");
}
