// Replies to the questions programs ask: answerback, device attributes, status and cursor
// reports, XTVERSION, size reports, the kitty keyboard flags and rectangle checksums.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal/stream/stream_log.h"
#include "terminal/handler/stream_terminal_reply.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"

namespace terminal::stream_terminal {
namespace {

// One cell's contribution to a DECRQCRA checksum, or none when the cell is left out.
std::optional<uint32_t> reports_checksum_cell(const page::Page& p, const page::Cell& cell, uint8_t ext) {
  namespace f = style::flag;
  // Bits of `ext`: 1 sends the sum unnegated, 2 leaves attributes out, 4 counts blanks, 8 keeps
  // only blanks that carry styling, 16 sums whole code points.
  const bool count_blanks = (ext & 4) != 0;
  const bool full_code_points = (ext & 16) != 0;
  uint32_t v = 0;
  const bool empty = cell.content_tag() == page::ContentTag::bg_color_palette ||
                     cell.content_tag() == page::ContentTag::bg_color_rgb || cell.codepoint() == 0;
  // Tested before `empty`, so a wide character's tail counts as 27 even when its own code point is
  // 0.
  if (cell.wide() == page::Wide::spacer_tail) {
    if (full_code_points) return std::nullopt;
    v = 27;
  } else if (empty) {
    // With bit 8 alone a blank goes on as 32, and the test after the attributes drops it again if
    // nothing visible was added.
    if (!count_blanks && (ext & 8) == 0) return std::nullopt;
    v = 32;
  } else {
    const uint32_t cp = cell.codepoint();
    if (full_code_points) {
      // Only the low 16 bits count: U+1F600 adds 0xF600.
      v = cp & 0xFFFF;
    } else if (cp >= 0x20 && cp <= 0x7E) {
      v = cp;
    } else if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0xA1 && cp <= 0xFE)) {
      // The upper half folds onto the lower: U+00E9 counts as 0x69.
      v = cp - 0x80;
    } else if (cp == 0x7F || cp == 0xFF) {
      v = 0;
    } else {
      v = 27;
    }
  }

  // Style id 0 is the default style and has no entry to look up.
  const style::Style s = cell.style_id() != 0 ? p.styles.get(p.memory, cell.style_id()) : style::Style{};
  // Attributes add fixed weights to the character: a bold, underlined `A` gives 65 + 128 + 16 =
  // 209.
  if ((ext & 2) == 0) {
    if (s.has(f::bold)) v += 128;
    if (s.has(f::blink)) v += 64;
    if (s.has(f::inverse)) v += 32;
    if (s.underline() != style::Underline::none) v += 16;
    if (s.has(f::invisible)) v += 8;
    if (cell.protected_()) v += 4;
  }
  // Drops plain spaces, written or empty. Italic, faint and strikethrough have no weight above, so
  // they are tested here; double underline is tested because bit 2 may have kept its weight out of
  // `v`.
  if (!count_blanks && v == 32 && !s.has(f::italic | f::faint | f::strikethrough) &&
      s.underline() != style::Underline::double_) {
    return std::nullopt;
  }
  if (count_blanks && !full_code_points && cell.has_grapheme()) {
    for (uint32_t extra : p.lookup_grapheme(cell)) v += extra & 0xFFFF;
  }
  return v;
}

// A stored text going back to the program: its control characters (C0, DEL, and C1 as UTF-8)
// are left out, so that it cannot end the reply early or reach the program as a command.
void reports_add_printable(ReplyBuffer& r, std::string_view text) {
  // `start` is the first byte not yet copied. Runs between control characters are added whole:
  // `a`, ESC, `]b` comes out as `a` and then `]b`.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    // C1 is C2 80 to C2 9F in UTF-8, so C2 A0 (no-break space) is kept. The bounds test comes
    // first because C2 may be the last byte.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0 &&
                    static_cast<uint8_t>(text[i + 1]) >= 0x80;
    if (c >= 0x20 && c != 0x7F && !c1) continue;
    r.add(text.substr(start, i - start));
    // Skips the second byte of the pair too; otherwise it would open the next run as a stray byte.
    if (c1) ++i;
    start = i + 1;
  }
  r.add(text.substr(start));
}

}  // namespace

void Handler::vt(const action::enquiry&) {
  if (!effects.enquiry) return;
  const std::string_view answer = effects.enquiry(*this);
  // An answerback is sent whole or not at all.
  if (answer.empty() || answer.size() > 255) return;
  // 255 bytes at most plus the NUL fill this exactly.
  char buf[256];
  std::memcpy(buf, answer.data(), answer.size());
  buf[answer.size()] = 0;
  write_reply(buf, answer.size());
}

void Handler::vt(const action::device_attributes& a) {
  if (!effects.deviceAttributes) return;
  const DeviceAttributes da = effects.deviceAttributes(*this);
  ReplyBuffer r;
  switch (a.kind) {
    case action::DeviceAttributesKind::primary: {
      r.add("\x1b[?");
      r.add_number(da.conformance_level);
      // The count comes from the callback, so it is capped before it indexes `features`.
      const size_t n = std::min<size_t>(da.feature_count, DeviceAttributes::max_features);
      for (size_t i = 0; i < n; ++i) {
        r.add(';');
        r.add_number(da.features[i]);
      }
      r.add('c');
      break;
    }
    case action::DeviceAttributesKind::secondary:
      r.add("\x1b[>");
      r.add_number(da.device_type);
      r.add(';');
      r.add_number(da.firmware_version);
      r.add(';');
      r.add_number(da.rom_cartridge);
      r.add('c');
      break;
    case action::DeviceAttributesKind::tertiary:
      r.add("\x1bP!|");
      // Eight digits, zero-padded: 0x1A is sent as 0000001A.
      r.add_hex(da.unit_id, 8);
      r.add("\x1b\\");
      break;
  }
  r.send(*this);
}

void Handler::vt(const action::device_status& a) {
  using R = action::DeviceStatusRequest;
  switch (a.request) {
    case R::operating_status: return write_reply("\x1b[0n", 4);
    case R::cursor_position:
    case R::dec_cursor_position: {
      const Terminal& t = *terminal;
      uint16_t x = t.screen().cursor.x, y = t.screen().cursor.y;
      // In origin mode positions count from the scrolling region's corner: row 7 with the region's
      // top at 5 becomes 2, reported as 3. A cursor above or left of the region reports 1 instead
      // of wrapping around.
      if (t.mode(modes::Mode::origin)) {
        x = x > t.region.left ? static_cast<uint16_t>(x - t.region.left) : 0;
        y = y > t.region.top ? static_cast<uint16_t>(y - t.region.top) : 0;
      }
      ReplyBuffer r;
      r.add(a.request == R::cursor_position ? "\x1b[" : "\x1b[?");
      r.add_number(y + 1u);
      r.add(';');
      r.add_number(x + 1u);
      // The DEC form carries a page number as well, always 1.
      r.add(a.request == R::cursor_position ? "R" : ";1R");
      return r.send(*this);
    }
    case R::color_scheme: {
      if (!effects.colorScheme) return;
      const std::optional<uint32_t> scheme = effects.colorScheme(*this);
      if (!scheme) return;
      // Both replies are 9 bytes long; any scheme other than 1 is reported as 2.
      return write_reply(*scheme == 1 ? "\x1b[?997;1n" : "\x1b[?997;2n", 9);
    }
    case R::visibility: return sendVisibilityReport();
  }
}

void Handler::vt(const action::xtversion&) {
  std::string_view name = effects.xtversion ? effects.xtversion(*this) : std::string_view{};
  if (name.empty()) name = default_version_name;
  constexpr size_t room = 288;
  // The 7 bytes are the four-byte opening, the two-byte terminator and the NUL. A name over 281
  // bytes gets no reply rather than a cut one.
  if (name.size() > room - 7) return;
  ReplyBuffer r;
  r.add("\x1bP>|");
  r.add(name);
  r.add("\x1b\\");
  r.send(*this);
}

void Handler::vt(const action::size_report& a) {
  using K = size_report::Kind;
  if (a.kind == K::title) {
    if (!title_report_allowed) return;
    ReplyBuffer r;
    r.add("\x1b]l");
    // The title is stored text, so it goes through the filter; an ESC inside it would otherwise
    // end the string early.
    reports_add_printable(r, terminal->title_text);
    r.add("\x1b\\");
    return r.send(*this);
  }
  switch (a.kind) {
    case K::text_area_pixels: return write_size_report(size_report::Encoding::text_area_pixels);
    case K::cell_pixels: return write_size_report(size_report::Encoding::cell_pixels);
    case K::text_area_chars: return write_size_report(size_report::Encoding::text_area_chars);
    case K::screen_chars: return write_size_report(size_report::Encoding::screen_chars);
    // Answered above; listed so that the switch names each kind.
    case K::title: return;
  }
}

void Handler::write_size_report(size_report::Encoding encoding) {
  if (!effects.sizeQuery) return;
  const std::optional<ReportSize> size = effects.sizeQuery(*this);
  if (!size) return;
  // The encoder is given `max_length`, which leaves the last byte for the NUL.
  char buf[size_report::max_length + 1];
  const size_t n = size_report::encode(buf, size_report::max_length, encoding, *size);
  if (n == 0) {
    if (stream_log::enabled()) {
      stream_log::write(stream_log::Level::warn, "stream_terminal", "error encoding size report err=NoSpaceLeft");
    }
    return;
  }
  buf[n] = 0;
  write_reply(buf, n);
}

void Handler::vt(const action::kitty_keyboard_query&) {
  ReplyBuffer r;
  r.add("\x1b[?");
  r.add_number(terminal->screen().kitty_keyboard.current());
  r.add('u');
  r.send(*this);
}

// The ceiling on `checksum_credit`: two full screens of cells, or the minimum if that is larger.
// An 80 by 24 screen gives 3840. It follows the current size, so a resize changes it.
uint64_t Handler::checksum_burst() const {
  const Screen& s = terminal->screen();
  return std::max<uint64_t>(checksum_min_burst, uint64_t{2} * s.rows() * s.cols());
}

// Earns checksum credit for `bytes` of input, `checksum_cells_per_byte` cells for each, up to the
// burst. vt(checksum_rect) spends it, which ties the cells a program can have summed to the amount
// it writes.
void Handler::fed(size_t bytes) {
  const uint64_t burst = checksum_burst();
  if (checksum_credit >= burst) return;
  // Comparing by division first keeps the multiplication from overflowing for a huge `bytes`.
  checksum_credit = bytes >= burst / checksum_cells_per_byte ? burst
                                                             : std::min(burst, checksum_credit + bytes * checksum_cells_per_byte);
}

void Handler::vt(const action::checksum_rect& a) {
  if (!checksum_report_allowed) return;
  const Terminal& t = *terminal;
  const Screen& s = t.screen();
  // Parameters that were not sent read as 0, which below means the default edge.
  auto param = [&](size_t i) -> uint32_t { return i < a.count ? a.params[i] : 0; };
  const uint32_t id = param(0), top = param(2), left = param(3), bottom = param(4), right = param(5);
  const uint8_t ext = t.flags.checksum_extension;
  const uint32_t rows = s.rows(), cols = s.cols();

  uint32_t sum = 0;
  if (rows != 0 && cols != 0) {
    const bool origin = t.mode(modes::Mode::origin);
    const uint32_t oy = origin ? t.region.top : 0, ox = origin ? t.region.left : 0;
    // Edges are 1-based and inclusive. With origin mode on and the region's top at 5, a `top` of 2
    // gives row 7.
    const uint32_t first = std::min(oy + std::max<uint32_t>(top, 1), rows);
    const uint32_t last = std::min<uint32_t>(oy + (bottom != 0 ? bottom : rows), 65535);
    const uint32_t left1 = std::min(ox + std::max<uint32_t>(left, 1), cols);
    const uint32_t right1 = std::min<uint32_t>(ox + (right != 0 ? right : cols), 65535);
    const uint32_t y_end = std::min(last, rows), x_end = std::min(right1, cols);
    // `first` and `left1` are already clamped to the screen, so once the order test passes neither
    // subtraction can go below zero. The product is taken in 64 bits.
    const uint64_t area = last >= first && right1 >= left1 ? uint64_t{y_end - first + 1} * (x_end - left1 + 1) : 0;
    // Capped again because the screen may have shrunk since the credit was earned.
    const uint64_t credit = std::min(checksum_credit, checksum_burst());
    // All or nothing: a rectangle beyond the credit is not read in part. The sum stays 0 and the
    // reply is still sent, so the program is not left waiting.
    if (area > credit) {
      if (stream_log::enabled()) {
        stream_log::write(stream_log::Level::warn, "stream_terminal",
                          "rectangle checksums beyond what the output allows, answering as empty");
      }
    } else if (area != 0) {
      // The whole area is charged, including cells that the checksum leaves out.
      checksum_credit = credit - area;
      std::optional<PageList::Pin> pin = s.pages.pin(point::Point::active(0, first - 1));
      // The page is fetched anew for each row, since moving down may cross into another page; the
      // loop ends early if there is no row below.
      for (uint32_t y = first - 1; y < y_end && pin; ++y, pin = pin->down(1)) {
        const page::Page& p = pin->page();
        const page::Cell* cells = p.get_cells(pin->row());
        for (uint32_t x = left1 - 1; x < x_end; ++x) {
          if (std::optional<uint32_t> v = reports_checksum_cell(p, cells[x], ext)) sum += *v;
        }
      }
    }
  }
  sum &= 0xFFFF;
  // By default the sum is negated in 16 bits: a lone `A` (0x41) is sent as FFBF. The mask turns
  // the 0x10000 of an empty sum back into 0.
  const uint32_t value = (ext & 1) != 0 ? sum : (0x10000 - sum) & 0xFFFF;

  ReplyBuffer r;
  r.add("\x1bP");
  r.add_number(id);
  r.add("!~");
  r.add_hex(value, 4);
  r.add("\x1b\\");
  r.send(*this);
}

}  // namespace terminal::stream_terminal
