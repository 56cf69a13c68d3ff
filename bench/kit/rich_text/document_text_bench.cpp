// The plain text of a fully selected 3 MB document (`rich_text_document_text`), and what the view
// copies when a window selection covers it from its first block to its last (`rich_text_copy_all`:
// the blocks at both ends give their selected text, those between their whole text), which should
// stay within twice the plain text.
#include <benchmark/benchmark.h>

#include "bench/kit/rich_text/corpus.h"
#include "kit/base/text/format/markdown.h"

namespace {

using namespace dedo_rive::text;

const ParsedDocument& selected_document() {
  static const ParsedDocument doc = [] {
    NodeContext cx;
    ParsedDocument parsed = *format::markdown::parse(rich_text_bench::markdown_corpus(3u << 20), cx);
    rich_text_bench::select_everything(parsed);
    return parsed;
  }();
  return doc;
}

void rich_text_document_text(benchmark::State& state) {
  const ParsedDocument& doc = selected_document();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc.text();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["text_bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.source.size()));
}
BENCHMARK(rich_text_document_text)->Unit(benchmark::kMillisecond);

void rich_text_copy_all(benchmark::State& state) {
  const ParsedDocument& doc = selected_document();
  const BlockRange all{0, doc.blocks->size() - 1};
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc.selected_text(false, all);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["text_bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.source.size()));
}
BENCHMARK(rich_text_copy_all)->Unit(benchmark::kMillisecond);

}  // namespace
