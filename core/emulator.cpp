#include "core/emulator.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/replay_pictures.h"
#include "support/log.h"
#include "terminal/formatter/formatter.h"
#include "terminal/formatter/formatter_style.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/tabstops.h"
#include "terminal/screen/terminal.h"
#include "terminal/stream/stream_continuation.h"

namespace mirvo_core {

namespace {

constexpr const char* emulator_log = "mirvo_core::emulator";

namespace tf = terminal::formatter;
namespace st = terminal::stream_terminal;
using terminal::PageList;
using terminal::modes::Mode;

// The status capability reply: the one answer the core gives itself.
constexpr std::string_view emulator_status_reply = "\x1b]7501;";

// A formatter writer appending to a string.
struct EmulatorSink {
  std::string& out;
  tf::Writer writer{this, [](void* ctx, const uint8_t* bytes, size_t len) {
                      static_cast<EmulatorSink*>(ctx)->out.append(reinterpret_cast<const char*>(bytes), len);
                      return true;
                    }};
  explicit EmulatorSink(std::string& target) : out(target) {}
  EmulatorSink(const EmulatorSink&) = delete;
  EmulatorSink& operator=(const EmulatorSink&) = delete;
};

void emulator_hex2(std::string& out, uint8_t v) {
  constexpr char digits[] = "0123456789abcdef";
  out += digits[v >> 4];
  out += digits[v & 15];
}

// OSC <prefix>rgb:rr/gg/bb ST
void emulator_color(std::string& out, std::string_view prefix, terminal::color::RGB c) {
  out += "\x1b]";
  out += prefix;
  out += "rgb:";
  emulator_hex2(out, c.r);
  out += '/';
  emulator_hex2(out, c.g);
  out += '/';
  emulator_hex2(out, c.b);
  out += "\x1b\\";
}

// Only the colours the program changed: the view's own theme stays in charge of the rest.
void emulator_colors(const terminal::Terminal& t, std::string& out) {
  const terminal::color::DynamicPalette& palette = t.colors.palette;
  for (size_t i = 0; i < palette.current.size(); ++i)
    if (palette.mask.test(i)) emulator_color(out, "4;" + std::to_string(i) + ";", palette.current[i]);
  if (t.colors.foreground.override_) emulator_color(out, "10;", *t.colors.foreground.override_);
  if (t.colors.background.override_) emulator_color(out, "11;", *t.colors.background.override_);
  if (t.colors.cursor.override_) emulator_color(out, "12;", *t.colors.cursor.override_);
}

bool emulator_default_tabstops(const terminal::Terminal& t) {
  auto fresh = terminal::Tabstops::init(t.cols);
  if (!fresh) return false;
  for (uint16_t c = 0; c < t.cols; ++c)
    if (t.tab_stops.get(c) != fresh->get(c)) return false;
  return true;
}

// The rows of `s` from `history` rows above its active area to its last row.
terminal::Selection emulator_rows(const terminal::Screen& s, uint64_t history) {
  const PageList::Pin top = s.pages.get_top_left(terminal::point::Tag::active);
  auto start = top.up_overflow(static_cast<size_t>(history));
  const PageList::Pin first = start ? *start : start.error().end;
  const PageList::Pin last = s.pages.get_bottom_right(terminal::point::Tag::active).value_or(top);
  return terminal::Selection{first, last, false};
}

bool emulator_erased_cell(const terminal::page::Cell& c) {
  return c.content_tag() == terminal::page::ContentTag::bg_color_palette ||
         c.content_tag() == terminal::page::ContentTag::bg_color_rgb;
}

// A cell that shows without text: erased in a background colour, or empty with a style.
bool emulator_painted_cell(const terminal::page::Cell& c) {
  if (c.has_text() || emulator_erased_cell(c)) return !c.has_text();
  // The halves a wide character leaves belong to it.
  const terminal::page::Wide wide = c.wide();
  return wide != terminal::page::Wide::spacer_tail && wide != terminal::page::Wide::spacer_head && c.style_id() != 0;
}

// A row without text that still shows something. The formatter counts it as blank and writes
// only a line break for it, so the replay paints it itself.
bool emulator_painted_row(const PageList::Pin& p) {
  const terminal::page::Page& page = p.page();
  const terminal::page::Cell* cells = page.get_cells(p.row());
  bool painted = false;
  for (uint16_t x = 0; x < page.size.cols; ++x) {
    if (cells[x].has_text()) return false;
    painted = painted || emulator_painted_cell(cells[x]);
  }
  return painted;
}

// The style a cell without text is shown in.
terminal::style::Style emulator_cell_style(const terminal::page::Page& page, const terminal::page::Cell& c) {
  terminal::style::Style s;
  switch (c.content_tag()) {
    case terminal::page::ContentTag::bg_color_palette:
      s.bg_color = terminal::style::Color::palette(c.color_palette());
      break;
    case terminal::page::ContentTag::bg_color_rgb: {
      const uint32_t rgb = c.color_rgb();
      s.bg_color = terminal::style::Color::rgb(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                               static_cast<uint8_t>(rgb >> 16));
      break;
    }
    default:
      if (!emulator_painted_cell(c)) break;
      if (const uint16_t id = c.style_id(); id != 0 && id < page.styles.item_capacity)
        s = page.styles.get(page.memory, id);
      break;
  }
  return s;
}

// Writes a painted row from its first column, the receiver's pen at the default style, and
// leaves that pen at the default again. Cells erased in a colour are erased in that colour
// again (ECH, or EL for a run reaching the row's end), so they stay cells without text; other
// styled cells become spaces in their style. With `spaces` every cell up to the row's end is
// written as a space in its style, which leaves the cursor waiting to wrap: for a row that
// soft-wraps into the next one.
void emulator_write_painted_row(const PageList::Pin& p, bool spaces, std::string& out) {
  const terminal::page::Page& page = p.page();
  const terminal::page::Cell* cells = page.get_cells(p.row());
  const uint16_t cols = page.size.cols;
  EmulatorSink sink(out);
  bool styled = false;   // the receiver's pen is not the default
  uint16_t move = 0;     // columns to pass over before the next write
  for (uint16_t x = 0; x < cols;) {
    const terminal::style::Style style = emulator_cell_style(page, cells[x]);
    const bool erased = emulator_erased_cell(cells[x]);
    uint16_t end = static_cast<uint16_t>(x + 1);
    while (end < cols && emulator_erased_cell(cells[end]) == erased && emulator_cell_style(page, cells[end]).eql(style))
      ++end;
    const uint16_t n = static_cast<uint16_t>(end - x);
    if (!spaces && style.is_default()) {
      move = static_cast<uint16_t>(move + n);
      x = end;
      continue;
    }
    if (move) out += "\x1b[" + std::to_string(move) + "C";
    move = 0;
    if (!style.is_default() || styled) {
      (void)terminal::style::VTFormatter::format(style, nullptr, sink.writer);
      styled = !style.is_default();
    }
    if (spaces || !erased) {
      out.append(n, ' ');
    } else if (end == cols) {
      out += "\x1b[K";
    } else {
      out += "\x1b[" + std::to_string(n) + "X";
      move = n;
    }
    x = end;
  }
  if (styled) out += "\x1b[0m";
}

// A screen's rows in VT, followed by the line breaks its blank rows at the bottom owe (all but
// the one after the last row): the receiver then holds as many rows as this screen, so the
// cursor written afterwards lands on the same content. The placements of `pictures` anchored on
// a line's rows are written when the line is, still on the receiver's screen; true when any
// was, which leaves the cursor at the start of a row.
// With `trailing_rows` false they are left out (see emulator_cursor_follows_content).
//
// The formatter writes the stretches between painted rows; the line breaks it owes at the end
// of a stretch are written before the painted row, and the one a painted row owes before the
// next stretch, whose formatting starts afresh.
bool emulator_screen_rows(const terminal::Screen& s, uint64_t history, bool unwrap, bool trailing_rows,
                          const ReplayPictures& pictures, std::string& out) {
  const terminal::Selection range = emulator_rows(s, history);
  // The rows of the line being written that hold placements, with their place in the line.
  std::vector<std::pair<PageList::Pin, uint32_t>> anchors;
  uint32_t line_row = 0;
  bool placed = false;
  std::optional<tf::PageFormatter::State> owed;
  auto format = [&](const PageList::Pin& first, const PageList::Pin& last) {
    tf::ScreenFormatter f;
    f.screen = &s;
    f.options.format = tf::Format::vt;
    f.options.unwrap = unwrap;
    f.content = tf::Content::of(terminal::Selection{first, last, false});
    EmulatorSink sink(out);
    auto state = f.formatContent(sink.writer);
    owed = state ? *state : std::nullopt;
  };

  std::optional<PageList::Pin> stretch = range.start;  // the first row not yet written
  bool written = false;                               // a row was written before `stretch`
  for (std::optional<PageList::Pin> row = range.start; row; row = row->down(1)) {
    const bool last = row->node == range.end.node && row->y == range.end.y;
    const uint32_t in_line = line_row;
    if (pictures.anchors(*row)) anchors.emplace_back(*row, in_line);
    const bool line_ends = last || !(unwrap && row->row().wrap());
    line_row = line_ends ? 0 : line_row + 1;
    if (emulator_painted_row(*row)) {
      if (stretch && !(stretch->node == row->node && stretch->y == row->y)) {
        PageList::Pin before = *row->up(1);
        before.x = static_cast<uint16_t>(before.page().size.cols - 1);
        format(*stretch, before);
        written = true;
      }
      const uint64_t newlines = owed ? owed->pending_newlines : 0;
      const bool continues = unwrap && written && newlines == 0;  // the row above wraps into it
      if (continues) out.append(static_cast<size_t>(owed ? owed->pending_blanks : 0), ' ');
      for (uint64_t i = 0; i < newlines; ++i) out += "\r\n";
      const bool wraps_on = unwrap && !last && row->row().wrap();
      emulator_write_painted_row(*row, continues || wraps_on, out);
      written = true;
      owed = tf::PageFormatter::State{wraps_on ? 0u : 1u, 0};
      stretch.reset();
    } else if (!stretch) {
      stretch = row;
      stretch->x = 0;
      // The formatting of the stretch starts with nothing owed.
      for (uint64_t i = 0; owed && i < owed->pending_newlines; ++i) out += "\r\n";
    }
    if (line_ends && !anchors.empty()) {
      // The line is written up to here, the receiver's cursor brought down to its last row
      // (the break after it stays owed); then its placements, counted up from there.
      if (stretch) {
        PageList::Pin end = *row;
        end.x = static_cast<uint16_t>(end.page().size.cols - 1);
        format(*stretch, end);
      }
      stretch.reset();
      written = true;
      for (uint64_t i = 1; owed && i < owed->pending_newlines; ++i) out += "\r\n";
      for (const auto& [anchor, at] : anchors) pictures.write_anchored(anchor, in_line - at, out);
      anchors.clear();
      owed = tf::PageFormatter::State{1, 0};
      placed = true;
    }
    if (last) break;
  }
  if (stretch) format(*stretch, range.end);
  if (!owed || !trailing_rows) return placed;
  for (uint64_t i = 1; i < owed->pending_newlines; ++i) out += "\r\n";
  return placed;
}

// Rows of scrollback a replay of `history` lines writes above the active area.
uint64_t emulator_history_rows(const terminal::Screen& s, uint64_t history) {
  const uint64_t kept = s.pages.total_rows > s.rows() ? s.pages.total_rows - s.rows() : 0;
  return std::min(kept, history);
}

void emulator_cursor(const terminal::Screen& s, tf::ScreenFormatter::Offset origin, bool position, std::string& out) {
  tf::ScreenFormatter f;
  f.screen = &s;
  f.options.format = tf::Format::vt;
  f.content = tf::Content::none();
  f.origin_offset = origin;
  f.extras = tf::ScreenExtras::all();
  f.extras.cursor = f.extras.style = position;
  EmulatorSink sink(out);
  (void)f.format(sink.writer);
}

// The mode that shows the alternate screen, as the program set it.
std::string_view emulator_alternate_mode(const terminal::Terminal& t) {
  if (t.mode(Mode::alternate_screen_1049)) return "\x1b[?1049h";
  if (t.mode(Mode::alternate_screen_47)) return "\x1b[?47h";
  return "\x1b[?1047h";
}

bool emulator_empty_row(const PageList::Pin& p) {
  const terminal::page::Cell* cells = p.page().get_cells(p.row());
  for (uint16_t x = 0; x < p.page().size.cols; ++x)
    if (!cells[x].is_zero()) return false;
  return true;
}

// Whether writing the screen's rows leaves the receiver's cursor where this screen's cursor is,
// with the same pen: the cursor follows the last character written, or nothing at all was
// written, and nothing lies after it. Then the replay ends with the content itself (a shell's
// prompt, say), with no rows or positioning behind it.
bool emulator_cursor_follows_content(const terminal::Screen& s, bool history_written) {
  const terminal::Screen::Cursor& c = s.cursor;
  if (c.pending_wrap || !c.style.is_default() || !c.pin) return false;
  const PageList::Pin at = *c.pin;
  const terminal::page::Cell* cells = at.page().get_cells(at.row());
  for (uint16_t x = c.x; x < s.cols(); ++x)
    if (!cells[x].is_zero()) return false;
  for (std::optional<PageList::Pin> below = at.down(1); below; below = below->down(1))
    if (!emulator_empty_row(*below)) return false;
  if (c.x == 0) {
    // Only when nothing at all was written.
    if (history_written) return false;
    for (std::optional<PageList::Pin> above = at.up(1); above; above = above->up(1))
      if (!emulator_empty_row(*above)) return false;
    return true;
  }
  const terminal::page::Cell& last = cells[c.x - 1];
  // Blank rows below the cursor's would have to be written when history scrolls above them.
  const bool rows_below = c.y + 1u < s.rows();
  // A written space counts: only cells nothing was written to are left out in VT.
  return last.has_text() && last.wide() == terminal::page::Wide::narrow &&
         !(history_written && rows_below);
}

bool emulator_blank_row(const PageList::Pin& p) {
  const terminal::page::Page& page = p.page();
  const terminal::page::Cell* cells = page.get_cells(p.row());
  for (uint16_t x = 0; x < page.size.cols; ++x)
    if (cells[x].has_text() && cells[x].codepoint() != ' ') return false;
  return true;
}

}  // namespace

struct Emulator::Impl {
  std::unique_ptr<terminal::Terminal> term;  // outlives the stream that drives it
  st::Stream stream{static_cast<terminal::Terminal*>(nullptr)};
  FeedResult* result = nullptr;  // the feed under way

  static Impl& of(st::Handler& handler) { return *static_cast<Impl*>(handler.embedder); }
};

std::unique_ptr<Emulator> Emulator::make(uint16_t cols, uint16_t rows, CellPixels cell) {
  terminal::Terminal::Options options;
  options.cols = cols;
  options.rows = rows;
  options.max_scrollback_lines = max_history_lines;
  options.max_scrollback_bytes = max_history_bytes;
  options.image_limit = max_image_bytes;
  // Whether the cursor blinks is the view's setting unless the program says.
  options.cursor_blink = false;
  auto term = terminal::Terminal::init(options);
  if (!term) {
    MIRVO_ERROR(emulator_log, "cannot make a {}x{} screen: {}", cols, rows, terminal::error_name(term.error()));
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->term = std::move(*term);
  if (cell.width && cell.height)
    (void)impl->term->resize(terminal::Terminal::Size{cell.width, cell.height, true, cols, rows});
  // As in the views: a resize leaves the shell's prompt lines alone, the shell redraws them.
  impl->term->flags.prompt_redraw = 1;
  st::Handler& handler = impl->stream.handler;
  handler.terminal = impl->term.get();
  handler.embedder = impl.get();
  handler.effects.titleChanged = [](st::Handler& h) {
    if (FeedResult* r = Impl::of(h).result) r->title_changed = true;
  };
  handler.effects.programStatus = [](st::Handler& h, const st::ProgramStatusReport& report) {
    if (FeedResult* r = Impl::of(h).result)
      r->reports.push_back({static_cast<program_status::State>(report.state), std::string(report.payload)});
  };
  handler.effects.writePty = [](st::Handler& h, const uint8_t* bytes, size_t length) {
    const std::string_view reply(reinterpret_cast<const char*>(bytes), length);
    FeedResult* r = Impl::of(h).result;
    if (r && reply.starts_with(emulator_status_reply)) r->replies += reply;
  };
  impl->stream.continuation.set_max_bytes(max_continuation, false);
  return std::unique_ptr<Emulator>(new Emulator(std::move(impl)));
}

Emulator::Emulator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Emulator::~Emulator() = default;

void Emulator::feed(std::string_view bytes, FeedResult& result) {
  const std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  impl_->result = &result;
  impl_->stream.feedSlice(input);
  terminal::stream_continuation::trackContinuation(impl_->stream, input);
  impl_->result = nullptr;
}

void Emulator::resize(uint16_t cols, uint16_t rows, CellPixels cell) {
  terminal::Terminal& t = *impl_->term;
  if (cols == t.cols && rows == t.rows && cell == this->cell()) return;
  const bool known = cell.width && cell.height;
  if (auto ok = t.resize(terminal::Terminal::Size{cell.width, cell.height, known, cols, rows}); !ok)
    MIRVO_WARN(emulator_log, "cannot resize the screen to {}x{}: {}", cols, rows, terminal::error_name(ok.error()));
}

CellPixels Emulator::cell() const {
  const terminal::Terminal& t = *impl_->term;
  if (!t.cols || !t.rows) return {};
  return {static_cast<uint16_t>(t.width_px / t.cols), static_cast<uint16_t>(t.height_px / t.rows)};
}

std::string Emulator::replay(uint32_t history) const {
  const terminal::Terminal& t = *impl_->term;
  std::string out = "\x1b" "c";

  // Under a full-screen program: the primary screen as it waits below, with its cursor, which the
  // switch to the alternate screen saves.
  if (t.screens.active_key == terminal::ScreenSet::Key::alternate && t.screens.primary) {
    const terminal::Screen& primary = *t.screens.primary;
    const ReplayPictures pictures(primary);
    pictures.write_images(out);
    emulator_screen_rows(primary, history, true, true, pictures, out);
    pictures.write_unanchored(out);
    emulator_cursor(primary, {}, true, out);
    // The switch keeps the cursor where it was; the content below is written from the top.
    out += emulator_alternate_mode(t);
    out += "\x1b[0m\x1b[H";
  }

  emulator_colors(t, out);
  {
    // Modes before the content: they decide, among other things, which screen it lands on.
    tf::TerminalFormatter f;
    f.terminal = &t;
    f.options.format = tf::Format::vt;
    f.content = tf::Content::none();
    f.extras.modes = true;
    f.extras.tabstops = !emulator_default_tabstops(t);
    EmulatorSink sink(out);
    (void)f.format(sink.writer);
  }
  // Soft-wrapped rows run on and wrap again on the receiver, unless the program turned
  // autowrap off (the modes above did too): then each row ends with a line break.
  const terminal::Screen& active = t.screen();
  const ReplayPictures pictures(active);
  pictures.write_images(out);
  const bool follows = emulator_cursor_follows_content(active, emulator_history_rows(active, history) > 0);
  const bool placed = emulator_screen_rows(active, history, t.mode(Mode::autowrap), !follows, pictures, out);
  const size_t before_trailing = out.size();
  pictures.write_unanchored(out);
  {
    // Margins, key mode and folder after the content, whose writing they would disturb.
    tf::TerminalFormatter f;
    f.terminal = &t;
    f.options.format = tf::Format::vt;
    f.content = tf::Content::none();
    f.extras.scrolling_region = true;
    f.extras.modify_other_keys = true;
    f.extras.pwd = true;
    EmulatorSink sink(out);
    (void)f.format(sink.writer);
  }
  // The cursor last: writing everything above moved it (setting margins sends it home). With
  // origin mode on, its position counts from the margins.
  tf::ScreenFormatter::Offset origin;
  if (t.mode(Mode::origin)) origin = {t.region.left, t.region.top};
  emulator_cursor(active, origin, !follows || placed || out.size() != before_trailing, out);

  if (!t.title_text.empty()) {
    out += "\x1b]2;";
    EmulatorSink sink(out);
    (void)tf::write_osc_text(sink.writer, t.title_text);
    out += "\x1b\\";
  }
  // A picture whose chunks are still coming, then output that stopped inside a sequence: their
  // starts, which the live output completes.
  pictures.write_loading(out);
  const std::span<const uint8_t> unfinished = impl_->stream.continuation.bytes();
  out.append(reinterpret_cast<const char*>(unfinished.data()), unfinished.size());
  return out;
}

std::string Emulator::text(uint32_t lines) const {
  if (lines == 0) return {};
  const terminal::Screen& s = impl_->term->screen();
  // From the bottom up: the last row with text, then back to the start of the line `lines`
  // lines up (a soft-wrapped row continues on the row below it).
  PageList::RowIterator rows = s.pages.row_iterator(terminal::Direction::left_up);
  std::optional<PageList::Pin> last;
  std::optional<PageList::Pin> first;
  uint32_t counted = 0;
  while (std::optional<PageList::Pin> row = rows.next()) {
    if (!last) {
      if (emulator_blank_row(*row)) continue;
      last = row;
      counted = 1;
    } else if (!row->row().wrap()) {
      if (counted == lines) break;
      ++counted;
    }
    first = row;
  }
  if (!last) return {};
  PageList::Pin end = *last;
  end.x = static_cast<uint16_t>(s.cols() - 1);
  tf::ScreenFormatter f;
  f.screen = &s;
  f.options.format = tf::Format::plain;
  f.options.unwrap = true;
  f.options.trim = true;
  f.content = tf::Content::of(terminal::Selection{*first, end, false});
  std::string out;
  EmulatorSink sink(out);
  (void)f.format(sink.writer);
  return out;
}

std::string Emulator::screen(uint32_t history, bool vt) const {
  const terminal::Screen& s = impl_->term->screen();
  tf::ScreenFormatter f;
  f.screen = &s;
  f.options.format = vt ? tf::Format::vt : tf::Format::plain;
  f.options.trim = true;
  f.content = tf::Content::of(emulator_rows(s, history));
  std::string out;
  EmulatorSink sink(out);
  (void)f.format(sink.writer);
  while (out.ends_with('\n') || out.ends_with('\r')) out.pop_back();
  if (vt) out += "\x1b[0m";
  return out;
}

bool Emulator::focus_reporting() const { return impl_->term->mode(Mode::focus_in_out); }

std::string_view Emulator::title() const { return impl_->term->title_text; }

const terminal::Terminal& Emulator::model() const { return *impl_->term; }

}  // namespace mirvo_core
