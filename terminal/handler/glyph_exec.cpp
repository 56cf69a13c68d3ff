/*
 * Carries out glyph-protocol requests on the terminal's glossary and answers them. `run` parses
 * the text and picks a handler by verb; a register request goes through option checks, base64
 * decoding and outline reading before the glossary is touched. Replies are built in a fixed buffer
 * and sent only when complete. Register and clear also mark the screen as changed.
 */
#include "terminal/handler/glyph_exec.h"

#include <cstring>
#include <utility>

#include "terminal/handler/fixed_reply.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/lib/log.h"
#include "terminal/screen/glyph/glyf.h"
#include "terminal/screen/terminal.h"
#include "terminal/stream/osc_encoding.h"

namespace terminal::glyph {
namespace {

namespace rq = glyph_request;
using Fail = Unexpected<RegisterError>;

// The keyword `text` names in `words`, as its index.
template <size_t N>
std::optional<uint8_t> keyword(std::string_view text, const std::string_view (&words)[N]) {
  // A linear search for an exact, case-sensitive match. Callers cast the index to an enum or
  // compare it with 0, so the order of a word list is part of its meaning.
  for (size_t i = 0; i < N; ++i) {
    if (text == words[i]) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

// Only index 0 can be registered. The other two are listed so that they are told apart from
// unknown words, as UnsupportedFormat instead of InvalidOptions.
constexpr std::string_view formats[] = {"glyf", "colrv0", "colrv1"};
// Cast by index to SizeMode, so the words must stay in the order of its enumerators; the two lists
// below are tied to HAlign and VAlign in the same way.
constexpr std::string_view size_modes[] = {"height", "advance", "contain", "cover", "stretch"};
constexpr std::string_view h_aligns[] = {"start", "center", "end"};
constexpr std::string_view v_aligns[] = {"start", "center", "end", "baseline"};

// A metric: absent is `fallback`, anything but a decimal number is invalid.
std::optional<uint32_t> metric(std::string_view params, std::string_view key, uint32_t fallback) {
  // An empty result therefore means a value that was present but unreadable, not a missing key.
  const std::optional<std::string_view> text = rq::param(params, key);
  return text ? rq::parse_u32(*text) : fallback;
}

// The register options in checking order; the format's index on success.
Expected<uint8_t, RegisterError> read_placement(std::string_view params, Placement& out) {
  // Without "fmt" the format is index 0, glyf.
  uint8_t format = 0;
  if (const auto text = rq::param(params, "fmt")) {
    const std::optional<uint8_t> f = keyword(*text, formats);
    if (!f) return Fail(RegisterError::InvalidOptions);
    format = *f;
  }
  // Read first because it is the fallback for the other two: "upm=2048" alone gives an advance
  // width and line height of 2048 as well, and no metrics at all gives 1000 for the three.
  const std::optional<uint32_t> upm = metric(params, "upm", 1000);
  if (!upm) return Fail(RegisterError::InvalidOptions);
  const std::optional<uint32_t> aw = metric(params, "aw", *upm);
  const std::optional<uint32_t> lh = metric(params, "lh", *upm);
  if (!aw || !lh || *upm == 0 || *aw == 0 || *lh == 0) return Fail(RegisterError::InvalidOptions);
  // `out` is filled as the checks go on, so after a later error it holds a partial result that the
  // caller must discard.
  out.units_per_em = *upm;
  out.advance_width = *aw;
  out.line_height = *lh;

  if (const auto text = rq::param(params, "width")) {
    // Comparing the whole text rejects "01" or "12", and leaves a single character whose digit is
    // 1 or 2.
    if (*text != "1" && *text != "2") return Fail(RegisterError::InvalidOptions);
    out.width = static_cast<uint8_t>((*text)[0] - '0');
  }
  if (const auto text = rq::param(params, "size")) {
    const std::optional<uint8_t> s = keyword(*text, size_modes);
    if (!s) return Fail(RegisterError::InvalidOptions);
    out.size = static_cast<SizeMode>(*s);
  }
  if (const auto text = rq::param(params, "align")) {
    // Both halves are required, horizontal first: "center,baseline" is accepted, "center" alone is
    // not. A second comma stays in the vertical half, which then matches no word.
    const size_t comma = text->find(',');
    if (comma == std::string_view::npos) return Fail(RegisterError::InvalidOptions);
    const std::optional<uint8_t> h = keyword(text->substr(0, comma), h_aligns);
    const std::optional<uint8_t> v = keyword(text->substr(comma + 1), v_aligns);
    if (!h || !v) return Fail(RegisterError::InvalidOptions);
    out.h_align = static_cast<HAlign>(*h);
    out.v_align = static_cast<VAlign>(*v);
  }
  if (const auto text = rq::param(params, "pad")) {
    const std::optional<std::array<double, 4>> pad = rq::parse_pad(*text);
    if (!pad) return Fail(RegisterError::InvalidOptions);
    out.pad = *pad;
  }
  return format;
}

RegisterError from_glyf(GlyfError e) {
  switch (e) {
    case GlyfError::MalformedPayload: return RegisterError::MalformedPayload;
    case GlyfError::PayloadTooLarge: return RegisterError::PayloadTooLarge;
    case GlyfError::CompositeUnsupported: return RegisterError::CompositeUnsupported;
    case GlyfError::HintingUnsupported: return RegisterError::HintingUnsupported;
    case GlyfError::OutOfMemory: return RegisterError::OutOfMemory;
  }
  // Reached only by a value outside the enumerators.
  return RegisterError::MalformedPayload;
}

// A reply in a fixed buffer; one that does not fit is not sent.
struct Reply {
  // The extra byte is for the NUL stored by `send`; the writer is given the capacity without it.
  char bytes[max_reply_bytes + 1];
  FixedReplyWriter w{bytes, max_reply_bytes};

  Reply() { add("\x1b_25a1;"); }
  Reply(const Reply&) = delete;  // the writer points into this reply
  Reply& operator=(const Reply&) = delete;
  void add(std::string_view s) { w.add(s); }
  void add_hex(uint32_t v) {
    // Eight digits hold 32 bits. They are filled from the right, lowest first, so no reversal is
    // needed: 0xE0A0 takes the last four places as "e0a0". The loop runs at least once, so zero is
    // written as "0".
    char text[8];
    size_t n = 0;
    do {
      text[sizeof text - ++n] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    add(std::string_view(text + sizeof text - n, n));
  }
  // Null means success and gives ";status=0"; an error gives ";status=1;reason=" and its word.
  void add_status(const RegisterError* error) {
    add(";status=");
    if (!error) return add("0");
    add("1;reason=");
    add(reason(*error));
  }
  void send(stream_terminal::Handler& h) {
    // The terminator goes through the same bound, so it must be added before the overflow test;
    // otherwise a reply could go out without its end.
    add("\x1b\\");
    if (w.overflow) return;
    bytes[w.len] = '\0';
    h.write_reply(bytes, w.len);
  }
};

// Whether a register reply goes out: "0" never, "2" only on failure, anything else always.
bool register_replies(std::string_view params, bool failed) {
  // With no "reply" key the optional is empty and equals neither text, so the reply is sent.
  const std::optional<std::string_view> mode = rq::param(params, "reply");
  if (mode == "0") return false;
  if (mode == "2") return failed;
  return true;
}

// A missing or unreadable code point gets no reply at all, unlike register and clear. An
// unregistered one gets an empty status: "q;cp=e0a0;status=".
void run_query(stream_terminal::Handler& h, std::string_view params) {
  const std::optional<std::string_view> text = rq::param(params, "cp");
  const std::optional<uint32_t> cp = text ? rq::parse_code_point(*text) : std::nullopt;
  if (!cp) return;
  Reply reply;
  reply.add("q;cp=");
  reply.add_hex(*cp);
  reply.add(";status=");
  if (h.terminal->glyphs.find(*cp)) reply.add("glossary");
  reply.send(h);
}

// Without "cp" the whole glossary is emptied; with one, only that glyph goes. An unreadable "cp"
// is an error and must not fall into the first case, which would clear everything.
void run_clear(stream_terminal::Handler& h, std::string_view params) {
  Glossary& glossary = h.terminal->glyphs;
  std::optional<RegisterError> error;
  if (const std::optional<std::string_view> text = rq::param(params, "cp"); !text) {
    glossary.clear_and_free();
  } else if (const std::optional<uint32_t> cp = rq::parse_code_point(*text); !cp) {
    error = RegisterError::MalformedPayload;
  } else if (!in_private_use(*cp)) {
    error = RegisterError::OutOfNamespace;
  } else {
    // No error is set here, so the reply is status 0 whatever `remove` finds.
    glossary.remove(*cp);
  }
  h.terminal->flags.screen_changed = true;
  Reply reply;
  reply.add("c");
  reply.add_status(error ? &*error : nullptr);
  reply.send(h);
}

void run_register(stream_terminal::Handler& h, const rq::Request& request) {
  Expected<uint32_t, RegisterError> done = register_fallible(h.terminal->glyphs, lib::c_allocator(), request);
  h.terminal->flags.screen_changed = true;
  // Tested after the registration has run: "reply=0" silences the answer, not the work.
  if (!register_replies(request.params, !done)) return;
  uint32_t cp = 0;
  if (done) {
    cp = *done;
  } else if (const auto text = rq::param(request.params, "cp")) {
    // On failure the result holds no code point, so it is read again from the request; if it is
    // missing or unreadable the reply says "cp=0".
    cp = rq::parse_code_point(*text).value_or(0);
  }
  Reply reply;
  reply.add("r;cp=");
  reply.add_hex(cp);
  reply.add_status(done ? nullptr : &done.error());
  reply.send(h);
}

}  // namespace

// Three errors share one word, so a client cannot tell a bad option or an unsupported format from
// a bad payload.
std::string_view reason(RegisterError error) {
  switch (error) {
    case RegisterError::MalformedPayload:
    case RegisterError::InvalidOptions:
    case RegisterError::UnsupportedFormat: return "malformed_payload";
    case RegisterError::PayloadTooLarge: return "payload_too_large";
    case RegisterError::CompositeUnsupported: return "composite_unsupported";
    case RegisterError::HintingUnsupported: return "hinting_unsupported";
    case RegisterError::OutOfNamespace: return "out_of_namespace";
    case RegisterError::OutOfMemory: return "out_of_memory";
  }
  return "malformed_payload";
}

// The upper two ranges stop at FFFD because the last two code points of a plane are noncharacters.
bool in_private_use(uint32_t cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) || (cp >= 0x100000 && cp <= 0x10FFFD);
}

Expected<uint32_t, RegisterError> register_fallible(Glossary& glossary, lib::Allocator alloc,
                                                    const rq::Request& request) {
  const std::optional<std::string_view> cp_text = rq::param(request.params, "cp");
  const std::optional<uint32_t> cp = cp_text ? rq::parse_code_point(*cp_text) : std::nullopt;
  if (!cp) return Fail(RegisterError::MalformedPayload);
  Placement placement;
  const Expected<uint8_t, RegisterError> format = read_placement(request.params, placement);
  if (!format) return Fail(format.error());
  if (*format != 0) return Fail(RegisterError::UnsupportedFormat);

  const std::string_view payload = request.payload;
  if (payload.size() % 4 != 0) return Fail(RegisterError::MalformedPayload);
  // Four characters carry three bytes, less one for each '=' among the last two. At the limit,
  // 87,384 characters give 65,538, and two '=' bring that to exactly 65,536; without the
  // subtraction this payload would be refused as too large. An empty payload skips the loop and
  // counts as 0.
  size_t decoded = payload.size() / 4 * 3;
  for (size_t i = payload.size() >= 2 ? payload.size() - 2 : 0; i < payload.size(); ++i) decoded -= payload[i] == '=';
  if (decoded > max_payload_bytes) return Fail(RegisterError::PayloadTooLarge);
  // Nothing is allocated before the payload is known to be within its bound.
  uint8_t record[max_payload_bytes];
  // Must precede decoding, which writes into the fixed buffer.
  if (osc::encoding::base64_max_length(payload) > sizeof record) return Fail(RegisterError::MalformedPayload);
  const std::optional<size_t> length = osc::encoding::base64_decode_exact(payload, record);
  if (!length) return Fail(RegisterError::MalformedPayload);

  Expected<Outline, GlyfError> outline = read_glyf(std::span<const uint8_t>(record, *length), alloc);
  if (!outline) return Fail(from_glyf(outline.error()));
  // Checked late on purpose of order: a broken outline for U+0041 reports the outline's error, and
  // only a readable one reports the namespace.
  if (!in_private_use(*cp)) return Fail(RegisterError::OutOfNamespace);
  // The only change to the glossary, placed after the other checks so that their failures leave it
  // alone. The outline is moved in and must not be used afterwards.
  if (!glossary.insert(*cp, Entry{std::move(*outline), placement})) return Fail(RegisterError::OutOfMemory);
  return *cp;
}

void run(stream_terminal::Handler& h, std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::optional<rq::Request> request = rq::parse(text);
  // An unparsable request is only logged; the sender gets no reply.
  if (!request) {
    lib::log::write_with(lib::log::Level::warn, "terminal_apc", "glyph protocol error: error.",
                         error_name(Error::InvalidFormat));
    return;
  }
  switch (request->verb) {
    case rq::Verb::support: {
      Reply reply;
      // Names the one format that register_fallible accepts, so the two must change together.
      reply.add("s;fmt=glyf");
      reply.send(h);
      return;
    }
    case rq::Verb::query: return run_query(h, request->params);
    case rq::Verb::register_glyph: return run_register(h, *request);
    case rq::Verb::clear: return run_clear(h, request->params);
  }
}

}  // namespace terminal::glyph
