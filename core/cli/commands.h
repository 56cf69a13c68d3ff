// The commands of the command line that talk to the server about terminals. Each takes the whole
// argument list (args[1] is its name) and returns the exit status.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/cli/common.h"

namespace mirvo_core::cli {

int terminals_ls(const std::vector<std::string>& args);
int terminals_read(const std::vector<std::string>& args);
int terminals_send(const std::vector<std::string>& args);
int terminals_wait(const std::vector<std::string>& args);
int terminals_kill(const std::vector<std::string>& args);
int terminals_label(const std::vector<std::string>& args);
int terminals_keep(const std::vector<std::string>& args);
int terminals_run(const std::vector<std::string>& args);
int terminals_attach(const std::vector<std::string>& args);
int machines(const std::vector<std::string>& args);

// A terminal's stream opened for this command: its channel, how many bytes of replay come first
// on it, and the terminal's record. Without a size the view only watches (it does not take over
// the terminal's size or the answers to its program's queries).
struct Joined {
  uint32_t channel = 0;
  uint64_t replay_bytes = 0;
  json::Value record;
};
[[nodiscard]] std::expected<Joined, CallError> join(Client& client, const std::string& address, uint16_t cols,
                                                    uint16_t rows, uint32_t history);

// Joins this process's terminal to a core terminal until the program ends or the person detaches;
// the exit status (the program's code when it ended).
int attach_here(Client& client, const std::string& address, bool as_json, const std::string& detach_key);
// The size of this process's terminal, or 0 × 0 when standard input is not one.
std::pair<uint16_t, uint16_t> own_size();

}  // namespace mirvo_core::cli
