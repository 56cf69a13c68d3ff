// Whatever tree the window can make is read back by every reader: splits stop at the depth all
// readers accept, and the deepest tree (with the deepest props) survives the layout file, the
// click state, the view file and the shared document. One level more is refused everywhere with
// a message, never half-read and never a crash.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "src/layout_sync/layout_sync.h"
#include "src/mirror/mirror.h"
#include "tests/app/mirror/deepest.h"
#include "tests/app/temp_dir.h"

namespace {

namespace json = support::json;
namespace layout = mirvo_app::layout;
namespace layout_sync = mirvo_app::layout_sync;
namespace mirror = mirvo_app::mirror;
namespace model = mirvo_app::model;

// The core takes requests nested this deep at most; its reply reaches the application through
// the reader's default limit.
constexpr uint32_t core_request_depth = 128;

TEST(Deepest, SplitsStopWithAMessageAtTheDepthEveryReaderAccepts) {
  mirvo_test::Deepest deep;
  EXPECT_EQ(deep.splits, 31);  // the first split goes beside the only pane, each later one nests
  ASSERT_TRUE(deep.refusal);
  EXPECT_EQ(*deep.refusal, "Panes nest at most 32 levels deep; split a pane that sits less deep, or close one first.");
  // A shallow pane may still be split; a split beside the deepest pane in its own direction
  // nests nothing and is allowed too.
  EXPECT_FALSE(deep.model.split_refusal("p0", layout::Direction::Down, layout::Node("x", layout::Kind::block({}))));
  const layout::Direction along = deep.splits % 2 ? layout::Direction::Right : layout::Direction::Down;
  EXPECT_FALSE(deep.model.split_refusal(deep.deepest_pane, along, layout::Node("x", layout::Kind::block({}))));
  EXPECT_TRUE(deep.model.split(deep.deepest_pane, along, "beside", ""));
  EXPECT_EQ(deep.model.spaces[0].tabs[0].root.depth(), layout::max_depth);
}

// Moving a pane next to the deepest one may nest it one level deeper: such moves are refused and
// change nothing; a move that nests nothing goes ahead.
TEST(Deepest, MovesThatWouldNestTooDeepAreRefused) {
  int refused = 0;
  for (layout::Edge edge : {layout::Edge::Top, layout::Edge::Right, layout::Edge::Bottom, layout::Edge::Left}) {
    mirvo_test::Deepest deep;
    const model::Tab before = deep.model.spaces[0].tabs[0];
    const bool moved = deep.model.move_pane("p0", deep.deepest_pane, edge);
    EXPECT_LE(deep.model.spaces[0].tabs[0].root.depth(), layout::max_depth);
    if (!moved) {
      EXPECT_EQ(deep.model.spaces[0].tabs[0], before);
      ++refused;
    }
  }
  EXPECT_EQ(refused, 2);  // the two edges across the deepest pane's container
}

TEST(Deepest, ASwapThatWouldNestTooDeepIsRefused) {
  mirvo_test::Deepest deep;
  layout::Node root = deep.model.spaces[0].tabs[0].root;
  root.children().push_back(layout::Node("near", layout::Kind::row({layout::Node("leaf", layout::Kind::block({}))})));
  const layout::Node before = root;
  EXPECT_FALSE(root.swap("near", deep.deepest_pane));  // a row of two levels where one fits
  EXPECT_EQ(root, before);
  EXPECT_TRUE(root.swap("near", "p0"));  // both stay near the top
  EXPECT_EQ(root.depth(), layout::max_depth);
}

TEST(Deepest, TheDeepestTreeRoundTripsThroughEveryFile) {
  mirvo_test::Deepest deep;
  const layout::Node& root = deep.model.spaces[0].tabs[0].root;
  mirvo_app::test_support::TempDir temp("mirvo-deepest");

  // The layout file.
  auto layout_file = layout::Node::parse(layout_sync::text_of(root));
  ASSERT_TRUE(layout_file) << layout_file.error();
  EXPECT_EQ(*layout_file, root);

  // The click state carries the file tree along.
  layout_sync::State clicks;
  clicks.nodes["p1"].hidden = true;
  std::string last;
  ASSERT_TRUE(layout_sync::save_state(temp.at("state.json"), clicks, root, last));
  layout_sync::State loaded = layout_sync::load_state(temp.at("state.json"));
  EXPECT_EQ(loaded.nodes, clicks.nodes);
  ASSERT_TRUE(loaded.file);
  auto saved_tree = layout::Node::deserialize(*loaded.file);
  ASSERT_TRUE(saved_tree) << saved_tree.error().to_string();
  EXPECT_EQ(*saved_tree, root);

  // The view file: the focus history of all those splits.
  const mirror::View view = mirror::View::capture(deep.model);
  ASSERT_TRUE(view.save(temp.at("view.json")));
  EXPECT_EQ(mirror::View::load(temp.at("view.json")), view);

  // The shared document, as the core receives it inside a request and as it comes back inside a
  // reply.
  const mirror::Document document = mirror::Document::build(deep.model, std::nullopt);
  const std::string value = json::to_string(document.serialize());
  const std::string request = R"({"jsonrpc":"2.0","id":7,"method":"doc.set","params":{"name":"mirvo-app","on":null,)"
                              R"("version":0,"value":)" + value + "}}";
  EXPECT_TRUE(json::parse(request, {.max_depth = core_request_depth}));
  auto reply = json::parse(R"({"jsonrpc":"2.0","id":8,"result":{"version":1,"value":)" + value + "}}");
  ASSERT_TRUE(reply) << reply.error().to_string();
  auto read = mirror::Document::deserialize(*reply->find("result")->find("value"));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, document);
}

TEST(Deepest, OneLevelMoreIsRefusedByEveryReader) {
  mirvo_test::Deepest deep;
  layout::Node root = deep.model.spaces[0].tabs[0].root;
  layout::Node* pane = root.find_mut(deep.deepest_pane);
  *pane = layout::Node(pane->id, layout::Kind::row({*pane}));  // by hand: no operation makes this
  ASSERT_EQ(root.depth(), layout::max_depth + 1);
  const std::string message = "nodes nest deeper than 32 levels";

  auto file = layout::Node::parse(layout_sync::text_of(root));
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().starts_with(message)) << file.error();

  mirvo_app::test_support::TempDir temp("mirvo-deepest");
  layout_sync::State clicks;
  clicks.nodes["p1"].hidden = true;
  std::string last;
  ASSERT_TRUE(layout_sync::save_state(temp.at("state.json"), clicks, root, last));
  layout_sync::State loaded = layout_sync::load_state(temp.at("state.json"));
  ASSERT_TRUE(loaded.file);
  EXPECT_FALSE(layout::Node::deserialize(*loaded.file));  // the clicks stay, the saved tree is passed over
  loaded.forget_since_saved(root);
  EXPECT_EQ(loaded.nodes, clicks.nodes);

  mirror::Document document = mirror::Document::build(deep.model, std::nullopt);
  document.spaces[0].tabs[0].root = root;
  auto read = mirror::Document::deserialize(json::parse(json::to_string(document.serialize())).value());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, message);
}

// A removal hands its weight to a neighbour; two huge weights make the largest weight readers
// take, which is written as a number and read back, never as null.
TEST(Deepest, CombinedWeightsStayFinite) {
  layout::Node row("r", layout::Kind::row({layout::Node("a", layout::Kind::block({})), layout::Node("b", layout::Kind::block({}))}));
  row.children()[0].size = layout::Size::weight(3e38f);
  row.children()[1].size = layout::Size::weight(3e38f);
  ASSERT_TRUE(row.remove("b"));
  ASSERT_TRUE(row.children()[0].size);
  EXPECT_EQ(row.children()[0].size->value, layout::max_weight);
  auto again = layout::Node::parse(layout_sync::text_of(row));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, row);
}

}  // namespace
