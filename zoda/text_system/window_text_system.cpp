/*
 * Turns styled text into laid-out lines for one window. Styled runs become font runs, with fonts
 * resolved through the shared text system, and the window's layout cache receives the text with
 * those runs and returns the layout. Single-line shaping also merges the styles into paint runs
 * and pairs them with the layout, while multi-line shaping walks one cursor over the runs across
 * all the lines, so byte counts must include the newlines. The font-run vectors come from the
 * shared pool and go back when the call ends.
 */
#include <algorithm>

#include "support/log.h"
#include "zoda/platform/text_system.h"
#include "zoda/text_system/text_system.h"
#include "zoda/base/utf8.h"

namespace zoda::text_system {

namespace {

// Whether two runs draw the same colour and decorations (backgrounds aside): runs in one such
// group may share a font run.
bool decorates_like(const TextRun& a, const TextRun& b) {
  return a.color == b.color && a.underline == b.underline && a.strikethrough == b.strikethrough;
}

// A font-run vector borrowed from the text system's pool for one call.
class BorrowedFontRuns {
 public:
  explicit BorrowedFontRuns(TextSystem& text_system) : text_system_(text_system), runs_(text_system.take_font_runs()) {}
  // Giving the vector back in the destructor covers every way out of the borrowing call, and the
  // pool keeps its capacity in circulation.
  ~BorrowedFontRuns() { text_system_.return_font_runs(std::move(runs_)); }
  std::vector<FontRun>& operator*() { return runs_; }
  std::vector<FontRun>* operator->() { return &runs_; }

 private:
  TextSystem& text_system_;
  std::vector<FontRun> runs_;
};

}  // namespace

// `cache_` reads the member `text_system_`, since the parameter has already been moved from. This
// relies on `text_system_` being declared before `cache_` in the class.
WindowTextSystem::WindowTextSystem(std::shared_ptr<TextSystem> text_system)
    : text_system_(std::move(text_system)),
      cache_(std::make_unique<LineLayoutCache>(text_system_->platform(), text_system_->font_generation())) {}

WindowTextSystem::~WindowTextSystem() = default;

std::shared_ptr<const LineLayout> WindowTextSystem::layout_line(std::string_view text, Pixels font_size,
                                                                std::span<const TextRun> runs,
                                                                std::optional<Pixels> force_width) {
  return layout_runs(text, nullptr, font_size, runs, force_width);
}

// Text runs merged into font runs: runs of one font share a font run while their colour and
// decorations stay the same (backgrounds aside).
std::shared_ptr<const LineLayout> WindowTextSystem::layout_runs(std::string_view text, const SharedString* shared,
                                                                Pixels font_size, std::span<const TextRun> runs,
                                                                std::optional<Pixels> force_width) {
  BorrowedFontRuns font_runs(*text_system_);
  const TextRun* group = nullptr;
  size_t covered = 0;
  for (const TextRun& run : runs) {
    // Runs reaching past the text are cut at its end: the shaper never reads beyond it.
    if (covered >= text.size()) break;
    // Lengths are in bytes. With 5 bytes of text and runs of 3 and 4, the second is cut to 2.
    size_t len = std::min(run.len, text.size() - covered);
    bool new_group = !group || !decorates_like(*group, run);
    if (new_group) group = &run;
    FontId id = text_system_->resolve_font(run.font);
    // With one font throughout, red runs of 3 and 4 bytes give one font run of 7, and a blue run
    // after them starts another.
    if (!font_runs->empty() && font_runs->back().font_id == id && !new_group) font_runs->back().len += len;
    else font_runs->push_back(FontRun{len, id});
    covered += len;
  }
  if (shared) return cache_->layout_shared_line(*shared, font_size, *font_runs, force_width);
  return cache_->layout_line(text, font_size, *font_runs, force_width);
}

std::shared_ptr<const LineLayout> WindowTextSystem::layout_line(std::string_view text, Pixels font_size,
                                                                FontId font_id, std::optional<Pixels> force_width) {
  const FontRun run{text.size(), font_id};
  // Empty text passes no font runs at all, just as `layout_runs` does when its loop stops at once.
  return cache_->layout_line(text, font_size, text.empty() ? std::span<const FontRun>{} : std::span(&run, 1),
                             force_width);
}

ShapedLine WindowTextSystem::shape_line(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                                        std::optional<Pixels> force_width) {
  SmallVec<PaintRun, 32> paint_runs;
  size_t covered = 0;
  for (const TextRun& run : runs) {
    if (covered >= text.size()) break;
    auto len = static_cast<uint32_t>(std::min(run.len, text.size() - covered));
    if (!paint_runs.empty() && paint_runs.back().paints_like(run)) paint_runs.back().len += len;
    else paint_runs.push_back(PaintRun::of(run, len));
    covered += len;
  }
  // The layout must be made before the return, which moves `text` away while this call still reads
  // it.
  std::shared_ptr<const LineLayout> layout = layout_runs(text.view(), &text, font_size, runs, force_width);
  return ShapedLine{std::move(text), std::move(layout), std::move(paint_runs)};
}

SmallVec<WrappedLine, 1> WindowTextSystem::shape_text(SharedString text, Pixels font_size,
                                                      std::span<const TextRun> runs,
                                                      std::optional<Pixels> wrap_width,
                                                      std::optional<size_t> line_clamp) {
  SmallVec<WrappedLine, 1> lines;
  BorrowedFontRuns font_runs(*text_system_);
  // A cursor over the runs that skips empty ones.
  size_t run_ix = 0;
  size_t remaining = 0;
  // Afterwards `remaining` is zero only when the runs are used up, so the loop below always
  // advances.
  auto settle = [&] {
    while (run_ix < runs.size() && runs[run_ix].len == 0) ++run_ix;
    remaining = run_ix < runs.size() ? runs[run_ix].len : 0;
  };
  // `n` must not exceed `remaining`, which is unsigned. For "ab\ncd" with runs of 2 and 3, the
  // first line uses up run 0, the newline takes 1 byte of run 1, and "cd" takes the last 2.
  auto consume = [&](size_t n) {
    remaining -= n;
    if (remaining == 0) {
      ++run_ix;
      settle();
    }
  };
  settle();

  // Paint runs are gathered here and copied out at their exact size: room for 32 in every line
  // would make a long text's shaping mostly allocation.
  SmallVec<PaintRun, 32> paint_runs;
  std::string_view all = text.view();
  size_t newlines = static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
  bool single = newlines == 0;
  lines.reserve(newlines + 1);
  // A run's font is resolved once, however many lines it spans.
  size_t resolved_ix = SIZE_MAX;
  FontId resolved;
  size_t wrap_count = 0;
  size_t start = 0;
  for (;;) {
    // Without a further newline `find` gives `npos`, which becomes the text's size and marks the
    // last line. So "a\n" yields "a" and then an empty line, and empty text yields one empty line.
    size_t end = std::min(all.find('\n', start), all.size());
    std::string_view piece = all.substr(start, end - start);
    font_runs->clear();
    paint_runs.clear();
    for (size_t covered = 0; covered < piece.size();) {
      // The uncovered rest of the line gets neither a paint run nor a font run. An empty line
      // never gets here, so it logs nothing.
      if (run_ix >= runs.size()) {
        MIRVO_WARN("zoda::text_system", "`TextRun`s do not cover the entire to be shaped text");
        break;
      }
      const TextRun& run = runs[run_ix];
      size_t len = std::min(remaining, piece.size() - covered);
      bool new_paint = paint_runs.empty() || !paint_runs.back().paints_like(run);
      if (new_paint) paint_runs.push_back(PaintRun::of(run, static_cast<uint32_t>(len)));
      else paint_runs.back().len += static_cast<uint32_t>(len);
      if (resolved_ix != run_ix) resolved = text_system_->resolve_font(run.font), resolved_ix = run_ix;
      FontId id = resolved;
      // A new paint run also starts a new font run, even in the same font.
      if (!font_runs->empty() && font_runs->back().font_id == id && !new_paint) font_runs->back().len += len;
      else font_runs->push_back(FontRun{len, id});
      consume(len);
      covered += len;
    }
    // Text without newlines is passed on whole; otherwise the line gets a string of its own.
    SharedString line_text = single ? text : SharedString(piece);
    std::optional<size_t> limit;
    // The limit counts soft wraps left for the whole text: a clamp of 3 after 2 wraps leaves 1.
    // Testing first keeps the unsigned subtraction from wrapping around, and a used-up clamp gives
    // 0, not an absent limit.
    if (line_clamp) limit = *line_clamp > wrap_count ? *line_clamp - wrap_count : 0;
    auto layout = cache_->layout_wrapped_line(line_text, font_size, *font_runs, wrap_width, limit);
    // Must be read before `layout` is moved into the line below.
    wrap_count += layout->wrap_boundaries.size();
    lines.push_back(WrappedLine{std::vector<PaintRun>(paint_runs.begin(), paint_runs.end()), std::move(line_text),
                                std::move(layout)});
    // The newline byte belongs to whichever run covers it.
    if (run_ix < runs.size()) consume(1);
    // Tested after the line is stored, so the last line is kept even when empty.
    if (end == all.size()) break;
    start = end + 1;
  }
  return lines;
}

Pixels WindowTextSystem::layout_width(FontId font_id, Pixels font_size, char32_t ch) {
  char bytes[4];
  // `n` is the encoded length in bytes, so the single font run covers the whole character.
  uint32_t n = utf8::encode(ch, bytes);
  FontRun run{n, font_id};
  return cache_->layout_line(std::string_view(bytes, n), font_size, std::span(&run, 1))->width;
}

}  // namespace zoda::text_system
