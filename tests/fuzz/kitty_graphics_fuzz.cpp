// Kitty graphics on arbitrary bytes, three ways, picked by the first byte's top two bits:
// - command bodies (the bytes after `G`) through the parser alone: it must never crash, must
//   give the same outcome byte by byte, in one run and cut in two anywhere, must keep its
//   payload under the limit and build only commands whose records agree with their action;
// - the same bytes inside `G` strings fed to a terminal;
// - whole streams of commands from a small generator (transmissions whole and in chunks,
//   displays, deletes, animation, cursor motion, scrolling and clearing).
// Through a terminal, after every write: the byte total of each screen's images is the sum of
// their sizes and within the limit, every placement's image exists, each image's placement
// count matches its placements, and no reply is longer than 1,024 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "terminal/handler/kitty_graphics_reply.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"
#include "terminal/simd/codepoint.h"
#include "terminal/stream/kitty_graphics_parser.h"

namespace {

namespace kitty = terminal::kitty;
namespace st = terminal::stream_terminal;

struct KgfOutcome {
  std::optional<terminal::Error> error;
  std::optional<kitty::Command> command;
};

KgfOutcome kgf_finish(kitty::Parser& parser) {
  terminal::Result<kitty::Command> c = parser.complete();
  if (!c) return {c.error(), std::nullopt};
  return {std::nullopt, std::move(*c)};
}

KgfOutcome kgf_bytewise(std::span<const uint8_t> body, uint64_t limit) {
  kitty::Parser parser(limit);
  for (uint8_t b : body) {
    if (auto r = parser.feed(b); !r) return {r.error(), std::nullopt};
    if (parser.payload_size() > limit) std::abort();
  }
  return kgf_finish(parser);
}

KgfOutcome kgf_runs(std::span<const uint8_t> body, size_t cut, uint64_t limit) {
  kitty::Parser parser(limit);
  for (std::span<const uint8_t> run : {body.first(cut), body.subspan(cut)}) {
    if (auto r = parser.feed(run); !r) return {r.error(), std::nullopt};
  }
  return kgf_finish(parser);
}

// The record's kind follows from the action.
size_t kgf_control_for(kitty::Action a) {
  switch (a) {
    case kitty::Action::query:
    case kitty::Action::transmit: return 0;
    case kitty::Action::transmit_and_display: return 1;
    case kitty::Action::display: return 2;
    case kitty::Action::delete_: return 3;
    case kitty::Action::animation_frame: return 4;
    case kitty::Action::animation_control: return 5;
    case kitty::Action::compose: return 6;
  }
  std::abort();
}

void kgf_fail(const char* what) {
  std::fprintf(stderr, "kitty graphics: %s\n", what);
  std::abort();
}

void kgf_same(const KgfOutcome& a, const KgfOutcome& b) {
  bool same = a.error == b.error && a.command.has_value() == b.command.has_value();
  if (same && a.command) {
    const kitty::Command& x = *a.command;
    const kitty::Command& y = *b.command;
    same = x.action == y.action && x.quiet == y.quiet && x.control.index() == y.control.index() &&
           std::ranges::equal(x.payload.bytes(), y.payload.bytes());
  }
  if (!same) kgf_fail("parse differs between ways of feeding");
}

void kgf_parser(uint8_t head, std::span<const uint8_t> body) {
  static constexpr uint64_t limits[] = {0, 1, 4, 16, 64, 4096, kitty::Parser::default_payload_limit, 3};
  const uint64_t limit = limits[head & 7];
  const size_t cut = body.empty() ? 0 : ((head >> 3) & 7) % (body.size() + 1);
  const KgfOutcome one = kgf_bytewise(body, limit);
  kgf_same(one, kgf_runs(body, cut, limit));
  kgf_same(one, kgf_runs(body, body.size(), limit));
  if (one.command) {
    const kitty::Command& c = *one.command;
    // Decoding never lengthens the payload, and a payload over the limit never completes.
    if (c.payload.size() > limit || c.quiet > 2) kgf_fail("payload over the limit");
    if (c.control.index() != kgf_control_for(c.action)) kgf_fail("record of another action");
  }
}

// A terminal of 20 x 6 cells of 10 x 20 pixels whose screens keep at most 4,096 image bytes.
struct KgfTerminal {
  static constexpr uint64_t limit = 4096;

  std::unique_ptr<terminal::Terminal> term;
  std::unique_ptr<st::Stream> stream;

  KgfTerminal() {
    terminal::Terminal::Options options;
    options.cols = 20;
    options.rows = 6;
    options.image_limit = limit;
    options.max_scrollback_lines = 20;
    auto made = terminal::Terminal::init(options);
    if (!made) std::abort();
    term = std::move(*made);
    term->width_px = 200;
    term->height_px = 120;
    stream = std::make_unique<st::Stream>(term.get());
    stream->handler.effects.writePty = [](st::Handler&, const uint8_t*, size_t length) {
      if (length > kitty::max_reply_bytes) kgf_fail("reply over 1,024 bytes");
    };
  }

  void check_storage(const kitty::ImageStorage& s) {
    uint64_t bytes = 0;
    std::unordered_map<uint32_t, uint32_t> counts;
    for (size_t slot = 0; slot < s.images.capacity(); ++slot) {
      if (!s.images.occupied(slot)) continue;
      const kitty::Image& image = *s.images.value_at(slot);
      if (image.id != s.images.key_at(slot)) kgf_fail("image under another id");
      bytes += image.byte_size();
      counts[image.id] = 0;
    }
    if (bytes != s.total_bytes) kgf_fail("byte total is not the sum of the images");
    if (s.total_bytes > s.limit) kgf_fail("byte total over the limit");
    for (size_t slot = 0; slot < s.placements.capacity(); ++slot) {
      if (!s.placements.occupied(slot)) continue;
      auto found = counts.find(s.placements.key_at(slot).image_id);
      if (found == counts.end()) kgf_fail("placement of a missing image");
      ++found->second;
    }
    for (const auto& [id, count] : counts) {
      if (s.image(id)->placement_count() != count) kgf_fail("placement count differs from the placements");
    }
    if (s.loading && s.loading->data.size() > s.loading->byte_cap()) kgf_fail("transfer over its cap");
  }

  void write(std::string_view bytes) {
    stream->feedSlice(bytes);
    for (terminal::ScreenSet::Key key : {terminal::ScreenSet::Key::primary, terminal::ScreenSet::Key::alternate}) {
      if (const terminal::Screen* screen = term->screens.get(key)) check_storage(screen->image_storage);
    }
  }
};

// Reads the generator's bytes; zeros once they run out.
struct KgfReader {
  std::span<const uint8_t> data;
  size_t at = 0;
  bool done() const { return at >= data.size(); }
  uint8_t next() { return at < data.size() ? data[at++] : 0; }
};

std::string kgf_b64(std::span<const uint8_t> bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  out.resize(terminal::simd::base64_encode(bytes.data(), bytes.size(), out.data()));
  return out;
}

// One generated write: a kitty command with a few keys drawn from small ranges, or something
// that moves the text under the placements.
std::string kgf_generate(KgfReader& r) {
  const uint8_t kind = r.next();
  switch (kind % 16) {
    case 12: return std::string(1 + kind / 16 % 8, '\n');
    case 13: return "\x1b[" + std::to_string(1 + kind / 16 % 6) + ";" + std::to_string(1 + r.next() % 20) + "H";
    case 14: {
      static constexpr const char* motions[] = {"\x1b[2J", "\x1b[2;4r\x1b[4H\x1b" "D", "\x1b[r", "\x1b[S",
                                                "\x1b[?1049h", "\x1b[?1049l", "\x1b[3J", "\x1b" "c"};
      return motions[kind / 16 % 8];
    }
    case 15: return "text";
    default: break;
  }
  static constexpr char actions[] = "qtTpdfac";
  const uint8_t a = r.next();
  const uint8_t b = r.next();
  const uint8_t c = r.next();
  const uint8_t d = r.next();
  std::string keys = "a=";
  keys += actions[kind % 8];
  auto key = [&](char k, int64_t v) { keys += "," + std::string(1, k) + "=" + std::to_string(v); };
  if (a & 3) key('i', a & 3);
  if (a >> 2 & 3) key('I', a >> 2 & 3);
  if (a & 0x10) key('m', 1);
  static constexpr int formats[] = {32, 24, 100, 0};
  if (formats[a >> 5 & 3]) key('f', formats[a >> 5 & 3]);
  if (a & 0x80) key('U', 1);
  key('s', b & 7);
  key('v', b >> 3 & 3);
  if (b >> 5 & 3) key('p', b >> 5 & 3);
  if (b & 0x80) key('q', 1 + (c & 1));
  if (c >> 1 & 3) key('P', c >> 1 & 3);
  if (c >> 3 & 3) key('Q', c >> 3 & 3);
  key('z', static_cast<int>(c >> 5 & 3) - 2);
  static constexpr char specifiers[] = "aAiInNcCfFpPqQrRxXyYzZ";
  if (kind % 8 == 4) keys += std::string(",d=") + specifiers[d % 22];
  key('x', d >> 4 & 3);
  key('y', d >> 6);
  key('r', d >> 5 & 3);
  key('c', d >> 3 & 3);
  if (d & 1) key('X', 1);
  if (d & 2) key('C', 1);
  std::vector<uint8_t> payload(r.next() % 64);
  for (uint8_t& byte : payload) byte = r.next();
  std::string out = "\x1b_G" + keys;
  if (!payload.empty()) out += ";" + kgf_b64(payload);
  return out + "\x1b\\";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> body(data + 1, size - 1);
  switch (data[0] >> 6) {
    case 0:
    case 1: kgf_parser(data[0], body); break;
    case 2: {
      // Strings separated by NUL bytes, each one a `G` string.
      KgfTerminal t;
      size_t start = 0;
      while (start <= body.size()) {
        size_t end = start;
        while (end < body.size() && body[end] != 0) ++end;
        const std::string_view text(reinterpret_cast<const char*>(body.data() + start), end - start);
        t.write("\x1b_G" + std::string(text) + "\x1b\\");
        start = end + 1;
      }
      break;
    }
    default: {
      KgfTerminal t;
      KgfReader r{body};
      for (int n = 0; n < 64 && !r.done(); ++n) t.write(kgf_generate(r));
      break;
    }
  }
  return 0;
}
