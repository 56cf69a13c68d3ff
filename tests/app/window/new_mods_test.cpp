// Newly installed mods: recorded in seen.json, docked once into a personal layout at the place
// their mod.json asks for, failed copies retried.
#include <chrono>
#include <filesystem>

#include "tests/app/window/window_fixture.h"

namespace window_new_mods_test {

using namespace window_test;

class NewMods : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    w = open();
  }
  void mod(const std::string& name, std::string_view manifest) {
    add_mod(name);
    write("mods/" + name + "/mod.json", manifest);
  }
  void personal(std::string_view root) {
    write("layouts/mine.json", root);
    w->switch_layout("mine");
  }
  std::string root_type() const { return layout::type_name(w->layout.kind.type); }
  std::vector<std::string> child_mods() const {
    std::vector<std::string> out;
    for (const layout::Node& child : w->layout.children()) {
      const auto* m = std::get_if<layout::ModCopy>(&child.kind.content.value);
      out.push_back(child.is_block() && m && m->name != "base" ? m->name : "-");
    }
    return out;
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(NewMods, AShippedLayoutRecordsOnlyUnplacedModsAndAPersonalOneDocksTheRest) {
  mod("left", R"({"place": "none"})");
  mod("right", "{}");
  w->sync_folders();
  EXPECT_EQ(read("seen.json"), R"(["left"])");
  EXPECT_EQ(w->layout_name, "main");
  personal(R"({"id": "root", "type": "row", "children": [{"id": "a", "type": "block", "content": {"type": "mod", "mod": "base"}}]})");
  w->sync_folders();
  EXPECT_EQ(read("seen.json"), R"(["left","right"])");
  const std::vector<std::string> docked = child_mods();
  EXPECT_EQ(docked, (std::vector<std::string>{"-", "right"}));
  EXPECT_EQ(w->layout.children().back().size, layout::Size::px(320));
  w->sync_folders();
  EXPECT_EQ(child_mods(), docked) << "docked once";
}

TEST_F(NewMods, PlacesWrapOrJoinTheRoot) {
  personal(R"({"id": "root", "type": "row", "children": [{"id": "a", "type": "block", "content": {"type": "mod", "mod": "base"}}]})");
  mod("a1", R"({"place": "left"})");
  mod("a2", R"({"place": "left", "size": 200})");
  w->sync_folders();
  EXPECT_EQ(child_mods(), (std::vector<std::string>{"a2", "a1", "-"})) << "the later name further left";
  EXPECT_EQ(w->layout.children().front().size, layout::Size::px(200));
  mod("b", R"({"place": "top"})");
  w->sync_folders();
  EXPECT_EQ(root_type(), "column");
  EXPECT_TRUE(w->layout.id.starts_with("r"));
  EXPECT_EQ(w->layout.divider, (layout::Line{1, "border"}));
  EXPECT_EQ(child_mods(), (std::vector<std::string>{"b", "-"}));
}

// A docked block's size is what mod.json asks within a share of the window (1200 x 800 here):
// half of it at most, and room left for the fixed parts beside it and for the panes. The layout
// saved holds that size.
TEST_F(NewMods, ADockedBlockLeavesTheRestOfTheWindowItsRoom) {
  struct Case {
    const char* manifest;
    float size;
  } cases[] = {
      {R"({"size": 3000})", 600},           // half the width
      {R"({"size": 1e308})", 600},          // past any screen
      {R"({"size": 100})", 100},            // as asked
      {"{}", 320},                          // the default
      {R"({"place": "top", "size": 3000})", 400},   // half the height
      {R"({"place": "left", "size": 590})", 590},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    const std::string name = "m" + std::to_string(n++);
    write("layouts/" + name + ".json", R"({"id": "root", "type": "row", "children": [)"
                                       R"({"id": "a", "type": "block", "content": {"type": "mod", "mod": "base"}}]})");
    w->switch_layout(name);
    mod(name, c.manifest);
    w->sync_folders();
    const layout::Node* block = nullptr;
    for (const layout::Node* node : w->layout.walk())
      if (const auto* copy = std::get_if<layout::ModCopy>(&node->kind.content.value); node->is_block() && copy && copy->name == name)
        block = node;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, layout::Size::px(c.size));
    auto saved = layout::Node::parse(read("layouts/" + name + ".json").value_or(""));
    ASSERT_TRUE(saved) << saved.error();
    const layout::Node* kept = saved->find(block->id);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->size, layout::Size::px(c.size));
  }
  // Beside a fixed sidebar of 400 px, what is left after the panes' room.
  personal(R"({"id": "root", "type": "row", "children": [)"
           R"({"id": "side", "type": "block", "content": {"type": "mod", "mod": "base"}, "size": {"px": 400}},)"
           R"({"id": "a", "type": "block", "content": {"type": "mod", "mod": "base"}}]})");
  mod("wide", R"({"size": 3000})");
  w->sync_folders();
  EXPECT_EQ(w->layout.children().back().size, layout::Size::px(480));
  // Two more docked beside them: together they still leave the panes their room, the widest
  // giving way first.
  mod("next", "{}");
  mod("last", "{}");
  w->sync_folders();
  std::vector<layout::Size> sizes;
  for (const layout::Node& child : w->layout.children())
    if (child.size) sizes.push_back(*child.size);
  EXPECT_EQ(sizes, (std::vector<layout::Size>{layout::Size::px(320), layout::Size::px(320), layout::Size::px(120),
                                              layout::Size::px(120)}));

  // A layout saved with a block docked past the window, as before docking knew its size, gets
  // the same room when it loads, in the file too.
  write("layouts/docked.json", R"({"id": "root", "type": "column", "children": [)"
                               R"({"id": "a", "type": "block", "content": {"type": "mod", "mod": "base"}},)"
                               R"({"id": "d", "type": "block", "content": {"type": "mod", "mod": "base"}, "size": {"px": 16384}}]})");
  w->switch_layout("docked");
  EXPECT_EQ(w->layout.find("d")->size, layout::Size::px(400));
  auto saved = layout::Node::parse(read("layouts/docked.json").value_or(""));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->find("d")->size, layout::Size::px(400));
}

// Wrapping the root in a column or row hands it the root's own settings: the window reads them
// on the root only, and the old root, now a child, keeps none of them.
TEST_F(NewMods, AWrappedRootHandsItsOwnSettingsToTheNewRoot) {
  personal(R"({"id": "root", "type": "row", "titlebar": "none", "background": "canvas", "traffic_lights": [12, 16],)"
           R"( "terminal_padding": [14, 12], "divider": {"width": 1, "color": "border"},)"
           R"( "children": [{"id": "a", "type": "block", "content": {"type": "mod", "mod": "base"}}]})");
  const layout::Node before = w->layout;
  mod("strip", R"({"place": "top"})");
  w->sync_folders();
  ASSERT_EQ(root_type(), "column");
  const layout::Node& now = w->layout;
  EXPECT_EQ(now.titlebar, before.titlebar);
  EXPECT_EQ(now.background, before.background);
  EXPECT_EQ(now.traffic_lights, before.traffic_lights);
  EXPECT_EQ(now.look, before.look);
  ASSERT_EQ(now.children().size(), 2u);
  const layout::Node& old = now.children()[1];
  EXPECT_EQ(old.id, "root");
  EXPECT_FALSE(old.titlebar);
  EXPECT_FALSE(old.background);
  EXPECT_FALSE(old.traffic_lights);
  EXPECT_EQ(old.look, layout::Look{});
  EXPECT_EQ(old.divider, before.divider) << "its own dividers stay";
}

TEST_F(NewMods, ABlockRootIsAlwaysWrapped) {
  personal(R"({"id": "root", "type": "block", "content": {"type": "mod", "mod": "base"}})");
  ASSERT_EQ(root_type(), "block");
  mod("side", R"({"place": "bottom"})");
  w->sync_folders();
  EXPECT_EQ(root_type(), "column");
  ASSERT_EQ(w->layout.children().size(), 2u);
  EXPECT_EQ(w->layout.children()[0].id, "root");
  EXPECT_EQ(child_mods().back(), "side");
}

TEST_F(NewMods, AModAlreadyShownIsRecordedNotDocked) {
  personal(R"({"id": "root", "type": "block", "content": {"type": "mod", "mod": "there"}})");
  mod("there", "{}");
  w->sync_folders();
  EXPECT_EQ(read("seen.json"), R"(["there"])");
  EXPECT_EQ(root_type(), "block");
}

TEST_F(NewMods, FailedCopiesAreRetriedWhenTheirFolderChangesOrAModArrives) {
  mod("broken", R"({"place": "none"})");
  runtime->failing.insert("broken");
  personal(R"({"id": "root", "type": "block", "content": {"type": "mod", "mod": "broken"}})");
  w->sync_folders();
  auto loads = [&] { return std::ranges::count(runtime->loaded, "broken"); };
  const auto before = loads();
  ASSERT_GE(before, 1);
  w->sync_folders();
  EXPECT_EQ(loads(), before) << "nothing changed";
  namespace fs = std::filesystem;
  fs::last_write_time(path("mods/broken/mod.json"), fs::last_write_time(path("mods/broken/mod.json")) + std::chrono::seconds(5));
  w->sync_folders();
  EXPECT_EQ(loads(), before + 1) << "its folder changed";
  mod("other", R"({"place": "none"})");
  w->sync_folders();
  EXPECT_EQ(loads(), before + 2) << "a new folder retries every failed copy";
  fs::remove_all(path("mods/broken"));
  w->sync_folders();
  ASSERT_TRUE(w->copies.at("root").error);
  EXPECT_TRUE(w->copies.at("root").error->starts_with("no mod folder ")) << "its folder went: that is why now";
}

// A mod removed while its copy runs: the copy stops (what it held goes back) and its block says
// its folder went; the copies of the other mods run on.
TEST_F(NewMods, ACopyWhoseFolderWentStops) {
  mod("gone", R"({"place": "none"})");
  mod("stays", R"({"place": "none"})");
  personal(R"({"id": "root", "type": "row", "children": [
    {"id": "a", "type": "block", "content": {"type": "mod", "mod": "gone"}},
    {"id": "b", "type": "block", "content": {"type": "mod", "mod": "stays"}}]})");
  w->sync_folders();
  ASSERT_TRUE(w->copies.at("a").view);
  const uint64_t running = *w->copies.at("a").view;
  const uint64_t other = *w->copies.at("b").view;
  std::filesystem::remove_all(path("mods/gone"));
  w->sync_folders();
  EXPECT_NE(std::ranges::find(runtime->closed, running), runtime->closed.end());
  EXPECT_EQ(std::ranges::find(runtime->closed, other), runtime->closed.end());
  EXPECT_FALSE(w->copies.at("a").view);
  ASSERT_TRUE(w->copies.at("a").error);
  EXPECT_TRUE(w->copies.at("a").error->starts_with("no mod folder "));
  EXPECT_EQ(w->copies.at("b").view, other);
}

// An overlay whose mod failed to load loads again in its place: sync keeps an overlay's copy as
// it is, so a copy only dropped for the retry would leave the overlay with none.
TEST_F(NewMods, AFailedOverlayCopyIsRetriedInItsPlace) {
  mod("broken", R"({"place": "none"})");
  runtime->failing.insert("broken");
  w->sync_folders();
  w->open_overlay("o5", parse_json(R"({"mod": "broken", "kind": "dialog"})"));
  ASSERT_TRUE(w->copies.at("overlay:o5").error);
  runtime->failing.clear();
  mod("other", R"({"place": "none"})");
  w->sync_folders();
  ASSERT_TRUE(w->copies.contains("overlay:o5"));
  EXPECT_FALSE(w->copies.at("overlay:o5").error);
  EXPECT_TRUE(w->copies.at("overlay:o5").view);
}

TEST_F(NewMods, ModsOffDoNothing) {
  auto off = open(false);
  mod("x", "{}");
  off->sync_folders();
  EXPECT_FALSE(exists("seen.json"));
}

}  // namespace window_new_mods_test
