// The options that build the policy a script runs under: folders to read and write, programs to
// run, hosts to reach, the store file and the clipboard. Without them a script may touch nothing.
//
//   --read DIR, --write DIR      a read or write root (repeatable)
//   --exec PROG, --exec-all      a program named exactly so (repeatable), or every program
//   --net HOST, --net-all        a host for TCP and HTTP (repeatable), or every host
//   --storage FILE               localStorage, kept in FILE
//   --clipboard                  reading and writing the clipboard
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/policy/capabilities.h"

namespace shell_demo {

inline constexpr std::string_view policy_usage =
    "[--read DIR] [--write DIR] [--exec PROG | --exec-all] [--net HOST | --net-all] [--storage FILE] [--clipboard]";

struct PolicyOptions {
  std::vector<std::string> read;
  std::vector<std::string> write;
  std::vector<std::string> exec;
  bool exec_all = false;
  std::vector<std::string> net;
  bool net_all = false;
  std::optional<std::string> storage;
  bool clipboard = false;

  enum class Taken { No, Yes, MissingValue };
  // Takes the option at argv[i] and its value, moving i past them.
  Taken take(int argc, char** argv, int& i);

  // Takes every policy option out of argv (argc shrinks), leaving the rest in order; false when
  // one lacks its value.
  bool take_all(int& argc, char** argv);

  rizi_vivuz::capability::Capabilities capabilities() const;
  // Makes them the thread's default policy: the capabilities, and the store file when given.
  void apply() const;
};

}  // namespace shell_demo
