// The capability table XTGETTCAP answers from: the terminal's own description of the xterm
// family with 256 colours. Strings with parameters are given in the description's text form
// (\E for escape), the others as the bytes the terminal sends or understands.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "terminal/handler/dcs.h"

namespace terminal::dcs {
namespace {

// One row of the table. The reply sends both strings as hexadecimal, so a row costs 8 bytes of
// framing plus two for each byte of name and value. Name and value together may take up to 123
// bytes: 8 + 246 = 254, which with the NUL still fits the 256 of capability_reply_room. The
// longest row now is initc, 5 + 96 bytes, for a reply of 210.
struct Capability {
  // Must be 2 to 7 bytes long, because capability_reply turns away other lengths before it looks
  // at the table. A new row also has to go in at its sorted place, or the binary search can miss
  // it.
  const char* name;
  // Read up to its first NUL, so a value cannot contain one. Null and an empty string differ: null
  // leaves out the '=' of the reply, an empty string would keep it with nothing after.
  const char* value;  // null for a boolean
};

// Sorted by name, byte by byte.
constexpr Capability dcs_capabilities[] = {
    {"AX", nullptr},
    {"BD", "\x1b""[?2004l"},
    {"BE", "\x1b""[?2004h"},
    {"Clmg", "\x1b""[s"},
    {"Cmg", "\\E[%i%p1%d;%p2%ds"},
    {"Co", "256"},
    {"Dsmg", "\x1b""[?69l"},
    {"E3", "\x1b""[3J"},
    {"Enmg", "\x1b""[?69h"},
    {"Ms", "\\E]52;%p1%s;%p2%s\\007"},
    {"PE", "\x1b""[201~"},
    {"PS", "\x1b""[200~"},
    {"RGB", "8"},
    {"RV", "\x1b""[>c"},
    {"Rmol", "\x1b""[55m"},
    {"Se", "\x1b""[0 q"},
    {"Setulc", "\\E[58:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m"},
    {"Smol", "\x1b""[53m"},
    {"Smulx", "\\E[4:%p1%dm"},
    {"Ss", "\\E[%p1%d q"},
    {"Su", nullptr},
    {"Sync", "\\E[?2026%?%p1%{1}%-%tl%eh%;"},
    {"Tc", nullptr},
    {"XM", "\\E[?1006;1000%?%p1%{1}%=%th%el%;"},
    {"XR", "\x1b""[>0q"},
    {"XT", nullptr},
    {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    {"am", nullptr},
    {"bce", nullptr},
    {"bel", "\x07"""},
    {"blink", "\x1b""[5m"},
    {"bold", "\x1b""[1m"},
    {"cbt", "\x1b""[Z"},
    {"ccc", nullptr},
    {"civis", "\x1b""[?25l"},
    {"clear", "\x1b""[H\x1b""[2J"},
    {"cnorm", "\x1b""[?12l\x1b""[?25h"},
    {"colors", "256"},
    {"cols", "80"},
    {"cr", "\x0d"""},
    {"csr", "\\E[%i%p1%d;%p2%dr"},
    {"cub", "\\E[%p1%dD"},
    {"cub1", "\x08"""},
    {"cud", "\\E[%p1%dB"},
    {"cud1", "\x0a"""},
    {"cuf", "\\E[%p1%dC"},
    {"cuf1", "\x1b""[C"},
    {"cup", "\\E[%i%p1%d;%p2%dH"},
    {"cuu", "\\E[%p1%dA"},
    {"cuu1", "\x1b""[A"},
    {"cvvis", "\x1b""[?12;25h"},
    {"dch", "\\E[%p1%dP"},
    {"dch1", "\x1b""[P"},
    {"dim", "\x1b""[2m"},
    {"dl", "\\E[%p1%dM"},
    {"dl1", "\x1b""[M"},
    {"dsl", "\x1b""]2;\x07"""},
    {"ech", "\\E[%p1%dX"},
    {"ed", "\x1b""[J"},
    {"el", "\x1b""[K"},
    {"el1", "\x1b""[1K"},
    {"fd", "\x1b""[?1004l"},
    {"fe", "\x1b""[?1004h"},
    {"flash", "\x1b""[?5h$<100/>\x1b""[?5l"},
    {"fsl", "\x07"""},
    {"fullkbd", nullptr},
    {"home", "\x1b""[H"},
    {"hpa", "\\E[%i%p1%dG"},
    {"hs", nullptr},
    {"ht", "\x09"""},
    {"hts", "\x1b""H"},
    {"ich", "\\E[%p1%d@"},
    {"ich1", "\x1b""[@"},
    {"il", "\\E[%p1%dL"},
    {"il1", "\x1b""[L"},
    {"ind", "\x0a"""},
    {"indn", "\\E[%p1%dS"},
    {"initc", "\\E]4;%p1%d;rgb:%p2%{255}%*%{1000}%/%2.2X/%p3%{255}%*%{1000}%/%2.2X/%p4%{255}%*%{1000}%/%2.2X\\E\\\\"},
    {"invis", "\x1b""[8m"},
    {"it", "8"},
    {"kDC", "\x1b""[3;2~"},
    {"kDC3", "\x1b""[3;3~"},
    {"kDC4", "\x1b""[3;4~"},
    {"kDC5", "\x1b""[3;5~"},
    {"kDC6", "\x1b""[3;6~"},
    {"kDC7", "\x1b""[3;7~"},
    {"kDN", "\x1b""[1;2B"},
    {"kDN3", "\x1b""[1;3B"},
    {"kDN4", "\x1b""[1;4B"},
    {"kDN5", "\x1b""[1;5B"},
    {"kDN6", "\x1b""[1;6B"},
    {"kDN7", "\x1b""[1;7B"},
    {"kEND", "\x1b""[1;2F"},
    {"kEND3", "\x1b""[1;3F"},
    {"kEND4", "\x1b""[1;4F"},
    {"kEND5", "\x1b""[1;5F"},
    {"kEND6", "\x1b""[1;6F"},
    {"kEND7", "\x1b""[1;7F"},
    {"kHOM", "\x1b""[1;2H"},
    {"kHOM3", "\x1b""[1;3H"},
    {"kHOM4", "\x1b""[1;4H"},
    {"kHOM5", "\x1b""[1;5H"},
    {"kHOM6", "\x1b""[1;6H"},
    {"kHOM7", "\x1b""[1;7H"},
    {"kIC", "\x1b""[2;2~"},
    {"kIC3", "\x1b""[2;3~"},
    {"kIC4", "\x1b""[2;4~"},
    {"kIC5", "\x1b""[2;5~"},
    {"kIC6", "\x1b""[2;6~"},
    {"kIC7", "\x1b""[2;7~"},
    {"kLFT", "\x1b""[1;2D"},
    {"kLFT3", "\x1b""[1;3D"},
    {"kLFT4", "\x1b""[1;4D"},
    {"kLFT5", "\x1b""[1;5D"},
    {"kLFT6", "\x1b""[1;6D"},
    {"kLFT7", "\x1b""[1;7D"},
    {"kNXT", "\x1b""[6;2~"},
    {"kNXT3", "\x1b""[6;3~"},
    {"kNXT4", "\x1b""[6;4~"},
    {"kNXT5", "\x1b""[6;5~"},
    {"kNXT6", "\x1b""[6;6~"},
    {"kNXT7", "\x1b""[6;7~"},
    {"kPRV", "\x1b""[5;2~"},
    {"kPRV3", "\x1b""[5;3~"},
    {"kPRV4", "\x1b""[5;4~"},
    {"kPRV5", "\x1b""[5;5~"},
    {"kPRV6", "\x1b""[5;6~"},
    {"kPRV7", "\x1b""[5;7~"},
    {"kRIT", "\x1b""[1;2C"},
    {"kRIT3", "\x1b""[1;3C"},
    {"kRIT4", "\x1b""[1;4C"},
    {"kRIT5", "\x1b""[1;5C"},
    {"kRIT6", "\x1b""[1;6C"},
    {"kRIT7", "\x1b""[1;7C"},
    {"kUP", "\x1b""[1;2A"},
    {"kUP3", "\x1b""[1;3A"},
    {"kUP4", "\x1b""[1;4A"},
    {"kUP5", "\x1b""[1;5A"},
    {"kUP6", "\x1b""[1;6A"},
    {"kUP7", "\x1b""[1;7A"},
    {"kbs", "\x7f"""},
    {"kcbt", "\x1b""[Z"},
    {"kcub1", "\x1b""OD"},
    {"kcud1", "\x1b""OB"},
    {"kcuf1", "\x1b""OC"},
    {"kcuu1", "\x1b""OA"},
    {"kdch1", "\x1b""[3~"},
    {"kend", "\x1b""OF"},
    {"kent", "\x1b""OM"},
    {"kf1", "\x1b""OP"},
    {"kf10", "\x1b""[21~"},
    {"kf11", "\x1b""[23~"},
    {"kf12", "\x1b""[24~"},
    {"kf13", "\x1b""[1;2P"},
    {"kf14", "\x1b""[1;2Q"},
    {"kf15", "\x1b""[1;2R"},
    {"kf16", "\x1b""[1;2S"},
    {"kf17", "\x1b""[15;2~"},
    {"kf18", "\x1b""[17;2~"},
    {"kf19", "\x1b""[18;2~"},
    {"kf2", "\x1b""OQ"},
    {"kf20", "\x1b""[19;2~"},
    {"kf21", "\x1b""[20;2~"},
    {"kf22", "\x1b""[21;2~"},
    {"kf23", "\x1b""[23;2~"},
    {"kf24", "\x1b""[24;2~"},
    {"kf25", "\x1b""[1;5P"},
    {"kf26", "\x1b""[1;5Q"},
    {"kf27", "\x1b""[1;5R"},
    {"kf28", "\x1b""[1;5S"},
    {"kf29", "\x1b""[15;5~"},
    {"kf3", "\x1b""OR"},
    {"kf30", "\x1b""[17;5~"},
    {"kf31", "\x1b""[18;5~"},
    {"kf32", "\x1b""[19;5~"},
    {"kf33", "\x1b""[20;5~"},
    {"kf34", "\x1b""[21;5~"},
    {"kf35", "\x1b""[23;5~"},
    {"kf36", "\x1b""[24;5~"},
    {"kf37", "\x1b""[1;6P"},
    {"kf38", "\x1b""[1;6Q"},
    {"kf39", "\x1b""[1;6R"},
    {"kf4", "\x1b""OS"},
    {"kf40", "\x1b""[1;6S"},
    {"kf41", "\x1b""[15;6~"},
    {"kf42", "\x1b""[17;6~"},
    {"kf43", "\x1b""[18;6~"},
    {"kf44", "\x1b""[19;6~"},
    {"kf45", "\x1b""[20;6~"},
    {"kf46", "\x1b""[21;6~"},
    {"kf47", "\x1b""[23;6~"},
    {"kf48", "\x1b""[24;6~"},
    {"kf49", "\x1b""[1;3P"},
    {"kf5", "\x1b""[15~"},
    {"kf50", "\x1b""[1;3Q"},
    {"kf51", "\x1b""[1;3R"},
    {"kf52", "\x1b""[1;3S"},
    {"kf53", "\x1b""[15;3~"},
    {"kf54", "\x1b""[17;3~"},
    {"kf55", "\x1b""[18;3~"},
    {"kf56", "\x1b""[19;3~"},
    {"kf57", "\x1b""[20;3~"},
    {"kf58", "\x1b""[21;3~"},
    {"kf59", "\x1b""[23;3~"},
    {"kf6", "\x1b""[17~"},
    {"kf60", "\x1b""[24;3~"},
    {"kf61", "\x1b""[1;4P"},
    {"kf62", "\x1b""[1;4Q"},
    {"kf63", "\x1b""[1;4R"},
    {"kf7", "\x1b""[18~"},
    {"kf8", "\x1b""[19~"},
    {"kf9", "\x1b""[20~"},
    {"khome", "\x1b""OH"},
    {"kich1", "\x1b""[2~"},
    {"kind", "\x1b""[1;2B"},
    {"km", nullptr},
    {"kmous", "\x1b""[<"},
    {"knp", "\x1b""[6~"},
    {"kpp", "\x1b""[5~"},
    {"kri", "\x1b""[1;2A"},
    {"kxIN", "\x1b""[I"},
    {"kxOUT", "\x1b""[O"},
    {"lines", "24"},
    {"mc5i", nullptr},
    {"mir", nullptr},
    {"msgr", nullptr},
    {"npc", nullptr},
    {"oc", "\x1b""]104\x07"""},
    {"op", "\x1b""[39;49m"},
    {"pairs", "32767"},
    {"rc", "\x1b""8"},
    {"rep", "%p1%c\\E[%p2%{1}%-%db"},
    {"rev", "\x1b""[7m"},
    {"ri", "\x1b""M"},
    {"rin", "\\E[%p1%dT"},
    {"ritm", "\x1b""[23m"},
    {"rmacs", "\x1b""(B"},
    {"rmam", "\x1b""[?7l"},
    {"rmcup", "\x1b""[?1049l"},
    {"rmir", "\x1b""[4l"},
    {"rmkx", "\x1b""[?1l\x1b"">"},
    {"rmso", "\x1b""[27m"},
    {"rmul", "\x1b""[24m"},
    {"rmxx", "\x1b""[29m"},
    {"rs1", "\x1b""c\x1b""]104\x07"""},
    {"rv", "\x1b""\\\\[[0-9]+;[0-9]+;[0-9]+c"},
    {"sc", "\x1b""7"},
    {"setab", "\\E[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"setaf", "\\E[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setrgbb", "\\E[48:2:%p1%d:%p2%d:%p3%dm"},
    {"setrgbf", "\\E[38:2:%p1%d:%p2%d:%p3%dm"},
    {"sgr", "%?%p9%t\\E(0%e\\E(B%;\\E[0%?%p6%t;1%;%?%p5%t;2%;%?%p2%t;4%;%?%p1%p3%|%t;7%;%?%p4%t;5%;%?%p7%t;8%;m"},
    {"sgr0", "\x1b""(B\x1b""[m"},
    {"sitm", "\x1b""[3m"},
    {"smacs", "\x1b""(0"},
    {"smam", "\x1b""[?7h"},
    {"smcup", "\x1b""[?1049h"},
    {"smir", "\x1b""[4h"},
    {"smkx", "\x1b""[?1h\x1b""="},
    {"smso", "\x1b""[7m"},
    {"smul", "\x1b""[4m"},
    {"smxx", "\x1b""[9m"},
    {"tbc", "\x1b""[3g"},
    {"tsl", "\x1b""]2;"},
    {"u6", "\\E[%i%d;%dR"},
    {"u7", "\x1b""[6n"},
    {"u8", "\\E[?%[;0123456789]c"},
    {"u9", "\x1b""[c"},
    {"vpa", "\\E[%i%p1%dd"},
    {"xenl", nullptr},
    {"xm", "\\E[<%i%p3%d;%p1%d;%p2%d;%?%p4%tM%em%;"},
    {"xr", "\x1b""P>\\\\|[ -~]+a\x1b""\\\\"},
};

// Returns 0 to 15, or -1 for anything that is not a digit. Lower-case letters count as invalid, so
// a request for "436f" is not answered while "436F" finds Co.
int dcs_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes two upper-case digits for each byte and moves the caller's pointer past them, so calls
// can follow one another. It checks no bound and adds no NUL: the caller must have twice the size
// of `bytes` free at `out`.
void dcs_put_hex(char*& out, std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char c : bytes) {
    // Where char is signed, a byte above 0x7F would be negative and the shift would give an index
    // before the start of `digits`. As unsigned, 0x1B gives 1 and 11, written "1B".
    const auto b = static_cast<uint8_t>(c);
    *out++ = digits[b >> 4];
    *out++ = digits[b & 0xF];
  }
}

}  // namespace

// Counts rows, booleans included, so it follows the table without a number to keep up to date.
size_t capability_count() { return std::size(dcs_capabilities); }

// Decodes the name, finds its row by binary search and writes ESC P 1 + r, the name, '=' and the
// value if there is one, then ESC \. For "436F" (Co, value "256") the reply is ESC P1+r436F=323536
// ESC \, 5 + 4 + 1 + 6 + 2 = 18 bytes. Each return of 0 comes before the first write, so `out` is
// then untouched.
size_t capability_reply(std::string_view hex_name, char* out) {
  // Names are 2 to 7 letters.
  if (hex_name.size() < 4 || hex_name.size() > 14 || hex_name.size() % 2 != 0) return 0;
  // Seven bytes are enough because the check above stops at 14 digits. There is no room for a NUL,
  // so the length travels separately in `len`.
  char name[7];
  const size_t len = hex_name.size() / 2;
  for (size_t i = 0; i < len; ++i) {
    // The high digit comes first: "6D" gives 6 and 13, which make 6 * 16 + 13 = 109, the letter m.
    const int hi = dcs_hex_digit(hex_name[2 * i]), lo = dcs_hex_digit(hex_name[2 * i + 1]);
    // One bad digit rejects the whole name. The test must come before the two are combined, since
    // -1 would otherwise yield a wrong but valid-looking byte.
    if (hi < 0 || lo < 0) return 0;
    name[i] = static_cast<char>(hi * 16 + lo);
  }
  // A view of the local buffer, valid only until this function returns; the reply is written from
  // it before then.
  const std::string_view wanted(name, len);
  const Capability* end = std::end(dcs_capabilities);
  // Both sides compare as string views, byte by byte: capitals sort before small letters and a
  // prefix before longer names, so the order is kf1, kf10, kf11 and on to kf2. The table has to
  // keep exactly this order.
  const Capability* it = std::lower_bound(std::begin(dcs_capabilities), end, wanted,
                                          [](const Capability& c, std::string_view n) { return c.name < n; });
  // The search gives the first row not less than the name, which need not be a match: "kf64" lands
  // on kf7. A name past the last row, such as "zz", gives `end`, which must be ruled out before
  // the row is read.
  if (it == end || it->name != wanted) return 0;

  char* p = out;
  // Five bytes, leaving out the literal's NUL. The 1 after ESC P marks a valid request in
  // XTGETTCAP replies.
  std::memcpy(p, "\x1bP1+r", 5);
  p += 5;
  // Encodes the decoded name again; as only upper-case digits were accepted, this gives back the
  // same digits as the request.
  dcs_put_hex(p, wanted);
  // A boolean is answered by its name alone: "616D" (am) gets ESC P1+r616D ESC \, 11 bytes.
  if (it->value) {
    *p++ = '=';
    // The value goes out as stored, without expanding its text form: a written \E becomes "5C45",
    // the backslash and the E, while a real escape byte becomes "1B".
    dcs_put_hex(p, it->value);
  }
  *p++ = '\x1b';
  *p++ = '\\';
  // Counts the bytes written, without a NUL; none is stored here, so a caller that wants one puts
  // it at this index.
  return static_cast<size_t>(p - out);
}

}  // namespace terminal::dcs
