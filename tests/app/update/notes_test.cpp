// Release notes: the changelog grammar, the notes of a version range, the spotlights of the first
// start after an update, and the record of what was presented.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/update_notes/library.h"
#include "src/update_notes/notes.h"
#include "src/update/version.h"
#include "tests/app/temp_dir.h"
#include "tests/app/update/release_fixture.h"

namespace {

namespace fs = std::filesystem;
using mirvo_app::update_notes::Item;
using mirvo_app::update_notes::Library;
using mirvo_app::update_notes::Media;
using mirvo_app::update_notes::Note;
using mirvo_app::update_notes::parse;

// The order is kept, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> versions(const std::vector<Note>& notes) {
  std::vector<std::string> out;
  for (const Note& note : notes) out.push_back(note.version);
  return out;
}

TEST(UpdateNotes, TheChangelogGrammar) {
  // The 0.1.14 note gathers the edge cases. A picture before the first item has no owner and is
  // dropped, as are an http address and one without its closing bracket. Only a heading of exactly
  // "Fixed" marks items, so "Fixed things" switches the mark off again. A dash without a space is
  // no item, and a version heading without a date opens no note, so the item after it still
  // belongs to 0.1.14.
  const std::vector<Note> notes = parse(
      "# Changelog\n"
      "- before any note\n"
      "## [0.1.14] - 2027-02-01\r\n"
      "<!-- spotlight windows macos -->\n"
      "![early](https://media.example/0.1.14/early.png)\n"
      "  - **Bold lead** and a sentence.  \n"
      "![shot](https://media.example/0.1.14/a.png)\n"
      "![insecure](http://media.example/0.1.14/b.png)\n"
      "![broken](https://media.example/0.1.14/c.png\n"
      "### Fixed\n"
      "- **Open only\n"
      "### Fixed things\n"
      "- plain\n"
      "### Fixed\n"
      "- - dash\n"
      "### New\n"
      "-not an item\n"
      "## [0.1.13 without a date]\n"
      "- lands in 0.1.14\n"
      "## [0.1.13] - 2027-01-20\n"
      "<!-- spotlight -->\n"
      "## [0.1.12] - today\n"
      "<!-- spotlight linux-->\n"
      "## [0.1.11] - 2026-12-29\n"
      "<!-- spotlight macos-->\n"
      "<!-- spotlight-->\n"
      "<!-- spotlight linux macos\n"
      "## [0.1.10] - 2026-12-22\n"
      "<!-- spotlight windows -->\n"
      "<!-- spotlight linux -->\n");
  ASSERT_EQ(versions(notes), std::vector<std::string>({"0.1.14", "0.1.13", "0.1.12", "0.1.11", "0.1.10"}));
  const Note& first = notes[0];
  // The heading ends in a carriage return, which must not become part of the date.
  EXPECT_EQ(first.date, "2027-02-01");
  EXPECT_FALSE(first.spotlight) << "windows and macos are other platforms";
  // Bold text becomes the headline only when it is closed; "**Open only" stays whole in the
  // detail. Just the first dash is taken off, so "- - dash" leaves "- dash".
  const std::vector<Item> items = {
      {"Bold lead", "and a sentence.", false, {Media{"https://media.example/0.1.14/a.png", 0, 0}}},
      {"", "**Open only", true, {}},
      {"", "plain", false, {}},
      {"", "- dash", true, {}},
      {"", "lands in 0.1.14", false, {}},
  };
  EXPECT_EQ(first.items, items);
  EXPECT_TRUE(notes[1].spotlight) << "an empty comment names every platform";
  // The date is kept as free text and not checked.
  EXPECT_EQ(notes[2].date, "today");
  EXPECT_TRUE(notes[2].spotlight) << "the words end at the comment's end";
  // None of the three comments counts: one names macos, one has no space before its end, and one
  // is never closed, though it names linux.
  EXPECT_FALSE(notes[3].spotlight);
  // The first comment names windows only, and the second adds linux.
  EXPECT_TRUE(notes[4].spotlight) << "several comments add up";
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("## [1.0]\n- x\n").empty());
}

TEST(UpdateNotes, TheStoredChangelogIsThisApplicationsNewestFirst) {
  const std::vector<Note> stored = parse(mirvo_app::update_notes::stored_changelog());
  ASSERT_FALSE(stored.empty());
  // Raising the application's version without a changelog entry of its own at the top fails here,
  // and the next check wants a spotlight on that entry.
  EXPECT_EQ(stored.front().version, mirvo_app::update::current_version());
  EXPECT_TRUE(stored.front().spotlight);
  // Each note must be strictly newer than the one after it, so a repeated version fails as well as
  // a wrong order.
  for (size_t i = 1; i < stored.size(); ++i)
    EXPECT_TRUE(mirvo_app::update::newer(stored[i - 1].version, stored[i].version)) << stored[i].version;
  for (const Note& note : stored) EXPECT_FALSE(note.items.empty()) << note.version;
}

class UpdateNotesLibrary : public ::testing::Test {
 protected:
  // 0.1.12 deliberately differs from its neighbours in having no spotlight, so range tests can
  // tell listed notes from spotlights.
  static constexpr const char* stored =
      "## [0.1.13] - c\n<!-- spotlight -->\n- thirteen\n"
      "## [0.1.12] - b\n- twelve\n"
      "## [0.1.11] - a\n<!-- spotlight linux -->\n- eleven\n";

  // Libraries made in one test share the home folder, so a second one sees what the first has
  // saved. The callback captures the fixture and notes one list of versions per call.
  std::unique_ptr<Library> library(const std::string& running = "0.1.13") {
    return std::make_unique<Library>(Library::Options{home(), running, stored, [this](std::vector<Note> notes) {
                                                        fetched.push_back(versions(notes));
                                                      }});
  }
  std::string home() const { return temp.at("home"); }
  void record(const std::string& json) { update_test::write_file(home() + "/update-notes.json", json); }

  mirvo_app::test_support::TempDir temp{"update-notes"};
  std::vector<std::vector<std::string>> fetched;
};

TEST_F(UpdateNotesLibrary, FetchedNotesJoinTheStoredOnesInVersionOrder) {
  auto notes = library();
  EXPECT_EQ(versions(notes->all()), std::vector<std::string>({"0.1.13", "0.1.12", "0.1.11"}));
  EXPECT_FALSE(notes->has("0.1.14"));
  // A text without a single note is neither saved nor passed to the callback, as the missing cache
  // file and the one entry in fetched show.
  notes->cache("no notes at all");
  EXPECT_FALSE(fs::exists(home() + "/update-notes-cache.md"));
  notes->cache("## [0.1.12] - again\n- repeated\n## [0.1.14] - d\n- fourteen\n## [0.1.12.5] - e\n- between\n");
  EXPECT_EQ(versions(notes->all()), std::vector<std::string>({"0.1.14", "0.1.13", "0.1.12.5", "0.1.12", "0.1.11"}));
  // Index 3 is 0.1.12; the fetched text says "repeated" for it.
  EXPECT_EQ(notes->all()[3].items.front().detail, "twelve") << "a stored version is not replaced";
  EXPECT_TRUE(notes->has("0.1.14"));
  // The callback gets the fetched notes in the order of their text, including 0.1.12, whose stored
  // note won.
  EXPECT_EQ(fetched, std::vector<std::vector<std::string>>({{"0.1.12", "0.1.14", "0.1.12.5"}}));

  // The text is kept whole for the next start.
  auto next = library();
  EXPECT_TRUE(next->has("0.1.12.5"));
  // The 15 characters end in the a of "again", while the built-in heading has b there, so the
  // repeated note is kept in the file too.
  EXPECT_EQ(update_test::read_file(home() + "/update-notes-cache.md").substr(0, 15), "## [0.1.12] - a");
}

TEST_F(UpdateNotesLibrary, RangesAfterAnUpdateADowngradeAndNoChange) {
  struct Case {
    const char* what;
    // Without a value no file is written, which makes the start a home's first one.
    std::optional<std::string> record;
    bool welcome_pending;
    // The version of a waiting update, or nothing to ask for what the running version brought.
    std::optional<std::string> version;
    bool changed;
    std::vector<std::string> notes;
    std::vector<std::string> spotlights;
    std::vector<std::string> presented;  // as recorded at the start
  };
  // A home's first start (no record of a last run) records this version's spotlight as presented
  // without showing it, whether or not the welcome is still to come.
  const Case cases[] = {
      {"first start ever", std::nullopt, false, std::nullopt, false, {"0.1.13"}, {}, {"0.1.13"}},
      {"first window of a fresh installation", std::nullopt, true, std::nullopt, false, {"0.1.13"}, {}, {"0.1.13"}},
      {"after an update", R"({"last_run":"0.1.11","presented":[]})", false, std::nullopt, true, {"0.1.13", "0.1.12"},
       {"0.1.13"}, {}},
      {"presented already", R"({"last_run":"0.1.10","presented":["0.1.13"]})", false, std::nullopt, true,
       {"0.1.13", "0.1.12", "0.1.11"}, {"0.1.11"}, {"0.1.13"}},
      {"the same version again", R"({"last_run":"0.1.13","presented":[]})", false, std::nullopt, false, {"0.1.13"}, {}, {}},
      {"an older version started", R"({"last_run":"0.1.14","presented":[]})", false, std::nullopt, false, {}, {}, {}},
      {"an update waiting", R"({"last_run":"0.1.13"})", false, "0.1.13", false, {}, {}, {}},
      {"an invalid record", R"({"last_run":13})", false, std::nullopt, false, {"0.1.13"}, {}, {"0.1.13"}},
  };
  // The last run's version is left out of a range and the running one included: from 0.1.11 to
  // 0.1.13 gives 0.1.13 and 0.1.12. Spotlights are the marked notes of that range less the
  // presented ones. A record without a presented list reads as an empty list, but a last_run that
  // is no string makes the whole start count as a first one.
  for (const Case& c : cases) {
    // Each start writes its record into the home folder, so without this the next case would begin
    // from the previous one's.
    fs::remove_all(home());
    if (c.record) record(*c.record);
    auto notes = library();
    EXPECT_TRUE(notes->notes(std::nullopt).empty()) << c.what << ": nothing before the start";
    notes->started(c.welcome_pending);
    EXPECT_EQ(notes->changed(), c.changed) << c.what;
    EXPECT_EQ(versions(notes->notes(c.version)), c.notes) << c.what;
    EXPECT_EQ(versions(notes->spotlights()), c.spotlights) << c.what;
    // The running version is recorded even when the last run was a newer one.
    EXPECT_EQ(notes->launch()->record.last_run, "0.1.13") << c.what;
    EXPECT_EQ(notes->launch()->record.presented, c.presented) << c.what;
    EXPECT_EQ(update_test::read_file(home() + "/update-notes.json").substr(0, 25), "{\n  \"last_run\": \"0.1.13\",") << c.what;
  }
  // With an update to 0.1.13 waiting, an older running version lists what it brings.
  record(R"({"last_run":"0.1.11"})");
  auto older = library("0.1.11");
  older->started(false);
  // The range now starts above the running 0.1.11 and includes the version asked for, so asking
  // for 0.1.12 leaves 0.1.13 out.
  EXPECT_EQ(versions(older->notes("0.1.13")), std::vector<std::string>({"0.1.13", "0.1.12"}));
  EXPECT_EQ(versions(older->notes("0.1.12")), std::vector<std::string>({"0.1.12"}));
}

TEST_F(UpdateNotesLibrary, OnlyTheFirstStartCountsAndPresentedSpotlightsAreRecorded) {
  record(R"({"last_run":"0.1.10","presented":["0.1.9"]})");
  auto notes = library();
  // This call must leave no trace: 0.1.13 is still among the spotlights after the start below.
  notes->present({"0.1.13"});
  EXPECT_FALSE(notes->launch()) << "nothing to record into before the start";
  notes->started(false);
  // The record on disk already says 0.1.13 by now, so evaluating it again would report no change
  // and lose the range.
  notes->started(true);
  EXPECT_TRUE(notes->changed()) << "a second start changes nothing";
  EXPECT_EQ(fetched.size(), 1u) << "the first start fetches the pictures of every note";
  EXPECT_EQ(versions(notes->spotlights()), std::vector<std::string>({"0.1.13", "0.1.11"}));

  notes->present({"0.1.12", "0.1.11", "9.9", "0.1.11"});
  // 0.1.12 has no spotlight, 9.9 is unknown and 0.1.11 comes twice, so one version is added. 0.1.9
  // stays from the earlier record although no note of that version exists here.
  EXPECT_EQ(notes->launch()->record.presented, std::vector<std::string>({"0.1.9", "0.1.11"}))
      << "only spotlight notes, each once";
  EXPECT_EQ(versions(notes->spotlights()), std::vector<std::string>({"0.1.13"}));
  EXPECT_EQ(update_test::read_file(home() + "/update-notes.json"),
            "{\n  \"last_run\": \"0.1.13\",\n  \"presented\": [\n    \"0.1.9\",\n    \"0.1.11\"\n  ]\n}");
  // Saved even when nothing was added.
  fs::remove(home() + "/update-notes.json");
  notes->present({"0.1.12"});
  EXPECT_TRUE(fs::exists(home() + "/update-notes.json"));
}

TEST(UpdateNotesJson, KeysInTheirOrder) {
  const Note note{"0.1.14", "d", {{"H", "D", true, {Media{"update-notes-media/ab", 3, 4}}}}, true};
  // The text is compared whole, so key order and the compact form both count, unlike the indented
  // record file.
  EXPECT_EQ(support::json::to_string(mirvo_app::update_notes::to_json(note)),
            R"({"version":"0.1.14","date":"d","items":[{"headline":"H","detail":"D","fixed":true,)"
            R"("media":[{"path":"update-notes-media/ab","width":3,"height":4}]}],"spotlight":true})");
}

}  // namespace
