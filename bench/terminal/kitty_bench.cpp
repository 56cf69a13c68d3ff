// Kitty graphics through the stream and the handler of a terminal with the application's
// 128 MiB image limit:
// - kitty_transmit_4k_chunked: a 3840 x 2160 rgba picture sent as 4,096-character chunks,
//   written 4 KiB at a time, in bytes of stream per second, beside kitty_base64_reference (one
//   SIMD base64 decode of the same payload). Its counter peak_over_image is the peak of heap
//   bytes held during the transfer above the level before it, divided by the picture's
//   33,177,600 bytes (counted by this program's malloc; 0 in sanitizer builds, whose allocator
//   cannot be wrapped).
// - kitty_transmit_4k_zlib: the same picture compressed, beside kitty_inflate_reference (one
//   zlib uncompress of it).
// - kitty_evict_half_of_10k: 10,000 stored 1 KiB images, then one transmit that needs half of
//   them evicted.
// - kitty_orphans_chain_10k: deleting the root of a chain of 10,000 relative placements.
// - glyph_register_500_points: one glyph-protocol register request of a 500-point outline
//   (within 50 us).
// - glyph_glossary_full: 1,024 registrations of the largest outline a request may carry (5,461
//   points); its counter glossary_bytes is the memory the glossary then holds, within 1.1 x
//   1,024 x 65,536 bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"
#include "terminal/simd/codepoint.h"
#include "tests/terminal/glyph_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define KITTY_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KITTY_BENCH_SANITIZED 1
#endif

namespace {

// Heap bytes held, and the most held since the last reset.
std::atomic<int64_t> kb_held{0};
std::atomic<int64_t> kb_peak{0};

void kb_count(int64_t delta) {
  const int64_t now = kb_held.fetch_add(delta, std::memory_order_relaxed) + delta;
  int64_t peak = kb_peak.load(std::memory_order_relaxed);
  while (now > peak && !kb_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

#ifndef KITTY_BENCH_SANITIZED
// Every heap allocation of the process goes through here: the library's image buffers come
// from malloc and realloc, not operator new.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  if (p) kb_count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  if (p) kb_count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* realloc(void* old, size_t n) {
  const int64_t before = old ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  if (p) kb_count(static_cast<int64_t>(malloc_usable_size(p)) - before);
  else if (n == 0) kb_count(-before);
  return p;
}
void free(void* p) {
  if (!p) return;
  kb_count(-static_cast<int64_t>(malloc_usable_size(p)));
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  if (p) kb_count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
#endif

namespace {

constexpr uint32_t kb_width = 3840;
constexpr uint32_t kb_height = 2160;
constexpr size_t kb_image_bytes = size_t{kb_width} * kb_height * 4;  // 33,177,600
constexpr size_t kb_chunk_chars = 4096;
constexpr size_t kb_write_bytes = 4096;

// A picture with gradients and a few flat areas, as a screenshot might have.
const std::string& kb_picture() {
  static const std::string pixels = [] {
    std::string out(kb_image_bytes, '\0');
    for (uint32_t y = 0; y < kb_height; ++y) {
      for (uint32_t x = 0; x < kb_width; ++x) {
        char* p = &out[(size_t{y} * kb_width + x) * 4];
        const bool flat = (x / 480 + y / 270) % 3 == 0;
        p[0] = static_cast<char>(flat ? 40 : x * 255 / kb_width);
        p[1] = static_cast<char>(flat ? 44 : y * 255 / kb_height);
        p[2] = static_cast<char>(flat ? 52 : (x + y) % 256);
        p[3] = static_cast<char>(255);
      }
    }
    return out;
  }();
  return pixels;
}

std::string kb_b64(std::string_view bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  out.resize(terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data()));
  return out;
}

const std::string& kb_zlib_picture() {
  static const std::string packed = [] {
    const std::string& raw = kb_picture();
    uLongf len = compressBound(raw.size());
    std::string out(len, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    out.resize(len);
    return out;
  }();
  return packed;
}

// The stream a program sends for `data`: the keys in the first chunk, then chunks of base64
// text of `kb_chunk_chars` characters each (the last one shorter).
std::string kb_chunked_stream(std::string_view data, std::string_view keys) {
  const std::string text = kb_b64(data);
  std::string out;
  out.reserve(text.size() + text.size() / kb_chunk_chars * 16 + 64);
  for (size_t at = 0; at < text.size(); at += kb_chunk_chars) {
    const bool last = at + kb_chunk_chars >= text.size();
    out += "\x1b_G";
    if (at == 0) out += std::string(keys) + ",";
    out += last ? "m=0;" : "m=1;";
    out.append(text, at, kb_chunk_chars);
    out += "\x1b\\";
  }
  return out;
}

struct KbTerminal {
  std::unique_ptr<terminal::Terminal> term;
  std::unique_ptr<terminal::stream_terminal::Stream> stream;

  explicit KbTerminal(uint64_t image_limit = 134'217'728) {
    terminal::Terminal::Options options;
    options.cols = 200;
    options.rows = 60;
    options.image_limit = image_limit;
    term = std::move(*terminal::Terminal::init(options));
    term->width_px = 2000;
    term->height_px = 1200;
    stream = std::make_unique<terminal::stream_terminal::Stream>(term.get());
  }
  void write(std::string_view bytes) { stream->feedSlice(bytes); }
  // In writes of `kb_write_bytes`, as a pty hands them over.
  void write_in_pieces(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += kb_write_bytes) write(bytes.substr(at, kb_write_bytes));
  }
  terminal::kitty::ImageStorage& storage() { return term->screen().image_storage; }
};

void kitty_transmit(benchmark::State& state, const std::string& stream, bool compressed) {
  KbTerminal t;
  double peak_ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.write("\x1b_Ga=d,d=A\x1b\\");
    const int64_t before = kb_held.load();
    kb_peak.store(before);
    state.ResumeTiming();
    t.write_in_pieces(stream);
    state.PauseTiming();
    peak_ratio = std::max(peak_ratio, static_cast<double>(kb_peak.load() - before) / kb_image_bytes);
    if (t.storage().images.size() != 1 || t.storage().total_bytes != kb_image_bytes) {
      state.SkipWithError(compressed ? "the compressed picture was not stored" : "the picture was not stored");
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
#ifndef KITTY_BENCH_SANITIZED
  state.counters["peak_over_image"] = peak_ratio;
#else
  (void)peak_ratio;
  state.counters["peak_over_image"] = 0;
#endif
}

void kitty_transmit_4k_chunked(benchmark::State& state) {
  static const std::string stream = kb_chunked_stream(kb_picture(), "a=t,i=1,q=2,f=32,s=3840,v=2160");
  kitty_transmit(state, stream, false);
}
BENCHMARK(kitty_transmit_4k_chunked)->Unit(benchmark::kMillisecond);

void kitty_base64_reference(benchmark::State& state) {
  static const std::string text = kb_b64(kb_picture());
  std::vector<uint8_t> out(terminal::simd::base64_max_length(text.data(), text.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(terminal::simd::base64_decode(text.data(), text.size(), out.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(kitty_base64_reference)->Unit(benchmark::kMillisecond);

void kitty_transmit_4k_zlib(benchmark::State& state) {
  static const std::string stream = kb_chunked_stream(kb_zlib_picture(), "a=t,i=1,q=2,f=32,o=z,s=3840,v=2160");
  kitty_transmit(state, stream, true);
}
BENCHMARK(kitty_transmit_4k_zlib)->Unit(benchmark::kMillisecond);

void kitty_inflate_reference(benchmark::State& state) {
  const std::string& packed = kb_zlib_picture();
  std::vector<uint8_t> out(kb_image_bytes);
  for (auto _ : state) {
    uLongf len = out.size();
    benchmark::DoNotOptimize(
        uncompress(out.data(), &len, reinterpret_cast<const Bytef*>(packed.data()), packed.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kb_image_bytes));
}
BENCHMARK(kitty_inflate_reference)->Unit(benchmark::kMillisecond);

void kitty_evict_half_of_10k(benchmark::State& state) {
  constexpr uint32_t count = 10'000;
  const std::string small = kb_b64(std::string(1024, '\x7f'));  // 16 x 16 rgba
  // 1,280 x 1,000 rgba: the bytes of 5,000 of the small images.
  const std::string big = "\x1b_Ga=t,i=" + std::to_string(count + 1) + ",q=2,f=32,s=1280,v=1000;" +
                          kb_b64(std::string(size_t{1280} * 1000 * 4, '\x20')) + "\x1b\\";
  for (auto _ : state) {
    state.PauseTiming();
    KbTerminal t(uint64_t{count} * 1024);
    for (uint32_t id = 1; id <= count; ++id) {
      t.write("\x1b_Ga=t,q=2,f=32,s=16,v=16,i=" + std::to_string(id) + ";" + small + "\x1b\\");
    }
    state.ResumeTiming();
    t.write(big);
    state.PauseTiming();
    if (t.storage().images.size() != count / 2 + 1) state.SkipWithError("not half of the images were evicted");
    state.ResumeTiming();
  }
}
BENCHMARK(kitty_evict_half_of_10k)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(5));

void kitty_orphans_chain_10k(benchmark::State& state) {
  constexpr uint32_t count = 10'000;
  using terminal::kitty::Placement;
  using terminal::kitty::PlacementKey;
  for (auto _ : state) {
    state.PauseTiming();
    KbTerminal t;
    t.write("\x1b_Ga=T,i=1,q=2,f=32,s=1,v=1;AAAAAA==\x1b\\");
    t.write("\x1b_Ga=p,i=1,p=1,q=2\x1b\\");
    // The protocol stops chains at 8 ancestors; the storage itself keeps any chain.
    for (uint32_t p = 2; p <= count; ++p) {
      Placement placement;
      placement.location = Placement::Location::relative;
      placement.parent = PlacementKey{1, p - 1, false};
      (void)t.storage().put_placement(t.term->screen().pages, PlacementKey{1, p, false}, std::move(placement));
    }
    state.ResumeTiming();
    t.write("\x1b_Ga=d,d=i,i=1,p=1\x1b\\");
    state.PauseTiming();
    if (t.storage().placements.size() != 1) state.SkipWithError("the chain did not go with its root");
    state.ResumeTiming();
  }
}
BENCHMARK(kitty_orphans_chain_10k)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(5));

void glyph_register_500_points(benchmark::State& state) {
  KbTerminal t;
  const std::string request = terminal_test::glyph_register("cp=e000;reply=0", terminal_test::points_glyf(500, false));
  for (auto _ : state) t.write(request);
  const terminal::glyph::Entry* e = t.term->glyphs.find(0xE000);
  if (!e || e->outline.points().size() != 500) state.SkipWithError("the glyph was not registered");
}
BENCHMARK(glyph_register_500_points)->Unit(benchmark::kMicrosecond);

void glyph_glossary_full(benchmark::State& state) {
  const std::string record = terminal_test::points_glyf(5461);
  std::vector<std::string> requests;
  for (uint32_t cp = 0xF0000; cp < 0xF0000 + 1024; ++cp) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", cp);
    requests.push_back(terminal_test::glyph_register("reply=0;cp=" + std::string(hex), record));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KbTerminal t;
    state.ResumeTiming();
    for (const std::string& r : requests) t.write(r);
    state.PauseTiming();
    if (t.term->glyphs.size() != 1024) state.SkipWithError("not every glyph was registered");
    bytes = t.term->glyphs.bytes();
    state.ResumeTiming();
  }
  state.counters["glossary_bytes"] = static_cast<double>(bytes);
  state.counters["over_bound"] = static_cast<double>(bytes) / (1024.0 * 65'536);
}
BENCHMARK(glyph_glossary_full)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(3));

}  // namespace

BENCHMARK_MAIN();
