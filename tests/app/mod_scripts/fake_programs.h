// Programs a mod runs, stood in for by small shell scripts in a folder put first on PATH for
// the test's length (PATH and HOME come back when it ends). Each script may log its arguments
// to a file the test reads.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/restore.h"

namespace mod_harness {

class FakePrograms {
 public:
  // `only`: PATH holds the fake folder alone, so that nothing else can start.
  explicit FakePrograms(std::string dir, bool only = false) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    const char* path = std::getenv("PATH");
    const std::string was = path ? path : "/usr/bin:/bin";
    ::setenv("PATH", only ? dir_.c_str() : (dir_ + ":" + was).c_str(), 1);
  }

  // A program `name` running `body` under /bin/sh.
  void add(const std::string& name, const std::string& body) const {
    const std::string file = dir_ + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }

  // The lines a program appended to `log` (relative to the folder).
  std::vector<std::string> lines(const std::string& log) const {
    std::vector<std::string> out;
    std::ifstream in(dir_ + "/" + log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  const std::string& dir() const { return dir_; }

 private:
  mirvo_test::RestoreEnv env_{"PATH", "HOME"};
  std::string dir_;
};

}  // namespace mod_harness

namespace mod_harness {

// A test-only copy of the shipped mod `name` in `folder`, whose view is the shipped one with
// what a person does replayed on it: each render takes the entries of the shared value
// "probe.events" not taken yet and applies them once it is over ({"key": …, "key_char": …, "modifiers": {…}} to its key
// handler, {"wheel": dy} to its wheel handler), then shows `shown` (a script expression over
// `this`, read after the shipped render) above the shipped view.
inline void write_probe(const std::string& shipped, const std::string& folder, const std::string& shown) {
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
  std::filesystem::copy(shipped, folder, std::filesystem::copy_options::recursive);
  std::filesystem::rename(folder + "/main.js", folder + "/subject.js");
  std::ofstream(folder + "/main.js")
      << "import { div } from 'zoda';\n"
         "import { shared } from 'mirvo';\n"
         "import Subject from './subject.js';\n"
         "export default class Probe extends Subject {\n"
         "  render(cx) {\n"
         "    const events = shared('probe.events') || [];\n"
         "    const fresh = events.slice(this.applied || 0);\n"
         "    this.applied = events.length;\n"
         "    // Applied after the render, as a person's input would be.\n"
         "    if (fresh.length > 0) Promise.resolve().then(() => {\n"
         "      // Typing goes to the mod's own text, as in a shell without text fields.\n"
         "      const field = this.field;\n"
         "      this.field = null;\n"
         "      for (const e of fresh) {\n"
         "        if (e.wheel !== undefined) this.onWheel({ delta: { x: 0, y: e.wheel } });\n"
         "        else this.onKey({ key: e.key || '', key_char: e.key_char, modifiers: e.modifiers || {} });\n"
         "      }\n"
         "      this.field = field;\n"
         "    });\n"
         "    const view = super.render(cx);\n"
         "    return div().child(div().child('probe: ' + ("
      << shown
      << "))).child(view);\n"
         "  }\n"
         "}\n";
}

}  // namespace mod_harness
