// What the commands of the command line share: their options, how they fail, the connection to
// the server, and the terminal a command is about.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cli/client.h"
#include "support/json.h"

namespace mirvo_core::cli {

namespace json = support::json;

// Exit statuses besides 0.
inline constexpr int exit_failed = 1;      // the server refused, or the terminal ended first
inline constexpr int exit_usage = 2;       // a usage error, or no server to reach
inline constexpr int exit_timed_out = 124;  // a wait gave up

// A command's words after its name: options (flags and options with a value, anywhere before
// "--") and the other words in order.
struct Options {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  std::vector<std::string> words;

  bool has(std::string_view flag) const;
  // The last value given for `name`.
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> all(std::string_view name) const;
};

// With `program_follows`, the first word that is not an option ends the options: it and what
// follows are a program and its arguments. "--" always ends them.
[[nodiscard]] std::expected<Options, std::string> parse(const std::vector<std::string>& args, size_t from,
                                                        std::initializer_list<std::string_view> flags,
                                                        std::initializer_list<std::string_view> with_value,
                                                        bool program_follows = false);

// "mrc: <command>: <message>" and where to read more; exit_usage.
int usage(std::string_view command, const std::string& message);
// A failure on standard error: "mrc: <message> (<hint>)", or with `as_json`
// {"error": {"message", "hint", "kind"}}. Returns `status`.
int fail(bool as_json, const std::string& message, const std::string& hint = "", const std::string& kind = "",
         int status = exit_failed);
// A call that failed: exit_failed when the server refused, exit_usage when it was not reached.
int fail(bool as_json, const CallError& error);

void print_json(const json::Value& value);

// The connection to the server; on failure the reason is on standard error and the status is
// the error.
[[nodiscard]] std::expected<Client, int> connect(bool as_json);

// The terminal a command is about: the word given, else this one ($MRC_TERMINAL_ID).
std::optional<std::string> terminal_named(const std::vector<std::string>& words, size_t index);

// The folder this process runs in.
std::string current_folder();

// Whole numbers and seconds given on the command line.
std::optional<uint64_t> parse_count(std::string_view text);
std::optional<int64_t> parse_seconds_ms(std::string_view text);

}  // namespace mirvo_core::cli
