// The workspace files written at every start: what is written and only when it differs, the
// CLAUDE.md pointer, the frame screens written afresh, the declarations slot, a failure that
// ends the sequence, a disk with no room, and what killed starts left behind.
#include "src/mods/workspace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "src/mods/home_files.h"
#include "src/mods/install.h"
#include "tests/app/gone_process.h"
#include "tests/app/mods/home_fixture.h"

namespace mods = mirvo_app::mods;
namespace fs = std::filesystem;

namespace {

// Paths in this list are relative to mods/, those in the next one to frame/. Together they hold
// three files, which the count in the full-disk test depends on.
const std::vector<mods::ShippedFile> workspace_mods = {{"toast/main.js", "toast"}};
// The picture's first byte, 0x89, is not valid UTF-8, so reading it back unchanged shows that
// contents are written as bytes and not as text.
const std::vector<mods::ShippedFile> workspace_frame = {{"palette/main.js", "palette"},
                                                        {"welcome/img/mirvo.png", "\x89PNG"}};

// Each test gets the home of HomeFixture. The declarations slot, the write fault and the memory of
// a full disk live outside the fixture, so they have to be put back by hand.
class Workspace : public mods_test::HomeFixture {
 protected:
  // The input is the same on each call, so a difference between two runs in one test comes from
  // what is on disk or from the slot and fault set before.
  std::expected<void, mirvo_app::persist::IoError> run() {
    return mods::write_workspace("the guide\n", workspace_mods, workspace_frame);
  }
  // GoogleTest calls this even after a failed ASSERT has left the test body, so a fault set in one
  // test can't make the writes of the next one fail.
  void TearDown() override {
    mods::set_element_declarations(nullptr);
    mirvo_app::persist::set_write_fault(0);
    mirvo_app::persist::forget_no_room();
  }
};

}  // namespace

TEST_F(Workspace, TheFirstStartWritesEverythingAndTheSecondOnlyTheScreens) {
  ASSERT_TRUE(run());
  EXPECT_TRUE(fs::is_directory(path("mods")));
  EXPECT_EQ(read("AGENTS.md"), mods::agents_manual("the guide\n"));
  // The line above compares with the function that builds the text, so a wrong header would pass
  // there. This one pins the header literally.
  EXPECT_TRUE(read("AGENTS.md")->starts_with(
      "# Mirvo app\n\n<!-- Written by the Mirvo app on every start. Edits here are overwritten. -->\n\nthe guide\n"));
  EXPECT_EQ(read("mirvo.d.ts"), std::string(mods::mirvo_declarations()));
  EXPECT_FALSE(exists("zoda-deck.d.ts")) << "nothing generates it yet";
  EXPECT_EQ(read("frame/welcome/img/mirvo.png"), "\x89PNG");
  EXPECT_EQ(read("mods/toast/main.js"), "toast");
  EXPECT_TRUE(exists("installed.json"));

  // The stamps are taken between two runs with equal input. An equal stamp afterwards means the
  // file was left alone, a different one that it was written again with the same contents.
  const auto agents = stamp("AGENTS.md");
  const auto types = stamp("mirvo.d.ts");
  const auto record = stamp("installed.json");
  const auto screen = stamp("frame/palette/main.js");
  // A file that no shipped screen has, to show that frame/ is replaced as a whole and not just
  // overwritten file by file.
  write("frame/palette/mine.js", "the person's");
  ASSERT_TRUE(run());
  EXPECT_EQ(stamp("AGENTS.md"), agents);
  EXPECT_EQ(stamp("mirvo.d.ts"), types);
  EXPECT_EQ(stamp("installed.json"), record);
  EXPECT_NE(stamp("frame/palette/main.js"), screen) << "the screens are written again";
  EXPECT_FALSE(exists("frame/palette/mine.js")) << "a file put into frame/ goes";

  // Leaving an equal file alone must not turn into leaving an existing file alone: changed
  // contents are put back.
  write("AGENTS.md", "edited");
  ASSERT_TRUE(run());
  EXPECT_EQ(read("AGENTS.md"), mods::agents_manual("the guide\n"));
}

TEST_F(Workspace, OnlyTheExactPointerInClaudeMdIsRemoved) {
  struct Case {
    const char* text;
    bool removed;
  };
  // The pointer counts when the whole file is that one line with its newline. A missing newline or
  // more text below it makes the file the person's own, and it stays. The cases share one home,
  // and each overwrites CLAUDE.md first.
  for (const Case& c : {Case{"@AGENTS.md\n", true}, Case{"@AGENTS.md", false}, Case{"@AGENTS.md\n\nmore\n", false},
                        Case{"# Notes\n", false}}) {
    SCOPED_TRACE(c.text);
    write("CLAUDE.md", c.text);
    ASSERT_TRUE(run());
    EXPECT_EQ(exists("CLAUDE.md"), !c.removed);
  }
}

TEST_F(Workspace, TheElementDeclarationsComeFromTheirSlot) {
  // With the slot filled, the file that the first test finds absent is written, with exactly the
  // text the function returns.
  mods::set_element_declarations([] { return std::string("declare module \"zoda-deck\" {}\n"); });
  ASSERT_TRUE(run());
  EXPECT_EQ(read("zoda-deck.d.ts"), "declare module \"zoda-deck\" {}\n");
}

TEST_F(Workspace, AFolderNamedAgentsMdEndsTheSequence) {
  // A folder in the place of the file makes this one write fail, without needing the fault seam.
  fs::create_directories(path("AGENTS.md"));
  auto written = run();
  // This has to be an ASSERT: asking an expected that holds a value for its error is undefined
  // behaviour.
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find(path("AGENTS.md")), std::string::npos) << written.error().message;
  EXPECT_TRUE(fs::is_directory(path("mods"))) << "the step before stays done";
  // None of the steps after AGENTS.md has run. Unlike a full disk, which is counted and passed
  // over, this failure stops the start at once.
  for (const char* later : {"mirvo.d.ts", "frame", "installed.json", "mods/toast"}) EXPECT_FALSE(exists(later)) << later;
}

// A disk with no room (the writer's fault seam; small_home_test.cpp has a real one): every file
// is passed over whole and counted, the answer names how many, and the next start with room
// writes them all.
TEST_F(Workspace, ADiskWithNoRoomCutsNothingAndTheNextStartWritesWhatIsMissing) {
  // Begins from a clean memory, so the count below comes from this run alone.
  mirvo_app::persist::forget_no_room();
  mirvo_app::persist::set_write_fault(ENOSPC);
  auto full = run();
  // Lifted before the first assertion, so that the checks below and the second run work with a
  // normal disk.
  mirvo_app::persist::set_write_fault(0);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "the home folder is full: 6 files not written")
      << "AGENTS.md, mirvo.d.ts, two screens, a mod's file, installed.json";
  // The answer is remembered per home folder and can still be asked for after the fault is gone.
  // The next start that has room clears it.
  EXPECT_EQ(mods::home_full(home.path().string()), full.error().message);
  for (const char* missing : {"AGENTS.md", "mirvo.d.ts", "frame/palette/main.js", "mods/toast/main.js", "installed.json"})
    EXPECT_FALSE(exists(missing)) << missing;

  ASSERT_TRUE(run());
  EXPECT_EQ(mods::home_full(home.path().string()), std::nullopt);
  EXPECT_EQ(read("AGENTS.md"), mods::agents_manual("the guide\n"));
  EXPECT_EQ(read("frame/welcome/img/mirvo.png"), "\x89PNG");
  EXPECT_EQ(read("mods/toast/main.js"), "toast");
  EXPECT_TRUE(exists("installed.json"));
  // The mod's file that was passed over must not be reported as something the person removed or
  // changed.
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

// What writes of a start that was killed left behind goes before anything is written (in a
// shipped mod's folder it would count as the person's edit); what a live process may still be
// writing stays.
TEST_F(Workspace, AStartRemovesTheTemporaryFilesOfGoneStarts) {
  // The first start puts the shipped toast mod in place, so the leftover added to its folder below
  // lies in a mod that is already installed.
  ASSERT_TRUE(run());
  const std::string gone = std::to_string(mirvo_app::test_support::gone_process_id());
  // The parent process is alive for as long as the test runs, so its id stands for a writer that
  // may still be busy.
  const std::string live = std::to_string(::getppid());
  // Leftovers are named after the file, then ".tmp.", the writer's process id and a number. The
  // four lie at different depths, to show that the search goes into subfolders.
  const std::vector<std::string> stale = {"settings.json.tmp." + gone + ".3", "layouts/.state/main.json.tmp." + gone + ".7",
                                          "data/spaces/store.json.tmp." + gone + ".0",
                                          "mods/toast/main.js.tmp." + gone + ".1"};
  // The two stay for different reasons: the first has a live writer, the second has a gone one but
  // lies in a mod that isn't shipped.
  const std::vector<std::string> kept = {"settings.json.tmp." + live + ".4", "mods/mine/main.js.tmp." + gone + ".2"};
  for (const std::string& name : stale) write(name, "{\"cut");
  for (const std::string& name : kept) write(name, "{\"cut");
  ASSERT_TRUE(run());
  for (const std::string& name : stale) EXPECT_FALSE(exists(name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(exists(name)) << name << ": a live process's, or in the person's own mod";
  // No copy under this name and no note: the leftover in mods/toast was gone before the folder was
  // compared with what was shipped.
  EXPECT_FALSE(exists("mods/toast-edited"));
  EXPECT_TRUE(mods::take_sync_notes().empty());
}

TEST(AgentsManual, HasItsSectionsInOrderAndNamesTheGalleryOrSaysThereIsNone) {
  const std::string manual = mods::agents_manual(mods::manual_body(""));
  EXPECT_TRUE(manual.starts_with(
      "# Mirvo app\n\n<!-- Written by the Mirvo app on every start. Edits here are overwritten. -->\n\n"));
  // The newlines around each heading make it match a whole line, not a mention of it in a sentence
  // or a deeper heading.
  const char* headings[] = {"\n## Two programs\n", "\n## What you can and can't do\n", "\n## What mods are written in\n",
                            "\n## Changing things safely\n", "\n## Seeing the window\n", "\n## The files\n",
                            "\n## The model: spaces, tabs, terminals\n", "\n## Layouts: `layouts/<name>.json`\n",
                            "\n### The look: on the layout, cascading\n", "\n### Pane frames\n", "\n### Floating blocks\n",
                            "\n### Layouts and mods other people made\n", "\n## Keys: `keys.json`\n", "\n## Commands\n",
                            "\n## The person: `settings.json`\n", "\n## Programs: `programs.json`\n",
                            "\n## Mods: `mods/<name>/`\n", "\n### Check before you finish\n", "\n### A mod\n", "\n### UI\n",
                            "\n### The `mirvo` module\n", "\n## mirvo-core (`mrc`)\n", "\n## Writing an agent\n",
                            "\n## Keep in mind\n"};
  size_t at = 0;
  for (const char* heading : headings) {
    const size_t found = manual.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading << " missing or out of order";
    // The next search starts at this heading, not behind it, so two headings on neighbouring lines
    // can share the newline between them. A heading that comes too early in the manual isn't found
    // any more.
    at = found;
  }
  // The placeholder must be filled in both cases: with a sentence saying there is no gallery when
  // the address is empty, as here, or with the address itself, as below.
  EXPECT_EQ(manual.find("@GALLERY@"), std::string::npos);
  EXPECT_NE(manual.find("names no gallery of shared layouts and mods"), std::string::npos);
  const std::string named = mods::manual_body("https://mods.example/gallery");
  EXPECT_NE(named.find("People share layouts and mods at https://mods.example/gallery."), std::string::npos);
  EXPECT_EQ(named.find("names no gallery"), std::string::npos);
  EXPECT_TRUE(manual.ends_with("\n"));
}
