// Random edits on the three modes against a plain string: several ranges at once, typed text at
// one or several carets, compositions, undo and redo. After every step the text equals the
// model, the offset conversions agree with the model's, and the selections are a non-empty list
// of ranges inside the text on character boundaries; undoing everything restores the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; an offset is a boundary unless it points at
// one. Offsets past the end also pass, so callers that care must compare with the size themselves,
// as check() does.
bool is_boundary(const std::string& s, size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Counts lead bytes: those from 0xF0 up start a four-byte character, which takes a surrogate pair.
// For "é😀" with end 6 that is 1 + 2 = 3 units.
size_t utf16_before(const std::string& s, size_t end) {
  size_t units = 0;
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Holds both 0 and the size. An empty string gives {0}, so the result is never empty and can
// always be picked from.
std::vector<size_t> boundaries(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (is_boundary(s, i)) out.push_back(i);
  }
  return out;
}

// Applies the same random edit to the state and to a plain string. The string is edited by simple
// byte replacement, which is what makes it a fair judge of the state's multi-range, composition
// and history code.
template <class M>
struct ModelRun {
  static constexpr bool kSingleLine = std::is_same_v<M, InputMode>;
  StateFixture<M> f;
  std::mt19937 rng;
  std::string model;

  explicit ModelRun(uint32_t seed) : rng(seed) {}

  // A number from 0 to n - 1. n has to be at least 1, as 0 would wrap to the largest size_t.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
  // Joins zero to two pieces of one to four bytes each. An empty result matters: it turns a
  // replacement into a deletion. The single-line set has no line breaks, so these runs say nothing
  // about how that mode treats them.
  std::string piece() {
    static const std::vector<std::string> single = {"a", "b", "é", "€", "😀", " ", "xy"};
    static const std::vector<std::string> multi = {"a", "b", "é", "€", "😀", " ", "\n", "q\nr"};
    const auto& from = kSingleLine ? single : multi;
    std::string out;
    for (size_t n = pick(3); n-- > 0;) out += from[pick(from.size())];
    return out;
  }
  size_t offset() {
    const std::vector<size_t> b = boundaries(model);
    return b[pick(b.size())];
  }

  void check(const char* what, size_t step) {
    SCOPED_TRACE(testing::Message() << what << " at step " << step);
    // Fatal on purpose: the checks below use offsets taken from the model, which mean nothing in a
    // different text.
    ASSERT_EQ(f.text(), model);
    f.read([&](const auto& s) {
      // The last line counts even when it is empty: "" has one line and "a\n" has two.
      EXPECT_EQ(s.text.line_count(), static_cast<size_t>(std::ranges::count(model, '\n')) + 1);
      EXPECT_GE(s.selections.size(), 1u);
      for (const Selection& x : s.selections.all()) {
        EXPECT_LE(x.start, x.end);
        EXPECT_LE(x.end, model.size());
        EXPECT_TRUE(is_boundary(model, x.start) && is_boundary(model, x.end)) << x.start << ".." << x.end;
      }
      // Samples four offsets and converts each there and back. The draws come from the same
      // generator as the edits, so changing their number changes the edits that follow.
      for (int i = 0; i < 4; ++i) {
        const size_t o = offset();
        const ByteRange units = s.range_to_utf16({o, o});
        EXPECT_EQ(units.start, utf16_before(model, o));
        EXPECT_EQ(s.range_from_utf16(units), (ByteRange{o, o}));
        size_t chars = 0;
        // Characters here are code points: 😀 counts once, though it is four bytes and two UTF-16
        // units.
        for (size_t k = 0; k < o; ++k) chars += (static_cast<unsigned char>(model[k]) & 0xC0) != 0x80;
        EXPECT_EQ(s.text.offset_to_char_index(o), chars);
        EXPECT_EQ(s.text.offset_to_line(o), static_cast<size_t>(std::count(model.begin(), model.begin() + o, '\n')));
      }
      return 0;
    });
  }

  // Several non-overlapping ranges, replaced at once, in a shuffled order.
  void multi_edit() {
    std::vector<size_t> cuts;
    // Two, four or six offsets, sorted and taken in pairs, make up to three ranges. Two equal
    // offsets make an empty range, which is an insertion.
    for (size_t n = 2 + 2 * pick(3); n-- > 0;) cuts.push_back(offset());
    std::ranges::sort(cuts);
    std::vector<TextEdit> edits;
    for (size_t i = 0; i + 1 < cuts.size(); i += 2) {
      // Ranges that touch would leave the order of their texts open. With cuts 2, 4, 4, 7 the
      // second pair starts where the first ends and is dropped.
      if (!edits.empty() && cuts[i] == edits.back().range.end) continue;  // keep them apart
      edits.push_back({{cuts[i], cuts[i + 1]}, piece()});
    }
    // The offsets refer to the text before the edit, so the model is changed from back to front
    // and earlier ranges stay valid. This needs the sorted order, hence the shuffle comes after.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
      model.replace(it->range.start, it->range.size(), it->text);
    std::ranges::shuffle(edits, rng);
    f.with([&](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges(edits, w, cx); });
  }

  // One selection, or several carets apart from each other, then typed text.
  void type() {
    std::vector<Selection> list;
    if constexpr (!kSingleLine) {
      if (pick(2) == 0 && model.size() > 4) {
        std::vector<size_t> at;
        for (size_t n = 2 + pick(3); n-- > 0;) at.push_back(offset());
        std::ranges::sort(at);
        // Two carets at one offset would insert twice in the model, so duplicates go. That may
        // leave a single caret.
        at.erase(std::unique(at.begin(), at.end()), at.end());
        for (size_t o : at) list.push_back(caret(list.size() + 1, o));
      }
    }
    if (list.empty()) {
      size_t a = offset(), b = offset();
      if (a > b) std::swap(a, b);
      list.push_back(range_sel(1, a, b));
    }
    const std::string typed = piece();
    // From back to front again, and before the list is moved into the state.
    for (auto it = list.rbegin(); it != list.rend(); ++it) model.replace(it->start, it->end - it->start, typed);
    f.set_selections(std::move(list));
    f.type(typed);
  }

  // A composition of a few marked texts, then committed or cancelled.
  void compose() {
    // The model is left alone until the composition ends, so the two texts differ in between.
    // However many texts were marked, the outcome is one replacement of the range from a to b.
    size_t a = offset(), b = offset();
    if (a > b) std::swap(a, b);
    f.set_selections({range_sel(1, a, b)});
    std::string marked;
    for (size_t n = 1 + pick(3); n-- > 0;) {
      marked = piece();
      f.mark(marked);
    }
    if (pick(3) == 0) {
      // Cancelling with an empty marked text does not bring back the selected text that the first
      // mark replaced, so the model loses it too.
      f.mark("");
      model.erase(a, b - a);
    } else if (pick(2) == 0) {
      // Unmarking keeps the last marked text as it stands.
      f.with([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });
      model.replace(a, b - a, marked);
    } else {
      const std::string final_text = piece();
      // Typing during a composition replaces the marked text, so the last marked text does not
      // reach the model.
      f.type(final_text);
      model.replace(a, b - a, final_text);
    }
  }

  void run(size_t steps) {
    const std::string start = kSingleLine ? "héllo 😀 wörld" : "héllo\n😀 wörld\n";
    f.set_value(start);
    model = start;
    for (size_t step = 0; step < steps; ++step) {
      switch (pick(5)) {
        case 0: multi_edit(); break;
        case 1:
        case 2: type(); break;
        case 3: compose(); break;
        default: {
          // Undo then redo gives back the same text; sometimes the undo stays.
          const std::string before = model;
          f.undo();
          const std::string undone = f.text();
          f.redo();
          EXPECT_EQ(f.text(), before);
          if (pick(2) == 0) {
            f.undo();
            EXPECT_EQ(f.text(), undone);
            model = undone;
          }
        }
      }
      check("edit", step);
      // Once the texts differ, each later step would fail as well. Failures of the EXPECT kind do
      // not stop the run.
      if (testing::Test::HasFatalFailure()) return;
    }
    // Setting the value left no history, so the oldest undo step leads back to start. The guard
    // ends the loop with a failed comparison instead of a hang if the undo stack never empties.
    for (size_t guard = 0; guard < 5000 && f.read([](const auto& s) { return s.history.can_undo(); }); ++guard) f.undo();
    EXPECT_EQ(f.text(), start);
  }
};

// The added 100 and 200 give each mode its own sequence of edits. The fatal-failure flag belongs
// to the whole test, so after one run fails that way the later ones stop after their first step.
TEST(TextStateModel, RandomEditsAgreeWithAString) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    ModelRun<TextareaMode>(seed).run(150);
    ModelRun<EditorMode>(seed + 100).run(150);
    ModelRun<InputMode>(seed + 200).run(150);
  }
}

}  // namespace
}  // namespace kit_text_state_test
