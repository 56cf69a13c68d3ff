// Any bytes as a text of one of the shipped languages and a run of edits to it: the code editor's
// highlighter, read in windows as drawing reads it, keeps runs ascending, apart and inside the
// text, and after every edit answers what a fresh highlighter of the same text answers. Now and
// then the fresh one searches every rule list as one regex set, the reference for the faster
// search.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/base/input/base/mode.h"
#include "kit/base/input/base/rope.h"
#include "kit/shell/syntax/syntax_highlighter.h"
#include "kit/shell/syntax/syntax_styles.h"
#include "kit/syntax/languages.h"
#include "kit/syntax/testing.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using dedo_rive::input::Rope;
using rizi_vivuz::syntax::SyntaxHighlighter;

void check_runs(const std::vector<SyntaxHighlighter::Run>& runs, size_t length) {
  size_t last = 0;
  for (const SyntaxHighlighter::Run& r : runs) {
    fuzz::check(r.start < r.end && r.start >= last && r.end <= length);
    last = r.end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  const auto languages = kit_syntax::shipped_languages();
  const kit_syntax::Language& language = languages[in.byte() % languages.size()];
  std::unique_ptr<SyntaxHighlighter> h = SyntaxHighlighter::make(language.name);
  fuzz::check(h != nullptr);
  Rope text(in.text(255) + in.text(255));
  h->apply(std::nullopt, text, true);
  const rizi_vivuz::syntax::SyntaxStyles palette;
  for (int step = 0; step < 12 && !in.in.empty(); ++step) {
    // One replacement, as the text state describes it to its highlighter.
    const size_t at = text.len() ? (size_t(in.byte()) << 8 | in.byte()) % (text.len() + 1) : 0;
    const size_t removed = std::min<size_t>(in.byte() % 8, text.len() - at);
    const std::string inserted = in.text(24);
    // The rope takes the range out to character edges and repairs what it puts in.
    const size_t s = text.clip_offset(at, dedo_rive::input::Bias::Left);
    const size_t e = text.clip_offset(at + removed, dedo_rive::input::Bias::Right);
    Rope after = text;
    after.splice({s, e}, inserted);
    const dedo_rive::input::InputEdit edit =
        dedo_rive::input::replacement_input_edit(text, after, {s, e}, after.len() + (e - s) - text.len());
    text = after;
    h->apply(edit, text, true);
    // A window of the text, as drawing asks for it.
    const size_t from = text.len() ? in.byte() * text.len() / 256 : 0;
    const std::vector<zoda::style::Highlight> drawn = h->styles({from, from + 64}, palette);
    size_t c = from;
    for (const auto& [range, style] : drawn) {
      fuzz::check(range.start == c && range.end > range.start);
      c = range.end;
    }
    fuzz::check(drawn.empty() || c == from + 64);

    const bool reference = in.byte() % 8 == 0;
    std::unique_ptr<SyntaxHighlighter> fresh = SyntaxHighlighter::make(language.name);
    fresh->apply(std::nullopt, text, true);
    if (reference) kit_syntax::search_all_together(true);
    const std::vector<SyntaxHighlighter::Run> expected = fresh->runs();
    kit_syntax::search_all_together(false);
    check_runs(expected, text.len());
    fuzz::check(h->runs() == expected);
    fuzz::check(h->fold_ranges() == fresh->fold_ranges());
    fuzz::check(drawn == fresh->styles({from, from + 64}, palette));
  }
  return 0;
}
