/*
 * Compiles the parser's transition table and runs one step of it per byte. The builder fills every
 * state-and-byte cell at compile time, broad defaults first and exceptions after. Parser::next
 * then looks up the cell for the current state and gives up to three actions back, for leaving the
 * old state, for the byte itself and for entering the new one. Parameters, intermediates and the
 * OSC payload gather in the parser's own fields between calls. The caller has to read a finished
 * sequence from those fields before it feeds the next byte.
 */
#include "terminal/stream/parser.h"

#include "terminal/stream/stream_log.h"

namespace terminal {
namespace {

using ParserTableState = Parser::State;
using ParserTableAction = Parser::TransitionAction;

struct ParserTableBuilder {
  Parser::Table t{};

  // Both ends of the byte range are included. The counter is wider than a byte so that a range
  // ending at 0xFF can finish: a uint8_t would wrap to 0 and loop forever. A later call replaces
  // what an earlier one wrote, so the order of calls in build() decides the table.
  constexpr void set(unsigned from, unsigned to, ParserTableState s, ParserTableState next, ParserTableAction a) {
    for (unsigned b = from; b <= to; ++b) t[b][static_cast<size_t>(s)] = {next, a};
  }
  // C0 bytes other than CAN, SUB and ESC.
  constexpr void c0(ParserTableState s, ParserTableState next, ParserTableAction a) {
    set(0x00, 0x17, s, next, a);
    set(0x19, 0x19, s, next, a);
    set(0x1C, 0x1F, s, next, a);
  }

  // Works in two layers: the loop gives every state the same defaults, then the blocks below
  // overwrite single ranges. c0() leaves out 0x18, 0x1A and 0x1B, so CAN and SUB still go to
  // ground and ESC still starts a new sequence from every state.
  constexpr Parser::Table build() {
    for (unsigned s = 0; s < Parser::state_count; ++s) {
      auto st = static_cast<ParserTableState>(s);
      set(0x00, 0xFF, st, st, ParserTableAction::none);
      set(0x18, 0x18, st, ParserTableState::ground, ParserTableAction::execute);
      set(0x1A, 0x1A, st, ParserTableState::ground, ParserTableAction::execute);
      set(0x1B, 0x1B, st, ParserTableState::escape, ParserTableAction::none);
      // These three states carry or skip payload bytes, so 0x80 to 0x9F must not act as C1
      // controls in them. UTF-8 text in a title has continuation bytes in that range: the 0x9C in
      // E2 9C 93 would otherwise end the OSC string halfway through a character.
      if (st == ParserTableState::dcs_passthrough || st == ParserTableState::dcs_ignore || st == ParserTableState::osc_string) continue;
      set(0x80, 0x8F, st, ParserTableState::ground, ParserTableAction::execute);
      set(0x91, 0x97, st, ParserTableState::ground, ParserTableAction::execute);
      set(0x99, 0x9A, st, ParserTableState::ground, ParserTableAction::execute);
      set(0x90, 0x90, st, ParserTableState::dcs_entry, ParserTableAction::none);
      set(0x98, 0x98, st, ParserTableState::sos_pm_apc_string, ParserTableAction::none);
      set(0x9E, 0x9F, st, ParserTableState::sos_pm_apc_string, ParserTableAction::none);
      set(0x9B, 0x9B, st, ParserTableState::csi_entry, ParserTableAction::none);
      set(0x9C, 0x9C, st, ParserTableState::ground, ParserTableAction::none);
      set(0x9D, 0x9D, st, ParserTableState::osc_string, ParserTableAction::none);
    }

    c0(ParserTableState::ground, ParserTableState::ground, ParserTableAction::execute);
    set(0x20, 0x7F, ParserTableState::ground, ParserTableState::ground, ParserTableAction::print);

    // C0 bytes execute without leaving the sequence. The wide 0x30 to 0x7E range is written first
    // and the introducers 'P', 'X', '^', '_', '[' and ']' then take their cells out of it; the
    // other way round, ESC [ would be dispatched as a finished escape.
    c0(ParserTableState::escape, ParserTableState::escape, ParserTableAction::execute);
    set(0x20, 0x2F, ParserTableState::escape, ParserTableState::escape_intermediate, ParserTableAction::collect);
    set(0x30, 0x7E, ParserTableState::escape, ParserTableState::ground, ParserTableAction::esc_dispatch);
    set('P', 'P', ParserTableState::escape, ParserTableState::dcs_entry, ParserTableAction::none);
    set('X', 'X', ParserTableState::escape, ParserTableState::sos_pm_apc_string, ParserTableAction::none);
    set('^', '_', ParserTableState::escape, ParserTableState::sos_pm_apc_string, ParserTableAction::none);
    set('[', '[', ParserTableState::escape, ParserTableState::csi_entry, ParserTableAction::none);
    set(']', ']', ParserTableState::escape, ParserTableState::osc_string, ParserTableAction::none);
    set(0x7F, 0x7F, ParserTableState::escape, ParserTableState::escape, ParserTableAction::ignore);

    c0(ParserTableState::escape_intermediate, ParserTableState::escape_intermediate, ParserTableAction::execute);
    set(0x20, 0x2F, ParserTableState::escape_intermediate, ParserTableState::escape_intermediate, ParserTableAction::collect);
    set(0x30, 0x7E, ParserTableState::escape_intermediate, ParserTableState::ground, ParserTableAction::esc_dispatch);
    set(0x7F, 0x7F, ParserTableState::escape_intermediate, ParserTableState::escape_intermediate, ParserTableAction::ignore);

    // A private marker (0x3C to 0x3F) is collected only as the first byte, since csi_param and
    // csi_intermediate send it to csi_ignore. A colon in first place also leads to csi_ignore,
    // while after a digit it is an ordinary separator: 4:3 parses, :3 does not.
    c0(ParserTableState::csi_entry, ParserTableState::csi_entry, ParserTableAction::execute);
    set(0x20, 0x2F, ParserTableState::csi_entry, ParserTableState::csi_intermediate, ParserTableAction::collect);
    set(0x30, 0x39, ParserTableState::csi_entry, ParserTableState::csi_param, ParserTableAction::param);
    set(0x3B, 0x3B, ParserTableState::csi_entry, ParserTableState::csi_param, ParserTableAction::param);
    set(0x3A, 0x3A, ParserTableState::csi_entry, ParserTableState::csi_ignore, ParserTableAction::none);
    set(0x3C, 0x3F, ParserTableState::csi_entry, ParserTableState::csi_param, ParserTableAction::collect);
    set(0x40, 0x7E, ParserTableState::csi_entry, ParserTableState::ground, ParserTableAction::csi_dispatch);
    set(0x7F, 0x7F, ParserTableState::csi_entry, ParserTableState::csi_entry, ParserTableAction::ignore);

    c0(ParserTableState::csi_param, ParserTableState::csi_param, ParserTableAction::execute);
    set(0x20, 0x2F, ParserTableState::csi_param, ParserTableState::csi_intermediate, ParserTableAction::collect);
    set(0x30, 0x3B, ParserTableState::csi_param, ParserTableState::csi_param, ParserTableAction::param);
    set(0x3C, 0x3F, ParserTableState::csi_param, ParserTableState::csi_ignore, ParserTableAction::none);
    set(0x40, 0x7E, ParserTableState::csi_param, ParserTableState::ground, ParserTableAction::csi_dispatch);
    set(0x7F, 0x7F, ParserTableState::csi_param, ParserTableState::csi_param, ParserTableAction::ignore);

    c0(ParserTableState::csi_intermediate, ParserTableState::csi_intermediate, ParserTableAction::execute);
    set(0x20, 0x2F, ParserTableState::csi_intermediate, ParserTableState::csi_intermediate, ParserTableAction::collect);
    set(0x30, 0x3F, ParserTableState::csi_intermediate, ParserTableState::csi_ignore, ParserTableAction::none);
    set(0x40, 0x7E, ParserTableState::csi_intermediate, ParserTableState::ground, ParserTableAction::csi_dispatch);
    set(0x7F, 0x7F, ParserTableState::csi_intermediate, ParserTableState::csi_intermediate, ParserTableAction::ignore);

    // A malformed CSI is swallowed up to its final byte, which returns to ground with no action,
    // so the rest of the sequence does not show up as text. C0 bytes inside it still execute.
    c0(ParserTableState::csi_ignore, ParserTableState::csi_ignore, ParserTableAction::execute);
    set(0x20, 0x3F, ParserTableState::csi_ignore, ParserTableState::csi_ignore, ParserTableAction::ignore);
    set(0x7F, 0x7F, ParserTableState::csi_ignore, ParserTableState::csi_ignore, ParserTableAction::ignore);
    set(0x40, 0x7E, ParserTableState::csi_ignore, ParserTableState::ground, ParserTableAction::none);

    // Unlike in CSI, C0 bytes are dropped here and a colon is refused even after a digit. The
    // final byte has no transition action of its own: the hook is the entry action of
    // dcs_passthrough, emitted by next().
    c0(ParserTableState::dcs_entry, ParserTableState::dcs_entry, ParserTableAction::ignore);
    set(0x7F, 0x7F, ParserTableState::dcs_entry, ParserTableState::dcs_entry, ParserTableAction::ignore);
    set(0x20, 0x2F, ParserTableState::dcs_entry, ParserTableState::dcs_intermediate, ParserTableAction::collect);
    set(0x30, 0x39, ParserTableState::dcs_entry, ParserTableState::dcs_param, ParserTableAction::param);
    set(0x3B, 0x3B, ParserTableState::dcs_entry, ParserTableState::dcs_param, ParserTableAction::param);
    set(0x3A, 0x3A, ParserTableState::dcs_entry, ParserTableState::dcs_ignore, ParserTableAction::none);
    set(0x3C, 0x3F, ParserTableState::dcs_entry, ParserTableState::dcs_param, ParserTableAction::collect);
    set(0x40, 0x7E, ParserTableState::dcs_entry, ParserTableState::dcs_passthrough, ParserTableAction::none);

    c0(ParserTableState::dcs_param, ParserTableState::dcs_param, ParserTableAction::ignore);
    set(0x7F, 0x7F, ParserTableState::dcs_param, ParserTableState::dcs_param, ParserTableAction::ignore);
    set(0x20, 0x2F, ParserTableState::dcs_param, ParserTableState::dcs_intermediate, ParserTableAction::collect);
    set(0x30, 0x39, ParserTableState::dcs_param, ParserTableState::dcs_param, ParserTableAction::param);
    set(0x3B, 0x3B, ParserTableState::dcs_param, ParserTableState::dcs_param, ParserTableAction::param);
    set(0x3A, 0x3A, ParserTableState::dcs_param, ParserTableState::dcs_ignore, ParserTableAction::none);
    set(0x3C, 0x3F, ParserTableState::dcs_param, ParserTableState::dcs_ignore, ParserTableAction::none);
    set(0x40, 0x7E, ParserTableState::dcs_param, ParserTableState::dcs_passthrough, ParserTableAction::none);

    c0(ParserTableState::dcs_intermediate, ParserTableState::dcs_intermediate, ParserTableAction::ignore);
    set(0x7F, 0x7F, ParserTableState::dcs_intermediate, ParserTableState::dcs_intermediate, ParserTableAction::ignore);
    set(0x20, 0x2F, ParserTableState::dcs_intermediate, ParserTableState::dcs_intermediate, ParserTableAction::collect);
    set(0x30, 0x3F, ParserTableState::dcs_intermediate, ParserTableState::dcs_ignore, ParserTableAction::none);
    set(0x40, 0x7E, ParserTableState::dcs_intermediate, ParserTableState::dcs_passthrough, ParserTableAction::none);

    // Bytes from 0x80 up are payload, so a raw 0x9C does not end the string; ESC, CAN and SUB do,
    // through the defaults left in place. DEL is the one byte that is dropped.
    c0(ParserTableState::dcs_passthrough, ParserTableState::dcs_passthrough, ParserTableAction::put);
    set(0x20, 0x7E, ParserTableState::dcs_passthrough, ParserTableState::dcs_passthrough, ParserTableAction::put);
    set(0x80, 0xFF, ParserTableState::dcs_passthrough, ParserTableState::dcs_passthrough, ParserTableAction::put);
    set(0x7F, 0x7F, ParserTableState::dcs_passthrough, ParserTableState::dcs_passthrough, ParserTableAction::ignore);

    c0(ParserTableState::dcs_ignore, ParserTableState::dcs_ignore, ParserTableAction::ignore);
    set(0x80, 0xFF, ParserTableState::dcs_ignore, ParserTableState::dcs_ignore, ParserTableAction::ignore);
    set(0x20, 0x7F, ParserTableState::dcs_ignore, ParserTableState::dcs_ignore, ParserTableAction::none);

    // BEL has to come after c0(), which has just marked it as ignored. BEL, ESC, CAN and SUB end
    // the string, the other C0 bytes are skipped, and everything from 0x20 to 0xFF is payload.
    c0(ParserTableState::osc_string, ParserTableState::osc_string, ParserTableAction::ignore);
    set(0x07, 0x07, ParserTableState::osc_string, ParserTableState::ground, ParserTableAction::none);
    set(0x20, 0xFF, ParserTableState::osc_string, ParserTableState::osc_string, ParserTableAction::osc_put);

    set(0x00, 0x17, ParserTableState::sos_pm_apc_string, ParserTableState::sos_pm_apc_string, ParserTableAction::apc_put);
    set(0x19, 0x19, ParserTableState::sos_pm_apc_string, ParserTableState::sos_pm_apc_string, ParserTableAction::apc_put);
    set(0x1C, 0x7F, ParserTableState::sos_pm_apc_string, ParserTableState::sos_pm_apc_string, ParserTableAction::apc_put);
    set(0x9E, 0xFF, ParserTableState::sos_pm_apc_string, ParserTableState::sos_pm_apc_string, ParserTableAction::none);
    return t;
  }
};

}  // namespace

// constinit makes the compiler reject a table that would need work at start-up, so it is complete
// before any dynamic initializer runs.
constinit const Parser::Table Parser::table = ParserTableBuilder{}.build();

const char* state_name(Parser::State state) {
  // Indexed by the enumerator's value, so this list must keep the order and length of
  // Parser::State.
  static constexpr const char* names[] = {
      "ground", "escape", "escape_intermediate", "csi_entry", "csi_intermediate", "csi_param",
      "csi_ignore", "dcs_entry", "dcs_param", "dcs_intermediate", "dcs_passthrough", "dcs_ignore",
      "osc_string", "sos_pm_apc_string",
  };
  return names[static_cast<size_t>(state)];
}

// Kept out of line so that parser.h needs no logging header. The extra byte is dropped but the
// sequence goes on, holding its first four intermediates.
void Parser::too_many_intermediates() {
  stream_log::write(stream_log::Level::warn, "parser", "invalid intermediates count");
}

// The slots are fixed: 0 for exit, 1 for transition, 2 for entry, with kind none where nothing
// happens. Example: ESC inside an APC string gives apc_end in slot 0 and clears the parameters on
// entry to escape.
std::array<Parser::Action, 3> Parser::next(uint8_t byte) {
  using K = Action::Kind;
  std::array<Action, 3> out{};
  const Cell cell = table[byte][static_cast<size_t>(state)];
  // Exit and entry work is done only when the state differs. ESC after ESC therefore does not
  // clear again, which loses nothing, because collect and param both lead out of the states that
  // clear.
  const bool changes = cell.next != state;

  if (changes) {
    switch (state) {
      case State::dcs_passthrough:
        out[0].kind = K::dcs_unhook;
        break;
      case State::sos_pm_apc_string:
        out[0].kind = K::apc_end;
        // 1 for an ESC or ST ending, 0 when another byte, such as CAN, broke the string off.
        out[0].value = byte == 0x1B || byte == 0x9C;
        break;
      case State::osc_string:
        // A null result leaves slot 0 at none, so nothing is dispatched for that string.
        if (const osc::Command* command = osc.end(byte)) {
          out[0].kind = K::osc_dispatch;
          out[0].osc = command;
        }
        break;
      default: break;
    }
  }

  switch (cell.action) {
    case TransitionAction::none:
    case TransitionAction::ignore:
      break;
    case TransitionAction::print:
      out[1] = {K::print, byte, nullptr};
      break;
    case TransitionAction::execute:
      out[1] = {K::execute, byte, nullptr};
      break;
    case TransitionAction::collect:
      collect(byte);
      break;
    case TransitionAction::param:
      param(byte);
      break;
    case TransitionAction::esc_dispatch:
      out[1] = {K::esc_dispatch, byte, nullptr};
      break;
    case TransitionAction::csi_dispatch:
      // Stores the last number, which has no separator after it: in 1;31m the 31 is still in the
      // accumulator here. False means 24 parameters were already stored, and the sequence is
      // dropped with the state still moving to ground.
      if (!finish_params()) break;
      if (byte != 'm' && has_colon()) {
        stream_log::warn_sequence("parser", "CSI colon or mixed separators only allowed for 'm' command, got: ",
                                  std::string_view(reinterpret_cast<const char*>(&byte), 1));
        break;
      }
      out[1] = {K::csi_dispatch, byte, nullptr};
      break;
    case TransitionAction::put:
      out[1] = {K::dcs_put, byte, nullptr};
      break;
    case TransitionAction::osc_put:
      osc.next(byte);
      break;
    case TransitionAction::apc_put:
      out[1] = {K::apc_put, byte, nullptr};
      break;
  }

  // The entry actions must come after the transition action. The final byte of a CSI goes to
  // ground, which clears nothing, so sequence() stays readable by the caller until the next
  // escape, csi_entry or dcs_entry is entered.
  state = cell.next;

  if (changes) {
    switch (cell.next) {
      case State::escape:
      case State::csi_entry:
      case State::dcs_entry:
        clear();
        break;
      case State::osc_string:
        osc.reset();
        break;
      case State::dcs_passthrough:
        // The byte that led here is the DCS final byte, so the pending number is stored now and
        // the hook carries that byte. No hook is emitted when finish_params() fails.
        if (finish_params()) out[2] = {K::dcs_hook, byte, nullptr};
        break;
      case State::sos_pm_apc_string:
        out[2].kind = K::apc_start;
        break;
      default: break;
    }
  }
  return out;
}

}  // namespace terminal
