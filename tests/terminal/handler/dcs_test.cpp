// DCS requests: XTGETTCAP against the capability table and DECRQSS against the terminal's
// current settings, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/handler/dcs.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using terminal_test::Vt;

// Gives two uppercase digits per byte, so "Co" becomes "436F". The cast to uint8_t keeps a byte of
// 0x80 or above from turning into a negative index where char is signed.
std::string dcs_hex(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    out += digits[static_cast<uint8_t>(c) >> 4];
    out += digits[static_cast<uint8_t>(c) & 0xF];
  }
  return out;
}

// Builds the expected reply to one name. A missing value means a boolean capability and leaves out
// the "=" too, so "am" gives 1+r616D, whereas an empty string would still add the "=".
std::string xtgettcap(std::string_view name, std::optional<std::string_view> value) {
  std::string reply = "\x1bP1+r" + dcs_hex(name);
  if (value) reply += "=" + dcs_hex(*value);
  return reply + "\x1b\\";
}

struct DcsCase {
  std::string input;
  std::string reply;
};

// Gives every case a new terminal, so that a style, margin or cursor shape set by one input cannot
// show up in the next answer. The check on kind proves that the request was closed, even when it
// went unanswered.
void expect_dcs(const std::vector<DcsCase>& cases) {
  for (const DcsCase& c : cases) {
    Vt vt;
    vt.write(c.input);
    EXPECT_EQ(vt.take_replies(), c.reply) << terminal_test::escape_bytes(c.input);
    EXPECT_EQ(vt.handler().dcs.kind, terminal::dcs::Kind::inactive);
  }
}

TEST(Xtgettcap, Requests) {
  const std::string co = "\x1bP1+r436F=323536\x1b\\";
  expect_dcs({
      {"\x1bP+q436F\x1b\\", co},
      {"\x1bP+q436f\x1b\\", co},
      {"\x1bP+q436F;6B6D\x1b\\", co + "\x1bP1+r6B6D\x1b\\"},
      {"\x1bP+q544E\x1b\\", ""},  // TN only when the embedder named the terminal
      {"\x1bP+q5A5A\x1b\\", ""},
      {"\x1bP+q;;436F;\x1b\\", co},
      {"\x1bP+q43\x1b\\", ""},
      {"\x1bP+q43G6\x1b\\", ""},
      {"\x1bP+q436F\x07\x1b\\", ""},  // BEL does not end a DCS string: it is part of the name
  });
  // Each answered name is its own reply.
  Vt vt;
  vt.handler().terminal_name = "mirvo";
  vt.write("\x1bP+q544E;436F\x1b\\");
  // Compares the list of messages instead of the joined text of take_replies, which could not tell
  // two replies from one that holds both.
  EXPECT_EQ(vt.replies, (std::vector<std::string>{xtgettcap("TN", "mirvo"), co}));
}

TEST(Xtgettcap, CapabilityTable) {
  using terminal::dcs::capability_reply;
  // Pins the size of the table: adding or removing a capability means changing this number.
  EXPECT_EQ(terminal::dcs::capability_count(), 272u);
  struct Row {
    std::string name;
    std::optional<std::string> value;
  };
  // Booleans, numbers, and the strings other parts of the system rely on.
  const std::vector<Row> rows = {
      {"am", {}}, {"bce", {}}, {"fullkbd", {}}, {"Tc", {}}, {"xenl", {}},
      {"Co", "256"}, {"colors", "256"}, {"RGB", "8"}, {"pairs", "32767"}, {"cols", "80"}, {"lines", "24"},
      {"xr", "\x1bP>\\\\|[ -~]+a\x1b\\\\"},
      {"rv", "\x1b\\\\[[0-9]+;[0-9]+;[0-9]+c"},
      {"Ms", "\\E]52;%p1%s;%p2%s\\007"},
      {"Sync", "\\E[?2026%?%p1%{1}%-%tl%eh%;"},
      {"Setulc", "\\E[58:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m"},
      {"xm", "\\E[<%i%p3%d;%p1%d;%p2%d;%?%p4%tM%em%;"},
      {"Se", "\x1b[0 q"}, {"Ss", "\\E[%p1%d q"}, {"smcup", "\x1b[?1049h"}, {"rmcup", "\x1b[?1049l"},
      {"sgr0", "\x1b(B\x1b[m"}, {"cnorm", "\x1b[?12l\x1b[?25h"}, {"flash", "\x1b[?5h$<100/>\x1b[?5l"},
      {"kcuu1", "\x1bOA"}, {"kUP5", "\x1b[1;5A"}, {"kf63", "\x1b[1;4R"}, {"kbs", "\x7f"}, {"bel", "\x07"},
      {"cup", "\\E[%i%p1%d;%p2%dH"}, {"Smol", "\x1b[53m"}, {"kxIN", "\x1b[I"},
  };
  // Values are compared as raw bytes, and the table has two spellings: "cup" starts with a
  // backslash and an E, "smcup" with the single byte 0x1b. Changing one into the other breaks the
  // row.
  for (const Row& r : rows) {
    char out[terminal::dcs::capability_reply_room];
    const size_t n = capability_reply(dcs_hex(r.name), out);
    EXPECT_EQ(std::string(out, n), xtgettcap(r.name, r.value)) << r.name;
  }
  char out[terminal::dcs::capability_reply_room];
  EXPECT_EQ(capability_reply("544E", out), 0u);  // TN is not in the table
  EXPECT_EQ(capability_reply("434F", out), 0u);  // names are case-sensitive: CO is not Co
}

TEST(Decrqss, Settings) {
  // The SGR answer starts with 0 and writes colours with colons whatever the input used: 38;5;200
  // returns as 38:5:200, and 48;2;1;2;3 as 48:2::1:2:3. An underline colour (58) is left out. The
  // left and right margins are refused until mode 69 is on.
  expect_dcs({
      {"\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
      {"\x1b[1;91m\x1bP$qm\x1b\\", "\x1bP1$r0;1;91m\x1b\\"},
      {"\x1b[2;3;4:3;53;5;7;8;9;38;5;200;48;2;1;2;3m\x1bP$qm\x1b\\",
       "\x1bP1$r0;2;3;4:3;53;5;7;8;9;38:5:200;48:2::1:2:3m\x1b\\"},
      {"\x1b[4;34;102;58;5;1m\x1bP$qm\x1b\\", "\x1bP1$r0;4;34;102m\x1b\\"},
      {"\x1b[4 q\x1bP$q q\x1b\\", "\x1bP1$r4 q\x1b\\"},
      {"\x1b[5 q\x1bP$q q\x1b\\", "\x1bP1$r5 q\x1b\\"},
      {"\x1b[?12l\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
      {"\x1b[3;20r\x1bP$qr\x1b\\", "\x1bP1$r3;20r\x1b\\"},
      {"\x1bP$qs\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1b[?69h\x1b[5;60s\x1bP$qs\x1b\\", "\x1bP1$r5;60s\x1b\\"},
      {"\x1bP$qxy\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP$qxyz\x1b\\", ""},  // more than two bytes: the string is dropped
      {"\x1bP1$t\x1b\\", ""},
      {"\x1bPq\x1b\\", ""},
  });
}

TEST(Dcs, OversizedRequestIsDropped) {
  Vt vt;
  // The limit counts the bytes after "+q". The first request has 10 and is dropped whole, complete
  // first name included. The second has exactly 8 and is read; its cut name "436" gets no answer.
  vt.handler().dcs_max_bytes = 8;
  vt.write("\x1bP+q436F;436F;\x1b\\");
  EXPECT_EQ(vt.take_replies(), "");
  vt.write("\x1bP+q436F;436\x1b\\");
  EXPECT_EQ(vt.take_replies(), "\x1bP1+r436F=323536\x1b\\");
}

}  // namespace
