// How the installed-program probes reach a shell. Running programs on this computer, reaching
// other machines through the core service and knowing the person's login shell belong to other
// parts of the application; they plug in here. Until they do, the defaults run local programs
// directly (30 s at most), read the login shell from SHELL, and cannot reach other machines.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace mirvo_app::programs {

struct ProbeRunner {
  // Runs a program (looked up through PATH) and gives its standard output, or why it failed.
  using Local = std::function<std::expected<std::string, std::string>(const std::string& program,
                                                                      const std::vector<std::string>& arguments)>;
  // The same on another machine.
  using Remote = std::function<std::expected<std::string, std::string>(
      const std::string& machine, const std::string& program, const std::vector<std::string>& arguments)>;
  Local run_local;
  Remote run_remote;
  std::function<std::string()> login_shell;
};

// Replaces the members that are set; the others keep what they had. Call before probing starts.
void set_probe_runner(ProbeRunner runner);
// Back to the defaults.
void reset_probe_runner();

// The default local runner: standard input from /dev/null, standard error dropped, a process
// group of its own; a run longer than 30 s is killed with everything it started and fails with
// "<program> took longer than 30 s and was stopped".
std::expected<std::string, std::string> run_local(const std::string& program, const std::vector<std::string>& arguments);

// Whether a name may be handed to a probe: letters, digits, '.', '_', '+' and '-', not beginning
// with '-', at most 255 bytes. Other names are never probed and so never found.
bool probe_name_ok(std::string_view name);

}  // namespace mirvo_app::programs
