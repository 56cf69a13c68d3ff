// A field's content handed to a script: 1 MiB of mixed-script text with 10,000 tokens turned into
// plain data with UTF-16 ranges, beside the floor of measuring that text's UTF-16 length.
#include <benchmark/benchmark.h>

#include <simdutf.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/shell/input_tokens/content.h"

namespace {

namespace tokens = rizi_vivuz::input_tokens;

// Latin, Cyrillic, CJK and emoji words; 10,000 words spread evenly over the text are tokens.
const dedo_rive::input::InputContent& mixed_content() {
  static const dedo_rive::input::InputContent content = [] {
    constexpr const char* words[] = {"hello ", "\xD0\xBC\xD0\xB8\xD1\x80 ", "\xE4\xB8\xAD\xE6\x96\x87 ",
                                     "\xF0\x9F\x98\x80 "};
    constexpr size_t size = 1 << 20, token_count = 10000;
    std::string text;
    std::vector<std::pair<size_t, size_t>> words_at;
    for (size_t i = 0; text.size() < size; ++i) {
      const std::string_view w = words[i % 4];
      words_at.emplace_back(text.size(), text.size() + w.size() - 1);
      text += w;
    }
    auto content = dedo_rive::input::InputContent::from(text);
    const size_t every = words_at.size() / token_count;
    for (size_t i = 0; i < token_count; ++i) {
      auto [start, end] = words_at[i * every];
      auto token = dedo_rive::input::InlineToken::make("t" + std::to_string(i), text.substr(start, end - start));
      content = *std::move(content).with_token({start, end}, std::move(token));
    }
    return content;
  }();
  return content;
}

void BM_TokenContent1MiB(benchmark::State& state) {
  const auto& content = mixed_content();
  for (auto _ : state) benchmark::DoNotOptimize(tokens::content_data(content));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.text.size()));
}
BENCHMARK(BM_TokenContent1MiB);

void BM_Utf16Length1MiB(benchmark::State& state) {
  const std::string& text = mixed_content().text;
  for (auto _ : state) benchmark::DoNotOptimize(simdutf::utf16_length_from_utf8(text.data(), text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf16Length1MiB);

}  // namespace
