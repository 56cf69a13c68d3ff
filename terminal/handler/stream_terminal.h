// The sequence handler: the receiving end of a terminal's stream. It applies each action to
// its terminal, writes replies back towards the program, and tells the embedder about events
// through a fixed set of effect slots. An empty slot means nobody listens.
//
// A write never fails: an action whose terminal operation fails sets the sticky `had_error`
// flag and the stream goes on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/error.h"
#include "terminal/handler/apc.h"
#include "terminal/handler/clipboard.h"
#include "terminal/handler/dcs.h"
#include "terminal/page/style.h"
#include "terminal/stream/size_report.h"
#include "terminal/stream/stream.h"
#include "terminal/stream/stream_action.h"

namespace terminal {
struct Terminal;
}

namespace terminal::stream_terminal {

namespace action = terminal::stream::action;
using size_report::ReportSize;

// What the embedder answers to a device-attributes request.
struct DeviceAttributes {
  static constexpr size_t max_features = 64;
  std::array<uint16_t, max_features> features{};
  uint8_t feature_count = 0;
  uint16_t conformance_level = 0;
  uint32_t unit_id = 0;
  uint16_t device_type = 0;
  uint16_t firmware_version = 0;
  uint16_t rom_cartridge = 0;
};

// OSC 9;4: a progress state and an optional percentage.
struct ProgressReport {
  uint32_t state = 0;
  std::optional<uint8_t> percentage;
};

// OSC 7501: the state a program reports, with the whole payload for reading its other fields
// (with the rules of terminal/stream/osc_program_status.h).
using ProgramState = osc::ProgramState;
struct ProgramStatusReport {
  std::string_view payload;
  ProgramState state = ProgramState::clear;
};

struct DesktopNotification {
  std::string_view title;
  std::string_view body;
};

// CSI 8 ; rows ; cols t, already bounded (0: keep that dimension).
struct WindowSize {
  uint16_t rows = 0;
  uint16_t cols = 0;
};

// An APC or OSC string no protocol claims, kept up to the embedder's byte limit. For an OSC
// the text begins with its number.
struct UnknownSequence {
  enum class Kind : uint8_t { apc = 0, osc = 1 };
  std::string_view text;
  bool truncated = false;
  bool terminated_by_bel = false;  // OSC only
  Kind kind = Kind::osc;
};

// OSC 133, after the terminal applied a mark (a fresh-line mark raises none). Texts are valid
// during the effect call only.
struct SemanticPromptEvent {
  enum class Kind : uint32_t { prompt_start = 1, input_start = 2, command_start = 3, command_end = 4 };
  std::string_view command_line;  // command_start: the command the shell runs, if it said
  std::string_view error;         // command_end: the shell's error text, if any
  Kind kind = Kind::prompt_start;
  uint32_t prompt_kind = 0;  // prompt_start: 0 initial, 1 right, 2 continuation, 3 secondary
  std::optional<int32_t> exit_code;  // command_end
};

// Clipboard requests (OSC 52 and the kitty clipboard protocol). A request lives only during
// its effect call; the embedder answers by calling `reply` with `reply_context` before the
// effect returns. The side that made the request decides what no answer, or a second one,
// means.
using ClipboardLocation = clipboard::Location;

using ClipboardItem = clipboard::Entry;

struct ClipboardWriteReply {
  enum class Result : uint8_t { done, denied, unsupported, busy, invalid, io_error };
  Result result = Result::unsupported;
  bool remember = false;  // keep the permission for the request's name and password
};

struct ClipboardWriteRequest {
  std::span<const ClipboardItem> items;  // none: clear the clipboard
  std::string_view name;                 // the requesting program's, when it gave one
  ClipboardLocation location = ClipboardLocation::standard;
  bool granted = false;  // a remembered permission covers this request
  bool has_password = false;
  void* reply_context = nullptr;
  void (*reply)(void* context, const ClipboardWriteReply& reply) = nullptr;
};

struct ClipboardReadReply {
  enum class Result : uint8_t { data, denied, unsupported, busy, io_error };
  Result result = Result::unsupported;
  std::span<const ClipboardItem> items;              // data: one per MIME type
  std::span<const std::string_view> mime_types;      // data: what the clipboard offers
  bool remember = false;
};

struct ClipboardReadRequest {
  std::span<const std::string_view> mime_types;  // wanted, in order
  std::string_view name;
  ClipboardLocation location = ClipboardLocation::standard;
  bool list_types = false;  // the program asked which MIME types are on offer
  bool granted = false;
  bool has_password = false;
  void* reply_context = nullptr;
  void (*reply)(void* context, const ClipboardReadReply& reply) = nullptr;
};

// A change of the program's drop target (kitty drag and drop): it registered or unregistered,
// reported a complete accept status, or ended a drop with an operation (0, 1 or 2). The texts
// are read from the terminal's drop state.
struct DragAndDropEvent {
  enum class Kind : uint8_t { registration_changed = 0, accept_status_changed = 1, drop_ended = 2 };
  Kind kind = Kind::registration_changed;
  uint8_t operation = 0;  // drop_ended

  // The event's number: 0 and 1 as the kind, 2 to 4 a drop ended with operation 0 to 2.
  uint8_t code() const { return static_cast<uint8_t>(static_cast<uint8_t>(kind) + operation); }
};

struct Handler;

// The effect slots, filled by the embedder. Every slot takes the handler first.
struct Effects {
  // A reply for the program: `bytes` is followed by a NUL that `length` does not count.
  void (*writePty)(Handler&, const uint8_t* bytes, size_t length) = nullptr;
  void (*bell)(Handler&) = nullptr;
  void (*desktopNotification)(Handler&, const DesktopNotification&) = nullptr;
  void (*dragAndDrop)(Handler&, const DragAndDropEvent&) = nullptr;
  // 1 = dark, anything else light; none = no answer.
  std::optional<uint32_t> (*colorScheme)(Handler&) = nullptr;
  DeviceAttributes (*deviceAttributes)(Handler&) = nullptr;
  // The answerback; the bytes must stay valid until the handler copied them.
  std::string_view (*enquiry)(Handler&) = nullptr;
  std::optional<ReportSize> (*sizeQuery)(Handler&) = nullptr;
  void (*titleChanged)(Handler&) = nullptr;
  void (*pwdChanged)(Handler&) = nullptr;
  void (*progressReport)(Handler&, const ProgressReport&) = nullptr;
  void (*programStatus)(Handler&, const ProgramStatusReport&) = nullptr;
  void (*semanticPrompt)(Handler&, const SemanticPromptEvent&) = nullptr;
  void (*reset)(Handler&) = nullptr;
  void (*resizeWindow)(Handler&, WindowSize) = nullptr;
  void (*clipboardWrite)(Handler&, const ClipboardWriteRequest&) = nullptr;
  void (*clipboardRead)(Handler&, const ClipboardReadRequest&) = nullptr;
  std::string_view (*xtversion)(Handler&) = nullptr;
  // true when synchronized output begins, false when it ends.
  void (*renderHold)(Handler&, bool) = nullptr;
};

// The name XTVERSION reports when the embedder gives none.
inline constexpr std::string_view default_version_name = "zivozizava";

// CSI 8 t asks the embedder for a window of this many rows and columns at most.
inline constexpr uint16_t max_window_rows = 1000;
inline constexpr uint16_t max_window_cols = 1000;

// The kitty clipboard protocol's state: the permissions remembered for passwords (a full reset
// forgets them) and the one write being received, chunk by chunk, until its commit.
struct KittyClipboard {
  static constexpr uint64_t default_budget = 67'108'864;
  static constexpr size_t max_grants = 32;
  static constexpr size_t max_entries = 64;  // MIME types of one write, and aliases

  struct Grant {
    std::string key;  // the password, 1 to 128 bytes
    bool read = false;
    bool write = false;
  };

  struct PendingWrite {
    struct Entry {
      std::string mime;
      size_t offset = 0;  // into `data`
      size_t length = 0;
    };
    struct Alias {
      std::string name;
      std::string target;  // a MIME type
    };
    std::string id;
    std::string pw;
    std::string name;
    std::string data;  // every decoded byte of the write
    std::vector<Entry> entries;
    std::vector<Alias> aliases;
    uint64_t budget = 0;
    clipboard::Location location = clipboard::Location::standard;
    std::optional<size_t> current;  // the entry chunks go to
    char carry[3] = {};             // base64 characters left over from the last chunk
    uint8_t carry_len = 0;
  };

  std::vector<Grant> grants;  // oldest first
  std::optional<PendingWrite> pending;
  uint64_t budget = default_budget;  // decoded bytes of one write

  void free_grants() { std::vector<Grant>().swap(grants); }
  // Remembers a permission for `key`; an empty key or one over 128 bytes is not kept.
  void grant(std::string_view key, bool read);
  const Grant* find_grant(std::string_view key) const;
};

struct Handler {
  static constexpr uint64_t default_dcs_max_bytes = 1'048'576;
  static constexpr size_t max_terminal_name = 128;

  Terminal* terminal = nullptr;
  // The embedder's own record, for its effect functions to find.
  void* embedder = nullptr;
  Effects effects;
  ApcState apc;
  dcs::State dcs;
  uint64_t dcs_max_bytes = default_dcs_max_bytes;
  KittyClipboard kitty_clipboard;
  void (*unknownSequence)(Handler&, const UnknownSequence&) = nullptr;
  // Replaces the terminal name in XTGETTCAP replies when 1 to 128 bytes; the embedder keeps
  // the bytes.
  std::string_view terminal_name;
  bool had_error = false;
  bool title_report_allowed = false;
  bool checksum_report_allowed = false;

  // Rectangle checksums (DECRQCRA) read every cell of the rectangle, and a short request can
  // ask for a whole large screen again and again. The cells summed come out of a credit that
  // the output itself refills, a few cells per byte, up to a burst of at least two whole
  // screens: a test suite checking the screen now and then never runs short, while a flood
  // of requests is answered at the cost of its bytes. A request beyond the credit is answered
  // as for an empty rectangle.
  static constexpr uint64_t checksum_cells_per_byte = 64;
  static constexpr uint64_t checksum_min_burst = uint64_t{1} << 22;
  uint64_t checksum_credit = UINT64_MAX;  // at or above the burst: the whole burst
  // Called by the stream with the length of each write.
  void fed(size_t bytes);
  uint64_t checksum_burst() const;

  explicit Handler(Terminal* t) : terminal(t) {}
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Text.
  void vt(const action::print& a);
  void vt(const action::print_slice& a);
  void vt(const action::print_repeat& a);

  // Controls, cursor motion and editing.
  void vt(const action::enquiry&);
  void vt(const action::bell&);
  void vt(const action::backspace&);
  void vt(const action::horizontal_tab& a);
  void vt(const action::horizontal_tab_back& a);
  void vt(const action::linefeed&);
  void vt(const action::carriage_return&);
  void vt(const action::invoke_charset& a);
  void vt(const action::configure_charset& a);
  void vt(const action::save_cursor&);
  void vt(const action::restore_cursor&);
  void vt(const action::decaln&);
  void vt(const action::index&);
  void vt(const action::next_line&);
  void vt(const action::reverse_index&);
  void vt(const action::tab_set&);
  void vt(const action::tab_clear_current&);
  void vt(const action::tab_clear_all&);
  void vt(const action::tab_reset&);
  void vt(const action::full_reset&);
  void vt(const action::protected_mode& a);
  void vt(const action::cursor_up& a);
  void vt(const action::cursor_down& a);
  void vt(const action::cursor_right& a);
  void vt(const action::cursor_left& a);
  void vt(const action::cursor_col& a);
  void vt(const action::cursor_col_relative& a);
  void vt(const action::cursor_row& a);
  void vt(const action::cursor_row_relative& a);
  void vt(const action::cursor_pos& a);
  void vt(const action::erase_display& a);
  void vt(const action::erase_line& a);
  void vt(const action::insert_blanks& a);
  void vt(const action::insert_lines& a);
  void vt(const action::delete_lines& a);
  void vt(const action::delete_chars& a);
  void vt(const action::erase_chars& a);
  void vt(const action::scroll_up& a);
  void vt(const action::scroll_down& a);
  void vt(const action::top_and_bottom_margin& a);
  void vt(const action::left_and_right_margin& a);
  void vt(const action::left_and_right_margin_ambiguous&);
  // A colour change before every character is common: a whole SGR sequence costs one
  // interning of the cursor's style, not one per attribute.
  static constexpr bool batches_attributes = true;
  void vt(const action::set_attribute& a);
  void vt(const action::set_attributes& a);
  void vt(const action::modify_key_format& a);
  void vt(const action::mouse_shift_capture& a);
  void vt(const action::cursor_style& a);
  void vt(const action::decstr&);
  void vt(const action::active_status_display& a);
  void vt(const action::kitty_keyboard_push& a);
  void vt(const action::kitty_keyboard_pop& a);
  void vt(const action::kitty_keyboard_set& a);
  void vt(const action::kitty_keyboard_set_or& a);
  void vt(const action::kitty_keyboard_set_not& a);
  void vt(const action::checksum_extension& a);
  void vt(const action::resize_window& a);

  // Modes.
  void vt(const action::set_mode& a);
  void vt(const action::reset_mode& a);
  void vt(const action::save_mode& a);
  void vt(const action::restore_mode& a);
  void vt(const action::request_mode& a);
  void vt(const action::request_mode_unknown& a);

  // Reports.
  void vt(const action::device_attributes& a);
  void vt(const action::device_status& a);
  void vt(const action::xtversion&);
  void vt(const action::size_report& a);
  void vt(const action::kitty_keyboard_query&);
  void vt(const action::checksum_rect& a);

  // Strings.
  void vt(const action::dcs_hook& a);
  void vt(const action::dcs_put& a);
  void vt(const action::dcs_unhook&);
  void vt(const action::window_title& a);
  void vt(const action::osc_command& a);
  void vt(const action::apc_start&);
  void vt(const action::apc_put& a);
  void vt(const action::apc_end& a);

  // The one place a mode changes, with its immediate effects. Fails with the error of a
  // screen switch or a resize; the mode keeps its new value even then.
  Result<void> setMode(modes::Mode mode, bool value);
  void sendModeReport(const modes::Report& report);
  void reportMode2048();
  void sendVisibilityReport();

  // Hands a reply to `writePty` when it is filled. `bytes[length]` must be a NUL.
  void write_reply(const char* bytes, size_t length);
  // Asks the embedder for the size and writes it in the given form.
  void write_size_report(size_report::Encoding encoding);
  // Records a failed action: the sticky flag and a log line naming the action.
  void report_error(const char* action_name, Error error);
  // Runs a finished kitty graphics command and sends its reply.
  void run_kitty_graphics(kitty::Command& command);

  // The completion of OSC 52 writes, which send no answer.
  static void ignoreWriteReply(void* context, const ClipboardWriteReply& reply);

 private:
  void cursor_home();
  // Interns the cursor's style after a change from `old`; on failure puts `old` back and
  // reports the failure as `action_name`.
  void style_changed(const style::Style& old, const char* action_name);
  Result<void> set_columns(uint16_t cols);

  // OSC commands.
  void icon_change(std::string_view icon);
  void report_pwd(std::string_view text);
  void start_hyperlink(const osc::Link& link);
  void semantic_prompt(const osc::PromptMark& mark);
  void pointer_shape(std::string_view name);
  void clipboard_data(const osc::Command& command);
  void kitty_clipboard_command(const osc::Command& command);
  void kitty_dnd_command(const osc::Command& command);
  void color_operation(const osc::Command& command);
  void kitty_color_request(const osc::Command& command);
  void program_status(const osc::Command& command);
};

static_assert(stream::Handler<Handler>);

// A terminal's stream, driving its handler.
using Stream = stream::Stream<Handler>;

}  // namespace terminal::stream_terminal
