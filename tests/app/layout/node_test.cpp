#include "src/layout/node.h"

#include <gtest/gtest.h>

#include "src/layout_sync/layout_sync.h"

namespace json = support::json;
namespace layout = mirvo_app::layout;

namespace {

// Reads a node handed over as a JSON value (as commands, mods and the core's documents do):
// the written form in compact text, or "error: <message>".
std::string node_from_value(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "bad test json: " + v.error().to_string();
  auto node = layout::Node::deserialize(*v);
  if (!node) return "error: " + node.error().message;
  return json::to_string(node->serialize());
}

// Reads a layout file's text: the written form, or "error: <message with position>".
std::string node_from_text(std::string_view text) {
  auto node = layout::Node::parse(text);
  if (!node) return "error: " + node.error();
  return json::to_string(node->serialize());
}

TEST(LayoutNode, TheSmallestRowIsWrittenWithIdTypeAndChildren) {
  EXPECT_EQ(node_from_text(R"({"type":"row","children":[]})"), R"({"id":"","type":"row","children":[]})");
  EXPECT_EQ(node_from_value(R"({"children":[],"type":"row"})"), R"({"id":"","type":"row","children":[]})");
}

TEST(LayoutNode, MembersAreWrittenInTheirFixedOrder) {
  // Every member, given in reverse order, with unknown members sprinkled in.
  const char* scrambled = R"({
    "window_drag": true, "terminal_menu": "menu", "preview": "p.svg", "traffic_lights": [12, 16],
    "titlebar": {"none": null}, "floating": [["f", {"agent": "focused"}]], "resizable": false,
    "closable": true, "movable": false, "divider": {}, "gap": 4, "terminal_opacity": 0.5,
    "terminal_padding": [8, 4], "ui_font": "Inter", "font_size": 13, "font": "Mono",
    "colors": {"surface": "#000000", "accent": "#ff0000", "surface": "#111111"}, "theme": {"light": "paper", "dark": "ink"},
    "mystery": {"anything": [1, 2]},
    "focus": [{"width": 2}, "accent"], "padding": [6, 8], "shadow": "md", "radius": 6,
    "border": [1, "border"], "background": "chrome", "title": "Main", "hidden": true, "max": 900, "min": 100,
    "size": {"weight": 2}, "header": {"content": "tabs"}, "active": "b",
    "children": [{"type": "block", "content": {"terminal": "t1"}, "id": "b"}],
    "type": "stack", "cloned_from": ["base", "1.2"], "id": "root"
  })";
  const std::string written =
      R"({"id":"root","cloned_from":{"name":"base","version":"1.2"},"type":"stack",)"
      R"("children":[{"id":"b","type":"block","content":{"terminal":"t1"}}],"active":"b","header":{"content":"tabs"},)"
      R"("size":{"weight":2.0},"min":100.0,"max":900.0,"hidden":true,"title":"Main","background":"chrome",)"
      R"("border":{"width":1.0,"color":"border"},"radius":6.0,"shadow":"md","padding":[6.0,8.0],)"
      R"("focus":{"border":{"width":2.0,"color":"border"},"background":"accent"},)"
      R"("theme":{"light":"paper","dark":"ink"},"colors":{"accent":"#ff0000","surface":"#111111"},)"
      R"("font":"Mono","font_size":13.0,"ui_font":"Inter","terminal_padding":[8.0,4.0],"terminal_opacity":0.5,)"
      R"("gap":4.0,"divider":{"width":1.0,"color":"border"},"movable":false,"closable":true,"resizable":false,)"
      R"("floating":[{"id":"f","content":{"agent":"focused"},"edge":"right","align":"center"}],"titlebar":"none",)"
      R"("traffic_lights":[12.0,16.0],"preview":"p.svg","terminal_menu":"menu","window_drag":true})";
  EXPECT_EQ(node_from_text(scrambled), written);
  EXPECT_EQ(node_from_value(scrambled), written);
  // Written again, nothing moves.
  EXPECT_EQ(node_from_value(written), written);
}

TEST(LayoutNode, WhatTheReaderDropsOrDefaults) {
  struct Case {
    const char* input;
    const char* written;
  } cases[] = {
      // Members of another kind, and unknown members anywhere, are passed over.
      {R"({"type":"block","content":{"terminal":"t"},"children":[{"type":"row"}],"active":"x","zz":null})",
       R"({"id":"","type":"block","content":{"terminal":"t"}})"},
      {R"({"type":"row","children":[],"active":"x","header":"tabs","content":5})",
       R"({"id":"","type":"row","children":[]})"},
      // A stack needs neither `active` nor `header`; null reads as absent.
      {R"({"type":"stack","children":[],"active":null,"header":null})", R"({"id":"","type":"stack","children":[]})"},
      // `type` as a variant index.
      {R"({"type":2,"children":[]})", R"({"id":"","type":"column","children":[]})"},
      {R"({"type":0,"content":{"agent":"a"}})", R"({"id":"","type":"block","content":{"agent":"a"}})"},
      // Three-state flags: null is unset, false is kept.
      {R"({"type":"row","children":[],"movable":null,"closable":false})",
       R"({"id":"","type":"row","children":[],"closable":false})"},
      // Flags that are only written when true.
      {R"({"type":"row","children":[],"hidden":false,"window_drag":false,"floating":[]})",
       R"({"id":"","type":"row","children":[]})"},
      // Null optional members are absent.
      {R"({"type":"row","children":[],"size":null,"title":null,"theme":null,"colors":null,"titlebar":null,"cloned_from":null})",
       R"({"id":"","type":"row","children":[]})"},
      // An empty `colors` is still written; Titlebar as a plain word.
      {R"({"type":"row","children":[],"colors":{},"titlebar":"system"})",
       R"({"id":"","type":"row","children":[],"colors":{},"titlebar":"system"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_from_text(c.input), c.written) << c.input;
    EXPECT_EQ(node_from_value(c.input), c.written) << c.input;
  }
}

// Every rejection, read from a value handed in memory (the message alone).
TEST(LayoutNode, RejectionMessages) {
  const std::string row = R"("type":"row","children":[])";
  auto in_row = [&](const std::string& member) { return "{" + row + "," + member + "}"; };
  struct Case {
    std::string input;
    const char* message;
  } cases[] = {
      {"[]", "invalid type: sequence, expected struct Node"},
      {R"("row")", "invalid type: string \"row\", expected struct Node"},
      {R"({"type":"row","children":[1]})", "invalid type: integer `1`, expected struct Node"},
      {in_row(R"("id":"a","id":"b")"), "duplicate field `id`"},
      {in_row(R"("hidden":true,"hidden":true)"), "duplicate field `hidden`"},
      {R"({"children":[]})", "missing field `type`"},
      {R"({"type":"row","type":"row","children":[]})", "duplicate field `type`"},
      {R"({"type":"Row","children":[]})", "unknown variant `Row`, expected one of `block`, `row`, `column`, `stack`"},
      {R"({"type":4,"children":[]})", "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {R"({"type":1.0,"children":[]})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"type":"block"})", "missing field `content`"},
      {R"({"type":"stack"})", "missing field `children`"},
      {R"({"type":"row","children":[],"children":[]})", "duplicate field `children`"},
      {R"({"type":"block","content":{"agent":"a"},"content":{"agent":"b"}})", "duplicate field `content`"},
      {R"({"type":"block","content":{"nothing":1}})", "data did not match any variant of untagged enum Content"},
      {R"({"type":"row","children":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"type":"stack","children":[],"active":5})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"stack","children":[],"header":5})", "invalid type: integer `5`, expected struct Header"},
      {in_row(R"("titlebar":"hidden")"), "unknown variant `hidden`, expected `system` or `none`"},
      {in_row(R"("titlebar":5)"), "invalid type: integer `5`, expected string or map"},
      {in_row(R"("cloned_from":{"name":"a"})"), "missing field `version`"},
      {in_row(R"("cloned_from":{"version":"1"})"), "missing field `name`"},
      {in_row(R"("cloned_from":["a"])"), "invalid length 1, expected struct ClonedFrom with 2 elements"},
      {in_row(R"("id":null)"), "invalid type: null, expected a string"},
      {in_row(R"("hidden":null)"), "invalid type: null, expected a boolean"},
      {in_row(R"("window_drag":null)"), "invalid type: null, expected a boolean"},
      {in_row(R"("movable":"yes")"), "invalid type: string \"yes\", expected a boolean"},
      {in_row(R"("floating":null)"), "invalid type: null, expected a sequence"},
      {in_row(R"("border":3)"), "invalid type: integer `3`, expected struct Line"},
      {in_row(R"("min":"5")"), "invalid type: string \"5\", expected f32"},
      {in_row(R"("size":240)"), "data did not match any variant of untagged enum Size"},
      {in_row(R"("padding":[8])"), "data did not match any variant of untagged enum Padding"},
      {in_row(R"("background":{})"), "data did not match any variant of untagged enum Background"},
      {in_row(R"("theme":[])"), "data did not match any variant of untagged enum ThemeChoice"},
      {in_row(R"("theme":"ink","theme":"moss")"), "duplicate field `theme`"},
      {in_row(R"("colors":{"a":1})"), "invalid type: integer `1`, expected a string"},
      {in_row(R"("colors":[])"), "invalid type: sequence, expected a map"},
      {in_row(R"("traffic_lights":[12])"), "invalid length 1, expected an array of length 2"},
      {in_row(R"("traffic_lights":[1,2,3])"), "invalid length 3, expected fewer elements in array"},
      {in_row(R"("traffic_lights":{})"), "invalid type: map, expected an array of length 2"},
      {in_row(R"("terminal_padding":[8])"), "invalid length 1, expected an array of length 2"},
      {in_row(R"("terminal_padding":[8,4,2])"), "invalid length 3, expected fewer elements in array"},
      {in_row(R"("floating":[{"id":"f"}])"), "missing field `content`"},
      {in_row(R"("focus":{"border":5})"), "invalid type: integer `5`, expected struct Line"},
      {in_row(R"("min":1e39)"), "invalid value: floating point `1e39`, expected a number in the 32-bit float range"},
      {in_row(R"("font_size":-1e39)"),
       "invalid value: floating point `-1e39`, expected a number in the 32-bit float range"},
      // Own members are read as they come, before the kind.
      {R"({"type":"nothing","hidden":null})", "invalid type: null, expected a boolean"},
      // The kind before the look.
      {R"({"theme":5,"type":"block"})", "missing field `content`"},
  };
  for (const Case& c : cases) EXPECT_EQ(node_from_value(c.input), std::string("error: ") + c.message) << c.input;
}

// Read from a layout's text, failures say where reading stopped: at the value for the node's own
// members, at the end of the node object for its kind and its look.
TEST(LayoutNode, TextFailuresCarryTheirPlace) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"type":"row","children":[],"hidden":null})", "invalid type: null, expected a boolean at line 1 column 41"},
      {R"({"type":"block"})", "missing field `content` at line 1 column 16"},
      {"{\n  \"type\": \"row\",\n  \"children\": [\n    {\"type\": \"block\", \"id\": 7}\n  ]\n}",
       "invalid type: integer `7`, expected a string at line 4 column 29"},
      {"{\n  \"type\": \"row\",\n  \"children\": [],\n  \"theme\": 5\n}",
       "data did not match any variant of untagged enum ThemeChoice at line 5 column 1"},
      {R"({"type":"row","children":[]} x)", "trailing characters at line 1 column 30"},
      {R"({"type":"row",)", "EOF while parsing an object at line 1 column 14"},
      {R"( [] )", "invalid type: sequence, expected struct Node at line 1 column 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(node_from_text(c.text), std::string("error: ") + c.message) << c.text;

  std::string deep;
  for (int i = 0; i < 64; ++i) deep += R"({"type":"row","children":[)";
  EXPECT_EQ(node_from_text(deep).rfind("error: recursion limit exceeded at line 1", 0), 0u);
}

// The root node's own members are read straight from the text, where two failures are worded as
// the text reader words them; in child nodes and values handed in memory they are typed failures.
TEST(LayoutNode, TheRootOfATextWordsTwoFailuresItsOwnWay) {
  const char* lights = R"({"type":"row","children":[],"traffic_lights":[1,2,3]})";
  const char* titlebar = R"({"type":"row","children":[],"titlebar":5})";
  EXPECT_EQ(node_from_text(lights), "error: trailing characters at line 1 column 52");
  EXPECT_EQ(node_from_text(titlebar), "error: expected value at line 1 column 40");
  EXPECT_EQ(node_from_value(lights), "error: invalid length 3, expected fewer elements in array");
  EXPECT_EQ(node_from_value(titlebar), "error: invalid type: integer `5`, expected string or map");

  const std::string child = std::string(R"({"type":"row","children":[)") + titlebar + "]}";
  EXPECT_EQ(node_from_text(child), "error: invalid type: integer `5`, expected string or map at line 1 column 66");
  // Look members are read after the object ended, with typed wording even on the root.
  EXPECT_EQ(node_from_text(R"({"type":"row","children":[],"terminal_padding":[1,2,3]})"),
            "error: invalid length 3, expected fewer elements in array at line 1 column 55");
}

// Values built in memory (a mod's layout) are not limited by a text reader: the node reader
// refuses the same depth itself instead of running out of stack.
// Trees deeper than any writer makes are refused, from memory as from text, with their own
// message; so are props deeper than their limit.
TEST(LayoutNode, DeepTreesAndPropsAreRefused) {
  json::Value tree = json::parse(R"({"type":"block","content":{"agent":"a"}})").value();
  auto nest = [](json::Value inner) {
    json::Value row = json::parse(R"({"type":"row","children":[]})").value();
    row.find("children")->push_back(std::move(inner));
    return row;
  };
  for (size_t depth = 1; depth < layout::max_depth; ++depth) tree = nest(std::move(tree));
  EXPECT_TRUE(layout::Node::deserialize(tree));
  EXPECT_TRUE(layout::Node::parse(json::to_string(tree)));
  tree = nest(std::move(tree));
  auto refused = layout::Node::deserialize(tree);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "nodes nest deeper than 32 levels");
  auto from_text = layout::Node::parse(json::to_string(tree));
  ASSERT_FALSE(from_text);
  EXPECT_TRUE(from_text.error().starts_with("nodes nest deeper than 32 levels at line 1 column ")) << from_text.error();

  std::string props = "1";
  for (size_t depth = 0; depth < layout::max_props_depth; ++depth) props = "[" + props + "]";
  const std::string block = R"({"type":"block","content":{"mod":"clock","props":)";
  EXPECT_TRUE(layout::Node::parse(block + props + "}}"));
  EXPECT_TRUE(layout::Node::parse(R"({"type":"stack","children":[],"header":{"content":{"mod":"m","props":)" + props + "}}}"));
  auto deep = layout::Node::parse(block + "[" + props + "]}}");
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().starts_with("props nest deeper than 32 levels")) << deep.error();
}

// A tree of more nodes than the window can draw each frame is refused whole, from memory as
// from text, before its children are read; one of exactly the limit reads. Floating blocks count.
TEST(LayoutNode, TreesOfMoreNodesThanTheLimitAreRefused) {
  auto column = [](size_t blocks, size_t floats) {
    json::Value tree = json::parse(R"({"id":"c","type":"column","children":[],"floating":[]})").value();
    for (size_t i = 0; i < blocks; ++i) {
      json::Value block = json::parse(R"({"type":"block","content":{"terminal":"t"}})").value();
      block.set("id", "b" + std::to_string(i));
      tree.find("children")->push_back(std::move(block));
    }
    for (size_t i = 0; i < floats; ++i) {
      json::Value floating = json::parse(R"({"content":{"terminal":"t"}})").value();
      floating.set("id", "f" + std::to_string(i));
      tree.find("floating")->push_back(std::move(floating));
    }
    return tree;
  };
  const json::Value full = column(layout::max_nodes - 1, 0);
  auto read = layout::Node::deserialize(full);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->count(), layout::max_nodes);
  EXPECT_TRUE(layout::Node::parse(json::to_string(full)));
  EXPECT_TRUE(layout::Node::deserialize(column(layout::max_nodes - 2, 1)));

  for (const json::Value& over : {column(layout::max_nodes, 0), column(layout::max_nodes - 2, 2), column(10'000, 0)}) {
    auto refused = layout::Node::deserialize(over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "a tree holds at most 1000 nodes");
    auto from_text = layout::Node::parse(json::to_string(over));
    ASSERT_FALSE(from_text);
    EXPECT_TRUE(from_text.error().starts_with("a tree holds at most 1000 nodes at line 1 column ")) << from_text.error();
  }
  // Nested: the count runs over the whole tree, not one list.
  json::Value nested = json::parse(R"({"type":"row","children":[]})").value();
  nested.find("children")->push_back(column(600, 0));
  nested.find("children")->push_back(column(600, 0));
  EXPECT_FALSE(layout::Node::deserialize(nested));
}

// Sizes beyond any screen (px past 16384, weights past 10000) and negative ones are refused by
// the reader, so that no layout, click state or document brings them back.
TEST(LayoutNode, SizesOutsideWhatAScreenShowsAreRefused) {
  struct Case {
    const char* size;
    std::optional<std::string> error;
  } cases[] = {
      {R"({"px":16384})", std::nullopt},
      {R"({"px":0})", std::nullopt},
      {R"({"weight":10000})", std::nullopt},
      {R"({"weight":0.001})", std::nullopt},
      {R"({"px":1e12})", "invalid value: px is a size from 0 to 16384, not 1000000000000.0"},
      {R"({"px":3.4e38})", "invalid value: px is a size from 0 to 16384, not 3.4e38"},
      {R"({"px":-1})", "invalid value: px is a size from 0 to 16384, not -1"},
      {R"({"weight":10001})", "invalid value: weight is a size from 0 to 10000, not 10001"},
      {R"({"weight":-0.5})", "invalid value: weight is a size from 0 to 10000, not -0.5"},
      // The least and largest sizes in pixels too.
      {R"({"px":10},"min":16384,"max":0)", std::nullopt},
      {R"({"px":10},"min":1e12)", "invalid value: min is a size from 0 to 16384, not 1000000000000.0"},
      {R"({"px":10},"max":-3)", "invalid value: max is a size from 0 to 16384, not -3"},
  };
  for (const Case& c : cases) {
    auto read = layout::Node::deserialize(
        json::parse(std::string(R"({"id":"b","type":"block","content":{"terminal":"t"},"size":)") + c.size + "}").value());
    if (!c.error) {
      EXPECT_TRUE(read) << c.size << ": " << read.error().message;
      continue;
    }
    ASSERT_FALSE(read) << c.size;
    EXPECT_EQ(read.error().message, *c.error) << c.size;
  }
  // Trees kept by earlier versions, which took any size, come back within bounds, nested too.
  auto kept = layout::Node::deserialize_kept(json::parse(R"({"id":"r","type":"row","size":{"px":1e12},"min":1e12,"children":[
      {"id":"a","type":"block","content":{"terminal":"t"},"size":{"weight":-0.5}},
      {"id":"b","type":"block","content":{"terminal":"t"},"size":{"weight":3.4e38}}]})").value());
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->size, layout::Size::px(16384));
  EXPECT_EQ(kept->min, 16384.0f);
  EXPECT_EQ(kept->children()[0].size, layout::Size::weight(0));
  EXPECT_EQ(kept->children()[1].size, layout::Size::weight(10000));
}

TEST(LayoutNode, NumbersKeepTheirThirtyTwoBitValueAcrossSaves) {
  const char* text = R"({"type":"row","children":[],"font_size":22.857,"gap":0.3,"traffic_lights":[12,16]})";
  auto first = layout::Node::parse(text);
  ASSERT_TRUE(first);
  const std::string saved = mirvo_app::layout_sync::text_of(*first);
  EXPECT_NE(saved.find("\"font_size\": 22.85700035095215,"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"gap\": 0.30000001192092896,"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"traffic_lights\": [\n    12,\n    16\n  ]"), std::string::npos) << saved;
  auto second = layout::Node::parse(saved);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(mirvo_app::layout_sync::text_of(*second), saved);
}

}  // namespace
