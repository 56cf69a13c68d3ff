// DCS strings: XTGETTCAP answers capability names from the capability table, DECRQSS answers
// with the sequence that would set a setting to its current value.
#include <string>

#include "terminal/handler/dcs.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/handler/stream_terminal_reply.h"
#include "terminal/screen/terminal.h"
#include "terminal/stream/stream_log.h"

namespace terminal::stream_terminal {
namespace {

void dcs_log(const char* message, std::string_view detail) {
  if (!stream_log::enabled()) return;
  stream_log::write(stream_log::Level::warn, "terminal_dcs", std::string(message) + std::string(detail));
}

// The colour part of a DECRQSS SGR body: `base` for palette 0-7, `bright` for 8-15, `extended`
// (38 or 48) otherwise.
void dcs_sgr_color(ReplyBuffer& r, const style::Color& c, char base, const char* bright, const char* extended) {
  // Palette index 3 as foreground gives ";33", index 12 gives ";94" (12 - 8 = 4 after the bright
  // prefix) and index 200 gives ";38:5:200". An unset colour adds nothing.
  switch (c.tag) {
    case style::ColorTag::none: return;
    case style::ColorTag::palette: {
      const uint8_t i = c.index();
      if (i < 8) {
        r.add(';');
        r.add(base);
        r.add_number(i);
      } else if (i < 16) {
        r.add(';');
        r.add(bright);
        r.add_number(i - 8u);
      } else {
        r.add(';');
        r.add(extended);
        r.add(":5:");
        r.add_number(i);
      }
      return;
    }
    case style::ColorTag::rgb:
      r.add(';');
      r.add(extended);
      // The empty field between the two colons is the colour space of the colon form, so pure red
      // as foreground becomes ";38:2::255:0:0".
      r.add(":2::");
      r.add_number(c.r());
      r.add(':');
      r.add_number(c.g());
      r.add(':');
      r.add_number(c.b());
      return;
  }
}

void dcs_sgr_body(ReplyBuffer& r, const style::Style& s) {
  namespace f = style::flag;
  // The body opens with a reset, so replaying it gives this style whatever was set before: bold
  // italic text in palette colour 1 is "0;1;3;31m", and a default style is "0m".
  r.add('0');
  if (s.has(f::bold)) r.add(";1");
  if (s.has(f::faint)) r.add(";2");
  if (s.has(f::italic)) r.add(";3");
  const style::Underline u = s.underline();
  if (u == style::Underline::single) {
    r.add(";4");
  } else if (u != style::Underline::none) {
    r.add(";4:");
    // The enumerator's number goes out as the subparameter, so the numbering of `style::Underline`
    // is part of the reply.
    r.add_number(static_cast<uint8_t>(u));
  }
  if (s.has(f::overline)) r.add(";53");
  if (s.has(f::blink)) r.add(";5");
  if (s.has(f::inverse)) r.add(";7");
  if (s.has(f::invisible)) r.add(";8");
  if (s.has(f::strikethrough)) r.add(";9");
  dcs_sgr_color(r, s.fg_color, '3', "9", "38");
  dcs_sgr_color(r, s.bg_color, '4', "10", "48");
  r.add('m');
}

}  // namespace

void Handler::vt(const action::dcs_hook& a) {
  // Starting from `ignore` means that each early return below, a failed reserve included, leaves
  // the string's remaining bytes dropped by `dcs_put` and unanswered by `dcs_unhook`.
  dcs.kind = dcs::Kind::ignore;
  dcs.xtgettcap.release();
  dcs.decrqss_count = 0;
  const Parser::Sequence& s = a.sequence;
  if (s.intermediates.size() == 1 && s.final == 'q') {
    if (s.intermediates[0] == '+') {
      if (!dcs.xtgettcap.reserve(dcs::xtgettcap_initial_capacity)) {
        return dcs_log("error initializing DCS hook, will ignore hook err=", "OutOfMemory");
      }
      dcs.kind = dcs::Kind::xtgettcap;
      return;
    }
    if (s.intermediates[0] == '$') {
      dcs.kind = dcs::Kind::decrqss;
      return;
    }
  }
  if (stream_log::enabled()) {
    std::string text(s.intermediates.begin(), s.intermediates.end());
    for (size_t i = 0; i < s.params.size(); ++i) text += (i ? ";" : "") + std::to_string(s.params[i]);
    text += static_cast<char>(s.final);
    dcs_log("unknown DCS hook: ", text);
  }
}

void Handler::vt(const action::dcs_put& a) {
  bool ok = true;
  switch (dcs.kind) {
    case dcs::Kind::inactive:
    case dcs::Kind::ignore: return;
    case dcs::Kind::decrqss:
      // The longest setting answered is " q", two bytes. A third byte turns the whole request to
      // `ignore`, so it gets no reply at all, not even the "0" form.
      ok = dcs.decrqss_count < 2;
      if (ok) dcs.decrqss[dcs.decrqss_count++] = a.byte;
      break;
    case dcs::Kind::xtgettcap:
      // The limit is tested before the push, so the buffer never grows past `dcs_max_bytes`. A
      // push that fails takes the same way out.
      ok = dcs.xtgettcap.size() < dcs_max_bytes && dcs.xtgettcap.push(a.byte);
      break;
  }
  if (ok) return;
  // An oversized request is dropped whole: the rest of the string is ignored.
  dcs_log("error putting byte into DCS handler err=", "OutOfMemory");
  dcs.xtgettcap.release();
  dcs.kind = dcs::Kind::ignore;
}

void Handler::vt(const action::dcs_unhook&) {
  const dcs::Kind kind = dcs.kind;
  // The state goes back to inactive before any reply is sent; kind, request and count live on as
  // locals for the rest of the call.
  dcs.kind = dcs::Kind::inactive;
  ByteBuffer request = std::move(dcs.xtgettcap);
  const uint8_t count = dcs.decrqss_count;
  dcs.decrqss_count = 0;

  if (kind == dcs::Kind::xtgettcap && effects.writePty) {
    uint8_t* data = request.data();
    const size_t len = request.size();
    for (size_t i = 0; i < len; ++i) {
      // Names arrive as hex digits, and folding them to upper case lets "544e" match "544E".
      if (data[i] >= 'a' && data[i] <= 'z') data[i] = static_cast<uint8_t>(data[i] - 'a' + 'A');
    }
    std::string_view rest(reinterpret_cast<const char*>(data), len);
    // Each name gets a reply of its own: "544E;436F" takes two passes. A trailing ';' adds none,
    // since nothing is left after it.
    while (!rest.empty()) {
      const size_t semi = rest.find(';');
      const std::string_view name = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      if (name == "544E") {
        // TN: the terminal's name, when the embedder gave one.
        if (terminal_name.empty() || terminal_name.size() > max_terminal_name) continue;
        ReplyBuffer r;
        r.add("\x1bP1+r544E=");
        for (char c : terminal_name) r.add_hex(static_cast<uint8_t>(c), 2);
        r.add("\x1b\\");
        r.send(*this);
        continue;
      }
      char reply[dcs::capability_reply_room];
      if (const size_t n = dcs::capability_reply(name, reply); n != 0) {
        // `write_reply` needs a NUL just past the counted bytes, so a capability reply must leave
        // one byte of its room free.
        reply[n] = 0;
        write_reply(reply, n);
      }
    }
    return;
  }
  if (kind != dcs::Kind::decrqss) return;

  const std::string_view asked(reinterpret_cast<const char*>(dcs.decrqss), count);
  const Terminal& t = *terminal;
  ReplyBuffer body;
  if (asked == "m") {
    dcs_sgr_body(body, t.screen().cursor.style);
  } else if (asked == "r") {
    // The region counts from 0 and the reply from 1: rows 0 to 23 are reported as "1;24r".
    body.add_number(t.region.top + 1u);
    body.add(';');
    body.add_number(t.region.bottom + 1u);
    body.add('r');
  } else if (asked == "s") {
    // With the mode off the body stays empty, and the request is answered as one that is not
    // valid.
    if (t.mode(modes::Mode::left_right_margin)) {
      body.add_number(t.region.left + 1u);
      body.add(';');
      body.add_number(t.region.right + 1u);
      body.add('s');
    }
  } else if (asked == " q") {
    uint8_t digit = 1;
    switch (t.screen().cursor.shape) {
      case CursorShape::bar: digit = 5; break;
      case CursorShape::underline: digit = 3; break;
      case CursorShape::block:
      case CursorShape::block_hollow: digit = 1; break;
    }
    // Odd digits blink and the next even one is steady: a blinking bar is 5, a steady bar 6.
    if (!t.mode(modes::Mode::blinking_cursor)) ++digit;
    body.add(static_cast<char>('0' + digit));
    body.add(" q");
  }
  ReplyBuffer r;
  r.add("\x1bP");
  // An empty body means the setting was not recognised and gives '0'; a full reply looks like ESC
  // P 1$r1;24r ESC \.
  r.add(body.size() != 0 ? '1' : '0');
  r.add("$r");
  r.add(body.view());
  r.add("\x1b\\");
  // A reply that ran out of memory is dropped whole, so the program never gets a cut sequence.
  if (body.failed() || r.failed()) return report_error("dcs_unhook", Error::OutOfMemory);
  r.send(*this);
}

}  // namespace terminal::stream_terminal
