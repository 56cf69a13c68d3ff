// A streamed reply growing a text view: one 40-byte append to the paragraph ending a 30 KB and a
// 3 MB document, through the state's update, its background parse and the UI thread's apply (the
// comparison of the whole text that finds the append is left out). The large document should cost
// at most 1.5 times the small one, and at most 4 times the Markdown library parsing that last
// paragraph and the tail alone (`rich_text_append_peer`).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "bench/kit/rich_text/cmark_peer.h"
#include "kit/base/text/state.h"
#include "zoda/app/async_app.h"
#include "zoda_test/app.h"


namespace text_view_state_bench {

using dedo_rive::text::TextViewState;
using zoda::App;
using zoda::Context;

std::string section(int i) {
  std::string n = std::to_string(i);
  return "## Section " + n + "\n\n"
         "A paragraph with **strong**, *emphasis*, `code " + n + "` and a [link](https://example.com/" + n +
         ").\nA second line of the same paragraph.\n\n"
         "- item one\n- item two\n  - nested item\n\n"
         "```cpp\nint main() { return " + n + "; }\n```\n\n"
         "| a | b |\n|--|--|\n| 1 | 2 |\n\n";
}

std::string document_of(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) s += section(i);
  return s + "The reply goes on";
}

// 40 bytes that end the paragraph they continue and open the next one alike, so every iteration
// parses the same amount of text.
const std::string kTail = " and the words arrive\n\nThe reply goes on";

struct Streamed {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<TextViewState>> view;

  explicit Streamed(const std::string& text) {
    view = t.update([&](App& app) {
      return app.new_entity<TextViewState>([&](Context<TextViewState>& cx) { return TextViewState(false, text, cx); });
    });
    t.run_until_parked();
  }
  ~Streamed() {
    view.reset();
    t.run_until_parked();
  }
  void append(const std::string& tail) {
    t.update([&](App& app) {
      view->update(app, [&](TextViewState& s, Context<TextViewState>& cx) {
        s.text += tail;
        s.increment_update(tail, true, cx);
      });
    });
    t.run_until_parked();
  }
};

void run_append(benchmark::State& state, size_t bytes) {
  const std::string start = document_of(bytes);
  std::optional<Streamed> streamed(std::in_place, start);
  // Each append adds a paragraph: the document starts again (untimed) before it has grown by a
  // third, so that the small one stays small.
  size_t grown = 0;
  for (auto _ : state) {
    if (grown > bytes / 3) {
      state.PauseTiming();
      streamed.reset();
      streamed.emplace(start);
      grown = 0;
      state.ResumeTiming();
    }
    streamed->append(kTail);
    grown += kTail.size();
  }
  // What the last append parsed, and the document's length in blocks.
  streamed->t.read([&](const App& app) {
    const TextViewState& s = streamed->view->read(app);
    state.counters["parsed_bytes"] = double(s.content.parsed_bytes);
    state.counters["blocks"] = double(s.document().blocks->size());
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTail.size()));
}

void rich_text_append_small_doc(benchmark::State& state) { run_append(state, 30 << 10); }
void rich_text_append_large_doc(benchmark::State& state) { run_append(state, 3 << 20); }

// The library's parse of the text an append parses, the paragraph and the tail, with the
// extensions the importer uses (`rich_text_append_peer`), and bare CommonMark beside it.
void rich_text_append_peer(benchmark::State& state) {
  const std::string text = "The reply goes on" + kTail;
  for (auto _ : state) {
    cmark_node* doc = rich_text_bench::gfm_parse(text);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
}

void rich_text_append_peer_commonmark(benchmark::State& state) {
  const std::string text = "The reply goes on" + kTail;
  for (auto _ : state) {
    cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
}

BENCHMARK(rich_text_append_small_doc)->Unit(benchmark::kMicrosecond);
BENCHMARK(rich_text_append_large_doc)->Unit(benchmark::kMicrosecond);
BENCHMARK(rich_text_append_peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(rich_text_append_peer_commonmark)->Unit(benchmark::kMicrosecond);

}  // namespace text_view_state_bench
