// The OSC parser: the body of one Operating System Command string (the bytes between ESC ] and
// its terminator) becomes one command. The command number is recognised byte by byte; the
// payload after the first ';' is captured into a bounded buffer and handed, at the end, to the
// payload parser of that number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace terminal::osc {

enum class Kind : uint8_t {
  no_command, title_change, icon_change, prompt_mark, clipboard_data, working_directory,
  pointer_shape, color_operation, kitty_color_request, desktop_notification, link_start, link_end,
  pause_request, message_box, tab_title, progress_report, wait_for_input, gui_macro, run_process,
  print_env_var, emulation_mode, console_comment, text_sizing, kitty_clipboard, kitty_dnd,
  context_signal, kitty_notification, unknown_command, program_status,
};

const char* kind_name(Kind kind);

// What one OSC string yields. Texts point into the parser's capture and stay valid until the
// parser is reset.
struct Command {
  Kind kind = Kind::no_command;
  std::string_view text;           // title_change; unknown_command: the kept text, digits included
  bool truncated = false;          // unknown_command: the kept text reached its limit
  bool terminated_by_bel = false;  // the string ended with BEL rather than ST
};

// The parser's states: four named ones, then one per digit prefix of a known command number.
enum class State : uint8_t { start, invalid, unknown, unknown_truncated, digits };

struct Config {
  bool has_allocator = true;                   // growable captures and colour request lists need one
  uint64_t growable_capture_limit = 8388608;   // bulk-data commands: clipboard, status, ...
  uint64_t unknown_capture_limit = 0;          // 0: unrecognised commands are dropped
};

class Parser {
 public:
  static constexpr size_t inline_size = 2048;

  Parser() = default;
  explicit Parser(const Config& config) : config_(config) {}
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void set_config(const Config& config) { config_ = config; }
  const Config& config() const { return config_; }

  // Releases what the previous string owns and starts over.
  void reset();
  // One byte of the body.
  void next(uint8_t byte);
  // A run of body bytes: the same as `next` for each, with the payload appended in one copy.
  void feed(std::span<const uint8_t> bytes);
  // Finishes the string; `terminator` is BEL, ESC (start of ST), CAN or SUB. The command stays
  // valid until the next reset.
  const Command* end(std::optional<uint8_t> terminator);

  // Appends a run of payload bytes to the current capture, up to its limit. Returns false when
  // not all bytes fit (after appending those that do) or the buffer could not grow; the
  // caller then treats it as an overflow.
  bool writeSlice(std::span<const uint8_t> bytes);

  // For diagnostics and tests: the state's name ("start", "invalid", "unknown",
  // "unknown_truncated" or the digits seen), and the bytes captured so far.
  std::string state_name() const;
  State state() const { return state_; }
  bool capturing() const { return capturing_; }
  std::span<const uint8_t> captured() const { return {capture_data(), used_}; }

 private:
  uint8_t* capture_data() { return growable_ ? heap_ : inline_; }
  const uint8_t* capture_data() const { return growable_ ? heap_ : inline_; }
  void start_capture();
  void start_fixed(uint64_t limit);
  bool start_growable(uint64_t initial, uint64_t limit);
  void capture_byte(uint8_t byte);
  bool grow_to(uint64_t wanted);
  void overflow();
  void unknownOrInvalid(uint8_t byte, bool keep_byte);
  const Command* finish_unknown(bool bel);
  const Command* parse_payload(bool bel);
  bool nul_terminate();

  Config config_;
  // The capture: the inline buffer, or a growable heap buffer.
  uint8_t* heap_ = nullptr;
  uint64_t heap_capacity_ = 0;
  uint64_t used_ = 0;
  uint64_t limit_ = 0;
  bool growable_ = false;
  bool capturing_ = false;
  Command command_;
  State state_ = State::start;
  uint16_t number_ = 0;  // the digits seen, in state `digits`
  uint8_t inline_[inline_size];
};

}  // namespace terminal::osc
