#include "kit/shell/syntax/syntax_highlighter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <utility>

#include "kit/shell/syntax/braces.h"
#include "kit/shell/syntax/scope_rules.h"
#include "kit/syntax/grammar.h"
#include "zoda/app/async_app.h"

namespace rizi_vivuz::syntax {

using dedo_rive::input::FoldRange;
using dedo_rive::input::InputEdit;
using dedo_rive::input::Rope;

namespace {

constexpr int8_t kUnknown = -2;
constexpr int8_t kNoName = -1;

// How long one piece of reading may hold the UI thread.
constexpr std::chrono::milliseconds kPiece{3};

// Line versions are unique across highlighters: an editor keeps a layout by its line's version
// even when its language, and so its highlighter, changed.
uint64_t next_line_version() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

kit_syntax::TokenizeLimits line_limits() {
  kit_syntax::TokenizeLimits limits;
  limits.max_line_bytes = dedo_rive::input::kMaxHighlightedLineBytes;
  return limits;
}

}  // namespace

// A line being read, perhaps in pieces: from which state.
struct SyntaxHighlighter::Partial {
  size_t row;
  const kit_syntax::State* start;
  kit_syntax::LineTokenizer tokenizer;
};

// Reading between frames: the application to run the task in (once an editor's `update` gave
// it), the editor's redraw, and the task's way back to the highlighter, gone with it.
struct SyntaxHighlighter::Pacing {
  std::optional<zoda::AsyncApp> app;
  std::shared_ptr<zoda::Callback<void(zoda::App&)>> redraw;
  std::shared_ptr<SyntaxHighlighter*> self;
  bool reading = false;  // the task runs
  size_t matches = 0;    // tests' pace
};

std::unique_ptr<SyntaxHighlighter> SyntaxHighlighter::make(std::string_view language) {
  const kit_syntax::Grammar* grammar = kit_syntax::Grammar::find(language);
  if (!grammar) return nullptr;
  return std::unique_ptr<SyntaxHighlighter>(new SyntaxHighlighter(*grammar, language));
}

SyntaxHighlighter::SyntaxHighlighter(const kit_syntax::Grammar& grammar, std::string_view language)
    : grammar_(grammar), language_(language), pacing_(std::make_unique<Pacing>()) {
  pacing_->self = std::make_shared<SyntaxHighlighter*>(this);
}

SyntaxHighlighter::~SyntaxHighlighter() = default;

zoda::SharedString SyntaxHighlighter::language() const { return language_; }

void SyntaxHighlighter::update(const std::optional<InputEdit>& edit, const Rope& text, bool folding, zoda::Window&,
                               zoda::App& cx) {
  if (!pacing_->app) pacing_->app = cx.to_async();
  apply(edit, text, folding);
}

void SyntaxHighlighter::set_redraw(zoda::Callback<void(zoda::App&)> redraw) {
  pacing_->redraw = std::make_shared<zoda::Callback<void(zoda::App&)>>(std::move(redraw));
}

void SyntaxHighlighter::set_pace(size_t matches) { pacing_->matches = matches; }

bool SyntaxHighlighter::reading() const { return pacing_->reading; }

// ---- edits

bool SyntaxHighlighter::fits(const InputEdit& e, const Rope& text) const {
  const size_t s = e.start_point.row, old_end = e.old_end_point.row, new_end = e.new_end_point.row;
  if (old_end < s || new_end < s || old_end >= lines_.size()) return false;
  if (e.old_end_byte < e.start_byte || e.new_end_byte < e.start_byte || e.old_end_byte > text_.len()) return false;
  if (lines_.size() - (old_end - s) + (new_end - s) != text.line_count()) return false;
  if (text_.len() - (e.old_end_byte - e.start_byte) + (e.new_end_byte - e.start_byte) != text.len()) return false;
  const auto point = [](const Rope& r, size_t offset) { return r.offset_to_point(offset); };
  const dedo_rive::input::TextPoint a = point(text_, e.start_byte), b = point(text_, e.old_end_byte),
                                    c = point(text, e.new_end_byte);
  return a.row == s && a.column == e.start_point.column && b.row == old_end && b.column == e.old_end_point.column &&
         c.row == new_end && c.column == e.new_end_point.column;
}

void SyntaxHighlighter::reset(const Rope& text) {
  text_ = text;
  lines_.assign(text.line_count(), Line{});
  clean_ = 0;
  partial_.reset();
  // Nothing of the new text is wanted until it is drawn.
  wanted_first_ = wanted_last_ = 0;
  shown_ = false;
  known_ = true;
  folds_dirty_ = true;
  scan_braces(0, lines_.size() - 1);
}

void SyntaxHighlighter::apply(const std::optional<InputEdit>& edit, const Rope& text, bool folding) {
  shown_ = false;
  if (folding != folding_) folds_dirty_ = true;
  folding_ = folding;
  if (!known_ || !edit || !fits(*edit, text)) {
    reset(text);
    return;
  }
  const InputEdit& e = *edit;
  if (e.start_byte == e.old_end_byte && e.start_byte == e.new_end_byte) {
    // Nothing changed, as the edit says; a text that differs all the same is read afresh.
    if (!(text == text_)) reset(text);
    else text_ = text;
    return;
  }
  // The edited lines' records go; the others stay and are checked against the state above them
  // when they are read.
  const size_t s = e.start_point.row, removed = e.old_end_point.row - s + 1, added = e.new_end_point.row - s + 1;
  const auto at = lines_.begin() + std::ptrdiff_t(s);
  // The folds stand while no line comes or goes and the edited lines' braces stay as they were.
  if (added != removed) folds_dirty_ = true;
  if (added > removed) lines_.insert(at, added - removed, Line{});
  else lines_.erase(at, at + std::ptrdiff_t(removed - added));
  for (size_t r = s; r < s + added; ++r) lines_[r] = Line{lines_[r].closes, lines_[r].opens};
  text_ = text;
  clean_ = std::min(clean_, s);
  if (partial_ && partial_->row >= s) partial_.reset();
  scan_braces(s, s + added - 1);
}

void SyntaxHighlighter::scan_braces(size_t first, size_t last) {
  for (size_t r = first; r <= last && r < lines_.size(); ++r) {
    const LineBraces b = syntax::scan_braces(line_text(r, line_));
    if (b.closes != lines_[r].closes || b.opens != lines_[r].opens) folds_dirty_ = true;
    lines_[r].closes = b.closes;
    lines_[r].opens = b.opens;
  }
}

std::string_view SyntaxHighlighter::line_text(size_t row, std::string& storage) const {
  const size_t start = text_.line_to_offset(row);
  size_t end = row + 1 < text_.line_count() ? text_.line_to_offset(row + 1) - 1 : text_.len();
  end = std::max(end, start);
  storage.clear();
  text_.append_to(storage, {start, end});
  return storage;
}

// ---- reading

int SyntaxHighlighter::name_of(const kit_syntax::ScopeStack* scopes) {
  // A list is named by its innermost scope when that scope has a name, else as the list around
  // it is: each list is worked out once, from the nearest one around it already known, so deep
  // nesting costs no more than shallow.
  const auto known = [&](const kit_syntax::ScopeStack* s) {
    return !s || (s->id < stack_names_.size() && stack_names_[s->id] != kUnknown);
  };
  const auto name = [&](const kit_syntax::ScopeStack* s) { return s ? int(stack_names_[s->id]) : kNoName; };
  if (known(scopes)) return name(scopes);
  unnamed_.clear();
  for (const kit_syntax::ScopeStack* s = scopes; !known(s); s = s->parent) unnamed_.push_back(s);
  for (size_t i = unnamed_.size(); i-- > 0;) {
    const kit_syntax::ScopeStack* s = unnamed_[i];
    if (s->atom >= atom_names_.size()) atom_names_.resize(s->atom + 1, kUnknown);
    int8_t& own = atom_names_[s->atom];
    if (own == kUnknown) {
      const std::optional<uint8_t> index = highlight_index(s->name);
      own = index ? int8_t(*index) : kNoName;
    }
    if (s->id >= stack_names_.size()) stack_names_.resize(s->id + 1, kUnknown);
    stack_names_[s->id] = own != kNoName ? own : int8_t(name(s->parent));
  }
  return name(scopes);
}

void SyntaxHighlighter::keep(size_t row, Partial& read) {
  Line& line = lines_[row];
  const kit_syntax::LineResult r = read.tokenizer.result();
  const std::vector<kit_syntax::Token>& tokens = read.tokenizer.tokens();
  ++lines_tokenized_;
  line.start = read.start;
  line.end = r.end;
  line.version = next_line_version();
  line.runs.clear();
  if (r.plain) return;
  // Runs end where the next token starts; the last one takes the line break too.
  const size_t line_end =
      (row + 1 < lines_.size() ? text_.line_to_offset(row + 1) : text_.len()) - text_.line_to_offset(row);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const size_t a = tokens[i].start;
    const size_t b = std::min(i + 1 < tokens.size() ? size_t(tokens[i + 1].start) : line_end, line_end);
    if (a >= b) continue;
    const int name = name_of(tokens[i].scopes);
    if (name == kNoName) continue;
    if (!line.runs.empty() && line.runs.back().end == a && line.runs.back().name == name) {
      line.runs.back().end = uint16_t(b);
      continue;
    }
    line.runs.push_back({uint16_t(a), uint16_t(b), uint8_t(name)});
  }
  line.runs.shrink_to_fit();
}

bool SyntaxHighlighter::read_through(size_t row, kit_syntax::StepBudget* budget) {
  while (clean_ <= row && clean_ < lines_.size()) {
    const kit_syntax::State* expected = clean_ == 0 ? grammar_.initial_state() : lines_[clean_ - 1].end;
    // A record read from the state the line above now ends in still holds.
    if (lines_[clean_].start != expected) {
      if (!partial_ || partial_->row != clean_ || partial_->start != expected)
        partial_.reset(new Partial{clean_, expected,
                                   kit_syntax::LineTokenizer(grammar_, line_text(clean_, line_), expected, clean_ == 0,
                                                             line_limits())});
      if (!(budget ? partial_->tokenizer.run(*budget) : partial_->tokenizer.run())) return false;
      keep(clean_, *partial_);
      partial_.reset();
    }
    ++clean_;
    if (budget && clean_ <= row && (budget->steps == 0 || std::chrono::steady_clock::now() >= budget->deadline))
      return false;
  }
  return true;
}

bool SyntaxHighlighter::sliced() const { return pacing_->app || pacing_->matches > 0; }

kit_syntax::StepBudget SyntaxHighlighter::piece() const {
  kit_syntax::StepBudget budget;
  if (pacing_->matches > 0) budget.steps = pacing_->matches;
  else budget.deadline = std::chrono::steady_clock::now() + kPiece;
  return budget;
}

bool SyntaxHighlighter::work() {
  if (!known_ || lines_.empty()) return false;
  shown_ = false;
  kit_syntax::StepBudget budget = piece();
  return !read_through(std::min(wanted_last_, lines_.size() - 1), &budget);
}

void SyntaxHighlighter::read_later() {
  Pacing& p = *pacing_;
  if (p.reading || !p.app) return;
  p.reading = true;
  zoda::Task<void> task = p.app->spawn([self = std::weak_ptr(p.self)](zoda::AsyncApp app) -> zoda::Async<void> {
    for (;;) {
      // Frames, keys and other work first.
      co_await zoda::task::YieldNow{};
      std::shared_ptr<SyntaxHighlighter*> alive = self.lock();
      if (!alive) co_return;
      SyntaxHighlighter& h = **alive;
      const size_t from = h.clean_;
      const bool more = h.work();
      // Lines the editor showed before they were read are read now (lines [from, clean_) were
      // read in this piece; a piece inside one long line reads none).
      std::shared_ptr<zoda::Callback<void(zoda::App&)>> redraw;
      if (h.clean_ > from && from <= h.wanted_last_ && h.clean_ > h.wanted_first_) redraw = h.pacing_->redraw;
      h.pacing_->reading = more;
      alive.reset();
      if (redraw) (void)app.enter([&](zoda::App& a) { a.update([&](zoda::App& inner) { (*redraw)(inner); }); });
      if (!more) co_return;
    }
  });
  std::move(task).detach();
}

void SyntaxHighlighter::show_lines(size_t first, size_t last) {
  if (!known_ || lines_.empty()) return;
  last = std::min(last, lines_.size() - 1);
  first = std::min(first, last);
  if (!sliced()) {
    read_through(last);
    return;
  }
  // What cannot be read now is read between frames; until then a line shows the runs it had
  // (none when it was never read or its text changed).
  wanted_first_ = first;
  wanted_last_ = last;
  shown_ = true;
  kit_syntax::StepBudget budget = piece();
  if (!read_through(last, &budget)) read_later();
}

uint64_t SyntaxHighlighter::line_version(size_t row) const {
  return known_ && row < lines_.size() ? lines_[row].version : 0;
}

std::vector<zoda::style::Highlight> SyntaxHighlighter::styles(zoda::style::Range range,
                                                              const dedo_rive::input::HighlightStyleResolver& resolver) {
  std::vector<zoda::style::Highlight> out;
  const size_t a = range.start, b = range.end;
  if (a >= b) return out;
  std::array<std::optional<std::optional<zoda::style::HighlightStyle>>, kHighlightNameCount> resolved;
  size_t c = a;
  if (known_ && !text_.empty() && a < text_.len()) {
    const size_t first = text_.offset_to_line(a);
    const size_t last = text_.offset_to_line(std::min(b, text_.len()) - 1);
    // Lines just shown were read toward already: this frame's time for reading is spent.
    if (!(sliced() && shown_ && first >= wanted_first_ && last <= wanted_last_)) show_lines(first, last);
    for (size_t row = first; row <= last; ++row) {
      const size_t base = text_.line_to_offset(row);
      for (const LineRun& run : lines_[row].runs) {
        const size_t s = std::max(a, base + run.start), e = std::min(b, base + run.end);
        if (s >= e || e <= c) continue;
        if (c < s) out.push_back({{c, s}, {}});
        std::optional<std::optional<zoda::style::HighlightStyle>>& style = resolved[run.name];
        if (!style) style = resolver.style(kHighlightNames[run.name]);
        out.push_back({{s, e}, style->value_or(zoda::style::HighlightStyle{})});
        c = e;
      }
    }
  }
  if (c < b) out.push_back({{c, b}, {}});
  return out;
}

std::vector<SyntaxHighlighter::Run> SyntaxHighlighter::runs() {
  std::vector<Run> out;
  if (!known_ || lines_.empty()) return out;
  (void)read_through(lines_.size() - 1);
  for (size_t row = 0; row < lines_.size(); ++row) {
    const size_t base = text_.line_to_offset(row);
    for (const LineRun& run : lines_[row].runs) out.push_back({base + run.start, base + run.end, kHighlightNames[run.name]});
  }
  return out;
}

// ---- folds

std::vector<FoldRange> SyntaxHighlighter::fold_ranges() {
  if (!folding_ || !known_) return {};
  if (folds_dirty_) {
    folds_.clear();
    FoldBuilder builder;
    for (size_t row = 0; row < lines_.size(); ++row) builder.line(row, {lines_[row].closes, lines_[row].opens}, folds_);
    folds_dirty_ = false;
  }
  return folds_;
}

std::vector<FoldRange> SyntaxHighlighter::fold_ranges_for_edit(size_t, size_t, const Rope&) { return fold_ranges(); }

size_t SyntaxHighlighter::state_bytes() const {
  size_t bytes = lines_.capacity() * sizeof(Line);
  for (const Line& l : lines_) bytes += l.runs.capacity() * sizeof(LineRun);
  return bytes + folds_.capacity() * sizeof(FoldRange);
}

// ---- factories

std::unique_ptr<dedo_rive::input::InputHighlighter> make_highlighter(std::string_view language) {
  return SyntaxHighlighter::make(language);
}

dedo_rive::input::HighlighterFactory highlighter_factory() {
  using Make = zoda::Callback<std::unique_ptr<dedo_rive::input::InputHighlighter>(std::string_view) const>;
  static const dedo_rive::input::HighlighterFactory factory =
      std::make_shared<const Make>([](std::string_view language) { return make_highlighter(language); });
  return factory;
}

}  // namespace rizi_vivuz::syntax
