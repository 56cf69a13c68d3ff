// Adopting terminals whose labels place them in this window, peeking, scrolling.
#include "src/window/terminals/terminals.h"
#include "tests/app/window/terminals_fixture.h"

namespace window_adoption_test {

using namespace window_test;

// The active space s0 is not the one that receives terminals: s1 holds tab t1 with pane a above
// pane b, focused and zoomed on a. A test can therefore see whether an adoption into s1 disturbed
// the active space, the focus or the zoom.
class Adoption : public TerminalsFixture {
 protected:
  void SetUp() override {
    TerminalsFixture::SetUp();
    w->model.add_space("s0", "", "/w", model::Tab::with_terminal("t0", "", "p0", "x0"));
    w->model.add_space("s1", "", "/w", model::Tab::with_terminal("t1", "", "a", "xa"));
    w->model.split("a", layout::Direction::Down, "b", "xb");
    w->model.tab_of_mut("a")->focus("a");
    w->model.tab_of_mut("a")->zoomed = "a";
    w->model.active = "s0";
    for (const char* address : {"x0", "xa", "xb"}) w->facts[address] = Value::object();
  }
  // The core's record of a live terminal with those labels.
  static Value live(const char* space, const char* tab, bool keep) {
    // A null tab leaves the tab label out altogether, which is a different case from an empty
    // label; NotAdopted uses both.
    Value record = parse_json(R"({"state": "live", "labels": {}})");
    record.find("labels")->set("mirvo.space", space);
    if (tab) record.find("labels")->set("mirvo.tab", tab);
    record.set("keep", keep);
    return record;
  }
};

TEST_F(Adoption, IntoAnExistingTabBesideItsLastPaneWithoutMovingFocus) {
  // The same record is both the listed fact, which makes tending propose the terminal, and the
  // core's answer to terminal.get, which is asked for again before anything is placed.
  w->facts["new"] = live("s1", "t1", true);
  core->answers["terminal.get"].push_back(w->facts["new"]);
  w->tend_terminals(false);
  // The address is marked as changing before the core has answered and is released once the
  // adoption is over, as the last check shows.
  EXPECT_TRUE(w->changing.contains("new"));
  executor->pump();
  EXPECT_EQ(core->count("terminal.keep"), 0u) << "already kept";
  const std::optional<std::string> pane = w->model.pane_of("new");
  ASSERT_TRUE(pane);
  const model::Tab* tab = w->model.tab("t1");
  EXPECT_EQ(w->model.tab_of(*pane), tab);
  const std::vector<const layout::Node*> panes = tab->root.panes();
  EXPECT_EQ(panes.back()->id, *pane);
  EXPECT_EQ(tab->focused, "a");
  EXPECT_EQ(tab->zoomed, "a");
  EXPECT_EQ(w->model.active, "s0");
  EXPECT_FALSE(w->changing.contains("new"));
}

TEST_F(Adoption, IntoASpaceTheWindowLacks) {
  // The foreground's folder is looked at first. It is the number 5, so the search stops there: the
  // usable "/home/x" is not tried and the new space gets the home folder.
  w->facts["box/new"] = parse_json(R"({"cwd": "/home/x", "foreground": {"cwd": 5}})");
  // The core's label says "sp9" while the window calls the space "box/sp9", so the machine prefix
  // must be added before the two are compared. With keep false in the record, a terminal.keep has
  // to follow.
  core->answers["terminal.get"].push_back(live("sp9", nullptr, false));
  w->start_adoption("box/new", "box/sp9", std::nullopt);
  executor->pump();
  EXPECT_EQ(last("terminal.keep"), parse_json(R"({"terminal": "box/new", "keep": true})"));
  const model::Space* space = w->model.space("box/sp9");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->machine, "box");
  EXPECT_EQ(space->name, "");
  EXPECT_EQ(space->folder, window::home()) << "the first present folder member is no text";
  EXPECT_EQ(w->model.active, "s0");
}

TEST_F(Adoption, NotAdopted) {
  // The record is what the core answers and the tab is the candidate passed to start_adoption. The
  // candidate space is s1 in each row, so a row fails through its labels or its state. The address
  // must leave the changing set even so, or later changes to that terminal would be refused.
  struct Case {
    const char* what;
    Value record;
    std::optional<std::string> tab;
  } cases[] = {
      {"an empty tab label for a candidate tab", live("s1", "", true), std::string("t1")},
      {"another space", live("s2", nullptr, true), std::nullopt},
      {"a tab label without a candidate tab", live("s1", "t1", true), std::nullopt},
      {"ended", parse_json(R"({"state": "exited", "labels": {"mirvo.space": "s1"}})"), std::nullopt},
  };
  for (const Case& c : cases) {
    core->answers["terminal.get"].push_back(c.record);
    w->start_adoption("new", "s1", c.tab);
    executor->pump();
    EXPECT_FALSE(w->model.pane_of("new")) << c.what;
    EXPECT_FALSE(w->changing.contains("new")) << c.what;
  }
  // A reconnection meanwhile drops the result.
  core->answers["terminal.get"].push_back(live("s1", nullptr, true));
  w->start_adoption("new", "s1", std::nullopt);
  // The record fits the request, so what stops this adoption is the generation having moved on
  // between the question and the answer.
  ++w->generation;
  executor->pump();
  EXPECT_FALSE(w->model.pane_of("new"));
}

TEST_F(Adoption, TendingProposesLabelledPanelessTerminalsOnly) {
  w->facts["k"] = live("s1", nullptr, true);
  w->facts["dying"] = live("s1", nullptr, true);
  // Being present in the killed map is enough, whatever the value: false stands for a kill the
  // core has not confirmed yet.
  w->killed["dying"] = false;
  w->facts["none"] = parse_json(R"({"labels": {"mirvo.space": ""}})");
  w->facts["vps/x"] = live("s1", nullptr, true);  // its machine has no document
  w->tend_terminals(false);
  EXPECT_EQ(w->changing, (std::set<std::string>{"k"}));
}

TEST_F(Adoption, PeekReplacesPeek) {
  w->peek_terminal("xa");
  // The second peek takes the place of the first instead of stacking on it, so one overlay remains
  // and it shows xb.
  w->peek_terminal("xb");
  ASSERT_EQ(w->overlays.size(), 1u);
  EXPECT_EQ(w->overlays[0].id, "terminal-peek");
  EXPECT_EQ(w->overlays[0].kind, window::OverlayKind::Dialog);
  const layout::Node& column = *w->overlays[0].layout;
  ASSERT_EQ(column.children().size(), 2u);
  // The terminal is the second child of the dialog's column; the first is a strip with a fixed
  // size of 34 px.
  EXPECT_EQ(*model::terminal_address(column.children()[1]), "xb");
  EXPECT_EQ(column.children()[0].size, layout::Size::px(34));
}

TEST(ScrollTarget, ArgumentsAndErrors) {
  using window::ScrollTarget;
  // A null argument counts as absent, so pages 0.5 beside a null lines is a single choice and not
  // a conflict. Lines must be written as an integer: 2.0 is refused although its value is whole,
  // while pages may be a fraction.
  struct Case {
    const char* args;
    std::expected<ScrollTarget, std::string> want;
  } cases[] = {
      {R"({"lines": -3})", ScrollTarget{ScrollTarget::Kind::Lines, -3, 0}},
      {R"({"pages": 0.5, "lines": null})", ScrollTarget{ScrollTarget::Kind::Pages, 0, 0.5}},
      {R"({"to": "top"})", ScrollTarget{ScrollTarget::Kind::Top, 0, 0}},
      {R"({})", std::unexpected(std::string("terminal.scroll needs one of lines, pages, to"))},
      {R"({"lines": 1, "to": "top"})",
       std::unexpected(std::string("terminal.scroll takes one of lines, pages, to, not lines and to"))},
      {R"({"to": "middle"})", std::unexpected(std::string(R"(terminal.scroll to is "top" or "bottom", not "middle")"))},
      {R"({"lines": 2.0})", std::unexpected(std::string("terminal.scroll lines is not a whole number: 2.0"))},
      {R"({"pages": "1"})", std::unexpected(std::string(R"(terminal.scroll pages is not a finite number: "1")"))},
  };
  for (const Case& c : cases) EXPECT_EQ(window::scroll_target(parse_json(c.args)), c.want) << c.args;
}

TEST_F(Adoption, ScrollingPicksTheFocusedThenTheDrawnThenThePanesView) {
  w->model.active = "s1";
  w->sync();
  // Terminal xa now has two views, one in pane a and one in the peek dialog, which is what makes
  // the choice between them testable.
  w->peek_terminal("xa");
  w->sync();
  FakeView* pane_view = dynamic_cast<FakeView*>(w->terms.at("a").view.get());
  FakeView* peek_view = nullptr;
  // The peek's view has a key of its own, so it is found as the entry with address xa that is not
  // under pane a.
  for (auto& [key, term] : w->terms)
    if (term.address == "xa" && key != "a") peek_view = dynamic_cast<FakeView*>(term.view.get());
  ASSERT_TRUE(pane_view && peek_view);
  const Value args = parse_json(R"({"terminal": "xa", "lines": -3})");
  // A holder of 0 means that neither view has the keyboard.
  ui->holder = 0;
  EXPECT_EQ(w->scroll_terminal(args), std::nullopt);
  EXPECT_EQ(pane_view->scrolls.size(), 1u) << "neither focused nor drawn: the model's pane";
  // The peek is now drawn and the pane's view is not, so the peek wins over the model's pane.
  peek_view->drawn = true;
  w->scroll_terminal(args);
  EXPECT_EQ(peek_view->scrolls.size(), 1u);
  // The peek stays drawn here, which shows that keyboard focus is asked about before drawing.
  ui->holder = pane_view->focus;
  w->scroll_terminal(args);
  EXPECT_EQ(pane_view->scrolls.size(), 2u);
  EXPECT_EQ(pane_view->scrolls.back(), (window::ScrollTarget{window::ScrollTarget::Kind::Lines, -3, 0}));

  EXPECT_EQ(w->scroll_terminal(parse_json(R"({"terminal": "ghost", "to": "top"})")), "no running terminal \"ghost\"");
  // A listed terminal without a view gets another message than one that is not listed at all.
  w->facts["unshown"] = Value::object();
  EXPECT_EQ(w->scroll_terminal(parse_json(R"({"terminal": "unshown", "to": "top"})")),
            "terminal \"unshown\" is running but not shown in this window, so it has no view to scroll");
  ui->holder = 0;
  // Without a terminal argument the target comes from the focus, so the focused pane and the views
  // are both cleared to leave nothing to fall back on.
  w->focused_pane.reset();
  w->terms.clear();  // no view anywhere
  EXPECT_EQ(w->scroll_terminal(parse_json(R"({"to": "bottom"})")), "no focused terminal to scroll");
}

TEST(Owned, OnlyStrings) {
  const Value args = parse_json(R"({"a": "x", "b": 1})");
  // A value of another type reads the same as a missing one: the number under "b" is not turned
  // into text.
  EXPECT_EQ(window::AppWindow::owned(args, "a"), "x");
  EXPECT_EQ(window::AppWindow::owned(args, "b"), std::nullopt);
  EXPECT_EQ(window::AppWindow::owned(args, "c"), std::nullopt);
}

}  // namespace window_adoption_test
