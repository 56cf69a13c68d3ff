/*
 * Splits a terminal's byte stream into actions with a state machine driven by a table indexed by
 * byte and state. Each cell holds the next state and the transition's action. For each byte,
 * `next` looks up one cell, reports leaving the old state, runs the cell's action and then handles
 * entering the new state. The state lasts between calls, so a sequence may be split anywhere in
 * the input.
 */
#include "terminal/parser.h"

#include "terminal/stream_log.h"

namespace terminal {
namespace {

using PState = Parser::State;
using PAct = Parser::TransitionAction;

// Later `set` calls overwrite earlier ones, so `build` writes broad ranges first and their
// exceptions after; reordering its lines can change the machine.
struct ParserTableBuilder {
  Parser::Table t{};

  constexpr void set(unsigned from, unsigned to, PState s, PState next, PAct a) {
    for (unsigned b = from; b <= to; ++b) t[b][static_cast<size_t>(s)] = {next, a};
  }
  // C0 bytes other than CAN, SUB and ESC.
  constexpr void c0(PState s, PState next, PAct a) {
    set(0x00, 0x17, s, next, a);
    set(0x19, 0x19, s, next, a);
    set(0x1C, 0x1F, s, next, a);
  }

  constexpr Parser::Table build() {
    // Defaults for every state: a byte without a rule of its own keeps the state and does nothing,
    // while CAN, SUB and ESC break off whatever is in progress. No later line overwrites those
    // three.
    for (unsigned s = 0; s < Parser::state_count; ++s) {
      auto st = static_cast<PState>(s);
      set(0x00, 0xFF, st, st, PAct::none);
      set(0x18, 0x18, st, PState::ground, PAct::execute);
      set(0x1A, 0x1A, st, PState::ground, PAct::execute);
      set(0x1B, 0x1B, st, PState::escape, PAct::none);
      // In these states 0x80 to 0xFF belong to the string instead of acting as C1 controls, so a
      // UTF-8 byte such as 0x9C does not cut it short.
      if (st == PState::dcs_passthrough || st == PState::dcs_ignore || st == PState::osc_string) continue;
      set(0x80, 0x8F, st, PState::ground, PAct::execute);
      set(0x91, 0x97, st, PState::ground, PAct::execute);
      set(0x99, 0x9A, st, PState::ground, PAct::execute);
      set(0x90, 0x90, st, PState::dcs_entry, PAct::none);
      set(0x98, 0x98, st, PState::sos_pm_apc_string, PAct::none);
      set(0x9E, 0x9F, st, PState::sos_pm_apc_string, PAct::none);
      set(0x9B, 0x9B, st, PState::csi_entry, PAct::none);
      set(0x9C, 0x9C, st, PState::ground, PAct::none);
      set(0x9D, 0x9D, st, PState::osc_string, PAct::none);
    }

    // Bytes 0xA0 to 0xFF have no rule in ground and yield no action: this table does not decode
    // UTF-8.
    c0(PState::ground, PState::ground, PAct::execute);
    set(0x20, 0x7F, PState::ground, PState::ground, PAct::print);

    c0(PState::escape, PState::escape, PAct::execute);
    set(0x20, 0x2F, PState::escape, PState::escape_intermediate, PAct::collect);
    set(0x30, 0x7E, PState::escape, PState::ground, PAct::esc_dispatch);
    set('P', 'P', PState::escape, PState::dcs_entry, PAct::none);
    set('X', 'X', PState::escape, PState::sos_pm_apc_string, PAct::none);
    set('^', '_', PState::escape, PState::sos_pm_apc_string, PAct::none);
    set('[', '[', PState::escape, PState::csi_entry, PAct::none);
    set(']', ']', PState::escape, PState::osc_string, PAct::none);
    set(0x7F, 0x7F, PState::escape, PState::escape, PAct::ignore);

    c0(PState::escape_intermediate, PState::escape_intermediate, PAct::execute);
    set(0x20, 0x2F, PState::escape_intermediate, PState::escape_intermediate, PAct::collect);
    set(0x30, 0x7E, PState::escape_intermediate, PState::ground, PAct::esc_dispatch);
    set(0x7F, 0x7F, PState::escape_intermediate, PState::escape_intermediate, PAct::ignore);

    // The markers < = > and ? are collected only as the first byte; once in csi_param they spoil
    // the sequence. A leading colon spoils it too.
    c0(PState::csi_entry, PState::csi_entry, PAct::execute);
    set(0x20, 0x2F, PState::csi_entry, PState::csi_intermediate, PAct::collect);
    set(0x30, 0x39, PState::csi_entry, PState::csi_param, PAct::param);
    set(0x3B, 0x3B, PState::csi_entry, PState::csi_param, PAct::param);
    set(0x3A, 0x3A, PState::csi_entry, PState::csi_ignore, PAct::none);
    set(0x3C, 0x3F, PState::csi_entry, PState::csi_param, PAct::collect);
    set(0x40, 0x7E, PState::csi_entry, PState::ground, PAct::csi_dispatch);
    set(0x7F, 0x7F, PState::csi_entry, PState::csi_entry, PAct::ignore);

    // Colons pass as parameter bytes here, because only the final byte tells whether they are
    // allowed; `next` checks that.
    c0(PState::csi_param, PState::csi_param, PAct::execute);
    set(0x20, 0x2F, PState::csi_param, PState::csi_intermediate, PAct::collect);
    set(0x30, 0x3B, PState::csi_param, PState::csi_param, PAct::param);
    set(0x3C, 0x3F, PState::csi_param, PState::csi_ignore, PAct::none);
    set(0x40, 0x7E, PState::csi_param, PState::ground, PAct::csi_dispatch);
    set(0x7F, 0x7F, PState::csi_param, PState::csi_param, PAct::ignore);

    c0(PState::csi_intermediate, PState::csi_intermediate, PAct::execute);
    set(0x20, 0x2F, PState::csi_intermediate, PState::csi_intermediate, PAct::collect);
    set(0x30, 0x3F, PState::csi_intermediate, PState::csi_ignore, PAct::none);
    set(0x40, 0x7E, PState::csi_intermediate, PState::ground, PAct::csi_dispatch);
    set(0x7F, 0x7F, PState::csi_intermediate, PState::csi_intermediate, PAct::ignore);

    // Swallows a malformed sequence up to its final byte, so that its tail is not printed as text.
    // C0 controls inside it still execute.
    c0(PState::csi_ignore, PState::csi_ignore, PAct::execute);
    set(0x20, 0x3F, PState::csi_ignore, PState::csi_ignore, PAct::ignore);
    set(0x7F, 0x7F, PState::csi_ignore, PState::csi_ignore, PAct::ignore);
    set(0x40, 0x7E, PState::csi_ignore, PState::ground, PAct::none);

    // Unlike in a CSI sequence, C0 controls in a DCS header are dropped. The final byte carries no
    // action of its own; `next` emits the hook on entering dcs_passthrough.
    c0(PState::dcs_entry, PState::dcs_entry, PAct::ignore);
    set(0x7F, 0x7F, PState::dcs_entry, PState::dcs_entry, PAct::ignore);
    set(0x20, 0x2F, PState::dcs_entry, PState::dcs_intermediate, PAct::collect);
    set(0x30, 0x39, PState::dcs_entry, PState::dcs_param, PAct::param);
    set(0x3B, 0x3B, PState::dcs_entry, PState::dcs_param, PAct::param);
    set(0x3A, 0x3A, PState::dcs_entry, PState::dcs_ignore, PAct::none);
    set(0x3C, 0x3F, PState::dcs_entry, PState::dcs_param, PAct::collect);
    set(0x40, 0x7E, PState::dcs_entry, PState::dcs_passthrough, PAct::none);

    c0(PState::dcs_param, PState::dcs_param, PAct::ignore);
    set(0x7F, 0x7F, PState::dcs_param, PState::dcs_param, PAct::ignore);
    set(0x20, 0x2F, PState::dcs_param, PState::dcs_intermediate, PAct::collect);
    set(0x30, 0x39, PState::dcs_param, PState::dcs_param, PAct::param);
    set(0x3B, 0x3B, PState::dcs_param, PState::dcs_param, PAct::param);
    set(0x3A, 0x3A, PState::dcs_param, PState::dcs_ignore, PAct::none);
    set(0x3C, 0x3F, PState::dcs_param, PState::dcs_ignore, PAct::none);
    set(0x40, 0x7E, PState::dcs_param, PState::dcs_passthrough, PAct::none);

    c0(PState::dcs_intermediate, PState::dcs_intermediate, PAct::ignore);
    set(0x7F, 0x7F, PState::dcs_intermediate, PState::dcs_intermediate, PAct::ignore);
    set(0x20, 0x2F, PState::dcs_intermediate, PState::dcs_intermediate, PAct::collect);
    set(0x30, 0x3F, PState::dcs_intermediate, PState::dcs_ignore, PAct::none);
    set(0x40, 0x7E, PState::dcs_intermediate, PState::dcs_passthrough, PAct::none);

    // Only CAN, SUB and ESC leave this state; 0x9C is passed on as data.
    c0(PState::dcs_passthrough, PState::dcs_passthrough, PAct::put);
    set(0x20, 0x7E, PState::dcs_passthrough, PState::dcs_passthrough, PAct::put);
    set(0x80, 0xFF, PState::dcs_passthrough, PState::dcs_passthrough, PAct::put);
    set(0x7F, 0x7F, PState::dcs_passthrough, PState::dcs_passthrough, PAct::ignore);

    c0(PState::dcs_ignore, PState::dcs_ignore, PAct::ignore);
    set(0x80, 0xFF, PState::dcs_ignore, PState::dcs_ignore, PAct::ignore);
    set(0x20, 0x7F, PState::dcs_ignore, PState::dcs_ignore, PAct::none);

    // The BEL line must follow `c0`, which would otherwise have it ignored.
    c0(PState::osc_string, PState::osc_string, PAct::ignore);
    set(0x07, 0x07, PState::osc_string, PState::ground, PAct::none);
    set(0x20, 0xFF, PState::osc_string, PState::osc_string, PAct::osc_put);

    set(0x00, 0x17, PState::sos_pm_apc_string, PState::sos_pm_apc_string, PAct::apc_put);
    set(0x19, 0x19, PState::sos_pm_apc_string, PState::sos_pm_apc_string, PAct::apc_put);
    set(0x1C, 0x7F, PState::sos_pm_apc_string, PState::sos_pm_apc_string, PAct::apc_put);
    set(0x9E, 0xFF, PState::sos_pm_apc_string, PState::sos_pm_apc_string, PAct::none);
    return t;
  }
};

}  // namespace

// `constinit` makes the build finish at compile time, so the table is ready even for code run by
// other static initialisers.
constinit const Parser::Table Parser::table = ParserTableBuilder{}.build();

// The names are indexed by the enum's numeric value, so a new or moved state needs the same change
// here.
const char* state_name(Parser::State state) {
  static constexpr const char* names[] = {
      "ground", "escape", "escape_intermediate", "csi_entry", "csi_intermediate", "csi_param",
      "csi_ignore", "dcs_entry", "dcs_param", "dcs_intermediate", "dcs_passthrough", "dcs_ignore",
      "osc_string", "sos_pm_apc_string",
  };
  return names[static_cast<size_t>(state)];
}

void Parser::too_many_intermediates() {
  stream_log::write(stream_log::Level::warn, "parser", "invalid intermediates count");
}

// The slots are in the order a caller must handle them: leaving the old state, the byte's own
// action, entering the new state. Unused slots keep the default kind. For example, CAN inside a
// DCS string gives dcs_unhook in slot 0 and execute in slot 1.
std::array<Parser::Action, 3> Parser::next(uint8_t byte) {
  using K = Action::Kind;
  std::array<Action, 3> out{};
  const Cell cell = table[byte][static_cast<size_t>(state)];
  const bool changes = cell.next != state;

  if (changes) {
    switch (state) {
      case State::dcs_passthrough:
        out[0].kind = K::dcs_unhook;
        break;
      // SOS, PM and APC strings share this state, so all three are reported through the apc
      // actions.
      case State::sos_pm_apc_string:
        out[0].kind = K::apc_end;
        // True for a regular end. ESC counts at once, before the backslash is seen; CAN or another
        // control that breaks in gives false.
        out[0].value = byte == 0x1B || byte == 0x9C;
        break;
      case State::osc_string:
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
      // A refused sequence only leaves the switch: the state still moves to ground, so the next
      // byte starts afresh.
      if (!finish_params()) break;
      // For example, CSI 4:3m is dispatched, while CSI 4:3H is logged and dropped.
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

  // Must follow the exit switch, which still needs the old state.
  state = cell.next;

  // `clear` runs when a sequence begins, not after a dispatch, so what was gathered is still there
  // while the caller handles the action. A transition from a state to itself skips both the exit
  // and the entry steps.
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
        // If the parameters are refused, no hook is emitted but the state is still
        // dcs_passthrough, so dcs_put and dcs_unhook can arrive without one.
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
