// The bounded command runner: exit codes, output limits, the time-out, cancellation, the PATH
// rules and the killing of the whole process group whenever a run fails.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/shell/clock.h"
#include "kit/shell/host/command_runner.h"
#include "tests/shell/temp_tree.h"

namespace rizi_vivuz::process {
namespace {

using Args = std::vector<std::string>;

std::expected<Output, support::Error> run(std::string_view command, const Args& args,
                                          const Limits& limits = script_limits, ReaderStart start = start_reader_thread) {
  const std::atomic<bool> cancel{false};
  return run_bounded(command, args, limits, cancel, start);
}

std::string error_of(const std::expected<Output, support::Error>& result) {
  return result ? "(succeeded)" : result.error().message();
}

void pause_briefly() {
  timespec pause{0, 1'000'000};
  nanosleep(&pause, nullptr);
}

// The process id a script wrote into `path`, once it has written it.
pid_t pid_in(const std::string& path) {
  std::ifstream in(path);
  long pid = 0;
  if (in >> pid && in.peek() == '\n') return static_cast<pid_t>(pid);
  return 0;
}

// Members of process group `group` that have not ended (zombies have ended).
int live_members(pid_t group) {
  int live = 0;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold spaces, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') ++live;
  }
  closedir(proc);
  return live;
}

// SIGKILL takes effect asynchronously: waits for the group's last member to end.
bool group_ends(pid_t group) {
  for (int i = 0; i < 30'000; ++i) {
    if (live_members(group) == 0) return true;
    pause_briefly();
  }
  return false;
}

// Restores PATH as it was when the test began.
class PathGuard {
 public:
  PathGuard() {
    if (const char* path = getenv("PATH")) saved_ = path;
  }
  ~PathGuard() {
    if (saved_)
      setenv("PATH", saved_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(CommandRunner, RunsCommandsToTheirEnd) {
  struct Case {
    const char* name;
    std::string command;
    Args args;
    int32_t code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"true", "true", {}, 0, "", ""},
      {"false is no error", "false", {}, 1, "", ""},
      {"a signal is -1", "sh", {"-c", "kill -9 $$"}, -1, "", ""},
      {"both streams apart", "sh", {"-c", "printf out; printf err >&2; exit 7"}, 7, "out", "err"},
      {"input is at its end", "cat", {}, 0, "", ""},
      {"the environment is empty", "env", {}, 0, "", ""},
      {"arguments in order", "printf", {"%s|", "a b", "", "c"}, 0, "a b||c|", ""},
      {"invalid UTF-8 replaced", "printf", {"a\\377b\\300"}, 0, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD", ""},
      {"an absolute path", "/bin/sh", {"-c", "printf %s \"$HOME$LANG$USER\""}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run(c.command, c.args);
    ASSERT_TRUE(result) << error_of(result);
    EXPECT_EQ(result->code, c.code);
    EXPECT_EQ(result->stdout, c.out);
    EXPECT_EQ(result->stderr, c.err);
  }
}

TEST(CommandRunner, LsFoundOnThePathListsAFolder) {
  shell_test::TempTree tree;
  tree.file("listed");
  auto result = run("ls", {tree.path()});
  ASSERT_TRUE(result) << error_of(result);
  EXPECT_EQ(result->stdout, "listed\n");
}

TEST(CommandRunner, OutputLimitsCutTheRunAndKillTheGroup) {
  shell_test::TempTree tree;
  const std::string pidfile = tree.at("pid");
  struct Case {
    const char* name;
    std::string script;  // run by sh, which first writes its pid to `pidfile`
    Limits limits;
    std::string error;  // empty: succeeds
    size_t out_size;
  };
  const Limits small{4, 4, zoda::Duration::seconds(30)};
  const Case cases[] = {
      {"exactly 8 MiB", "head -c 8388608 /dev/zero", script_limits, "", 8'388'608},
      {"8 MiB and one byte", "sleep 1000 & head -c 8388609 /dev/zero; wait", script_limits,
       "`sh` stdout exceeded 8388608 bytes", 0},
      {"stdout at its limit", "printf 1234", small, "", 4},
      {"stderr at its limit", "printf 1234 >&2", small, "", 0},
      {"stderr past its limit", "sleep 1000 & printf 12345 >&2; wait", small, "`sh` stderr exceeded 4 bytes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(pidfile.c_str());
    auto result = run("sh", {"-c", "echo $$ > " + pidfile + "; " + c.script}, c.limits);
    if (c.error.empty()) {
      ASSERT_TRUE(result) << error_of(result);
      EXPECT_EQ(result->code, 0);
      EXPECT_EQ(result->stdout.size(), c.out_size);
      continue;
    }
    EXPECT_EQ(error_of(result), c.error);
    const pid_t group = pid_in(pidfile);
    ASSERT_GT(group, 0);
    EXPECT_TRUE(group_ends(group));
    errno = 0;
    EXPECT_EQ(kill(group, 0), -1);  // the child itself was reaped
    EXPECT_EQ(errno, ESRCH);
  }
}

// A clock that stands still until the script under test has written its pid, then jumps a
// minute ahead at every reading: the run times out exactly when the test is ready for it, even
// when the pid was written before the run first read the clock.
std::string g_pidfile;
zoda::Instant clock_after_pid() {
  static zoda::Instant now = zoda::time::monotonic_now();
  if (pid_in(g_pidfile) > 0) now = now + zoda::Duration::seconds(60);
  return now;
}

TEST(CommandRunner, TimesOutWithAForkedChildHoldingThePipe) {
  shell_test::TempTree tree;
  g_pidfile = tree.at("pid");
  clock::set_source(clock_after_pid);
  // The shell exits at once; its background sleep keeps stdout open.
  auto result = run("sh", {"-c", "sleep 1000 & echo $$ > " + g_pidfile});
  clock::set_source(nullptr);
  EXPECT_EQ(error_of(result), "`sh` timed out after 30000 ms");
  const pid_t group = pid_in(g_pidfile);
  ASSERT_GT(group, 0);
  EXPECT_TRUE(group_ends(group));
}

TEST(CommandRunner, CancellationEndsTheRunWithItsGroup) {
  const std::atomic<bool> cancelled{true};
  EXPECT_EQ(error_of(run_bounded("sleep", Args{"1000"}, script_limits, cancelled)), "`sleep` was cancelled");

  // Cancelled while it runs, by the script side's thread.
  shell_test::TempTree tree;
  const std::string pidfile = tree.at("pid");
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    while (pid_in(pidfile) == 0) pause_briefly();
    cancel.store(true, std::memory_order_release);
  });
  auto result = run_bounded("sh", Args{"-c", "sleep 1000 & echo $$ > " + pidfile + "; wait"}, script_limits, cancel);
  canceller.join();
  EXPECT_EQ(error_of(result), "`sh` was cancelled");
  EXPECT_TRUE(group_ends(pid_in(pidfile)));
}

// The second reader fails to start once the child has written its pid.
std::atomic<int> g_starts{0};
std::optional<std::string> fail_second_start(ReaderWork& work) {
  if (g_starts.fetch_add(1) == 0) return start_reader_thread(work);
  while (pid_in(g_pidfile) == 0) pause_briefly();
  return "Resource temporarily unavailable";
}

TEST(CommandRunner, AReaderThatCannotStartFailsTheRunWithItsGroupKilled) {
  shell_test::TempTree tree;
  g_pidfile = tree.at("pid");
  g_starts = 0;
  auto result = run("sh", {"-c", "sleep 1000 & echo $$ > " + g_pidfile + "; wait"}, script_limits, fail_second_start);
  EXPECT_EQ(error_of(result), "running `sh` failed: could not start a reader thread: Resource temporarily unavailable");
  const pid_t group = pid_in(g_pidfile);
  ASSERT_GT(group, 0);
  EXPECT_TRUE(group_ends(group));
}

TEST(CommandRunner, BareNamesComeFromThePathAndSlashedOnesAsGiven) {
  shell_test::TempTree tree;
  for (const char* folder : {"dir", "plain", "exec", "bin"}) tree.folder(folder);
  tree.folder("dir/tool");                     // a folder named like the command
  tree.file("plain/tool", "#!/bin/sh\necho plain\n");  // no execute bit
  tree.file("exec/tool", "#!/bin/sh\necho exec\n");
  chmod(tree.at("exec/tool").c_str(), 0744);
  tree.link("bin/linked", tree.at("exec/tool"));
  tree.file("bin/unrunnable", "x");
  const std::string path = tree.at("dir") + ":" + tree.at("plain") + "::" + tree.at("exec") + ":" + tree.at("bin");

  struct Case {
    const char* name;
    std::optional<std::string> path;  // nothing: PATH unset
    std::string command;
    std::string outcome;  // the output, or the error
  };
  const Case cases[] = {
      {"first executable regular file", path, "tool", "exec\n"},
      {"a link to one", path, "linked", "exec\n"},
      {"only a folder of that name", tree.at("dir"), "tool", "running `tool` failed: executable was not found on the host PATH"},
      {"no execute bit", tree.at("plain"), "tool", "running `tool` failed: executable was not found on the host PATH"},
      {"empty command", path, "", "running `` failed: executable was not found on the host PATH"},
      {"PATH unset", std::nullopt, "true", "running `true` failed: the host PATH environment variable is not set"},
      {"a slash is never looked up", path, "missing/tool", "running `missing/tool` failed: No such file or directory"},
      {"absolute path as given", std::nullopt, tree.at("exec/tool"), "exec\n"},
      {"start fails", path, tree.at("bin/unrunnable"), "running `" + tree.at("bin/unrunnable") + "` failed: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathGuard guard;
    if (c.path)
      setenv("PATH", c.path->c_str(), 1);
    else
      unsetenv("PATH");
    auto result = run(c.command, {});
    EXPECT_EQ(result ? result->stdout : result.error().message(), c.outcome);
  }
}

}  // namespace
}  // namespace rizi_vivuz::process
