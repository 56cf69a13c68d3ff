// Long texts laid out for the engine: every kind of character comes out as the engine's own
// string of the same UTF-8 would, and text that is not UTF-8 is refused with its buffer kept.
#include <gtest/gtest.h>
#include <quickjs.h>

#include <string>

#include "kit/shell/host/script_text.h"

namespace shell_test {
namespace {

using rizi_vivuz::engine::quickjs::host::ScriptText;

struct BareEngine {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  ~BareEngine() {
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
  }
};

std::string with_room(std::string_view text) { return std::string(ScriptText::room, '?') + std::string(text); }

TEST(ScriptText, EqualsTheEnginesOwnStringOfTheSameText) {
  std::string mixed;
  for (int i = 0; i < 10'000; ++i) mixed += i % 3 == 0 ? "a" : i % 3 == 1 ? "é" : "😀";
  const std::string cases[] = {
      "",
      "plain text",
      std::string("nul\0inside", 10),
      "naïve café ÿ",                        // every character below U+0100: one byte each
      "€ and 😀",                            // 16-bit units, with a surrogate pair
      std::string(300, 'q'),                 // a length of two LEB128 bytes
      std::string(70'000, 'z') + "é",        // three bytes, and not ASCII
      "😀" + std::string(40'000, 'x') + "€",  // wide and long
      mixed,
  };
  BareEngine engine;
  for (const std::string& text : cases) {
    std::string buffer = with_room(text);
    auto prepared = ScriptText::adopt(std::move(buffer));
    ASSERT_TRUE(prepared.has_value()) << text.substr(0, 20);
    EXPECT_TRUE(prepared->in_engine_layout());  // the engine built here is one this knows
    JSValue ours = prepared->to_js(engine.ctx);
    ASSERT_TRUE(JS_IsString(ours)) << text.substr(0, 20);
    JSValue theirs = JS_NewStringLen(engine.ctx, text.data(), text.size());
    EXPECT_TRUE(JS_StrictEq(engine.ctx, ours, theirs)) << text.substr(0, 20);
    size_t size = 0;
    const char* back = JS_ToCStringLen(engine.ctx, &size, ours);
    EXPECT_EQ(std::string_view(back, size), text);
    JS_FreeCString(engine.ctx, back);
    // Made twice from one layout: each string is the engine's own copy.
    JSValue again = prepared->to_js(engine.ctx);
    EXPECT_TRUE(JS_StrictEq(engine.ctx, again, theirs));
    JS_FreeValue(engine.ctx, again);
    JS_FreeValue(engine.ctx, theirs);
    JS_FreeValue(engine.ctx, ours);
  }
}

TEST(ScriptText, RefusesTextThatIsNotUtf8AndKeepsTheBuffer) {
  for (std::string_view bad : {std::string_view("ok\xC3("), std::string_view("\xFF"), std::string_view("\xED\xA0\x80")}) {
    std::string buffer = with_room(bad);
    EXPECT_FALSE(ScriptText::adopt(std::move(buffer)).has_value());
    EXPECT_EQ(buffer, with_room(bad));
  }
}

}  // namespace
}  // namespace shell_test
