// The semantic prompt marks a shell sends (OSC 133, and OSC 9;12): what each mark says, and the
// kinds of prompt. The OSC parser produces them and the terminal applies them.
#pragma once

#include <cstdint>

namespace terminal::osc {

// In the order of their numbers; the letter that selects each.
enum class PromptAction : uint8_t {
  fresh_line,                            // L
  fresh_line_new_prompt,                 // A
  new_command,                           // N
  prompt_start,                          // P
  end_prompt_start_input,                // B
  end_prompt_start_input_terminate_eol,  // I
  end_input_start_output,                // C
  end_command,                           // D
};

// Option k of a prompt mark.
enum class PromptKind : uint8_t { initial = 0, right = 1, continuation = 2, secondary = 3 };

}  // namespace terminal::osc
