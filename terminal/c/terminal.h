// The terminal handle of the C interface: the terminal model, the caller's callbacks and the
// state the interface keeps beside them. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dededoz/grid_ref.h"
#include "dededoz/selection.h"
#include "dededoz/terminal.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/lib/allocator.h"
#include "terminal/page/page_list.h"
#include "terminal/screen/selection.h"
#include "terminal/screen/terminal.h"

namespace terminal::c {

// The caller's callbacks, all null at creation.
struct Callbacks {
  dededoz_terminal_write_pty_fn write_pty = nullptr;
  dededoz_terminal_bell_fn bell = nullptr;
  dededoz_terminal_enquiry_fn enquiry = nullptr;
  dededoz_terminal_xtversion_fn xtversion = nullptr;
  dededoz_terminal_title_changed_fn title_changed = nullptr;
  dededoz_terminal_window_size_fn window_size = nullptr;
  dededoz_terminal_color_scheme_fn color_scheme = nullptr;
  dededoz_terminal_device_attributes_fn device_attributes = nullptr;
  dededoz_terminal_pwd_changed_fn pwd_changed = nullptr;
  dededoz_terminal_clipboard_write_fn clipboard_write = nullptr;
  dededoz_terminal_desktop_notification_fn desktop_notification = nullptr;
  dededoz_terminal_progress_report_fn progress_report = nullptr;
  dededoz_terminal_unknown_sequence_fn unknown_sequence = nullptr;
  dededoz_terminal_clipboard_read_fn clipboard_read = nullptr;
  dededoz_terminal_render_hold_fn render_hold = nullptr;
  dededoz_terminal_semantic_prompt_fn semantic_prompt = nullptr;
  dededoz_terminal_reset_fn reset = nullptr;
  dededoz_terminal_program_status_fn program_status = nullptr;
  dededoz_terminal_resize_window_fn resize_window = nullptr;
};

// Bytes the handle owns, allocated from the terminal's allocator.
struct OwnedBytes {
  uint8_t* ptr = nullptr;
  size_t len = 0;
};

// The terminal handle's scrollback byte limit at creation.
inline constexpr size_t default_scrollback_bytes = 10'000'000;
// The kitty image byte limit of each of its screens at creation.
inline constexpr uint64_t default_image_limit = 10'000'000;

// The longest terminal name XTGETTCAP may answer instead of the built-in one.
inline constexpr size_t max_terminal_name = stream_terminal::Handler::max_terminal_name;

}  // namespace terminal::c

struct dededoz_search_impl;

struct dededoz_terminal_impl {
  terminal::lib::Allocator alloc;
  terminal::Terminal* model = nullptr;  // allocated from `alloc`
  terminal::c::OwnedBytes kitty_temp_dir;
  // The parser and the sequence handler, whose effects reach the callbacks below.
  terminal::stream_terminal::Stream stream{static_cast<terminal::Terminal*>(nullptr)};
  void* user_data = nullptr;
  terminal::c::Callbacks callbacks;
  // How many bytes of an unclaimed APC or OSC string are kept for the unknown-sequence
  // callback; they are kept only while that callback is set.
  uint64_t unknown_capture_bytes = 0;
  // The feature codes of the last device-attributes answer, so the reply never refers to
  // the caller's record.
  uint16_t device_features[64] = {};
  uint8_t terminal_name[terminal::c::max_terminal_name] = {};
  dededoz_search_impl* searches = nullptr;  // the search handles bound to this terminal, linked

  terminal::Screen& screen() const { return model->screen(); }
  terminal::stream_terminal::Handler& handler() { return stream.handler; }
};

namespace terminal::c {

// A grid reference as a pin, when it still names a cell: its page is alive and the cell lies
// inside the page. Grid references are plain values that outlive their pages.
std::optional<PageList::Pin> pin_from_ref(const dededoz_grid_ref& ref);
dededoz_grid_ref ref_from_pin(const PageList::Pin& pin);

// The rectangle flag of a selection record: its lowest bit.
bool rectangle_bit(const dededoz_selection& record);
// A selection record as a selection of pins, read without following its page addresses.
Selection selection_from_record(const dededoz_selection& record);
dededoz_selection record_from_selection(const Selection& selection);

// Whether `node` is a page of `list`.
bool list_holds(const PageList& list, const PageList::Node* node);

// Unbinds every search handle of a terminal that is being freed: they outlive it, unbound.
void unbind_searches(dededoz_terminal terminal);

// The fields of a style record for a style of the screen model.
dededoz_style style_record(const style::Style& style);

// Bytes for a record handed to the caller: an empty text gets a pointer that may not be read
// but is never null.
dededoz_string c_string(std::string_view text);
dededoz_string c_string(std::span<const uint8_t> bytes);

// The handle whose handler raised an effect.
inline dededoz_terminal handle_of(stream_terminal::Handler& handler) {
  return static_cast<dededoz_terminal>(handler.embedder);
}

// The adapters that turn the handler's effects into the caller's callbacks. The handler holds
// most of them from creation on; the program-status, clipboard and unknown-sequence ones only
// while their callback is set, because the handler acts differently when nobody listens.
struct Effects {
  using Handler = stream_terminal::Handler;

  // Fills the handler's effect table with the adapters that are always there.
  static void install(Handler& handler);

  static void writePtyTrampoline(Handler&, const uint8_t* bytes, size_t length);
  static void bellTrampoline(Handler&);
  static void desktopNotificationTrampoline(Handler&, const stream_terminal::DesktopNotification&);
  static std::optional<uint32_t> colorSchemeTrampoline(Handler&);
  static stream_terminal::DeviceAttributes deviceAttributesTrampoline(Handler&);
  static std::string_view enquiryTrampoline(Handler&);
  static std::optional<size_report::ReportSize> sizeTrampoline(Handler&);
  static void titleChangedTrampoline(Handler&);
  static void pwdChangedTrampoline(Handler&);
  static void progressReportTrampoline(Handler&, const stream_terminal::ProgressReport&);
  static void semanticPromptTrampoline(Handler&, const stream_terminal::SemanticPromptEvent&);
  static void resetTrampoline(Handler&);
  static void resizeWindowTrampoline(Handler&, stream_terminal::WindowSize);
  static std::string_view xtversionTrampoline(Handler&);
  static void renderHoldTrampoline(Handler&, bool hold);

  static void programStatusTrampoline(Handler&, const stream_terminal::ProgramStatusReport&);
  static void clipboardWriteTrampoline(Handler&, const stream_terminal::ClipboardWriteRequest&);
  static void clipboardReadTrampoline(Handler&, const stream_terminal::ClipboardReadRequest&);
  static void unknownSequenceTrampoline(Handler&, const stream_terminal::UnknownSequence&);
};

// Option 31: a byte maximum switches continuation tracking on or changes it; 0 switches it off.
void setContinuationMaxBytes(dededoz_terminal t, uint64_t max);

// How many bytes of unclaimed APC and OSC strings the parser keeps: the option's number while
// the unknown-sequence callback is set, else none.
void apply_unknown_capture(dededoz_terminal t);

}  // namespace terminal::c
