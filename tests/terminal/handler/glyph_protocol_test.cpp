// The glyph protocol through the stream and the handler: the request grammar, support, query,
// register (the order of its checks and the reasons it gives), clear, the reply modes, the
// 1,024-glyph glossary, the full-redraw flag, and what empties the glossary (a full reset,
// option 24 of the C interface).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dededoz/dededoz.h"
#include "terminal/c/terminal.h"
#include "terminal/handler/glyph_exec.h"
#include "terminal/lib/log.h"
#include "terminal/stream/glyph_request.h"
#include "tests/terminal/glyph_fixture.h"
#include "tests/terminal/handler_fixture.h"

namespace {

namespace rq = terminal::glyph_request;
using terminal_test::glyph_apc;
using terminal_test::glyph_register;
using terminal_test::square_glyf;
using terminal_test::Vt;

// Frames a body as the terminal sends it: an APC string that opens with the protocol's number 25a1
// and ends with ST.
std::string glyph_reply(std::string_view body) { return "\x1b_25a1;" + std::string(body) + "\x1b\\"; }

// Grammar ----------------------------------------------------------------------------------

TEST(GlyphRequest, VerbsAndTheirParts) {
  // The parsed request is flattened into one string, so a single comparison covers all three
  // parts. For a register the last ";" starts the payload: "r;a;b;c" has the parameters "a;b" and
  // the payload "c".
  struct Case {
    std::string_view text;
    std::string parsed;  // "verb|params|payload", or "none"
  } const cases[] = {
      {"s", "0||"},
      {"s;anything at all", "0|anything at all|"},
      {"q", "1||"},
      {"q;cp=e000", "1|cp=e000|"},
      {"c", "3||"},
      {"c;", "3||"},
      {"r;cp=e000;AAAA", "2|cp=e000|AAAA"},
      {"r;;", "2||"},
      {"r;a;b;c", "2|a;b|c"},
      {"r", "none"},             // one byte reads as "r;": no ";" before a payload
      {"r;cp=e000", "none"},     // the verb's own ";" is not enough
      {"", "none"},
      {"x", "none"},
      {"S;", "none"},            // verbs are lowercase
      {"sx", "none"},
      {"qq;cp=e000", "none"},
  };
  for (const Case& c : cases) {
    const std::optional<rq::Request> r = rq::parse(c.text);
    // The cast ties the expected strings to the order of the verb enumeration: 0 support, 1 query,
    // 2 register, 3 clear. Reordering it breaks these cases even if parsing still works.
    const std::string got = r ? std::to_string(static_cast<int>(r->verb)) + "|" + std::string(r->params) + "|" +
                                    std::string(r->payload)
                              : "none";
    EXPECT_EQ(got, c.parsed) << c.text;
  }
}

TEST(GlyphRequest, Parameters) {
  // A missing key and an empty value are different results: "cp=" gives an empty string, while
  // "cp" without "=" gives nullopt.
  struct Case {
    std::string_view params;
    std::string_view key;
    std::optional<std::string_view> value;
  } const cases[] = {
      {"cp=e000", "cp", "e000"},
      {"cp=e000;cp=e001", "cp", "e001"},      // the last one counts
      {"cp=e000;cp=zz", "cp", "zz"},          // even when it is not a number
      {"CP=e000", "cp", std::nullopt},        // keys are case-sensitive
      {"cpx=e000;xcp=1", "cp", std::nullopt}, // the "=" must follow the key exactly
      {"cp==5", "cp", "=5"},                  // only the first "=" separates
      {"cp=", "cp", ""},
      {"cp", "cp", std::nullopt},
      {";;cp=1;;", "cp", "1"},
      {"", "cp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rq::param(c.params, c.key), c.value) << c.params;
}

TEST(GlyphRequest, Numbers) {
  // Every text goes through both parsers, as a hexadecimal code point and as a decimal number:
  // "0001000" is 0x1000 for one and 1000 for the other. Code points are accepted up to 0x1FFFFF,
  // beyond the Unicode maximum, and decimals up to 4294967295. A single "_" may stand between
  // digits, but not at either end or doubled.
  struct Int {
    std::string_view text;
    std::optional<uint32_t> cp, u32;
  } const ints[] = {
      {"e000", 0xE000, std::nullopt},
      {"E000", 0xE000, std::nullopt},
      {"+10_fffd", 0x10FFFD, std::nullopt},
      {"1fffff", 0x1FFFFF, std::nullopt},
      {"200000", std::nullopt, 200000},
      {"0001000", 0x1000, 1000},
      {"4294967295", std::nullopt, 4294967295u},
      {"4294967296", std::nullopt, std::nullopt},
      {"1_000", 0x1000, 1000},
      {"1__0", 0x10, 10},
      {"_1", std::nullopt, std::nullopt},
      {"1_", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"zz", std::nullopt, std::nullopt},
      {"0x41", std::nullopt, std::nullopt},
  };
  for (const Int& c : ints) {
    EXPECT_EQ(rq::parse_code_point(c.text), c.cp) << c.text;
    EXPECT_EQ(rq::parse_u32(c.text), c.u32) << c.text;
  }
  // Values from 0 to 1 are accepted, both ends included. Digits after the fifteenth decimal are
  // cut, not rounded, before the range is judged, which is why 1.0000000000000009 counts as 1.
  // They must still be digits: the "x" after sixteen decimals refuses the whole text.
  struct Fraction {
    std::string_view text;
    std::optional<double> value;
  } const fractions[] = {
      {"0", 0.0},          {"1", 1.0},         {".5", 0.5},    {"0.", 0.0},     {"+0.25", 0.25},
      {"-0", 0.0},         {"-0.0", 0.0},      {"1.0", 1.0},   {"0001", 1.0},   {"1.0000000000000009", 1.0},
      {"0.1234567890123459999", 0.123456789012345},
      {"1.01", std::nullopt}, {"-0.5", std::nullopt}, {"2", std::nullopt},        {".", std::nullopt},
      {"", std::nullopt},     {"1e-1", std::nullopt}, {"0.5x", std::nullopt},     {"0.1234567890123456x", std::nullopt},
      {"0,5", std::nullopt},  {"99999999999999999999999", std::nullopt},
  };
  // Doubles are compared exactly. Negative zero equals 0.0 in this comparison, so "-0" passes
  // whichever sign the parser returns.
  for (const Fraction& c : fractions) EXPECT_EQ(rq::parse_fraction(c.text), c.value) << c.text;
  using Pad = std::array<double, 4>;
  EXPECT_EQ(rq::parse_pad("0.1,0.2,0.3,0.4"), (Pad{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(rq::parse_pad("0.5,0,0.5,0"), Pad{});  // top and bottom meet: no padding at all
  // The second and fourth values are opposite edges as well: 0.7 + 0.3 reaches 1, so all four are
  // dropped, the harmless 0.2 included.
  EXPECT_EQ(rq::parse_pad("0,0.7,0.2,0.3"), Pad{});
  // Here the opposite pairs add up to 0.4 + 0.5 = 0.9 and 0.9 + 0 = 0.9, both below 1, so the
  // padding is kept as given.
  EXPECT_EQ(rq::parse_pad("0.4,0.9,0.5,0"), (Pad{0.4, 0.9, 0.5, 0}));
  // Malformed text gives nullopt, not the zero padding of edges that meet. A register relies on
  // the difference: the first is refused, the second is a valid option.
  for (std::string_view bad : {"0,0,0", "0,0,0,0,0", "0,0,0,", ",0,0,0", "0;0;0;0", "0,0,0,2"}) {
    EXPECT_EQ(rq::parse_pad(bad), std::nullopt) << bad;
  }
}

// Requests and replies ----------------------------------------------------------------------

// One terminal, requests in turn: each with the replies it must produce (the glossary carries
// over from one to the next).
TEST(GlyphProtocol, RequestsAndReplies) {
  // The order of the cases matters, since later queries depend on earlier registers and clears. A
  // new case must leave e000 and e001 as the following ones expect them.
  Vt vt;
  const std::string square = square_glyf();
  const std::string square64 = terminal_test::glyph_b64(square);
  // In the glyf format a contour count of -1 marks a composite glyph, so the count alone is enough
  // to get the refusal and the record needs no body.
  const std::string composite = terminal_test::glyf_record(-1, {}, "");
  const std::string hinted = terminal_test::glyf_record(1, {0}, {char(0x31)}, 4);
  // Empty replies mean that the terminal must stay silent, which differs from an answer with
  // status=1. Clearing a code point that holds no glyph, such as e0ff, still succeeds.
  struct Case {
    std::string input;
    std::string replies;
  } const cases[] = {
      {glyph_apc("s"), glyph_reply("s;fmt=glyf")},
      {glyph_apc("s;fmt=colrv1"), glyph_reply("s;fmt=glyf")},
      {glyph_apc("q;cp=e000"), glyph_reply("q;cp=e000;status=")},
      {glyph_register("cp=e000", square), glyph_reply("r;cp=e000;status=0")},
      {glyph_apc("q;cp=e000"), glyph_reply("q;cp=e000;status=glossary")},
      {glyph_apc("q;cp=+E_000"), glyph_reply("q;cp=e000;status=glossary")},
      // A query needs no Private Use code point, only a number.
      {glyph_apc("q;cp=41"), glyph_reply("q;cp=41;status=")},
      {glyph_apc("q;cp=zz"), ""},
      {glyph_apc("q"), ""},
      {glyph_register("cp=41", square), glyph_reply("r;cp=41;status=1;reason=out_of_namespace")},
      // The payload is read before the code point's range is checked.
      {glyph_apc("r;cp=41;AAAA"), glyph_reply("r;cp=41;status=1;reason=malformed_payload")},
      {glyph_register("cp=e001;fmt=colrv1", square), glyph_reply("r;cp=e001;status=1;reason=malformed_payload")},
      {glyph_register("cp=e001;fmt=colrv0", square), glyph_reply("r;cp=e001;status=1;reason=malformed_payload")},
      {glyph_register("cp=e001;fmt=ttf", square), glyph_reply("r;cp=e001;status=1;reason=malformed_payload")},
      // 4n + 2 characters: refused before decoding.
      {glyph_apc("r;cp=e001;" + square64 + "QQ"), glyph_reply("r;cp=e001;status=1;reason=malformed_payload")},
      {glyph_apc("r;cp=e001;" + square64.substr(0, square64.size() - 4) + "!!!!"),
       glyph_reply("r;cp=e001;status=1;reason=malformed_payload")},
      {glyph_register("", square), glyph_reply("r;cp=0;status=1;reason=malformed_payload")},
      {glyph_register("cp=zz", square), glyph_reply("r;cp=0;status=1;reason=malformed_payload")},
      {glyph_register("cp=200000", square), glyph_reply("r;cp=0;status=1;reason=malformed_payload")},
      {glyph_register("cp=e001", composite), glyph_reply("r;cp=e001;status=1;reason=composite_unsupported")},
      {glyph_register("cp=e001", hinted), glyph_reply("r;cp=e001;status=1;reason=hinting_unsupported")},
      {glyph_register("cp=e001", terminal_test::points_glyf(5462)),
       glyph_reply("r;cp=e001;status=1;reason=payload_too_large")},
      {glyph_register("cp=e001", std::string(65'537, '\0')), glyph_reply("r;cp=e001;status=1;reason=payload_too_large")},
      // Exactly 65,536 decoded bytes are within the bound (and this record is a valid square).
      {glyph_register("cp=e001", square + std::string(65'536 - square.size(), '\0')),
       glyph_reply("r;cp=e001;status=0")},
      {glyph_register("cp=f0000", square), glyph_reply("r;cp=f0000;status=0")},
      {glyph_register("cp=10fffd", square), glyph_reply("r;cp=10fffd;status=0")},
      {glyph_register("cp=fffff", square), glyph_reply("r;cp=fffff;status=1;reason=out_of_namespace")},
      {glyph_register("cp=f900", square), glyph_reply("r;cp=f900;status=1;reason=out_of_namespace")},
      {glyph_apc("c;cp=zz"), glyph_reply("c;status=1;reason=malformed_payload")},
      {glyph_apc("c;cp=41"), glyph_reply("c;status=1;reason=out_of_namespace")},
      {glyph_apc("c;cp=e0ff"), glyph_reply("c;status=0")},
      {glyph_apc("c;cp=e000"), glyph_reply("c;status=0")},
      {glyph_apc("q;cp=e000"), glyph_reply("q;cp=e000;status=")},
      {glyph_apc("q;cp=e001"), glyph_reply("q;cp=e001;status=glossary")},
      // Requests that name no verb, or a register without its payload, are dropped unanswered.
      {glyph_apc(""), ""},
      {glyph_apc("x"), ""},
      {glyph_apc("sx"), ""},
      {glyph_apc("r;cp=e002"), ""},
      {glyph_apc("r"), ""},
      // A bare clear empties the glossary.
      {glyph_apc("c"), glyph_reply("c;status=0")},
      {glyph_apc("q;cp=e001"), glyph_reply("q;cp=e001;status=")},
      // However the string ends, even cancelled, the request runs.
      {"\x1b_25a1;s\x9c", glyph_reply("s;fmt=glyf")},
      {"\x1b_25a1;s\x18", glyph_reply("s;fmt=glyf")},
  };
  // Taking the replies empties them before the next request, so an unexpected answer is reported
  // at the case that caused it. The message shows 80 bytes because some inputs carry more than
  // 65,536 bytes in base64.
  for (const Case& c : cases) {
    vt.write(c.input);
    EXPECT_EQ(vt.take_replies(), c.replies) << c.input.substr(0, 80);
  }
  // The bare clear had three glyphs left to remove, e001, f0000 and 10fffd, and the requests after
  // it register nothing.
  EXPECT_EQ(vt.t().glyphs.size(), 0u);
}

TEST(GlyphProtocol, ReplyModes) {
  Vt vt;
  // The "%" is a placeholder for the mode. It comes before the payload, and base64 has no "%", so
  // the first one found is the right one.
  const std::string ok = glyph_register("cp=e000;reply=%", square_glyf());
  const std::string bad = glyph_register("cp=41;reply=%", square_glyf());
  // Just the exact texts "0" and "2" silence anything: "0" both outcomes, "2" successes. Other
  // values, "00" and the empty one included, act like "1" and do not make the register fail.
  struct Case {
    std::string_view mode;
    bool on_success, on_failure;
  } const cases[] = {
      {"0", false, false}, {"1", true, true}, {"2", false, true}, {"3", true, true}, {"00", true, true}, {"", true, true},
  };
  for (const Case& c : cases) {
    // The request is taken by value, so the replacement changes a copy and the placeholder is
    // still there for the next mode.
    auto with_mode = [&](std::string request) { return request.replace(request.find('%'), 1, c.mode); };
    vt.write(with_mode(ok));
    EXPECT_EQ(!vt.take_replies().empty(), c.on_success) << c.mode;
    // Code point 41 lies outside the Private Use areas, so this request fails in every mode while
    // its payload stays valid.
    vt.write(with_mode(bad));
    EXPECT_EQ(!vt.take_replies().empty(), c.on_failure) << c.mode;
  }
  // The last "reply" counts; quiet or not, the glyph was registered.
  vt.write(glyph_register("cp=e001;reply=1;reply=0", square_glyf()));
  EXPECT_EQ(vt.take_replies(), "");
  EXPECT_NE(vt.t().glyphs.find(0xE001), nullptr);
}

TEST(GlyphProtocol, OptionsAreValidatedAndKept) {
  Vt vt;
  const std::string square = square_glyf();
  // Each request carries one bad option with a valid glyph and code point, so the refusal can come
  // from that option alone. Several are near misses: "Height" has the wrong case, and "baseline"
  // and "top" are used on the wrong axis.
  for (std::string_view params : {"upm=0", "aw=0", "lh=0", "upm=x", "aw=-1", "lh=4294967296", "width=3", "width=12",
                                  "width=", "size=fit", "size=Height", "align=center", "align=center,center,center",
                                  "align=baseline,center", "align=center,top", "pad=0,0,0", "pad=0,0,0,1.5", "pad=a"}) {
    vt.write(glyph_register("cp=e000;" + std::string(params), square));
    EXPECT_EQ(vt.take_replies(), glyph_reply("r;cp=e000;status=1;reason=malformed_payload")) << params;
  }
  EXPECT_EQ(vt.t().glyphs.size(), 0u);

  vt.write(glyph_register("cp=e000", square));
  vt.take_replies();
  const terminal::glyph::Entry* plain = vt.t().glyphs.find(0xE000);
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(plain, nullptr);
  const terminal::glyph::Placement& d = plain->placement;
  EXPECT_EQ(d.units_per_em, 1000u);
  EXPECT_EQ(d.advance_width, 1000u);
  EXPECT_EQ(d.line_height, 1000u);
  EXPECT_EQ(d.width, 1);
  EXPECT_EQ(d.size, terminal::glyph::SizeMode::height);
  EXPECT_EQ(d.h_align, terminal::glyph::HAlign::center);
  EXPECT_EQ(d.v_align, terminal::glyph::VAlign::center);
  EXPECT_EQ(d.pad, (std::array<double, 4>{}));

  // The advance width is left out on purpose, to see where its value comes from. The opposite pads
  // add up to 0.1 + 0 and 0.2 + 0.25, both below 1, so they survive. The unknown key "x" is
  // ignored and does not refuse the request.
  vt.write(glyph_register("cp=e000;upm=2048;lh=3000;width=2;size=cover;align=end,baseline;pad=0.1,0.2,0,0.25;x=1",
                          square));
  EXPECT_EQ(vt.take_replies(), glyph_reply("r;cp=e000;status=0"));
  // Looked up anew instead of reusing the earlier pointer, since the register in between replaced
  // the glyph at e000.
  const terminal::glyph::Entry* e = vt.t().glyphs.find(0xE000);
  ASSERT_NE(e, nullptr);
  const terminal::glyph::Placement& p = e->placement;
  EXPECT_EQ(p.units_per_em, 2048u);
  EXPECT_EQ(p.advance_width, 2048u);  // follows the units per em
  EXPECT_EQ(p.line_height, 3000u);
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.size, terminal::glyph::SizeMode::cover);
  EXPECT_EQ(p.h_align, terminal::glyph::HAlign::end);
  EXPECT_EQ(p.v_align, terminal::glyph::VAlign::baseline);
  EXPECT_EQ(p.pad, (std::array<double, 4>{0.1, 0.2, 0, 0.25}));
  EXPECT_EQ(e->outline.points().size(), 4u);
}

// A refused register changes nothing: the glyph registered before keeps its outline.
TEST(GlyphProtocol, AFailedRegisterKeepsTheGlossary) {
  Vt vt;
  vt.write(glyph_register("cp=e000", square_glyf()));
  // The three requests fail for different reasons, a malformed payload, a bad option and a glyph
  // that is too large, and all name the code point already registered. An implementation that
  // removed the old glyph before finishing its checks would fail here.
  for (const std::string& bad : {glyph_apc("r;cp=e000;AAAA"), glyph_register("cp=e000;width=9", square_glyf()),
                                 glyph_register("cp=e000", terminal_test::points_glyf(5462))}) {
    vt.write(bad);
    const terminal::glyph::Entry* e = vt.t().glyphs.find(0xE000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->outline.points().size(), 4u);
  }
  EXPECT_EQ(vt.t().glyphs.size(), 1u);
}

TEST(GlyphProtocol, TheGlossaryKeepsTheNewest1024) {
  Vt vt;
  const std::string record = square_glyf();
  // With reply=0 the thousands of registers leave no answers behind. Eight bytes are enough for
  // the text: the largest value, f0400, takes five digits and the terminator.
  auto register_cp = [&](uint32_t cp) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", cp);
    vt.write(glyph_register("reply=0;cp=" + std::string(hex), record));
  };
  // A reference, so the checks below see the glossary as it is after each write and not a copy of
  // it.
  auto& glossary = vt.t().glyphs;
  // Fills e000 to e3ff, exactly the limit, so nothing has been pushed out yet.
  for (uint32_t i = 0; i < 1024; ++i) register_cp(0xE000 + i);
  EXPECT_EQ(glossary.size(), 1024u);
  // Registered again, the first becomes the newest: the 1,025th pushes out the second.
  register_cp(0xE000);
  // The list runs from the oldest to the newest. Registering e000 again moved it from the front to
  // the back without changing the size.
  EXPECT_EQ(glossary.code_points().front(), 0xE001u);
  EXPECT_EQ(glossary.code_points().back(), 0xE000u);
  // Adds e400. The order is now e002 to e3ff, then e000, then e400: e001 was the oldest and made
  // room.
  register_cp(0xE000 + 1024);
  EXPECT_EQ(glossary.size(), 1024u);
  EXPECT_EQ(glossary.find(0xE001), nullptr);
  EXPECT_NE(glossary.find(0xE000), nullptr);
  EXPECT_EQ(glossary.code_points().front(), 0xE002u);
  // Without that, the 1,025th distinct glyph pushes out the first one registered.
  vt.write(glyph_apc("c"));
  // Registers f0000 to f0400, 1,025 different code points, with none repeated to change the order.
  for (uint32_t i = 0; i < 1025; ++i) register_cp(0xF0000 + i);
  EXPECT_EQ(glossary.size(), 1024u);
  EXPECT_EQ(glossary.find(0xF0000), nullptr);
  EXPECT_NE(glossary.find(0xF0001), nullptr);
  EXPECT_NE(glossary.find(0xF0000 + 1024), nullptr);
  // Clearing one keeps the order of the others.
  vt.write(glyph_apc("c;cp=f0002"));
  // One of 1,024 glyphs is gone. The first two places show that f0003 moved up behind f0001 and
  // that nothing was reordered.
  EXPECT_EQ(glossary.size(), 1023u);
  EXPECT_EQ(glossary.code_points()[0], 0xF0001u);
  EXPECT_EQ(glossary.code_points()[1], 0xF0003u);
}

// Registers and clears ask for a full redraw, whatever their outcome; other requests do not.
TEST(GlyphProtocol, RegisterAndClearRedrawEverything) {
  Vt vt;
  struct Case {
    std::string input;
    bool redraw;
  } const cases[] = {
      {glyph_register("cp=e000", square_glyf()), true},
      {glyph_register("cp=41", square_glyf()), true},
      {glyph_apc("r;cp=e000;AAAA"), true},
      {glyph_register("cp=e000;reply=0", square_glyf()), true},
      {glyph_apc("c;cp=zz"), true},
      {glyph_apc("c;cp=e000"), true},
      {glyph_apc("c"), true},
      {glyph_apc("q;cp=e000"), false},
      {glyph_apc("s"), false},
      {glyph_apc("r;cp=e000"), false},  // dropped before it is a register request
  };
  for (const Case& c : cases) {
    // Lowered before every request, so that the value read afterwards comes from this request and
    // not from an earlier one. Without it the query after the clears could not be told apart from
    // them.
    vt.t().flags.screen_changed = false;
    vt.write(c.input);
    EXPECT_EQ(vt.t().flags.screen_changed, c.redraw) << c.input.substr(0, 40);
  }
}

TEST(GlyphProtocol, AFullResetForgetsTheGlyphs) {
  Vt vt;
  vt.write(glyph_register("cp=e000", square_glyf()));
  // The literal is split because "c" is a hexadecimal digit: written together, it would be read as
  // part of the \x escape.
  vt.write("\x1b" "c");
  EXPECT_EQ(vt.t().glyphs.size(), 0u);
  // Discards the answer to the register, which would otherwise stand in front of the answer to the
  // query.
  vt.take_replies();
  vt.write(glyph_apc("q;cp=e000"));
  EXPECT_EQ(vt.take_replies(), glyph_reply("q;cp=e000;status="));
}

// Log lines of the library while a test listens.
struct GlyphLogLines {
  // The lines live in a static, not in the object, because the hook is a lambda without captures
  // and gets a null user pointer. All listeners therefore share one list, and two at the same time
  // would clear and replace each other.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  GlyphLogLines() {
    // Empties the shared list before the hook is set, so lines from an earlier test are not
    // counted.
    lines().clear();
    terminal::lib::log::set_hook(
        [](void*, terminal::lib::log::Level, std::string_view scope, std::string_view message) {
          lines().push_back(std::string(scope) + ": " + std::string(message));
        },
        nullptr);
  }
  // Removes the hook, which would otherwise keep collecting the log lines of the tests that
  // follow.
  ~GlyphLogLines() { terminal::lib::log::set_hook(nullptr, nullptr); }
};

TEST(GlyphProtocol, ARequestWithoutAVerbIsLogged) {
  // Declared before the terminal, so it listens from the terminal's creation until after its
  // destruction. The whole list is compared below, so any additional line fails the test.
  GlyphLogLines log;
  Vt vt;
  vt.write(glyph_apc("z;cp=e000"));
  EXPECT_EQ(GlyphLogLines::lines(), (std::vector<std::string>{"terminal_apc: glyph protocol error: error.InvalidFormat"}));
}

// Option 24 switches the protocol; off, or null, also forgets every glyph.
TEST(GlyphProtocol, SwitchedOffTheGlossaryEmpties) {
  dededoz_terminal t = nullptr;
  ASSERT_EQ(dededoz_terminal_new(nullptr, &t, 20, 5), DEDEDOZ_OK);
  // Collects what the terminal writes back. The terminal holds its address as user data, so the
  // string must outlive it.
  std::string pty;
  ASSERT_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_USER_DATA, &pty), DEDEDOZ_OK);
  // The "+" turns the lambda into a plain function pointer, which the cast below can then pass as
  // the option's value. The callback finds the string again through the user data.
  auto* write_pty = +[](dededoz_terminal, void* user, const uint8_t* bytes, size_t len) {
    static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(bytes), len);
  };
  ASSERT_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(write_pty)),
            DEDEDOZ_OK);
  auto write = [&](std::string_view bytes) {
    dededoz_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  const std::string query = glyph_apc("q;cp=e000");
  const bool on = true, off = false;
  // The cast gives both elements the same type; a bare nullptr would keep the list's type from
  // being deduced. The first round registers without switching anything on, so it also shows that
  // a new terminal has the protocol enabled.
  for (const bool* switch_off : {&off, static_cast<const bool*>(nullptr)}) {
    // Quiet, so that the empty output checked below speaks for the query alone.
    write(glyph_register("cp=e000;reply=0", square_glyf()));
    ASSERT_EQ(t->model->glyphs.size(), 1u);
    ASSERT_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL, switch_off), DEDEDOZ_OK);
    EXPECT_EQ(t->model->glyphs.size(), 0u);
    write(query);
    EXPECT_EQ(pty, "");
    ASSERT_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL, &on), DEDEDOZ_OK);
    write(query);
    // Takes the answer and empties the string for the next round. The empty status shows that
    // switching the protocol on again does not bring the glyph back.
    EXPECT_EQ(std::exchange(pty, {}), glyph_reply("q;cp=e000;status="));
  }
  // Switching it on keeps what is there; freeing the terminal frees the glyphs.
  write(glyph_register("cp=e000;reply=0", square_glyf()));
  // The protocol is already on here, so setting it again must not be treated as a restart that
  // empties the glossary.
  ASSERT_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL, &on), DEDEDOZ_OK);
  EXPECT_EQ(t->model->glyphs.size(), 1u);
  dededoz_terminal_free(t);
}

}  // namespace
