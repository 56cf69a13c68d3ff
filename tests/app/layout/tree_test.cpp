/*
 * Checks lookups, visibility, splitting, swapping, removal, id filling, snapping and equality of
 * layout trees. The helpers blk and ctr build layout JSON as text, tree_of parses it, and shape or
 * ids turns the resulting tree back into a short string that a test compares with a literal. JSON
 * that does not parse is reported as a failed expectation and the test goes on with an empty tree,
 * so look for a parse error before reading later mismatches. Tests share no state: those that
 * change a tree build their own, and those about refused changes compare it with a copy taken
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "src/layout/node.h"
#include "tests/app/layout/tree_fixture.h"

namespace layout = mirvo_app::layout;
using layout::Node;
using layout_test::tree_of;

namespace {

// A block showing terminal `address`, as JSON.
std::string blk(std::string_view id, std::string_view more = "") {
  // Both arguments are pasted in unescaped. `more` has to be one or more complete JSON members
  // without a leading comma, such as "hidden":true, because the comma and the closing brace are
  // added here.
  std::string out = R"({"type":"block","content":{"terminal":"t"},"id":")" + std::string(id) + "\"";
  if (!more.empty()) out += "," + std::string(more);
  return out + "}";
}

// Children arrive as finished JSON text, so calls nest: ctr("row", "r", {blk("a")}) wraps the text
// of block a in the children array of row r. `more` follows the same rule as in blk and lands
// after that array.
std::string ctr(std::string_view type, std::string_view id, std::initializer_list<std::string> children,
                std::string_view more = "") {
  std::string out = R"({"type":")" + std::string(type) + R"(","id":")" + std::string(id) + R"(","children":[)";
  bool first = true;
  for (const std::string& c : children) {
    if (!first) out += ",";
    out += c;
    first = false;
  }
  out += "]";
  if (!more.empty()) out += "," + std::string(more);
  return out + "}";
}

// A missing size gives no text at all, which keeps it distinct from an explicit weight of 1,
// printed as "@w1". %g drops trailing zeros, so 0.5 prints as "@w0.5" and 300 pixels as "@px300".
std::string tree_size(const Node& n) {
  if (!n.size) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "@%s%g", n.size->is_px() ? "px" : "w", static_cast<double>(n.size->value));
  return buf;
}

// The shape of a tree: ids, sizes, kinds and a stack's active child, e.g. "r:row(a@w1,b@px300)".
std::string shape(const Node& n) {
  std::string out = n.id + tree_size(n);
  if (n.is_block()) return out;
  out += std::string(":") + layout::type_name(n.kind.type);
  // Printed whenever it is set, even if it names no direct child; the split cases depend on seeing
  // such a leftover value. Titles, hidden flags and floating blocks do not appear in the shape, so
  // tests about those check them separately.
  if (n.kind.active) out += "[" + *n.kind.active + "]";
  out += "(";
  for (size_t i = 0; i < n.children().size(); ++i) out += (i ? "," : "") + shape(n.children()[i]);
  return out + ")";
}

// Joins ids with spaces in the order given; an empty list gives "", which is how the visibility
// cases say that nothing shows. Leading nodes with an empty id leave no trace, since the separator
// depends on the text gathered so far.
std::string ids(const std::vector<const Node*>& nodes) {
  std::string out;
  for (const Node* n : nodes) out += (out.empty() ? "" : " ") + n->id;
  return out;
}

// The deep x sits inside the first child, so pre-order reaches it before the x that is a direct
// child of the root. An empty id is looked up like any other and finds the unnamed block.
TEST(LayoutTree, LookupsTakeTheFirstMatchInPreOrder) {
  Node tree = tree_of(ctr("row", "r",
                          {ctr("column", "c", {blk("x", R"("title":"deep")")}), blk("x", R"("title":"late")"),
                           blk("", R"("title":"anonymous")")}));
  ASSERT_TRUE(tree.find("x"));
  EXPECT_EQ(tree.find("x")->title, "deep");
  // Compares addresses: the search includes the node it is called on and returns a pointer into
  // the tree, not a copy.
  EXPECT_EQ(tree.find("r"), &tree);
  EXPECT_EQ(tree.find("nothing"), nullptr);
  EXPECT_EQ(tree.find("")->title, "anonymous");
  EXPECT_EQ(tree.find_mut("x"), tree.find("x"));

  // A direct child is preferred to a deeper node with the same id when removing.
  auto removed = layout::remove_inner(tree, "x");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->title, "late");
  EXPECT_EQ(tree.find("x")->title, "deep");
}

// The walk lists tree nodes in pre-order and leaves floating blocks out. Of the blocks, panes
// keeps those with terminal or mod content and drops the tab and agent ones, hence "a m b".
TEST(LayoutTree, WalkPanesAndFloatingBlocks) {
  Node tree = tree_of(ctr(
      "row", "r",
      {ctr("stack", "s", {blk("a"), R"({"type":"block","id":"m","content":{"mod":"files"}})"},
           R"("floating":[{"id":"f","content":{"agent":"x"}}])"),
       R"({"type":"block","id":"tab","content":{"tab":"active"},"floating":[{"id":"f","content":{"agent":"y"}},{"id":"g","content":{"agent":"z"}}]})",
       R"({"type":"block","id":"ag","content":{"agent":"focused"}})", blk("b")}));
  EXPECT_EQ(ids(tree.walk()), "r s a m tab ag b");
  EXPECT_EQ(ids(tree.panes()), "a m b");
  EXPECT_EQ(ids(tree.find("s")->walk()), "s a m");

  // Two nodes carry a floating block named f. The one on s comes first in pre-order, so its agent
  // x is found and not y.
  layout::Float* f = tree.find_float_mut("f");
  ASSERT_TRUE(f);
  EXPECT_EQ(std::get<layout::Content::Agent>(f->content.value).agent, "x");
  EXPECT_EQ(std::get<layout::Content::Agent>(tree.find_float_mut("g")->content.value).agent, "z");
  EXPECT_EQ(tree.find_float_mut("a"), nullptr);  // node ids are not floating-block ids
}

// A row or column shows its children that are not hidden, while a stack shows one child: the
// active one, or the first that is not hidden when the active one is hidden, missing or unset. The
// rule applies again inside the chosen child, so an active row yields both of its blocks. A hidden
// root shows nothing.
TEST(LayoutTree, VisibleBlocks) {
  struct Case {
    std::string tree;
    const char* visible;
  } cases[] = {
      {ctr("row", "r", {blk("a"), blk("b", R"("hidden":true)"), ctr("column", "c", {blk("d"), blk("e")})}), "a d e"},
      {ctr("stack", "s", {blk("a"), blk("b")}, R"("active":"b")"), "b"},
      {ctr("stack", "s", {blk("a", R"("hidden":true)"), blk("b"), blk("c")}, R"("active":"a")"), "b"},
      {ctr("stack", "s", {blk("a"), blk("b")}, R"("active":"gone")"), "a"},
      {ctr("stack", "s", {blk("a", R"("hidden":true)"), blk("b", R"("hidden":true)")}), ""},
      {ctr("stack", "s", {}), ""},
      {ctr("row", "r", {blk("a")}, R"("hidden":true)"), ""},
      {ctr("stack", "s", {ctr("stack", "inner", {blk("a"), blk("b")}, R"("active":"b")"), blk("c")}), "b"},
      {ctr("stack", "s", {blk("a"), ctr("row", "r", {blk("b"), blk("c")})}, R"("active":"r")"), "b c"},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(tree_of(c.tree).visible_blocks()), c.visible) << c.tree;
}

// The path runs from the root to the target, both included. The unnamed column keeps its place as
// an empty string, and a hidden node is still reached.
TEST(LayoutTree, PathTo) {
  Node tree = tree_of(ctr("row", "r", {blk("a"), ctr("column", "", {blk("b", R"("hidden":true)")})}));
  EXPECT_EQ(tree.path_to("r"), (std::vector<std::string>{"r"}));
  EXPECT_EQ(tree.path_to("b"), (std::vector<std::string>{"r", "", "b"}));
  EXPECT_EQ(tree.path_to("nothing"), std::nullopt);
}

TEST(LayoutTree, Select) {
  Node tree = tree_of(ctr(
      "row", "r",
      {ctr("stack", "s", {blk("a"), blk("b", R"("hidden":true)"), ctr("row", "deep", {blk("c")})}, R"("active":"a")"),
       ctr("stack", "empty", {})}));
  EXPECT_TRUE(tree.select("s", "a"));  // already active
  EXPECT_TRUE(tree.select("s", "b"));  // hidden, but still selected
  EXPECT_EQ(tree.find("s")->kind.active, "b");
  // The stored choice and what shows differ here: `active` is b, but b is hidden, so the first
  // child that is not hidden shows instead.
  EXPECT_EQ(ids(tree.visible_blocks()), "a");
  EXPECT_FALSE(tree.select("s", "c"));  // not a direct child
  EXPECT_FALSE(tree.select("r", "s"));  // not a stack
  EXPECT_FALSE(tree.select("empty", ""));
  EXPECT_FALSE(tree.select("nothing", "a"));
  // The refused calls above left the earlier selection in place.
  EXPECT_EQ(tree.find("s")->kind.active, "b");
}

TEST(LayoutTree, SplitBesideOrByWrapping) {
  // The 50 pixels tell the two ways of splitting apart. A wrapped new node keeps them, while one
  // put beside its target loses them for a weight: half of the target's, so 2 becomes 1 and 1, and
  // an unsized target counts as 1 and gives 0.5 each. A target in pixels keeps its size and the
  // new node gets 0.5.
  const std::string new_block = blk("n", R"("size":{"px":50})");
  struct Case {
    std::string tree;
    const char* target;
    layout::Direction direction;
    const char* after;
  } cases[] = {
      // The root: wrapped in a container named by the caller, which takes the old root's size.
      {ctr("column", "root", {}, R"("size":{"weight":3})"), "root", layout::Direction::Right,
       "box@w3:row(root:column(),n@px50)"},
      // Beside the target in a row: the weight is halved between the two.
      {ctr("row", "r", {blk("a", R"("size":{"weight":2})"), blk("b")}), "a", layout::Direction::Right,
       "r:row(a@w1,n@w1,b)"},
      {ctr("row", "r", {blk("a", R"("size":{"px":300})")}), "a", layout::Direction::Right, "r:row(a@px300,n@w0.5)"},
      {ctr("column", "c", {blk("a"), blk("b")}), "b", layout::Direction::Down, "c:column(a,b@w0.5,n@w0.5)"},
      // Across the parent's direction: wrapped, the wrapper keeping the target's size and the new
      // node its own.
      {ctr("row", "r", {blk("a", R"("size":{"weight":2})"), blk("b")}), "a", layout::Direction::Down,
       "r:row(box@w2:column(a,n@px50),b)"},
      {ctr("column", "c", {blk("a")}), "a", layout::Direction::Right, "c:column(box:row(a,n@px50))"},
      // In a stack: wrapped; the stack keeps its `active`, which now names no direct child.
      {ctr("stack", "s", {blk("a"), blk("b")}, R"("active":"a")"), "a", layout::Direction::Right,
       "s:stack[a](box:row(a,n@px50),b)"},
  };
  for (const Case& c : cases) {
    Node tree = tree_of(c.tree);
    // The name "box" is passed each time but appears only in the cases that need a wrapper.
    EXPECT_TRUE(tree.split(c.target, c.direction, tree_of(new_block), "box")) << c.tree;
    EXPECT_EQ(shape(tree), c.after) << c.tree;
  }

  Node stacked = tree_of(ctr("stack", "s", {blk("a"), blk("b")}, R"("active":"a")"));
  ASSERT_TRUE(stacked.split("a", layout::Direction::Right, tree_of(new_block), "box"));
  // `active` still says a, which now lies inside box. The stack therefore falls back to its first
  // child that is not hidden, the box, and both blocks in it show.
  EXPECT_EQ(ids(stacked.visible_blocks()), "a n");

  Node untouched = tree_of(ctr("row", "r", {blk("a")}));
  const Node before = untouched;
  EXPECT_FALSE(untouched.split("missing", layout::Direction::Down, tree_of(new_block), "box"));
  EXPECT_EQ(untouched, before);
}

// A split never makes a tree that readers would refuse: past max_nodes it is refused with a
// message for the person, and the tree stays as it was.
TEST(LayoutTree, SplitsStopAtTheNodeLimit) {
  Node tree = tree_of(ctr("row", "r", {blk("a")}));
  size_t made = 0;
  // The refusal is empty while a split is allowed. Splitting a to the right inside a row puts the
  // new node beside it, so each turn adds one node and no wrapper.
  while (!layout::split_refusal(tree, "a", layout::Direction::Right, tree_of(blk("n")))) {
    // This must be an ASSERT: a failed split leaves the tree as it was, so the loop condition
    // would not change and the loop would not end. The counter gives each new block its own id.
    ASSERT_TRUE(tree.split("a", layout::Direction::Right, tree_of(blk("n" + std::to_string(made++))), "box"));
    ASSERT_LE(tree.count(), layout::max_nodes);
  }
  EXPECT_GE(tree.count(), layout::max_nodes - 2);
  // The expected text spells out 1000 and does not take it from max_nodes, so a change of the
  // limit has to be made here too.
  EXPECT_EQ(layout::split_refusal(tree, "a", layout::Direction::Right, tree_of(blk("n"))),
            "A tab holds at most 1000 layout nodes; close a pane first.");
  const Node before = tree;
  EXPECT_FALSE(tree.split("a", layout::Direction::Down, tree_of(blk("last")), "box"));
  EXPECT_EQ(tree, before);
  // The same target was split on each turn, halving its weight again and again, so this covers the
  // sizes that leaves behind as well as the node count.
  EXPECT_TRUE(Node::deserialize(tree.serialize())) << "the largest tree a split makes reads back";
}

// A size belongs to the place and not to the node. Swapping a (weight 2) with d (no size) leaves d
// at weight 2 and a without a size, while title and children travel with their node.
TEST(LayoutTree, SwapExchangesSubtreesWhilePlacesKeepTheirSizes) {
  Node tree = tree_of(ctr("column", "root",
                          {ctr("row", "top", {blk("a", R"("size":{"weight":2},"title":"A")"), blk("b")}),
                           ctr("row", "bottom", {blk("c", R"("size":{"px":100})"), ctr("column", "d", {blk("e")})})}));
  ASSERT_TRUE(tree.swap("a", "d"));
  EXPECT_EQ(shape(tree), "root:column(top:row(d@w2:column(e),b),bottom:row(c@px100,a))");
  EXPECT_EQ(tree.find("a")->title, "A");
  ASSERT_TRUE(tree.swap("c", "d"));  // the other way round: the later id first
  EXPECT_EQ(shape(tree), "root:column(top:row(c@w2,b),bottom:row(d@px100:column(e),a))");

  const Node before = tree;
  // Exchanging a node with its own descendant would put it inside itself, so both orders of the
  // arguments are refused.
  EXPECT_FALSE(tree.swap("d", "e"));  // a node and its own descendant
  EXPECT_FALSE(tree.swap("e", "d"));
  EXPECT_FALSE(tree.swap("b", "b"));
  EXPECT_FALSE(tree.swap("b", "missing"));
  EXPECT_EQ(tree, before);
}

// The freed weight goes to the previous sibling, or to the next one if the first child went:
// weights 1, 1, 1 without b give a 2. Pixel sizes neither give nor take weight. Tidying works
// upwards: in the nested case a takes over the place of i and then that of c, ending with c's
// weight 3. A container dropped because it became empty hands on no weight, so a stays unsized
// there. The root stays even with one child, and a stack stays even when empty.
TEST(LayoutTree, RemoveHandsWeightToANeighbour) {
  struct Case {
    std::string tree;
    const char* id;
    const char* after;
  } cases[] = {
      {ctr("row", "r",
           {blk("a", R"("size":{"weight":1})"), blk("b", R"("size":{"weight":1})"),
            blk("c", R"("size":{"weight":1})")}),
       "b", "r:row(a@w2,c@w1)"},
      {ctr("row", "r",
           {blk("a", R"("size":{"weight":1})"), blk("b", R"("size":{"weight":1})"),
            blk("c", R"("size":{"weight":1})")}),
       "a", "r:row(b@w2,c@w1)"},
      {ctr("row", "r", {blk("a"), blk("b")}), "b", "r:row(a@w2)"},  // no size counts as weight 1
      {ctr("row", "r", {blk("a"), blk("b", R"("size":{"px":300})")}), "b", "r:row(a)"},
      {ctr("row", "r", {blk("a", R"("size":{"px":300})"), blk("b")}), "b", "r:row(a@px300)"},
      {ctr("row", "r", {blk("a", R"("size":{"weight":0.5})"), blk("b", R"("hidden":true)")}), "a", "r:row(b@w1.5)"},
      // A stack moves `active` to the next child, or the previous one when the last went.
      {ctr("stack", "s", {blk("a"), blk("b"), blk("c")}, R"("active":"b")"), "b", "s:stack[c](a,c)"},
      {ctr("stack", "s", {blk("a"), blk("b"), blk("c")}, R"("active":"c")"), "c", "s:stack[b](a,b)"},
      {ctr("stack", "s", {blk("a"), blk("b")}, R"("active":"a")"), "b", "s:stack[a](a)"},
      {ctr("stack", "s", {blk("a")}, R"("active":"a")"), "a", "s:stack()"},
      // Tidying: emptied containers go, single children take their container's place and size.
      {ctr("row", "r", {blk("a"), ctr("column", "c", {blk("b")})}), "b", "r:row(a)"},
      {ctr("row", "r", {ctr("column", "c", {blk("a"), blk("b")}, R"("size":{"px":200})")}), "b", "r:row(a@px200)"},
      {ctr("row", "r",
           {ctr("column", "c", {ctr("row", "i", {blk("a", R"("size":{"weight":5})"), blk("b")})},
                R"("size":{"weight":3})")}),
       "b", "r:row(a@w3)"},
      {ctr("column", "r", {blk("a"), ctr("stack", "s", {blk("b")})}), "b", "r:column(a,s:stack())"},
  };
  for (const Case& c : cases) {
    Node tree = tree_of(c.tree);
    auto removed = tree.remove(c.id);
    ASSERT_TRUE(removed) << c.tree;
    EXPECT_EQ(removed->id, c.id);
    EXPECT_EQ(shape(tree), c.after) << c.tree;
  }

  Node tree = tree_of(ctr("row", "r", {ctr("column", "c", {blk("a")})}));
  const Node before = tree;
  EXPECT_FALSE(tree.remove("r"));  // never the node itself
  EXPECT_FALSE(tree.remove("missing"));
  // Column c has a single child and would be replaced by it if tidying ran, so equality shows that
  // a failed removal skips that step.
  EXPECT_EQ(tree, before);  // and nothing tidied when nothing was removed
  // The removed id may be the removed node's own text.
  Node other = tree_of(ctr("stack", "s", {blk("a"), blk("b")}, R"("active":"a")"));
  // This reference points into the very node being removed, so remove has to finish with the id,
  // including the comparison with `active`, before that node is moved or destroyed. The reference
  // must not be read after the call.
  const std::string& own_id = other.children()[0].id;
  ASSERT_TRUE(other.remove(own_id));
  EXPECT_EQ(shape(other), "s:stack[b](b)");
}

TEST(LayoutTree, FillIds) {
  Node tree = tree_of(ctr("row", "", {blk(""), blk("keep"), ctr("column", "", {blk("")})},
                          R"("floating":[{"id":"","content":{"agent":"a"}}])"));
  // The counter is raised before each use and numbers already taken are skipped. From 0 it passes
  // 1 and 2, gives 3 and 4, passes 5, then gives 6 and 7 in pre-order, and it ends at the last
  // number used.
  int32_t counter = 0;
  EXPECT_TRUE(tree.fill_ids(counter, {"node-1", "node-2", "node-5"}));
  EXPECT_EQ(ids(tree.walk()), "node-3 node-4 keep node-6 node-7");
  EXPECT_EQ(counter, 7);
  EXPECT_EQ(tree.floating[0].id, "");  // floating blocks keep theirs
  // The result says whether an id was filled in. With none left empty the call returns false and
  // leaves the counter alone.
  EXPECT_FALSE(tree.fill_ids(counter, {}));
  EXPECT_EQ(counter, 7);

  Node fresh = tree_of(ctr("row", "", {blk("")}));
  // Without a counter the ids have another form: the letter n followed by 32 more characters,
  // different for the two nodes here.
  EXPECT_TRUE(fresh.fill_ids());
  for (const Node* n : fresh.walk()) {
    EXPECT_EQ(n->id.size(), 33u);
    EXPECT_EQ(n->id[0], 'n');
  }
  EXPECT_NE(fresh.id, fresh.children()[0].id);
  EXPECT_FALSE(fresh.fill_ids());
}

// The nearest edge wins, and ties go to left, right, top, bottom in that order. The alignment
// comes from the position along that edge in thirds: at (75, 10) in 100 by 100 the top is 10 away
// and 75 lies in the last third, giving End. Exactly one third already counts as Center. An area
// without size or a point outside it still gets an answer.
TEST(LayoutTree, SnapPicksTheNearestEdge) {
  struct Case {
    float x, y, w, h;
    layout::Edge edge;
    layout::Align align;
  } cases[] = {
      {50, 50, 100, 100, layout::Edge::Left, layout::Align::Center},  // four-way tie: left first
      {75, 10, 100, 100, layout::Edge::Top, layout::Align::End},
      {75, 25, 100, 100, layout::Edge::Right, layout::Align::Start},  // right and top tie: right first
      {100, 100, 0, 0, layout::Edge::Left, layout::Align::Start},
      {-20, 50, 100, 100, layout::Edge::Left, layout::Align::Center},
      {50, 100, 100, 100, layout::Edge::Bottom, layout::Align::Center},
      {0, 1000.0f / 3, 10, 1000, layout::Edge::Left, layout::Align::Center},  // exactly a third
      {95, 90, 100, 100, layout::Edge::Right, layout::Align::End},
      // Not a number: its distances sort after every number, and its position is the centre.
      {std::nanf(""), 50, 100, 100, layout::Edge::Top, layout::Align::Center},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout::snap(c.x, c.y, c.w, c.h), (layout::Snap{c.edge, c.align}))
        << c.x << "," << c.y << " in " << c.w << "x" << c.h;
}

TEST(LayoutTree, EqualityComparesEveryMember) {
  const Node a =
      tree_of(ctr("row", "r", {R"({"type":"block","id":"m","content":{"mod":"x","props":{"a":1,"b":[true]}}})"}));
  Node b = tree_of(ctr("row", "r", {R"({"type":"block","id":"m","content":{"mod":"x","props":{"b":[true],"a":1}}})"}));
  EXPECT_EQ(a, b);  // props compare as maps
  // The integer 1 and the float 1.0 are different prop values, although the order of the keys does
  // not matter.
  EXPECT_NE(
      a, tree_of(ctr("row", "r", {R"({"type":"block","id":"m","content":{"mod":"x","props":{"a":1.0,"b":[true]}}})"})));
  b.children()[0].size = layout::Size::weight(1);
  EXPECT_NE(a, b);  // weight 1 is not the same as no size
  // The size is cleared again so that the id is the only difference in the next comparison;
  // copying a back into b below serves the same purpose.
  b.children()[0].size.reset();
  b.id = "other";
  EXPECT_NE(a, b);
  b = a;
  b.children()[0].floating.push_back({"f", layout::Content{layout::Content::Agent{"x"}}});
  EXPECT_NE(a, b);
  // The gap compares as a floating-point number and not by its bytes: 0 equals -0, and a tree
  // whose gap is not a number is unequal even to an exact copy of itself. Before-and-after
  // comparisons like those above would therefore fail on such a tree.
  Node zero = a, negative_zero = a;
  zero.gap = 0.0f;
  negative_zero.gap = -0.0f;
  EXPECT_EQ(zero, negative_zero);
  zero.gap = negative_zero.gap = std::nanf("");
  EXPECT_NE(zero, negative_zero);
}

}  // namespace
