// The glyf reader on arbitrary records. Read straight from the input (libFuzzer's buffer is
// exactly its size, so a read past the end is caught), through an allocator that fails the run
// when one request exceeds 65,536 bytes or a block is freed with another size. An outline that
// comes back must be whole: strictly increasing contour ends, one point more than the last end,
// on-curve flags of 0 or 1. The same bytes registered as a request's payload add a glossary
// entry exactly when the reader accepts them, and change nothing when it refuses them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unordered_map>

#include "terminal/handler/glyph_exec.h"
#include "terminal/screen/glyph/glyf.h"
#include "terminal/simd/codepoint.h"

namespace {

namespace glyph = terminal::glyph;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "glyph_glyf_fuzz: %s\n", what);
  std::abort();
}

// The C heap, watching every request and the size each block is freed with.
struct Watched {
  std::unordered_map<void*, size_t> live;

  terminal::lib::Allocator allocator() { return {this, &vtable}; }

  static void* alloc(void* ctx, size_t len, uint8_t, uintptr_t) {
    if (len > glyph::max_block_bytes) fail("a request over 65,536 bytes reached the allocator");
    void* p = std::malloc(len ? len : 1);
    if (p) static_cast<Watched*>(ctx)->live[p] = len;
    return p;
  }
  static bool resize(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return false; }
  static void* remap(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return nullptr; }
  static void free(void* ctx, void* p, size_t len, uint8_t, uintptr_t) {
    auto& live = static_cast<Watched*>(ctx)->live;
    const auto found = live.find(p);
    if (found == live.end() || found->second != len) fail("a block freed that was not allocated so");
    live.erase(found);
    std::free(p);
  }
  static constexpr terminal::lib::Allocator::VTable vtable{alloc, resize, remap, free};
};

void check(const glyph::Outline& o) {
  const auto ends = o.contour_ends();
  for (size_t i = 1; i < ends.size(); ++i) {
    if (ends[i] <= ends[i - 1]) fail("contour ends not increasing");
  }
  const size_t expected = ends.empty() ? 0 : size_t{ends.back()} + 1;
  if (o.points().size() != expected) fail("point count differs from the last contour end");
  if (o.points().size() > glyph::max_block_bytes / sizeof(glyph::Point)) fail("more points than one block holds");
  for (const glyph::Point& p : o.points()) {
    if (p.on_curve > 1) fail("an on-curve flag other than 0 or 1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> record(data, size);
  Watched memory;
  bool accepted = false;
  {
    auto outline = glyph::read_glyf(record, memory.allocator());
    accepted = outline.has_value();
    if (accepted) check(*outline);
    if (!accepted && !memory.live.empty()) fail("a refused record kept memory");
  }
  if (!memory.live.empty()) fail("an outline's blocks outlived it");

  if (size > glyph::max_payload_bytes) return 0;
  std::string text = "cp=e000;";
  const size_t at = text.size() + 1;
  text.resize(at + terminal::simd::base64_encoded_length(size));
  text[at - 1] = ';';
  text.resize(at + terminal::simd::base64_encode(data, size, text.data() + at));
  glyph::Glossary glossary;
  const terminal::glyph_request::Request request{terminal::glyph_request::Verb::register_glyph,
                                                 std::string_view(text).substr(0, at - 1),
                                                 std::string_view(text).substr(at)};
  const auto registered = glyph::register_fallible(glossary, memory.allocator(), request);
  if (registered.has_value() != accepted) fail("registering disagrees with reading");
  if (glossary.size() != (accepted ? 1u : 0u)) fail("an entry for a refused glyph");
  glossary.clear_and_free();
  if (!memory.live.empty()) fail("the glossary kept memory after it was emptied");
  return 0;
}
