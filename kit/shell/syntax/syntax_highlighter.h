// The code editor's highlighter over the shipped grammars (kit/syntax). Each line keeps the
// tokenizer state it was read from and the state it ended in, its runs (from the innermost scope
// that has a highlight name) and its braces. An edit drops the records of the lines it touched;
// reading is lazy: `styles` tokenizes up to the end of the range it is asked for, from the first
// line whose record no longer fits (its text changed, or the line above now ends in another
// state), so typing costs the lines on screen and the lines whose state the edit changed. The
// answers are what reading the whole text afresh would give.
//
// In an editor (once `update` has given it the application) reading never holds the UI thread
// for more than a few milliseconds: `styles` reads what it can in that time and answers the rest
// from what the lines had (a line not read yet, or whose text changed, is plain); a foreground
// task reads on in pieces of that size, letting frames and keys through between them, and asks
// the editor to draw again once lines it showed are read. A line is read in pieces too, however
// long it takes. Lines over the editor's limit (kMaxHighlightedLineBytes) are never read: plain,
// they hand on the state they start in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/highlighter.h"
#include "zoda/base/shared_string.h"

namespace kit_syntax {
class Grammar;
struct ScopeStack;
struct State;
struct StepBudget;
}  // namespace kit_syntax

namespace rizi_vivuz::syntax {

class SyntaxHighlighter final : public dedo_rive::input::InputHighlighter {
 public:
  // None unless a shipped grammar is known by the language's name or alias, or by it as a file
  // extension.
  static std::unique_ptr<SyntaxHighlighter> make(std::string_view language);
  ~SyntaxHighlighter() override;

  zoda::SharedString language() const override;
  void update(const std::optional<dedo_rive::input::InputEdit>& edit, const dedo_rive::input::Rope& text, bool folding,
              zoda::Window& window, zoda::App& cx) override;
  std::vector<zoda::style::Highlight> styles(zoda::style::Range range,
                                             const dedo_rive::input::HighlightStyleResolver& resolver) override;
  void show_lines(size_t first, size_t last) override;
  uint64_t line_version(size_t row) const override;
  std::vector<dedo_rive::input::FoldRange> fold_ranges() override;
  std::vector<dedo_rive::input::FoldRange> fold_ranges_for_edit(size_t start, size_t end,
                                                                const dedo_rive::input::Rope& text) override;
  void set_redraw(zoda::Callback<void(zoda::App&)> redraw) override;

  // `update` without a window: what tests, benchmarks and the developer program call.
  void apply(const std::optional<dedo_rive::input::InputEdit>& edit, const dedo_rive::input::Rope& text, bool folding);

  struct Run {
    size_t start = 0;
    size_t end = 0;
    std::string_view name;  // one of kHighlightNames
    friend bool operator==(const Run&, const Run&) = default;
  };
  // Every run of the text, tokenizing what is left.
  std::vector<Run> runs();
  // The bytes the line records and their runs take.
  size_t state_bytes() const;
  // Lines tokenized since the highlighter was made.
  size_t lines_tokenized() const { return lines_tokenized_; }

  // One piece of the reading left (what the editor's task runs between frames): toward the last
  // line `styles` was asked for, for a few milliseconds; whether some is still left.
  bool work();
  // Tests: `styles` and each piece of work stop after this many matches instead of after a few
  // milliseconds, as in an editor (0: reading is not cut, unless the highlighter is an editor's).
  void set_pace(size_t matches);
  // Whether the editor's task has reading left to do between frames.
  bool reading() const;

 private:
  SyntaxHighlighter(const kit_syntax::Grammar& grammar, std::string_view language);

  struct LineRun {
    uint16_t start = 0;  // bytes from the line's start; a line over the tokenizer's limit has none
    uint16_t end = 0;
    uint8_t name = 0;
  };
  struct Line {
    uint32_t closes = 0;  // braces, as scan_braces reads them
    uint32_t opens = 0;
    const kit_syntax::State* start = nullptr;  // the state the runs were read from; none: to read
    const kit_syntax::State* end = nullptr;
    uint64_t version = 0;  // of the text and runs kept; 0: not read since its text changed
    std::vector<LineRun> runs;
  };

  struct Partial;
  struct Pacing;

  void reset(const dedo_rive::input::Rope& text);
  bool fits(const dedo_rive::input::InputEdit& edit, const dedo_rive::input::Rope& text) const;
  void scan_braces(size_t first, size_t last);
  bool sliced() const;
  kit_syntax::StepBudget piece() const;
  // Tokenizes what needs it up to and including `row`, within `budget` when given one; whether
  // every line up to there is read.
  bool read_through(size_t row, kit_syntax::StepBudget* budget = nullptr);
  void keep(size_t row, Partial& read);
  // Runs the task that reads on between frames, unless it runs.
  void read_later();
  // The highlight name of the innermost scope that has one; -1 none.
  int name_of(const kit_syntax::ScopeStack* scopes);
  std::string_view line_text(size_t row, std::string& storage) const;

  const kit_syntax::Grammar& grammar_;
  zoda::SharedString language_;
  dedo_rive::input::Rope text_;
  bool known_ = false;  // whether `lines_` describes `text_`
  std::vector<Line> lines_;
  size_t clean_ = 0;  // lines before it are read and fit
  bool folding_ = false;
  bool folds_dirty_ = true;
  std::vector<dedo_rive::input::FoldRange> folds_;
  // The highlight name of each scope text (-2: not yet known), and of each scope list.
  std::vector<int8_t> atom_names_;
  std::vector<int8_t> stack_names_;
  std::vector<const kit_syntax::ScopeStack*> unnamed_;  // name_of's lists to work out
  std::string line_;
  size_t lines_tokenized_ = 0;
  std::unique_ptr<Partial> partial_;  // the line being read in pieces
  size_t wanted_first_ = 0;           // the lines last shown
  size_t wanted_last_ = 0;
  bool shown_ = false;  // they were read toward since the last edit or piece of reading
  std::unique_ptr<Pacing> pacing_;
};

// For the entity store's highlighter port: a `SyntaxHighlighter`, or none.
std::unique_ptr<dedo_rive::input::InputHighlighter> make_highlighter(std::string_view language);
// The same as a code editor's highlighter factory.
dedo_rive::input::HighlighterFactory highlighter_factory();

}  // namespace rizi_vivuz::syntax
