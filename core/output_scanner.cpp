#include "core/output_scanner.h"

#include <algorithm>
#include <array>

#include "fmt/core.h"

namespace mirvo_core {

namespace {

struct ScannerMode {
  uint16_t number;
  bool initial;  // after a full reset
};

// The DEC private modes that a replay must restore: cursor keys, autowrap, cursor visibility,
// the mouse protocols, focus reporting and bracketed paste.
constexpr std::array<ScannerMode, 12> scanner_modes = {{
    {1, false},
    {7, true},
    {9, false},
    {25, true},
    {1000, false},
    {1002, false},
    {1003, false},
    {1004, false},
    {1005, false},
    {1006, false},
    {1015, false},
    {2004, false},
}};

uint32_t scanner_initial_modes() {
  uint32_t bits = 0;
  for (size_t i = 0; i < scanner_modes.size(); ++i)
    if (scanner_modes[i].initial) bits |= uint32_t(1) << i;
  return bits;
}

int scanner_mode_index(uint16_t number) {
  for (size_t i = 0; i < scanner_modes.size(); ++i)
    if (scanner_modes[i].number == number) return static_cast<int>(i);
  return -1;
}

constexpr char scanner_esc = 0x1B;
constexpr char scanner_bel = 0x07;
constexpr char scanner_can = 0x18;
constexpr char scanner_sub = 0x1A;

bool scanner_is_c0(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

OutputScanner::OutputScanner() : modes_(scanner_initial_modes()) {}

bool OutputScanner::mode(uint16_t number) const {
  const int i = scanner_mode_index(number);
  return i >= 0 && (modes_ >> i & 1) != 0;
}

void OutputScanner::set_mode(uint16_t number, bool on) {
  if (number == 47 || number == 1047 || number == 1049) {
    alternate_ = on;
    return;
  }
  const int i = scanner_mode_index(number);
  if (i < 0) return;
  if (on)
    modes_ |= uint32_t(1) << i;
  else
    modes_ &= ~(uint32_t(1) << i);
}

void OutputScanner::reset() {
  modes_ = scanner_initial_modes();
  alternate_ = false;
  keypad_ = false;
}

std::string OutputScanner::restore() const {
  std::string out;
  if (alternate_) out += "\x1b[?1049h";
  for (size_t i = 0; i < scanner_modes.size(); ++i) {
    const bool on = (modes_ >> i & 1) != 0;
    if (on != scanner_modes[i].initial) out += fmt::format("\x1b[?{}{}", scanner_modes[i].number, on ? 'h' : 'l');
  }
  if (keypad_) out += "\x1b=";
  if (!title_.empty()) out += "\x1b]2;" + title_ + "\x07";
  return out;
}

// A run of text, stopped by the first control byte.
void OutputScanner::ground(std::string_view bytes, size_t& i, Sink* sink) {
  const size_t start = i;
  for (; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (scanner_is_c0(c)) break;
      utf8_left_ = 0;
    } else if (c >= 0xC0) {
      utf8_left_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    } else if (utf8_left_ > 0) {
      --utf8_left_;
    }
  }
  if (sink && i > start) sink->text(bytes.substr(start, i - start));
}

void OutputScanner::feed(std::string_view bytes, Sink* sink) {
  for (size_t i = 0; i < bytes.size();) {
    if (state_ == State::Ground) {
      ground(bytes, i, sink);
      if (i == bytes.size()) break;
    }
    const char c = bytes[i++];
    const auto u = static_cast<unsigned char>(c);
    // CAN and SUB end any sequence; ESC starts a new one, except where it may begin ST.
    if (c == scanner_can || c == scanner_sub) {
      state_ = State::Ground;
      continue;
    }
    switch (state_) {
      case State::Ground:
        utf8_left_ = 0;
        if (c == scanner_esc)
          state_ = State::Escape;
        else if (sink)
          sink->control(c);
        break;
      case State::Escape:
        if (c == scanner_esc) break;
        if (scanner_is_c0(u)) break;  // executed inside the sequence; nothing to follow
        if (c == '[') {
          state_ = State::Csi;
          csi_private_ = csi_intermediate_ = 0;
          param_count_ = 0;
          params_[0] = 0;
        } else if (c == ']') {
          state_ = State::Osc;
          osc_.clear();
          osc_cut_ = false;
        } else if (c == 'P' || c == 'X' || c == '^' || c == '_') {
          state_ = State::String;
        } else if (u >= 0x20 && u <= 0x2F) {
          state_ = State::EscapeIntermediate;
        } else {
          escape_final(c);
          state_ = State::Ground;
        }
        break;
      case State::EscapeIntermediate:
        if (c == scanner_esc)
          state_ = State::Escape;
        else if (u >= 0x30 && u <= 0x7E)
          state_ = State::Ground;
        break;
      case State::Csi:
        if (c == scanner_esc) {
          state_ = State::Escape;
        } else if (c >= '0' && c <= '9') {
          if (param_count_ == 0) param_count_ = 1;
          uint32_t& p = params_[param_count_ - 1];
          if (p < 100000) p = p * 10 + static_cast<uint32_t>(c - '0');
        } else if (c == ';' || c == ':') {
          if (param_count_ == 0) param_count_ = 1;
          if (param_count_ == max_params) {
            state_ = State::CsiIgnore;
          } else {
            params_[param_count_++] = 0;
          }
        } else if (u >= 0x3C && u <= 0x3F) {
          // A private marker only counts in front of the parameters.
          if (param_count_ == 0 && csi_private_ == 0 && csi_intermediate_ == 0)
            csi_private_ = c;
          else
            state_ = State::CsiIgnore;
        } else if (u >= 0x20 && u <= 0x2F) {
          csi_intermediate_ = c;
        } else if (u >= 0x40 && u <= 0x7E) {
          csi_final(c);
          state_ = State::Ground;
        }
        break;
      case State::CsiIgnore:
        if (c == scanner_esc)
          state_ = State::Escape;
        else if (u >= 0x40 && u <= 0x7E)
          state_ = State::Ground;
        break;
      case State::Osc:
        if (c == scanner_bel) {
          osc_end(true, sink);
        } else if (c == scanner_esc) {
          state_ = State::OscEscape;
        } else if (!scanner_is_c0(u)) {
          if (osc_.size() < osc_capture_limit)
            osc_.push_back(c);
          else
            osc_cut_ = true;
        }
        break;
      case State::OscEscape:
        if (c == '\\') {
          osc_end(false, sink);
        } else {
          // Not ST: the string is dropped and this ESC starts a sequence of its own.
          state_ = State::Escape;
          --i;
        }
        break;
      case State::String:
        if (c == scanner_esc) state_ = State::StringEscape;
        break;
      case State::StringEscape:
        state_ = c == '\\' ? State::Ground : c == scanner_esc ? State::StringEscape : State::String;
        break;
    }
  }
}

void OutputScanner::escape_final(char c) {
  if (c == 'c') {
    reset();
  } else if (c == '=') {
    keypad_ = true;
  } else if (c == '>') {
    keypad_ = false;
  }
}

void OutputScanner::csi_final(char c) {
  if (csi_private_ == '?' && csi_intermediate_ == 0 && (c == 'h' || c == 'l')) {
    for (uint8_t i = 0; i < param_count_; ++i) set_mode(static_cast<uint16_t>(std::min<uint32_t>(params_[i], 65535)), c == 'h');
  } else if (csi_private_ == 0 && csi_intermediate_ == '!' && c == 'p') {
    // Soft reset: cursor keys, keypad, autowrap and cursor visibility return to their defaults.
    set_mode(1, false);
    set_mode(7, true);
    set_mode(25, true);
    keypad_ = false;
  }
}

void OutputScanner::osc_end(bool bel, Sink* sink) {
  state_ = State::Ground;
  const std::string_view body = osc_;
  if (!osc_cut_ && (body.starts_with("0;") || body.starts_with("2;"))) title_ = body.substr(2);
  if (sink) sink->osc(body, osc_cut_, bel);
}

}  // namespace mirvo_core
