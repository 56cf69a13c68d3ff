/*
 * Sorts a command's arguments into options and words, prints failures with the exit status that
 * goes with them, and reads numbers, the current folder and the default terminal. A command calls
 * parse first and hands its error to usage; connect comes later and has already printed the reason
 * when it yields a status, so the caller only returns that number. Both forms of fail end in the
 * same printer, which keeps errors in one shape.
 */
#include "core/cli/common.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mirvo_core::cli {

bool Options::has(std::string_view flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }

std::optional<std::string> Options::value(std::string_view name) const {
  // Runs to the end instead of stopping at the first match, so a repeated option overrides the
  // earlier one; nullopt means it was not given, which differs from an empty value.
  std::optional<std::string> last;
  for (const auto& [key, v] : values)
    if (key == name) last = v;
  return last;
}

std::vector<std::string> Options::all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, v] : values)
    if (key == name) out.push_back(v);
  return out;
}

std::expected<Options, std::string> parse(const std::vector<std::string>& args, size_t from,
                                          std::initializer_list<std::string_view> flags,
                                          std::initializer_list<std::string_view> with_value, bool program_follows) {
  Options options;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      options.words.insert(options.words.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" counts as a word, not as an option.
    if (!a.starts_with("-") || a == "-") {
      if (program_follows) {
        options.words.insert(options.words.end(), args.begin() + static_cast<ptrdiff_t>(i), args.end());
        break;
      }
      options.words.push_back(a);
    } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      options.flags.push_back(a);
    } else if (std::find(with_value.begin(), with_value.end(), a) != with_value.end()) {
      // The next argument is taken whatever it looks like: `--lines --json` makes "--json" the
      // value of --lines, not a flag.
      if (i + 1 >= args.size()) return std::unexpected(a + " needs a value");
      options.values.emplace_back(a, args[++i]);
    } else {
      return std::unexpected("unknown option " + a);
    }
  }
  return options;
}

int usage(std::string_view command, const std::string& message) {
  // The command is a string_view, which need not end in a NUL, hence the explicit lengths.
  std::fprintf(stderr, "mrc: %.*s%s%s\nsee mrc %.*s%s--help\n", static_cast<int>(command.size()), command.data(),
               command.empty() ? "" : ": ", message.c_str(), static_cast<int>(command.size()), command.data(),
               command.empty() ? "" : " ");
  return exit_usage;
}

int fail(bool as_json, const std::string& message, const std::string& hint, const std::string& kind, int status) {
  if (as_json) {
    json::Value error = json::Value::object();
    error.set("message", message);
    // Empty members are left out, so a reader of the JSON must expect "message" alone.
    if (!hint.empty()) error.set("hint", hint);
    if (!kind.empty()) error.set("kind", kind);
    json::Value out = json::Value::object();
    out.set("error", std::move(error));
    std::fprintf(stderr, "%s\n", json::to_string(out).c_str());
  } else if (hint.empty()) {
    std::fprintf(stderr, "mrc: %s\n", message.c_str());
  } else {
    std::fprintf(stderr, "mrc: %s (%s)\n", message.c_str(), hint.c_str());
  }
  return status;
}

int fail(bool as_json, const CallError& error) {
  // A lost connection is reported as "unavailable" with status 2, whatever kind the error carries.
  return fail(as_json, error.message, "", error.lost() ? "unavailable" : error.kind,
              error.lost() ? exit_usage : exit_failed);
}

void print_json(const json::Value& value) { std::printf("%s\n", json::to_string(value).c_str()); }

std::expected<Client, int> connect(bool as_json) {
  auto client = Client::connect();
  if (!client) return std::unexpected(fail(as_json, "cannot reach the mirvo-core server: " + client.error(), "", "unavailable", exit_usage));
  return std::move(*client);
}

std::optional<std::string> terminal_named(const std::vector<std::string>& words, size_t index) {
  if (index < words.size()) return words[index];
  const char* self = std::getenv("MRC_TERMINAL_ID");
  // A variable that is set but empty counts as not set.
  if (self && *self) return std::string(self);
  return std::nullopt;
}

std::string current_folder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

std::optional<uint64_t> parse_count(std::string_view text) {
  uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Text left over fails too: "12x" stops at the x. An empty text, a sign or a number past 64 bits
  // gives an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::optional<int64_t> parse_seconds_ms(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double seconds = std::strtod(copy.c_str(), &end);
  // Written as !(seconds >= 0) so that NaN is refused along with negatives. The upper bound keeps
  // the product within int64_t: 1e9 seconds is 1e12 ms.
  if (copy.empty() || !end || *end != '\0' || !(seconds >= 0) || !std::isfinite(seconds) || seconds > 1e9)
    return std::nullopt;
  // Rounded to the nearest millisecond: "1.5" gives 1500 and "0.0004" gives 0.
  return static_cast<int64_t>(std::llround(seconds * 1000));
}

}  // namespace mirvo_core::cli
