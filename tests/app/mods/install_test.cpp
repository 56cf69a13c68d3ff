// The shipped mods kept current in the home folder: the first start, a start with nothing to do,
// edits set aside under free names, what counts as an edit, mods a version no longer ships,
// older versions replaced with the person's hidden files kept, a mod an earlier start did not
// finish, a disk with no room, an unusable install record, links, an early end, and the record's
// form.
#include "src/mods/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "src/mods/content_hash.h"
#include "tests/app/mods/home_fixture.h"

namespace mods = mirvo_app::mods;
namespace fs = std::filesystem;

namespace {

const std::vector<mods::ShippedFile> install_v1 = {
    {"agents/main.js", "agents one"}, {"agents/mod.json", R"({"place": "none"})"},
    {"files/folder.svg", "<svg/>"},   {"files/icons/x.svg", "<x/>"},
    {"files/main.js", "files one"},   {"spaces/main.js", "spaces one"},
};
// The next version: agents changed, spaces no longer shipped, prompt new.
const std::vector<mods::ShippedFile> install_v2 = {
    {"agents/main.js", "agents two"}, {"agents/mod.json", R"({"place": "none"})"},
    {"files/folder.svg", "<svg/>"},   {"files/icons/x.svg", "<x/>"},
    {"files/main.js", "files one"},   {"prompt/main.js", "prompt"},
};

class Install : public mods_test::HomeFixture {
 protected:
  std::expected<void, mirvo_app::persist::IoError> sync(const std::vector<mods::ShippedFile>& table) {
    return mods::sync_defaults(path("mods"), path("installed.json"), table);
  }
  void SetUp() override { (void)mods::take_sync_notes(); }
  void TearDown() override {
    mirvo_app::persist::set_write_fault(0);
    mirvo_app::persist::forget_no_room();
    (void)mods::take_sync_notes();
  }
};

}  // namespace

TEST_F(Install, TheFirstStartWritesEveryModAndRecordsItSorted) {
  write("installed.json", R"({"layout:main": {"json": "0123456789abcdef"}})");
  ASSERT_TRUE(sync(install_v1));
  EXPECT_EQ(read("mods/files/icons/x.svg"), "<x/>");
  EXPECT_EQ(names("mods"), (std::vector<std::string>{"agents", "files", "spaces"}));
  EXPECT_TRUE(mods::take_sync_notes().empty());
  EXPECT_EQ(read("installed.json"),
            "{\n"
            "  \"agents\": {\n"
            "    \"main.js\": \"" + mods::hash_text("agents one") + "\",\n"
            "    \"mod.json\": \"" + mods::hash_text(R"({"place": "none"})") + "\"\n"
            "  },\n"
            "  \"files\": {\n"
            "    \"folder.svg\": \"" + mods::hash_text("<svg/>") + "\",\n"
            "    \"icons/x.svg\": \"" + mods::hash_text("<x/>") + "\",\n"
            "    \"main.js\": \"" + mods::hash_text("files one") + "\"\n"
            "  },\n"
            "  \"layout:main\": {\n"
            "    \"json\": \"0123456789abcdef\"\n"
            "  },\n"
            "  \"spaces\": {\n"
            "    \"main.js\": \"" + mods::hash_text("spaces one") + "\"\n"
            "  }\n"
            "}\n")
      << "layout: members stay as they were";

  // A second start with nothing changed writes nothing at all.
  const auto record = stamp("installed.json");
  const auto file = stamp("mods/files/icons/x.svg");
  ASSERT_TRUE(sync(install_v1));
  EXPECT_EQ(stamp("installed.json"), record);
  EXPECT_EQ(stamp("mods/files/icons/x.svg"), file);
}

TEST_F(Install, AnEditIsSetAsideUnderTheFirstFreeNameAndNotedOnce) {
  ASSERT_TRUE(sync(install_v1));
  for (const char* aside : {"spaces-edited", "spaces-edited-2", "spaces-edited-3"}) {
    write("mods/spaces/main.js", std::string("mine for ") + aside);
    ASSERT_TRUE(sync(install_v1));
    EXPECT_EQ(read(std::string("mods/") + aside + "/main.js"), std::string("mine for ") + aside);
    EXPECT_EQ(read("mods/spaces/main.js"), "spaces one") << "the shipped copy is back";
    EXPECT_EQ(mods::take_sync_notes(), std::vector<std::string>{aside});
  }
  EXPECT_TRUE(mods::take_sync_notes().empty()) << "taken once";
}

TEST_F(Install, WhatCountsAsAnEdit) {
  struct Case {
    const char* added;
    bool edit;
  };
  const Case cases[] = {
      {"files/.DS_Store", false},      {"files/icons/.hidden", false},   {"files/jsconfig.json", false},
      {"files/zoda-deck.d.ts", false}, {"files/icons/jsconfig.json", true}, {"files/notes.txt", true},
      {"files/.git/HEAD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    fs::remove_all(path("mods"));
    fs::remove(path("installed.json"));
    ASSERT_TRUE(sync(install_v1));
    write(std::string("mods/") + c.added, "x");
    ASSERT_TRUE(sync(install_v1));
    EXPECT_EQ(exists("mods/files-edited"), c.edit);
    EXPECT_EQ(mods::take_sync_notes().size(), c.edit ? 1u : 0u);
  }
  // A removed file and a changed one are edits too.
  for (const char* changed : {"files/icons/x.svg", "files/main.js"}) {
    SCOPED_TRACE(changed);
    fs::remove_all(path("mods"));
    ASSERT_TRUE(sync(install_v1));
    if (std::string(changed).ends_with(".svg")) fs::remove(path(std::string("mods/") + changed));
    else write(std::string("mods/") + changed, "other");
    ASSERT_TRUE(sync(install_v1));
    EXPECT_TRUE(exists("mods/files-edited"));
    (void)mods::take_sync_notes();
  }
}

TEST_F(Install, ANewVersionReplacesUntouchedModsAndDropsTheOnesItNoLongerShips) {
  ASSERT_TRUE(sync(install_v1));
  ASSERT_TRUE(sync(install_v2));
  EXPECT_EQ(read("mods/agents/main.js"), "agents two") << "an untouched older copy is replaced silently";
  EXPECT_FALSE(exists("mods/spaces")) << "an untouched mod no longer shipped goes";
  EXPECT_EQ(read("mods/prompt/main.js"), "prompt");
  EXPECT_TRUE(mods::take_sync_notes().empty());
  EXPECT_EQ(read("installed.json")->find("spaces"), std::string::npos);

  // An edited one stays where it is; its record goes either way.
  fs::remove_all(path("mods"));
  fs::remove(path("installed.json"));
  ASSERT_TRUE(sync(install_v1));
  write("mods/spaces/main.js", "mine");
  ASSERT_TRUE(sync(install_v2));
  EXPECT_EQ(read("mods/spaces/main.js"), "mine");
  EXPECT_EQ(read("installed.json")->find("spaces"), std::string::npos);
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

// What the person keeps in a shipped mod's folder under a hidden name (a .git, notes) is no edit,
// and stays when a new version replaces the untouched copy, drops files of it or drops the mod.
TEST_F(Install, ANewVersionKeepsThePersonsHiddenFiles) {
  ASSERT_TRUE(sync(install_v1));
  write("mods/agents/.git/HEAD", "ref: refs/heads/main\n");
  write("mods/agents/.notes", "my notes");
  write("mods/files/icons/.keep", "");
  write("mods/spaces/.git/HEAD", "ref: refs/heads/main\n");
  ASSERT_TRUE(sync(install_v2));
  EXPECT_EQ(read("mods/agents/main.js"), "agents two");
  EXPECT_EQ(read("mods/agents/.git/HEAD"), "ref: refs/heads/main\n");
  EXPECT_EQ(read("mods/agents/.notes"), "my notes");
  EXPECT_EQ(names("mods/spaces"), std::vector<std::string>{".git"}) << "the mod's files go, the person's stay";
  EXPECT_FALSE(exists("mods/agents-edited"));
  EXPECT_TRUE(mods::take_sync_notes().empty());

  // A version that no longer ships a file removes it, and a folder that held only it.
  std::vector<mods::ShippedFile> v3 = install_v2;
  std::erase_if(v3, [](const mods::ShippedFile& f) { return f.path == "files/icons/x.svg"; });
  v3.push_back({"files/other/y.svg", "<y/>"});
  std::ranges::sort(v3, {}, &mods::ShippedFile::path);
  write("mods/files/.notes", "kept");
  ASSERT_TRUE(sync(v3));
  EXPECT_EQ(names("mods/files"), (std::vector<std::string>{".notes", "folder.svg", "icons", "main.js", "other"}));
  EXPECT_EQ(names("mods/files/icons"), std::vector<std::string>{".keep"});
  EXPECT_EQ(read("mods/files/other/y.svg"), "<y/>");
  ASSERT_TRUE(sync(install_v2));
  EXPECT_FALSE(exists("mods/files/other")) << "emptied, so removed";
  EXPECT_EQ(read("mods/agents/.notes"), "my notes");
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

// An earlier start that could not finish writing a mod (a full disk, a crash) left some of its
// files, empty or cut at the end of a block; the next start finishes it and sets nothing aside.
// What no such write can leave is the person's, and is set aside.
TEST_F(Install, AModAnEarlierStartDidNotFinishIsCompletedNotSetAside) {
  const std::string big(1500, 'b');
  const std::vector<mods::ShippedFile> table = {{"big/main.js", big}, {"big/mod.json", R"({"place": "none"})"}};
  struct Case {
    const char* what;
    std::optional<std::string> main_js;  // none: never written
    bool edit;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"cut after a block", big.substr(0, 1024), false},
      {"never written", std::nullopt, false},
      {"cut mid-block: a person's", big.substr(0, 700), true},
      {"other bytes", std::string(1024, 'x'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("mods"));
    fs::remove(path("installed.json"));
    write("mods/big/mod.json", R"({"place": "none"})");
    if (c.main_js) write("mods/big/main.js", *c.main_js);
    ASSERT_TRUE(sync(table));
    EXPECT_EQ(read("mods/big/main.js"), big);
    EXPECT_EQ(exists("mods/big-edited"), c.edit);
    EXPECT_EQ(mods::take_sync_notes().size(), c.edit ? 1u : 0u);
  }

  // An upgrade cut short: the older version's files, and some of the new one's.
  fs::remove_all(path("mods"));
  fs::remove(path("installed.json"));
  ASSERT_TRUE(sync(install_v1));
  write("mods/agents/main.js", "agents two");
  fs::remove(path("mods/agents/mod.json"));
  ASSERT_TRUE(sync(install_v2));
  EXPECT_EQ(read("mods/agents/mod.json"), R"({"place": "none"})");
  EXPECT_FALSE(exists("mods/agents-edited"));
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

// A disk with no room: every file that does not fit is passed over and counted, nothing is cut,
// no mod is recorded as installed; the next sync with room writes it all, setting nothing aside.
TEST_F(Install, FilesThatFindNoRoomAreCountedAndWrittenByTheNextSync) {
  mirvo_app::persist::forget_no_room();
  mirvo_app::persist::set_write_fault(ENOSPC);
  EXPECT_TRUE(sync(install_v1)) << "no room ends nothing";
  mirvo_app::persist::set_write_fault(0);
  EXPECT_EQ(mirvo_app::persist::no_room_count(home.path().string()), install_v1.size() + 1) << "and installed.json";
  std::vector<std::string> written;
  mods::walk(path("mods"), path("mods"), written);
  EXPECT_EQ(written, std::vector<std::string>{});
  EXPECT_FALSE(exists("installed.json"));

  ASSERT_TRUE(sync(install_v1));
  EXPECT_EQ(mirvo_app::persist::no_room_count(home.path().string()), 0u);
  EXPECT_EQ(mods::read_install_records(path("installed.json")).size(), 3u);
  EXPECT_EQ(read("mods/files/icons/x.svg"), "<x/>");
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

TEST_F(Install, AnUnusableRecordComparesWithThisVersion) {
  for (const char* record : {"", "not json", "[]", R"({"agents": []})", R"({"agents": {"main.js": 1}})"}) {
    SCOPED_TRACE(record);
    fs::remove_all(path("mods"));
    ASSERT_TRUE(sync(install_v1));
    write("installed.json", record);
    ASSERT_TRUE(sync(install_v2));
    EXPECT_EQ(read("mods/files/main.js"), "files one") << "untouched and current: kept";
    EXPECT_TRUE(exists("mods/agents-edited")) << "an older version counts as an edit, once";
    EXPECT_EQ(mods::take_sync_notes(), std::vector<std::string>{"agents-edited"});
    EXPECT_TRUE(exists("mods/spaces")) << "without a record nothing is known to be stale";
    ASSERT_TRUE(sync(install_v2));
    EXPECT_TRUE(mods::take_sync_notes().empty());
  }
}

TEST_F(Install, ALinkIsOneEntryNeverFollowedAndAnEdit) {
  ASSERT_TRUE(sync(install_v1));
  // A link back up the tree: walking it would never end.
  fs::create_directory_symlink("..", path("mods/files/icons/loop"));
  std::vector<std::string> walked;
  mods::walk(path("mods/files"), path("mods/files"), walked);
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<std::string>{"folder.svg", "icons/loop", "icons/x.svg", "main.js"}));
  ASSERT_TRUE(sync(install_v1));
  EXPECT_TRUE(fs::is_symlink(path("mods/files-edited/icons/loop")));
  EXPECT_FALSE(exists("mods/files/icons/loop"));
  (void)mods::take_sync_notes();

  // A link in place of a shipped file, even to the same bytes, was not shipped.
  write("elsewhere.svg", "<x/>");
  fs::remove(path("mods/files/icons/x.svg"));
  fs::create_symlink(path("elsewhere.svg"), path("mods/files/icons/x.svg"));
  EXPECT_FALSE(mods::as_shipped(path("mods/files"), mods::read_install_records(path("installed.json")).at("files")));
  // So is a mod folder that is a link.
  fs::remove_all(path("mods/agents"));
  fs::create_directory_symlink(path("mods/files"), path("mods/agents"));
  ASSERT_TRUE(sync(install_v1));
  EXPECT_TRUE(fs::is_symlink(path("mods/agents-edited")));
  EXPECT_EQ(read("elsewhere.svg"), "<x/>") << "nothing written through a link";
}

TEST_F(Install, TheFirstFailureEndsTheSyncWithoutARecord) {
  // A name longer than a folder entry can be: writing it fails, as a full disk would.
  const std::string broken_path = "broken/" + std::string(300, 'x');
  const std::vector<mods::ShippedFile> table = {{"agents/main.js", "a"}, {broken_path, "b"}};
  auto synced = sync(table);
  ASSERT_FALSE(synced);
  EXPECT_NE(synced.error().message.find("File name too long"), std::string::npos) << synced.error().message;
  EXPECT_EQ(read("mods/agents/main.js"), "a") << "what was done stays done";
  EXPECT_FALSE(exists("installed.json"));
}

TEST_F(Install, KindsOfModNames) {
  ASSERT_TRUE(sync(install_v1));
  const std::set<std::string> names{"agents", "files", "mine"};
  write("mods/files/main.js", "mine now");
  EXPECT_EQ(mods::kinds_in(home.path().string(), names, install_v1),
            (mods::ModKinds{{"agents"}, 1, 1}));
  write("installed.json", "{}");
  EXPECT_EQ(mods::kinds_in(home.path().string(), names, install_v1), (mods::ModKinds{{}, 2, 1}));
}

TEST_F(Install, WriteIfChangedLeavesEqualBytesAloneAndWritesThroughLinks) {
  write("a.txt", "same");
  const auto before = stamp("a.txt");
  ASSERT_TRUE(mods::write_if_changed(path("a.txt"), std::string_view("same")));
  EXPECT_EQ(stamp("a.txt"), before);
  ASSERT_TRUE(mods::write_if_changed(path("a.txt"), std::string_view("other")));
  EXPECT_EQ(read("a.txt"), "other");
  fs::create_symlink(path("a.txt"), path("link.txt"));
  const uint8_t bytes[] = {'b', 'y', 't', 'e', 's'};
  ASSERT_TRUE(mods::write_if_changed(path("link.txt"), std::span<const uint8_t>(bytes)));
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(read("a.txt"), "bytes");
  fs::create_directories(path("folder.txt"));
  EXPECT_FALSE(mods::write_if_changed(path("folder.txt"), std::string_view("x")));
}

TEST(ContentHash, IsFnv1a64InSixteenDigits) {
  EXPECT_EQ(mods::hash_text(""), "cbf29ce484222325");
  EXPECT_EQ(mods::hash_text("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(mods::hash_text("foobar"), "85944171f73967e8");
  EXPECT_EQ(mods::hash_hex(mods::fnv1a64("bar", mods::fnv1a64("foo"))), mods::hash_text("foobar"));
}

TEST(InstallRecords, ReadAndWrittenInTheirForm) {
  EXPECT_EQ(mods::install_records_text({}), "{}\n");
  EXPECT_EQ(mods::install_records_text({{"b", {}}, {"a", {{"z", "1"}, {"y", "2"}}}}),
            "{\n  \"a\": {\n    \"y\": \"2\",\n    \"z\": \"1\"\n  },\n  \"b\": {}\n}\n");
  EXPECT_EQ(mods::parse_install_records(R"({"a": {"x": "1"}, "b": {}})").size(), 2u);
  EXPECT_TRUE(mods::parse_install_records(R"({"a": {"x": "1"}, "b": 2})").empty());
}
