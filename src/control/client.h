// The command line's side of the control socket: `mirvo-app ls | status | shot | do | commands |
// feedback` build one request, send it to the window of the current home folder, print the
// answer and give the exit status (0, 1 for an answer that carries an error, 2 for every fault).
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirvo_app::control {

struct Console {
  FILE* out = stdout;
  FILE* err = stderr;
};

struct ClientOptions {
  uint32_t read_ms = 35'000;  // for the window's answer
  std::string cwd;            // for a relative screenshot path; empty: the process's own
  // For a window that is starting (it holds the home folder's claim) to serve its socket.
  uint32_t start_ms = 30'000;
};

// `args` starts with the subcommand word.
int client(std::span<const std::string> args, Console console = {}, const ClientOptions& options = {});

// Asks a window already serving this home folder to come to the front: nobody took the request,
// the window answered, or it gave no answer of its own within 3 seconds (busy, hung, or on its
// way out; an error the server sent in its place counts as none).
enum class Raised : uint8_t { Nobody, Answered, Silent };
Raised raise_window();
// True when a window was there, whether or not it answered.
bool raise_running();

// Hands `urls` to the window serving this home folder, which takes them and comes to the front.
// Nothing when no window serves it; otherwise whether the window took them, or why not
// (window_hung_up: it took the request and closed without an answer).
inline constexpr std::string_view window_hung_up = "the window hung up";
std::optional<std::expected<void, std::string>> hand_over_urls(const std::vector<std::string>& urls,
                                                               const ClientOptions& options = {});

// The screenshot file made absolute against `cwd` (lexically: nothing is resolved) and checked to
// end in .png; otherwise the error line's text.
std::expected<std::string, std::string> shot_path(std::string_view arg, std::string_view cwd);

}  // namespace mirvo_app::control
