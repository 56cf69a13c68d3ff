/*
 * Tests three small helpers of the terminal: the watcher and encoder for win32 key input, the
 * wrapping of commands for a login shell, and the lookup of a process's working folder. The key
 * tests work on strings alone. The shell and folder tests also start real child processes and talk
 * to them through pipes, so closing the right pipe ends and reaping each child matters there.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "src/process_cwd/process_cwd.h"
#include "src/remote_shell/remote_shell.h"
#include "src/win32_keys/win32_keys.h"

namespace win32_keys = mirvo_app::win32_keys;

namespace {

// Both switches are eight bytes long and differ only in the last one, so seven bytes are the most
// that an unfinished switch can leave behind.
constexpr std::string_view utils_on = "\x1b[?9001h";
constexpr std::string_view utils_off = "\x1b[?9001l";

// Runs an argument vector and returns what it printed.
std::string utils_capture(const std::vector<std::string>& argv, const char* shell) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("SHELL", shell, 1);
    // The pointers refer to the strings in `argv`, which the forked child has its own copy of.
    // execvp() needs the null entry to find the end.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its write end by now; with it open, read() would never report the end of
  // the output.
  std::string text;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  // Reaps the child. Its exit status is not looked at, so a failed command shows only through its
  // text.
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

}  // namespace

TEST(Win32Input, FollowsTheLastSwitch) {
  struct Case {
    std::vector<std::string> chunks;
    bool mode;
  };
  const std::string on(utils_on), off(utils_off);
  const Case cases[] = {
      {{"plain output"}, false},
      {{on}, true},
      {{"ab" + on + "cd" + off + "ef"}, false},
      {{"ab" + off + "cd" + on + "ef"}, true},
      {{on, "nothing here, a long chunk"}, true},
      // Split between chunks, at every place.
      {{"xx" + on.substr(0, 5), on.substr(5)}, true},
      {{on.substr(0, 1), on.substr(1)}, true},
      {{on.substr(0, 7), on.substr(7) + "tail"}, true},
      {{on, "yy" + off.substr(0, 4), off.substr(4)}, false},
      // Split across three short chunks: the carry joins them.
      {{on.substr(0, 3), on.substr(3, 3), on.substr(6)}, true},
      {{"\x1b[?9001", "x"}, false},
  };
  // A new input for each case, so no carry leaks between them. In the three-chunk case the pieces
  // are "\x1b[?", "900" and "1h": no two neighbours hold the whole switch, so the carry must
  // gather over several calls.
  for (const Case& c : cases) {
    win32_keys::Win32Input input;
    for (const auto& chunk : c.chunks) input.watch(chunk);
    EXPECT_EQ(input.mode, c.mode) << testing::PrintToString(c.chunks);
  }
}

// "0123456789" leaves "3456789"; adding "abc" makes ten bytes again, of which "6789abc" stays.
// Seven bytes can never hold a complete switch, so an old one is not seen twice.
TEST(Win32Input, KeepsTheLastSevenBytesAsCarry) {
  win32_keys::Win32Input input;
  input.watch("0123456789");
  EXPECT_EQ(input.carry, "3456789");
  input.watch("abc");
  EXPECT_EQ(input.carry, "6789abc");
  input.watch("");
  EXPECT_EQ(input.carry, "6789abc");
  win32_keys::Win32Input fresh;
  fresh.watch("ab");
  EXPECT_EQ(fresh.carry, "ab");
}

// A press and a release, told apart by the fourth field. The fifth adds up modifier flags: 16 + 8
// = 24 for the first two arguments, 16 + 2 = 18 for the first and third. With the second argument
// set the character is 10 instead of 13.
TEST(Win32Input, EncodesEnter) {
  EXPECT_EQ(win32_keys::enter(false, false, false), "\x1b[13;28;13;1;0;1_\x1b[13;28;13;0;0;1_");
  EXPECT_EQ(win32_keys::enter(true, true, false), "\x1b[13;28;10;1;24;1_\x1b[13;28;10;0;24;1_");
  EXPECT_EQ(win32_keys::enter(true, false, true), "\x1b[13;28;13;1;18;1_\x1b[13;28;13;0;18;1_");
}

TEST(RemoteShell, WrapsCommandsForTheLoginShell) {
  auto argv = mirvo_app::remote_shell::in_shell("posix", "fish", "other", {"a", "b"});
  ASSERT_EQ(argv.size(), 6u);
  EXPECT_EQ(argv[0], "sh");
  EXPECT_EQ(argv[1], "-c");
  EXPECT_EQ(argv[2],
            "shell=${SHELL:-/bin/sh}\n"
            "case \"${shell##*/}\" in\n"
            "  fish) exec \"$shell\" -lic 'fish' \"$shell\" \"$@\" ;;\n"
            "  sh|bash|zsh|dash|ksh) exec \"$shell\" -lic 'posix' \"$shell\" \"$@\" ;;\n"
            "  *) exec sh -c 'other' sh \"$@\" ;;\n"
            "esac");
  // This word becomes $0 of the outer sh, so that "$@" starts at "a".
  EXPECT_EQ(argv[3], "sh");
  EXPECT_EQ(argv[4], "a");
  EXPECT_EQ(argv[5], "b");
}

TEST(RemoteShell, CommandsWithQuotesSurviveTheWrapping) {
  // The login shell gets its own path as $0 and the words as $1...; another shell runs a plain sh.
  const std::string posix = "printf '%s|' \"it's\" \"$@\"";
  // The single quote in "it's" would end the quoted script early if in_shell() did not escape it.
  auto argv = mirvo_app::remote_shell::in_shell(posix, "unused", "printf 'other:%s|' \"$@\" \"'\"", {"x y", "z'"});
  EXPECT_EQ(utils_capture(argv, "/bin/sh"), "it's|x y|z'|");
  EXPECT_EQ(utils_capture(argv, "/usr/bin/unknown-shell"), "other:x y|other:z'|other:'|");
}

TEST(ProcessCwd, ReadsALocalProcesssFolder) {
  EXPECT_EQ(mirvo_app::process_cwd::read(static_cast<uint64_t>(::getpid())), std::filesystem::current_path().string());
  EXPECT_EQ(mirvo_app::process_cwd::read(0), std::nullopt);
  // One more than the largest signed 32-bit number, so it must not wrap into some other process
  // id.
  EXPECT_EQ(mirvo_app::process_cwd::read(2'147'483'648ull), std::nullopt);
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child has been reaped, so its id no longer names a process.
  EXPECT_EQ(mirvo_app::process_cwd::read(static_cast<uint64_t>(child)), std::nullopt) << "gone";
}

// A child that waits in `folder` until its pipe closes; -1 when it could not be started.
pid_t utils_child_in(const std::string& folder, int& release) {
  // `ready` carries the child's word that it has changed folder; `hold` keeps it alive until the
  // caller closes the write end returned in `release`.
  int ready[2], hold[2];
  if (::pipe(ready) != 0 || ::pipe(hold) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    char byte = ::chdir(folder.c_str()) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::close(hold[1]);
    (void)!::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char byte = 'n';
  // Also covers a failed fork or a child that died early: the pipe then ends without a byte.
  if (::read(ready[0], &byte, 1) != 1 || byte != 'y') child = -1;
  ::close(ready[0]);
  release = hold[1];
  return child;
}

TEST(ProcessCwd, ARemovedFolderIsGoneNotAPathWithTheKernelsMark) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("mirvo-cwd-" + std::to_string(::getpid()));
  // A folder that only looks like the kernel's mark is still the answer.
  for (const std::string name : {"work", "named (deleted)"}) {
    const std::string folder = (root / name).string();
    std::filesystem::create_directories(folder);
    int release = -1;
    const pid_t child = utils_child_in(folder, release);
    ASSERT_GT(child, 0);
    EXPECT_EQ(mirvo_app::process_cwd::read(static_cast<uint64_t>(child)), folder);
    std::filesystem::remove(folder);
    // The child still sits in the folder, so only the folder is gone, not the process.
    EXPECT_EQ(mirvo_app::process_cwd::read(static_cast<uint64_t>(child)), std::nullopt) << name << " was removed";
    ::close(release);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  std::filesystem::remove_all(root);
}
