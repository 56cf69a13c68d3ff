// Markdown import of a generated 4 MB document holding every block and inline kind, against the
// Markdown library's own parse plus its HTML output of the same bytes (the import should stay
// within 3 times that), and a 4,096-byte reply as the UI thread parses it (within 0.5 ms; the
// library's own work on the reply beside it).
// `memory_ratio`: bytes the document holds over those of the library's own tree. A 12 KB table
// of 2,000 columns whose rows are short: within twice the library's own parse of it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "bench/kit/rich_text/cmark_peer.h"
#include "bench/kit/rich_text/corpus.h"
#include "bench/kit/rich_text/heap_bytes.h"
#include "kit/base/text/format/markdown.h"


namespace {

using namespace dedo_rive::text;
using rich_text_bench::markdown_section;

const std::string& corpus() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < 4u << 20; ++i) s += markdown_section(i);
    return s;
  }();
  return text;
}

const std::string& small_reply() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < 4096; ++i) s += markdown_section(i);
    s.resize(4096);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    return s;
  }();
  return text;
}

// The library's allocations, counted the same way.
std::atomic<int64_t> g_cmark_live{0};
void* cmark_calloc(size_t n, size_t size) {
  void* p = std::calloc(n, size);
  if (p) g_cmark_live += int64_t(malloc_usable_size(p));
  return p;
}
void* cmark_realloc(void* p, size_t size) {
  if (p) g_cmark_live -= int64_t(malloc_usable_size(p));
  void* q = std::realloc(p, size);
  if (q) g_cmark_live += int64_t(malloc_usable_size(q));
  return q;
}
void cmark_free(void* p) {
  if (p) g_cmark_live -= int64_t(malloc_usable_size(p));
  std::free(p);
}
cmark_mem g_counting_mem{cmark_calloc, cmark_realloc, cmark_free};

void rich_text_markdown_import(benchmark::State& state) {
  const std::string& text = corpus();
  for (auto _ : state) {
    NodeContext cx;
    auto doc = format::markdown::parse(text, cx);
    benchmark::DoNotOptimize(doc);
  }
  // The document's own bytes against the library's tree of the same text.
  NodeContext cx;
  std::expected<ParsedDocument, zoda::SharedString> doc;
  int64_t held = 0;
  {
    HeapCount count;
    doc = format::markdown::parse(text, cx);
    held = count.bytes();
  }
  int64_t cmark_before = g_cmark_live;
  cmark_node* tree = rich_text_bench::gfm_parse(text, &g_counting_mem);
  int64_t tree_bytes = g_cmark_live - cmark_before;
  cmark_node_free(tree);
  state.counters["memory_ratio"] = double(held) / double(tree_bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(rich_text_markdown_import)->Unit(benchmark::kMillisecond);

// The library's parse and HTML output of `text`, once per iteration.
void parse_and_render_with_library(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    cmark_node* doc = rich_text_bench::gfm_parse(text);
    char* html = cmark_render_html(doc, CMARK_OPT_UNSAFE, nullptr);
    benchmark::DoNotOptimize(html);
    free(html);
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void rich_text_markdown_peer(benchmark::State& state) { parse_and_render_with_library(state, corpus()); }
BENCHMARK(rich_text_markdown_peer)->Unit(benchmark::kMillisecond);

void rich_text_markdown_small(benchmark::State& state) {
  const std::string& text = small_reply();
  for (auto _ : state) {
    NodeContext cx;
    auto doc = format::markdown::parse(text, cx);
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(rich_text_markdown_small)->Unit(benchmark::kMicrosecond);

// The library's parse and HTML output of the same reply: what the machine allows the import.
void rich_text_markdown_small_peer(benchmark::State& state) { parse_and_render_with_library(state, small_reply()); }
BENCHMARK(rich_text_markdown_small_peer)->Unit(benchmark::kMicrosecond);

const std::string& wide_table() {
  static const std::string text = [] {
    std::string s = "|";
    for (int i = 0; i < 2000; ++i) s += "a|";
    s += "\n|";
    for (int i = 0; i < 2000; ++i) s += "-|";
    s += "\n";
    for (int i = 0; i < 2000; ++i) s += "x\n";
    return s;
  }();
  return text;
}

void rich_text_markdown_wide_table(benchmark::State& state) {
  for (auto _ : state) {
    NodeContext cx;
    auto doc = format::markdown::parse(wide_table(), cx);
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(rich_text_markdown_wide_table)->Unit(benchmark::kMillisecond);

void rich_text_markdown_wide_table_peer(benchmark::State& state) {
  for (auto _ : state) {
    cmark_node* doc = rich_text_bench::gfm_parse(wide_table());
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
}
BENCHMARK(rich_text_markdown_wide_table_peer)->Unit(benchmark::kMillisecond);

}  // namespace
