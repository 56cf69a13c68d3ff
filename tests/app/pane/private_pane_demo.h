// A pane demo on a private X server with private folders: its core, shell and files stay in a
// temporary folder, and it and everything it started are ended by the mark in its environment
// when it goes.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/temp_dir.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/demo_screen.h"

namespace pane_x11_test {

class PrivatePaneDemo {
 public:
  explicit PrivatePaneDemo(const char* name) : temp(name) {
    for (const char* folder : {"run", "state", "home", "tmp"})
      folders_made = ::mkdir(temp.at(folder).c_str(), 0700) == 0 && folders_made;
  }

  // Starts mirvo-pane-demo at 720 x 420 on the screen with a private core, running `script`;
  // with `find`, the find bar is open from the start.
  std::expected<support::process::Child, support::Error> start(const zoda_linux_test::DemoScreen& screen, const std::string& script,
                                                               bool find = false) {
    support::process::Options options =
        zoda_linux_test::demo_process_options(screen.server.name(), support::process::Stdio::Null);
    options.env.insert(options.env.end(), {{"XDG_RUNTIME_DIR", temp.at("run")},
                                           {"XDG_STATE_HOME", temp.at("state")},
                                           {"HOME", temp.at("home")},
                                           {"TMPDIR", temp.at("tmp")},
                                           {started_.name(), started_.value()}});
    std::vector<std::string> args{MIRVO_PANE_DEMO, "--core", MIRVO_REAL_CORE, "--size", "720x420"};
    if (find) args.push_back("--find");
    args.insert(args.end(), {"--", "sh", "-c", script});
    auto child = support::process::spawn(args, options);
    if (child) started_.adopt(child->pid);
    return child;
  }
  // Ends the demo and whatever it started (the core's server, the shell).
  void end() { started_.end(); }

  mirvo_app::test_support::TempDir temp;
  bool folders_made = true;  // the private folders exist

 private:
  mirvo_test::MarkedProcesses started_{"MIRVO_PANE_X11_TEST", temp.path().string()};
};

}  // namespace pane_x11_test
