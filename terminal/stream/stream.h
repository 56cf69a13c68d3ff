// The byte stream of one terminal: decodes text, parses control sequences and hands named
// actions to its handler. Text in ground state is decoded in bulk and handed over as runs;
// sequences go through the table-driven parser, with tight loops for CSI parameters, OSC
// payloads and APC payloads that give exactly the table's actions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "terminal/screen/modes.h"
#include "terminal/simd/codepoint.h"
#include "terminal/stream/parser.h"
#include "terminal/stream/sgr.h"
#include "terminal/stream/stream_action.h"
#include "terminal/stream/stream_continuation.h"
#include "terminal/stream/stream_utf8.h"

namespace terminal::stream {

// Out-of-line helpers shared by every stream.
namespace detail {
bool valid_utf8(std::string_view text);
void warn_csi(const Parser::Sequence& sequence, const char* why);
void warn_esc(std::span<const uint8_t> intermediates, uint8_t final, const char* why);
void once(uint16_t key, const char* message, uint64_t value, bool hex = false);
void info_c1(uint8_t byte);
void log_text(const char* message, std::string_view text);
void once_text(uint16_t key, const char* message, std::string_view text);
// True only for the same bytes in the same order and number. A private marker is collected before
// the parameters and other intermediates after them, so CSI ? 25 $ p is matched by "?$".
bool is(std::span<const uint8_t> intermediates, std::string_view want);

// Keys of the once-only messages that are not a byte or a mode number.
inline constexpr uint16_t once_key_c1 = 0x80;
inline constexpr uint16_t once_key_icon = 0xF001;
}  // namespace detail

// The flags stack of the kitty keyboard protocol: 8 entries of 5-bit flags and a 3-bit index.
struct KittyKeyboardStack {
  // Entries above the current one are not marked as unused; a popped entry is simply zeroed. idx
  // stays within 0 to 7 through the & 7 in push and pop.
  std::array<uint8_t, 8> flags{};
  uint8_t idx = 0;

  uint8_t current() const { return flags[idx]; }
  // The stack is a ring: a push at index 7 wraps to 0 and overwrites what was there, so it cannot
  // overflow.
  void push(uint8_t f) {
    idx = (idx + 1) & 7;
    flags[idx] = f & 0x1F;
  }
  void pop(uint16_t n) {
    // Eight or more pops would empty every entry anyway, so large counts, up to 65535, skip the
    // loop. With idx 2, pop(1) zeroes entry 2 and returns to entry 1; from entry 0 a pop wraps to
    // 7.
    if (n > 7) return clear();
    for (uint16_t i = 0; i < n; ++i) {
      flags[idx] = 0;
      idx = (idx - 1) & 7;
    }
  }
  void set(uint8_t f) { flags[idx] = f & 0x1F; }
  void set_or(uint8_t f) { flags[idx] = (flags[idx] | f) & 0x1F; }
  void set_not(uint8_t f) { flags[idx] = flags[idx] & ~f & 0x1F; }
  void clear() {
    flags = {};
    idx = 0;
  }
};

// Owns its handler, parser and text decoder by value. Whatever a write leaves unfinished stays in
// the parser or the decoder, so input may be cut at any byte, even inside a character or a
// parameter. Actions reach the handler synchronously, in input order, and the spans they carry
// point into the input, the parser or scratch buffers: a handler that needs the data later must
// copy it.
template <Handler H>
class Stream {
 public:
  // The largest stretch handled at once. It sizes decoded_, which is enough because a code point
  // takes at least one byte of UTF-8. It must stay a multiple of 64, since controls_ holds one bit
  // per code point in 64-bit words.
  static constexpr size_t piece_size = 4096;

  template <class... Args>
  explicit Stream(Args&&... args) : handler(std::forward<Args>(args)...) {}
  // Deleting the copy operations also leaves the class without move operations.
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // The write entry: consumes all bytes and never fails.
  void feedSlice(std::span<const uint8_t> input) {
    // Optional hook: a handler with a fed member is told the full size once per write, before any
    // action from it and even when the write is empty.
    if constexpr (requires { handler.fed(input.size()); }) handler.fed(input.size());
    while (!input.empty()) {
      const size_t n = std::min(input.size(), piece_size);
      feed_piece(input.data(), n);
      input = input.subspan(n);
    }
  }
  void feedSlice(std::string_view input) {
    feedSlice(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
  }

  // The plain road: every byte through the scalar decoder (in ground) or one table step, with
  // none of the bulk paths. It gives exactly the actions of `feedSlice`, only slower; fuzzing
  // and tests hold the fast paths to it.
  void feedReference(std::span<const uint8_t> input) {
    size_t i = 0;
    while (i < input.size()) {
      if (parser.state == State::ground) {
        // A return of 0 leaves i in place, so the same byte is offered again. The state is checked
        // anew for each byte because an ESC decoded here sends the next one to the table.
        i += scalar_step(input[i]);
      } else {
        nextNonUtf8(input[i++]);
      }
    }
  }

  // One step of the parser for a byte that is not handled as text; its actions are dispatched
  // in the order exit, transition, entry.
  void nextNonUtf8(uint8_t byte) {
    // The parser has already moved to its new state when the first action is dispatched. Its
    // stored sequence is still intact: csi_dispatch and esc_dispatch lead to ground, which clears
    // nothing, and dcs_hook comes on entering dcs_passthrough.
    for (const Parser::Action& a : parser.next(byte)) {
      if (a.kind != Parser::Action::Kind::none) dispatch(a);
    }
  }

  // Completes a CSI sequence whose parameters are already in the parser.
  void csiDispatchFinal(uint8_t final) {
    // Repeats the table's csi_dispatch for the fast loop, in the same order: ground first, then
    // the pending parameter, then the colon check. A sequence dropped by either check has
    // therefore still left the CSI states.
    parser.state = Parser::State::ground;
    if (!parser.finish_params()) return;
    if (final != 'm' && parser.has_colon()) {
      detail::warn_csi(parser.sequence(final), "CSI colon or mixed separators only allowed for 'm' command, got: ");
      return;
    }
    dispatch_csi(parser.sequence(final));
  }

  // Hands the longest prefix of `bytes` that cannot end an APC string to the handler in bulk;
  // returns its length.
  size_t consumeApcString(std::span<const uint8_t> bytes) {
    // Leaves the parser state alone. The byte at the returned index is for the caller to pass
    // through the table, which decides whether it ends the string. The span points into the input
    // and no action is sent for an empty one.
    const size_t n = simd::find_apc_end(bytes.data(), bytes.size());
    if (n != 0) handler.vt(action::apc_put{bytes.first(n)});
    return n;
  }

  H handler;
  Parser parser;
  Utf8Decoder utf8;
  // Off unless the embedder sets a byte maximum; see `stream_continuation::trackContinuation`.
  stream_continuation::Continuation continuation;

 private:
  using State = Parser::State;

  // Picks the cheapest road for each stretch: the sequence loops outside ground, a plain copy for
  // short ASCII between sequences, the bulk decoder for other text, and the scalar decoder for a
  // character cut by the end of the piece. i is the first byte not yet handled.
  void feed_piece(const uint8_t* p, size_t n) {
    size_t i = 0;
    // A sequence cut by the previous write continues in the scalar decoder.
    while (i < n && !utf8.at_rest()) i += scalar_step(p[i]);
    while (i < n) {
      if (parser.state != State::ground) {
        i = consume_sequence(p, n, i);
        continue;
      }
      if (const size_t run = short_ascii_run(p + i, n - i); run != no_short_run) {
        // A few characters between two sequences (cursor motion, colour changes): cheaper
        // to copy than to start the vector decoder for.
        for (size_t k = 0; k < run; ++k) decoded_[k] = p[i + k];
        if (run != 0) handler.vt(action::print_slice{std::span<const char32_t>(decoded_, run)});
        i += run;
        // The run ended either at the end of the piece or at an ESC, so past this test p[i] is the
        // ESC. A run of 0 means the ESC came first and there is nothing to print.
        if (i == n) break;
        enter_escape();
        ++i;
        continue;
      }
      // Stops at the end of the piece, at an ESC or before a character that is not complete. The
      // first two are handled right below; the last goes byte by byte to the scalar decoder, which
      // keeps the partial character for the next piece.
      const simd::DecodeResult r = simd::decode_utf8_until_control_seq(p + i, n - i, decoded_);
      emit_text(decoded_, r.count);
      i += r.consumed;
      if (i == n) break;
      if (p[i] == 0x1B) {
        enter_escape();
        ++i;
        continue;
      }
      // An incomplete sequence at the end of the piece.
      while (i < n && parser.state == State::ground) i += scalar_step(p[i]);
    }
  }

  static constexpr size_t short_run_max = 16;
  // Cannot be confused with a length, since real results are at most short_run_max. 0 is a valid
  // result and so cannot serve as the marker.
  static constexpr size_t no_short_run = SIZE_MAX;

  // The length of the printable ASCII at `p` when fewer than `short_run_max` bytes of it
  // come before an ESC or the end of the piece; otherwise `no_short_run`.
  static size_t short_ascii_run(const uint8_t* p, size_t n) {
    const size_t limit = std::min(n, short_run_max);
    size_t k = 0;
    while (k < limit && p[k] >= 0x20 && p[k] < 0x7F) ++k;
    // Testing k < limit first keeps p[k] inside the piece. "ab" followed by ESC gives 2, while a
    // newline, a DEL or a non-ASCII byte gives no_short_run and leaves the text to the bulk
    // decoder.
    if (k == n || (k < limit && p[k] == 0x1B)) return k;
    return no_short_run;
  }

  // Feeds one byte to the scalar decoder; returns 0 when the byte must be decoded again.
  size_t scalar_step(uint8_t byte) {
    const Utf8Decoder::Step s = utf8.next(byte);
    // The two results are independent: a step may yield a code point and still leave the byte
    // unconsumed, for example when that byte cuts a character short. The code point is then
    // delivered first and the caller repeats the byte.
    if (s.has_code_point) code_point(s.code_point);
    return s.consumed ? 1 : 0;
  }

  // ESC must be tested before the C0 range that contains it. Code points U+0080 to U+009F are only
  // logged here: a C1 control acts as one only as a raw byte outside ground.
  void code_point(char32_t c) {
    if (c == 0x1B) return enter_escape();
    if (c < 0x20) return execute(static_cast<uint8_t>(c));
    if (c >= 0x80 && c < 0xA0) return ignore_c1(c);
    handler.vt(action::print{c});
  }

  // Does what the table does for ESC in ground. Ground has no exit action, so setting the state
  // and clearing the old parameters is the whole step.
  void enter_escape() {
    parser.state = State::escape;
    parser.clear();
  }

  void ignore_c1(char32_t c) { detail::once(detail::once_key_c1, "ignoring UTF-8-decoded C1 controls, first: 0x", c, true); }

  // Splits decoded text into print runs, executing C0 and dropping C1 code points. The
  // controls are marked in one pass, so a run costs no scan of its own.
  void emit_text(const char32_t* text, size_t count) {
    simd::control_bitmap(text, count, controls_);
    size_t start = 0;
    for (size_t w = 0, words = (count + 63) / 64; w < words; ++w) {
      // Each pass takes the lowest set bit, and bits &= bits - 1 removes it, so controls come out
      // in text order and __builtin_ctzll is not given 0. For "ab", newline, "cd", bit 2 is set:
      // "ab" is printed, the newline executed, start becomes 3, and "cd" is printed after the
      // loops.
      for (uint64_t bits = controls_[w]; bits != 0; bits &= bits - 1) {
        const size_t at = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
        if (at > start) handler.vt(action::print_slice{std::span<const char32_t>(text + start, at - start)});
        const char32_t c = text[at];
        if (c < 0x20) {
          execute(static_cast<uint8_t>(c));
        } else {
          ignore_c1(c);
        }
        start = at + 1;
      }
    }
    if (count > start) handler.vt(action::print_slice{std::span<const char32_t>(text + start, count - start)});
  }

  // Runs the parser outside ground until it returns there or the piece ends.
  size_t consume_sequence(const uint8_t* p, size_t n, size_t i) {
    // Each pass uses at least one byte, so the loop ends. The state is read again every time,
    // because a byte may lead from one kind of sequence straight into another, as when an ESC
    // breaks off a CSI.
    while (i < n && parser.state != State::ground) {
      switch (parser.state) {
        case State::csi_entry:
        case State::csi_param:
          i = consume_csi(p, n, i);
          break;
        case State::escape:
          if (p[i] == '[') {
            // Tries the whole sequence by looking ahead. On 0 the parser is unchanged, and the
            // lines below enter csi_entry just as the table would for '[', so the bytes are read a
            // second time from there.
            if (const size_t end = consume_plain_csi(p, n, i + 1); end != 0) {
              i = end;
              break;
            }
            parser.state = State::csi_entry;
            parser.clear();
            ++i;
          } else {
            nextNonUtf8(p[i++]);
          }
          break;
        case State::osc_string: {
          // Feeds the payload in one go and gives the byte at which the search stopped to the
          // table. That byte may end the string or merely be ignored, in which case the next pass
          // carries on with the payload.
          const size_t run = simd::find_osc_end(p + i, n - i);
          if (run != 0) {
            parser.osc.feed(std::span<const uint8_t>(p + i, run));
            i += run;
          }
          if (i < n) nextNonUtf8(p[i++]);
          break;
        }
        case State::sos_pm_apc_string:
          i += consumeApcString(std::span<const uint8_t>(p + i, n - i));
          if (i < n) nextNonUtf8(p[i++]);
          break;
        default:
          nextNonUtf8(p[i++]);
          break;
      }
    }
    return i;
  }

  // A CSI sequence of numbers and semicolons only, whole in the piece from `i` (just past the
  // '['), dispatched straight from the bytes: cursor motion and colours between a few
  // characters are most of what programs send. Returns the index past the final byte, or 0
  // when the sequence is anything else, for the parser to take from the '[' as usual. The
  // parameters come out as the parser's own would.
  size_t consume_plain_csi(const uint8_t* p, size_t n, size_t i) {
    // Parameters gather in a local array, so giving up needs no undoing. Example: 1;31m stores 1
    // at the semicolon and 31 at the final byte; ;5H gives 0 and 5; 5;H gives only 5, because a
    // number left empty at the end is not stored.
    uint16_t params[Parser::max_params];
    size_t count = 0;
    uint32_t acc = 0;
    bool digits = false;
    for (; i < n; ++i) {
      const uint8_t c = p[i];
      if (c >= '0' && c <= '9') {
        // Clamping at each digit keeps acc * 10 within 32 bits, however many digits arrive.
        acc = std::min<uint32_t>(acc * 10 + (c - '0'), 0xFFFF);
        digits = true;
      } else if (c == ';') {
        if (count == Parser::max_params) return 0;
        params[count++] = static_cast<uint16_t>(acc);
        acc = 0;
        digits = false;
      } else if (c >= 0x40 && c <= 0x7E) {
        if (digits) {
          if (count == Parser::max_params) return 0;
          params[count++] = static_cast<uint16_t>(acc);
        }
        // Set before the dispatch, as in csiDispatchFinal, so the handler runs with the parser
        // already in ground.
        parser.state = State::ground;
        dispatch_plain_csi(params, count, c);
        return i + 1;
      } else {
        // A colon, a private marker, an intermediate or a control byte ends the attempt with
        // nothing dispatched.
        return 0;
      }
    }
    // The sequence is cut by the end of the piece, and the parser has to keep its first part. 0
    // cannot be a real result, since i starts at 1 or more.
    return 0;
  }

  // Cursor motion and colours straight to their actions, as `dispatch_csi` gives them for
  // these finals with no intermediates; everything else goes through it.
  void dispatch_plain_csi(const uint16_t* p, size_t n, uint8_t final) {
    using namespace action;  // NOLINT
    // A missing parameter means 1, but an explicit 0 is passed on as 0. With more than one
    // parameter v is not used: those cases leave the switch, and dispatch_csi logs the rejection.
    const uint16_t v = n == 1 ? p[0] : uint16_t{1};
    switch (final) {
      case 'H':
        if (n <= 2) return handler.vt(cursor_pos{n > 0 ? p[0] : uint16_t{1}, n > 1 ? p[1] : uint16_t{1}});
        break;
      case 'A': if (n <= 1) return handler.vt(cursor_up{v, false}); break;
      case 'B': if (n <= 1) return handler.vt(cursor_down{v}); break;
      case 'C': if (n <= 1) return handler.vt(cursor_right{v}); break;
      case 'D': if (n <= 1) return handler.vt(cursor_left{v}); break;
      case 'm':
        if constexpr (requires { H::batches_attributes; }) {
          // The attributes go over unparsed, and their span refers to the local array of
          // consume_plain_csi. The handler must walk them before it returns.
          return handler.vt(set_attributes{sgr::Parser{{p, n}, 0}});
        }
        break;
      default: break;
    }
    dispatch_csi(Parser::Sequence{{}, {p, n}, 0, final});
  }

  // Works on the parser's own fields, so a sequence may stop at the end of one piece and go on in
  // the next. It handles the common bytes itself and returns after a final byte or after any byte
  // it gives to the table, since the state may have changed.
  size_t consume_csi(const uint8_t* p, size_t n, size_t i) {
    while (i < n) {
      uint8_t c = p[i];
      if (c >= '0' && c <= '9') {
        // A run of digits accumulates in registers.
        parser.state = State::csi_param;
        // Starts from the stored values, because the number may have begun in an earlier piece: 1
        // at the end of one and 2 at the start of the next give 12.
        uint32_t acc = parser.accumulator;
        uint32_t digits = parser.digit_count;
        do {
          acc = std::min<uint32_t>(acc * 10 + (c - '0'), 0xFFFF);
          ++digits;
          ++i;
        } while (i < n && (c = p[i]) >= '0' && c <= '9');
        parser.accumulator = static_cast<uint16_t>(acc);
        // Only whether the count is zero matters, to tell an empty parameter from a 0, so it may
        // stop at 255.
        parser.digit_count = static_cast<uint8_t>(std::min<uint32_t>(digits, 0xFF));
        continue;
      }
      if (c == ';') {
        parser.state = State::csi_param;
        parser.param(c);
      } else if (c == ':' && parser.state == State::csi_param) {
        // Only after a first parameter byte. A colon right after the '[' falls through to the
        // table, which sends the sequence to csi_ignore.
        parser.param(c);
      } else if (c >= 0x3C && c <= 0x3F && parser.state == State::csi_entry) {
        // Moving to csi_param makes this branch work once per sequence; a second marker then
        // reaches the table and the sequence is ignored.
        parser.collect(c);
        parser.state = State::csi_param;
      } else if (c >= 0x40 && c <= 0x7E) {
        csiDispatchFinal(c);
        return i + 1;
      } else {
        // Control bytes, intermediates and misplaced separators take the ordinary table step. A
        // newline inside a CSI is executed there and the parameters read so far are kept.
        nextNonUtf8(c);
        return i + 1;
      }
      ++i;
    }
    return i;
  }

  void dispatch(const Parser::Action& a) {
    using K = Parser::Action::Kind;
    switch (a.kind) {
      case K::none: break;
      case K::print: handler.vt(action::print{static_cast<char32_t>(a.value)}); break;
      case K::execute: execute(static_cast<uint8_t>(a.value)); break;
      case K::csi_dispatch: dispatch_csi(parser.sequence(static_cast<uint8_t>(a.value))); break;
      case K::esc_dispatch:
        dispatch_esc({parser.intermediates.data(), parser.intermediate_count}, static_cast<uint8_t>(a.value));
        break;
      // The pointer is not null here: the parser emits osc_dispatch only when its OSC parser
      // returned a command.
      case K::osc_dispatch: dispatch_osc(*a.osc); break;
      case K::dcs_hook: handler.vt(action::dcs_hook{parser.sequence(static_cast<uint8_t>(a.value))}); break;
      case K::dcs_put: handler.vt(action::dcs_put{static_cast<uint8_t>(a.value)}); break;
      case K::dcs_unhook: handler.vt(action::dcs_unhook{}); break;
      case K::apc_start: handler.vt(action::apc_start{}); break;
      case K::apc_put: {
        const auto byte = static_cast<uint8_t>(a.value);
        // The span covers a local byte and ends with this call.
        handler.vt(action::apc_put{std::span<const uint8_t>(&byte, 1)});
        break;
      }
      case K::apc_end: handler.vt(action::apc_end{a.value != 0}); break;
    }
  }

  void execute(uint8_t byte) {
    using namespace action;  // NOLINT: the action names read as the table they implement
    if (byte >= 0x80) {
      // A raw C1 control (only outside ground): the same as ESC and the byte minus 0x40.
      detail::info_c1(byte);
      // For example 0x85 becomes 'E' and moves to the next line, as ESC E does.
      return dispatch_esc({}, static_cast<uint8_t>(byte - 0x40));
    }
    switch (byte) {
      case 0x00: case 0x01: case 0x02: return;
      case 0x05: return handler.vt(enquiry{});
      case 0x07: return handler.vt(bell{});
      case 0x08: return handler.vt(backspace{});
      case 0x09: return handler.vt(horizontal_tab{1});
      case 0x0A: case 0x0B: case 0x0C: return handler.vt(linefeed{});
      case 0x0D: return handler.vt(carriage_return{});
      case 0x0E: return handler.vt(invoke_charset{Bank::gl, Slot::g1, false});
      case 0x0F: return handler.vt(invoke_charset{Bank::gl, Slot::g0, false});
      // The byte value is the key, so each unexpected control is logged on its own.
      default: detail::once(byte, "invalid C0 character, ignoring: 0x", byte, true); return;
    }
  }

  // Finals that use intermediates come first. After them a non-empty inter can only be an error,
  // so the last switch handles bare ESC sequences alone.
  void dispatch_esc(std::span<const uint8_t> inter, uint8_t final) {
    using namespace action;  // NOLINT
    const bool none = inter.empty();
    switch (final) {
      case 'B': case 'A': case '0': {
        // The size is tested before inter[0] is read. '(' ')' '*' '+' are consecutive and map to
        // slots 0 to 3, so ESC ) 0 puts the DEC special set in slot 1.
        if (inter.size() != 1 || inter[0] < '(' || inter[0] > '+') {
          return detail::warn_esc(inter, final, "invalid charset intermediate: ");
        }
        const auto slot = static_cast<Slot>(inter[0] - '(');
        const Charset set = final == 'B' ? Charset::ascii : final == 'A' ? Charset::british : Charset::dec_special;
        return handler.vt(configure_charset{slot, set});
      }
      case '8':
        if (none) return handler.vt(restore_cursor{});
        if (detail::is(inter, "#")) return handler.vt(decaln{});
        return detail::once('8', "unimplemented ESC action: ", '8');
      // The ESC before it has already ended the string and triggered its exit action, so nothing
      // is left to do.
      case '\\': return;  // the string terminator
      default: break;
    }
    if (!none) {
      switch (final) {
        case '7': case '=': case '>': case 'D': case 'E': case 'H': case 'M': case 'N': case 'O':
        case 'V': case 'W': case 'Z': case 'c': case 'n': case 'o': case '~': case '}': case '|':
          return detail::warn_esc(inter, final, "invalid ESC intermediates: ");
        default: return detail::once(final, "unimplemented ESC action: ", final);
      }
    }
    switch (final) {
      case '7': return handler.vt(save_cursor{});
      case '=': return handler.vt(set_mode{modes::Mode::numeric_keypad_application});
      case '>': return handler.vt(reset_mode{modes::Mode::numeric_keypad_application});
      case 'D': return handler.vt(action::index{});
      case 'E': return handler.vt(next_line{});
      case 'H': return handler.vt(tab_set{});
      case 'M': return handler.vt(reverse_index{});
      // N and O are the single shifts and pass true; the locking shifts pass false.
      case 'N': return handler.vt(invoke_charset{Bank::gl, Slot::g2, true});
      case 'O': return handler.vt(invoke_charset{Bank::gl, Slot::g3, true});
      case 'V': return handler.vt(protected_mode{ProtectedMode::iso});
      case 'W': return handler.vt(protected_mode{ProtectedMode::off});
      case 'Z': return handler.vt(device_attributes{DeviceAttributesKind::primary});
      case 'c': return handler.vt(full_reset{});
      case 'n': return handler.vt(invoke_charset{Bank::gl, Slot::g2, false});
      case 'o': return handler.vt(invoke_charset{Bank::gl, Slot::g3, false});
      case '~': return handler.vt(invoke_charset{Bank::gr, Slot::g1, false});
      case '}': return handler.vt(invoke_charset{Bank::gr, Slot::g2, false});
      case '|': return handler.vt(invoke_charset{Bank::gr, Slot::g3, false});
      default: return detail::once(final, "unimplemented ESC action: ", final);
    }
  }

  void dispatch_osc(const osc::Command& command) {
    using osc::Kind;
    switch (command.kind) {
      case Kind::title_change:
        // Payload bytes arrive unchecked, so the title is validated here and a bad one is dropped
        // whole.
        if (!detail::valid_utf8(command.text)) {
          return detail::log_text("change title request: invalid utf-8, ignoring request", {});
        }
        return handler.vt(action::window_title{command.text});
      case Kind::icon_change:
        return detail::once_text(detail::once_key_icon, "OSC 1 (change icon) received and ignored icon=", command.text);
      case Kind::no_command:
        return detail::log_text("invalid OSC, should never happen", {});
      // Recognized by the OSC parser but without an action here; they are dropped without a log
      // line.
      case Kind::pause_request: case Kind::message_box: case Kind::tab_title: case Kind::wait_for_input:
      case Kind::gui_macro: case Kind::run_process: case Kind::print_env_var: case Kind::emulation_mode:
      case Kind::console_comment: case Kind::text_sizing: case Kind::context_signal:
      case Kind::kitty_notification:
        return;
      default:
        return handler.vt(action::osc_command{command});
    }
  }

  // CSI dispatch: the final byte, the intermediates (private markers included) and the
  // parameters decide the action. Rejected sequences are logged and dropped.
  void dispatch_csi(const Parser::Sequence& s) {
    using namespace action;  // NOLINT
    const std::span<const uint8_t> inter = s.intermediates;
    const std::span<const uint16_t> p = s.params;
    const size_t n = p.size();
    const bool none = inter.empty();
    auto is = [&](std::string_view want) { return detail::is(inter, want); };
    auto reject = [&](const char* why) { detail::warn_csi(s, why); };
    // Rows that take no parameter or one: the default, p1, or a warning.
    bool ok = true;
    // On too many parameters this logs, clears ok and returns 0. Since 0 is also a valid value,
    // callers must test ok and not the result. An explicit 0 replaces the fallback: CSI A moves by
    // 1, while CSI 0 A passes 0 on.
    auto one = [&](uint16_t fallback) -> uint16_t {
      if (n == 0) return fallback;
      if (n == 1) return p[0];
      ok = false;
      reject("too many parameters: ");
      return 0;
    };
    auto plain = [&]() {
      if (!none) reject("invalid intermediates: ");
      return none;
    };

    switch (s.final) {
      // The one count that is raised to at least 1 before it is handed over.
      case '@': if (plain()) if (uint16_t v = one(1); ok) handler.vt(insert_blanks{v > 1 ? v : uint16_t{1}}); return;
      case 'A': case 'k': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_up{v, false}); return;
      case 'B': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_down{v}); return;
      case 'C': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_right{v}); return;
      case 'D': case 'j': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_left{v}); return;
      case 'E':
        if (plain()) if (uint16_t v = one(1); ok) {
          // Two actions, in this order; F below sends a single cursor_up with true instead.
          handler.vt(cursor_down{v});
          handler.vt(carriage_return{});
        }
        return;
      case 'F': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_up{v, true}); return;
      case 'G': case '`': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_col{v}); return;
      case 'H': case 'f':
        if (!plain()) return;
        if (n > 2) return reject("too many parameters: ");
        return handler.vt(cursor_pos{n > 0 ? p[0] : uint16_t{1}, n > 1 ? p[1] : uint16_t{1}});
      case 'I': if (plain()) if (uint16_t v = one(1); ok) handler.vt(horizontal_tab{v}); return;
      case 'J': {
        if (!none && !is("?")) return reject("invalid intermediates: ");
        const uint16_t v = one(0);
        if (!ok) return;
        // The value is checked before the cast, so only 0 to 3 and 22 become an EraseDisplayMode.
        // The '?' form passes true as its second field.
        if (v > 3 && v != 22) return reject("invalid erase display mode: ");
        return handler.vt(erase_display{static_cast<EraseDisplayMode>(v), !none});
      }
      case 'K': {
        if (!none && !is("?")) return reject("invalid intermediates: ");
        const uint16_t v = one(0);
        if (!ok) return;
        if (v > 2) return reject("invalid erase line mode: ");
        return handler.vt(erase_line{static_cast<EraseLineMode>(v), !none});
      }
      case 'L': if (plain()) if (uint16_t v = one(1); ok) handler.vt(insert_lines{v}); return;
      case 'M': if (plain()) if (uint16_t v = one(1); ok) handler.vt(delete_lines{v}); return;
      case 'P': if (plain()) if (uint16_t v = one(1); ok) handler.vt(delete_chars{v}); return;
      case 'S': if (plain()) if (uint16_t v = one(1); ok) handler.vt(scroll_up{v}); return;
      case 'T': if (plain()) if (uint16_t v = one(1); ok) handler.vt(scroll_down{v}); return;
      case 'W':
        if (none) {
          const uint16_t v = one(0);
          if (!ok) return;
          if (v == 0) return handler.vt(tab_set{});
          if (v == 2) return handler.vt(tab_clear_current{});
          if (v == 5) return handler.vt(tab_clear_all{});
          return reject("invalid tab control: ");
        }
        if (is("?")) {
          if (n == 1 && p[0] == 5) return handler.vt(tab_reset{});
          return reject("invalid tab control: ");
        }
        return reject("invalid intermediates: ");
      case 'X': if (plain()) if (uint16_t v = one(1); ok) handler.vt(erase_chars{v}); return;
      case 'Z': if (plain()) if (uint16_t v = one(1); ok) handler.vt(horizontal_tab_back{v}); return;
      case 'a': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_col_relative{v}); return;
      case 'b': if (plain()) if (uint16_t v = one(1); ok) handler.vt(print_repeat{v}); return;
      case 'c':
        if (none) return handler.vt(device_attributes{DeviceAttributesKind::primary});
        if (is(">")) return handler.vt(device_attributes{DeviceAttributesKind::secondary});
        if (is("=")) return handler.vt(device_attributes{DeviceAttributesKind::tertiary});
        return detail::once('c', "invalid device attributes command: ", inter[0]);
      case 'd': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_row{v}); return;
      case 'e': if (plain()) if (uint16_t v = one(1); ok) handler.vt(cursor_row_relative{v}); return;
      case 'g': {
        if (!plain()) return;
        const uint16_t v = one(0);
        if (!ok) return;
        if (v == 0) return handler.vt(tab_clear_current{});
        if (v == 3) return handler.vt(tab_clear_all{});
        return reject("invalid tab clear: ");
      }
      case 'h': case 'l': {
        if (!none && !is("?")) return reject("invalid intermediates: ");
        for (uint16_t number : p) {
          // Without '?' the number is looked up as an ANSI mode, with it as a DEC mode. Each
          // parameter stands alone: an unknown one is logged once per number and the others still
          // take effect.
          if (auto mode = modes::modeFromInt(number, none)) {
            if (s.final == 'h') {
              handler.vt(set_mode{*mode});
            } else {
              handler.vt(reset_mode{*mode});
            }
          } else {
            detail::once(number, "unimplemented mode: ", number);
          }
        }
        return;
      }
      case 'm':
        if (none) {
          sgr::Parser sgr{p, s.separators};
          if constexpr (requires { H::batches_attributes; }) {
            // Like every span taken from the sequence, this one refers to parser storage that
            // later input overwrites, so the handler has to read it during the call.
            handler.vt(set_attributes{sgr});
          } else {
            while (auto attribute = sgr.next()) handler.vt(set_attribute{*attribute});
          }
          return;
        }
        if (is(">")) {
          if (n > 2 || (n > 0 && p[0] != 0 && p[0] != 1 && p[0] != 2 && p[0] != 4)) return reject("invalid XTMODKEYS: ");
          // Only CSI > 4 ; 2 m passes true. The other accepted forms, CSI > m and CSI > 4 ; 1 m
          // among them, pass false.
          return handler.vt(modify_key_format{n == 2 && p[0] == 4 && p[1] == 2});
        }
        if (inter.size() == 1) return detail::once(inter[0], "unknown CSI m with intermediate: ", inter[0]);
        return reject("invalid intermediates: ");
      case 'n':
        if (none) {
          if (n == 1 && p[0] == 5) return handler.vt(device_status{DeviceStatusRequest::operating_status});
          if (n == 1 && p[0] == 6) return handler.vt(device_status{DeviceStatusRequest::cursor_position});
          return reject("invalid device status request: ");
        }
        if (is("?")) {
          if (n == 1 && p[0] == 6) return handler.vt(device_status{DeviceStatusRequest::dec_cursor_position});
          if (n == 1 && p[0] == 996) return handler.vt(device_status{DeviceStatusRequest::color_scheme});
          if (n == 1 && p[0] == 998) return handler.vt(device_status{DeviceStatusRequest::visibility});
          return reject("invalid device status request: ");
        }
        if (is(">")) return handler.vt(modify_key_format{false});
        return reject("invalid intermediates: ");
      case 'p':
        if (is("!")) {
          if (n != 0) return reject("DECSTR takes no parameters: ");
          return handler.vt(decstr{});
        }
        if (is("$") || is("?$")) {
          if (n != 1) return reject("DECRQM takes one parameter: ");
          const bool ansi = is("$");
          if (auto mode = modes::modeFromInt(p[0], ansi)) return handler.vt(request_mode{*mode});
          // An unknown mode still produces an action, with its number and whether it is an ANSI
          // one, so the handler can answer the query.
          return handler.vt(request_mode_unknown{p[0], ansi});
        }
        return reject("unimplemented CSI action: ");
      case 'q':
        if (is(" ")) {
          const uint16_t v = one(0);
          if (!ok) return;
          if (v > 6) return reject("invalid cursor style: ");
          return handler.vt(cursor_style{static_cast<uint8_t>(v)});
        }
        if (is("\"")) {
          const uint16_t v = one(0);
          if (!ok) return;
          if (v == 0 || v == 2) return handler.vt(protected_mode{ProtectedMode::off});
          if (v == 1) return handler.vt(protected_mode{ProtectedMode::dec});
          return reject("invalid DECSCA: ");
        }
        if (is(">")) return handler.vt(xtversion{});
        return reject("unimplemented CSI action: ");
      case 'r':
        if (none) {
          if (n > 2) return reject("too many parameters: ");
          // A missing margin is passed as 0, unlike the 1 used for cursor_pos, so the handler
          // cannot tell it from an explicit 0.
          return handler.vt(top_and_bottom_margin{n > 0 ? p[0] : uint16_t{0}, n > 1 ? p[1] : uint16_t{0}});
        }
        if (is("?")) return for_each_dec_mode<restore_mode>(s);
        return reject("invalid intermediates: ");
      case 's':
        if (none) {
          // A bare CSI s can mean save cursor or reset the left and right margins, depending on a
          // mode. The stream keeps no modes, so the handler decides.
          if (n == 0) return handler.vt(left_and_right_margin_ambiguous{});
          if (n > 2) return reject("too many parameters: ");
          return handler.vt(left_and_right_margin{p[0], n > 1 ? p[1] : uint16_t{0}});
        }
        if (is(">")) {
          const uint16_t v = one(0);
          if (!ok) return;
          if (v > 1) return reject("invalid XTSHIFTESCAPE: ");
          return handler.vt(mouse_shift_capture{v == 1});
        }
        if (is("?")) return for_each_dec_mode<save_mode>(s);
        return reject("invalid intermediates: ");
      case 't':
        if (!plain()) return;
        return window_operation(s);
      case 'u':
        if (none) return handler.vt(restore_cursor{});
        if (is("?")) return handler.vt(kitty_keyboard_query{});
        if (is(">")) {
          const uint16_t v = one(0);
          if (!ok) return;
          // The protocol has five flag bits, so 31 is the largest value; more is rejected, not
          // masked.
          if (v > 31) return reject("invalid kitty keyboard flags: ");
          return handler.vt(kitty_keyboard_push{static_cast<uint8_t>(v)});
        }
        if (is("<")) {
          const uint16_t v = one(1);
          if (!ok) return;
          return handler.vt(kitty_keyboard_pop{v});
        }
        if (is("=")) {
          if (n > 2) return reject("too many parameters: ");
          const uint16_t flags = n > 0 ? p[0] : 0;
          // A missing second parameter means 1, replace. 2 adds the given flags and 3 removes
          // them.
          const uint16_t how = n > 1 ? p[1] : 1;
          if (flags > 31) return reject("invalid kitty keyboard flags: ");
          const auto f = static_cast<uint8_t>(flags);
          if (how == 1) return handler.vt(kitty_keyboard_set{f});
          if (how == 2) return handler.vt(kitty_keyboard_set_or{f});
          if (how == 3) return handler.vt(kitty_keyboard_set_not{f});
          return reject("invalid kitty keyboard set mode: ");
        }
        return reject("invalid intermediates: ");
      case 'y':
        if (is("*")) {
          // This limit must come before the copy, because std::copy does no bounds check on
          // rect.params.
          if (n > 6) return reject("too many parameters: ");
          checksum_rect rect{{}, static_cast<uint8_t>(n)};
          std::copy(p.begin(), p.end(), rect.params.begin());
          return handler.vt(rect);
        }
        if (is("#")) {
          const uint16_t v = one(0);
          if (!ok) return;
          return handler.vt(checksum_extension{static_cast<uint8_t>(v & 0x1F)});
        }
        return reject("unimplemented CSI action: ");
      case '}':
        if (is("$")) {
          if (n == 1 && p[0] <= 1) return handler.vt(active_status_display{static_cast<uint8_t>(p[0])});
          return reject("invalid DECSASD: ");
        }
        return reject("unimplemented CSI action: ");
      default:
        return reject("unimplemented CSI action: ");
    }
  }

  template <class Action>
  void for_each_dec_mode(const Parser::Sequence& s) {
    // Emits one action per known mode, in order. An unknown number logs the whole sequence and the
    // loop goes on.
    for (uint16_t number : s.params) {
      if (auto mode = modes::modeFromInt(number, false)) {
        handler.vt(Action{*mode});
      } else {
        detail::warn_csi(s, "unimplemented mode: ");
      }
    }
  }

  void window_operation(const Parser::Sequence& s) {
    using namespace action;  // NOLINT
    const std::span<const uint16_t> p = s.params;
    const size_t n = p.size();
    if (n == 0) return detail::warn_csi(s, "CSI t without parameters: ");
    auto report = [&](terminal::size_report::Kind kind) {
      // Extra parameters reject the request, so CSI 14 ; 2 t sends no report.
      if (n != 1) return detail::warn_csi(s, "size report takes one parameter: ");
      handler.vt(action::size_report{kind});
    };
    switch (p[0]) {
      case 8:
        if (n > 3) return detail::warn_csi(s, "too many parameters: ");
        // Rows come before columns, and a missing one is passed as 0.
        return handler.vt(resize_window{n > 1 ? p[1] : uint16_t{0}, n > 2 ? p[2] : uint16_t{0}});
      case 14: return report(terminal::size_report::Kind::text_area_pixels);
      case 16: return report(terminal::size_report::Kind::cell_pixels);
      case 18: return report(terminal::size_report::Kind::text_area_chars);
      case 19: return report(terminal::size_report::Kind::screen_chars);
      case 21: return report(terminal::size_report::Kind::title);
      case 22:
      case 23:
        // Neither operation has an action. The usual forms, such as 22;0 or 23;2;0, are ignored
        // silently and others are logged once per operation.
        if (!((n == 2 || n == 3) && (p[1] == 0 || p[1] == 2))) {
          detail::once(p[0], "ignoring CSI 22/23 t with extra parameters: ", p[0]);
        }
        return;
      default:
        return detail::once(p[0], "ignoring CSI t with unimplemented parameter: ", p[0]);
    }
  }

  // Scratch space for text, overwritten by each run. Print spans point into it, so they end with
  // the handler call that receives them.
  char32_t decoded_[piece_size];
  uint64_t controls_[piece_size / 64];
};

}  // namespace terminal::stream
