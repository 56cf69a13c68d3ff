/*
 * Breaks text into rows and cuts text that is too wide, working from widths measured one character
 * at a time. A width comes from the wrapper's cache or, on a miss, from the text system, which
 * must be attached by then. `next` walks the fragments until a row overflows and saves its walk;
 * `break_row` then picks where the new row starts and what width it starts with. The truncating
 * methods find the byte offsets to keep, join the kept text with the affix and cut the style runs
 * at the same offsets.
 */
#include "zoda/text_system/line_wrapper.h"

#include <bit>
#include <cmath>
#include <string>

#include "zoda/base/error.h"
#include "zoda/text_system/text_system.h"
#include "zoda/base/utf8.h"

namespace zoda::text_system::line_wrapper {

namespace {

// Unicode White_Space or ASCII punctuation: what the end side trims off a kept head.
bool is_trimmed(char32_t c) {
  return utf8::is_white_space(c) || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Steps back over whole characters, so the cut stays on a character boundary: "foo, (" becomes
// "foo". A head of nothing but trimmed characters comes back empty, and the caller's result is
// then the affix alone.
std::string_view trim_trailing(std::string_view head) {
  size_t end = head.size();
  while (end > 0) {
    utf8::Decoded d = utf8::decode_before(head, end);
    if (!is_trimmed(d.ch)) break;
    end -= d.len;
  }
  return head.substr(0, end);
}

// Moves a byte index forward to the start of a character. `i` may lie past the end: the result is
// clamped to `s.size()`, which `substr` still accepts.
size_t next_boundary(std::string_view s, size_t i) {
  while (i < s.size() && !utf8::is_char_boundary(s, i)) ++i;
  return std::min(i, s.size());
}

// Runs of a text cut at its end to `kept` bytes and followed by the affix: the affix takes the
// style of the run the cut falls in (of the next run when it falls on a boundary).
std::vector<TextRun> end_side_runs(std::span<const TextRun> runs, size_t kept, size_t affix_len) {
  std::vector<TextRun> out;
  // With runs of 5 and 5 bytes, 7 kept and an affix of 3, the first run is copied, `t` falls to 2
  // and the second run becomes 2 + 3 = 5. The lengths again add up to the new text's 10 bytes.
  size_t t = kept;
  for (const TextRun& run : runs) {
    out.push_back(run);
    if (run.len <= t) {
      t -= run.len;
      continue;
    }
    out.back().len = t + affix_len;
    break;
  }
  return out;
}

// The mirror image for a text cut at its start and preceded by the affix.
std::vector<TextRun> start_side_runs(std::span<const TextRun> runs, size_t kept, size_t affix_len) {
  // Counts kept bytes from the last run backwards. Runs of 4, 5 and 5 with 7 kept and an affix of
  // 3 give 5 and 5: the last run is whole, the middle one keeps 2 and takes the affix, the first
  // is dropped.
  size_t t = kept;
  size_t first = runs.size();
  while (first > 0) {
    --first;
    if (runs[first].len <= t) {
      t -= runs[first].len;
      continue;
    }
    std::vector<TextRun> out(runs.begin() + static_cast<ptrdiff_t>(first), runs.end());
    out.front().len = t + affix_len;
    return out;
  }
  return std::vector<TextRun>(runs.begin(), runs.end());
}

// Whether a row may break before character `c`: before a word character only after a space,
// before any other character but the space once the line has had a non-space item.
// Written without branches: in prose the answer changes every few characters.
bool opens_break(char32_t c, char32_t previous, bool line_begun) {
  // The operands are plain bools, so `&` and `|` give the logical result. In "a bc" only `b` opens
  // a break.
  bool word = LineWrapper::is_wrap_word_char(c);
  return line_begun & ((word & (previous == U' ')) | (!word & (c != U' ')));
}

// The indent of a line's continuation rows: its leading spaces, at most 256.
uint32_t indent_of(size_t first_non_space, size_t row_start) {
  // The comparison keeps the unsigned subtraction from wrapping round. 300 leading spaces give an
  // indent of 256.
  return static_cast<uint32_t>(
      std::min<size_t>(first_non_space > row_start ? first_non_space - row_start : 0, LineWrapper::kMaxIndent));
}

SharedString concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return SharedString(text);
}

}  // namespace

// A character above ASCII that is not listed here may start a row without a space before it, since
// `opens_break` takes it for a non-word character.
bool LineWrapper::is_wrap_word_char_above_ascii(char32_t c) {
  return (c >= 0xC0 && c <= 0x24F) || (c >= 0x300 && c <= 0x36F) || (c >= 0x400 && c <= 0x4FF) ||
         (c >= 0x980 && c <= 0x9FF) || (c >= 0x1E00 && c <= 0x1EFF) || c == 0xA0 || c == 0xBB || c == 0x2011 ||
         c == 0x2018 || c == 0x2019 || c == 0x201D || c == 0x2026 || c == 0x202F || c == 0x22EF;
}

LineWrapper::LineWrapper(FontId font_id, Pixels font_size) : font_id_(font_id), font_size_(font_size) {}

Pixels LineWrapper::measure(char32_t c) {
  if (!text_system_) fatal("line wrapper used outside its handle");
  Pixels width = text_system_->layout_width(font_id_, font_size_, c);
  if (c < 128) {
    // The width array starts out uninitialised, so an entry may be read only once its bit is set.
    // For `A`, 65, that is bit 1 of word 1.
    ascii_widths_[c] = width.value;
    ascii_known_[c >> 6] |= uint64_t(1) << (c & 63);
  } else {
    other_widths_.emplace(c, width.value);
  }
  return width;
}

// Adds up single-character widths, so kerning between neighbours does not count.
Pixels LineWrapper::text_width(std::string_view text) {
  Pixels width;
  for (size_t i = 0; i < text.size();) {
    utf8::Decoded d = utf8::decode(text, i);
    width += char_width(d.ch);
    i += d.len;
  }
  return width;
}

// Breaks the row that item `ix` (of `item_width`) made overflow; returns where the next row starts.
// Works on the stored walk, so that `next` never takes its local copy's address (which keeps
// that copy in registers).
WrapBoundary WrapBoundaries::break_row(size_t ix, Pixels item_width) {
  // The caller must have written its walk back to `walk_` first, with `width` already including
  // the item that overflowed.
  Walk& k = walk_;
  // Worked out once and reused by later rows: after `row_start` has moved on, it no longer marks
  // where the leading spaces began.
  if (!k.indent && k.first_non_space) k.indent = indent_of(*k.first_non_space, k.row_start);
  size_t start;
  // The candidate serves only if everything after it fits in one row. With a wrap width of 10 and
  // a width of 12, a candidate at width 7 leaves 5 and is taken; one at width 1 would leave 11, so
  // the row breaks before the overflowing item instead.
  if (k.candidate != 0 && k.width - k.candidate_width <= wrap_width_) {
    start = k.candidate;
    k.width -= k.candidate_width;
  } else {
    start = ix;
    k.width = item_width;
  }
  k.candidate = 0;
  k.row_start = start;
  uint32_t indent = k.indent.value_or(0);
  // The indent counts towards the new row's width, which leaves that much less room for its text.
  k.width += wrapper_->char_width(U' ') * static_cast<float>(indent);
  return WrapBoundary{start, indent};
}

std::optional<WrapBoundary> WrapBoundaries::next() {
  LineWrapper& w = *wrapper_;
  Walk k = walk_;
  const Pixels wrap_width = wrap_width_;
  // After a break inside text, `offset` survives and the next call goes on in the same fragment;
  // only moving to another fragment resets it.
  for (; k.fragment < fragments_.size(); ++k.fragment, k.offset = 0) {
    const WrapFragment& fragment = fragments_[k.fragment];
    if (fragment.kind == WrapFragment::Kind::Inline) {
      size_t ix = k.index;
      k.index += fragment.byte_len;
      // The width is noted before the object's own is added, because the object itself would move
      // down to the new row.
      if (k.previous == U' ' && k.first_non_space) k.candidate = ix, k.candidate_width = k.width;
      else if (!k.first_non_space) k.first_non_space = ix;
      k.width += fragment.width;
      // The test on `ix` leaves at least one item in a row: an object too wide for any row stays
      // at its row's start instead of breaking before itself again.
      if (k.width > wrap_width && ix > k.row_start) {
        // The return skips the loop's own increment. Without this step the next call would count
        // the object a second time.
        ++k.fragment;
        walk_ = k;
        return break_row(ix, fragment.width);
      }
      continue;
    }
    // The hot loop keeps its state in scalars; the walk gets them back when it stops.
    std::string_view text = fragment.text;
    size_t offset = k.offset, index = k.index, candidate = k.candidate;
    float width = k.width.value, candidate_width = k.candidate_width.value;
    char32_t previous = k.previous;
    auto store = [&] {
      k.offset = offset, k.index = index, k.candidate = candidate, k.previous = previous;
      k.width = Pixels(width), k.candidate_width = Pixels(candidate_width);
    };
    // One item; true when it makes the row overflow (`previous` then stays: it is not updated
    // for the breaking item).
    size_t break_ix = 0;
    float break_width = 0;
    bool begun = k.first_non_space.has_value();
    auto item = [&](char32_t c, uint32_t len, float item_width) {
      size_t ix = index;
      // Advanced before the overflow test, so that the next call resumes after the breaking item,
      // whose width `break_row` carries into the new row.
      offset += len;
      index += len;
      if (c == U'\n') return false;
      bool opens = opens_break(c, previous, begun);
      candidate = opens ? ix : candidate;
      candidate_width = opens ? width : candidate_width;
      if (c != U' ' && !begun) k.first_non_space = ix, begun = true;
      width += item_width;
      if (Pixels(width) > wrap_width && ix > k.row_start) {
        break_ix = ix, break_width = item_width;
        return true;
      }
      previous = c;
      return false;
    };
    bool overflows = false;
    while (offset < text.size()) {
      // ASCII whose widths are known, the common case, runs in a loop of its own that calls
      // nothing, so the running width stays in a register.
      for (unsigned char b; offset < text.size() && (b = static_cast<unsigned char>(text[offset])) < 0x80 &&
                            (w.ascii_known_[b >> 6] >> (b & 63) & 1);) {
        // A character whose width is not yet known ends this loop. The slow path below measures
        // it, and its next occurrence is handled here.
        if ((overflows = item(b, 1, w.ascii_widths_[b]))) break;
      }
      if (overflows || offset >= text.size()) break;
      char32_t c = static_cast<unsigned char>(text[offset]);
      uint32_t len = 1;
      if (c >= 0x80) {
        utf8::Decoded d = utf8::decode(text, offset);
        c = d.ch;
        len = d.len;
      }
      // A newline only keeps the byte indices aligned: skipped before it could be measured.
      if ((overflows = item(c, len, c == U'\n' ? 0.0f : w.char_width(c).value))) break;
    }
    if (overflows) {
      // `break_row` works on `walk_`, so the scalars must go back into `k`, and `k` into `walk_`,
      // before it is called.
      store();
      walk_ = k;
      return break_row(break_ix, Pixels(break_width));
    }
    store();
  }
  // The saved walk now stands past the last fragment, so further calls also return nothing.
  walk_ = k;
  return std::nullopt;
}

std::optional<size_t> LineWrapper::should_truncate_line(std::string_view line, Pixels truncate_width,
                                                        std::string_view affix, TruncationSide side) {
  if (side == TruncationSide::Middle) return std::nullopt;
  Pixels affix_width = text_width(affix);
  Pixels width;
  size_t keep = 0;
  // `width` is still the width before `c`. With a limit of 10 and characters and affix 3 wide,
  // `keep` goes through 0, 1 and 2; the fourth character makes 12, and 2 is returned, since 6 + 3
  // fits. With a whole-number limit the floor forgives a fraction of a pixel: 10.9 passes as 10.
  auto step = [&](size_t ix, char32_t c) {
    if (width + affix_width < truncate_width) keep = ix;
    width += char_width(c);
    return Pixels(std::floor(width.value)) > truncate_width;
  };
  if (side == TruncationSide::End) {
    for (size_t i = 0; i < line.size();) {
      utf8::Decoded d = utf8::decode(line, i);
      if (step(i, d.ch)) return keep;
      i += d.len;
    }
  } else {
    // From this side `keep` is the start of the last character to drop, not of the first to keep;
    // `truncate_line` therefore steps past it.
    for (size_t end = line.size(); end > 0;) {
      utf8::Decoded d = utf8::decode_before(line, end);
      end -= d.len;
      if (step(end, d.ch)) return keep;
    }
  }
  return std::nullopt;
}

TruncatedLine LineWrapper::truncate_line(SharedString line, Pixels truncate_width, std::string_view affix,
                                         std::span<const TextRun> runs, TruncationSide side) {
  std::string_view text = line.view();
  if (side == TruncationSide::End) {
    std::optional<size_t> keep = should_truncate_line(text, truncate_width, affix, side);
    if (!keep) return {std::move(line), std::nullopt};
    // Trimmed before the runs are built, as they must be cut to the head's final size.
    std::string_view head = trim_trailing(text.substr(0, *keep));
    return {concat(head, affix), end_side_runs(runs, head.size(), affix.size())};
  }
  if (side == TruncationSide::Start) {
    std::optional<size_t> keep = should_truncate_line(text, truncate_width, affix, side);
    if (!keep) return {std::move(line), std::nullopt};
    // When not even the affix fits, the affix alone: never wider than asked.
    size_t tail_start = text_width(affix) < truncate_width ? next_boundary(text, *keep + 1) : text.size();
    std::string_view tail = text.substr(tail_start);
    return {concat(affix, tail), start_side_runs(runs, tail.size(), affix.size())};
  }
  Pixels line_width = text_width(text);
  if (line_width <= truncate_width) return {std::move(line), std::nullopt};
  // Zero or negative when the affix fills the width by itself; head and tail then stay empty.
  Pixels available = truncate_width - text_width(affix);
  size_t head_end = 0;
  size_t tail_start = text.size();
  if (!(available <= Pixels(0.0f))) {
    Pixels head_budget = available * std::bit_cast<float>(0x3F2AAAABu);
    Pixels tail_budget = available - head_budget;
    Pixels sum;
    for (size_t i = 0; i < text.size();) {
      utf8::Decoded d = utf8::decode(text, i);
      Pixels cw = char_width(d.ch);
      // A character that fills the budget exactly is kept. The walk ends at the first one that
      // does not fit, even if a narrower one follows.
      if (sum + cw > head_budget) break;
      sum += cw;
      i += d.len;
      head_end = i;
    }
    sum = Pixels();
    for (size_t end = text.size(); end > 0;) {
      utf8::Decoded d = utf8::decode_before(text, end);
      Pixels cw = char_width(d.ch);
      if (sum + cw > tail_budget) break;
      sum += cw;
      end -= d.len;
      tail_start = end;
    }
    // If head and tail meet, nothing would be left out between them, so the affix stands alone.
    if (head_end >= tail_start) head_end = 0, tail_start = text.size();
  }
  std::vector<TextRun> out;
  // The first pass covers the head and affix, the second the tail. Runs of 4 and 6 with a head end
  // of 2, a tail start of 7 and an affix of 3 give 2 + 3 = 5 and 10 - 7 = 3, which is 8 bytes in
  // all.
  size_t r = head_end;
  bool placed = false;
  for (const TextRun& run : runs) {
    out.push_back(run);
    if (run.len <= r) {
      r -= run.len;
      continue;
    }
    out.back().len = r + affix.size();
    placed = true;
    break;
  }
  // Reached when the runs end no later than the head: the last one is stretched over the affix.
  if (!placed && !out.empty()) out.back().len += affix.size();
  size_t start = 0;
  for (const TextRun& run : runs) {
    size_t end = start + run.len;
    if (start >= tail_start) out.push_back(run);
    else if (end > tail_start) {
      out.push_back(run);
      out.back().len = end - tail_start;
    }
    start = end;
  }
  return {concat(text.substr(0, head_end), affix, text.substr(tail_start)), std::move(out)};
}

TruncatedLine LineWrapper::truncate_wrapped_line(SharedString line, size_t max_lines, std::string_view affix,
                                                 std::span<const TextRun> runs, TruncationSide side,
                                                 Pixels truncate_width) {
  // Taking 0 here also keeps `max_lines - 1` below from wrapping round.
  if (max_lines < 2)
    return truncate_line(std::move(line), truncate_width * static_cast<float>(max_lines), affix, runs, side);
  if (side == TruncationSide::Middle) return truncate_line(std::move(line), truncate_width, affix, runs, side);
  // The rows are treated as one long line: 3 rows of 100 give a limit of 300, whatever the places
  // where the text would wrap.
  if (side == TruncationSide::Start)
    return truncate_line(std::move(line), truncate_width * static_cast<float>(max_lines), affix, runs, side);

  std::string_view text = line.view();
  if (text.empty()) return {std::move(line), std::nullopt};
  Pixels affix_width = text_width(affix);
  size_t last_row = max_lines - 1;
  size_t row = 0, row_start = 0, keep = 0, candidate = 0;
  Pixels width, candidate_width;
  char32_t previous = 0;
  std::optional<size_t> first_non_space;
  std::optional<uint32_t> indent;
  bool cut = false;
  for (size_t ix = 0; ix < text.size() && !cut;) {
    utf8::Decoded d = utf8::decode(text, ix);
    char32_t c = d.ch;
    if (c == U'\n') {
      // Blank text after the newline is no reason to cut. `row` can then pass `last_row`, hence
      // the `>=` here and below.
      if (row >= last_row && !utf8::trim_white_space(text.substr(ix + 1)).empty()) {
        cut = true;
        break;
      }
      row_start = keep = ix + 1;
      width = candidate_width = Pixels();
      candidate = 0;
      previous = 0;
      first_non_space.reset();
      indent.reset();
      ++row;
      ix += d.len;
      continue;
    }
    Pixels cw = char_width(c);
    if (opens_break(c, previous, first_non_space.has_value())) candidate = ix, candidate_width = width;
    if (c != U' ' && !first_non_space) first_non_space = ix;
    width += cw;
    if (row >= last_row) {
      // `keep` stops once the affix no longer fits behind the character, while the walk goes on to
      // learn whether a cut is needed at all.
      if (affix_width + width <= truncate_width) keep = ix + d.len;
      if (width > truncate_width) cut = true;
    } else if (width > truncate_width && ix > row_start) {
      if (!indent && first_non_space) indent = indent_of(*first_non_space, row_start);
      size_t start;
      // With characters 1 wide and a limit of 10, "hello world again" overflows at the `d` with a
      // width of 11. The candidate at 6 starts the new row, whose width becomes 11 - 6 = 5.
      if (candidate > row_start) {
        start = candidate;
        width -= candidate_width;
        candidate = 0;
      } else {
        start = ix;
        width = cw;
      }
      if (indent) width += char_width(U' ') * static_cast<float>(*indent);
      // `keep` starts at the row's first byte, so if the affix fits behind no later character, the
      // cut falls there.
      row_start = keep = start;
      ++row;
    }
    previous = c;
    ix += d.len;
  }
  if (!cut) return {std::move(line), std::nullopt};
  std::string_view head = trim_trailing(text.substr(0, keep));
  return {concat(head, affix), end_side_runs(runs, head.size(), affix.size())};
}

}  // namespace zoda::text_system::line_wrapper
