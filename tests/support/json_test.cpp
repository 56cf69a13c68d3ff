/*
 * Pins down the JSON parser, writer and value type by exact text, since wording, number format and
 * positions are all part of what is compared. Most tests parse a literal through `parse_ok`, then
 * write it back, look inside it or build an error from it. Values carry the position where they
 * ended in the text, and the error helpers for typed readers take their line and column from
 * there.
 */
#include "support/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace json = support::json;

namespace {

// Fails the test without stopping it and hands back a null value, so callers can use the result
// directly. A fatal `ASSERT_` can't be used here, as it needs a function that returns void.
json::Value parse_ok(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().to_string());
  return v ? *v : json::Value();
}

TEST(Json, CompactRoundTripKeepsMemberOrderAndDuplicates) {
  const char* cases[] = {
      R"({"z":1,"a":2,"m":{"b":[true,false,null],"a":"x"}})",
      R"({"a":1,"a":2})",
      R"([1,-2,1.5,"s",{},[]])",
      R"("caf\u00e9 \"quoted\" \\ /")",
      R"(18446744073709551615)",
      R"(-9223372036854775808)",
  };
  std::string expected_text[] = {
      R"({"z":1,"a":2,"m":{"b":[true,false,null],"a":"x"}})",
      R"({"a":1,"a":2})",
      R"([1,-2,1.5,"s",{},[]])",
      "\"caf\xc3\xa9 \\\"quoted\\\" \\\\ /\"",
      "18446744073709551615",
      "-9223372036854775808",
  };
  // Input and expected text are paired by index and the bound comes from `cases` alone, so both
  // arrays must grow together.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(json::to_string(parse_ok(cases[i])), expected_text[i]) << cases[i];
}

TEST(Json, IntegersAndDecimalsStayApart) {
  json::Value one = parse_ok("1"), one_point_zero = parse_ok("1.0");
  EXPECT_TRUE(one.is_integer());
  EXPECT_TRUE(one_point_zero.is_float());
  EXPECT_NE(one, one_point_zero);
  EXPECT_EQ(json::to_string(one), "1");
  EXPECT_EQ(json::to_string(one_point_zero), "1.0");
  // An exponent makes a number a decimal even when its value is whole, hence `100.0` and not
  // `100`.
  EXPECT_EQ(json::to_string(parse_ok("1e2")), "100.0");

  json::Value max = parse_ok("18446744073709551615");
  ASSERT_TRUE(max.as_u64());
  EXPECT_EQ(*max.as_u64(), std::numeric_limits<uint64_t>::max());
  // 2^64-1 doesn't fit a signed 64-bit integer, so the signed reader gives nothing where the
  // unsigned one succeeds.
  EXPECT_FALSE(max.as_i64());
  EXPECT_EQ(json::Value(std::numeric_limits<uint64_t>::max()), max);
  EXPECT_EQ(json::Value(5u), json::Value(5));  // one kind for every integer that fits 64 signed bits

  // Past the unsigned range, and negative zero, only a decimal can hold the value.
  EXPECT_TRUE(parse_ok("18446744073709551616").is_float());
  EXPECT_EQ(json::to_string(parse_ok("-0")), "-0.0");
  EXPECT_EQ(*parse_ok("-9223372036854775808").as_i64(), std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(parse_ok("-9223372036854775809").is_float());
}

TEST(Json, DecimalsAreWrittenInTheShortestFormThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.3, "0.3"},
      {static_cast<double>(0.3f), "0.30000001192092896"},
      {static_cast<double>(22.857f), "22.85700035095215"},
      {25.714000701904297, "25.714000701904297"},
      {12.0, "12.0"},
      {-1.5, "-1.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e20, "1.25e20"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {0.0, "0.0"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_string(json::Value(c.value)), c.text);
    EXPECT_EQ(*parse_ok(c.text).as_f64(), c.value) << c.text;  // reads back exactly
  }
  // JSON has no notation for NaN or infinity, so both are written as null and can't be read back
  // as numbers.
  EXPECT_EQ(json::to_string(json::Value(std::nan(""))), "null");
  EXPECT_EQ(json::to_string(json::Value(-std::numeric_limits<double>::infinity())), "null");
}

// `from_f32` picks the fewest digits that identify the float, so 0.3f gives `0.3` here. The switch
// to exponents differs from doubles too: 1e13f already uses one, while 1e-6f is written as
// `0.000001`.
TEST(Json, SinglePrecisionValuesUseTheirOwnShortestForm) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{12.0f, "12.0"}, {0.3f, "0.3"}, {22.857f, "22.857"}, {1e13f, "1e13"}, {1e12f, "1000000000000.0"}, {1e-6f, "0.000001"}};
  for (const Case& c : cases) EXPECT_EQ(json::to_string(json::Value::from_f32(c.value)), c.text);
  // It is an ordinary decimal otherwise: equal to the widened double.
  EXPECT_EQ(json::Value::from_f32(0.3f), json::Value(static_cast<double>(0.3f)));
}

TEST(Json, PrettyFormUsesTwoSpacesAndKeepsEmptyContainersShort) {
  json::Value v = parse_ok(R"({"a":1,"b":[],"c":{},"d":[1,{"e":null}],"f":"x"})");
  EXPECT_EQ(json::to_pretty_string(v),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [],\n"
            "  \"c\": {},\n"
            "  \"d\": [\n"
            "    1,\n"
            "    {\n"
            "      \"e\": null\n"
            "    }\n"
            "  ],\n"
            "  \"f\": \"x\"\n"
            "}");
  EXPECT_EQ(json::to_pretty_string(json::Value::object()), "{}");
}

TEST(Json, StringsAreEscapedAsTheStandardRequires) {
  // The length counts bytes, with é taking two, and must follow any change to the literal.
  json::Value v(std::string("q\" b\\ \b\f\n\r\t \x01 \x1f \x7f é /", 22));
  EXPECT_EQ(json::to_string(v), "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001 \\u001f \x7f \xc3\xa9 /\"");
  EXPECT_EQ(parse_ok(json::to_string(v)), v);
  // The pair d83d and de00 joins into the single code point U+1F600, which takes four UTF-8 bytes.
  // Hex digits may be upper case.
  EXPECT_EQ(*parse_ok(R"("\ud83d\ude00 \u00E9")").as_string(), "\xf0\x9f\x98\x80 \xc3\xa9");
}

// Lines count from 1, and the column is that of the offending character: in `[1,]` it is the
// bracket at 4. At the end of input it is the number of characters read on that line, so empty
// text gives column 0. A lone leading surrogate is noticed only at the character after its escape,
// column 8, but a trailing one at its own last digit, column 7.
TEST(Json, ErrorsSayWhatAndWhere) {
  struct Case {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"a\\u12x4\"", "invalid escape at line 1 column 7"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
      {std::string_view("\"a\x01\"", 4), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\n  \"a\": 1,\n  \"b\": x\n}", "expected value at line 3 column 8"},
  };
  for (const Case& c : cases) {
    auto v = json::parse(c.text);
    // Must be fatal, because `error()` below needs a failed result.
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().to_string(), c.error) << c.text;
  }
}

TEST(Json, NestingIsLimitedTo127Levels) {
  auto nested = [](int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); };
  EXPECT_TRUE(json::parse(nested(127)).has_value());
  auto deep = json::parse(nested(128));
  ASSERT_FALSE(deep.has_value());
  // The limit strikes at the 128th opening bracket, before any closing one is read. Objects count
  // towards it in the same way, as the next case shows.
  EXPECT_EQ(deep.error().to_string(), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(json::parse(objects + "1" + std::string(128, '}')).error().message, "recursion limit exceeded");
  // A limit of our own can be lower or higher.
  EXPECT_FALSE(json::parse(nested(3), {.max_depth = 2}).has_value());
  EXPECT_TRUE(json::parse(nested(500), {.max_depth = 1000}).has_value());
}

TEST(Json, ValuesRememberWhereTheyEnded) {
  json::Value v = parse_ok("{\n  \"a\": [1, 2],\n  \"b\": \"x\"\n}\n");
  EXPECT_EQ(v.find("a")->pos(), (json::Pos{2, 13}));
  EXPECT_EQ((*v.find("a")->as_array())[1].pos(), (json::Pos{2, 12}));
  EXPECT_EQ(v.find("b")->pos(), (json::Pos{3, 10}));
  EXPECT_EQ(v.pos(), (json::Pos{4, 1}));
  EXPECT_EQ(json::invalid_type(*v.find("a"), "a boolean").to_string(),
            "invalid type: sequence, expected a boolean at line 2 column 13");
}

TEST(Json, RepeatedMembersAreFoundForTypedReaders) {
  json::Value v = parse_ok("{\"x\": 1,\n \"y\": 2,\n \"x\": 3}");
  EXPECT_EQ(*v.find("x")->as_i64(), 3);  // the last one counts when read as a map
  auto dup = json::duplicate_field(v);
  ASSERT_TRUE(dup.has_value());
  EXPECT_EQ(dup->to_string(), "duplicate field `x` at line 3 column 7");
  // Only members of the same object are compared; the `x` inside `y` is no repeat of the outer
  // one.
  EXPECT_FALSE(json::duplicate_field(parse_ok(R"({"x":1,"y":{"x":2}})")).has_value());
  // Given a single member, the helper reports that member without searching. Index 2 is the second
  // `x`, so the message is the same.
  EXPECT_EQ(json::duplicate_field((*v.as_object())[2]).to_string(), dup->to_string());

  // A big object names the same first repeat: the one whose earlier twin comes first in order.
  std::string big = "{";
  // Every member written here ends in a comma, so each use below must add one more member before
  // the brace.
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  EXPECT_FALSE(json::duplicate_field(parse_ok(big + "\"last\": 0}")).has_value());
  // The repeats come as `k7` and then `k3`, and `k7` is named: the first member to repeat a key
  // counts, although the original `k3` stands before the original `k7`.
  auto repeated = json::duplicate_field(parse_ok(big + "\"k7\": 1, \"k3\": 2}"));
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->message, "duplicate field `k7`");
}

TEST(Json, MessagesForTypedRecordReaders) {
  json::Value v = parse_ok("{\"mode\": \"fast\",\n \"n\": 3,\n \"list\": [1, 2],\n \"big\": 1e39}");
  // A reference into `v`, so `v` must stay alive and unchanged while it is used.
  const json::Member& mode = (*v.as_object())[0];
  const char* three = "one of `auto`, `off`, `on`";
  // The list of names is worded by its length: three give "one of", two are joined by "or", and
  // one stands alone. The position is the end of the value, the closing quote of "fast" at column
  // 15.
  EXPECT_EQ(json::unknown_variant(mode.value, {"auto", "off", "on"}).to_string(),
            "unknown variant `fast`, expected one of `auto`, `off`, `on` at line 1 column 15");
  EXPECT_EQ(json::unknown_variant(mode.value, {"light", "dark"}).message, "unknown variant `fast`, expected `light` or `dark`");
  EXPECT_EQ(json::unknown_variant(mode.value, {"light"}).message, "unknown variant `fast`, expected `light`");
  // A value that isn't a string can't be a variant at all, so this turns into a type error with
  // the same list of names.
  EXPECT_EQ(json::unknown_variant(*v.find("n"), {"auto", "off", "on"}).message,
            std::string("invalid type: integer `3`, expected ") + three);
  EXPECT_EQ(json::unknown_field(mode, {"a", "b", "c"}).to_string(),
            "unknown field `mode`, expected one of `a`, `b`, `c` at line 1 column 15");
  // A missing member has no position of its own, so the end of the whole object is reported.
  EXPECT_EQ(json::missing_field(v, "name").to_string(), "missing field `name` at line 4 column 13");
  EXPECT_EQ(json::invalid_length(*v.find("list"), "an array of 16 colours").to_string(),
            "invalid length 2, expected an array of 16 colours at line 3 column 15");
  // 1e39 is a valid double but lies beyond the largest float, about 3.4e38.
  EXPECT_EQ(json::invalid_value(*v.find("big"), "a 32-bit float").message,
            "invalid value: floating point `1e39`, expected a 32-bit float");
}

TEST(Json, DescriptionsForTypeErrors) {
  struct Case {
    const char* text;
    const char* description;
  } cases[] = {{"null", "null"},          {"true", "boolean `true`"},       {"3", "integer `3`"},
               {"-3", "integer `-3`"},    {"1.5", "floating point `1.5`"}, {"\"a\\\"b\"", "string \"a\\\"b\""},
               {"[]", "sequence"},        {"{}", "map"}};
  // Scalars are described with their value, strings with their quotes escaped, and containers by
  // kind alone.
  for (const Case& c : cases) EXPECT_EQ(json::describe(parse_ok(c.text)), c.description);
}

TEST(Json, ObjectsCompareAsMapsAndBuildInOrder) {
  // Member order doesn't affect equality, and of repeated members only the last counts, so
  // `{"a":1,"a":2}` equals `{"a":2}`. Array order does matter.
  EXPECT_EQ(parse_ok(R"({"a":1,"b":[1,2]})"), parse_ok(R"({"b":[1,2],"a":1})"));
  EXPECT_NE(parse_ok(R"({"a":1})"), parse_ok(R"({"a":1,"b":2})"));
  EXPECT_EQ(parse_ok(R"({"a":1,"a":2})"), parse_ok(R"({"a":2})"));
  EXPECT_NE(parse_ok("[1,2]"), parse_ok("[2,1]"));

  json::Value v;
  // Indexing by name turns the null value into an object and adds the member; `push_back` below
  // likewise turns the new null `list` into an array.
  v["z"] = 1;
  v.set("a", "text");
  v["list"].push_back(json::Value(true));
  v["list"].push_back(json::Value());
  v.set("z", 2);  // replaces in place
  EXPECT_EQ(json::to_string(v), R"({"z":2,"a":"text","list":[true,null]})");
  EXPECT_TRUE(v.erase("a"));
  EXPECT_FALSE(v.erase("a"));
  EXPECT_EQ(v.size(), 2u);

  // Assigning a part of a value to the value itself is safe.
  json::Value nested = parse_ok(R"({"inner":{"k":[1]}})");
  // The source lies inside the value being replaced, so it has to be taken out before the old tree
  // is released.
  nested = *nested.find("inner");
  EXPECT_EQ(json::to_string(nested), R"({"k":[1]})");
}

}  // namespace
