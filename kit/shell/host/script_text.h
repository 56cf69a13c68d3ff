// Long text for scripts (a file read as text), laid out off the UI thread the way the engine
// keeps strings: one byte per character when every character fits, else two. The engine's
// string is then one copy of that layout instead of a decoding pass over the UTF-8, which costs
// about three times as long.
#pragma once

#include <quickjs.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rizi_vivuz::engine::quickjs::host {

class ScriptText {
 public:
  // Bytes a reader leaves free in front of the text: ASCII text then needs no copy at all.
  static constexpr size_t room = 16;

  // Takes `buffer` (`room` free bytes, then the text) when the text is UTF-8; otherwise answers
  // nothing and leaves the buffer as it was. `ascii`: the caller has checked the text is ASCII.
  // Runs on any thread.
  static std::optional<ScriptText> adopt(std::string&& buffer, bool ascii = false);

  static bool is_ascii(std::string_view text);

  // The engine's string (JS_EXCEPTION with the exception pending); on the engine's thread.
  JSValue to_js(JSContext* ctx) const;

  // False when the engine keeps strings in a layout this does not know: the text then stays
  // UTF-8 and `to_js` decodes it.
  bool in_engine_layout() const { return form_ == Form::Engine; }

 private:
  enum class Form : uint8_t { Engine, Utf8 };
  ScriptText(std::string buffer, size_t begin, Form form) : buffer_(std::move(buffer)), begin_(begin), form_(form) {}

  std::string buffer_;
  size_t begin_ = 0;  // where the engine's layout (or, without one, the UTF-8) starts
  Form form_ = Form::Utf8;
};

}  // namespace rizi_vivuz::engine::quickjs::host
