// Starting a program on a new pseudo-terminal, as the leader of its own session with the
// terminal as its controlling terminal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace mirvo_core::pty {

struct Size {
  uint16_t cols = 80;
  uint16_t rows = 24;
  uint16_t cell_width = 0;  // pixels; 0 when unknown
  uint16_t cell_height = 0;
};

struct Launch {
  std::vector<std::string> argv;  // argv[0] as the program sees it
  std::string program;            // the file to run: a path, or a name looked up in PATH of `env`
  std::vector<std::string> env;   // "NAME=value"
  std::string cwd;
  Size size;
};

struct Started {
  pid_t pid = -1;
  int master = -1;  // non-blocking, close-on-exec
};

// The path `program` runs from: itself when it holds "/", else the first executable file of that
// name in `path_list` (a PATH value).
std::optional<std::string> find_program(const std::string& program, const std::string& path_list);

// Starts the program. Failing to enter the folder or to run the program is reported here, with
// the reason ("cannot start `x`: No such file or directory").
[[nodiscard]] std::expected<Started, std::string> start(const Launch& launch);

// Tells the terminal its size; the kernel signals the program.
void set_size(int master, const Size& size);

}  // namespace mirvo_core::pty
