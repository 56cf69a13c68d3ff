/*
 * Runs command bodies through kgp::Parser and checks either the error that drops a command or the
 * fields of the command that comes out. The order is fixed: feed until the input ends or an error
 * is returned, then complete, which hands over the Command. Most tests are tables whose rows go
 * through kgp_parse, which feeds the body byte by byte and again as one run and requires both to
 * agree. The control variant of the Command holds the structure for its action, and the payload
 * holds the decoded bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "terminal/lib/log.h"
#include "terminal/simd/codepoint.h"
#include "terminal/stream/kitty_graphics_parser.h"

namespace {

namespace kgp = terminal::kitty;
using KgpError = terminal::Error;
using KgpCommand = terminal::kitty::Command;
using KgpAction = terminal::kitty::Action;

// When error is set, command is just a default value and says nothing about the input.
struct KgpOutcome {
  std::optional<KgpError> error;
  KgpCommand command;
};

// Feeds the body of a `G` string (what follows the `G`) byte by byte or in one run and
// completes it.
KgpOutcome kgp_run(std::string_view body, bool bulk, uint64_t limit) {
  // Each run gets its own parser, so no state passes from one body to the next.
  kgp::Parser parser(limit);
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
  if (bulk) {
    // The first error ends the run: nothing more is fed and complete is not called.
    if (auto r = parser.feed(std::span<const uint8_t>(bytes, body.size())); !r) return {r.error(), {}};
  } else {
    for (size_t i = 0; i < body.size(); ++i) {
      if (auto r = parser.feed(bytes[i]); !r) return {r.error(), {}};
    }
  }
  // Completion can fail even though no feed did. An empty body feeds no byte at all and gets its
  // InvalidFormat here.
  terminal::Result<KgpCommand> c = parser.complete();
  if (!c) return {c.error(), {}};
  return {std::nullopt, std::move(*c)};
}

// Both ways of feeding must agree; the outcome of the byte-by-byte one.
KgpOutcome kgp_parse(std::string_view body, uint64_t limit = kgp::Parser::default_payload_limit) {
  KgpOutcome one = kgp_run(body, false, limit);
  KgpOutcome run = kgp_run(body, true, limit);
  EXPECT_EQ(one.error, run.error) << body;
  // The commands are compared only if both runs succeeded. The index shows which control structure
  // was chosen, not whether its fields agree; the fields are checked by the tests, on the
  // byte-by-byte outcome.
  if (!one.error && !run.error) {
    EXPECT_EQ(one.command.action, run.command.action) << body;
    EXPECT_EQ(one.command.control.index(), run.command.control.index()) << body;
    EXPECT_TRUE(std::ranges::equal(one.command.payload.bytes(), run.command.payload.bytes())) << body;
  }
  return one;
}

// The length is passed explicitly, so zero bytes in a decoded payload survive the conversion.
std::string kgp_payload(const KgpCommand& c) {
  return {reinterpret_cast<const char*>(c.payload.bytes().data()), c.payload.size()};
}

// Success is given as "none", so a table can state the expected outcome in a single column.
std::string kgp_error(const KgpOutcome& o) { return o.error ? terminal::error_name(*o.error) : "none"; }

// Transmission data sits in the variant directly or inside the structures for display and
// animation frames; other commands give null. The pointer refers into c, so c must outlive it.
const kgp::Transmission* kgp_transmission(const KgpCommand& c) {
  if (const auto* t = std::get_if<kgp::Transmission>(&c.control)) return t;
  if (const auto* td = std::get_if<kgp::TransmitAndDisplay>(&c.control)) return &td->transmission;
  if (const auto* f = std::get_if<kgp::AnimationFrame>(&c.control)) return &f->transmission;
  return nullptr;
}

// Values go through the same grammar whichever key they belong to; the signed keys `H`, `V`
// and `z` take negative numbers, the others only minus zero.
TEST(KittyGraphicsParser, ValueGrammar) {
  struct Case {
    const char* body;
    const char* error;  // "none" when the value is stored
    // Wide enough for both ends of the ranges tested: 4294967295 for unsigned keys and -2147483648
    // for signed ones.
    int64_t want;
  };
  // Underscores may stand between digits, even doubled, but not first or last. A value of a single
  // character is a number only if it is a digit: "7" gives 7, but "a" gives its code 97 and "-"
  // gives the code of the minus sign. For an unsigned key "-0" passes and "-1" overflows.
  const Case cases[] = {
      {"i=0x10", "InvalidCharacter", 0},
      {"i=1_000", "none", 1000},
      {"i=1__0", "none", 10},
      {"i=_1", "InvalidCharacter", 0},
      {"i=1_", "InvalidCharacter", 0},
      {"i=+_1", "InvalidCharacter", 0},
      {"i=", "InvalidCharacter", 0},
      {"i=,a=t", "InvalidCharacter", 0},
      {"i=;", "InvalidCharacter", 0},
      {"i=+1", "none", 1},
      {"i=++1", "InvalidCharacter", 0},
      {"i=1 ", "InvalidCharacter", 0},
      {"i=4294967295", "none", 4294967295},
      {"i=4294967296", "Overflow", 0},
      {"i=99999999999", "Overflow", 0},
      {"i=-0", "none", 0},
      {"i=-0_0", "none", 0},
      {"i=-1", "Overflow", 0},
      {"i=00000000007", "none", 7},  // eleven characters still fit
      {"i=a", "none", 97},           // one non-digit character is its code
      {"i=-", "none", '-'},
      {"i=_", "none", '_'},
      {"i=\xff", "none", 0xFF},
      {"i=7", "none", 7},
      {"z=-5", "none", -5},
      {"z=-2147483648", "none", INT32_MIN},
      {"z=+2147483647", "none", INT32_MAX},
      {"z=2147483648", "Overflow", 0},
      {"z=-2147483649", "Overflow", 0},
      {"H=-3", "none", -3},
      {"V=-1_0", "none", -10},
      {"z=-", "none", '-'},
      {"z=--1", "InvalidCharacter", 0},
  };
  for (const Case& c : cases) {
    // The suffix turns the body into a display command, whose structure has fields for all four
    // keys in the table. Its comma also ends the value under test, so "i=" is read as an empty
    // value.
    const KgpOutcome o = kgp_parse(std::string(c.body) + ",a=p");
    ASSERT_EQ(kgp_error(o), c.error) << c.body;
    // There is no control structure to look at when the command was dropped.
    if (o.error) continue;
    const auto& d = std::get<kgp::Display>(o.command.control);
    const char key = c.body[0];
    // The cast makes the whole expression 64-bit, so an id of 4294967295 is compared as a positive
    // number next to the signed fields.
    const int64_t got = key == 'i' ? int64_t{d.image_id}
                        : key == 'z' ? d.z
                        : key == 'H' ? d.parent_x_offset
                                     : d.parent_y_offset;
    EXPECT_EQ(got, c.want) << c.body;
  }
}

// How the control data is cut into keys and values, and which endings drop the command.
TEST(KittyGraphicsParser, ControlData) {
  using Check = std::function<void(const KgpCommand&)>;
  // Builds a check for a plain transmission. An empty id means the `i` key must not have been
  // stored, which is seen as the default 0. The id is captured by value, since the parameter is
  // gone by the time the check runs.
  auto transmit_with_id = [](std::optional<uint32_t> id) -> Check {
    return [id](const KgpCommand& c) {
      // The assertion leaves only this lambda, but that is enough to keep the access below from
      // running on a command with another action.
      ASSERT_EQ(c.action, KgpAction::transmit);
      const auto& t = std::get<kgp::Transmission>(c.control);
      EXPECT_EQ(t.image_id, id.value_or(0));
    };
  };
  struct Case {
    std::string body;
    const char* error;
    Check check;
  };
  const std::string png = "iVBORw0KGgo=";  // the eight signature bytes of a PNG
  // A value may have eleven characters: "12345678901" is read and overflows, while a twelfth digit
  // makes the parser skip the value and the key after it, so `a=p` is lost and the action stays
  // transmit. A key longer than one letter is likewise skipped along with the key after it. Codes
  // are not cut to a byte: 372 is 116 + 256 and is refused, although 116 is accepted as 't'.
  const Case cases[] = {
      {"a=T,f=100,i=5;" + png, "none",
       [](const KgpCommand& c) {
         ASSERT_EQ(c.action, KgpAction::transmit_and_display);
         const auto& td = std::get<kgp::TransmitAndDisplay>(c.control);
         EXPECT_EQ(td.transmission.format, kgp::Format::png);
         EXPECT_EQ(td.transmission.image_id, 5u);
         // The single `i` key fills the id in both halves of the command.
         EXPECT_EQ(td.display.image_id, 5u);
         EXPECT_EQ(kgp_payload(c), "\x89PNG\r\n\x1a\n");
       }},
      {";", "none",
       [](const KgpCommand& c) {
         // With no keys at all, transmit is the action and quiet is 0.
         ASSERT_EQ(c.action, KgpAction::transmit);
         EXPECT_EQ(c.quiet, 0);
         EXPECT_EQ(c.payload.size(), 0u);
       }},
      {"", "InvalidFormat", nullptr},  // no control data at all
      {"i", "InvalidFormat", nullptr},  // ends inside a key
      {"i=3,a=t,", "InvalidFormat", nullptr},
      {"i=3", "none", transmit_with_id(3)},  // no `;`: an empty payload
      {"a=116", "none", transmit_with_id(std::nullopt)},
      {"a=372", "InvalidFormat", nullptr},  // 't' + 256 is no character
      {"a=x", "InvalidFormat", nullptr},
      {"a=0", "InvalidFormat", nullptr},
      {"ab=1,i=3", "none", transmit_with_id(std::nullopt)},  // the key after a skipped value is skipped
      {"i=3,ab=1", "none", transmit_with_id(3)},
      {"=1,i=3", "none", transmit_with_id(std::nullopt)},
      {"i=3,=1", "none", transmit_with_id(3)},
      {"i=123456789012,a=p", "none", transmit_with_id(std::nullopt)},  // twelve digits skip `i` and `a`
      {"i=12345678901,a=p", "Overflow", nullptr},
      {"i=4,i=9", "none", transmit_with_id(9)},  // a repeated key overwrites
      {"1=5,i=2", "none", transmit_with_id(2)},  // a key that is no letter keeps nothing
      {"1=x5,i=2", "InvalidCharacter", nullptr},  // but its value is still read
      {"i=3,,i=4", "none", transmit_with_id(3)},  // ",i" is a two-character key
      // A twelve-character key followed by `;`: the `;` is skipped key text, not the payload.
      {"abcdefghijkl;QUFB", "InvalidFormat", nullptr},
      {"abcdefghijkl;x=1,i=5", "none", transmit_with_id(std::nullopt)},
      {"abcdefghijk=1,i=5", "none", transmit_with_id(std::nullopt)},  // eleven: a key, too long for one
      {"i=2;YT1w", "none",
       [](const KgpCommand& c) {  // after the `;` everything is payload: "a=p" is no key
         ASSERT_EQ(c.action, KgpAction::transmit);
         EXPECT_EQ(kgp_payload(c), "a=p");
       }},
      {"i=2;QUFB,a=p", "InvalidData", nullptr},
      {"i=2;QUFB", "none", [](const KgpCommand& c) { EXPECT_EQ(kgp_payload(c), "AAA"); }},
      {"i=2;QU FB\n", "none", [](const KgpCommand& c) { EXPECT_EQ(kgp_payload(c), "AAA"); }},
      {"i=2;QUE", "none", [](const KgpCommand& c) { EXPECT_EQ(kgp_payload(c), "AA"); }},
      {"i=2;QUFB!", "InvalidData", nullptr},
      {"i=2;Q", "InvalidData", nullptr},
      {"q=7", "none", [](const KgpCommand& c) { EXPECT_EQ(c.quiet, 2); }},
      {"q=1", "none", [](const KgpCommand& c) { EXPECT_EQ(c.quiet, 1); }},
      {"q=0", "none", [](const KgpCommand& c) { EXPECT_EQ(c.quiet, 0); }},
      {"q=a", "none", [](const KgpCommand& c) { EXPECT_EQ(c.quiet, 2); }},
  };
  for (const Case& c : cases) {
    const KgpOutcome o = kgp_parse(c.body);
    ASSERT_EQ(kgp_error(o), c.error) << c.body;
    // Rows that expect an error have an empty check, and calling an empty std::function would
    // throw.
    if (c.check) c.check(o.command);
  }
}

TEST(KittyGraphicsParser, PayloadLimit) {
  // The limit counts encoded characters, not decoded bytes: twelve characters decode to just nine
  // bytes but already fill it.
  const uint64_t limit = 12;
  // Twelve characters fit; the thirteenth drops the command, before any decoding.
  EXPECT_EQ(kgp_error(kgp_parse("i=1;QUFBQUFBQUFB", limit)), "none");
  EXPECT_EQ(kgp_error(kgp_parse("i=1;QUFBQUFBQUFBQ", limit)), "OutOfMemory");
  EXPECT_EQ(kgp_error(kgp_parse(";QUFBQUFBQUFBQUFBQUFB", limit)), "OutOfMemory");
  // Padding characters count like the others, so with a limit of 0 the first '=' is refused. An
  // empty payload still passes.
  EXPECT_EQ(kgp_error(kgp_parse(std::string(";") + std::string(12, '='), 0)), "OutOfMemory");
  EXPECT_EQ(kgp_error(kgp_parse("i=1;", 0)), "none");
  // Text that is skipped is not payload and meets no limit.
  EXPECT_EQ(kgp_error(kgp_parse("abcdefghijkl;" + std::string(100, 'A'), limit)), "InvalidFormat");

  // At the default limit: 68,157,440 bytes (65 MiB) of payload pass, one more does not.
  const std::vector<uint8_t> mib(1 << 20, 'A');
  // Driven by hand because complete is not wanted: the test is about what feed accepts, and
  // nothing has to be decoded.
  kgp::Parser at_limit;
  ASSERT_TRUE(at_limit.feed(uint8_t{';'}));
  // 65 runs of 1,048,576 bytes make 68,157,440. The limit is reached through the run overload and
  // then exceeded through the single-byte one, so both have to keep the same count.
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(at_limit.feed(std::span<const uint8_t>(mib)));
  // The limit is inclusive: a payload of exactly this size has been accepted.
  EXPECT_EQ(at_limit.payload_size(), kgp::Parser::default_payload_limit);
  const terminal::Result<void> over = at_limit.feed(uint8_t{'A'});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), KgpError::OutOfMemory);
}

// Every key an action reads, with its default and its range.
TEST(KittyGraphicsParser, TransmissionKeys) {
  using kgp::Format;
  using kgp::Medium;
  struct Case {
    const char* body;
    const char* error;
    std::function<void(const kgp::Transmission&)> check;
  };
  // A body without `a` is a transmission by default, so most rows leave it out. An unknown medium
  // or compression drops the command, also under the actions `T` and `f`, whereas an unknown
  // format such as 8 is kept as a flag beside the default rgba. `m=1` counts only for the direct
  // medium: with `t=f` more_chunks stays false.
  const Case cases[] = {
      {"a=q", "none",
       [](const kgp::Transmission& t) {
         EXPECT_EQ(t.format, Format::rgba);
         EXPECT_EQ(t.medium, Medium::direct);
         EXPECT_FALSE(t.compressed);
         EXPECT_FALSE(t.unsupported_format);
         EXPECT_FALSE(t.more_chunks);
       }},
      {"f=24", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.format, Format::rgb); }},
      {"f=32", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.format, Format::rgba); }},
      {"f=0", "none", [](const kgp::Transmission& t) { EXPECT_FALSE(t.unsupported_format); }},
      {"f=100", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.format, Format::png); }},
      {"f=8", "none",
       [](const kgp::Transmission& t) {
         EXPECT_EQ(t.format, Format::rgba);
         EXPECT_TRUE(t.unsupported_format);
       }},
      {"t=d", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.medium, Medium::direct); }},
      {"t=f", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.medium, Medium::file); }},
      {"t=t", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.medium, Medium::temporary_file); }},
      {"t=s", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.medium, Medium::shared_memory); }},
      {"t=115", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.medium, Medium::shared_memory); }},
      {"t=x", "InvalidFormat", nullptr},
      {"t=0", "InvalidFormat", nullptr},
      {"t=356", "InvalidFormat", nullptr},  // 'd' + 256
      {"o=z", "none", [](const kgp::Transmission& t) { EXPECT_TRUE(t.compressed); }},
      {"o=y", "InvalidFormat", nullptr},
      {"o=378", "InvalidFormat", nullptr},
      {"m=1", "none", [](const kgp::Transmission& t) { EXPECT_TRUE(t.more_chunks); }},
      {"m=0", "none", [](const kgp::Transmission& t) { EXPECT_FALSE(t.more_chunks); }},
      {"t=f,m=1", "none", [](const kgp::Transmission& t) { EXPECT_FALSE(t.more_chunks); }},
      {"N=2", "none", [](const kgp::Transmission& t) { EXPECT_EQ(t.evict_first, 2u); }},
      {"a=T,o=q", "InvalidFormat", nullptr},
      {"a=f,t=q", "InvalidFormat", nullptr},
      {"a=q,s=3,v=4,S=5,O=6,i=7,I=8,p=9", "none",
       [](const kgp::Transmission& t) {
         // The seven keys carry different numbers, so two fields stored the wrong way round would
         // be noticed.
         EXPECT_EQ(t.width, 3u);
         EXPECT_EQ(t.height, 4u);
         EXPECT_EQ(t.size, 5u);
         EXPECT_EQ(t.offset, 6u);
         EXPECT_EQ(t.image_id, 7u);
         EXPECT_EQ(t.image_number, 8u);
         EXPECT_EQ(t.placement_id, 9u);
       }},
  };
  for (const Case& c : cases) {
    const KgpOutcome o = kgp_parse(c.body);
    ASSERT_EQ(kgp_error(o), c.error) << c.body;
    if (!c.check) continue;
    // The pointer refers into o, which lives until the end of this pass.
    const kgp::Transmission* t = kgp_transmission(o.command);
    ASSERT_NE(t, nullptr) << c.body;
    c.check(*t);
  }
}

TEST(KittyGraphicsParser, DisplayAnimationAndComposeKeys) {
  // Each numeric field gets its own value, which exposes swapped keys. The three signed fields are
  // given negative numbers.
  KgpOutcome o = kgp_parse("a=p,i=1,I=2,p=3,x=4,y=5,w=6,h=7,X=8,Y=9,c=10,r=11,P=12,Q=13,H=-14,V=-15,z=-16,C=1,U=2");
  ASSERT_EQ(kgp_error(o), "none");
  const auto& d = std::get<kgp::Display>(o.command.control);
  EXPECT_EQ(std::tuple(d.image_id, d.image_number, d.placement_id, d.source_x, d.source_y, d.source_width,
                       d.source_height, d.x_offset, d.y_offset, d.columns, d.rows, d.parent_image_id,
                       d.parent_placement_id),
            std::tuple(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u));
  EXPECT_EQ(std::tuple(d.parent_x_offset, d.parent_y_offset, d.z), std::tuple(-14, -15, -16));
  EXPECT_TRUE(d.no_cursor_movement);
  // `U=2` is enough to set this flag, unlike `C`.
  EXPECT_TRUE(d.virtual_);
  // `C` must be exactly 1.
  o = kgp_parse("a=p,C=2");
  EXPECT_FALSE(std::get<kgp::Display>(o.command.control).no_cursor_movement);
  EXPECT_FALSE(std::get<kgp::Display>(o.command.control).virtual_);

  // The same letters mean other things under another action: `c` and `r` were columns and rows for
  // a display and are the base frame and the frame here, while `z` is the gap. The `Y` value is
  // above the signed 32-bit range, so it must be kept as unsigned.
  o = kgp_parse("a=f,i=1,x=2,y=3,c=4,r=5,z=-40,X=1,Y=4278190335,s=2,v=2;AAAA");
  ASSERT_EQ(kgp_error(o), "none");
  const auto& f = std::get<kgp::AnimationFrame>(o.command.control);
  EXPECT_EQ(std::tuple(f.transmission.image_id, f.x, f.y, f.base_frame, f.frame, f.gap_ms, f.replace, f.background),
            std::tuple(1u, 2u, 3u, 4u, 5u, -40, true, 4278190335u));
  EXPECT_EQ(f.transmission.width, 2u);
  o = kgp_parse("a=f,X=2");
  // For a frame `X` must be exactly 1 to replace; 2 leaves the flag off.
  EXPECT_FALSE(std::get<kgp::AnimationFrame>(o.command.control).replace);

  using S = kgp::AnimationControl::StateRequest;
  // Under this action `s` asks for a state and is not a width. A number past the known ones, such
  // as 4, counts as no request and does not drop the command.
  const std::pair<const char*, S> states[] = {{"", S::none}, {",s=0", S::none}, {",s=1", S::stop},
                                              {",s=2", S::loading}, {",s=3", S::run}, {",s=4", S::none}};
  for (const auto& [keys, want] : states) {
    o = kgp_parse(std::string("a=a") + keys);
    ASSERT_EQ(kgp_error(o), "none") << keys;
    EXPECT_EQ(std::get<kgp::AnimationControl>(o.command.control).state, want) << keys;
  }
  o = kgp_parse("a=a,i=1,I=2,p=3,r=4,z=-5,c=6,v=7");
  const auto& a = std::get<kgp::AnimationControl>(o.command.control);
  EXPECT_EQ(std::tuple(a.image_id, a.image_number, a.placement_id, a.frame, a.gap_ms, a.current_frame, a.loops),
            std::tuple(1u, 2u, 3u, 4u, -5, 6u, 7u));

  // `x` and `y` are the destination here and `X` and `Y` the source. `C=2` does set replace,
  // although the same value left no_cursor_movement off for a display.
  o = kgp_parse("a=c,i=1,I=2,p=3,r=4,c=5,x=6,y=7,X=8,Y=9,w=10,h=11,C=2");
  const auto& c = std::get<kgp::Compose>(o.command.control);
  EXPECT_EQ(std::tuple(c.image_id, c.image_number, c.placement_id, c.source_frame, c.destination_frame,
                       c.destination_x, c.destination_y, c.source_x, c.source_y, c.width, c.height, c.replace),
            std::tuple(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, true));
  EXPECT_FALSE(std::get<kgp::Compose>(kgp_parse("a=c").command.control).replace);
}

TEST(KittyGraphicsParser, DeleteSpecifiers) {
  using S = kgp::Delete::Specifier;
  // These keys go with every row, whether or not its specifier reads them, so a row also shows
  // which ones must be ignored.
  const std::string keys = ",i=1,I=2,p=3,r=4,x=5,y=6,z=-1";
  struct Case {
    const char* d;  // the value of `d`, or none
    S specifier;
    bool images;
    kgp::Delete want;  // the arguments the specifier reads
  };
  // Lower and upper case select the same placements; upper case also sets delete_images. The range
  // specifiers `r` and `R` take their ids from `x` and `y`, giving 5 to 6 and leaving column and
  // row at their defaults. A code may be written as a number: 122 is 'z'.
  const Case cases[] = {
      {nullptr, S::all_visible, false, {}},
      {"a", S::all_visible, false, {}},
      {"A", S::all_visible, true, {}},
      {"i", S::by_id, false, {.image_id = 1, .placement_id = 3}},
      {"I", S::by_id, true, {.image_id = 1, .placement_id = 3}},
      {"n", S::by_number, false, {.image_number = 2, .placement_id = 3}},
      {"N", S::by_number, true, {.image_number = 2, .placement_id = 3}},
      {"c", S::at_cursor, false, {}},
      {"C", S::at_cursor, true, {}},
      {"f", S::frames, false, {.image_id = 1, .image_number = 2, .frame = 4}},
      {"F", S::frames, true, {.image_id = 1, .image_number = 2, .frame = 4}},
      {"p", S::at_cell, false, {.column = 5, .row = 6}},
      {"P", S::at_cell, true, {.column = 5, .row = 6}},
      {"q", S::at_cell_z, false, {.column = 5, .row = 6, .z = -1}},
      {"Q", S::at_cell_z, true, {.column = 5, .row = 6, .z = -1}},
      {"r", S::id_range, false, {.first_id = 5, .last_id = 6}},
      {"R", S::id_range, true, {.first_id = 5, .last_id = 6}},
      {"x", S::column, false, {.column = 5}},
      {"X", S::column, true, {.column = 5}},
      {"y", S::row, false, {.row = 6}},
      {"Y", S::row, true, {.row = 6}},
      {"z", S::z_index, false, {.z = -1}},
      {"Z", S::z_index, true, {.z = -1}},
      {"122", S::z_index, false, {.z = -1}},
  };
  for (const Case& c : cases) {
    // A null d leaves the key out altogether, giving "a=d,i=1,...", and must act like `d=a`.
    const std::string body = std::string("a=d") + (c.d ? std::string(",d=") + c.d : "") + keys;
    const KgpOutcome o = kgp_parse(body);
    ASSERT_EQ(kgp_error(o), "none") << body;
    ASSERT_EQ(o.command.action, KgpAction::delete_);
    const auto& d = std::get<kgp::Delete>(o.command.control);
    EXPECT_EQ(d.specifier, c.specifier) << body;
    EXPECT_EQ(d.delete_images, c.images) << body;
    // All nine arguments are compared, including those the specifier does not read. With `d=c`,
    // for instance, the `i=1` in the body must not show up in image_id.
    EXPECT_EQ(std::tuple(d.image_id, d.image_number, d.placement_id, d.frame, d.column, d.row, d.z, d.first_id,
                         d.last_id),
              std::tuple(c.want.image_id, c.want.image_number, c.want.placement_id, c.want.frame, c.want.column,
                         c.want.row, c.want.z, c.want.first_id, c.want.last_id))
        << body;
  }
  // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a letter range that is one
  // too wide.
  for (const char* bad : {"k", "K", "0", "1", "@", "[", "353"}) {  // 353 is 'a' + 256
    EXPECT_EQ(kgp_error(kgp_parse(std::string("a=d,d=") + bad)), "InvalidFormat") << bad;
  }
}

TEST(KittyGraphicsParser, DroppedCommandsAreLogged) {
  // Static storage lets the hook's lambda use the vector without capturing it. The contents would
  // survive into a repeated run of the test in the same process, hence the clear.
  static std::vector<std::string> lines;
  lines.clear();
  terminal::lib::log::set_hook(
      [](void*, terminal::lib::log::Level, std::string_view scope, std::string_view message) {
        lines.push_back(std::string(scope) + ": " + std::string(message));
      },
      nullptr);
  // kgp_run is called directly because kgp_parse runs the parser twice, which would log the
  // decoding failure twice.
  const KgpOutcome bad = kgp_run("i=1;@@@@", false, kgp::Parser::default_payload_limit);
  const KgpOutcome good = kgp_run("i=1;QUFB", false, kgp::Parser::default_payload_limit);
  // The parser has already logged the failed decoding by itself. This call adds the second line,
  // about the dropped command, and the good command adds none.
  kgp::log_dropped_command(*bad.error);
  // The hook is taken out before the results are checked, so the vector no longer changes while it
  // is compared.
  terminal::lib::log::set_hook(nullptr, nullptr);
  EXPECT_EQ(kgp_error(bad), "InvalidData");
  EXPECT_EQ(kgp_error(good), "none");
  EXPECT_EQ(lines, (std::vector<std::string>{"kitty_gfx: failed to decode base64 payload data: InvalidData",
                                             "terminal_apc: kitty graphics protocol error: error.InvalidData"}));
}

// The payload is decoded in its own buffer; that must give what decoding into another buffer
// gives, for every length and with white space between the characters.
TEST(KittyGraphicsParser, InPlaceDecodingMatchesDecodingAside) {
  std::mt19937 rng(66);
  // The sizes 1, 2 and 3 give the three padding cases. 48 raw bytes encode to exactly 64
  // characters, and its neighbours fall on either side; the large sizes take many blocks.
  for (size_t size : {1u, 2u, 3u, 47u, 48u, 49u, 63u, 64u, 65u, 191u, 4096u, 65'537u, 1'000'003u}) {
    for (int spaced = 0; spaced < 2; ++spaced) {
      std::string raw(size, '\0');
      for (char& c : raw) c = static_cast<char>(rng());
      std::string text(terminal::simd::base64_encoded_length(size), '\0');
      // The buffer is made to the computed length and then cut to what the encoder reports as
      // written.
      text.resize(terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(raw.data()), size, text.data()));
      if (spaced) {
        // Newlines go in from the back, so an insertion does not shift the positions still to
        // come. The first lands at the very end of the text. The minimum keeps the unsigned
        // position from wrapping below 0, and the loop stops there.
        for (size_t at = text.size(); at > 0; at -= std::min<size_t>(at, 1 + rng() % 90)) text.insert(at, "\n");
      }
      // The room is worked out from the text as it now stands, with the newlines counted.
      std::string aside(terminal::simd::base64_max_length(text.data(), text.size()), '\0');
      const ptrdiff_t n = terminal::simd::base64_decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(aside.data()));
      ASSERT_EQ(n, static_cast<ptrdiff_t>(size));
      aside.resize(static_cast<size_t>(n));
      // This confirms the reference itself before the parser is measured against it.
      ASSERT_EQ(aside, raw);

      const KgpOutcome o = kgp_run("a=t;" + text, true, kgp::Parser::default_payload_limit);
      ASSERT_EQ(kgp_error(o), "none") << size;
      // Comparing inside EXPECT_TRUE keeps a failure from printing up to a million bytes of random
      // data.
      EXPECT_TRUE(kgp_payload(o.command) == raw) << size << (spaced ? " spaced" : "");
    }
  }
}

}  // namespace
