// `mrc exec`: runs a program to its end with a time limit and reports its exit and output.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace mirvo_core::exec {

struct Outcome {
  std::optional<int> code;    // the exit status; none when a signal ended it or it was stopped
  std::optional<int> signal;  // the signal that ended it
  bool timed_out = false;
  std::string out;
  std::string err;
  bool truncated = false;  // an output was longer than the limit; its rest was read and dropped
};

// Output kept per stream: small enough that both, in base64, fit the 8 MiB the application
// keeps of a tool's output.
inline constexpr size_t max_output = 3'000'000;

// Runs `argv` in `cwd` (empty: this folder) with standard input from the null device, stopping
// it (and what it started in its group) after `timeout_ms` when that is above 0. The error says
// why the program could not run: "cannot start `x`: ...".
[[nodiscard]] std::expected<Outcome, std::string> run(const std::vector<std::string>& argv, const std::string& cwd,
                                                      int64_t timeout_ms);

}  // namespace mirvo_core::exec
