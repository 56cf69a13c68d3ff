// A light reader of terminal output: it follows the escape-sequence structure closely enough to
// know the modes a program set, its title, where a sequence or character ends, and to hand out
// OSC strings and plain text. It draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvo_core {

class OutputScanner {
 public:
  // Receives what a feed finds; every callback is optional.
  class Sink {
   public:
    virtual ~Sink() = default;
    // Printable bytes (UTF-8 text) outside any sequence.
    virtual void text(std::string_view) {}
    // A C0 control outside any sequence: line feed, carriage return, backspace, tab, ...
    virtual void control(char) {}
    // A complete OSC string: its body (without ESC ] and terminator), whether the body was cut
    // at the capture limit, and whether it ended with BEL rather than ST.
    virtual void osc(std::string_view, bool, bool) {}
  };

  // OSC bodies are kept up to this many bytes; longer ones are reported cut.
  static constexpr size_t osc_capture_limit = 8192;

  OutputScanner();

  void feed(std::string_view bytes, Sink* sink = nullptr);

  // Outside every sequence and not inside a multibyte character: a place where output can be
  // cut and replayed from.
  bool at_rest() const { return state_ == State::Ground && utf8_left_ == 0; }

  // A DEC private mode (CSI ? n h / l) among those followed; false for others.
  bool mode(uint16_t number) const;
  bool alternate_screen() const { return alternate_; }
  const std::string& title() const { return title_; }

  // Sequences that, after a full reset, bring a terminal to the modes and title followed here.
  std::string restore() const;

 private:
  enum class State : uint8_t { Ground, Escape, EscapeIntermediate, Csi, CsiIgnore, Osc, OscEscape, String, StringEscape };

  static constexpr size_t max_params = 16;

  void ground(std::string_view bytes, size_t& i, Sink* sink);
  void escape_final(char c);
  void csi_final(char c);
  void osc_end(bool bel, Sink* sink);
  void set_mode(uint16_t number, bool on);
  void reset();

  State state_ = State::Ground;
  uint8_t utf8_left_ = 0;
  // CSI being read
  char csi_private_ = 0;
  char csi_intermediate_ = 0;
  uint8_t param_count_ = 0;
  uint32_t params_[max_params] = {};
  // OSC being read
  std::string osc_;
  bool osc_cut_ = false;
  // followed state
  uint32_t modes_;
  bool alternate_ = false;
  bool keypad_ = false;
  std::string title_;
};

}  // namespace mirvo_core
