/*
 * Builds small models by hand, applies one query or edit, and checks the result as a compact text
 * such as "t1[a,n,b]" or "s1,s2,s3". Models are built inside the tests, so no state passes from
 * one test to the next. The queries come first because the edits are checked through them: lookups
 * by id or address, and the fallbacks for stale active and focused ids. The edits then follow a
 * pane, tab or space as it is added, moved, removed, focused or settled, including what happens to
 * the active ids, focus history, zoom and recent list around it.
 */
#include "src/model/model.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/app/model/model_fixture.h"

// A namespace of its own: the using-declarations below stay apart from other test files.
namespace model_ops_test {

using model_test::box;
using model_test::mod;
using model_test::shape;
using model_test::space;
using model_test::space_ids;
using model_test::tab;
using model_test::tab_ids;
using model_test::term;
namespace model = mirvo_app::model;
namespace layout = mirvo_app::layout;

// Two local spaces: s1 with tabs t1 (panes a, b in a row) and t2 (pane c); s2 with t3 (pane d).
model::Model two_spaces() {
  // The fixture gives a tab's root row the tab's own id, so "t1" names both a tab and a node. It
  // also activates the first tab of a space, here t1 and t3, and sets the folder to "/work", which
  // the removal tests find again in the recent list. No pane has the focus yet.
  model::Model m;
  m.spaces.push_back(space("s1", {tab("t1", {term("a", "ta"), term("b", "tb")}), tab("t2", {term("c", "tc")})}));
  m.spaces.push_back(space("s2", {tab("t3", {term("d", "td")})}));
  m.active = "s1";
  return m;
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST(ModelQueries, ActiveItemsFallBackToTheFirstWhenTheirIdsAreGone) {
  model::Model m = two_spaces();
  EXPECT_EQ(model::Model().active_space(), nullptr);
  // An unset id means no active space at all. The fallback to the first space needs an id that is
  // set but matches nothing, as "removed elsewhere" does below.
  m.active.reset();
  EXPECT_EQ(m.active_space(), nullptr);
  EXPECT_EQ(m.active_tab(), nullptr);

  m.active = "removed elsewhere";
  // Choosing the second tab shows that the fallback space s1 still applies its own active tab
  // rather than its first one.
  m.spaces[0].active = "t2";
  ASSERT_NE(m.active_space(), nullptr);
  EXPECT_EQ(m.active_space()->id, "s1");
  EXPECT_EQ(m.active_tab()->id, "t2");

  m.spaces[0].active = "gone";
  EXPECT_EQ(m.active_tab()->id, "t1");
  // Tabs differ from spaces here: an unset active tab id falls back to the first tab just as a
  // stale one does.
  m.spaces[0].active.reset();
  EXPECT_EQ(m.active_tab()->id, "t1");
  m.spaces[0].tabs.clear();
  EXPECT_EQ(m.active_tab(), nullptr);
}

TEST(ModelQueries, FocusedPaneFallsBackToTheFirstPaneInDepthFirstOrder) {
  model::Model m = two_spaces();
  model::Tab& t = m.spaces[0].tabs[0];
  // Focusing the second pane keeps this apart from the fallback, which would give "a". The call on
  // the model reaches the same tab through the active space s1 and its active tab t1.
  t.focused = "b";
  EXPECT_EQ(t.focused_pane(), "b");
  EXPECT_EQ(m.focused_pane(), "b");
  t.focused = "removed";
  EXPECT_EQ(t.focused_pane(), "a");
  // Only blocks showing a terminal or a mod count as panes.
  model::Tab odd = tab("t9", {model_test::agent_block("g"), box("column", "c", {mod("m")})});
  // The walk passes over the agent block g, although it comes first, and goes down into the column
  // to reach m.
  EXPECT_EQ(odd.focused_pane(), "m");
  EXPECT_EQ(tab("t8", {model_test::agent_block("g")}).focused_pane(), std::nullopt);
}

TEST(ModelQueries, LookupsTakeTheFirstMatchInModelOrder) {
  model::Model m = two_spaces();
  // Renames pane d but leaves its address "td". That is why the address "td" leads to pane "a"
  // below, while the id "a" still leads to "ta", the address of the pane in s1.
  m.spaces[1].tabs[0].root.children()[0].id = "a";  // a duplicate id: the first one wins
  EXPECT_EQ(m.tab_of("a")->id, "t1");
  EXPECT_EQ(m.tab_of("t2")->id, "t2");  // the root counts
  EXPECT_EQ(m.tab_of("nothing"), nullptr);
  EXPECT_EQ(m.space_of("t3")->id, "s2");
  EXPECT_EQ(m.space_of("c")->id, "s1");
  EXPECT_EQ(m.space_of("nothing"), nullptr);
  EXPECT_EQ(m.tab("t3")->id, "t3");
  EXPECT_EQ(m.space("s2")->id, "s2");
  EXPECT_EQ(m.pane_of("tb"), "b");
  EXPECT_EQ(m.pane_of("td"), "a");
  EXPECT_EQ(m.address_of("a"), "ta");
  EXPECT_EQ(m.address_of("t1"), std::nullopt);  // a row
  // The count goes by blocks, not by distinct ids, so both panes called "a" are in it.
  EXPECT_EQ(m.terminal_pane_count(), 4u);
}

TEST(ModelQueries, ModPanesHaveNoAddressAndAreNeverFoundByOne) {
  model::Model m;
  // The mod's name is empty on purpose and it comes before the terminal: if a lookup by address
  // also compared mod names, searching for "" would find "m" instead of "p".
  m.spaces.push_back(space("s", {tab("t", {mod("m", ""), term("p")})}));
  EXPECT_EQ(m.address_of("m"), std::nullopt);
  EXPECT_EQ(m.address_of("p"), "");  // a terminal not started yet
  EXPECT_EQ(m.pane_of(""), "p");
  // The single empty string comes from the terminal p. The mod adds no entry, not even an empty
  // one.
  EXPECT_EQ(model::addresses(m.spaces[0].tabs[0]), std::vector<std::string>{""});
}

TEST(ModelQueries, TabNameIsItsPositionWhenUnnamed) {
  model::Model m;
  m.spaces.push_back(space("s", {tab("t1", {}), tab("t2", {}, "logs"), tab("t3", {})}));
  const model::Space& s = m.spaces[0];
  // Positions count from 1 and include named tabs: t3 has index 2 and shows "3", although "logs"
  // before it has a name.
  EXPECT_EQ(model::Model::tab_name(s, s.tabs[2]), "3");
  EXPECT_EQ(model::Model::tab_name(s, s.tabs[1]), "logs");
  // This tab is not in the space, so it has no position to show; the result is then "1".
  const model::Tab stray = tab("t9", {});
  EXPECT_EQ(model::Model::tab_name(s, stray), "1");
}

TEST(ModelQueries, SpaceNameFromItsFolder) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  // A given name wins over the folder. Otherwise the last part of the path counts, with trailing
  // separators ignored and backslashes accepted as separators. The home folder, with or without a
  // trailing slash, and an empty folder become "~", while a path made up of slashes alone becomes
  // "/".
  const Case cases[] = {
      {"/home/ann/work/", "", "work"}, {"/home/ann/", "", "~"},     {"/home/ann", "", "~"},
      {"/", "", "/"},                  {"", "", "~"},               {"C:\\code\\app\\", "", "app"},
      {"//", "", "/"},                 {"/home/ann/work", "mine", "mine"},
  };
  for (const Case& c : cases) {
    model::Model m;
    // With no tabs there is no terminal to follow, so the name can come from nothing but the given
    // name and the folder.
    const model::Space s = space("s", {}, c.name, c.folder);
    EXPECT_EQ(m.space_name(s, "/home/ann"), c.expected) << "folder " << c.folder;
  }
}

TEST(ModelQueries, SpaceNameFollowsTheFirstTerminalOfTheFirstTabThatHasOne) {
  model::Model m;
  // Tab t1 holds just a mod, so the naming pane is p, the first terminal of t2. Three sources are
  // tried for it: the folder reported under its address "t-a", then the one kept under its pane id
  // "p", then the folder of the space. The steps below add them from weakest to strongest, so each
  // new one must take over.
  m.spaces.push_back(
      space("s", {tab("t1", {mod("m")}), tab("t2", {term("p", "t-a"), term("q", "t-b")})}, "", "/home/ann/start"));
  const model::Space& s = m.spaces[0];
  EXPECT_EQ(m.space_name(s, "/home/ann"), "start");
  m.pane_folders["p"] = "/home/ann/elsewhere";
  EXPECT_EQ(m.space_name(s, "/home/ann"), "elsewhere");
  m.folders["t-a"] = model::FolderInfo{"/home/ann/src/repo", "main"};
  EXPECT_EQ(m.space_name(s, "/home/ann"), "repo");
  m.folders.clear();
  m.folders["t-b"] = model::FolderInfo{"/home/ann/other", std::nullopt};  // not the naming pane
  EXPECT_EQ(m.space_name(s, "/home/ann"), "elsewhere");
}

// ---------------------------------------------------------------------------------------------
// Adding

TEST(ModelOperations, MadeTabsHaveARootRowNamedLikeTheTab) {
  const model::Tab t = model::Tab::with_terminal("tb1", "", "p1", "");
  EXPECT_EQ(shape(t.root), "tb1[p1]");
  EXPECT_EQ(t.focused, "p1");
  EXPECT_TRUE(t.before.empty());
  // An empty address is kept as a terminal whose address is "", so the block still counts as a
  // terminal pane.
  EXPECT_EQ(t.root.children()[0].kind.content, layout::Content{layout::Content::Terminal{""}});
  EXPECT_FALSE(t.settled || t.zoomed);
}

TEST(ModelOperations, AddSpaceAppendsActivatesAndForgetsRecentOfTheSameName) {
  model::Model m = two_spaces();
  // "api" appears twice, so the test fails if the search stops at the first match. The entries
  // that stay must keep their order.
  m.recent = {{"api", "/a"}, {"", "/x"}, {"api", "/b"}, {"web", "/w"}};
  m.add_space("s3", "api", "/srv", model::Tab::with_terminal("t9", "", "p9", "addr"));
  EXPECT_EQ(space_ids(m), "s1,s2,s3");
  EXPECT_EQ(m.active, "s3");
  EXPECT_EQ(m.spaces[2].active, "t9");
  EXPECT_FALSE(m.spaces[2].machine);
  EXPECT_EQ(m.recent, (std::vector<model::Recent>{{"", "/x"}, {"web", "/w"}}));
  // An empty name is matched like any other: adding an unnamed space drops the unnamed entry "/x".
  m.add_space("s4", "", "/srv", model::Tab::with_terminal("t8", "", "p8", ""));
  EXPECT_EQ(m.recent, (std::vector<model::Recent>{{"web", "/w"}}));
}

TEST(ModelOperations, AddTabGoesRightAfterTheActiveTab) {
  struct Case {
    std::optional<std::string> active;
    const char* expected;
  };
  // A stale or unset active id puts the new tab at the end. The fallback to the first tab that the
  // queries use does not apply here, or the result would be "t1,new,t2,t3".
  const Case cases[] = {{"t2", "t1,t2,new,t3"}, {"t3", "t1,t2,t3,new"}, {"gone", "t1,t2,t3,new"}, {{}, "t1,t2,t3,new"}};
  for (const Case& c : cases) {
    model::Model m;
    m.spaces.push_back(space("s", {tab("t1", {}), tab("t2", {}), tab("t3", {})}));
    // The new tab becomes active within its space, but the model's own active id must stay
    // untouched, even when it names another space.
    m.active = "other";
    m.spaces[0].active = c.active;
    ASSERT_TRUE(m.add_tab("s", tab("new", {term("p")})));
    EXPECT_EQ(tab_ids(m.spaces[0]), c.expected);
    EXPECT_EQ(m.spaces[0].active, "new");
    EXPECT_EQ(m.active, "other");
  }
  model::Model m;
  EXPECT_FALSE(m.add_tab("missing", tab("new", {})));
}

// ---------------------------------------------------------------------------------------------
// Splitting and moving

TEST(ModelOperations, SplitPlacesTheNewPaneFocusesItAndClearsTheZoom) {
  model::Model m = two_spaces();
  model::Tab& t = m.spaces[0].tabs[0];
  t.focused = "a";
  // The zoom is on b while a is split, so the zoom is cleared whichever pane of the tab it was on.
  t.zoomed = "b";
  // The root is already a row, so a split to the right inserts n as a sibling of a and needs no
  // new container. The split downwards further on does need one: n and o go into a new column.
  ASSERT_TRUE(m.split("a", layout::Direction::Right, "n", "tn"));
  EXPECT_EQ(shape(t.root), "t1[a,n,b]");
  EXPECT_EQ(t.focused, "n");
  EXPECT_EQ(t.before, std::vector<std::string>{"a"});
  EXPECT_FALSE(t.zoomed);
  EXPECT_EQ(m.address_of("n"), "tn");

  ASSERT_TRUE(m.split("n", layout::Direction::Down, "o", ""));
  ASSERT_EQ(t.root.children()[1].kind.type, layout::Kind::Type::Column);
  // The id of a new container is generated, so its form is checked instead of its value: an "s"
  // followed by 32 more characters.
  EXPECT_EQ(t.root.children()[1].id.substr(0, 1), "s");
  EXPECT_EQ(t.root.children()[1].id.size(), 33u);

  EXPECT_FALSE(m.split("missing", layout::Direction::Right, "x", ""));
  // Four panes at the start plus n and o. The refused split adds nothing.
  EXPECT_EQ(m.terminal_pane_count(), 6u);
}

TEST(ModelOperations, SplitInAnotherMachinesSpaceQualifiesTheContainer) {
  model::Model m;
  m.spaces.push_back(space("studio/sp1", {tab("studio/t1", {term("studio/a")})}));
  m.spaces[0].machine = "studio";
  // The root is a row, so splitting downwards has to create a column. Its generated id must carry
  // the "studio/" prefix that the other ids of this space have.
  ASSERT_TRUE(m.split_with("studio/a", layout::Direction::Down, layout_test::tree_of(mod("studio/m"))));
  const layout::Node& container = m.spaces[0].tabs[0].root.children()[0];
  EXPECT_EQ(container.kind.type, layout::Kind::Type::Column);
  EXPECT_TRUE(container.id.starts_with("studio/s")) << container.id;
}

TEST(ModelOperations, MovePaneBesideOrOntoAnotherPaneOfTheSameTab) {
  struct Case {
    std::optional<layout::Edge> edge;
    const char* expected;
  };
  // Three panes in a row; c moves against a.
  const Case cases[] = {
      {layout::Edge::Left, "t[c,a,b]"},
      {layout::Edge::Right, "t[a,c,b]"},
      {std::nullopt, "t[c,b,a]"},
  };
  for (const Case& c : cases) {
    model::Model m;
    // Only a has a size, so a swap shows whether the size travels with the pane or stays with the
    // place. After c and a trade places, the first child is c and has the 100 px, and a, now last,
    // has no size.
    m.spaces.push_back(space("s", {tab("t", {term("a", "", R"("size":{"px":100})"), term("b"), term("c")})}));
    ASSERT_TRUE(m.move_pane("c", "a", c.edge));
    const model::Tab& t = m.spaces[0].tabs[0];
    EXPECT_EQ(shape(t.root), c.expected);
    EXPECT_EQ(t.focused, "c");
    if (!c.edge) {
      // Sizes stay with the places.
      ASSERT_TRUE(t.root.children()[0].size);
      EXPECT_TRUE(t.root.children()[0].size->is_px());
      EXPECT_FALSE(t.root.children()[2].size);
    }
  }

  // Top and bottom wrap the target in a column, the pane above or below it.
  for (auto [edge, expected] : {std::pair{layout::Edge::Top, "{c,a}"}, std::pair{layout::Edge::Bottom, "{a,c}"}}) {
    model::Model m;
    m.spaces.push_back(space("s", {tab("t", {term("a"), term("b"), term("c")})}));
    ASSERT_TRUE(m.move_pane("c", "a", edge));
    const layout::Node& column = m.spaces[0].tabs[0].root.children()[0];
    // The column's id is generated, so the expected text is put together from the actual id and
    // the part that is known.
    EXPECT_EQ(shape(column), column.id + expected);
  }
}

TEST(ModelOperations, MovePaneRefusesItselfOtherTabsAndNodesThatAreNotPanes) {
  model::Model m = two_spaces();
  // Adds g to the same tab as a, so that move is refused for the kind of node and not because g is
  // missing or in another tab.
  m.spaces[0].tabs[0].root.children().push_back(layout_test::tree_of(model_test::agent_block("g")));
  const model::Model before = m;
  EXPECT_FALSE(m.move_pane("a", "a", std::nullopt));
  EXPECT_FALSE(m.move_pane("a", "c", std::nullopt));  // c is in another tab
  EXPECT_FALSE(m.move_pane("a", "d", layout::Edge::Left));
  EXPECT_FALSE(m.move_pane("a", "g", std::nullopt));  // an agent block is no pane
  EXPECT_FALSE(m.move_pane("t1", "a", std::nullopt));  // nor is the root row
  EXPECT_FALSE(m.move_pane("missing", "a", std::nullopt));
  // Comparing whole spaces catches side effects that the return values would not show, such as a
  // changed focus or a pane taken out before the refusal.
  EXPECT_EQ(m.spaces, before.spaces);
}

TEST(ModelOperations, MoveSpaceStaysWithinItsMachinesGroup) {
  struct Case {
    const char* id;
    size_t position;
    const char* expected;
  };
  // Sorted first: l1, l2, l3 (local), a/1, a/2 (machine a), b/1.
  const Case cases[] = {
      {"l3", 0, "l3,l1,l2,a/1,a/2,b/1"}, {"l3", 1, "l3,l1,l2,a/1,a/2,b/1"}, {"l1", 2, "l2,l1,l3,a/1,a/2,b/1"},
      {"l1", 99, "l2,l3,l1,a/1,a/2,b/1"}, {"a/2", 1, "l1,l2,l3,a/2,a/1,b/1"}, {"a/1", 6, "l1,l2,l3,a/2,a/1,b/1"},
      {"b/1", 1, "l1,l2,l3,a/1,a/2,b/1"},
  };
  const auto build = [] {
    model::Model m;
    // The groups are interleaved on purpose. Sorting must bring them together, local spaces first,
    // and keep the order inside a group: l1, l2, l3 and a/1, a/2.
    for (const char* id : {"b/1", "l1", "a/1", "l2", "a/2", "l3"}) {
      model::Space s = space(id, {});
      if (std::string_view(id).find('/') != std::string_view::npos) s.machine = std::string(1, id[0]);
      m.spaces.push_back(std::move(s));
    }
    return m;
  };
  for (const Case& c : cases) {
    model::Model m = build();
    // The result tells whether the space was found, not whether it moved: b/1 is alone in its
    // group and stays in place, yet the call returns true.
    EXPECT_TRUE(m.move_space(c.id, c.position));
    EXPECT_EQ(space_ids(m), c.expected) << c.id << " to " << c.position;
  }
  model::Model m = build();
  EXPECT_FALSE(m.move_space("missing", 1));
  EXPECT_EQ(space_ids(m), "l1,l2,l3,a/1,a/2,b/1");  // sorted all the same
}

// ---------------------------------------------------------------------------------------------
// Removing

TEST(ModelOperations, RemovingTheLastPaneRemovesTheTabAndTheSpace) {
  for (auto [removed, next_active] : {std::pair{"d", "sx"}, std::pair{"x", "s2"}}) {
    model::Model m = two_spaces();
    // The order becomes s1, sx, s2. Removing x leaves s2 next in line, while removing d takes away
    // the last space, so the activity goes back to sx.
    m.spaces.insert(m.spaces.begin() + 1, space("sx", {tab("tx", {term("x", "t-x")})}, "", "/srv/x"));
    m.active = m.space_of(removed)->id;
    const model::Model::PaneRemoval r = m.remove_pane(removed);
    EXPECT_TRUE(r.tab && r.space);
    EXPECT_EQ(m.active, next_active);  // the following space, or the new last one
    ASSERT_FALSE(m.recent.empty());
    // The comparison goes through string_view because "removed" is a plain char pointer, and
    // comparing two of those would compare addresses instead of text.
    EXPECT_EQ(m.recent.front().folder, removed == std::string_view("d") ? "/work" : "/srv/x");
  }
}

TEST(ModelOperations, RemovingAPaneKeepsItsTabAndTidiesTheTree) {
  model::Model m;
  // Once b is gone the column holds c alone. Such a column is dissolved and c takes its place in
  // the root row, which gives "t[a,c]".
  m.spaces.push_back(space("s", {tab("t", {term("a"), box("column", "col", {term("b"), term("c")})})}));
  const model::Model::PaneRemoval r = m.remove_pane("b");
  EXPECT_FALSE(r.tab || r.space);
  EXPECT_EQ(shape(m.spaces[0].tabs[0].root), "t[a,c]");
  EXPECT_FALSE(m.remove_pane("t").tab);  // the root itself is never removed
  EXPECT_EQ(shape(m.spaces[0].tabs[0].root), "t[a,c]");
  const model::Model::PaneRemoval none = m.remove_pane("missing");
  EXPECT_FALSE(none.tab || none.space);
}

TEST(ModelOperations, RemovingTheFocusedPaneFocusesTheLastPaneThatHadTheFocus) {
  model::Model m;
  m.spaces.push_back(space("s", {tab("t", {term("a"), term("b"), term("c"), term("d")})}));
  model::Tab& t = m.spaces[0].tabs[0];
  // The history runs from oldest to latest, so b is next. It leaves the history on getting the
  // focus, and "gone", which names no pane, is dropped as well, leaving just "a".
  t.before = {"a", "gone", "b"};
  t.focused = "c";
  m.remove_pane("c");
  EXPECT_EQ(t.focused, "b");
  EXPECT_EQ(t.before, std::vector<std::string>{"a"});

  // With no history, the focus falls to the first pane left in the tree: of a and d, that is a.
  t.before.clear();
  m.remove_pane("b");
  EXPECT_EQ(t.focused, "a");

  // Removing a pane that is not focused only drops it from the history.
  t.before = {"d", "x"};
  m.remove_pane("d");
  EXPECT_EQ(t.focused, "a");
  EXPECT_EQ(t.before, std::vector<std::string>{"x"});
}

TEST(ModelOperations, RemovingTheZoomedPaneClearsTheZoom) {
  model::Model m;
  m.spaces.push_back(space("s", {tab("t", {term("a"), term("b"), term("c")})}));
  model::Tab& t = m.spaces[0].tabs[0];
  t.zoomed = "b";
  m.remove_pane("a");
  EXPECT_EQ(t.zoomed, "b");
  m.remove_pane("b");
  EXPECT_FALSE(t.zoomed);
}

TEST(ModelOperations, RemoveTabHandsTheActivityToItsNeighbour) {
  struct Case {
    const char* removed;
    const char* active_before;
    std::optional<std::string> active_after;
  };
  // The following tab takes over, or the new last one when the removed tab was at the end.
  // Removing a tab that is not active changes nothing: with t1 active, taking t2 away leaves t1.
  const Case cases[] = {{"t3", "t3", "t2"}, {"t1", "t1", "t2"}, {"t2", "t1", "t1"}, {"t2", "t2", "t3"}};
  for (const Case& c : cases) {
    model::Model m;
    m.spaces.push_back(space("s", {tab("t1", {term("a", "x")}), tab("t2", {term("b", "y"), term("c", "z")}),
                                   tab("t3", {term("d", "w")})}));
    m.spaces[0].active = c.active_before;
    const model::Model::TabRemoval r = m.remove_tab(c.removed);
    EXPECT_FALSE(r.space);
    EXPECT_EQ(m.spaces[0].active, c.active_after) << "removing " << c.removed;
  }
  model::Model m;
  m.spaces.push_back(space("s", {tab("t1", {term("a", "x"), term("b", "")})}));
  m.active = "s";
  const model::Model::TabRemoval r = m.remove_tab("t1");
  // The empty address of the pane not started yet is returned too, so a caller must expect empty
  // strings in this list.
  EXPECT_EQ(r.addresses, (std::vector<std::string>{"x", ""}));
  EXPECT_TRUE(r.space);
  EXPECT_TRUE(m.spaces.empty());
  // The tab was the last of its space and the space the last of the model, so no id is left to be
  // active and the field is cleared.
  EXPECT_FALSE(m.active);
  EXPECT_TRUE(m.remove_tab("t1").addresses.empty());
}

TEST(ModelOperations, RemoveSpaceRemembersItInRecentOnceAndAtMostTwenty) {
  model::Model m;
  for (int i = 0; i < 20; ++i) m.recent.push_back({"old" + std::to_string(i), "/f"});
  // The list is already full with 20 entries, one of them an older "api". Dropping that one makes
  // room for the new entry at the front, so old19 survives at the back.
  m.recent[7].name = "api";
  m.spaces.push_back(space("s1", {tab("t1", {term("a", "x")}), tab("t2", {term("b", "y")})}, "api", "/srv/api"));
  m.spaces.push_back(space("s2", {}));
  m.active = "s2";
  EXPECT_EQ(m.remove_space("s1"), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(m.recent.size(), 20u);
  EXPECT_EQ(m.recent.front(), (model::Recent{"api", "/srv/api"}));
  EXPECT_EQ(m.recent.back().name, "old19");  // the older "api" went, so nothing else did
  EXPECT_EQ(std::count_if(m.recent.begin(), m.recent.end(), [](auto& r) { return r.name == "api"; }), 1);
  EXPECT_EQ(m.active, "s2");  // it was not the active space

  // No entry has this name, so the list would grow to 21. The oldest entry, old19, is cut off and
  // old18 becomes the last.
  m.spaces.push_back(space("s3", {}, "new"));
  m.remove_space("s3");
  EXPECT_EQ(m.recent.size(), 20u);
  EXPECT_EQ(m.recent.back().name, "old18");
  EXPECT_TRUE(m.remove_space("missing").empty());
}

TEST(ModelOperations, RemoveSpaceCountsAnActiveIdThatNamesNoSpaceAsTheFirst) {
  model::Model m = two_spaces();
  // The stale id stands for s1, so removing s1 counts as removing the active space and s2 takes
  // over. A plain comparison of ids would leave "gone" in place.
  m.active = "gone";
  m.remove_space("s1");
  EXPECT_EQ(m.active, "s2");
}

// ---------------------------------------------------------------------------------------------
// Selecting, focusing and settling

TEST(ModelOperations, FocusHistoryKeepsTheThirtyTwoLatestFormerFoci) {
  model::Tab t = tab("t", {});
  // Forty calls leave p39 focused and 39 former foci, p0 to p38. The limit of 32 drops the seven
  // oldest, so the history starts at p7.
  for (int i = 0; i < 40; ++i) t.focus("p" + std::to_string(i));
  ASSERT_EQ(t.before.size(), 32u);
  EXPECT_EQ(t.before.front(), "p7");
  EXPECT_EQ(t.before.back(), "p38");
  EXPECT_EQ(t.focused, "p39");

  // Focusing a pane of the history moves it out of it; refocusing changes nothing.
  t.focus("p20");
  EXPECT_EQ(t.before.back(), "p39");
  EXPECT_EQ(std::count(t.before.begin(), t.before.end(), "p20"), 0);
  const std::vector<std::string> kept = t.before;
  t.focus("p20");
  EXPECT_EQ(t.before, kept);

  model::Tab fresh = tab("u", {});
  fresh.before = {"x"};
  fresh.focus("x");  // nothing had the focus: the history stays as it is
  EXPECT_EQ(fresh.before, std::vector<std::string>{"x"});
}

TEST(ModelOperations, FocusPaneMakesItsTabAndSpaceActiveAndUnsettlesTheTab) {
  model::Model m = two_spaces();
  // Both the space and the tab differ from the active ones, so focusing d has to change the active
  // space, the active tab and the focused pane, and clear the settled mark on the way.
  m.spaces[1].tabs[0].settled = 5;
  ASSERT_TRUE(m.focus_pane("d"));
  EXPECT_EQ(m.active, "s2");
  EXPECT_EQ(m.spaces[1].active, "t3");
  EXPECT_EQ(m.spaces[1].tabs[0].focused, "d");
  EXPECT_FALSE(m.spaces[1].tabs[0].settled);
  EXPECT_EQ(m.focused_pane(), "d");
  EXPECT_FALSE(m.focus_pane("missing"));
  EXPECT_FALSE(m.select_tab("missing"));
}

TEST(ModelOperations, SettlingTheActiveTabHandsTheActivityToTheNextUnsettledTab) {
  struct Case {
    std::vector<bool> settled;  // of t1, t2, t3 before
    const char* active;
    const char* settling;
    const char* expected;
  };
  // The search starts after the settled tab and wraps round. In the second case t3 follows t2 but
  // is settled, so t1 gets the activity. In the last case "gone" stands for t1, the very tab being
  // settled, so t2 takes over.
  const Case cases[] = {
      {{true, false, false}, "t2", "t2", "t3"},
      {{false, false, true}, "t2", "t2", "t1"},  // wraps round
      {{true, false, true}, "t2", "t2", "t2"},   // every other tab is settled
      {{false, false, false}, "t1", "t3", "t1"},  // not the active tab
      {{false, false, false}, "gone", "t1", "t2"},  // the fallback active tab counts
  };
  for (const Case& c : cases) {
    model::Model m;
    m.spaces.push_back(space("s", {tab("t1", {}), tab("t2", {}), tab("t3", {})}));
    for (size_t i = 0; i < 3; ++i)
      if (c.settled[i]) m.spaces[0].tabs[i].settled = 1;
    m.spaces[0].active = c.active;
    ASSERT_TRUE(m.settle(c.settling, 777));
    EXPECT_EQ(m.spaces[0].active, c.expected) << "settling " << c.settling;
    // The value passed in is stored as it is, also on a tab that stays active because no unsettled
    // one is left.
    EXPECT_EQ(m.tab(c.settling)->settled, 777u);
  }

  model::Model m;
  m.spaces.push_back(space("s", {tab("only", {})}));
  ASSERT_TRUE(m.settle("only", 1));
  EXPECT_EQ(m.spaces[0].active, "only");
  // The result tells whether a mark was cleared, so a second call on the same tab returns false,
  // just as a call with an unknown id does.
  EXPECT_TRUE(m.unsettle("only"));
  EXPECT_FALSE(m.unsettle("only"));
  EXPECT_FALSE(m.settle("missing", 1));
  EXPECT_FALSE(m.unsettle("missing"));
}

}  // namespace model_ops_test
