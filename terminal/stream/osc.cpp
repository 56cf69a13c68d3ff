/*
 * Reads an OSC string: first its number, then a captured payload, which end hands to the parser
 * for that number. next collects digits until a ';' after a known number starts the capture, in
 * the inline buffer or on the heap. A string without a known number is captured whole as unknown
 * if the config allows it, and is invalid otherwise. feed does the same for a run of bytes. The
 * Command that end returns lives in the parser and its text can point into the capture, so it must
 * be used before reset, which readies the parser for the next string.
 */
#include "terminal/stream/osc.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminal/stream/osc_parsers.h"
#include "terminal/stream/stream_log.h"

namespace terminal::osc {
namespace {

// Every digit prefix of a known command number.
constexpr std::array<uint16_t, 51> osc_prefixes = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,    9,    10,   11,   12,   13,   14,  15,  16,
    17,  18,  19,  21,  22,  30,  300, 3008, 52,  55,   552,  5522, 66,   72,   75,  750, 7501,
    77,  777, 99,  104, 105, 110, 111, 112, 113,  114,  115,  116,  117,  118,  119, 133, 1337,
};

// Tells whether the digits so far can still lead to a known number: 552 can, towards 5522, while
// 553 cannot. The 32-bit argument keeps a sum such as 75010 from being cut to 16 bits before it is
// compared.
bool osc_is_prefix(uint32_t n) {
  return std::find(osc_prefixes.begin(), osc_prefixes.end(), n) != osc_prefixes.end();
}

// Prefixes that are not command numbers themselves.
bool osc_is_incomplete(uint16_t n) {
  switch (n) {
    case 3: case 6: case 30: case 300: case 55: case 552: case 75: case 750: case 77: return true;
    default: return false;
  }
}

// How a payload is stored. fixed uses the inline buffer; fixed_with_allocator does too, but is
// refused when the config has no allocator; growable starts on the heap and falls back to the
// inline buffer.
enum class OscCapture : uint8_t { fixed, fixed_with_allocator, growable };

OscCapture osc_capture_kind(uint16_t n) {
  switch (n) {
    case 4: case 5: case 21: case 104: case 105: return OscCapture::fixed_with_allocator;
    case 52: case 66: case 72: case 99: case 5522: case 7501: return OscCapture::growable;
    default: break;
  }
  if ((n >= 10 && n <= 19) || (n >= 110 && n <= 119)) return OscCapture::fixed_with_allocator;
  return OscCapture::fixed;
}

}  // namespace

const char* kind_name(Kind kind) {
  static constexpr const char* names[] = {
      "no_command", "title_change", "icon_change", "prompt_mark", "clipboard_data",
      "working_directory", "pointer_shape", "color_operation", "kitty_color_request",
      "desktop_notification", "link_start", "link_end", "pause_request", "message_box", "tab_title",
      "progress_report", "wait_for_input", "gui_macro", "run_process", "print_env_var",
      "emulation_mode", "console_comment", "text_sizing", "kitty_clipboard", "kitty_dnd",
      "context_signal", "kitty_notification", "unknown_command", "program_status",
  };
  // The enumerator's number is the index, so the names must stay in the order of Kind.
  return names[static_cast<size_t>(kind)];
}

Parser::~Parser() { std::free(heap_); }

void Parser::reset() {
  std::free(heap_);
  // Clearing the pointer keeps the destructor or the next reset from freeing the block twice.
  heap_ = nullptr;
  heap_capacity_ = 0;
  used_ = 0;
  limit_ = 0;
  growable_ = false;
  capturing_ = false;
  command_ = Command{};
  state_ = State::start;
  number_ = 0;
}

std::string Parser::state_name() const {
  switch (state_) {
    case State::start: return "start";
    case State::invalid: return "invalid";
    case State::unknown: return "unknown";
    case State::unknown_truncated: return "unknown_truncated";
    case State::digits: break;
  }
  return std::to_string(number_);
}

void Parser::start_fixed(uint64_t limit) {
  growable_ = false;
  used_ = 0;
  limit_ = std::min<uint64_t>(limit, inline_size);
  capturing_ = true;
}

// Overwrites heap_ without freeing it, so it may run only once between resets. An initial size of
// 0 allocates nothing and leaves the first block to grow_to. On false no capture has begun, and
// the caller can still use start_fixed.
bool Parser::start_growable(uint64_t initial, uint64_t limit) {
  if (initial != 0) {
    heap_ = static_cast<uint8_t*>(std::malloc(initial));
    if (heap_ == nullptr) return false;
  }
  heap_capacity_ = initial;
  growable_ = true;
  used_ = 0;
  limit_ = limit;
  capturing_ = true;
  return true;
}

void Parser::start_capture() {
  switch (osc_capture_kind(number_)) {
    case OscCapture::fixed:
      start_fixed(inline_size);
      return;
    case OscCapture::fixed_with_allocator:
      if (!config_.has_allocator) {
        if (stream_log::enabled()) {
          stream_log::write(stream_log::Level::warn, "osc",
                            "An allocator is required to process OSC " + std::to_string(number_) +
                                " but none was provided.");
        }
        // capturing_ stays false, and in this state next ignores all further bytes until reset.
        state_ = State::invalid;
        return;
      }
      start_fixed(inline_size);
      return;
    case OscCapture::growable: {
      uint64_t limit = config_.growable_capture_limit;
      // The first block is no larger than the inline buffer and grows only as bytes arrive. If the
      // heap cannot be used, the payload is still accepted as long as it fits inline.
      if (!config_.has_allocator || !start_growable(std::min<uint64_t>(limit, inline_size), limit)) {
        start_fixed(inline_size);
      }
      return;
    }
  }
}

bool Parser::grow_to(uint64_t wanted) {
  if (wanted <= heap_capacity_) return true;
  void* grown = std::realloc(heap_, wanted);
  // A failed realloc leaves the old block valid, so heap_ is replaced only after this test and the
  // captured bytes survive.
  if (grown == nullptr) return false;
  heap_ = static_cast<uint8_t*>(grown);
  heap_capacity_ = wanted;
  return true;
}

// Ends a capture that has run out of room. An unknown string keeps what it has and is marked
// truncated; a known one becomes invalid, so a cut payload never reaches its parser. Lowering
// limit_ to used_ matters when growth failed below the limit: later bytes then cannot be appended
// after a gap.
void Parser::overflow() {
  switch (state_) {
    case State::unknown:
      limit_ = used_;
      state_ = State::unknown_truncated;
      break;
    case State::unknown_truncated: break;
    default: state_ = State::invalid; break;
  }
}

void Parser::capture_byte(uint8_t byte) {
  if (used_ >= limit_) return overflow();
  if (growable_ && used_ == heap_capacity_) {
    uint64_t doubled = heap_capacity_ > UINT64_MAX / 2 ? UINT64_MAX : heap_capacity_ * 2;
    // The 1 is needed because doubling a capacity of 0 stays at 0. As used_ is below limit_ here,
    // the new size always has room for the byte: capacity 8 with limit 12 grows to 12, not 16.
    if (!grow_to(std::min(std::max<uint64_t>(doubled, 1), limit_))) return overflow();
  }
  capture_data()[used_++] = byte;
}

// Copies what fits and tells whether that was everything: with room for 3 of 5 bytes it stores 3
// and returns false. If growing fails it stores nothing. The callers answer false with overflow.
bool Parser::writeSlice(std::span<const uint8_t> bytes) {
  uint64_t room = limit_ - std::min(used_, limit_);
  uint64_t take = std::min<uint64_t>(room, bytes.size());
  if (growable_ && used_ + take > heap_capacity_) {
    uint64_t doubled = heap_capacity_ > UINT64_MAX / 2 ? UINT64_MAX : heap_capacity_ * 2;
    if (!grow_to(std::min(std::max(doubled, used_ + take), limit_))) return false;
  }
  if (take != 0) std::memcpy(capture_data() + used_, bytes.data(), take);
  used_ += take;
  return take == bytes.size();
}

// Switches to an unknown capture, or to invalid when the config keeps nothing. Digits already read
// are written back as text first, so 55 followed by 'x' is captured as "55x". keep_byte is false
// when the string has ended and there is no byte to add.
void Parser::unknownOrInvalid(uint8_t byte, bool keep_byte) {
  const uint64_t keep = config_.unknown_capture_limit;
  if (keep == 0) {
    state_ = State::invalid;
    return;
  }
  // Must be read before state_ changes below, or the digits would be lost.
  const bool had_digits = state_ == State::digits;
  const uint16_t digits = number_;
  state_ = State::unknown;
  if (!(keep > inline_size && config_.has_allocator && start_growable(inline_size, keep))) start_fixed(keep);
  if (had_digits) {
    auto text = std::to_string(digits);
    if (!writeSlice({reinterpret_cast<const uint8_t*>(text.data()), text.size()})) overflow();
  }
  if (keep_byte) capture_byte(byte);
}

void Parser::next(uint8_t byte) {
  if (capturing_) {
    // A known string that overflowed is still capturing but invalid; its remaining bytes are
    // dropped here.
    if (state_ != State::invalid) capture_byte(byte);
    return;
  }
  switch (state_) {
    case State::invalid:
    case State::unknown:
    case State::unknown_truncated:
      return;
    case State::start:
      if (byte >= '0' && byte <= '9') {
        state_ = State::digits;
        number_ = byte - '0';
      } else {
        unknownOrInvalid(byte, true);
      }
      return;
    case State::digits:
      // A ';' after a mere prefix starts no command: "55;" goes on to the last branch and becomes
      // unknown text, with the ';' kept.
      if (byte == ';' && !osc_is_incomplete(number_)) {
        start_capture();
      } else if (byte >= '0' && byte <= '9' && number_ != 0 && osc_is_prefix(number_ * 10u + (byte - '0'))) {
        // A leading 0 is never extended, so "01" becomes unknown text instead of command 1. The
        // result is a listed prefix and so fits 16 bits.
        number_ = static_cast<uint16_t>(number_ * 10 + (byte - '0'));
      } else {
        unknownOrInvalid(byte, true);
      }
      return;
  }
}

void Parser::feed(std::span<const uint8_t> bytes) {
  size_t i = 0;
  while (i < bytes.size() && !capturing_ && state_ != State::invalid) next(bytes[i++]);
  // Past the loop either nothing is left or a capture is running; in the two states tested here
  // the rest is thrown away.
  if (i == bytes.size() || state_ == State::invalid || state_ == State::unknown_truncated) return;
  if (!writeSlice(bytes.subspan(i))) overflow();
}

// Puts a NUL behind the payload without counting it in used_. It needs one byte below the limit,
// so a payload that fills the limit exactly fails. Growing can move the block, so this must come
// before anything points into the capture.
bool Parser::nul_terminate() {
  if (used_ >= limit_) return false;
  if (growable_ && used_ == heap_capacity_ && !grow_to(used_ + 1)) return false;
  capture_data()[used_] = 0;
  return true;
}

const Command* Parser::finish_unknown(bool bel) {
  command_ = Command{};
  command_.kind = Kind::unknown_command;
  // No NUL is added here, so this text must be read by its length.
  command_.text = {reinterpret_cast<const char*>(capture_data()), used_};
  command_.truncated = state_ == State::unknown_truncated;
  command_.terminated_by_bel = bel;
  return &command_;
}

const Command* Parser::parse_payload(bool bel) {
  namespace p = parsers;
  command_.terminated_by_bel = bel;
  const uint16_t n = number_;
  // 21 shares the capture kind of the colour commands but not this path: without a ';' it is
  // invalid.
  if (osc_capture_kind(n) == OscCapture::fixed_with_allocator && n != 21) {
    // The colour commands read a string without ';' as an empty payload.
    if (!config_.has_allocator) return invalid();
    p::color::parse(n, payload(), command_);
    return &command_;
  }
  // No ';' followed the number, so there is no payload: a bare "0" is dropped, not read as an
  // empty title.
  if (!capturing_) return invalid();

  // These keep text that the command points at, ended by a NUL in the capture; a full fixed
  // capture has no room for it, so its string is dropped.
  switch (n) {
    case 0: case 1: case 2: case 7: case 8: case 9: case 22: case 52: case 66: case 777: case 1337:
      if (!nul_terminate()) return invalid();
      break;
    default: break;
  }
  bool ok = false;
  switch (n) {
    case 0:
    case 2:
      command_.kind = Kind::title_change;
      command_.text = payload();
      ok = true;
      break;
    case 1: ok = p::change_window_icon::parse(payload(), command_); break;
    case 7: ok = p::report_pwd::parse(payload(), command_); break;
    case 8: ok = p::hyperlink::parse(payload(), command_); break;
    case 9: ok = p::osc9::parse(payload(), command_); break;
    case 21: ok = p::kitty_color::parse(payload(), command_); break;
    case 22: ok = p::mouse_shape::parse(payload(), command_); break;
    case 52: ok = p::clipboard_operation::parse(payload(), command_); break;
    case 66: ok = p::kitty_text_sizing::parse(payload(), command_); break;
    case 72: ok = p::kitty_dnd_protocol::parse(payload(), command_); break;
    case 99: ok = p::kitty_desktop_notification::parse(payload(), command_); break;
    case 133: ok = p::semantic_prompt::parse(payload(), command_); break;
    case 777: ok = p::rxvt_extension::parse(payload(), command_); break;
    case 1337: ok = p::iterm2::parse(payload(), command_); break;
    case 3008: ok = p::context_signal::parse(payload(), command_); break;
    case 5522: ok = p::kitty_clipboard_protocol::parse(payload(), command_); break;
    case 7501: ok = p::program_status::parse(payload(), command_); break;
    default: break;
  }
  if (!ok) return invalid();
  return &command_;
}

// Clears command_ as well, since a parser may have filled some fields before it failed. The null
// result lets callers return this call directly.
const Command* Parser::invalid() {
  state_ = State::invalid;
  command_ = Command{};
  return nullptr;
}

const Command* Parser::end(std::optional<uint8_t> terminator) {
  const bool bel = terminator == uint8_t{0x07};
  // CAN and SUB abort the string whatever has been read. An absent terminator equals none of these
  // values, so the string is finished as usual, without the BEL mark.
  if (terminator == uint8_t{0x18} || terminator == uint8_t{0x1A}) return nullptr;
  switch (state_) {
    case State::start:
    case State::invalid:
      return nullptr;
    case State::unknown:
    case State::unknown_truncated:
      return finish_unknown(bel);
    case State::digits:
      break;
  }
  // The string ended right after a prefix such as 55, so it is reported as unknown text if the
  // config keeps any. The 0 passed on is not captured.
  if (!capturing_ && osc_is_incomplete(number_)) {
    unknownOrInvalid(0, false);
    if (state_ == State::invalid) return nullptr;
    return finish_unknown(bel);
  }
  return parse_payload(bel);
}

}  // namespace terminal::osc
