// Any bytes as a program of rope operations, checked against a plain string: replacements with
// any ranges (reversed, past the end, inside characters) and any bytes (malformed UTF-8 too),
// copies kept across edits, conversions, character walks and slices. The rope stays valid UTF-8,
// equal to the model, and every copy keeps the text it was taken with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "tests/kit/text/rope/rope_model.h"
#include "zoda/base/utf8.h"

namespace {

using dedo_rive::input::Bias;
using dedo_rive::input::ByteRange;
using dedo_rive::input::range_from_utf16;
using dedo_rive::input::Rope;
using dedo_rive::input::valid_utf8;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Offsets up to a little past the text, so that the end and beyond are reached.
  size_t offset(size_t len) {
    size_t v = size_t(byte()) << 8 | byte();
    return v % (len + 4);
  }
  std::string_view bytes(size_t n) {
    n = std::min(n, size - std::min(at, size));
    std::string_view s(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    return s;
  }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace m = rope_model;
  Reader in{data, size};
  Rope rope;
  std::string model;
  std::vector<std::pair<Rope, std::string>> kept;
  while (!in.done()) {
    uint8_t op = in.byte();
    switch (op % 6) {
      case 0:
      case 1: {  // replace
        size_t a = in.offset(model.size());
        size_t b = op & 0x80 ? in.offset(model.size()) : a + (in.byte() & 0x1F);
        size_t n = in.byte();
        if (op & 0x40) n *= 24;  // now and then enough for several chunks
        std::string_view raw = in.bytes(n);
        std::string storage;
        std::string_view text = valid_utf8(raw, storage);
        check(zoda::utf8::is_valid(text));
        check(text.size() >= raw.size());
        if (zoda::utf8::is_valid(raw)) check(text == raw);
        rope.replace({a, b}, raw);
        m::replace(model, {a, b}, text);
        break;
      }
      case 2:  // keep a copy
        if (kept.size() < 8) kept.emplace_back(rope, model);
        break;
      case 3: {  // conversions
        size_t o = in.offset(model.size());
        Bias bias = op & 0x80 ? Bias::Left : Bias::Right;
        check(rope.clip_offset(o, bias) == m::clip(model, o, bias));
        check(rope.offset_to_point(o) == m::point(model, o));
        check(rope.offset_to_position(o) == m::position(model, o));
        check(rope.offset_to_utf16_offset(o) == m::to_utf16(model, o));
        check(rope.utf16_offset_to_offset(o) == m::from_utf16(model, o));
        check(rope.offset_to_char_index(o) == m::to_char_index(model, o));
        check(rope.char_index_to_offset(o) == m::from_char_index(model, o));
        size_t o2 = in.offset(model.size());
        ByteRange r = range_from_utf16(rope, {o, o2});
        check(r.start <= r.end && r.end <= model.size());
        size_t row = in.byte();
        check(rope.line_start_offset(row) == m::line_start(model, row));
        check(rope.line_end_offset(row) == m::line_end(model, row));
        break;
      }
      case 4: {  // walk characters out and back
        size_t o = in.offset(model.size());
        auto it = rope.chars_at(o);
        size_t start = it.offset();
        check(start == m::clip(model, o, Bias::Left));
        size_t steps = in.byte();
        size_t taken = 0;
        for (; taken < steps; ++taken) {
          auto c = op & 0x80 ? it.prev() : it.next();
          if (!c) break;
        }
        while (taken-- > 0) op & 0x80 ? it.next() : it.prev();
        check(it.offset() == start);
        break;
      }
      default: {  // slice
        size_t a = in.offset(model.size());
        size_t b = in.offset(model.size());
        size_t lo = m::clip(model, std::min(a, b), Bias::Left);
        size_t hi = m::clip(model, std::max(a, b), Bias::Right);
        check(rope.slice({a, b}).to_string() == model.substr(lo, hi - lo));
        break;
      }
    }
    check(rope.len() == model.size());
  }
  check(rope.to_string() == model);
  check(rope == Rope(model));
  check(rope.line_count() == m::rows(model));
  check(rope.len_utf16() == m::to_utf16(model, model.size()));
  for (auto& [copy, text] : kept) check(copy.to_string() == text);
  return 0;
}
