// Glyph-protocol requests through a terminal, from arbitrary bytes: raw request texts
// separated by newlines (first byte even), or requests built from the protocol's own keys and
// values with valid and damaged glyf payloads (first byte odd). After every request: at most
// one reply, of the protocol's form and within 1,024 bytes; a glossary of at most 1,024
// glyphs; a refused register or clear, a query and a support request leave the glossary as it
// was; every registered glyph lies in a Private Use Area.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/handler/glyph_exec.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"
#include "terminal/simd/codepoint.h"

namespace {

namespace st = terminal::stream_terminal;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "glyph_protocol_fuzz: %s\n", what);
  std::abort();
}

struct GlyphTerminal {
  std::unique_ptr<terminal::Terminal> term;
  std::unique_ptr<st::Stream> stream;
  std::vector<std::string> replies;

  GlyphTerminal() {
    terminal::Terminal::Options options;
    options.cols = 20;
    options.rows = 5;
    auto made = terminal::Terminal::init(options);
    if (!made) std::abort();
    term = std::move(*made);
    stream = std::make_unique<st::Stream>(term.get());
    stream->handler.embedder = this;
    stream->handler.effects.writePty = [](st::Handler& h, const uint8_t* bytes, size_t length) {
      static_cast<GlyphTerminal*>(h.embedder)->replies.emplace_back(reinterpret_cast<const char*>(bytes), length);
    };
  }

  // One request, its bytes kept inside the APC string.
  void request(std::string text) {
    for (char& c : text) {
      if (c == '\x1b') c = ' ';
    }
    const std::span<const uint32_t> before_span = term->glyphs.code_points();
    const std::vector<uint32_t> before(before_span.begin(), before_span.end());
    replies.clear();
    stream->feedSlice("\x1b_25a1;" + text + "\x1b\\");
    std::vector<std::string> glyph_replies;
    for (const std::string& r : replies) {
      if (r.starts_with("\x1b_25a1;")) glyph_replies.push_back(r);
    }
    if (glyph_replies.size() > 1) fail("more than one reply to a request");
    const terminal::glyph::Glossary& glossary = term->glyphs;
    if (glossary.size() > terminal::glyph::Glossary::max_entries) fail("glossary over 1,024 glyphs");
    for (uint32_t cp : glossary.code_points()) {
      if (!terminal::glyph::in_private_use(cp)) fail("a glyph outside the Private Use Areas");
    }
    const std::span<const uint32_t> after = glossary.code_points();
    const bool unchanged = std::equal(before.begin(), before.end(), after.begin(), after.end());
    if (glyph_replies.empty()) {
      // A dropped request, or a register told not to reply: only a register may have changed things.
      if (!unchanged && !text.starts_with("r;")) fail("an unanswered request changed the glossary");
      return;
    }
    const std::string& r = glyph_replies.front();
    if (r.size() > terminal::glyph::max_reply_bytes || !r.ends_with("\x1b\\")) fail("a malformed reply");
    const bool refused = r.find(";status=1;reason=") != std::string::npos;
    const bool changes = r.starts_with("\x1b_25a1;r;") || r.starts_with("\x1b_25a1;c;");
    if ((refused || !changes) && !unchanged) fail("a refused or read-only request changed the glossary");
  }
};

struct Reader {
  std::span<const uint8_t> data;
  size_t at = 0;
  bool done() const { return at >= data.size(); }
  uint8_t next() { return at < data.size() ? data[at++] : 0; }
};

std::string b64(std::string_view bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  out.resize(terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data()));
  return out;
}

// A glyf record of `points` points on one contour (none: an empty outline), flags from the
// reader, coordinates as bytes; `damage` cuts or flips it.
std::string record(Reader& r) {
  const uint8_t shape = r.next();
  std::string out;
  auto u16 = [&](uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  };
  const size_t points = shape % 8 == 7 ? 5462 : shape % 8 == 6 ? 5461 : shape % 8;
  u16(points == 0 ? 0 : 1);
  out.append(8, '\0');
  if (points > 0) u16(static_cast<uint16_t>(points - 1));
  u16(shape & 0x80 ? 1 : 0);  // instructions
  if (points >= 5461) {
    for (size_t left = points; left > 0; left -= std::min<size_t>(left, 256)) {
      out += '\x39';
      out += static_cast<char>(std::min<size_t>(left, 256) - 1);
    }
  } else {
    for (size_t i = 0; i < points * 3; ++i) out += static_cast<char>(r.next());
  }
  if (shape & 0x40 && !out.empty()) out.resize(r.next() % out.size());
  if (shape & 0x20) out[0] = '\xff';  // composite
  return out;
}

std::string generate(Reader& r) {
  static constexpr const char* verbs[] = {"s", "q", "r", "c", "x"};
  static constexpr const char* cps[] = {"e000", "e001", "E0_02", "41", "zz", "f0000", "10fffd", "1fffff", "200000", ""};
  static constexpr const char* keys[] = {"fmt=glyf", "fmt=colrv1", "upm=0",       "upm=2048",   "aw=12",
                                         "lh=+1_0",  "width=2",    "width=3",     "size=cover", "size=x",
                                         "align=end,baseline",     "align=end",   "pad=0.1,0.2,0.3,0.4",
                                         "pad=0.5,0,0.5,0",        "pad=1.5,0,0,0", "reply=0",  "reply=2",
                                         "reply=9",  "CP=e000",    "cp"};
  const uint8_t kind = r.next();
  std::string text = verbs[kind % 5];
  if (kind & 0x08) return text;  // bare
  text += ';';
  for (uint8_t n = r.next() % 4; n > 0; --n) {
    const uint8_t k = r.next();
    if (k % 2) {
      text += std::string("cp=") + cps[k / 2 % 10] + ";";
    } else {
      text += std::string(keys[k / 2 % 20]) + ";";
    }
  }
  if (kind % 5 == 2) {
    const std::string payload = b64(record(r));
    // Now and then two characters short: a length of 4n + 2.
    text += kind & 0x10 && payload.size() >= 2 ? payload.substr(0, payload.size() - 2) : payload;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  GlyphTerminal t;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    size_t start = 0;
    while (start <= body.size()) {
      const size_t end = std::min(body.find('\n', start), body.size());
      t.request(std::string(body.substr(start, end - start)));
      start = end + 1;
    }
    return 0;
  }
  Reader r{std::span<const uint8_t>(data + 1, size - 1)};
  bool filled = false;
  while (!r.done()) {
    // Once at most, the glossary filled to its bound first.
    if (r.next() == 0xFF && !filled) {
      filled = true;
      for (uint32_t cp = 0xF0000; cp < 0xF0000 + 1030; ++cp) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", cp);
        t.request(std::string("r;reply=0;cp=") + hex + ";" + b64(std::string("\0\0\0\0\0\0\0\0\0\0", 10)));
      }
    }
    t.request(generate(r));
  }
  return 0;
}
