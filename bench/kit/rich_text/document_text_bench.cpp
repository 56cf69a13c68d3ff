// The plain text of a fully selected 3 MB document: the base a copy of everything builds on.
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

}  // namespace
