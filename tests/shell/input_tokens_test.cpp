// Inline tokens as scripts see them: UTF-16 offsets to bytes and back, content read from and
// written to plain data with the refusals scripts receive, and the token operations on a
// single-line input's state (rows picked by name and argument count, refusals that leave the
// field alone, the kit's token refusals).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/init.h"
#include "kit/shell/input_tokens/content.h"
#include "kit/shell/input_tokens/operations.h"
#include "tests/shell/shell_fixture.h"

namespace input_tokens_test {

namespace tokens = rizi_vivuz::input_tokens;
using tokens::ComponentDataValue;
using Object = ComponentDataValue::Object;
using Array = ComponentDataValue::Array;
namespace entities = rizi_vivuz::entities;

ComponentDataValue num(double n) { return {n}; }
ComponentDataValue str(std::string s) { return {std::move(s)}; }
ComponentDataValue range(ComponentDataValue start, ComponentDataValue end) {
  return {Object{{"start", std::move(start)}, {"end", std::move(end)}}};
}
ComponentDataValue token(std::string id, std::string text) {
  return {Object{{"id", str(std::move(id))}, {"text", str(std::move(text))}}};
}
ComponentDataValue span(ComponentDataValue r, ComponentDataValue t) {
  return {Object{{"range", std::move(r)}, {"token", std::move(t)}}};
}
ComponentDataValue content(std::string text, Array spans) {
  return {Object{{"text", str(std::move(text))}, {"tokens", {std::move(spans)}}}};
}

const std::string emoji_text = "a\xF0\x9F\x98\x80" "b";  // a, U+1F600, b: 4 UTF-16 units, 6 bytes

TEST(InputTokens, Utf16OffsetsToBytes) {
  const std::string boundary = "token range splits a Unicode grapheme";
  const std::string outside = "token range is outside the document or empty";
  struct Case {
    ComponentDataValue offset;
    std::string expected;  // the byte offset, or the message
  } cases[] = {
      {num(0), "0"},        {num(1), "1"},          {num(3), "5"},          {num(4), "6"},
      {num(2), boundary},   {num(5), outside},      {str("2"), outside},    {num(-1), outside},
      {num(1.5), outside},  {{ComponentDataValue::Null{}}, outside},      {num(1e300), outside},
  };
  for (const Case& c : cases) {
    auto got = tokens::byte_offset(emoji_text, c.offset);
    EXPECT_EQ(got ? std::to_string(*got) : std::string(dedo_rive::input::message(got.error())), c.expected);
  }
  EXPECT_EQ(tokens::decode_range(range(num(3), num(1)), emoji_text), std::unexpected(outside));
  EXPECT_EQ(tokens::decode_range(range(num(1), num(3)), emoji_text), (tokens::ByteRange{1, 5}));
  EXPECT_EQ(tokens::range_data(emoji_text, {1, 6}), range(num(1), num(4)));
  EXPECT_EQ(tokens::byte_offset("", num(0)), 0u);
}

TEST(InputTokens, DecodeContentRefusals) {
  const std::string mismatch = "token text does not match its range or input normalization";
  struct Case {
    ComponentDataValue value;
    std::string expected;  // "" when accepted
  } cases[] = {
      {str("x"), "expected a plain object"},
      {{Object{{"tokens", {Array{}}}}}, "missing `text`"},
      {{Object{{"text", num(1)}, {"tokens", {Array{}}}}}, "expected a string"},
      {{Object{{"text", str("x")}}}, "missing `tokens`"},
      {{Object{{"text", str("x")}, {"tokens", {Object{}}}}}, "content.tokens must be an array"},
      {content("x", {num(1)}), "expected a plain object"},
      {content("x", {{Object{{"token", token("a", "x")}}}}), "missing `range`"},
      {content("x", {{Object{{"range", range(num(0), num(1))}}}}), "missing `token`"},
      {content("x", {span(range(num(0), num(1)), {Object{{"text", str("x")}}})}), "missing `id`"},
      {content("x", {span(range(num(0), num(1)), {Object{{"id", str("a")}}})}), "missing `text`"},
      {content("x", {span(range(num(0), num(1)), {Object{{"id", num(1)}, {"text", str("x")}}})}), "expected a string"},
      {content("x", {span(range(num(0), num(1)),
                          {Object{{"id", str("a")}, {"text", str("x")}, {"label", num(1)}}})}),
       "expected a string"},
      {content("x", {span(range(num(0), num(1)), token("", "x"))}),
       "token requires a nonempty ID, text and label without control characters"},
      {content("x", {span(range(num(0), num(1)),
                          {Object{{"id", str("a")}, {"text", str("x")}, {"label", str("a\nb")}}})}),
       "token requires a nonempty ID, text and label without control characters"},
      {content("xy", {span(range(num(0), num(1)), token("a", "y"))}), mismatch},
      {content("xyz", {span(range(num(0), num(2)), token("a", "xy")), span(range(num(1), num(3)), token("b", "yz"))}),
       "token ranges overlap"},
      {content(emoji_text, {span(range(num(1), num(2)), token("a", "x"))}), "token range splits a Unicode grapheme"},
      {content(emoji_text, {span(range(num(1), num(3)), token("a", "\xF0\x9F\x98\x80"))}), ""},
  };
  for (const Case& c : cases) {
    auto got = tokens::decode_content(c.value);
    EXPECT_EQ(got ? std::string() : got.error(), c.expected);
  }
}

TEST(InputTokens, ContentReadsBackWithLabels) {
  // A token given without a label comes back with its text as the label; ranges stay in UTF-16.
  ComponentDataValue given = content(emoji_text + "cd", {span(range(num(4), num(5)), token("c", "c")),
                                                         span(range(num(1), num(3)), token("e", "\xF0\x9F\x98\x80"))});
  auto decoded = tokens::decode_content(given);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->tokens.size(), 2u);
  EXPECT_EQ(decoded->tokens[0].start, 1u);  // kept sorted
  EXPECT_EQ(decoded->tokens[1].range(), (tokens::ByteRange{6, 7}));
  auto labelled = [](std::string id, std::string text) {
    return ComponentDataValue{Object{{"id", str(std::move(id))}, {"text", str(text)}, {"label", str(text)}}};
  };
  EXPECT_EQ(tokens::content_data(*decoded),
            content(emoji_text + "cd", {span(range(num(1), num(3)), labelled("e", "\xF0\x9F\x98\x80")),
                                        span(range(num(4), num(5)), labelled("c", "c"))}));
}

ComponentDataValue rng(double start, double end) { return range(num(start), num(end)); }

// The answer in a short form: the value's JSON-like text, or "error: " and the message.
std::string shown(const tokens::OperationResult& r) {
  if (!r) return "error: " + r.error().message;
  if (std::holds_alternative<ComponentDataValue::Null>(r->value)) return "null";
  if (const auto* s = std::get_if<std::string>(&r->value)) return *s;
  return "value";
}

struct TokenOperations : testing::Test, shell_test::WindowApp {
  entities::EntityStore store{3};
  entities::Owner owner{zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>(),
                        zoda::make_rc<rizi_vivuz::policy::Policy>()};
  TokenOperations() {
    t.update([](zoda::App& app) { dedo_rive::init(app); });
  }
  template <class F>
  void on_input(std::string value, F f) {
    in_window([&](zoda::Window& w, zoda::App& app) {
      uint64_t h = *store.create_input(std::nullopt, value, owner, w, app);
      f(*store.input(h), w, app);
    });
  }
};

TEST_F(TokenOperations, RowsReadingsAndRefusals) {
  on_input("say hi bob", [&](const zoda::Entity<entities::InputState>& input, zoda::Window& w, zoda::App& app) {
    auto call = [&](std::string_view op, Array args) { return shown(tokens::invoke_input(input, op, args, w, app)); };
    const std::string invalid = "error: invalid arguments for input state operation `";
    struct Case {
      std::string_view operation;
      Array arguments;
      std::string expected;
    } cases[] = {
        {"content", {num(1)}, invalid + "content`"},
        {"replace_range_with_token", {rng(0, 1)}, invalid + "replace_range_with_token`"},
        {"explode", {}, invalid + "explode`"},
        {"value", {}, "say hi bob"},
        {"replace", {num(3)}, "error: expected a string"},
        {"set_selected_range", {rng(2, 40)}, "error: token range is outside the document or empty"},
        {"replace_range_with_token", {rng(7, 10), token("", "bob")},
         "error: token requires a nonempty ID, text and label without control characters"},
        {"replace_range_with_token", {rng(7, 10), {Object{{"id", str("u")}}}}, "error: missing `text`"},
        {"value", {}, "say hi bob"},  // the refusals left the field alone
        {"replace_range_with_token", {rng(7, 10), token("u1", "bob")}, "null"},
        {"set_value", {{Object{{"text", str("x")}, {"tokens", {Object{}}}}}}, "error: content.tokens must be an array"},
        {"value", {}, "say hi bob"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.operation, c.arguments), c.expected) << c.operation;
    auto content = tokens::invoke_input(input, "content", {}, w, app);
    ASSERT_TRUE(content);
    const auto& spans = std::get<Array>(std::get<Object>(content->value)[1].value.value);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (ComponentDataValue{Object{
                            {"range", rng(7, 10)},
                            {"token", {Object{{"id", str("u1")}, {"text", str("bob")}, {"label", str("bob")}}}}}}));
    EXPECT_EQ(tokens::invoke_input(input, "tokens", {}, w, app)->value, ComponentDataValue{spans}.value);
    EXPECT_EQ(call("set_value", {str("plain")}), "null");
    EXPECT_EQ(call("value", {}), "plain");
    EXPECT_EQ(call("set_value", {{Object{{"text", str("ab")}, {"tokens", {Array{{Object{
                                     {"range", rng(0, 1)}, {"token", token("t", "a")}}}}}}}}}),
              "null");
    EXPECT_EQ(std::get<Array>(std::get<Object>(tokens::invoke_input(input, "content", {}, w, app)->value)[1]
                                  .value.value)
                  .size(),
              1u);
  });
}

}  // namespace input_tokens_test
