/*
 * Checks how an app window loads, saves, switches, clones and resets the layouts it keeps as JSON
 * files under layouts/. A test first writes files and the saved layout name, then opens the
 * window, which reads them while it is created. After that it changes the shown tree and calls
 * save, or changes the file and calls check_layout_file. The window keeps the file's text in
 * layout_text, its tree in file_layout and the shown tree in layout. Clicks such as a new size are
 * stored apart, in layouts/.state/, and laid over the file's tree.
 */
#include <filesystem>

#include "src/keys/keys.h"
#include "src/layout_sync/layout_sync.h"
#include "src/mods/install.h"
#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_layouts_test {

using namespace window_test;
namespace fs = std::filesystem;

// It needs the mod "spaces", which SetUp adds. Without that folder the window would fall back to
// main, and the tests would look at the wrong layout.
constexpr std::string_view kMine = R"({
  "id": "root", "type": "row", "children": [
    {"id": "left", "type": "block", "content": {"mod": "spaces"}, "size": {"px": 200}},
    {"id": "main", "type": "block", "content": {"tab": "active"}}
  ]
})";

class LayoutFiles : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    add_mod("spaces");
  }
  // Shows layout "mine" from the given text.
  std::shared_ptr<window::AppWindow> open_mine(std::string_view text) {
    // The file and the saved name have to be there before open, because the window picks its
    // layout while it is created. An empty text leaves the file on disk as it is, for tests that
    // write it themselves or open it a second time.
    if (!text.empty()) write("layouts/mine.json", text);
    shared->set("layout", Value("mine"));
    return open();
  }
};

TEST_F(LayoutFiles, FirstRunInstallsTheShippedLayoutsAndShowsMain) {
  auto w = open();
  EXPECT_EQ(w->layout_name, "main");
  for (const char* name : {"main", "terminals", "win98"})
    EXPECT_EQ(read(std::string("layouts/") + name + ".json"), std::string(window::shipped_layout_text(name))) << name;
  EXPECT_EQ(read("layouts/win98.svg")->size(), 3497u);
  EXPECT_EQ(w->file_layout, window::default_layout("main"));
  EXPECT_EQ(shared->get("layout"), Value("main"));
}

// An edit of a shipped layout is never lost: the shipped text comes back and the edit is set
// aside, with a notice once a record says what was shipped; beside the file without one.
TEST_F(LayoutFiles, AnEditedShippedLayoutIsSetAsideAndAnnounced) {
  write("layouts/terminals.json", "before records");
  // This first open finds a text that no record explains, puts it beside the file and records what
  // it installs. The second edit below is compared with that record, which is why it gets a layout
  // name of its own and a notice.
  open();
  EXPECT_EQ(read("layouts/terminals.json.before-0.1.13"), "before records");
  EXPECT_EQ(read("layouts/terminals.json"), std::string(window::shipped_layout_text("terminals")));

  write("layouts/terminals.json", "my own edit");
  window::Ports p = ports();
  // The hook has to be in the ports before create, since the notes become notices while the window
  // is being made.
  p.hooks.take_sync_notes = [] { return mods::take_sync_notes(); };
  auto w = window::AppWindow::create(std::move(p));
  EXPECT_EQ(read("layouts/terminals-edited.json"), "my own edit");
  EXPECT_EQ(read("layouts/terminals.json"), std::string(window::shipped_layout_text("terminals")));
  std::vector<Value> titles;
  for (const auto& o : w->overlays) titles.push_back(*w->copies.at(o.copy_key).instance.props.find("title"));
  EXPECT_EQ(std::count(titles.begin(), titles.end(), Value("Your edits are in terminals-edited")), 1);
}

TEST_F(LayoutFiles, TheShippedLayoutsHoldTheirMembers) {
  const layout::Node main = window::default_layout("main");
  EXPECT_EQ(main.find("sidebar")->size, layout::Size::px(268));
  EXPECT_EQ(main.find("panel")->hidden, true);
  EXPECT_EQ(main.find("panel-body")->kind.active, "files");
  const layout::Node terminals = window::default_layout("terminals");
  EXPECT_EQ(terminals.look.theme, layout::ThemeChoice::name("graphite"));
  EXPECT_EQ(terminals.look.colors->at("selection"), "#264f78");
  const layout::Node win98 = window::default_layout("win98");
  EXPECT_EQ(win98.preview, "layouts/win98.svg");
  ASSERT_EQ(win98.find("screen")->floating.size(), 1u);
  EXPECT_EQ(win98.find("screen")->floating[0].id, "clippy");
  // A name that ships no layout gets main's tree, which is what a missing file shows.
  EXPECT_EQ(window::default_layout("anything"), main);
}

TEST_F(LayoutFiles, AMissingFileShowsTheDefaultAndIsWrittenOnlyAfterAStructuralEdit) {
  auto w = open();
  w->load_layout("fresh");
  EXPECT_TRUE(w->layout_writable);
  EXPECT_FALSE(exists("layouts/fresh.json"));
  w->save();
  EXPECT_FALSE(exists("layouts/fresh.json")) << "nothing changed, nothing written";

  // Removing a node changes the structure, and that is what makes save write the file. Afterwards
  // layout_text has to equal the written text, or the next save would take the window's own write
  // for an outside edit.
  w->layout.remove("status");
  w->save();
  auto text = read("layouts/fresh.json");
  ASSERT_TRUE(text);
  auto written = layout::Node::parse(*text);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->find("status"), nullptr);
  EXPECT_EQ(w->layout_text, *text);
}

TEST_F(LayoutFiles, ShippedLayoutsKeepTheirStructureButSaveTheirClicks) {
  auto w = open();
  const std::string before = *read("layouts/main.json");
  // Two edits go into one save: the removal is structural and must not reach the shipped file,
  // while the new width is a click and goes to the state file under the node's id.
  w->layout.remove("status");
  w->layout.find_mut("sidebar")->size = layout::Size::px(300);
  w->save();
  EXPECT_EQ(read("layouts/main.json"), before);
  auto state = layout_sync::load_state(path("layouts/.state/main.json"));
  EXPECT_EQ(state.nodes["sidebar"].size, layout::Size::px(300));
}

TEST_F(LayoutFiles, ASyntaxErrorShowsTheDefaultKeepsTheShownLayoutOnReloadAndIsReported) {
  auto w = open_mine("{ not json");
  EXPECT_EQ(w->layout_name, "mine");
  EXPECT_FALSE(w->layout_writable);
  // At the first load there is no earlier tree to keep, so main's stands in, recognised by its
  // sidebar. When the file breaks again later, the layout already shown stays instead.
  EXPECT_EQ(w->file_layout.find("sidebar") != nullptr, true) << "the shipped default stands in";
  auto report = read("layout.error");
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->starts_with("layouts/mine.json was not applied: ")) << *report;

  // A valid file replaces it and removes the report.
  write("layouts/mine.json", kMine);
  w->check_layout_file();
  EXPECT_TRUE(w->layout_writable);
  EXPECT_NE(w->layout.find("left"), nullptr);
  EXPECT_FALSE(exists("layout.error"));

  // Broken again: the shown layout stays, the report comes back, nothing is written.
  write("layouts/mine.json", "[1, 2");
  w->check_layout_file();
  EXPECT_NE(w->layout.find("left"), nullptr);
  EXPECT_FALSE(w->layout_writable);
  EXPECT_TRUE(exists("layout.error"));
  // Even a structural edit, which would normally be written, must not replace the broken text, or
  // the user's unfinished work would be lost.
  w->layout.remove("left");
  w->save();
  EXPECT_EQ(read("layouts/mine.json"), "[1, 2") << "a broken file is never overwritten";
}

TEST_F(LayoutFiles, IdsAreWrittenIntoTheFileOnce) {
  write("layouts/mine.json", R"({"type": "row", "children": [{"type": "block", "content": {"tab": "active"}}]})");
  auto w = open_mine("");
  const std::string first = *read("layouts/mine.json");
  auto tree = layout::Node::parse(first);
  ASSERT_TRUE(tree);
  EXPECT_FALSE(tree->id.empty());
  EXPECT_FALSE(tree->children()[0].id.empty());
  EXPECT_EQ(w->layout_text, first);

  // The second open must find the ids in the file and leave every byte alone. Clicks are stored by
  // node id, so ids made anew at each start would cut them off from their nodes.
  auto again = open_mine("");
  EXPECT_EQ(read("layouts/mine.json"), first);
  EXPECT_EQ(again->file_layout, *tree);
}

TEST_F(LayoutFiles, AnOutsideEditIsNotOverwritten) {
  auto w = open_mine(kMine);
  // The added line break leaves the parsed tree the same, so this shows that the file's text is
  // compared and not its tree.
  const std::string edited = std::string(kMine) + "\n";
  write("layouts/mine.json", edited);
  mirvo_test::LogCapture log;
  w->layout.remove("left");
  w->save();
  EXPECT_EQ(read("layouts/mine.json"), edited);
  EXPECT_EQ(log.count("layouts/mine.json changed meanwhile: not overwritten"), 1u);
}

TEST_F(LayoutFiles, AFileEditWinsOverAClickOnTheSameField) {
  auto w = open_mine(R"({
  "id": "root", "type": "row", "children": [
    {"id": "left", "type": "block", "content": {"mod": "spaces"}, "size": {"px": 200}},
    {"id": "right", "type": "block", "content": {"mod": "spaces"}, "size": {"px": 100}},
    {"id": "main", "type": "block", "content": {"tab": "active"}}
  ]
})");
  w->layout.find_mut("left")->size = layout::Size::px(250);
  w->layout.find_mut("right")->size = layout::Size::px(150);
  w->save();

  // Compared field by field with the old file: left went from 200 to 222 in the file, so the
  // clicked 250 gives way. Right is still 100 there, so the clicked 150 stays. The new title has
  // no click against it and is taken over.
  write("layouts/mine.json", R"({
  "id": "root", "type": "row", "children": [
    {"id": "left", "type": "block", "content": {"mod": "spaces"}, "size": {"px": 222}},
    {"id": "right", "type": "block", "content": {"mod": "spaces"}, "size": {"px": 100}},
    {"id": "main", "type": "block", "content": {"tab": "active"}, "title": "Work"}
  ]
})");
  w->check_layout_file();
  EXPECT_EQ(w->layout.find("left")->size, layout::Size::px(222)) << "the edited field takes the file's value";
  EXPECT_EQ(w->layout.find("right")->size, layout::Size::px(150)) << "other clicks survive";
  EXPECT_EQ(w->layout.find("main")->title, "Work");
}

TEST_F(LayoutFiles, CyclingSkipsLayoutsWithMissingModsWhichCanStillBeChosenByName) {
  // These are the mods that main and terminals need. Without their folders both would be left out
  // of the cycle.
  for (const char* mod : {"workspace-chrome", "agents", "tabs", "pane", "files", "changes", "workspace-status",
                          "terminals-bar", "terminals-pane"})
    add_mod(mod);
  auto w = open();
  write("layouts/alpha.json", kMine);
  write("layouts/needy.json", R"({"id": "r", "type": "block", "content": {"mod": "absent"}})");
  // A valid layout, but the space in its name keeps it out of the list.
  write("layouts/bad name.json", kMine);
  EXPECT_EQ(w->missing_mods("needy"), std::vector<std::string>{"absent"});
  EXPECT_EQ(w->layout_names(), (std::vector<std::string>{"alpha", "main", "terminals"}))
      << "win98 needs its mod, needy its own";

  w->switch_layout(std::nullopt);
  EXPECT_EQ(w->layout_name, "terminals");
  w->switch_layout(std::nullopt);
  EXPECT_EQ(w->layout_name, "alpha") << "wraps around";
  w->switch_layout("needy");
  EXPECT_EQ(w->layout_name, "needy");
  // needy is shown but not in the list, so there is no next entry to go to and the cycle starts at
  // alpha.
  w->switch_layout(std::nullopt);
  EXPECT_EQ(w->layout_name, "alpha") << "from an unlisted name the first entry";

  mirvo_test::LogCapture log;
  w->switch_layout("../etc");
  w->switch_layout("gone");
  EXPECT_EQ(w->layout_name, "alpha");
  EXPECT_EQ(log.count("no layout \"gone\" in layouts/"), 1u);
}

TEST_F(LayoutFiles, MissingModsListsModsWithoutFoldersButNeverFrameScreens) {
  auto w = open();
  write("layouts/x.json", R"({"id": "r", "type": "column", "children": [
    {"id": "a", "type": "block", "content": {"mod": "zed", "props": {"mod": "nested"}}},
    {"id": "b", "type": "block", "content": {"mod": "frame-welcome"}},
    {"id": "c", "type": "block", "content": {"mod": "spaces"}},
    {"id": "d", "type": "block", "content": {"mod": "zed"}}]})");
  // The mod named inside props counts too, zed is listed once although two blocks use it, and the
  // names come sorted. spaces has a folder and frame-welcome is one of the frame's own screens, so
  // neither is missing.
  EXPECT_EQ(w->missing_mods("x"), (std::vector<std::string>{"nested", "zed"}));
  write("layouts/y.json", "{oops");
  EXPECT_TRUE(w->missing_mods("y").empty());
}

TEST_F(LayoutFiles, CloningCreatesANewFileOnlyUnderAFreeValidName) {
  auto w = open_mine(kMine);
  // A click before the clone, so that there is a state file for the copy to take along.
  w->layout.find_mut("left")->size = layout::Size::px(333);
  w->save();

  ASSERT_TRUE(w->clone_layout("mine", "copy"));
  auto copy = layout::Node::parse(*read("layouts/copy.json"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->cloned_from, (layout::ClonedFrom{"mine", window::app_version}));
  EXPECT_EQ(read("layouts/.state/copy.json"), read("layouts/.state/mine.json"));

  const std::string before = *read("layouts/copy.json");
  auto again = w->clone_layout("mine", "copy");
  ASSERT_FALSE(again);
  // The second clone fails on the existing file and leaves its text alone, so a clone can't wipe
  // out another layout.
  EXPECT_EQ(again.error().code, EEXIST);
  EXPECT_EQ(read("layouts/copy.json"), before);

  for (const char* bad : {"a/b", "a.b", ""}) {
    auto refused = w->clone_layout("mine", bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message, "names use letters, digits, - or _");
  }
  EXPECT_FALSE(w->clone_layout("nothing", "other"));
  EXPECT_FALSE(exists("layouts/other.json"));
}

TEST_F(LayoutFiles, ResetSetsFilesAsideEachTimeUnderAFreeName) {
  auto w = open();
  write("keys.json", "{}");
  w->reset();
  // The second reset follows at once and must find a name of its own; reusing the first one would
  // replace the file set aside a moment before.
  w->reset();
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(path("layouts")))
    if (entry.path().filename().string().starts_with("main.json.reset-")) aside.push_back(entry.path().filename());
  EXPECT_EQ(aside.size(), 2u);
  EXPECT_TRUE(exists("layouts/main.json")) << "the shipped layout is back";
  EXPECT_EQ(read("keys.json"), keys::default_text()) << "the configuration re-read writes the shipped keys";
}

TEST_F(LayoutFiles, AnEmptyClickStateRemovesItsFile) {
  auto w = open();
  w->layout.find_mut("sidebar")->size = layout::Size::px(300);
  w->save();
  EXPECT_TRUE(exists("layouts/.state/main.json"));
  // The state holds what differs from the file. Going from 300 back to the file's width leaves no
  // difference, so the state file is removed rather than written empty.
  w->layout.find_mut("sidebar")->size = w->file_layout.find("sidebar")->size;
  w->save();
  EXPECT_FALSE(exists("layouts/.state/main.json"));
}

TEST_F(LayoutFiles, QuittingStopsSaving) {
  auto w = open();
  w->layout.find_mut("sidebar")->size = layout::Size::px(300);
  // Set after the edit, so there is a click waiting to be saved. The same edit and save write the
  // state file in the test above.
  window::quitting().store(true);
  w->save();
  EXPECT_FALSE(exists("layouts/.state/main.json"));
}

// The seen list, the view and the click state are each unreadable here. The window starts with
// empty values in their place and still shows the layout, whose own file is good.
TEST_F(LayoutFiles, BadFilesNeverStopConstruction) {
  write("seen.json", "{");
  write("view.json", "[[[");
  write("layouts/.state/mine.json", "not a state");
  add_mod("spaces");
  auto w = open_mine(kMine);
  EXPECT_EQ(w->layout_name, "mine");
  EXPECT_TRUE(w->seen.empty());
  EXPECT_FALSE(w->view);
}

TEST_F(LayoutFiles, ASavedLayoutThatIsGoneOrNeedsModsFallsBackToMain) {
  // No file has this name, so main is shown without a notice. The layout further down does exist
  // and lacks mods, which is worth telling the user.
  shared->set("layout", Value("deleted"));
  auto gone = open();
  EXPECT_EQ(gone->layout_name, "main");
  EXPECT_TRUE(gone->overlays.empty());

  // The blocks name b before a, yet the notice lists "a, b", so the missing names are sorted.
  write("layouts/mine.json", R"({"id": "r", "type": "row", "children": [
    {"id": "x", "type": "block", "content": {"mod": "b"}},
    {"id": "y", "type": "block", "content": {"mod": "a"}}]})");
  shared->set("layout", Value("mine"));
  auto needy = open();
  EXPECT_EQ(needy->layout_name, "main");
  ASSERT_EQ(needy->overlays.size(), 1u);
  const window::Overlay& toast = needy->overlays[0];
  EXPECT_EQ(toast.kind, window::OverlayKind::Toast);
  const Value& props = needy->copies.at(toast.copy_key).instance.props;
  EXPECT_EQ(*props.find("title"), Value("mine needs mods that aren't here"));
  EXPECT_EQ(*props.find("body"), Value("Showing Mirvo instead. Missing: a, b. Your mine layout file is still there."));
  EXPECT_EQ(toast.deadline, executor->now + 12000);
}

}  // namespace window_layouts_test
