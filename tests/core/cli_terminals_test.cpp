// The command line's terminal commands, run as a program against a server of the test's own:
// what a person or an agent types in a shell.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/process.h"
#include "support/text.h"
#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;

// The background run prints the new terminal's address on a line of its own, and the trim takes
// off the newline so that it can be passed on as an argument. A failed run is recorded but does
// not stop the test.
std::string started(const Ran& ran) {
  EXPECT_EQ(ran.status, 0) << ran.err;
  return std::string(support::text::trim(ran.out));
}

// The screen of a terminal as `mrc read` prints it, once it holds `text` (or after 30 s).
std::string screen_with(const std::string& address, std::string_view text) {
  // The last reading is returned even when the text never came, so the caller's own check fails
  // and can show what was on the screen.
  Ran read;
  for (int i = 0; i < 600; ++i) {
    read = mrc_cli({"read", address});
    if (read.out.find(text) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return read.out;
}

// `mrc` on a pseudo-terminal of its own, as a person runs it.
class OnTerminal {
 public:
  // Callers give columns first, but winsize holds rows first.
  OnTerminal(std::vector<std::string> args, uint16_t cols, uint16_t rows) {
    args.insert(args.begin(), MIRVO_CORE_BIN);
    winsize size{rows, cols, 0, 0};
    // The size is set as the pseudo-terminal is made, so the program finds it right from its first
    // look and needs no resize. In the child, forkpty has made it the controlling terminal and
    // standard input, output and error.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // The pointers lead into the child's own copy of `args`, which lives until execv replaces
      // the process; execv needs the null at the end.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers copied
      // from the test process, which would otherwise run or be written twice.
      _exit(127);
    }
    EXPECT_GT(pid_, 0);
  }
  ~OnTerminal() {
    // A program already collected by exit_status has pid -1 here, so its old number, which the
    // system may have given to another process, gets no signal. For one still running, SIGKILL
    // cannot be caught, so the wait after it ends.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  // A copy would kill the same process and close the same descriptor a second time.
  OnTerminal(const OnTerminal&) = delete;
  OnTerminal& operator=(const OnTerminal&) = delete;

  // Reads until the output holds `text`; false after `timeout_ms`.
  bool read_until(std::string_view text, int timeout_ms = 10'000) {
    // The deadline is fixed once, so a program that keeps writing other text cannot push it back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The search covers all output since the start. Text that came earlier is found at once, even
    // if a previous call read it, and so is text split between two reads.
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{master_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
      char chunk[4096];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      // On Linux, reading the master side fails with EIO once the program's side is closed, so an
      // error here is the usual end of output.
      if (n <= 0) return output_.find(text) != std::string::npos;
      output_.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }
  void type(std::string_view bytes) const { EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The kernel tells the program in the foreground (SIGWINCH).
  void resize(uint16_t cols, uint16_t rows) const {
    winsize size{rows, cols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // Its exit status, once it ended (reading what it still writes); -1 after 30 s.
  int exit_status() {
    // The text waited for is one no program here prints, so the call just collects output for up
    // to 50 ms. Without this a program could block on a full pseudo-terminal and never exit. The
    // sleep keeps the loop from spinning once the output has ended and reads return at once.
    for (int i = 0; i < 600; ++i) {
      if (!read_until("\x01never", 50)) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // what it still writes
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The process is collected, and the destructor must leave its number alone.
        pid_ = -1;
        // An end by a signal also gives -1, so a test that expects a status fails on it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  const std::string& output() const { return output_; }

 private:
  // -1 before the fork and again once the process was collected.
  pid_t pid_ = -1;
  int master_ = -1;
  // Everything read so far; nothing is taken out of it.
  std::string output_;
};

TEST(CoreCliTerminals, ListReadLabelKeepAndKill) {
  CoreEnv env;
  env.start();
  EXPECT_EQ(mrc_cli({"ls"}).out, "no terminals\n");
  // With exec, sleep takes the shell's place, so the TERM sent below ends the terminal's program
  // itself and the record shows signal 15. It also keeps the terminal live through the checks
  // before that.
  const std::string address =
      started(mrc_cli({"run", "--bg", "--name", "greeter", "--", "sh", "-c", "echo one; echo two; exec sleep 100"}));
  EXPECT_NE(screen_with(address, "two").find("one\ntwo"), std::string::npos);

  const Ran ls = mrc_cli({"ls"});
  EXPECT_EQ(ls.status, 0);
  EXPECT_TRUE(ls.out.starts_with("ADDRESS ")) << ls.out;
  // The program column is cut to 40 characters, the ellipsis included. The size is 80x24, as the
  // run had no size option.
  for (std::string_view column : {"greeter", "sh -c 'echo one; echo two; exec sleep 1…", "80x24", "live"})
    EXPECT_NE(ls.out.find(column), std::string::npos) << column << "\n" << ls.out;
  const json::Value listed = j(mrc_cli({"ls", "--json"}).out);
  ASSERT_EQ(member(listed, "terminals").size(), 1u);
  EXPECT_EQ(text_of(member((*member(listed, "terminals").as_array())[0], "address")), address);

  const Ran labelled = mrc_cli({"label", address, "mirvo.space=s1", "role=helper"});
  EXPECT_EQ(labelled.out, "mirvo.space=s1\nrole=helper\n");
  // An empty value removes the label and leaves the others as they are.
  EXPECT_EQ(mrc_cli({"label", address, "role="}).out, "mirvo.space=s1\n");
  EXPECT_EQ(mrc_cli({"keep", address}).status, 0);
  EXPECT_EQ(member(j(mrc_cli({"ls", "--json"}).out), "terminals").as_array()->at(0).find("keep")->as_bool(), true);
  // With no address, the terminal the command runs in.
  ::setenv("MRC_TERMINAL_ID", address.c_str(), 1);
  // The variable is set around this one command, so the later ones do not inherit it.
  const Ran self = mrc_cli({"keep", "--off", "--json"});
  ::unsetenv("MRC_TERMINAL_ID");
  EXPECT_EQ(j(self.out), j(R"({"keep":false})"));

  EXPECT_EQ(mrc_cli({"kill", address, "--signal", "TERM"}).status, 0);
  // wait ends with the program's own result. For a signal that is 128 plus its number, as shells
  // report it: 143 for TERM.
  const Ran waited = mrc_cli({"wait", address, "--exit", "--timeout", "10"});
  EXPECT_EQ(waited.status, 128 + SIGTERM) << waited.err;
  EXPECT_NE(mrc_cli({"ls"}).out.find("exited (signal 15)"), std::string::npos);

  const Ran unknown = mrc_cli({"read", "t00000000", "--json"});
  // With --json an error is a JSON object too, and it goes to standard error.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(text_of(member(member(j(unknown.err), "error"), "kind")), "not_found");
  EXPECT_EQ(mrc_cli({"kill", address, "--signal", "NOPE"}).status, 1);
}

TEST(CoreCliTerminals, ReadShowsHistoryAndColoursWhenAsked) {
  CoreEnv env;
  env.start();
  // Forty numbered lines, "red" and the cursor's empty line take 42 rows. The last 24 are on
  // screen, so line18 is the first shown and line0 to line17 are history.
  const std::string address = started(mrc_cli(
      {"run", "--bg", "--", "sh", "-c", "i=0; while [ $i -lt 40 ]; do echo line$i; i=$((i+1)); done; printf '\\033[31mred\\033[0m\\n'; exec sleep 100"}));
  const std::string screen = screen_with(address, "red");
  EXPECT_EQ(screen.find("line15\n"), std::string::npos) << "scrolled off the 24 rows";
  EXPECT_NE(screen.find("line39\nred\n"), std::string::npos) << screen;
  // The 30 lines come on top of the screen, and so reach past all 18 lines of history to line0.
  EXPECT_NE(mrc_cli({"read", address, "--lines", "30"}).out.find("line0\nline1\n"), std::string::npos);
  // The styles are written anew from the terminal's state, not replayed: the program sent colour
  // 31, and it comes back as palette colour 1.
  const std::string vt = mrc_cli({"read", address, "--vt"}).out;
  EXPECT_NE(vt.find("\x1b[38;5;1mred"), std::string::npos) << testing::PrintToString(vt);
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
}

TEST(CoreCliTerminals, SendTypesTextAndKeysAsTheTerminalsModesAsk) {
  CoreEnv env;
  env.start();
  // A program that shows every byte it reads, in raw mode; then one with application cursor keys.
  const std::string plain = started(mrc_cli({"run", "--bg", "--", "sh", "-c", "stty raw -echo; echo ready; exec cat -v"}));
  const std::string app =
      started(mrc_cli({"run", "--bg", "--", "sh", "-c", "printf '\\033[?1h'; stty raw -echo; echo ready; exec cat -v"}));
  for (const std::string& address : {plain, app}) {
    // Only the wait matters here; the screen itself is not used.
    screen_with(address, "ready");
    const Ran sent = mrc_cli({"send", address, "--keys", "ctrl-c", "up", "alt-x", "shift-tab", "enter"});
    EXPECT_EQ(sent.status, 0) << sent.err;
  }
  // Return is the last key sent, so once ^M shows, the bytes before it have arrived. The two
  // programs get the same keys and differ in one place, the up arrow: ^[[A here and ^[OA with
  // application cursor keys.
  EXPECT_NE(screen_with(plain, "^M").find("^C^[[A^[x^[[Z^M"), std::string::npos);
  EXPECT_NE(screen_with(app, "^M").find("^C^[OA^[x^[[Z^M"), std::string::npos);

  // Separate words are joined with one space, as echo does.
  EXPECT_EQ(mrc_cli({"send", plain, "hello", "world", "--enter"}).status, 0);
  EXPECT_NE(screen_with(plain, "world").find("hello world^M"), std::string::npos);
  // A shell builds the pipe that becomes the command's standard input. printf adds no newline, so
  // the count in the reply is exactly the 10 bytes of the text.
  const Ran piped = [&] {
    support::process::Options options;
    options.out = support::process::Stdio::Pipe;
    auto ran = support::process::run({"sh", "-c", std::string("printf 'from-stdin' | ") + MIRVO_CORE_BIN + " send " + plain + " --stdin --json"}, options);
    return Ran{ran && WIFEXITED(ran->exit.status) ? WEXITSTATUS(ran->exit.status) : -1, ran ? ran->out : "", ""};
  }();
  EXPECT_EQ(j(piped.out), j(R"({"address":")" + plain + R"(","bytes":10})"));
  EXPECT_NE(screen_with(plain, "from-stdin").find("from-stdin"), std::string::npos);
  const Ran unknown = mrc_cli({"send", plain, "--keys", "hyper-q"});
  // A mistake in the command line gives 2, apart from the 1 given for an address the server does
  // not know.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("hyper-q"), std::string::npos);
}

TEST(CoreCliTerminals, WaitBlocksUntilItsConditionHolds) {
  CoreEnv env;
  env.start();
  // The program reports working before done because only a result that follows work counts as a
  // turn, and the turn is checked to be 1.
  const std::string agent = started(mrc_cli({"run", "--bg", "--", "sh", "-c",
                                         "sleep 0.3; printf '\\033]7501;state=working\\007'; sleep 0.3; "
                                         "printf '\\033]7501;state=done\\007ready-now\\n'; exec sleep 100"}));
  const Ran done = mrc_cli({"wait", agent, "--status", "done", "--timeout", "60", "--json"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(text_of(member(member(j(done.out), "status"), "state")), "done");
  EXPECT_EQ(member(j(done.out), "turn"), json::Value(1));
  // Already so: at once.
  EXPECT_EQ(mrc_cli({"wait", agent, "--status", "done", "--timeout", "1"}).status, 0);
  EXPECT_EQ(mrc_cli({"wait", agent, "--output", "ready-now", "--timeout", "60"}).status, 0);

  // The status stays at done, so this wait can only run out. It then gives 124, as the timeout
  // command does.
  const Ran gave_up = mrc_cli({"wait", agent, "--status", "blocked", "--timeout", "0.3"});
  EXPECT_EQ(gave_up.status, 124);
  EXPECT_NE(gave_up.err.find("gave up"), std::string::npos);

  // The lines come about 50 ms apart, far less than the second of silence asked for, so the wait
  // should not end before n6 is out.
  const std::string counting =
      started(mrc_cli({"run", "--bg", "--", "sh", "-c", "for i in 1 2 3 4 5 6; do echo n$i; sleep 0.05; done; exec sleep 100"}));
  const Ran quiet = mrc_cli({"wait", counting, "--quiet-ms", "1000", "--timeout", "20"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_NE(mrc_cli({"read", counting}).out.find("n6"), std::string::npos);

  const std::string ending = started(mrc_cli({"run", "--bg", "--", "sh", "-c", "sleep 0.3; exit 5"}));
  const Ran ended = mrc_cli({"wait", ending, "--exit", "--timeout", "60", "--json"});
  EXPECT_EQ(ended.status, 5);
  EXPECT_EQ(text_of(member(j(ended.out), "state")), "finished");
  EXPECT_TRUE(member(j(ended.out), "pid").is_null()) << "the server's record, not the events' view of it";
  EXPECT_EQ(mrc_cli({"wait", ending, "--exit"}).status, 5);  // already ended
  // The program has ended, so the text can no longer come; the wait fails at once with 1 instead
  // of using up its minute.
  const Ran first = mrc_cli({"wait", ending, "--output", "never-shown", "--timeout", "60"});
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("ended first"), std::string::npos);
}

TEST(CoreCliTerminals, AttachReplaysForwardsFollowsTheSizeAndDetaches) {
  CoreEnv env;
  env.start();
  const std::string address = started(mrc_cli({"run", "--bg", "--", "sh", "-c", "echo before-attach; exec cat"}));
  screen_with(address, "before-attach");
  // The size differs from the 80x24 of a background terminal, so the 100 columns read below show
  // that attaching passed on the caller's size. The replayed text is awaited first, so that the
  // attach is in place before the record is read.
  OnTerminal one({"attach", address}, 100, 30);
  ASSERT_TRUE(one.read_until("before-attach")) << one.output();
  json::Value record = j(mrc_cli({"ls", "--json"}).out);
  EXPECT_EQ(member(record, "terminals").as_array()->at(0).find("cols")->as_u64(), 100u);

  // A second attach of the same terminal sees the same input echoed.
  OnTerminal two({"attach", address, "--detach-key", "ctrl-]"}, 100, 30);
  ASSERT_TRUE(two.read_until("before-attach"));
  one.type("typed-in-one\r");
  // The text comes twice: the terminal echoes it as typed, then cat writes the line it read.
  EXPECT_TRUE(one.read_until("typed-in-one\r\ntyped-in-one")) << one.output();
  EXPECT_TRUE(two.read_until("typed-in-one\r\ntyped-in-one")) << two.output();

  one.resize(120, 40);
  bool followed = false;
  // The new size travels from the kernel's signal through the attached command to the server, so
  // the record is polled until it shows both numbers.
  for (int i = 0; i < 600 && !followed; ++i) {
    record = j(mrc_cli({"ls", "--json"}).out);
    followed = member(record, "terminals").as_array()->at(0).find("cols")->as_u64() == 120u &&
               member(record, "terminals").as_array()->at(0).find("rows")->as_u64() == 40u;
    if (!followed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(followed);

  one.type("\x1c");  // ctrl-\: detach
  EXPECT_EQ(one.exit_status(), 0);
  EXPECT_NE(one.output().find("[detached from " + address), std::string::npos) << one.output();
  EXPECT_NE(one.output().find("\x1b[?1049l"), std::string::npos) << "the calling terminal's modes put back";
  two.type("\x1d");  // its own detach key, ctrl-]
  // Ending both attaches must leave the program running, which the listing after this confirms.
  EXPECT_EQ(two.exit_status(), 0);
  EXPECT_NE(mrc_cli({"ls"}).out.find("live"), std::string::npos) << "the program goes on";
}

TEST(CoreCliTerminals, RunWithoutBackgroundShowsTheProgramAndEndsWithIt) {
  CoreEnv env;
  env.start();
  // stty prints rows first, so "20 90" shows that the program started at the caller's size. The
  // read then holds it until input is typed.
  OnTerminal run({"run", "--", "sh", "-c", "stty size; read x; echo got-$x; exit 3"}, 90, 20);
  ASSERT_TRUE(run.read_until("20 90")) << run.output();
  run.type("yes\r");
  EXPECT_TRUE(run.read_until("got-yes")) << run.output();
  // The command passes on the program's exit status as its own.
  EXPECT_EQ(run.exit_status(), 3);
  EXPECT_NE(run.output().find("exited 3]"), std::string::npos) << run.output();
}

}  // namespace
