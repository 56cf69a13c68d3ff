// The tab order of a frame: ordering by group path then paint order, traversal with
// wrap-around and skipping, replay, and the window's focus_next / focus_prev over it.
#include "zoda/window/input/tab_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "zoda_test/element_conformance.h"

namespace zoda_tab_stop_test {
namespace {

using zoda::FocusHandle;
using zoda::FocusId;
using zoda::TabStopMap;
using zoda::window::FocusMap;

// A handle with its settings; painted in a map as `{"g", order}` group marks or handles.
struct Stop {
  int32_t tab_index = 0;
  bool tab_stop = true;
};

// The handles of a test come from the one map_, so their ids can be compared with each other. Each
// test starts with a fresh map.
class TabStops : public ::testing::Test {
 protected:
  FocusHandle handle(Stop s) { return FocusHandle::make(map_).tab_index(s.tab_index).tab_stop(s.tab_stop); }
  // Turns a handle into its place in the painted list by comparing ids. None means either no
  // handle or one that is not in the list.
  std::optional<size_t> index_of(const std::optional<FocusHandle>& h, const std::vector<FocusHandle>& all) {
    if (!h) return std::nullopt;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].id() == h->id()) return i;
    return std::nullopt;
  }
  std::shared_ptr<FocusMap> map_ = std::make_shared<FocusMap>();
};

TEST_F(TabStops, AnEmptyMapAnswersNone) {
  TabStopMap tabs;
  // Has an id in the focus map but is never inserted, so neither the lookup nor the fallback to
  // the ends finds anything.
  FocusHandle stray = handle({});
  EXPECT_FALSE(tabs.next(std::nullopt));
  EXPECT_FALSE(tabs.prev(std::nullopt));
  EXPECT_FALSE(tabs.next(stray.id()));
  EXPECT_FALSE(tabs.prev(stray.id()));
}

TEST_F(TabStops, TraversalWrapsSkipsAndFallsBackToTheEnds) {
  struct Case {
    std::string name;
    std::vector<Stop> painted;
    std::optional<size_t> focused;  // index into painted; none: nothing focused
    bool focused_unknown = false;   // focus a handle that was not painted
    std::optional<size_t> next, prev;
  };
  // In the row with indices 2, 0, 1 the tab order is painted[1], painted[2], painted[0]. From
  // painted[1], next is 2, while prev steps off the front and wraps to 0. A focused handle that is
  // not itself a tab stop still counts as the starting place.
  const std::vector<Case> cases = {
      {"A focused", {{0}, {0}, {0}}, 0, false, 1, 2},
      {"C focused wraps to A", {{0}, {0}, {0}}, 2, false, 0, 1},
      {"single tab stop answers itself", {{0}}, 0, false, 0, 0},
      {"nothing focused: first and last", {{0}, {0}, {0}}, std::nullopt, false, 0, 2},
      {"unpainted focus: first and last", {{0}, {0}, {0}}, std::nullopt, true, 0, 2},
      {"non tab stops are skipped", {{0, false}, {0}, {0, false}, {0}, {0, false}}, 1, false, 3, 3},
      {"from a non tab stop", {{0}, {0, false}, {0}}, 1, false, 2, 0},
      {"ends that are not tab stops", {{0, false}, {0}, {0, false}}, std::nullopt, false, 1, 1},
      {"no tab stop at all", {{0, false}, {0, false}}, 0, false, std::nullopt, std::nullopt},
      {"tab indices order: 2, 0, 1", {{2}, {0}, {1}}, 1, false, 2, 0},
      {"negative indices sort first", {{0}, {-1}}, std::nullopt, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TabStopMap tabs;
    std::vector<FocusHandle> painted;
    for (Stop s : c.painted) {
      painted.push_back(handle(s));
      tabs.insert(painted.back());
    }
    std::optional<FocusId> focused;
    FocusHandle stray = handle({});
    if (c.focused) focused = painted[*c.focused].id();
    if (c.focused_unknown) focused = stray.id();
    EXPECT_EQ(index_of(tabs.next(focused), painted), c.next);
    EXPECT_EQ(index_of(tabs.prev(focused), painted), c.prev);
  }
}

// The paths are two [2], in_group [1, 5], in_group_first [1, 0] and one [1]. Paths compare element
// by element and a prefix comes first, which gives [1], [1, 0], [1, 5], [2] although one was
// painted last.
TEST_F(TabStops, GroupsSortAmongTopLevelHandlesByTheirOrderValue) {
  TabStopMap tabs;
  FocusHandle two = handle({2}), in_group = handle({5}), one = handle({1}), in_group_first = handle({0});
  tabs.insert(two);
  tabs.begin_group(1);
  tabs.insert(in_group);
  tabs.insert(in_group_first);
  tabs.end_group();
  tabs.end_group();  // unbalanced: harmless
  tabs.insert(one);
  // Path [1] sorts before the group's [1, x]; the group's members sort by their own index.
  std::vector<FocusId> order;
  std::optional<FocusHandle> at = tabs.next(std::nullopt);
  // Traversal wraps, so next keeps answering as long as a tab stop exists; the count of four ends
  // the walk after one full turn.
  for (int i = 0; i < 4 && at; ++i, at = tabs.next(at->id())) order.push_back(at->id());
  EXPECT_EQ(order, (std::vector<FocusId>{one.id(), in_group_first.id(), in_group.id(), two.id()}));
}

TEST_F(TabStops, AHandlePaintedTwiceContinuesFromItsLaterPlace) {
  TabStopMap tabs;
  // Equal indices leave paint order to decide, so the order is a, b, a, c. A lookup by a's id
  // starts from the third place: next is c and prev is b.
  FocusHandle a = handle({}), b = handle({}), c = handle({});
  tabs.insert(a);
  tabs.insert(b);
  tabs.insert(a);
  tabs.insert(c);
  EXPECT_EQ(tabs.next(a.id())->id(), c.id());
  EXPECT_EQ(tabs.prev(a.id())->id(), b.id());
  EXPECT_EQ(tabs.prev(b.id())->id(), a.id());  // a's first place is still in the order
}

TEST_F(TabStops, AnOrderAskedForHalfWayFollowsLaterInsertions) {
  TabStopMap tabs;
  FocusHandle a = handle({}), b = handle({}), first = handle({-1});
  tabs.insert(a);
  EXPECT_EQ(tabs.next(std::nullopt)->id(), a.id());
  EXPECT_EQ(tabs.next(a.id())->id(), a.id());
  tabs.insert(b);
  tabs.insert(first);  // sorts before both by its index
  EXPECT_EQ(tabs.next(std::nullopt)->id(), first.id());
  EXPECT_EQ(tabs.next(a.id())->id(), b.id());
  EXPECT_EQ(tabs.prev(first.id())->id(), b.id());  // wraps to the last
  // Clearing forgets the handles, so even a known id answers none, and the map can be filled again
  // afterwards.
  tabs.clear();
  EXPECT_FALSE(tabs.next(a.id()));
  tabs.insert(b);
  EXPECT_EQ(tabs.prev(std::nullopt)->id(), b.id());
}

TEST_F(TabStops, ReplayRecordsTheOperationsAnewAndKeepsTheirOrder) {
  TabStopMap previous;
  FocusHandle top = handle({3}), grouped = handle({0});
  previous.insert(top);
  // The lengths before and after the group mark out a slice that holds both its begin and its end,
  // so the replay leaves no group open. The top handle lies before the slice and is not carried
  // over.
  size_t start = previous.operations_len();
  previous.begin_group(2);
  previous.insert(grouped);
  previous.end_group();
  size_t end = previous.operations_len();

  TabStopMap next;
  FocusHandle before = handle({2});
  next.insert(before);
  next.replay(previous.operations().subspan(start, end - start));
  EXPECT_EQ(next.operations_len(), 4u);
  EXPECT_EQ(next.next(before.id())->id(), grouped.id());  // [2] < [2, 0]
  TabStopMap again;
  again.replay(next.operations());
  EXPECT_EQ(again.next(before.id())->id(), grouped.id());
  EXPECT_FALSE(again.focus_handle_for_order(1).has_value());  // a group mark
}

// Against sorting every node: random paint sequences with nested groups.
TEST_F(TabStops, NextAndPrevAgreeWithSortingAllNodes) {
  // A fixed seed gives the same paint sequences on each run, so a failing round can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    TabStopMap tabs;
    struct Node {
      std::vector<int64_t> path;
      size_t seq;
      bool tab_stop;
      FocusHandle handle;
    };
    std::vector<Node> nodes;
    std::vector<int64_t> open;
    size_t seq = 0;
    int steps = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < steps; ++i) {
      unsigned pick = rng() % 10;
      // At eight open groups a pick of 0 or 1 falls through to the next branch and closes one, so
      // nesting never goes deeper than eight.
      if (pick < 2 && open.size() < 8) {
        int64_t order = static_cast<int64_t>(rng() % 5) - 2;
        tabs.begin_group(order);
        open.push_back(order);
        ++seq;
      } else if (pick < 3) {
        tabs.end_group();
        // The map gets the call even when no group is open, so unbalanced ends are covered too;
        // the mirror just has nothing to pop.
        if (!open.empty()) open.pop_back();
        ++seq;
      } else {
        FocusHandle h = handle({static_cast<int32_t>(rng() % 5) - 2, rng() % 3 != 0});
        tabs.insert(h);
        std::vector<int64_t> path = open;
        path.push_back(h.get_tab_index());
        nodes.push_back({path, seq++, h.get_tab_stop(), h});
      }
    }
    std::vector<Node> sorted = nodes;
    // Vectors compare lexicographically, so [1] comes before [1, -2]. seq is unique, which makes
    // the order total and lets the unstable std::sort give just one result.
    std::sort(sorted.begin(), sorted.end(), [](const Node& a, const Node& b) {
      if (a.path != b.path) return a.path < b.path;
      return a.seq < b.seq;
    });
    // The reference answer. It first walks from the neighbour of from in the given direction, then
    // scans again from the opposite end. That second scan can reach from itself, which is how a
    // lone tab stop answers itself.
    auto expected = [&](std::optional<size_t> from, bool forward) -> std::optional<FocusId> {
      size_t n = sorted.size();
      std::vector<size_t> candidates;
      if (from) {
        for (size_t k = 1; k < n; ++k) {
          // Going backward, the unsigned subtraction wraps when k exceeds *from; the check on the
          // next line breaks before that value is used as an index.
          size_t at = forward ? *from + k : *from - k;
          if (forward ? at >= n : k > *from) break;
          if (sorted[at].tab_stop) return sorted[at].handle.id();
        }
      }
      for (size_t k = 0; k < n; ++k) {
        size_t at = forward ? k : n - 1 - k;
        if (sorted[at].tab_stop) return sorted[at].handle.id();
      }
      return std::nullopt;
    };
    auto id_of = [](const std::optional<FocusHandle>& h) { return h ? std::optional<FocusId>(h->id()) : std::nullopt; };
    EXPECT_EQ(id_of(tabs.next(std::nullopt)), expected(std::nullopt, true));
    EXPECT_EQ(id_of(tabs.prev(std::nullopt)), expected(std::nullopt, false));
    for (const Node& node : nodes) {
      // The latest place of the handle (each handle is painted once here).
      size_t at = 0;
      while (sorted[at].seq != node.seq) ++at;
      EXPECT_EQ(id_of(tabs.next(node.handle.id())), expected(at, true)) << "round " << round;
      EXPECT_EQ(id_of(tabs.prev(node.handle.id())), expected(at, false)) << "round " << round;
    }
  }
}

TEST(WindowTabOrder, FocusNextAndPrevFollowTheRenderedFramesOrder) {
  zoda_test::ElementWindow w;
  std::vector<FocusHandle> handles;
  w.test_app().update([&](zoda::App& app) {
    // Indices 1, 0, 2 give the tab order handles[1], handles[0], handles[2].
    for (int32_t index : {1, 0, 2}) handles.push_back(app.focus_handle().tab_index(index).tab_stop(true));
  });
  w.frame([&](zoda::Window& window, zoda::App& app) {
    window.focus_next(app);  // nothing rendered yet: nothing changes
    EXPECT_FALSE(window.focused_id().has_value());
    window.next_frame_tab_stops().begin_group(0);
    for (const FocusHandle& h : handles) window.next_frame_tab_stops().insert(h);
    window.next_frame_tab_stops().end_group();
    // focus_next reads the finished records, so the insertions above count only after this call.
    window.finish_frame_records();
    window.focus_next(app);
    EXPECT_EQ(window.focused_id(), handles[1].id());
    window.focus_next(app);
    EXPECT_EQ(window.focused_id(), handles[0].id());
    // From handles[0] the first step back reaches handles[1], the first in order; the second one
    // wraps.
    window.focus_prev(app);
    window.focus_prev(app);
    EXPECT_EQ(window.focused_id(), handles[2].id());  // wrapped from the first to the last
    window.finish_frame_records();  // a frame without tab stops: nothing changes
    window.focus_next(app);
    EXPECT_EQ(window.focused_id(), handles[2].id());
  });
}

}  // namespace
}  // namespace zoda_tab_stop_test
