#include "kit/shell/host/script_text.h"

#include <simdutf.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "support/memory.h"

namespace rizi_vivuz::engine::quickjs::host {

namespace {

// The engine's value format (JS_WriteObject, JS_ReadObject) holds a string as a fixed prefix,
// then (length << 1 | wide) as LEB128, then the characters as the engine keeps them: bytes, or
// 16-bit units in the machine's order. The prefix is learned from the engine itself, once, and
// the whole layout checked by reading probes back; with another layout text stays UTF-8.
struct Layout {
  std::string prefix;
};

std::string header(const Layout& layout, size_t length, bool wide) {
  std::string out = layout.prefix;
  uint64_t n = (static_cast<uint64_t>(length) << 1) | (wide ? 1 : 0);
  while (n >= 0x80) {
    out += static_cast<char>(static_cast<uint8_t>(n) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
  return out;
}

std::string written(JSContext* ctx, std::string_view utf8) {
  JSValue value = JS_NewStringLen(ctx, utf8.data(), utf8.size());
  size_t size = 0;
  uint8_t* bytes = JS_IsException(value) ? nullptr : JS_WriteObject(ctx, &size, value, 0);
  JS_FreeValue(ctx, value);
  std::string out = bytes ? std::string(reinterpret_cast<char*>(bytes), size) : std::string();
  if (bytes) js_free(ctx, bytes);
  return out;
}

bool reads_back(JSContext* ctx, const std::string& encoded, std::string_view utf8) {
  JSValue value = JS_ReadObject(ctx, reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size(), 0);
  if (JS_IsException(value)) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return false;
  }
  size_t size = 0;
  const char* text = JS_IsString(value) ? JS_ToCStringLen(ctx, &size, value) : nullptr;
  bool same = text && std::string_view(text, size) == utf8;
  if (text) JS_FreeCString(ctx, text);
  JS_FreeValue(ctx, value);
  return same;
}

std::optional<Layout> learn_layout() {
  JSRuntime* rt = JS_NewRuntime();
  if (!rt) return std::nullopt;
  JSContext* ctx = JS_NewContext(rt);
  std::optional<Layout> layout;
  if (ctx) {
    const std::string narrow = written(ctx, "ab");
    if (narrow.size() >= 3 && narrow.ends_with("\x04" "ab")) {
      Layout probe{narrow.substr(0, narrow.size() - 3)};
      const uint16_t euro = 0x20AC;
      std::string wide = header(probe, 1, true);
      wide.append(reinterpret_cast<const char*>(&euro), sizeof euro);
      const std::string long_text(300, 'q');  // a length of two LEB128 bytes
      if (probe.prefix.size() + 5 <= ScriptText::room && written(ctx, "\xE2\x82\xAC") == wide &&
          reads_back(ctx, wide, "\xE2\x82\xAC") && reads_back(ctx, header(probe, 300, false) + long_text, long_text))
        layout = std::move(probe);
    }
    JS_FreeContext(ctx);
  }
  JS_FreeRuntime(rt);
  return layout;
}

const std::optional<Layout>& engine_layout() {
  static const std::optional<Layout> layout = learn_layout();
  return layout;
}

}  // namespace

bool ScriptText::is_ascii(std::string_view text) { return simdutf::validate_ascii(text.data(), text.size()); }

std::optional<ScriptText> ScriptText::adopt(std::string&& buffer, bool ascii) {
  const std::string_view text = std::string_view(buffer).substr(room);
  ascii = ascii || is_ascii(text);
  if (!ascii && !simdutf::validate_utf8(text.data(), text.size())) return std::nullopt;
  const std::optional<Layout>& layout = engine_layout();
  if (!layout) return ScriptText(std::move(buffer), room, Form::Utf8);

  // ASCII: the bytes are the engine's characters already; the header goes into the room.
  if (ascii) {
    std::string head = header(*layout, text.size(), false);
    const size_t begin = room - head.size();
    std::memcpy(buffer.data() + begin, head.data(), head.size());
    return ScriptText(std::move(buffer), begin, Form::Engine);
  }
  // One byte per character when every character is below U+0100, else 16-bit units.
  std::string out;
  const size_t narrow = simdutf::latin1_length_from_utf8(text.data(), text.size());
  out.resize_and_overwrite(room + narrow, [&](char* data, size_t size) {
    support::memory::prefer_huge_pages(data, size);
    return simdutf::convert_utf8_to_latin1(text.data(), text.size(), data + room) == narrow ? size : 0;
  });
  bool wide = out.empty();
  size_t length = narrow;
  if (wide) {
    length = simdutf::utf16_length_from_utf8(text.data(), text.size());
    out.resize_and_overwrite(room + 2 * length, [&](char* data, size_t size) {
      support::memory::prefer_huge_pages(data, size);
      const size_t units = simdutf::convert_valid_utf8_to_utf16(text.data(), text.size(),
                                                                reinterpret_cast<char16_t*>(data + room));
      return units == length ? size : 0;
    });
  }
  if (out.empty()) return std::nullopt;  // unreachable for valid UTF-8
  buffer = {};
  std::string head = header(*layout, length, wide);
  const size_t begin = room - head.size();
  std::memcpy(out.data() + begin, head.data(), head.size());
  return ScriptText(std::move(out), begin, Form::Engine);
}

JSValue ScriptText::to_js(JSContext* ctx) const {
  const char* data = buffer_.data() + begin_;
  const size_t size = buffer_.size() - begin_;
  if (form_ == Form::Utf8) return JS_NewStringLen(ctx, data, size);
  return JS_ReadObject(ctx, reinterpret_cast<const uint8_t*>(data), size, 0);
}

}  // namespace rizi_vivuz::engine::quickjs::host
