// The payload parsers of the OSC commands, one per command number (or family). Each is given
// the payload (the captured bytes after the first ';') and fills the parser's command; false
// means the string is invalid and yields nothing. The command's kind is set by the parser, and
// its terminator flag by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/stream/osc.h"

namespace terminal::osc::parsers {

namespace report_pwd {
bool parse(std::string_view payload, Command& out);
}

namespace hyperlink {
bool parse(std::string_view payload, Command& out);
}

namespace semantic_prompt {
bool parse(std::string_view payload, Command& out);
// The value of the first option whose key is exactly `key` (an option without '=' has an
// empty value), or none.
std::optional<std::string_view> option(std::string_view options, std::string_view key);
// Option k: exactly one letter i, r, c or s.
std::optional<PromptKind> readOption(std::string_view options);
// The command line of a C mark, from option cmdline (shell-quoted) or else cmdline_url
// (percent-encoded), decoded into `out`, which has room for `options.size()` bytes. Returns
// the length; a malformed value gives an empty command line.
size_t command_line(std::string_view options, char* out);
// The exit code of a D mark: its first option as a signed 32-bit decimal number.
std::optional<int32_t> exit_code(std::string_view options);
}  // namespace semantic_prompt

namespace context_signal {
bool parse(std::string_view payload, Command& out);
}

namespace color {
// OSC 4, 5, 10 to 19, 104, 105 and 110 to 119: always a command, whose requests stop at the
// first malformed part. A string without ';' has an empty payload.
void parse(uint16_t number, std::string_view payload, Command& out);
// The requests of OSC 10 to 19: one token per dynamic colour from `first` on. False when
// memory ran out.
bool parseGetSetDynamicColor(uint8_t first, std::string_view payload, RequestList<ColorRequest>& out);
}  // namespace color

namespace kitty_color {
bool parse(std::string_view payload, Command& out);
}

namespace clipboard_operation {
bool parse(std::string_view payload, Command& out);
}
namespace kitty_clipboard_protocol {
bool parse(std::string_view payload, Command& out);
}
namespace kitty_dnd_protocol {
bool parse(std::string_view payload, Command& out);
}

namespace osc9 {
bool parse(std::string_view payload, Command& out);
}
namespace rxvt_extension {
bool parse(std::string_view payload, Command& out);
}
namespace kitty_desktop_notification {
bool parse(std::string_view payload, Command& out);
}
namespace iterm2 {
bool parse(std::string_view payload, Command& out);
}
namespace kitty_text_sizing {
bool parse(std::string_view payload, Command& out);
}
namespace mouse_shape {
bool parse(std::string_view payload, Command& out);
}
namespace change_window_icon {
bool parse(std::string_view payload, Command& out);
}

namespace program_status {
bool parse(std::string_view payload, Command& out);
}

}  // namespace terminal::osc::parsers
