// The workspace files written at every start: what is written and only when it differs, the
// CLAUDE.md pointer, the frame screens written afresh, the declarations slot, and a failure that
// ends the sequence.
#include "src/mods/workspace.h"

#include <gtest/gtest.h>

#include "src/mods/install.h"
#include "tests/app/mods/home_fixture.h"

namespace mods = mirvo_app::mods;
namespace fs = std::filesystem;

namespace {

const std::vector<mods::ShippedFile> workspace_mods = {{"toast/main.js", "toast"}};
const std::vector<mods::ShippedFile> workspace_frame = {{"palette/main.js", "palette"},
                                                        {"welcome/img/mirvo.png", "\x89PNG"}};

class Workspace : public mods_test::HomeFixture {
 protected:
  std::expected<void, mirvo_app::persist::IoError> run() {
    return mods::write_workspace("the guide\n", workspace_mods, workspace_frame);
  }
  void TearDown() override { mods::set_element_declarations(nullptr); }
};

}  // namespace

TEST_F(Workspace, TheFirstStartWritesEverythingAndTheSecondOnlyTheScreens) {
  ASSERT_TRUE(run());
  EXPECT_TRUE(fs::is_directory(path("mods")));
  EXPECT_EQ(read("AGENTS.md"), mods::agents_manual("the guide\n"));
  EXPECT_TRUE(read("AGENTS.md")->starts_with(
      "# Mirvo app\n\n<!-- Written by the Mirvo app on every start. Edits here are overwritten. -->\n\nthe guide\n"));
  EXPECT_EQ(read("mirvo.d.ts"), std::string(mods::mirvo_declarations()));
  EXPECT_FALSE(exists("zoda-deck.d.ts")) << "nothing generates it yet";
  EXPECT_EQ(read("frame/welcome/img/mirvo.png"), "\x89PNG");
  EXPECT_EQ(read("mods/toast/main.js"), "toast");
  EXPECT_TRUE(exists("installed.json"));

  const auto agents = stamp("AGENTS.md");
  const auto types = stamp("mirvo.d.ts");
  const auto record = stamp("installed.json");
  const auto screen = stamp("frame/palette/main.js");
  write("frame/palette/mine.js", "the person's");
  ASSERT_TRUE(run());
  EXPECT_EQ(stamp("AGENTS.md"), agents);
  EXPECT_EQ(stamp("mirvo.d.ts"), types);
  EXPECT_EQ(stamp("installed.json"), record);
  EXPECT_NE(stamp("frame/palette/main.js"), screen) << "the screens are written again";
  EXPECT_FALSE(exists("frame/palette/mine.js")) << "a file put into frame/ goes";

  write("AGENTS.md", "edited");
  ASSERT_TRUE(run());
  EXPECT_EQ(read("AGENTS.md"), mods::agents_manual("the guide\n"));
}

TEST_F(Workspace, OnlyTheExactPointerInClaudeMdIsRemoved) {
  struct Case {
    const char* text;
    bool removed;
  };
  for (const Case& c : {Case{"@AGENTS.md\n", true}, Case{"@AGENTS.md", false}, Case{"@AGENTS.md\n\nmore\n", false},
                        Case{"# Notes\n", false}}) {
    SCOPED_TRACE(c.text);
    write("CLAUDE.md", c.text);
    ASSERT_TRUE(run());
    EXPECT_EQ(exists("CLAUDE.md"), !c.removed);
  }
}

TEST_F(Workspace, TheElementDeclarationsComeFromTheirSlot) {
  mods::set_element_declarations([] { return std::string("declare module \"zoda-deck\" {}\n"); });
  ASSERT_TRUE(run());
  EXPECT_EQ(read("zoda-deck.d.ts"), "declare module \"zoda-deck\" {}\n");
}

TEST_F(Workspace, AFolderNamedAgentsMdEndsTheSequence) {
  fs::create_directories(path("AGENTS.md"));
  auto written = run();
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find(path("AGENTS.md")), std::string::npos) << written.error().message;
  EXPECT_TRUE(fs::is_directory(path("mods"))) << "the step before stays done";
  for (const char* later : {"mirvo.d.ts", "frame", "installed.json", "mods/toast"}) EXPECT_FALSE(exists(later)) << later;
}
