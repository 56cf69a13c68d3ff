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

#include "terminal/screen/semantic_prompt.h"
#include "terminal/stream/osc_color.h"

namespace terminal::osc {

enum class Kind : uint8_t {
  no_command, title_change, icon_change, prompt_mark, clipboard_data, working_directory,
  pointer_shape, color_operation, kitty_color_request, desktop_notification, link_start, link_end,
  pause_request, message_box, tab_title, progress_report, wait_for_input, gui_macro, run_process,
  print_env_var, emulation_mode, console_comment, text_sizing, kitty_clipboard, kitty_dnd,
  context_signal, kitty_notification, unknown_command, program_status,
};

const char* kind_name(Kind kind);

// OSC 7501: what a program says it is doing.
enum class ProgramState : uint8_t { idle = 0, working = 1, done = 2, blocked = 3, error = 4, clear = 5 };

struct PromptMark {
  PromptAction action = PromptAction::fresh_line;
  std::string_view options;  // `;`-separated key=value options
};

struct ClipboardData {
  uint8_t selection = 'c';  // 's' the selection, 'p' the primary selection, anything else the clipboard
  std::string_view data;    // base64, or "?" for a read
};

struct Link {
  std::string_view uri;
  std::optional<std::string_view> id;
};

struct Notification {
  std::string_view title;
  std::string_view body;
};

// OSC 9;4.
struct Progress {
  enum class State : uint8_t { remove = 0, set = 1, error = 2, indeterminate = 3, pause = 4 };
  State state = State::remove;
  std::optional<uint8_t> percentage;
};

// OSC 9;10.
struct EmulationMode {
  std::optional<bool> first;
  std::optional<bool> second;
};

// OSC 66.
struct TextSizing {
  std::string_view text;
  uint8_t scale = 1;        // 1 to 7
  uint8_t width = 0;        // 0 to 7
  uint8_t numerator = 0;    // 0 to 15
  uint8_t denominator = 0;  // 0 to 15
  uint8_t vertical = 0;     // 0 to 2
  uint8_t horizontal = 0;   // 0 to 2
};

// OSC 5522, OSC 72 and OSC 99: metadata up to the first `;`, the rest as payload.
struct KittyPayload {
  std::string_view metadata;
  std::optional<std::string_view> payload;
};

// OSC 3008.
struct ContextSignal {
  std::string_view id;  // 1 to 64 printable ASCII bytes
  bool is_end = false;
  std::string_view fields;
};

// OSC 7501: a report, or the question which states are understood.
struct ProgramStatus {
  bool query = false;
  std::string_view payload;  // a report: the whole payload, for reading its other fields
  ProgramState state = ProgramState::clear;
};

// What one OSC string yields. Only the members of its kind are meaningful. Texts point into
// the parser's capture, and colour request lists belong to the parser: both stay valid until
// the parser is reset.
struct Command {
  Kind kind = Kind::no_command;
  bool terminated_by_bel = false;  // the string ended with BEL rather than ST
  // title_change, icon_change, working_directory, pointer_shape, message_box, gui_macro,
  // run_process, print_env_var, console_comment; unknown_command: the kept text, digits included.
  std::string_view text;
  bool truncated = false;  // unknown_command: the kept text reached its limit
  std::optional<std::string_view> tab_title;
  uint16_t pause_ms = 0;
  PromptMark prompt;
  ClipboardData clipboard;
  Link link;
  Notification notification;
  Progress progress;
  EmulationMode emulation;
  TextSizing sizing;
  KittyPayload kitty;  // kitty_clipboard, kitty_dnd, kitty_notification
  ContextSignal context;
  ProgramStatus status;
  ColorOperation color;  // color_operation
  RequestList<KittyColorRequest> kitty_color;  // kitty_color_request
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
  const Command* invalid();
  bool nul_terminate();
  std::string_view payload() const { return {reinterpret_cast<const char*>(capture_data()), used_}; }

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
