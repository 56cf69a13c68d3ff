// The terminal formatter: the active screen with the terminal-level state a receiver needs to
// reproduce it. In VT the order matters to the receiver: palette, modes and tab stops before
// the content (the modes decide, among other things, which screen the content lands on), the
// margins, key mode and folder after it, and the cursor state last, since writing the content
// and setting margins both move the cursor.
#include "terminal/formatter/formatter.h"
#include "terminal/formatter/formatter_style.h"
#include "terminal/screen/modes.h"
#include "terminal/screen/terminal.h"

namespace terminal::formatter {
namespace {

#define TERMINAL_TRY(expr)                          \
  do {                                              \
    if (!(expr)) return Unexpected(WriteFailed{}); \
  } while (0)

struct TerminalBuf {
  uint8_t bytes[64];
  size_t len = 0;

  TerminalBuf& text(std::string_view s) {
    for (char c : s) bytes[len++] = static_cast<uint8_t>(c);
    return *this;
  }
  TerminalBuf& decimal(uint64_t v) {
    len += put_decimal(bytes + len, v);
    return *this;
  }
  TerminalBuf& hex2(uint8_t v) {
    constexpr char digits[] = "0123456789abcdef";
    bytes[len++] = static_cast<uint8_t>(digits[v >> 4]);
    bytes[len++] = static_cast<uint8_t>(digits[v & 15]);
    return *this;
  }
  WriteResult flush(Writer& writer) {
    const size_t n = len;
    len = 0;
    return writer.write(bytes, n);
  }
};

WriteResult terminal_palette(const Terminal& t, Format format, Writer& writer) {
  const color::Palette& palette = t.colors.palette.current;
  TerminalBuf b;
  if (format == Format::html) TERMINAL_TRY(writer.write("<style>:root{"));
  for (size_t i = 0; i < palette.size(); ++i) {
    const color::RGB c = palette[i];
    if (format == Format::vt) {
      b.text("\x1b]4;").decimal(i).text(";rgb:").hex2(c.r).text("/").hex2(c.g).text("/").hex2(c.b).text("\x1b\\");
    } else {
      b.text("--vt-palette-").decimal(i).text(": #").hex2(c.r).hex2(c.g).hex2(c.b).text(";");
    }
    TERMINAL_TRY(b.flush(writer));
  }
  if (format == Format::html) TERMINAL_TRY(writer.write("}</style>"));
  return {};
}

WriteResult terminal_modes(const Terminal& t, Writer& writer) {
  const modes::ModeState& m = t.mode_state;
  TerminalBuf b;
  for (size_t bit = 0; bit < modes::mode_count; ++bit) {
    const auto mode = static_cast<modes::Mode>(bit);
    const bool value = modes::getPacked(m.values, mode);
    if (value == modes::getPacked(m.defaults, mode)) continue;
    const modes::Tag tag = modes::tag_of(mode);
    b.text(modes::is_ansi(tag) ? "\x1b[" : "\x1b[?").decimal(modes::number(tag)).text(value ? "h" : "l");
    TERMINAL_TRY(b.flush(writer));
  }
  return {};
}

WriteResult terminal_tabstops(const Terminal& t, Writer& writer) {
  TERMINAL_TRY(writer.write("\x1b[3g"));
  TerminalBuf b;
  for (uint16_t c = 0; c < t.cols; ++c) {
    if (!t.tab_stops.get(c)) continue;
    b.text("\x1b[").decimal(c + 1u).text("G\x1bH");
    TERMINAL_TRY(b.flush(writer));
  }
  return writer.write("\x1b[H");
}

WriteResult terminal_trailing(const TerminalFormatter& f, Writer& writer) {
  const Terminal& t = *f.terminal;
  TerminalBuf b;
  if (f.extras.scrolling_region) {
    const Terminal::Region& r = t.region;
    if (r.top != 0 || r.bottom + 1u != t.rows) {
      b.text("\x1b[").decimal(r.top + 1u).text(";").decimal(r.bottom + 1u).text("r");
      TERMINAL_TRY(b.flush(writer));
    }
    if (r.left != 0 || r.right + 1u != t.cols) {
      b.text("\x1b[").decimal(r.left + 1u).text(";").decimal(r.right + 1u).text("s");
      TERMINAL_TRY(b.flush(writer));
    }
  }
  if (f.extras.modify_other_keys && t.flags.modify_other_keys) TERMINAL_TRY(writer.write("\x1b[>4;2m"));
  if (f.extras.pwd && !t.working_dir.empty()) {
    TERMINAL_TRY(writer.write("\x1b]7;"));
    TERMINAL_TRY(write_osc_text(writer, t.working_dir));
    TERMINAL_TRY(writer.write("\x1b\\"));
  }
  return {};
}

// Records `count` bytes of a section before the content at (0, 0) of the first page.
WriteResult terminal_map_leading(const TerminalFormatter& f, uint64_t count) {
  if (!f.pin_map || count == 0) return {};
  TERMINAL_TRY(f.pin_map->map->append_run(f.pin_map->alloc, f.terminal->screen().pages.first, {}, count));
  return {};
}

// A whole screen in VT ends with the line breaks its trailing blank rows owe, all but the one
// after the last row: the receiver then holds as many rows as this screen, so its active area
// (and the cursor position written later) lines up with the content even when the last rows
// are blank and scrollback lies above them.
WriteResult terminal_trailing_rows(const TerminalFormatter& f, uint64_t owed, Writer& writer) {
  if (owed <= 1) return {};
  const uint64_t before = writer.written();
  for (uint64_t i = 1; i < owed; ++i) TERMINAL_TRY(writer.write("\r\n"));
  if (!f.pin_map) return {};
  TERMINAL_TRY(f.pin_map->map->repeat_last(f.pin_map->alloc, f.terminal->screen().pages.first, writer.written() - before));
  return {};
}

}  // namespace

WriteResult TerminalFormatter::format(Writer& writer) const {
  const Terminal& t = *terminal;
  const Format kind = options.format;
  const bool vt = kind == Format::vt;

  if (extras.palette && kind != Format::plain) {
    const uint64_t before = writer.written();
    TERMINAL_TRY(terminal_palette(t, kind, writer));
    TERMINAL_TRY(terminal_map_leading(*this, writer.written() - before));
  }
  if (vt && extras.modes) {
    const uint64_t before = writer.written();
    TERMINAL_TRY(terminal_modes(t, writer));
    TERMINAL_TRY(terminal_map_leading(*this, writer.written() - before));
  }
  if (vt && extras.tabstops) {
    const uint64_t before = writer.written();
    TERMINAL_TRY(terminal_tabstops(t, writer));
    TERMINAL_TRY(terminal_map_leading(*this, writer.written() - before));
  }

  ScreenFormatter screen{&t.screen(), options, content, pin_map, {}, {}};
  const WriteExpected<std::optional<PageFormatter::State>> owed = screen.formatContent(writer);
  TERMINAL_TRY(owed);
  if (vt && content.kind == Content::Kind::selection && !content.selection && *owed) {
    TERMINAL_TRY(terminal_trailing_rows(*this, (*owed)->pending_newlines, writer));
  }

  if (vt) {
    const uint64_t before = writer.written();
    TERMINAL_TRY(terminal_trailing(*this, writer));
    const uint64_t count = writer.written() - before;
    if (pin_map && count != 0) {
      TERMINAL_TRY(pin_map->map->repeat_last(pin_map->alloc, t.screen().pages.first, count));
    }
  }

  // With origin mode restored on the receiver, positions count from the margins.
  ScreenFormatter::Offset origin;
  if (extras.scrolling_region && vt && extras.modes && t.mode(modes::Mode::origin)) origin = {t.region.left, t.region.top};
  ScreenFormatter cursor{&t.screen(), options, Content::none(), pin_map, origin, extras.screen};
  return cursor.format(writer);
}

#undef TERMINAL_TRY

}  // namespace terminal::formatter
