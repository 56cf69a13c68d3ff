// mirvo-window-demo on a private X server over a private core, with private folders, ended with
// everything it started (found by a mark in their environment) when it goes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/update/version.h"
#include "support/process.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/temp_dir.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/demo_screen.h"

namespace window_x11_test {

struct DemoWindow {
  mirvo_app::test_support::TempDir temp{"mirvo-window-x11"};
  mirvo_test::MarkedProcesses started{"MIRVO_WINDOW_X11_TEST", temp.path().string()};

  // Starts the demo on the screen with these commands; the error text when it cannot.
  std::string start(const zoda_linux_test::DemoScreen& screen, const std::vector<std::string>& commands) {
    for (const char* folder : {"run", "state", "home", "tmp", "data", "config"})
      if (::mkdir(temp.at(folder).c_str(), 0700) != 0) return std::string("cannot make ") + folder;
    // As if this version ran before: its release notes do not open over the window.
    std::filesystem::create_directories(app_home());
    std::ofstream(app_home() + "/update-notes.json")
        << R"({"last_run": ")" << mirvo_app::update::current_version() << R"(", "presented": []})";
    support::process::Options options =
        zoda_linux_test::demo_process_options(screen.server.name(), support::process::Stdio::Null);
    options.env.insert(options.env.end(), {{"XDG_RUNTIME_DIR", temp.at("run")},
                                           {"XDG_STATE_HOME", temp.at("state")},
                                           {"XDG_DATA_HOME", temp.at("data")},
                                           {"XDG_CONFIG_HOME", temp.at("config")},
                                           {"HOME", temp.at("home")},
                                           {"MIRVO_APP_HOME", app_home()},
                                           {"TMPDIR", temp.at("tmp")},
                                           {started.name(), started.value()}});
    std::vector<std::string> argv{MIRVO_WINDOW_DEMO, "--core", MIRVO_REAL_CORE};
    argv.insert(argv.end(), commands.begin(), commands.end());
    auto child = support::process::spawn(argv, options);
    if (!child) return child.error().detailed();
    started.adopt(child->pid);
    return {};
  }
  std::string app_home() { return temp.at("home") + "/app"; }

  // Ends the demo and whatever it started; a test stops it before it looks at what was left.
  void stop() { started.end(); }
};

}  // namespace window_x11_test
