/*
 * Feeds small JSON texts to the layout value types and compares what they write back, so reading,
 * defaults, the choice between shapes and the written form are checked together. A template turns
 * a type into a plain text-to-text function, and the tables pair such functions with an input and
 * an expected text. A refused value comes back as text too, starting with "error: ", so successes
 * and failures can share one kind of comparison. The tests share no state and can run in any
 * order. The last one calls the edge and alignment readers directly, whose results are enum
 * values.
 */
#include "src/layout/values.h"

#include <gtest/gtest.h>

#include "src/layout/float.h"

namespace json = support::json;
namespace layout = mirvo_app::layout;

namespace {

// Reads `text` as a T and writes it back in compact form, or gives "error: <message>".
template <class T>
std::string values_round_trip(std::string_view text) {
  auto v = json::parse(text);
  // Text that is not JSON gets a prefix of its own that no expected text here starts with, so a
  // typing slip in a case fails the test and cannot pass for a value refused by T.
  if (!v) return "bad test json: " + v.error().to_string();
  auto r = T::deserialize(*v);
  if (!r) return "error: " + r.error().message;
  // Without an argument, serialize() writes numbers widened to 64 bits: 0.3 comes out as
  // 0.30000001192092896.
  return json::to_string(r->serialize());
}

// The function is part of the row, so cases of different types can stand in one list.
struct ValueCase {
  std::string (*round_trip)(std::string_view);
  const char* input;
  const char* expected;  // the written form, or "error: ..."
};

// Each of these constants is a pointer to one instance of the template; auto deduces the function
// pointer type that the tables store.
constexpr auto size_rt = values_round_trip<layout::Size>;
constexpr auto padding_rt = values_round_trip<layout::Padding>;
constexpr auto background_rt = values_round_trip<layout::Background>;
constexpr auto content_rt = values_round_trip<layout::Content>;
constexpr auto theme_rt = values_round_trip<layout::ThemeChoice>;
constexpr auto header_content_rt = values_round_trip<layout::HeaderContent>;
constexpr auto line_rt = values_round_trip<layout::Line>;
constexpr auto header_rt = values_round_trip<layout::Header>;
constexpr auto frame_rt = values_round_trip<layout::PaneFrame>;
constexpr auto float_rt = values_round_trip<layout::Float>;

void values_check(std::initializer_list<ValueCase> cases) {
  // EXPECT lets the remaining rows run after a mismatch, and the input is printed because every
  // row reports from this same line. The left side is a std::string, so characters are compared
  // even though expected is a plain pointer.
  for (const ValueCase& c : cases) EXPECT_EQ(c.round_trip(c.input), c.expected) << c.input;
}

// The first shape that reads completely wins, and members it does not use are dropped. A repeated
// member spoils just its own shape: with px given twice and weight 3, px fails and weight is
// taken. Likewise a gradient of one colour gives way to the image beside it. For Content the rows
// show terminal before mod, mod before tab, and tab before agent. "context" is read as another
// name of "tab", so giving both counts as a repeat and the agent is taken.
TEST(LayoutValues, ShapesAreTriedInOrderAndWrittenInOneForm) {
  // Defaults are written out: angle 180.0 for a gradient, "cover" for an image. Colours are kept
  // as plain text, unchecked, so even "not a colour" passes. A null props or pane counts as
  // absent, and a pane may be an array by position, where [null,"surface"] skips the header and
  // sets the background.
  values_check({
      {size_rt, R"({"weight":2})", R"({"weight":2.0})"},
      {size_rt, R"({"px":10,"weight":2})", R"({"px":10.0})"},
      {size_rt, R"({"px":1,"px":2,"weight":3})", R"({"weight":3.0})"},
      {size_rt, R"({"px":4.5,"other":[1,{}]})", R"({"px":4.5})"},
      {padding_rt, "8", "8.0"},
      {padding_rt, "[6, 6]", "[6.0,6.0]"},
      {padding_rt, "[4, 12.5]", "[4.0,12.5]"},
      {background_rt, R"("")", R"("")"},
      {background_rt, R"("not a colour")", R"("not a colour")"},
      {background_rt, R"({"gradient":["canvas","#102030"]})", R"({"gradient":["canvas","#102030"],"angle":180.0})"},
      {background_rt, R"({"angle":90,"gradient":["a","b"]})", R"({"gradient":["a","b"],"angle":90.0})"},
      {background_rt, R"({"image":"bg.png"})", R"({"image":"bg.png","fit":"cover"})"},
      {background_rt, R"({"image":"bg.png","fit":{"contain":null}})", R"({"image":"bg.png","fit":"contain"})"},
      {background_rt, R"({"gradient":["a","b"],"image":"x.png"})", R"({"gradient":["a","b"],"angle":180.0})"},
      {background_rt, R"({"gradient":["a"],"image":"x.png"})", R"({"image":"x.png","fit":"cover"})"},
      {content_rt, R"({"terminal":"t7"})", R"({"terminal":"t7"})"},
      {content_rt, R"({"terminal":"t7","mod":"m"})", R"({"terminal":"t7"})"},
      {content_rt, R"({"tab":"active","mod":"m"})", R"({"mod":"m"})"},
      {content_rt, R"({"agent":"focused","tab":"active"})", R"({"tab":"active"})"},
      {content_rt, R"({"context":"active"})", R"({"tab":"active"})"},
      {content_rt, R"({"tab":"a","context":"b","agent":"x"})", R"({"agent":"x"})"},
      {content_rt, R"({"mod":"m","props":null})", R"({"mod":"m"})"},
      {content_rt, R"({"mod":"m","props":{"b":1,"a":[1.5,"x"]}})", R"({"mod":"m","props":{"b":1,"a":[1.5,"x"]}})"},
      {content_rt, R"({"mod":"m","props":"text"})", R"({"mod":"m","props":"text"})"},
      {content_rt, R"({"mod":"m","props":7})", R"({"mod":"m","props":7})"},
      {content_rt, R"({"tab":"active","pane":null})", R"({"tab":"active"})"},
      {content_rt, R"({"tab":"active","pane":{"border":{}}})",
       R"({"tab":"active","pane":{"border":{"width":1.0,"color":"border"}}})"},
      {content_rt, R"({"tab":"active","pane":[null,"surface"]})",
       R"({"tab":"active","pane":{"background":"surface"}})"},
      {theme_rt, R"("moss")", R"("moss")"},
      {theme_rt, R"({"dark":"ink","light":"paper","x":1})", R"({"light":"paper","dark":"ink"})"},
      {header_content_rt, R"("tabs")", R"("tabs")"},
      {header_content_rt, R"({"mod":"bar","props":{"k":true}})", R"({"mod":"bar","props":{"k":true}})"},
  });
}

TEST(LayoutValues, ValuesThatFitNoShapeAreRejectedWithTheTypesMessage) {
  const std::string size = "error: data did not match any variant of untagged enum Size";
  const std::string padding = "error: data did not match any variant of untagged enum Padding";
  const std::string background = "error: data did not match any variant of untagged enum Background";
  const std::string content = "error: data did not match any variant of untagged enum Content";
  const std::string theme = "error: data did not match any variant of untagged enum ThemeChoice";
  const std::string header = "error: data did not match any variant of untagged enum HeaderContent";
  struct Case {
    std::string (*round_trip)(std::string_view);
    const char* input;
    // A reference to one of the strings above, which are declared first and so outlive the table.
    const std::string& expected;
  } cases[] = {
      {size_rt, "240", size},
      {size_rt, R"({"px":"240"})", size},
      {size_rt, R"({"px":1,"px":2})", size},
      {size_rt, R"({"px":null})", size},
      {padding_rt, "[8]", padding},
      {padding_rt, "[8, 4, 2]", padding},
      {padding_rt, R"(["8", "4"])", padding},
      {padding_rt, "null", padding},
      {background_rt, R"({"gradient":["a"]})", background},
      {background_rt, R"({"gradient":["a","b","c"]})", background},
      {background_rt, R"({"gradient":["a",1]})", background},
      {background_rt, R"({"gradient":["a","b"],"angle":null})", background},
      {background_rt, R"({"image":"x.png","fit":null})", background},
      {background_rt, R"({"image":"x.png","fit":"fill"})", background},
      {background_rt, R"({"image":3})", background},
      {content_rt, R"({"tab":"a","context":"b"})", content},
      {content_rt, R"({"tab":"active","pane":{"lone":null}})", content},
      {content_rt, R"({"tab":"active","pane":{"gap":1,"gap":2}})", content},
      {content_rt, R"({"terminal":null})", content},
      {content_rt, R"("t7")", content},
      {theme_rt, R"({"light":"paper"})", theme},
      {theme_rt, "3", theme},
      {header_content_rt, R"({"props":{}})", header},
  };
  for (const Case& c : cases) EXPECT_EQ(c.round_trip(c.input), c.expected) << c.input;
  // An empty object is none of the six.
  EXPECT_EQ(size_rt("{}"), size);
  EXPECT_EQ(padding_rt("{}"), padding);
  EXPECT_EQ(background_rt("{}"), background);
  EXPECT_EQ(content_rt("{}"), content);
  EXPECT_EQ(theme_rt("{}"), theme);
  EXPECT_EQ(header_content_rt("{}"), header);
}

// Objects are matched by member name in any order, with unknown members ignored; arrays are
// matched by position and may stop early if the rest has defaults. So [3] is a Line of width 3
// with the default colour, while [] is no Header, because content has no default. An array with
// too many values is refused, unlike an object with extra members.
TEST(LayoutValues, SubRecordsTakeObjectsOrArraysWithDefaults) {
  // Null is accepted for optional fields such as reveal and radius, which are then left out when
  // written. It is refused for fields with a plain default, such as width, color and lone. A lone
  // of false is left out as well, so a frame holding just that is written as {}.
  values_check({
      {line_rt, "{}", R"({"width":1.0,"color":"border"})"},
      {line_rt, R"({"color":"accent","width":2,"extra":null})", R"({"width":2.0,"color":"accent"})"},
      {line_rt, R"([3])", R"({"width":3.0,"color":"border"})"},
      {line_rt, R"([2,"accent"])", R"({"width":2.0,"color":"accent"})"},
      {line_rt, R"({"width":null})", "error: invalid type: null, expected f32"},
      {line_rt, R"({"color":null})", "error: invalid type: null, expected a string"},
      {line_rt, R"({"width":1,"width":2})", "error: duplicate field `width`"},
      {line_rt, R"([2,"a",3])", "error: invalid length 3, expected fewer elements in array"},
      {line_rt, "5", "error: invalid type: integer `5`, expected struct Line"},
      {header_rt, R"({"position":"bottom","x":1,"height":24,"content":"tabs"})",
       R"({"content":"tabs","height":24.0,"position":"bottom"})"},
      {header_rt, R"(["tabs","hover"])", R"({"content":"tabs","reveal":"hover"})"},
      {header_rt, R"({"reveal":null,"content":{"mod":"h"}})", R"({"content":{"mod":"h"}})"},
      {header_rt, "{}", "error: missing field `content`"},
      {header_rt, "[]", "error: invalid length 0, expected struct Header with 4 elements"},
      {frame_rt,
       R"({"lone":true,"gap":4,"radius":6,"focus":{},"border":[2],"shadow":"md","background":"chrome","header":["tabs"]})",
       R"({"header":{"content":"tabs"},"background":"chrome","shadow":"md","border":{"width":2.0,"color":"border"},)"
       R"("focus":{"width":1.0,"color":"border"},"radius":6.0,"gap":4.0,"lone":true})"},
      {frame_rt, R"({"lone":false,"radius":null})", "{}"},
      {frame_rt, R"({"lone":null})", "error: invalid type: null, expected a boolean"},
  });
}

// Numbers are 32-bit floats: decimals they cannot hold exactly gain digits once, when widened.
TEST(LayoutValues, NumbersAreWidenedExactlyFromThirtyTwoBits) {
  EXPECT_EQ(size_rt(R"({"px":0.3})"), R"({"px":0.30000001192092896})");
  // The widened text reads back to the same 32-bit value, so a second round trip changes nothing
  // more.
  EXPECT_EQ(size_rt(R"({"px":0.30000001192092896})"), R"({"px":0.30000001192092896})");
  EXPECT_EQ(padding_rt("25.714"), "25.714000701904297");
  EXPECT_EQ(json::to_string(layout::Size::weight(2).serialize(layout::NumberForm::F32)), R"({"weight":2.0})");
  // The F32 form writes the shortest digits that identify the 32-bit value, so 0.3 stays 0.3, and
  // a whole number still gets its ".0".
  EXPECT_EQ(json::to_string(layout::Size::px(0.3f).serialize(layout::NumberForm::F32)), R"({"px":0.3})");
}

// Past the 32-bit range a number has no value; it is refused with its own message, also where
// it would otherwise only make one shape fail.
TEST(LayoutValues, NumbersBeyondThirtyTwoBitsAreRefused) {
  // The largest 32-bit float is about 3.4e38, so 1e39 is out of range although the JSON parser
  // holds it as a 64-bit number.
  const std::string range = "error: invalid value: floating point `1e39`, expected a number in the 32-bit float range";
  EXPECT_EQ(size_rt(R"({"px":1e39})"), range);
  EXPECT_EQ(size_rt(R"({"weight":-1e39})"),
            "error: invalid value: floating point `-1e39`, expected a number in the 32-bit float range");
  EXPECT_EQ(padding_rt("1e39"), range);
  // The first number is fine here; the second alone must stop the reading, with the range message
  // and not the general one of Padding.
  EXPECT_EQ(padding_rt("[1, 1e39]"), range);
  EXPECT_EQ(background_rt(R"({"gradient":["a","b"],"angle":1e39})"), range);
  // The range message has to pass through two levels, from the frame and out of the Content around
  // it.
  EXPECT_EQ(content_rt(R"({"tab":"a","pane":{"radius":1e39}})"), range);
  EXPECT_EQ(line_rt(R"({"width":1e39})"), range);
  // The largest float, and numbers that round down to it, are kept where no smaller bound holds.
  EXPECT_EQ(padding_rt("3.4028235e38"), "3.4028234663852886e38");
  // Rounding decides, not the decimal text: the next step above the largest float would be 2^128,
  // and the midpoint lies near 3.40282357e38. This number is just below it, so it rounds down to
  // the largest float.
  EXPECT_EQ(padding_rt("3.40282356e38"), "3.4028234663852886e38");
  // A number the shape does not read is not looked at.
  EXPECT_EQ(size_rt(R"({"px":10,"weight":1e39})"), R"({"px":10.0})");
  // Props are carried along as free JSON and not narrowed to 32 bits, so 1e300 survives.
  EXPECT_EQ(content_rt(R"({"mod":"m","props":{"big":1e300}})"), R"({"mod":"m","props":{"big":1e300}})");
}

// Edge and align are written even when they were left out, as "right" and "center", while a null
// peek and a false hidden disappear. The array rows fix the order of the fields: id, content,
// edge, align, peek, hidden. Changing that order would change the meaning of the array form.
TEST(LayoutFloats, DefaultsAndWrittenForm) {
  values_check({
      {float_rt, R"({"id":"c","content":{"terminal":"t"}})",
       R"({"id":"c","content":{"terminal":"t"},"edge":"right","align":"center"})"},
      {float_rt, R"({"hidden":false,"peek":null,"vertical":true,"content":{"terminal":"t"},"id":"c"})",
       R"({"id":"c","content":{"terminal":"t"},"edge":"right","align":"center"})"},
      {float_rt, R"({"id":"clippy","content":{"mod":"win98","props":{"role":"clippy"}},"edge":"left","align":"end"})",
       R"({"id":"clippy","content":{"mod":"win98","props":{"role":"clippy"}},"edge":"left","align":"end"})"},
      {float_rt, R"({"id":"d","content":{"agent":"focused"},"edge":"top","peek":12,"hidden":true})",
       R"({"id":"d","content":{"agent":"focused"},"edge":"top","align":"center","peek":12.0,"hidden":true})"},
      {float_rt, R"({"id":"c","content":{"terminal":"t"},"edge":{"left":null}})",
       R"({"id":"c","content":{"terminal":"t"},"edge":"left","align":"center"})"},
      {float_rt, R"(["c",{"terminal":"t"},"left"])",
       R"({"id":"c","content":{"terminal":"t"},"edge":"left","align":"center"})"},
      {float_rt, R"(["c",{"terminal":"t"},"bottom","start",null,true])",
       R"({"id":"c","content":{"terminal":"t"},"edge":"bottom","align":"start","hidden":true})"},
  });
}

TEST(LayoutFloats, Rejections) {
  const char* t = R"("content":{"terminal":"t"})";
  // Builds an object that already has a valid content, so the members passed in are the one cause
  // of the refusal. For example, "id":3 becomes {"content":{"terminal":"t"},"id":3}.
  auto with = [&](const std::string& members) { return "{" + std::string(t) + "," + members + "}"; };
  struct Case {
    // Owns its text, since many of the inputs are put together at run time.
    std::string input;
    // Without the "error: " prefix, which the loop adds. Words are case-sensitive, and an edge
    // written as a map needs exactly one key with a null value: {"left":1} and two keys each have
    // their own message.
    const char* message;
  } cases[] = {
      {with(R"("id":"c","edge":"Left")"), "unknown variant `Left`, expected one of `top`, `right`, `bottom`, `left`"},
      {with(R"("id":"c","align":"Left")"), "unknown variant `Left`, expected one of `start`, `center`, `end`"},
      {with(R"("id":"c","edge":3)"), "invalid type: integer `3`, expected string or map"},
      {with(R"("id":"c","edge":null)"), "invalid type: null, expected string or map"},
      {with(R"("id":"c","edge":{"left":1})"), "invalid type: integer `1`, expected unit variant"},
      {with(R"("id":"c","edge":{"left":null,"top":null})"), "invalid value: map, expected map with a single key"},
      {with(R"("id":3)"), "invalid type: integer `3`, expected a string"},
      {with(R"("id":"c","hidden":null)"), "invalid type: null, expected a boolean"},
      {with(R"("id":"c","hidden":"true")"), "invalid type: string \"true\", expected a boolean"},
      {with(R"("id":"c","peek":"5")"), "invalid type: string \"5\", expected f32"},
      {with(R"("id":"c","id":"d")"), "duplicate field `id`"},
      {with(R"("vertical":1)"), "missing field `id`"},
      {R"({"id":"c"})", "missing field `content`"},
      {R"({"id":"c","content":{"nothing":1}})", "data did not match any variant of untagged enum Content"},
      {"[]", "invalid length 0, expected struct Float with 6 elements"},
      {R"(["c"])", "invalid length 1, expected struct Float with 6 elements"},
      {R"(["c",{"terminal":"t"},"left","end",null,false,7])", "invalid length 7, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct Float"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_rt(c.input), std::string("error: ") + c.message) << c.input;
}

TEST(LayoutFloats, EdgesAndAlignmentsOnTheirOwn) {
  // The parse result is used unchecked, so the texts given to these two helpers must be valid
  // JSON.
  auto edge = [](const char* text) { return layout::read_edge(*json::parse(text)); };
  auto align = [](const char* text) { return layout::read_align(*json::parse(text)); };
  EXPECT_EQ(edge(R"("bottom")"), layout::Edge::Bottom);
  EXPECT_EQ(edge(R"({"top":null})"), layout::Edge::Top);
  EXPECT_EQ(align(R"("end")"), layout::Align::End);
  EXPECT_FALSE(align(R"("END")"));
  // STREQ compares the characters; EXPECT_EQ on two plain C strings would compare their addresses.
  EXPECT_STREQ(layout::edge_word(layout::Edge::Left), "left");
  EXPECT_STREQ(layout::align_word(layout::Align::Center), "center");
}

}  // namespace
