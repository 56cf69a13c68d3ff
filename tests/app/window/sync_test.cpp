/*
 * Runs AppWindow::sync against fakes and checks what it leaves behind: mod copies in w->copies,
 * terminal views in w->terms, the keyboard's holder, the order of spaces and the saved layout
 * state. A test puts a tree in w->layout, fills w->model and w->facts, calls sync(), changes
 * something and calls sync() again. Edits to those fields take effect with the next sync, whereas
 * open_overlay and remove_overlay act at once. A sync that finds nothing changed is skipped, so a
 * test that needs another full pass must change something sync reads.
 */
#include "tests/app/window/window_fixture.h"

namespace window_sync_test {

using namespace window_test;

// The tree has a mod in a plain block, in a stack's header, in its active and its inactive child,
// in the header given to each pane, and in a float. The float's props are an array, not an object,
// so they cannot be merged with the keys sync adds.
constexpr std::string_view kShown = R"({
  "id": "root", "type": "row", "children": [
    {"id": "side", "type": "block", "content": {"mod": "spaces", "props": {"a": 1}}},
    {"id": "deck", "type": "stack", "active": "one", "header": {"content": {"mod": "strip"}}, "children": [
      {"id": "one", "type": "block", "content": {"mod": "files"}},
      {"id": "two", "type": "block", "content": {"mod": "changes"}}]},
    {"id": "main", "type": "block", "content": {"tab": "active",
      "pane": {"header": {"content": {"mod": "pane", "props": {"style": "x"}}}}}}
  ],
  "floating": [{"id": "fl", "content": {"mod": "clip", "props": [1]}, "edge": "left", "align": "end"}]
})";

class Sync : public WindowFixture {
 protected:
  // The mods are added before open() so that the window finds their folders when it is created.
  // The tree then replaces the layout the window opened with, and no sync is run here: the caller
  // can still fill the model before its own first sync.
  std::shared_ptr<window::AppWindow> open_with(std::string_view tree) {
    for (const char* mod : {"spaces", "strip", "files", "changes", "pane", "clip", "notes"}) add_mod(mod);
    auto w = open();
    auto parsed = layout::Node::parse(tree);
    EXPECT_TRUE(parsed);
    w->layout = *parsed;
    return w;
  }
  // Two spaces: the active one with a tab of two terminal panes, another with a mod pane.
  static void fill_model(window::AppWindow& w) {
    model::Tab tab = model::Tab::with_terminal("tb1", "", "p1", "t/1");
    w.model.add_space("sp1", "one", "/w", std::move(tab));
    w.model.split("p1", layout::Direction::Right, "p2", "t/2");
    w.model.tab_of_mut("p1")->focus("p1");
    layout::Node note("m1", layout::Kind::block(layout::Content{layout::Content::Mod{"notes", Value()}}));
    w.model.add_space("sp2", "two", "/w", model::Tab::with_pane("tb2", "", std::move(note)));
    w.model.active = "sp1";
    w.facts["t/1"] = parse_json(R"({"cols": 90, "rows": 30})");
    // A negative column count and no rows: TerminalViewsAttachDetachAndReattach expects the 120 x
    // 40 fallback for t/2 from this.
    w.facts["t/2"] = parse_json(R"({"cols": -1})");
  }
  static std::set<std::string> keys(const auto& map) {
    std::set<std::string> out;
    for (const auto& [key, value] : map) out.insert(key);
    return out;
  }
};

TEST_F(Sync, ShowsEveryCopyUnderItsKeyWithItsProps) {
  auto w = open_with(kShown);
  fill_model(*w);
  w->sync();
  // The key follows from the place: a block uses its id, a stack's header adds #header, a pane's
  // header adds #frame, and a float is prefixed with float:. Block two is behind the active child
  // and m1 is in sp2, which is not active, yet both have copies.
  EXPECT_EQ(keys(w->copies), (std::set<std::string>{"side", "deck#header", "one", "two", "float:fl", "m1", "p1#frame",
                                                    "p2#frame", "m1#frame"}));
  // The array [1] cannot hold named props, so nothing of it remains and the float's id makes up
  // the whole object.
  EXPECT_EQ(w->copies.at("float:fl").instance,
            (mods::Instance{"clip", parse_json(R"({"float": "fl"})")}));
  EXPECT_EQ(w->copies.at("p1#frame").instance,
            (mods::Instance{"pane", parse_json(R"({"style": "x", "pane": "p1", "terminal": "t/1"})")}));
  // A mod pane has no terminal, and its frame is told so by a null under the key, not by leaving
  // the key out.
  EXPECT_EQ(w->copies.at("m1#frame").instance.props.find("terminal")->is_null(), true);
  ASSERT_TRUE(w->copies.at("float:fl").view);
  EXPECT_EQ(runtime->fitted, std::vector<uint64_t>{*w->copies.at("float:fl").view}) << "a float fits its content";
}

TEST_F(Sync, TwoSyncsInARowCreateAndCloseNothing) {
  auto w = open_with(kShown);
  fill_model(*w);
  w->sync();
  runtime->closed.clear();  // the shipped layout's copies
  const size_t loads = runtime->loaded.size();
  const int attaches = views->attached;
  w->sync();
  EXPECT_EQ(runtime->loaded.size(), loads);
  EXPECT_TRUE(runtime->closed.empty());
  EXPECT_EQ(views->attached, attaches);
}

TEST_F(Sync, ChangedPropsReplaceTheCopyUnderTheSameKey) {
  auto w = open_with(kShown);
  w->sync();
  runtime->closed.clear();
  const uint64_t old_view = *w->copies.at("side").view;
  // The mod stays spaces and just a goes from 1 to 2, so different props alone replace a copy. The
  // closed list then shows that the other copies were left open.
  w->layout.find_mut("side")->kind.content = layout::Content{layout::Content::Mod{"spaces", parse_json(R"({"a": 2})")}};
  w->sync();
  EXPECT_EQ(runtime->closed, std::vector<uint64_t>{old_view});
  EXPECT_NE(*w->copies.at("side").view, old_view);
  EXPECT_EQ(w->copies.at("side").instance.props, parse_json(R"({"a": 2})"));
}

TEST_F(Sync, TerminalViewsAttachDetachAndReattach) {
  auto w = open_with(kShown);
  fill_model(*w);
  w->sync();
  ASSERT_EQ(keys(w->terms), (std::set<std::string>{"p1", "p2"}));
  // These raw pointers belong to w->terms. The sync below drops p2 and replaces p1's view, so
  // neither may be used after it; that is why p2's channel is copied out first.
  auto* p1 = static_cast<FakeView*>(w->terms.at("p1").view.get());
  auto* p2 = static_cast<FakeView*>(w->terms.at("p2").view.get());
  EXPECT_EQ(p1->cols, 90);
  EXPECT_EQ(p1->rows, 30);
  EXPECT_EQ(p2->cols, 120) << "no usable size: 120 x 40";
  EXPECT_EQ(p2->rows, 40);

  // A new address under the same key gets a new view; a key that went is detached.
  const uint32_t p2_channel = p2->chan;
  w->model.tab_of_mut("p1")->root.find_mut("p1")->kind.content = layout::Content{layout::Content::Terminal{"t/9"}};
  w->model.remove_pane("p2");
  w->sync();
  EXPECT_EQ(keys(w->terms), std::set<std::string>{"p1"});
  EXPECT_EQ(w->terms.at("p1").address, "t/9");
  EXPECT_EQ(core->detached, std::vector<uint32_t>{p2_channel});
}

// Memory given back: a view not shown is told once, so that it lets go of what it keeps for
// drawing; closing views asks for the allocator's trim once the closing has paused for a second.
TEST_F(Sync, HiddenViewsAreToldOnceAndClosedOnesGiveTheirMemoryBack) {
  int trims = 0;
  window::Ports p = ports();
  p.hooks.trim_memory = [&] { ++trims; };
  for (const char* mod : {"spaces", "strip", "files", "changes", "pane", "clip", "notes"}) add_mod(mod);
  auto w = window::AppWindow::create(std::move(p));
  w->layout = *layout::Node::parse(kShown);
  fill_model(*w);
  w->model.add_space("sp3", "three", "/w", model::Tab::with_terminal("tb3", "", "p3", "t/3"));
  w->facts["t/3"] = parse_json(R"({"cols": 80, "rows": 24})");
  w->model.active = "sp1";
  w->sync();
  auto* p1 = static_cast<FakeView*>(w->terms.at("p1").view.get());
  auto* p3 = static_cast<FakeView*>(w->terms.at("p3").view.get());
  EXPECT_EQ(p1->hides, 0) << "shown";
  EXPECT_EQ(p3->hides, 1) << "in a space not shown";
  w->model.active = "sp3";
  p1->drawn = true;  // drawn in the last frame: told after it stopped being drawn
  w->sync();
  EXPECT_EQ(p1->hides, 0);
  p1->drawn = false;
  // Each rename gives the next sync a difference to find; without one it would be skipped and the
  // count of hides would prove nothing.
  w->model.spaces[0].name = "one again";
  w->sync();
  w->model.spaces[0].name = "one once more";
  w->sync();
  EXPECT_EQ(p1->hides, 1) << "once";
  EXPECT_EQ(p3->hides, 1) << "shown now; told nothing more";

  executor->advance(5'000);
  executor->run_work();
  EXPECT_EQ(trims, 1) << "the pane headers' copies of the space no longer shown were closed";
  trims = 0;
  w->model.spaces[0].name = "one at last";
  w->sync();
  executor->advance(5'000);
  executor->run_work();
  EXPECT_EQ(trims, 0) << "nothing was closed";
  // Two closings make the burst: p2's view now and sp3's 500 ms later. Counted from the first, the
  // trim would come at 1000 ms; it comes at 1500, because the second closing starts the wait over.
  w->model.remove_pane("p2");
  w->sync();
  executor->advance(500);
  w->model.spaces.erase(w->model.spaces.begin() + 2);
  w->model.active = "sp1";
  w->sync();
  // Background work runs, its results do not come back: the trim's is all that counts here.
  executor->advance(999);
  executor->run_work();
  EXPECT_EQ(trims, 0) << "closing has not paused for a second yet";
  executor->advance(1);
  executor->run_work();
  EXPECT_EQ(trims, 1) << "one trim for the burst";

  // So does closing a mod's copy: its block taken out of the layout.
  ASSERT_TRUE(w->copies.contains("two"));
  auto& deck = w->layout.find_mut("deck")->children();
  deck.erase(deck.begin() + 1);
  w->sync();
  EXPECT_FALSE(w->copies.contains("two"));
  executor->advance(1'000);
  executor->run_work();
  EXPECT_EQ(trims, 2) << "the copy's memory given back";
}

TEST_F(Sync, ASwappedPaneShowsItsTerminalUnderTheSwapKeyWhileItIsListed) {
  auto w = open_with(kShown);
  fill_model(*w);
  w->facts["t/x"] = Value::object();
  w->pane_terms["p1"] = "t/x";
  w->sync();
  EXPECT_EQ(w->terms.at("p1#swap").address, "t/x");
  EXPECT_EQ(w->visible_addresses(), (std::vector<std::string>{"t/x", "t/2"})) << "the swapped-in terminal only";

  w->facts.erase("t/x");
  // With t/x gone from w->facts, the sync drops both the swap's record in pane_terms and its view.
  w->sync();
  EXPECT_FALSE(w->pane_terms.contains("p1"));
  EXPECT_FALSE(w->terms.contains("p1#swap"));
}

TEST_F(Sync, AnOverlaysOwnCopySurvivesEverySync) {
  auto w = open_with(kShown);
  w->sync();
  runtime->closed.clear();
  w->open_overlay("o50", parse_json(R"({"mod": "notes", "kind": "window"})"));
  const uint64_t view = *w->copies.at("overlay:o50").view;
  // The props now differ from those the overlay was opened with. For a block of the layout such a
  // difference replaces the copy; here the view must stay.
  w->copies.at("overlay:o50").instance.props.set("changed", true);
  w->sync();
  w->sync();
  EXPECT_EQ(*w->copies.at("overlay:o50").view, view);
  EXPECT_TRUE(runtime->closed.empty());
  w->remove_overlay("o50");
  EXPECT_FALSE(w->copies.contains("overlay:o50"));
  EXPECT_EQ(runtime->closed, std::vector<uint64_t>{view});
}

TEST_F(Sync, CopiesThatCannotLoadSayWhy) {
  auto w = open_with(kShown);
  runtime->failing.insert("spaces");
  w->layout.find_mut("side")->kind.content = layout::Content{layout::Content::Mod{"ghost", Value()}};
  w->sync();
  EXPECT_EQ(w->copies.at("side").error, "no mod folder " + home.path().string() + "/mods/ghost");

  // The argument false opens a window without a mod runtime. Its layout still names ghost, so the
  // check also shows that a missing runtime is reported ahead of a missing folder.
  auto off = WindowFixture::open(false);
  off->layout = w->layout;
  off->sync();
  EXPECT_EQ(off->copies.at("side").error, "the mod runtime is not in this build");
}

TEST_F(Sync, SpacesOfThisMachineComeFirst) {
  auto w = open_with(kShown);
  // A space without a machine is a local one. The mixed input b1, l1, a1, b2, l2 becomes l1, l2,
  // a1, b1, b2: machines follow by name, and spaces of one machine keep the order they were added
  // in.
  for (const auto& [id, machine] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"b1", "b"}, {"l1", std::nullopt}, {"a1", "a"}, {"b2", "b"}, {"l2", std::nullopt}}) {
    w->model.add_space(id, "", "/", model::Tab::with_terminal("t" + id, "", "p" + id, ""));
    w->model.spaces.back().machine = machine;
  }
  w->sync();
  std::vector<std::string> order;
  for (const model::Space& s : w->model.spaces) order.push_back(s.id);
  EXPECT_EQ(order, (std::vector<std::string>{"l1", "l2", "a1", "b1", "b2"}));
}

TEST_F(Sync, FocusMovesToTheFocusedPaneUnlessADialogIsOpen) {
  auto w = open_with(kShown);
  fill_model(*w);
  w->sync();
  EXPECT_EQ(ui->holder, w->terms.at("p1").view->own_focus());

  w->open_overlay("o60", parse_json(R"({"mod": "notes"})"));
  const window::FocusId dialog = w->overlays.back().focus;
  EXPECT_EQ(ui->holder, dialog);
  // The model's focus moves while the dialog is open. focused_pane follows it at the sync but the
  // keyboard does not, and closing the dialog hands it to p2, not to p1, which held it before.
  w->model.tab_of_mut("p2")->focus("p2");
  w->sync();
  EXPECT_EQ(ui->holder, dialog) << "a dialog keeps the keyboard";
  EXPECT_EQ(w->focused_pane, "p2");

  w->remove_overlay("o60");
  EXPECT_EQ(ui->holder, w->terms.at("p2").view->own_focus()) << "closing the dialog restores the pane";
  EXPECT_EQ(w->focus_history, (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(Sync, ASyncWithNothingChangedIsSkippedButAnyChangeSyncsInFull) {
  auto w = open_with(kShown);
  fill_model(*w);
  w->sync();
  // The panes slot's counter shows whether a sync ran in full: it goes up by one if so and stays
  // put when the sync is skipped.
  const uint64_t panes = world->count("panes");
  w->sync();
  EXPECT_EQ(world->count("panes"), panes);

  // Each change of something sync reads makes the next sync a full one: the panes slot shows it.
  const std::vector<std::function<void()>> changes = {
      [&] { static_cast<FakeView*>(w->terms.at("p1").view.get())->shown_title = "vim"; },
      [&] { w->model.tab("tb1")->zoomed = "p2"; },
      [&] { w->folders["t/1"] = "/elsewhere"; },
      [&] { w->facts["t/2"] = parse_json(R"({"title": "htop"})"); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    const uint64_t before = world->count("panes");
    changes[i]();
    w->sync();
    EXPECT_EQ(world->count("panes"), before + 1) << "change " << i;
  }
}

TEST_F(Sync, ASaveThatCouldNotWriteIsTriedAgainByTheNextSync) {
  auto w = open_with(kShown);
  fill_model(*w);
  w->sync();
  // The click-state folder cannot be made while a file stands in its place.
  std::filesystem::remove_all(path("layouts/.state"));
  write("layouts/.state", "in the way");
  // A changed layout gives this sync something to save, and the file in the way makes the write
  // fail.
  w->layout.hidden = true;
  w->sync();
  EXPECT_FALSE(std::filesystem::is_directory(path("layouts/.state")));
  std::filesystem::remove(path("layouts/.state"));
  w->sync();
  EXPECT_TRUE(exists("layouts/.state/" + w->layout_name + ".json")) << "nothing changed, but the write was owed";
}

}  // namespace window_sync_test
