/*
 * Checks what the window writes into the world's slots when it publishes its model, and which mod
 * copies render again because of it. A test changes the model, the facts or the documents, calls
 * publish, and reads a slot back. Renders are seen in the runtime's refreshed list and label
 * writes in the core's call count, both of which are compared before and after. Label writes and
 * timers wait in the executor until a test pumps or advances it, which lets a test place a change
 * between a publish and its effects.
 */
#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_publish_test {

using namespace window_test;

class Publish : public WindowFixture {
 protected:
  // The mod is added before the window opens. The layout has one block of each sort the tests
  // need: a mod, the active tab and a terminal outside the tabs. tb1 is the shown tab with
  // terminal t/1, and tb2 holds a mod pane that is not shown.
  void SetUp() override {
    WindowFixture::SetUp();
    add_mod("notes");
    w = open();
    w->layout = *layout::Node::parse(R"({"id": "root", "type": "row", "children": [
      {"id": "side", "type": "block", "content": {"mod": "notes"}},
      {"id": "main", "type": "block", "content": {"tab": "active"}},
      {"id": "fixed", "type": "block", "content": {"terminal": "t/f"}}]})");
    model::Tab tab = model::Tab::with_terminal("tb1", "", "p1", "t/1");
    w->model.add_space("sp1", "api", "/w", std::move(tab));
    layout::Node note("m1", layout::Kind::block(layout::Content{layout::Content::Mod{"notes", Value()}}));
    w->model.add_tab("sp1", model::Tab::with_pane("tb2", "", std::move(note)));
    w->model.select_tab("tb1");
    w->model.active = "sp1";
    w->facts["t/1"] = parse_json(R"({"title": "vim", "labels": {"mirvo.pinned": "yes"}})");
    w->facts["t/f"] = Value::object();
    w->model.set_word("t/1", "working", "claude", true);
    executor->pump();
  }
  // The slot must exist, since the result of get is dereferenced without a check. That is why the
  // tests publish first.
  const Value& slot(std::string_view name) const { return *world->get(name); }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Publish, TwiceWithoutAChangeCountsRefreshesAndSendsNothing) {
  // The first sync and pump settle the pending renders and label writes, so that the numbers taken
  // below can only grow through the two publishes.
  w->sync();
  executor->pump();
  const char* names[] = {"machines", "spaces", "agents", "panes", "focused", "floats", "layout"};
  std::vector<uint64_t> counts;
  for (const char* name : names) counts.push_back(world->count(name));
  const size_t labels = core->count("terminal.label");
  const size_t refreshes = runtime->refreshed.size();
  w->publish();
  w->publish();
  executor->pump();
  for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(world->count(names[i]), counts[i]) << names[i];
  EXPECT_EQ(core->count("terminal.label"), labels);
  EXPECT_EQ(runtime->refreshed.size(), refreshes);
}

TEST_F(Publish, OnlyCopiesThatReadAChangedSlotRenderAgain) {
  w->sync();
  const uint64_t side = *w->copies.at("side").view;
  const uint64_t pane = *w->copies.at("m1").view;
  // record notes that a copy has read a slot, as if it had done so while rendering. The rename
  // below changes "spaces" but not "machines", so only the first copy is due.
  world->record(side, "spaces");
  world->record(pane, "machines");
  runtime->refreshed.clear();
  w->model.spaces[0].name = "renamed";
  w->publish();
  EXPECT_EQ(runtime->refreshed, std::vector<uint64_t>{side});
}

// A space made with the interface drawn renders again the copies that read the spaces, once each,
// and no other copy.
TEST_F(Publish, ANewSpaceRendersOnlyTheCopiesThatReadTheSpaces) {
  w->layout = *layout::Node::parse(R"({"id": "root", "type": "row", "children": [
    {"id": "side", "type": "block", "content": {"mod": "notes"}},
    {"id": "bar", "type": "block", "content": {"mod": "notes"}},
    {"id": "main", "type": "block", "content": {"tab": "active"}}]})");
  w->documents[""].loaded = true;
  w->sync();
  executor->pump();
  const uint64_t side = *w->copies.at("side").view;
  const uint64_t bar = *w->copies.at("bar").view;
  world->record(side, "spaces");
  world->record(bar, "machines");
  runtime->refreshed.clear();
  // The reply comes over its own channel. The pump has already run the work by the time it is
  // read, so a wait of 0 is enough.
  auto [sender, receiver] = mods::reply_channel();
  w->handle_request({mods::Request::Control{parse_json(R"({"do": "space.new"})"), std::move(sender)}});
  executor->pump();
  const std::optional<Value> reply = receiver.wait_for(0);
  ASSERT_TRUE(reply);
  ASSERT_EQ(w->model.spaces.size(), 2u) << js(*reply);
  // Comparing the whole list checks two things at once: "side" appears once and "bar" does not
  // appear.
  EXPECT_EQ(runtime->refreshed, std::vector<uint64_t>{side});
}

TEST_F(Publish, PanesAndAgentsCarryTheirKeysInOrder) {
  w->publish();
  const Value::Array& panes = *slot("panes").as_array();
  ASSERT_EQ(panes.size(), 2u);
  std::vector<std::string> keys;
  // Objects keep the order of their members, so the keys are compared as a list and a reordering
  // fails too.
  for (const auto& m : *panes[0].as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"pane", "terminal", "tab", "title", "cwd", "branch", "status", "app",
                                            "program", "focused", "zoomed", "movable"}));
  EXPECT_EQ(*panes[0].find("title"), Value("vim"));
  EXPECT_EQ(*panes[0].find("status"), Value("working"));
  EXPECT_EQ(*panes[0].find("focused"), Value(true));
  keys.clear();
  for (const auto& m : *panes[1].as_object()) keys.push_back(m.key);
  // A mod pane has a "mod" key and lacks those that describe a running program: cwd, branch,
  // status, app and program.
  EXPECT_EQ(keys, (std::vector<std::string>{"pane", "terminal", "mod", "tab", "title", "focused", "zoomed", "movable"}));
  EXPECT_EQ(*panes[1].find("title"), Value("notes"));

  const Value::Array& agents = *slot("agents").as_array();
  ASSERT_EQ(agents.size(), 1u) << "a mod pane is never an agent";
  // The label in the facts is the text "yes", while the slot carries a boolean.
  EXPECT_EQ(*agents[0].find("pinned"), Value(true));
  // Tab numbers start at 1: tb1 is at index 0 of its space.
  EXPECT_EQ(*agents[0].find("tab_index"), Value(1));
  EXPECT_EQ(*agents[0].find("space_name"), Value("api"));

  // Without a view and a string title the title is empty.
  w->facts["t/1"] = parse_json(R"({"title": 5})");
  w->publish();
  EXPECT_EQ(*slot("panes").as_array()->at(0).find("title"), Value(""));
}

TEST_F(Publish, APaneIsMovableOnlyWhereItsGripCanMoveIt) {
  // Publishes on each call, so the map reflects the model at that moment.
  auto movable = [&] {
    w->publish();
    std::map<std::string, Value> out;
    for (const Value& pane : *slot("panes").as_array()) out[*pane.find("pane")->as_string()] = *pane.find("movable");
    return out;
  };
  EXPECT_EQ(movable(), (std::map<std::string, Value>{{"p1", Value(false)}, {"m1", Value(false)}}))
      << "a pane alone in its tab, and a pane of a tab not shown";
  // Stays valid through the test because no tab or space is added after it; only the children of
  // this tab change.
  model::Tab& tab = w->model.spaces[0].tabs[0];
  tab.root.children().push_back(
      layout::Node("p2", layout::Kind::block(layout::Content{layout::Content::Terminal{"t/2"}})));
  tab.root.find_mut("p2")->movable = false;
  // p1 becomes movable through the mere presence of p2, even though p2 itself may not move. m1
  // stays as it was, since its tab is still not shown.
  EXPECT_EQ(movable(), (std::map<std::string, Value>{{"p1", Value(true)}, {"p2", Value(false)}, {"m1", Value(false)}}));
  tab.zoomed = "p1";
  EXPECT_EQ(movable().at("p1"), Value(false)) << "a zoomed tab has no grips";
}

TEST_F(Publish, TheFocusObjectFollowsTheFocusedTerminalBlockOrTheFocusedPane) {
  // No pane has been focused by hand, so the pane of the active tab is reported.
  w->publish();
  EXPECT_EQ(slot("focused"), parse_json(R"({"space": "sp1", "tab": "tb1", "terminal": "t/1", "shown": null,
      "pane": "p1", "agent": "t/1", "cwd": null})"));

  // "fixed" is a block of the layout, not a pane of a tab. Its terminal is reported with a null
  // pane, while "agent" stays with the active tab's t/1 and no entry in "panes" is marked as
  // focused.
  w->focused_pane = "fixed";
  w->publish();
  EXPECT_EQ(slot("focused"), parse_json(R"({"space": "sp1", "tab": "tb1", "pane": null, "terminal": "t/f",
      "shown": null, "agent": "t/1", "cwd": null})"));
  for (const Value& pane : *slot("panes").as_array()) EXPECT_EQ(*pane.find("focused"), Value(false));

  // An active space that is gone: the first space is reported, no space is active.
  w->focused_pane.reset();
  // An id that matches no space falls back to the first one for "focused", but the "active" flag
  // is not moved to it. Having no active id at all, as below, makes the whole slot null.
  w->model.active = "gone";
  w->publish();
  EXPECT_EQ(*slot("focused").find("space"), Value("sp1"));
  EXPECT_EQ(*slot("spaces").as_array()->at(0).find("active"), Value(false));
  w->model.active.reset();
  w->publish();
  EXPECT_TRUE(slot("focused").is_null());
}

TEST_F(Publish, TabTimesIgnoreZeroAndASpaceWithoutActiveTabUsesItsFirst) {
  // "none" matches no tab, so no tab is flagged active, yet "focused" still names tb1.
  w->model.spaces[0].active = "none";
  // A time of 0 means not known and is published as null rather than as a date.
  w->model.agents["t/1"].changed_at = 0;
  w->publish();
  const Value& tab = slot("spaces").as_array()->at(0).find("tabs")->as_array()->at(0);
  EXPECT_EQ(*tab.find("active"), Value(false));
  EXPECT_TRUE(tab.find("changed_at")->is_null());
  EXPECT_TRUE(tab.find("working_since")->is_null());
  EXPECT_EQ(*slot("focused").find("tab"), Value("tb1"));
}

TEST_F(Publish, MachinesReportTheirDocumentState) {
  // The empty key is the local machine, which is published with a null name. Its layout is
  // "loading" until something was heard, "unavailable" when it was heard from but has no document,
  // and "ready" once loaded, even if the connection is lost afterwards.
  mirror_sync::Slot& local = w->documents[""];
  local.connected = true;
  w->publish();
  EXPECT_EQ(slot("machines"), parse_json(R"([{"name": null, "layout": "loading"}])"));
  w->heard.insert("");
  w->publish();
  EXPECT_EQ(slot("machines"), parse_json(R"([{"name": null, "layout": "unavailable"}])"));
  local.loaded = true;
  local.connected = false;
  w->publish();
  EXPECT_EQ(slot("machines"), parse_json(R"([{"name": null, "layout": "ready"}])"));
}

TEST_F(Publish, WhereLabelsAreSentOnceInheritedByChildrenAndRetriedAfterAFailure) {
  w->facts["t/child"] = parse_json(R"({"parent": "t/1"})");
  w->facts["t/grandchild"] = parse_json(R"({"parent": "t/child"})");
  // Its own parent: a walk without a limit on its steps would not end here.
  w->facts["t/loop"] = parse_json(R"({"parent": "t/loop"})");
  // A chain from c0 through c1 up to c40, whose parent is t/1. c39 reaches t/1 in 2 steps and
  // inherits its label; c0 would need 41.
  for (int i = 0; i < 40; ++i) w->facts["c" + std::to_string(i)] = parse_json("{\"parent\": \"c" + std::to_string(i + 1) + "\"}");
  w->facts["c40"] = parse_json(R"({"parent": "t/1"})");
  w->publish();
  EXPECT_EQ(w->where_labels.at("t/1"), "api / 1");
  EXPECT_EQ(w->where_labels.at("t/grandchild"), "api / 1");
  EXPECT_EQ(w->where_labels.at("c39"), "api / 1");
  EXPECT_FALSE(w->where_labels.contains("c0")) << "more than 32 steps";
  EXPECT_FALSE(w->where_labels.contains("t/loop"));
  EXPECT_FALSE(w->where_labels.contains("t/f")) << "a layout block is no tab pane";

  // publish has already stored the labels, but the writes wait in the executor. Setting the
  // failure between the two makes them fail after the text was stored.
  core->fail_with = "refused";
  mirvo_test::LogCapture log;
  executor->pump();
  EXPECT_EQ(log.count("where label for t/1: refused"), 1u);
  // The failed write takes its stored text out again. If it stayed, the next publish would see no
  // change and would not send it.
  EXPECT_FALSE(w->where_labels.contains("t/1"));
  core->fail_with.reset();
  // Taken after the refused attempts, so only new writes can exceed it.
  const size_t sent = core->count("terminal.label");
  w->publish();
  executor->pump();
  EXPECT_GT(core->count("terminal.label"), sent) << "the next publish sends it again";
}

TEST_F(Publish, AFailedWhereLabelLeavesANewerTextAlone) {
  w->publish();
  core->fail_with = "refused";
  w->model.spaces[0].name = "web";
  // run_work runs the jobs but leaves their done callbacks waiting, which opens the gap in which
  // the next publish stores "web / 1".
  executor->run_work();  // the old write fails while the newer one is stored
  w->publish();
  // Now the held callbacks run, with the old failure among them. It may remove only the text it
  // tried to send, "api / 1", so the newer one must remain. Each callback is taken out of its job
  // before the call, so it cannot run twice.
  for (auto& job : executor->jobs)
    if (job.done) std::exchange(job.done, nullptr)();
  EXPECT_EQ(w->where_labels.at("t/1"), "web / 1");
}

TEST_F(Publish, AFloatStaysHoveredUntil280MsAfterThePointerLeft) {
  w->layout.floating.push_back(layout::Float{"fl", layout::Content{layout::Content::Mod{"notes", Value()}}});
  w->sync();
  // Reads the slot anew on each call, so it also sees what a timer published.
  auto hovered = [&] { return *slot("floats").find("fl")->find("hovered") == Value(true); };
  w->float_entered("fl");
  w->publish();
  EXPECT_TRUE(hovered());

  // Back within the delay: nothing changes.
  w->float_left("fl");
  // The pointer returns 100 ms after it left, and the 300 ms below carry the clock past the 280 ms
  // at which the first timer was due. A timer that still counted would clear the hover or cause a
  // render.
  executor->advance(100);
  w->float_entered("fl");
  runtime->refreshed.clear();
  executor->advance(300);
  EXPECT_TRUE(hovered());
  EXPECT_TRUE(runtime->refreshed.empty());

  // Gone for good: unhovered after the delay, and every copy renders again.
  w->float_left("fl");
  // One millisecond short of the delay, so the two steps pin the limit to exactly 280 ms.
  executor->advance(279);
  EXPECT_TRUE(hovered());
  executor->advance(1);
  EXPECT_FALSE(hovered());
  EXPECT_EQ(runtime->refreshed.size(), w->copies.size());
}

}  // namespace window_publish_test
