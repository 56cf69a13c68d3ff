#include "kit/syntax/start_set.h"

#include <cstdint>

namespace kit_syntax {

namespace {

// What a part of a pattern can begin with, and whether it can match nothing.
struct Part {
  StartSet first;
  bool nullable = false;
};

Part transparent() { return Part{{}, true}; }

void add_byte_range(std::bitset<256>& b, unsigned from, unsigned to) {
  for (unsigned c = from; c <= to && c < 256; ++c) b.set(c);
}
void add_high_bytes(std::bitset<256>& b) { add_byte_range(b, 0x80, 0xff); }
void add_every_byte(std::bitset<256>& b) { b.set(); }

bool is_number_char(char c) { return c >= '0' && c <= '9'; }
bool is_hex_char(char c) { return is_number_char(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hex_char_value(char c) { return is_number_char(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10); }

class Reader {
 public:
  Reader(std::string_view s, bool allow_a, bool allow_g) : s_(s), allow_a_(allow_a), allow_g_(allow_g) {}

  StartSet read() {
    Part p = alternation(false);
    if (bail_ || i_ != s_.size() || p.nullable) {
      StartSet any;
      any.anywhere = true;
      return any;
    }
    return p.first;
  }

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

  // A character the pattern names: its first byte, with the other case under `(?i)`.
  void add_char(std::bitset<256>& b, uint32_t cp) {
    if (cp < 0x80) {
      b.set(cp);
      if (icase_) {
        if (cp >= 'a' && cp <= 'z') b.set(cp - 32);
        if (cp >= 'A' && cp <= 'Z') b.set(cp + 32);
        // Unicode case folding joins some letters with others outside ASCII (k and the Kelvin sign).
        if ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') add_high_bytes(b);
      }
      return;
    }
    add_high_bytes(b);
    // A character outside ASCII may fold to one inside.
    if (icase_) add_byte_range(b, 'A', 'Z'), add_byte_range(b, 'a', 'z');
  }

  // The code point of the UTF-8 sequence at i_ (advancing past it).
  uint32_t take_char() {
    const auto lead = static_cast<unsigned char>(s_[i_++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    uint32_t cp = lead & (0x3f >> extra);
    for (int k = 0; k < extra && i_ < s_.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s_[i_++]) & 0x3f);
    return cp;
  }

  // `\x41`, `\x{41}`, `\u0041`: the code point; none (bail) when it does not read.
  bool hex_escape(char kind, uint32_t& cp) {
    cp = 0;
    if (kind == 'x' && at('{')) {
      ++i_;
      size_t digits = 0;
      while (i_ < s_.size() && is_hex_char(s_[i_]) && digits < 8) cp = cp * 16 + hex_char_value(s_[i_++]), ++digits;
      if (!at('}') || digits == 0) return false;
      ++i_;
      return true;
    }
    const size_t want = kind == 'x' ? 2 : 4;
    size_t digits = 0;
    while (digits < want && i_ < s_.size() && is_hex_char(s_[i_])) cp = cp * 16 + hex_char_value(s_[i_++]), ++digits;
    return digits > 0;
  }

  // A class shorthand (\d \w \s \h) or its negation; false for other letters.
  bool shorthand(char c, std::bitset<256>& b) {
    switch (c) {
      case 'd':
        add_byte_range(b, '0', '9');
        add_high_bytes(b);
        return true;
      case 'w':
        add_byte_range(b, 'a', 'z');
        add_byte_range(b, 'A', 'Z');
        add_byte_range(b, '0', '9');
        b.set('_');
        add_high_bytes(b);
        return true;
      case 's':
        for (char w : {' ', '\t', '\n', '\v', '\f', '\r'}) b.set(static_cast<unsigned char>(w));
        add_high_bytes(b);
        return true;
      case 'h':
        add_byte_range(b, '0', '9');
        add_byte_range(b, 'a', 'f');
        add_byte_range(b, 'A', 'F');
        return true;
      case 'D':
      case 'W':
      case 'S':
      case 'H':
        add_every_byte(b);
        return true;
      default:
        return false;
    }
  }

  // A simple escaped character (\n, \t, \x41, \.): its code point; false for anything else.
  bool escaped_char(char c, uint32_t& cp) {
    switch (c) {
      case 'n': cp = '\n'; return true;
      case 't': cp = '\t'; return true;
      case 'r': cp = '\r'; return true;
      case 'f': cp = '\f'; return true;
      case 'v': cp = '\v'; return true;
      case 'a': cp = 0x07; return true;
      case 'e': cp = 0x1b; return true;
      case 'x':
      case 'u':
        return hex_escape(c, cp);
      default:
        break;
    }
    // Punctuation stands for itself.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      cp = u;
      return true;
    }
    return false;
  }

  Part char_class() {
    // At '['.
    ++i_;
    bool negated = false;
    if (at('^')) {
      negated = true;
      ++i_;
    }
    std::bitset<256> b;
    bool first = true;
    for (;;) {
      if (i_ >= s_.size()) {
        bail_ = true;
        return {};
      }
      const char c = s_[i_];
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      if (c == '[') {
        if (s_.substr(i_, 2) == "[:") {
          const size_t close = s_.find(":]", i_ + 2);
          if (close == std::string_view::npos) {
            bail_ = true;
            return {};
          }
          // A POSIX class: any ASCII character and anything beyond.
          add_every_byte(b);
          i_ = close + 2;
          continue;
        }
        Part inner = char_class();
        if (bail_) return {};
        b |= inner.first.bytes;
        continue;
      }
      if (c == '&' && s_.substr(i_, 2) == "&&") {
        // An intersection: no narrower than everything.
        add_every_byte(b);
        i_ += 2;
        continue;
      }
      uint32_t lo = 0;
      if (c == '\\') {
        if (i_ + 1 >= s_.size()) {
          bail_ = true;
          return {};
        }
        const char e = s_[i_ + 1];
        i_ += 2;
        if (shorthand(e, b)) continue;
        if (e == 'b') lo = 0x08;
        else if (!escaped_char(e, lo)) {
          add_every_byte(b);
          continue;
        }
      } else {
        lo = take_char();
      }
      // A range?
      if (at('-') && i_ + 1 < s_.size() && s_[i_ + 1] != ']') {
        ++i_;
        uint32_t hi = 0;
        if (s_[i_] == '\\') {
          if (i_ + 1 >= s_.size() || !escaped_char(s_[i_ + 1], hi)) {
            add_every_byte(b);
            i_ += 2;
            continue;
          }
          i_ += 2;
        } else if (s_[i_] == '[') {
          add_every_byte(b);
          continue;
        } else {
          hi = take_char();
        }
        if (hi < lo) std::swap(lo, hi);
        if (hi >= 0x80 || icase_) {
          add_every_byte(b);
        } else {
          add_byte_range(b, lo, hi);
        }
        continue;
      }
      add_char(b, lo);
    }
    Part p;
    if (negated) add_every_byte(p.first.bytes);
    else p.first.bytes = b;
    return p;
  }

  // Reads a `{n}`, `{n,}`, `{,m}` or `{n,m}` at i_; false (and unmoved) when it is none.
  bool interval(size_t& min) {
    size_t j = i_ + 1;
    size_t n = 0;
    bool have_n = false;
    while (j < s_.size() && is_number_char(s_[j])) n = std::min<size_t>(n * 10 + size_t(s_[j++] - '0'), 100000), have_n = true;
    bool comma = false, have_m = false;
    if (j < s_.size() && s_[j] == ',') {
      comma = true;
      ++j;
      while (j < s_.size() && is_number_char(s_[j])) ++j, have_m = true;
    }
    if (j >= s_.size() || s_[j] != '}' || (!have_n && !(comma && have_m))) return false;
    min = have_n ? n : 0;
    i_ = j + 1;
    return true;
  }

  // A quantifier after an atom, if any; whether the atom may then match nothing.
  bool quantifier(bool nullable) {
    for (;;) {
      if (at('*') || at('?')) {
        ++i_;
        nullable = true;
      } else if (at('+')) {
        ++i_;
      } else if (at('{')) {
        size_t min = 0;
        if (!interval(min)) return nullable;
        if (min == 0) nullable = true;
      } else {
        return nullable;
      }
      // A lazy or possessive mark after it changes nothing here.
      if (at('?') || at('+')) ++i_;
    }
  }

  Part group() {
    // At '('.
    ++i_;
    const bool saved_icase = icase_;
    Part p;
    if (!at('?')) {
      p = alternation(true);
    } else {
      ++i_;
      const char k = i_ < s_.size() ? s_[i_] : '\0';
      if (k == '#') {
        const size_t close = s_.find(')', i_);
        if (close == std::string_view::npos) {
          bail_ = true;
          return {};
        }
        i_ = close + 1;
        return transparent();
      }
      if (k == ':' || k == '>') {
        ++i_;
        p = alternation(true);
      } else if (k == '=' || k == '!') {
        ++i_;
        Part inner = alternation(true);
        p = (k == '=' && !inner.nullable) ? Part{inner.first, false} : transparent();
      } else if (k == '<' && i_ + 1 < s_.size() && (s_[i_ + 1] == '=' || s_[i_ + 1] == '!')) {
        i_ += 2;
        (void)alternation(true);
        p = transparent();
      } else if (k == '<' || k == '\'') {
        const char close = k == '<' ? '>' : '\'';
        const size_t end = s_.find(close, i_ + 1);
        if (end == std::string_view::npos) {
          bail_ = true;
          return {};
        }
        i_ = end + 1;
        p = alternation(true);
      } else {
        // Options: (?imx-imx) for the rest of the group, (?imx-imx:...) for what it holds.
        bool on = true;
        bool icase = icase_;
        while (i_ < s_.size() && s_[i_] != ')' && s_[i_] != ':') {
          const char o = s_[i_++];
          if (o == '-') on = false;
          else if (o == 'i') icase = on;
          else if (o == 'x' && on) bail_ = true;  // extended mode: blanks and comments
          else if (o != 'm' && o != 'x') bail_ = true;
        }
        if (bail_ || i_ >= s_.size()) {
          bail_ = true;
          return {};
        }
        // Case is only ever turned on here: an answer too wide is still right. An option
        // without a colon holds to the end of the enclosing group, which restores it.
        if (s_[i_] == ')') {
          ++i_;
          icase_ = icase_ || icase;
          return transparent();
        }
        ++i_;
        icase_ = icase_ || icase;
        p = alternation(true);
      }
    }
    if (bail_) return {};
    if (!at(')')) {
      bail_ = true;
      return {};
    }
    ++i_;
    icase_ = saved_icase;
    return p;
  }

  Part escape() {
    // At '\'.
    if (i_ + 1 >= s_.size()) {
      bail_ = true;
      return {};
    }
    const char e = s_[i_ + 1];
    i_ += 2;
    Part p;
    switch (e) {
      case 'A':
        if (allow_a_) p.first.at_text_start = true;
        return p;
      case 'G':
        if (allow_g_) p.first.at_search_start = true;
        return p;
      case 'z':
        p.first.at_text_end = true;
        return p;
      case 'Z':
        p.first.at_text_end = true;
        p.first.bytes.set('\n');
        return p;
      case 'b':
      case 'B':
      case 'K':
      case 'y':
      case 'Y':
        return transparent();
      case 'g':
        bail_ = true;
        return p;
      case 'k':
      case 'p':
      case 'P':
      case 'R':
      case 'X':
      case 'O':
      case 'N':
        // These read more than a letter; what follows is skipped as ordinary text, which only
        // widens the answer.
        add_every_byte(p.first.bytes);
        p.nullable = e == 'k';
        return p;
      default:
        break;
    }
    if (is_number_char(e)) {
      // A back-reference may be empty.
      add_every_byte(p.first.bytes);
      p.nullable = true;
      while (i_ < s_.size() && is_number_char(s_[i_])) ++i_;
      return p;
    }
    if (shorthand(e, p.first.bytes)) return p;
    uint32_t cp = 0;
    if (escaped_char(e, cp)) add_char(p.first.bytes, cp);
    else add_every_byte(p.first.bytes);
    return p;
  }

  Part atom() {
    const char c = s_[i_];
    switch (c) {
      case '(':
        return group();
      case '[':
        return char_class();
      case '\\':
        return escape();
      case '.': {
        ++i_;
        Part p;
        add_every_byte(p.first.bytes);
        return p;
      }
      case '^': {
        ++i_;
        // Lines hold one break, at their end: a line start is the text's start or its end.
        Part p;
        p.first.at_text_start = p.first.at_text_end = true;
        return p;
      }
      case '$': {
        ++i_;
        Part p;
        p.first.at_text_end = true;
        p.first.bytes.set('\n');
        return p;
      }
      default: {
        Part p;
        add_char(p.first.bytes, take_char());
        return p;
      }
    }
  }

  // Atoms one after another: the first that cannot match nothing ends what can begin them.
  Part sequence() {
    Part out;
    bool open = true;  // every atom so far may match nothing
    while (i_ < s_.size() && !bail_) {
      const char c = s_[i_];
      if (c == '|' || c == ')') break;
      Part a = atom();
      if (bail_) break;
      a.nullable = quantifier(a.nullable);
      if (!open) continue;
      out.first.add(a.first);
      if (!a.nullable) open = false;
    }
    out.nullable = open;
    return out;
  }

  Part alternation(bool in_group) {
    const bool saved_icase = icase_;
    Part out;
    bool first = true;
    for (;;) {
      Part p = sequence();
      if (bail_) return {};
      out.first.add(p.first);
      out.nullable = first ? p.nullable : (out.nullable || p.nullable);
      first = false;
      if (!at('|')) break;
      ++i_;
    }
    if (in_group && !at(')')) bail_ = true;
    icase_ = saved_icase;
    return out;
  }

  std::string_view s_;
  size_t i_ = 0;
  bool allow_a_, allow_g_;
  bool icase_ = false;
  bool bail_ = false;
};

}  // namespace

StartSet start_set(std::string_view pattern, bool allow_a, bool allow_g) {
  return Reader(pattern, allow_a, allow_g).read();
}

}  // namespace kit_syntax
