/*
 * Checks how spaces of several machines live in one model while each machine's shared document
 * uses bare ids. Building a document picks one machine's spaces and strips the "machine/" prefix;
 * replacing puts the prefix back and swaps that machine's spaces in the model. The tests go from
 * the id helpers, through renaming a whole tree and reading documents, to this full exchange. Each
 * test makes its own model, but the steps within the replace test build on each other and must
 * keep their order.
 */
#include <gtest/gtest.h>

#include "src/mirror/mirror.h"
#include "tests/app/model/model_fixture.h"

// A namespace of its own: the using-declarations below stay apart from other test files.
namespace document_test {

namespace mirror = mirvo_app::mirror;
namespace model = mirvo_app::model;
namespace layout = mirvo_app::layout;
namespace json = support::json;
using model_test::box;
using model_test::shape;
using model_test::space;
using model_test::space_ids;
using model_test::tab;
using model_test::term;

// A record read from JSON text and written back, or the reader's message.
constexpr auto doc_text = &model_test::read_back<mirror::Document>;

TEST(QualifiedIds, QualifyAndLocal) {
  EXPECT_EQ(mirror::qualify("s1", "work"), "work/s1");
  EXPECT_EQ(mirror::qualify("s1", std::nullopt), "s1");
  EXPECT_EQ(mirror::local("work/s1", "work"), "s1");
  // The prefix counts only up to its slash: "work" is no prefix of "workshop/s1", and "work" alone
  // is left as it is. One prefix is removed at most, so "work/a/b" keeps "a/b".
  EXPECT_EQ(mirror::local("workshop/s1", "work"), "workshop/s1");
  EXPECT_EQ(mirror::local("work", "work"), "work");
  EXPECT_EQ(mirror::local("work/", "work"), "");
  EXPECT_EQ(mirror::local("work/s1", std::nullopt), "work/s1");
  EXPECT_EQ(mirror::local("work/a/b", "work"), "a/b");
  EXPECT_EQ(mirror::machine_of("studio/t9"), "studio");
  EXPECT_EQ(mirror::machine_of("t9"), "");
}

// Node ids, the active child of a stack, terminal ids and ids of floating blocks are renamed.
// Titles, mod names, props and agents are not, which is why the props hold an "id" and the agent
// has the same text as a terminal.
TEST(QualifiedIds, MapNodeRenamesEveryIdBearingTextAndNothingElse) {
  layout::Node tree = layout_test::tree_of(
      R"({"type":"row","id":"r","children":[)"
      R"({"type":"stack","id":"st","active":"b","title":"keep","children":[)"
      R"({"type":"block","id":"a","content":{"terminal":"t1"}},)"
      R"({"type":"block","id":"b","content":{"mod":"notes","props":{"id":"x"}}}]},)"
      R"({"type":"block","id":"c","content":{"agent":"t1"}}],)"
      R"("floating":[{"id":"f","content":{"terminal":"t2"}},{"id":"g","content":{"mod":"clock"}}]})");
  mirror::map_node(tree, [](std::string_view id) { return mirror::qualify(id, "m"); });
  EXPECT_EQ(json::to_string(tree.serialize()),
            R"({"id":"m/r","type":"row","children":[)"
            R"({"id":"m/st","type":"stack","children":[)"
            R"({"id":"m/a","type":"block","content":{"terminal":"m/t1"}},)"
            R"({"id":"m/b","type":"block","content":{"mod":"notes","props":{"id":"x"}}}],"active":"m/b","title":"keep"},)"
            R"({"id":"m/c","type":"block","content":{"agent":"t1"}}],)"
            R"("floating":[{"id":"m/f","content":{"terminal":"m/t2"},"edge":"right","align":"center"},)"
            R"({"id":"m/g","content":{"mod":"clock"},"edge":"right","align":"center"}]})");
  mirror::map_node(tree, [](std::string_view id) { return mirror::local(id, "m"); });
  // The tree is changed in place, and mapping back must restore the active child together with the
  // ids, or the stack would point to a child that is not there.
  EXPECT_EQ(tree.find("st")->kind.active, "b");
  EXPECT_EQ(tree.floating[0].content, layout::Content{layout::Content::Terminal{"t2"}});
}

// The array form nests by position: in [[["s1","n","/f",[["t1"]]]]] the brackets open the
// document, its spaces, a space, then its tabs and a tab. A tab without a root gets an empty row
// with an empty id.
TEST(SharedDocument, ReadsObjectsAndArraysWithEmptyDefaults) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({})", R"({"spaces":[]})"},
      {R"([])", R"({"spaces":[]})"},
      {R"({"spaces":[{"id":"s1","extra":1}],"other":true})",
       R"({"spaces":[{"id":"s1","name":"","folder":"","tabs":[]}]})"},
      {R"({"spaces":[{"id":"s1","tabs":[{"id":"t1","name":"a"}]}]})",
       R"({"spaces":[{"id":"s1","name":"","folder":"","tabs":[{"id":"t1","name":"a","root":{"id":"","type":"row","children":[]}}]}]})"},
      {R"([[["s1","n","/f",[["t1"]]]]])",
       R"({"spaces":[{"id":"s1","name":"n","folder":"/f","tabs":[{"id":"t1","name":"","root":{"id":"","type":"row","children":[]}}]}]})"},
      {R"({"spaces":[["s1","n","/f",[["t1","x",{"type":"column","id":"c","children":[]}]]]]})",
       R"({"spaces":[{"id":"s1","name":"n","folder":"/f","tabs":[{"id":"t1","name":"x","root":{"id":"c","type":"column","children":[]}}]}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(doc_text(c.text), c.expected) << c.text;
}

// One bad value at any of these depths refuses everything, so a caller gets no partly read
// document.
TEST(SharedDocument, RejectsTheWholeDocumentOnABadRecord) {
  const char* cases[] = {
      R"({"spaces":[["s1","n","/f",[["t1","x",{"type":"row","children":[]},"more"]]]]})",  // four tab values
      R"({"spaces":[["s1","n","/f",[["t1",null]]]]})",                                     // a null name
      R"({"spaces":[["s1","n","/f",{"tabs":[]}]]})",                                       // tabs as an object
      R"({"spaces":[["s1","n","/f",[["t1","x","not a node"]]]]})",
      R"({"spaces":[3]})",
      R"({"spaces":["s1"]})",
      R"({"spaces":[null]})",
      R"({"spaces":[{"id":"s1","tabs":[7]}]})",
      R"({"spaces":[{"id":"s1","id":"s2"}]})",
      R"({"spaces":[],"spaces":[]})",
      R"({"spaces":null})",
      R"({"spaces":[{"id":null}]})",
      R"({"spaces":[{"id":"s","tabs":[{"root":{"type":"nonsense"}}]}]})",
      R"([[],[]])",
      R"(5)",
  };
  for (const char* text : cases) EXPECT_TRUE(doc_text(text).starts_with("error: ")) << text << " gave " << doc_text(text);
  EXPECT_EQ(doc_text(R"({"spaces":[{"id":"s1","id":"s2"}]})"), "error: duplicate field `id`");
}

// Local spaces l1, l2; machine a's a/x; machine c's c/z.
model::Model doc_model() {
  // The machines are mixed on purpose: a/x stands between the two local spaces, so the effect of a
  // replace on the order can be seen. The indexes below rely on the order of these calls.
  model::Model m;
  m.spaces.push_back(space("l1", {tab("lt1", {term("lp1", "lt-1")})}));
  m.spaces.push_back(space("a/x", {tab("a/t", {term("a/p", "a/term")})}));
  m.spaces[1].machine = "a";
  m.spaces.push_back(space("l2", {tab("lt2", {term("lp2")})}, "two", "/two"));
  m.spaces.push_back(space("c/z", {tab("c/t", {term("c/p", "c/term")})}));
  m.spaces[3].machine = "c";
  m.active = "a/x";
  return m;
}

TEST(SharedDocument, BuiltFromOneMachinesSpacesWithBareIds) {
  const model::Model m = doc_model();
  EXPECT_EQ(json::to_string(mirror::Document::build(m, "a").serialize()),
            R"({"spaces":[{"id":"x","name":"","folder":"/work","tabs":[{"id":"t","name":"",)"
            R"("root":{"id":"t","type":"row","children":[{"id":"p","type":"block","content":{"terminal":"term"}}]}}]}]})");
  // No machine means the local spaces, those whose machine was left unset, here l1 and l2.
  const mirror::Document local = mirror::Document::build(m, std::nullopt);
  ASSERT_EQ(local.spaces.size(), 2u);
  EXPECT_EQ(local.spaces[0].id, "l1");
  EXPECT_EQ(local.spaces[1].name, "two");
  EXPECT_TRUE(mirror::Document::build(m, "nobody").spaces.empty());
  // The document read back equals the one written.
  auto again = mirror::Document::deserialize(*json::parse(json::to_string(local.serialize())));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, local);
}

TEST(SharedDocument, ReplaceKeepsMachinesApartAndTheViewOfWhatStays) {
  model::Model m = doc_model();
  m.spaces[0].tabs[0].focused = "lp1";

  mirror::Document b;
  // b2 comes before b1 so that the test can tell the document's order from a sorted one.
  b.spaces.push_back({"b2", "second", "/b", {}});
  b.spaces.push_back({"b1", "first", "/b", {{"t", "tab", layout_test::tree_of(box("row", "t", {term("p", "bt")}))}}});
  mirror::Document::replace(b, m, "b");
  // Local spaces now come first, so l2 has moved ahead of a/x; the new machine b lands between a
  // and c, its spaces in document order.
  EXPECT_EQ(space_ids(m), "l1,l2,a/x,b/b2,b/b1,c/z");
  // Points into the model, so it is used only before the next replace.
  const model::Space& b1 = *m.space("b/b1");
  EXPECT_EQ(b1.machine, "b");
  EXPECT_EQ(b1.active, "b/t");
  EXPECT_EQ(b1.tabs[0].id, "b/t");
  EXPECT_EQ(shape(b1.tabs[0].root), "b/t[b/p]");
  EXPECT_EQ(m.address_of("b/p"), "b/bt");
  EXPECT_EQ(b1.tabs[0].focused, "b/p");  // new tabs get their first pane
  EXPECT_EQ(m.active, "a/x");

  // The core's copy of machine a drops a tab and adds one: what still exists keeps its view.
  m.spaces[2].tabs[0].settled = 99;
  // Index 2 is a/x since the replace above; it was 1 before. Neither settled nor zoomed is part of
  // the written document, so they can survive only by being carried over from the old tab.
  m.spaces[2].tabs[0].zoomed = "a/p";
  mirror::Document a = mirror::Document::build(m, "a");
  // Inserted in front, so the old tab moves from index 0 to 1 and must be matched by its id, not
  // its position.
  a.spaces[0].tabs.insert(a.spaces[0].tabs.begin(), {"new", "", layout_test::tree_of(box("row", "new", {term("q")}))});
  mirror::Document::replace(a, m, "a");
  EXPECT_EQ(space_ids(m), "l1,l2,a/x,b/b2,b/b1,c/z");
  const model::Space& x = *m.space("a/x");
  ASSERT_EQ(x.tabs.size(), 2u);
  // The added tab is first but does not become active, since the tab that was active still exists.
  EXPECT_EQ(x.active, "a/t");
  EXPECT_EQ(x.tabs[1].settled, 99u);
  EXPECT_EQ(x.tabs[1].zoomed, "a/p");
  EXPECT_EQ(m.spaces[0].tabs[0].focused, "lp1");

  // An empty document removes the machine's spaces; the active space falls back to the first.
  mirror::Document::replace(mirror::Document{}, m, "a");
  // The machine name alone says whose spaces go, as the document is empty; those of b, c and the
  // local ones stay.
  EXPECT_EQ(space_ids(m), "l1,l2,b/b2,b/b1,c/z");
  EXPECT_EQ(m.active, "l1");
}

}  // namespace document_test
