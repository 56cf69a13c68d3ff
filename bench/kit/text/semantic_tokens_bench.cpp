// Semantic tokens of a large code editor: decoding a service's answer of 100,000 tokens, and
// finding the styles of the tokens a screen of lines shows among them, as every prepaint does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/highlighter.h"
#include "kit/base/input/editor/lsp/semantic_tokens.h"

namespace {

using dedo_rive::input::Rope;
using dedo_rive::input::lsp::SemanticTokens;
using dedo_rive::input::lsp::SemanticTokensLegend;

constexpr size_t kLines = 10'000;
constexpr size_t kTokensPerLine = 10;

// "  t0 t1 ... t9 // line N": ten two-character tokens per line, 100,000 in all.
std::string code() {
  std::string out;
  for (size_t line = 0; line < kLines; ++line) {
    out += "  ";
    for (size_t t = 0; t < kTokensPerLine; ++t) out += "t" + std::to_string(t) + " ";
    out += "// line " + std::to_string(line) + "\n";
  }
  return out;
}

SemanticTokens encoded() {
  SemanticTokens tokens;
  tokens.data.reserve(kLines * kTokensPerLine * 5);
  for (size_t line = 0; line < kLines; ++line) {
    for (size_t t = 0; t < kTokensPerLine; ++t) {
      uint32_t delta_line = (t == 0 && line > 0) ? 1 : 0;
      uint32_t delta_start = t == 0 ? 2 : 3;
      tokens.data.insert(tokens.data.end(), {delta_line, delta_start, 2, uint32_t(t % 4), 0});
    }
  }
  return tokens;
}

SemanticTokensLegend legend() { return {{"keyword", "type", "function", "variable"}, {}}; }

class Resolver final : public dedo_rive::input::HighlightStyleResolver {
 public:
  std::optional<zoda::style::HighlightStyle> style(std::string_view name) const override {
    if (name == "variable") return std::nullopt;
    return zoda::style::HighlightStyle{.color = zoda::hsla(name == "keyword" ? 0.1f : 0.6f, 1, 0.5f, 1)};
  }
};

void BM_DecodeSemanticTokens100k(benchmark::State& bs) {
  SemanticTokens tokens = encoded();
  SemanticTokensLegend names = legend();
  for (auto _ : bs) {
    auto decoded = dedo_rive::input::decode_semantic_tokens(tokens, names);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeSemanticTokens100k)->Unit(benchmark::kMicrosecond);

// A screen of 60 lines in the middle of the text.
void BM_SemanticTokenStyles100k(benchmark::State& bs) {
  Rope text(code());
  auto decoded = dedo_rive::input::decode_semantic_tokens(encoded(), legend());
  Resolver resolver;
  zoda::IndexRange visible{text.line_start_offset(5'000), text.line_end_offset(5'059)};
  size_t styled = 0;
  for (auto _ : bs) {
    auto styles = dedo_rive::input::semantic_token_styles(text, decoded.tokens, visible, resolver);
    styled = styles.size();
    benchmark::DoNotOptimize(styles);
  }
  bs.counters["styled"] = double(styled);
}
BENCHMARK(BM_SemanticTokenStyles100k)->Unit(benchmark::kMicrosecond);

}  // namespace
