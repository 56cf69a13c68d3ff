// The escape-sequence parser: a table-driven state machine after the DEC ANSI-compatible video
// terminal state diagram. One step takes one byte outside text and yields up to three parser
// actions (exit, transition, entry), which the stream dispatches in that order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "terminal/stream/osc.h"

namespace terminal {

class Parser {
 public:
  enum class State : uint8_t {
    ground, escape, escape_intermediate, csi_entry, csi_intermediate, csi_param, csi_ignore,
    dcs_entry, dcs_param, dcs_intermediate, dcs_passthrough, dcs_ignore, osc_string,
    sos_pm_apc_string,
  };
  static constexpr size_t state_count = 14;

  enum class TransitionAction : uint8_t {
    none, ignore, print, execute, collect, param, esc_dispatch, csi_dispatch, put, osc_put, apc_put,
  };

  static constexpr size_t max_intermediates = 4;
  static constexpr size_t max_params = 24;

  // One table cell: the next state and the transition action.
  struct Cell {
    State next;
    TransitionAction action;
  };
  using Table = std::array<std::array<Cell, state_count>, 256>;
  static const Table table;

  // A completed CSI, ESC or DCS sequence as the parser holds it.
  struct Sequence {
    std::span<const uint8_t> intermediates;
    std::span<const uint16_t> params;
    uint32_t separators;  // bit i: parameter i was ended by a colon
    uint8_t final;
  };

  struct Action {
    enum class Kind : uint8_t {
      none, print, execute, csi_dispatch, esc_dispatch, osc_dispatch, dcs_hook, dcs_put,
      dcs_unhook, apc_start, apc_put, apc_end,
    };
    Kind kind = Kind::none;
    // print: the code point; execute, dcs_put, apc_put: the byte; csi_dispatch, esc_dispatch,
    // dcs_hook: the final byte (the rest is in `sequence()`); apc_end: 1 when ended by ESC or ST.
    uint32_t value = 0;
    const osc::Command* osc = nullptr;  // osc_dispatch
  };

  // One step for a byte that is not being handled as text.
  std::array<Action, 3> next(uint8_t byte);

  // Clears intermediates and parameters (the entry action of escape, csi_entry, dcs_entry).
  void clear() {
    separators = 0;
    param_count = 0;
    accumulator = 0;
    digit_count = 0;
    intermediate_count = 0;
  }
  // Applies the param action for a digit, ';' or ':'.
  void param(uint8_t byte) {
    if (byte == ';' || byte == ':') {
      if (param_count >= max_params) return;
      if (byte == ':') separators |= 1u << param_count;
      params[param_count++] = accumulator;
      accumulator = 0;
      digit_count = 0;
      return;
    }
    uint32_t v = accumulator * 10u + (byte - '0');
    accumulator = v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v);
    if (digit_count < 0xFF) ++digit_count;
  }
  void collect(uint8_t byte) {
    if (intermediate_count >= max_intermediates) return too_many_intermediates();
    intermediates[intermediate_count++] = byte;
  }
  // Appends a pending parameter; false when the sequence must be dropped because 24
  // parameters were already stored.
  bool finish_params() {
    if (param_count >= max_params) return false;
    if (digit_count > 0) {
      params[param_count++] = accumulator;
      accumulator = 0;
      digit_count = 0;
    }
    return true;
  }
  Sequence sequence(uint8_t final) const {
    return {{intermediates.data(), intermediate_count}, {params.data(), param_count}, separators, final};
  }
  bool has_colon() const { return separators != 0; }

  static void too_many_intermediates();

  osc::Parser osc;
  uint32_t separators = 0;
  std::array<uint16_t, max_params> params{};
  uint16_t accumulator = 0;
  State state = State::ground;
  std::array<uint8_t, max_intermediates> intermediates{};
  uint8_t intermediate_count = 0;
  uint8_t param_count = 0;
  uint8_t digit_count = 0;
};

const char* state_name(Parser::State state);

}  // namespace terminal
