// The adapters between the sequence handler's effects and the caller's callbacks: each finds
// its handle from the handler, converts the handler's values into the C records, calls the
// callback with the handle and the user data, and converts what it answers back. An absent
// callback, or one that declines, leaves the handler's own default.
#include <algorithm>
#include <cstring>

#include "terminal/c/terminal.h"

namespace terminal::c {
namespace {

namespace st = stream_terminal;

// Connects a handler's effect table to the C callbacks kept in a terminal handle. install() fills
// the table with static trampolines; when the handler raises an effect, its trampoline recovers
// the handle, looks at the callback slot at that moment and builds whatever record the callback
// needs. Because slots are read at call time, a callback behind an installed trampoline can be set
// or cleared without installing again. Records passed to callbacks are locals of the trampoline,
// so their addresses are good only until the callback returns. Questions answer with nullopt, an
// empty view or the default attributes when the caller has nothing to say.
std::string_view effects_view(const dededoz_string& s) {
  // A caller's string with no bytes behind it counts as empty.
  if (!s.ptr || s.len == 0) return {};
  // The view borrows the caller's bytes and relies on no terminator, so they must stay readable
  // after the callback returns, until the handler has used the answer.
  return {reinterpret_cast<const char*>(s.ptr), s.len};
}

// What the handler answers for a device-attributes request nobody else answers.
st::DeviceAttributes effects_default_attributes() {
  st::DeviceAttributes da;
  da.conformance_level = 62;
  // feature_count says how much of features counts, so adding an entry here means raising it too:
  // one entry now, at index 0, with a count of 1.
  da.features[0] = 22;
  da.feature_count = 1;
  da.device_type = 1;
  return da;
}

// Calls a callback that takes nothing beyond the handle and the user data, when it is set.
template <class Fn>
void effects_notify(st::Handler& h, Fn Callbacks::*slot) {
  dededoz_terminal t = handle_of(h);
  // The slot is read once into fn, so the pointer that was tested is the pointer that is called.
  if (Fn fn = t->callbacks.*slot) fn(t, t->user_data);
}

}  // namespace

// Trampolines go in whether or not their callbacks are set, since they test for that themselves.
// Anything stored in these entries beforehand is overwritten.
void Effects::install(Handler& h) {
  st::Effects& e = h.effects;
  e.writePty = writePtyTrampoline;
  e.bell = bellTrampoline;
  e.desktopNotification = desktopNotificationTrampoline;
  e.colorScheme = colorSchemeTrampoline;
  e.deviceAttributes = deviceAttributesTrampoline;
  e.enquiry = enquiryTrampoline;
  e.sizeQuery = sizeTrampoline;
  e.titleChanged = titleChangedTrampoline;
  e.pwdChanged = pwdChangedTrampoline;
  e.progressReport = progressReportTrampoline;
  e.semanticPrompt = semanticPromptTrampoline;
  e.reset = resetTrampoline;
  e.resizeWindow = resizeWindowTrampoline;
  e.xtversion = xtversionTrampoline;
  e.renderHold = renderHoldTrampoline;
  // Drag and drop has no callback in this interface; program status, the clipboard and
  // unknown sequences are set with their callbacks.
  e.dragAndDrop = nullptr;
  e.programStatus = nullptr;
  e.clipboardWrite = nullptr;
  e.clipboardRead = nullptr;
  // This hook belongs to the handler itself and not to its effects table. While it is null,
  // unknownSequenceTrampoline is not reached through it.
  h.unknownSequence = nullptr;
}

// The bytes are passed on as pointer and length without a copy here; with no callback set they are
// dropped.
void Effects::writePtyTrampoline(Handler& h, const uint8_t* bytes, size_t length) {
  dededoz_terminal t = handle_of(h);
  if (t->callbacks.write_pty) t->callbacks.write_pty(t, t->user_data, bytes, length);
}

void Effects::bellTrampoline(Handler& h) { effects_notify(h, &Callbacks::bell); }

void Effects::desktopNotificationTrampoline(Handler& h, const st::DesktopNotification& n) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.desktop_notification) return;
  // The leading size tells the callback how large a record it was given.
  const dededoz_desktop_notification record{sizeof(dededoz_desktop_notification), c_string(n.title),
                                            c_string(n.body)};
  t->callbacks.desktop_notification(t, t->user_data, &record);
}

std::optional<uint32_t> Effects::colorSchemeTrampoline(Handler& h) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.color_scheme) return std::nullopt;
  // Starting at 0 gives a defined answer when a callback returns true without writing one.
  uint32_t scheme = 0;
  if (!t->callbacks.color_scheme(t, t->user_data, &scheme)) return std::nullopt;
  return scheme;
}

// The defaults stand in as a whole: a callback that returns false has its record ignored, even the
// fields it filled.
st::DeviceAttributes Effects::deviceAttributesTrampoline(Handler& h) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.device_attributes) return effects_default_attributes();
  dededoz_device_attributes record;
  // Fields the callback leaves alone read as zero, so one that sets just the level and returns
  // true reports no features.
  std::memset(&record, 0, sizeof(record));
  if (!t->callbacks.device_attributes(t, t->user_data, &record)) return effects_default_attributes();

  // The callback's count is cut to what the handler's array holds before it sizes either copy; a
  // larger count would run past da.features.
  const size_t count = std::min<size_t>(record.feature_count, st::DeviceAttributes::max_features);
  // The list passes through an array in the handle, which afterwards still holds the features of
  // the last accepted answer.
  std::memcpy(t->device_features, record.features, count * sizeof(uint16_t));
  st::DeviceAttributes da;
  std::copy_n(t->device_features, count, da.features.begin());
  // The cast keeps the count intact as long as max_features is at most 255.
  da.feature_count = static_cast<uint8_t>(count);
  da.conformance_level = record.conformance_level;
  da.device_type = record.device_type;
  da.firmware_version = record.firmware_version;
  da.rom_cartridge = record.rom_cartridge;
  da.unit_id = record.unit_id;
  return da;
}

std::string_view Effects::enquiryTrampoline(Handler& h) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.enquiry) return {};
  // A null or zero-length answer ends up the same as having no callback: an empty view.
  return effects_view(t->callbacks.enquiry(t, t->user_data));
}

std::optional<size_report::ReportSize> Effects::sizeTrampoline(Handler& h) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.window_size) return std::nullopt;
  dededoz_size_report r{};
  if (!t->callbacks.window_size(t, t->user_data, &r)) return std::nullopt;
  // The values are positional, rows before columns and cell width before cell height; swapping a
  // pair would still compile.
  return size_report::ReportSize{r.rows, r.columns, r.cell_width, r.cell_height};
}

void Effects::titleChangedTrampoline(Handler& h) { effects_notify(h, &Callbacks::title_changed); }

void Effects::pwdChangedTrampoline(Handler& h) { effects_notify(h, &Callbacks::pwd_changed); }

void Effects::progressReportTrampoline(Handler& h, const st::ProgressReport& report) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.progress_report) return;
  dededoz_progress_report record{};
  record.size = sizeof(record);
  record.state = report.state;
  // A report without a percentage becomes 255, which keeps it apart from a real 0.
  record.progress = report.percentage.value_or(255);
  t->callbacks.progress_report(t, t->user_data, &record);
}

void Effects::semanticPromptTrampoline(Handler& h, const st::SemanticPromptEvent& event) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.semantic_prompt) return;
  using Kind = st::SemanticPromptEvent::Kind;
  dededoz_semantic_prompt record{};
  record.size = sizeof(record);
  // The kind crosses the interface as its number, so the C constants must keep the same values as
  // Kind.
  record.event = static_cast<uint32_t>(event.kind);
  // Fields that belong to one kind of event are blanked for the others, so a callback does not see
  // a leftover value.
  record.prompt_kind = event.kind == Kind::prompt_start ? event.prompt_kind : 0;
  record.has_exit_code = event.exit_code.has_value();
  // 0 stands both for a real exit code of 0 and for none; has_exit_code tells them apart.
  record.exit_code = event.exit_code.value_or(0);
  record.command_line = c_string(event.kind == Kind::command_start ? event.command_line : std::string_view{});
  record.error = c_string(event.kind == Kind::command_end ? event.error : std::string_view{});
  t->callbacks.semantic_prompt(t, t->user_data, &record);
}

void Effects::resetTrampoline(Handler& h) { effects_notify(h, &Callbacks::reset); }

void Effects::resizeWindowTrampoline(Handler& h, st::WindowSize size) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.resize_window) return;
  dededoz_resize_window record{};
  record.kind = 0;  // character cells
  record.rows = size.rows;
  record.columns = size.cols;
  t->callbacks.resize_window(t, t->user_data, &record);
}

std::string_view Effects::xtversionTrampoline(Handler& h) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.xtversion) return {};
  return effects_view(t->callbacks.xtversion(t, t->user_data));
}

void Effects::renderHoldTrampoline(Handler& h, bool hold) {
  dededoz_terminal t = handle_of(h);
  if (t->callbacks.render_hold) t->callbacks.render_hold(t, t->user_data, hold);
}

void Effects::unknownSequenceTrampoline(Handler& h, const st::UnknownSequence& sequence) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.unknown_sequence) return;
  dededoz_unknown_sequence record;
  // Clears the whole record, including the parts that the branch taken below does not fill.
  std::memset(&record, 0, sizeof(record));
  if (sequence.kind == st::UnknownSequence::Kind::apc) {
    record.kind = DEDEDOZ_UNKNOWN_SEQUENCE_APC;
    record.value.apc.truncated = sequence.truncated;
    record.value.apc.data = c_string(sequence.text);
  } else {
    // Any kind other than apc is reported as OSC, so a new kind in the handler needs a branch of
    // its own.
    record.kind = DEDEDOZ_UNKNOWN_SEQUENCE_OSC;
    record.value.osc.truncated = sequence.truncated;
    record.value.osc.data = c_string(sequence.text);
    record.value.osc.bel_terminated = sequence.terminated_by_bel ? 1 : 0;
  }
  t->callbacks.unknown_sequence(t, t->user_data, &record);
}

}  // namespace terminal::c
