// HTML import of a generated 1 MB page with every element the importer converts (headings,
// paragraphs with nested marks and links, lists, quotes, tables, images, preformatted code,
// character references, comments and scripts), beside the parser's own work on the same bytes.
// The importer parses twice (before and after minifying), so twice the peer is the floor.
//
// Targets (the median of the repetitions):
//   rich_text_html_import  <= 4 x rich_text_html_peer  (one parse and free of the same bytes)
#include <benchmark/benchmark.h>

#include <gumbo.h>

#include <cstddef>
#include <random>
#include <string>

#include "kit/base/text/format/html.h"

namespace rich_text_html_bench {
namespace {

constexpr size_t kPageBytes = 1000 * 1000;

const char* const kWords[] = {"alpha", "beta",  "gamma", "delta", "terminal", "agent", "pane", "tab",
                              "space", "core",  "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC", "\xE6\x96\x87\xE5\xAD\x97",
                              "build", "layout"};

std::string words(std::mt19937& rng, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kWords[rng() % std::size(kWords)];
  }
  return out;
}

// Inline content: plain words mixed with marks, links, code, highlights and references.
std::string inline_content(std::mt19937& rng) {
  std::string out = words(rng, 4);
  for (int i = 0; i < 4; ++i) {
    switch (rng() % 8) {
      case 0: out += " <b>" + words(rng, 2) + " <i>" + words(rng, 1) + "</i></b>"; break;
      case 1: out += " <a href=\"https://example.com/a?b=1&amp;c=2\" title=\"t\">" + words(rng, 2) + "</a>"; break;
      case 2: out += " <code>" + words(rng, 1) + "()</code>"; break;
      case 3: out += " <mark style=\"background-color: #00ff00\">" + words(rng, 1) + "</mark>"; break;
      case 4: out += " &lt;tag&gt; &amp; &eacute;"; break;
      case 5: out += " <span class=x>\n   " + words(rng, 3) + "  </span>"; break;
      case 6: out += " <s>" + words(rng, 1) + "</s><u>" + words(rng, 1) + "</u>"; break;
      default: out += "<br>" + words(rng, 2); break;
    }
  }
  return out;
}

const std::string& page() {
  static const std::string made = [] {
    std::mt19937 rng(7);
    std::string out = "<!DOCTYPE html>\n<html><head><title>Bench</title><style>p { color: red }</style></head><body>\n";
    while (out.size() < kPageBytes) {
      const std::string level = std::to_string(1 + rng() % 6);
      out += "<h" + level + ">" + words(rng, 3) + "</h" + level + ">\n";
      switch (rng() % 6) {
        case 0: out += "<p>" + inline_content(rng) + "</p>\n<p>" + inline_content(rng) + "</p>\n"; break;
        case 1:
          out += "<ul>\n";
          for (int i = 0; i < 4; ++i) out += "  <li>" + inline_content(rng) + "</li>\n";
          out += "</ul>\n<ol><li><p>" + words(rng, 3) + "</p><ul><li>" + words(rng, 2) + "</li></ul></li></ol>\n";
          break;
        case 2:
          out += "<table><thead><tr><th>" + words(rng, 1) + "</th><th width=\"30%\">" + words(rng, 1) + "</th></tr></thead><tbody>";
          for (int r = 0; r < 4; ++r) out += "<tr><td>" + words(rng, 2) + "</td><td><b>" + words(rng, 1) + "</b></td></tr>";
          out += "</tbody></table>\n";
          break;
        case 3: out += "<blockquote><p>" + inline_content(rng) + "</p><!-- note --></blockquote>\n"; break;
        case 4: out += "<pre><code>int main() {\n  return a &lt; b;\n}\n</code></pre>\n"; break;
        default:
          out += "<div><img src=\"https://example.com/i.png\" width=\"120\" height=\"80px\" alt=\"pic\">" +
                 inline_content(rng) + "<script>var x = 1 < 2;</script></div>\n";
          break;
      }
    }
    return out + "</body></html>\n";
  }();
  return made;
}

void rich_text_html_import(benchmark::State& state) {
  const std::string& html = page();
  for (auto _ : state) {
    auto document = dedo_rive::text::format::html::parse(html);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(rich_text_html_import)->Unit(benchmark::kMillisecond);

void rich_text_html_peer(benchmark::State& state) {
  const std::string& html = page();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // as the importer parses
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(rich_text_html_peer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rich_text_html_bench
