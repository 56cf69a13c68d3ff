// Running programs for scripts: what a local run captures and reports, its limits, what it does
// to a program and what that program started; the core tool's arguments and replies with a fake
// `mrc` first on PATH; remote file reads; and the futures scripts get.
#include "src/mods/exec.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "tests/app/restore.h"
#include "tests/app/settle.h"
#include "tests/app/temp_dir.h"
#include "zoda/async/executor.h"
#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"

namespace mods = mirvo_app::mods;
namespace host = rizi_vivuz::host_modules;
namespace fs = std::filesystem;

namespace {

// The fake core tool: it writes its arguments, one a line, to $MRC_FAKE_ARGS and answers with
// $MRC_FAKE_REPLY on standard output ($MRC_FAKE_ERR on standard error), unless the program to
// run is `cat` and $MRC_FAKE_NO_CAT is set, or is `cat` or `cmd`, which read the file named last.
constexpr std::string_view exec_fake_mrc = R"SH(#!/bin/sh
printf '%s\n' "$@" > "$MRC_FAKE_ARGS"
for last; do :; done
while [ "$1" != "--" ]; do shift; done
shift
if [ "$1" = cat ] && [ -n "$MRC_FAKE_NO_CAT" ]; then
  printf '{"error": {"message": "cannot start cat: program not found"}}'
  exit 1
fi
[ "$1" = cmd ] && last=$(printf '%s' "$last" | tr '\\' /)
if [ "$1" = cat ] || [ "$1" = cmd ]; then
  if [ -f "$last" ]; then
    printf '{"code": 0, "stdout": "%s"}' "$(base64 -w0 < "$last")"
  else
    printf '{"code": 1, "stdout": "", "stderr": "bm8gc3VjaCBmaWxl"}'
  fi
  exit 0
fi
[ -n "$MRC_FAKE_ERR" ] && printf '%s' "$MRC_FAKE_ERR" >&2
printf '%s' "$MRC_FAKE_REPLY"
)SH";

// The tests steer the fake tool through environment variables and read back the arguments it wrote
// to a file in the temporary folder. Programs run for real, in processes of their own.
class Exec : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin());
    std::ofstream(bin() + "/mrc") << exec_fake_mrc;
    ::chmod((bin() + "/mrc").c_str(), 0755);
    // The old search path is kept behind the fake's folder, because the fake script and the tests
    // need `sh`, `base64`, `head` and others from it.
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (bin() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    ::setenv("MRC_FAKE_ARGS", (dir.path() / "args").c_str(), 1);
    ::unsetenv("MRC_FAKE_NO_CAT");
    ::unsetenv("MRC_FAKE_ERR");
    ::setenv("MRC_FAKE_REPLY", R"({"code": 0})", 1);
  }
  std::string bin() const { return dir.at("bin"); }
  // The file is written anew by each run of the fake, so this gives the arguments of the last call
  // only. An argument with a line feed in it would come back as two.
  std::vector<std::string> tool_args() const {
    std::ifstream in(dir.at("args"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Without a folder the script runs in $HOME. The call returns only when the run is over, so
  // tests need no dispatcher for it.
  mods::ExecResult sh(const std::string& script, const mods::RunLimits& limits = {}) {
    return mods::run_blocking("sh", {"-c", script}, std::nullopt, limits);
  }

  // Built before SetUp changes any variable, so it holds the values from before the test and puts
  // those back.
  mirvo_test::RestoreEnv env{"PATH", "HOME", "MRC_FAKE_ARGS", "MRC_FAKE_REPLY", "MRC_FAKE_ERR", "MRC_FAKE_NO_CAT"};
  mirvo_app::test_support::TempDir dir{"mirvo-exec"};
};

// Whether the process has ended (gone, or a zombie waiting for its reaper).
bool exec_process_ended(pid_t pid) {
  // A missing or unreadable stat file counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The program's name stands in parentheses and may itself contain one, so the last `)` is the
  // one that ends it. The state letter comes two characters later: in `12 (sh) Z` the parenthesis
  // is at 6 and the `Z` at 8.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}


// Runs every future to its end on the test thread, as settle does for one.
template <class T>
std::vector<T> settle_all(std::vector<zoda::Async<T>> futures) {
  // Declared first so that the thread scope outlives the dispatcher and the tasks below.
  zoda_test::UiThreadScope ui_thread;
  auto dispatcher = std::make_shared<zoda_test::TestDispatcher>();
  zoda::ForegroundExecutor foreground{dispatcher};
  std::vector<zoda::Task<T>> tasks;
  // All futures are spawned before the dispatcher first runs, so the calls are under way together
  // and can meet the shared bounds.
  for (zoda::Async<T>& future : futures) tasks.push_back(foreground.spawn(std::move(future)));
  auto finished = [&] { return std::ranges::all_of(tasks, [](const zoda::Task<T>& task) { return task.is_finished(); }); };
  // The programs run outside the dispatcher, so it can be parked while results are still to come.
  // The short sleep gives them time, and 120,000 rounds of 1 ms make the limit at least two
  // minutes.
  for (int i = 0; i < 120'000 && !finished(); ++i) {
    dispatcher->run_until_parked();
    if (!finished()) ::usleep(1000);
  }
  EXPECT_TRUE(finished());
  // Results keep the order of the futures, but an unfinished one is left out. After a timeout the
  // vector is shorter, so a caller that counts answers should check its size.
  std::vector<T> out;
  for (zoda::Task<T>& task : tasks)
    if (task.is_finished()) out.push_back(std::move(task).take_output());
  dispatcher->shutdown();
  return out;
}

// The bounds as a test leaves them.
struct SavedExecBounds {
  mods::ExecBounds saved = mods::exec_bounds();
  // Runs also when a failed assertion leaves the test early, so lowered bounds do not reach the
  // next test.
  ~SavedExecBounds() { mods::set_exec_bounds(saved); }
};
}  // namespace

TEST_F(Exec, ALocalRunCapturesBothStreamsItsCodeAndNothingOfInput) {
  struct Case {
    const char* script;
    mods::ExecOutput want;
  };
  // A program ended by a signal has no exit code and reports -1, with its earlier output kept.
  // Bytes that are not UTF-8 become U+FFFD one by one: `\377a\300` gives a mark, `a` and a mark.
  // That literal is split because `a` is a hex digit and would otherwise be read into the `\xBD`
  // escape before it.
  const Case cases[] = {
      {"printf out; printf err >&2; exit 3", {"out", 3, "err"}},
      {"cat; printf done", {"done", 0, ""}},  // standard input is at its end at once
      {"printf before; kill -9 $$", {"before", -1, ""}},
      {"printf '\\377a\\300'", {"\xEF\xBF\xBD" "a\xEF\xBF\xBD", 0, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(sh(c.script), mods::ExecResult(c.want)) << c.script;
}

TEST_F(Exec, TenMebibytesGiveExactlyTheFirstEightAndTheRunEnds) {
  mods::reset_captured_peak();
  // Later figures are taken relative to this one, so bytes already counted when the test starts do
  // not matter.
  const mods::CapturedBytes before = mods::captured_bytes();
  // 10,485,760 bytes is 10 MiB, of which 8 MiB (8,388,608) are kept. `tail` is printed after
  // `head` has ended, so its arrival shows that the script went on past the cut, and that a full
  // standard output does not cost the other stream anything.
  auto ran = sh("head -c 10485760 /dev/zero; printf tail >&2");
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out.size(), 8'388'608u);
  EXPECT_EQ(ran->err, "tail");
  // While it runs, a capture may hold up to twice what it keeps, 16 MiB here.
  EXPECT_LE(mods::captured_bytes().peak - before.now, 2u * 8'388'608u);
  EXPECT_EQ(mods::captured_bytes().now, before.now) << "nothing counted once the run returned";
}

TEST_F(Exec, TheFolderIsTheGivenOneElseHomeAndAMissingOneFails) {
  ::setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(sh("pwd")->out, dir.path().string() + "\n");
  EXPECT_EQ(mods::run_blocking("pwd", {}, "/")->out, "/\n");
  // A folder that cannot be entered is reported like a program that cannot be started: an error
  // naming the program, not an exit code.
  auto missing = mods::run_blocking("pwd", {}, dir.at("nowhere"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("cannot run pwd: ")) << missing.error();
  auto unknown = mods::run_blocking("no-such-program-anywhere", {}, std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("cannot run no-such-program-anywhere: ")) << unknown.error();
}

TEST_F(Exec, AProgramPastItsLimitIsStoppedWithWhatItStarted) {
  const std::string pid_file = dir.at("child.pid");
  // The shell notes the pid of its background `sleep` and then waits in a second one, so the 300
  // ms limit finds both running. Stopping the shell alone would leave the noted process alive for
  // 30 s.
  auto ran = sh("sleep 30 & echo $! > " + pid_file + "; sleep 30", mods::RunLimits{.time_limit_ms = 300});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "sh took longer than 0.3 s and was stopped");
  // The pid can be read only if the script got as far as writing it before the limit; the
  // assertion below keeps the wait from running on pid 0.
  std::ifstream in(pid_file);
  pid_t started = 0;
  ASSERT_TRUE(in >> started);
  // Killed with its group; the reaper may take a moment to take it away.
  for (int i = 0; i < 5000 && !exec_process_ended(started); ++i) ::usleep(1000);
  EXPECT_TRUE(exec_process_ended(started));
}

TEST_F(Exec, WhatAProgramLeftRunningDoesNotHoldTheRun) {
  const std::string pid_file = dir.at("left.pid");
  // The shell exits at once, but the `sleep` it leaves has inherited its output pipe, which
  // therefore does not reach its end. `drain_ms` limits how long the run goes on reading after the
  // exit, here 100 ms instead of 30 s.
  auto ran = sh("printf early; sleep 30 & echo $! > " + pid_file, mods::RunLimits{.drain_ms = 100});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, "early") << "what was read is kept";
  EXPECT_EQ(ran->code, 0);
  std::ifstream in(pid_file);
  pid_t left = 0;
  // The run leaves this process alone, so the test ends it. The check on the read matters: kill
  // with pid 0 would signal the test's own process group.
  if (in >> left) ::kill(left, SIGKILL);
}

TEST_F(Exec, TheCoreToolGetsItsArgumentsInOrder) {
  ASSERT_TRUE(mods::run_remote("box", "ls", {"-l", "a b"}, std::nullopt));
  EXPECT_EQ(tool_args(), (std::vector<std::string>{"exec", "--json", "--on", "box", "--timeout", "30", "--", "ls", "-l", "a b"}))
      << "no --cwd with `on` alone";
  ASSERT_TRUE(mods::run_remote("box", "ls", {}, "/srv"));
  // `--cwd` must stand before `--`, since what follows is the remote program and its own
  // arguments. `a b` above stays a single argument, with no shell quoting added.
  EXPECT_EQ(tool_args(), (std::vector<std::string>{"exec", "--json", "--on", "box", "--timeout", "30", "--cwd", "/srv", "--", "ls"}));

  ::setenv("MRC_FAKE_REPLY", "", 1);
  ::setenv("MRC_FAKE_ERR", R"({"code": 2, "stdout": "aGk="})", 1);
  EXPECT_EQ(mods::run_remote("box", "ls", {}, std::nullopt), mods::ExecResult(mods::ExecOutput{"hi", 2, ""}))
      << "a reply on standard error only";

  ::setenv("PATH", dir.at("nowhere").c_str(), 1);
  auto no_tool = mods::run_remote("box", "ls", {}, std::nullopt);
  ASSERT_FALSE(no_tool);
  EXPECT_TRUE(no_tool.error().starts_with("cannot run mrc: ")) << no_tool.error();
}

TEST(ExecReply, WhatTheToolsAnswersMean) {
  struct Case {
    const char* out;
    const char* err;
    mods::ExecResult want;
  };
  using Out = mods::ExecOutput;
  auto fail = [](const char* text) { return mods::ExecResult(std::unexpected(std::string(text))); };
  // A reply without a whole-number code gives -1, and a larger one keeps its low 32 bits:
  // 99999999999 - 23 * 4294967296 = 1215752191. An `error` key means failure even when it is null,
  // and a blank message gets the general text. `timed_out` counts only when true, and then
  // outweighs the code. Standard error is read as a reply when standard output is not JSON; if
  // neither is, its trimmed text becomes the error.
  const Case cases[] = {
      {R"({"code": 3, "stdout": "aGVsbG8=", "stderr": ""})", "", Out{"hello", 3, ""}},
      {R"({"stdout": "aGVsbG8="})", "", Out{"hello", -1, ""}},
      {R"({"code": 1.5})", "", Out{"", -1, ""}},
      {R"({"code": 99999999999})", "", Out{"", 1215752191, ""}},
      {R"({"code": 18446744073709551615})", "", Out{"", -1, ""}},
      {"42", "", Out{"", -1, ""}},
      {R"({"error": {}})", "", fail("mrc exec failed")},
      {R"({"error": {"message": "no machine box"}})", "", fail("no machine box")},
      {R"({"error": null, "code": 0})", "", fail("mrc exec failed")},
      {R"({"error": {"message": ""}})", "", fail("mrc exec failed")},
      {"not json", R"({"error": {"message": " \n"}})", fail("mrc exec failed")},
      {R"({"timed_out": true, "code": 0})", "", fail("ls took longer than 30 s on box and was stopped")},
      {R"({"timed_out": false, "code": 0})", "", Out{"", 0, ""}},
      {"not json", "  {\"code\": 4}\n", Out{"", 4, ""}},
      {"", "  broken\n", fail("mrc exec: broken")},
      {"", "", fail("mrc exec: ")},
      {R"({"code": 0, "stdout": "aGk"})", "", fail("invalid base64: 3 characters, not a multiple of 4")},
      {R"({"code": 0, "stdout": 5, "stderr": "aGk="})", "", Out{"", 0, "hi"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mods::exec_reply("ls", "box", c.out, c.err), c.want) << c.out << " | " << c.err;
}

TEST(DecodeBase64, StandardAlphabetWithPadding) {
  struct Case {
    const char* text;
    std::expected<std::string, std::string> want;
  };
  auto fail = [](const char* text) { return std::expected<std::string, std::string>(std::unexpected(std::string(text))); };
  // The decoder is strict: padding may stand only at the end of the last group, after at least two
  // characters, and the URL alphabet and spaces are refused. In the messages, byte 61 is `=`, 45
  // is `-` and 32 is a space. `YR==` fails because `R` is 17, binary 010001, and its low four bits
  // belong to no byte; `Q`, 010000, leaves them zero.
  const Case cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"+/+/", "\xfb\xff\xbf"},
      {"YQ", fail("invalid base64: 2 characters, not a multiple of 4")},
      {"YQ=a", fail("invalid base64: byte 61 at offset 2")},
      {"Y===", fail("invalid base64: byte 61 at offset 1")},
      {"YQ==YQ==", fail("invalid base64: byte 61 at offset 2")},
      {"YR==", fail("invalid base64: trailing bits set")},
      {"-_==", fail("invalid base64: byte 45 at offset 0")},
      {"YW J", fail("invalid base64: byte 32 at offset 2")},
  };
  for (const Case& c : cases) {
    auto got = mods::decode_base64(c.text);
    EXPECT_EQ(got, c.want) << c.text << " gave " << (got ? *got : got.error());
  }
}

TEST_F(Exec, RemoteFilesAreReadWithCatOrTypeAndBounded) {
  const std::string file = dir.at("remote.txt");
  using Read = std::expected<std::optional<std::string>, std::string>;
  // The fake answers with code 1 for a file that is not there, and the reader turns that into an
  // empty optional instead of an error.
  EXPECT_EQ(mods::read_remote("box", dir.at("missing.txt")), Read(std::optional<std::string>())) << "absent, no failure";
  // Exactly 1 MiB is still accepted; the single byte appended further down takes the file over the
  // limit.
  std::ofstream(file, std::ios::binary) << std::string(1'048'576, 'a');
  auto whole = mods::read_remote("box", file);
  ASSERT_TRUE(whole && *whole);
  EXPECT_EQ((*whole)->size(), 1'048'576u);
  std::ofstream(file, std::ios::app) << "b";
  EXPECT_EQ(mods::read_remote("box", file), std::unexpected(std::string("Text file exceeds 1 MiB")));

  std::ofstream(file, std::ios::trunc) << "from type";
  ::setenv("MRC_FAKE_NO_CAT", "1", 1);
  // The fake now says that `cat` cannot be started, which makes the reader try again through
  // `cmd`. The text can have come only from that second call.
  EXPECT_EQ(mods::read_remote("box", file), Read(std::optional<std::string>("from type")));
  std::string windows = file;
  // The path goes to `type` with backslashes, and the fake turns them back to find the file.
  std::ranges::replace(windows, '/', '\\');
  const std::vector<std::string> args = tool_args();
  ASSERT_GE(args.size(), 5u);
  // Only the last five arguments are compared, those of the remote command. They belong to the
  // second call, which overwrote what the `cat` attempt had recorded.
  EXPECT_EQ(std::vector<std::string>(args.end() - 5, args.end()),
            (std::vector<std::string>{"cmd", "/d", "/c", "type", windows}));
}

TEST_F(Exec, TheFutureSettlesWithTheObjectScriptsGet) {
  using mirvo_app::test_support::settle;
  // Numbers reach scripts as doubles, hence 2.0. The order of the fields counts too: a later test
  // takes `stdout` as the pair at index 1.
  host::HostObject want;
  want.field("code", 2.0).field("stdout", "out").field("stderr", "err");
  EXPECT_EQ(settle(mods::exec_future("sh", {"-c", "printf out; printf err >&2; exit 2"}, std::nullopt, std::nullopt)),
            std::move(want).build());
  ::setenv("MRC_FAKE_REPLY", R"({"code": 0, "stdout": "/w==", "stderr": ""})", 1);
  host::HostObject remote;
  // `/w==` is the single byte 0xFF, which is not UTF-8 and so becomes one U+FFFD, as it does in a
  // local run.
  remote.field("code", 0.0).field("stdout", "\xEF\xBF\xBD").field("stderr", "");
  EXPECT_EQ(settle(mods::exec_future("ls", {}, std::nullopt, "box")), std::move(remote).build())
      << "remote bytes become text";
  // A position of 0 means that the message starts with this text; the system's own reason follows
  // it.
  EXPECT_EQ(settle(mods::exec_future("no-such-program-anywhere", {}, std::nullopt, std::nullopt)).error().message.find(
                "cannot run no-such-program-anywhere: "),
            0u);
  // An empty optional stands for a run that ended without any result, and scripts then get an
  // error instead of an object.
  EXPECT_EQ(mods::exec_value(std::nullopt), std::unexpected(host::HostError{"the command was lost"}));
}

// 300 programs printing 9 MB each from 30 copies: 64 run and the rest are refused at once; the
// output they hold together never passes 256 MiB (a run that would is stopped with its group);
// every call is answered, and once the results are taken nothing is held.
TEST_F(Exec, ThreeHundredChattyProgramsStayWithinTheBoundsAndEveryCallIsAnswered) {
  SavedExecBounds saved;
  const mods::ExecBounds bounds = mods::exec_bounds();
  mods::reset_captured_peak();
  const mods::CapturedBytes before = mods::captured_bytes();
  std::vector<zoda::Async<host::HostResult<host::HostValue>>> calls;
  // `1 + i % 30` spreads the calls over copies 1 to 30, ten each. That is below the 16 programs
  // one copy may run, so the refusals come from the shared bound alone.
  for (uint64_t i = 0; i < 300; ++i)
    calls.push_back(mods::exec_future("head", {"-c", "9000000", "/dev/zero"}, std::nullopt, std::nullopt, 1 + i % 30));
  const std::vector<host::HostResult<host::HostValue>> answers = settle_all(std::move(calls));
  ASSERT_EQ(answers.size(), 300u);
  size_t ran = 0, refused = 0, stopped = 0;
  for (const host::HostResult<host::HostValue>& answer : answers) {
    if (answer) {
      ++ran;
      const auto& object = std::get<host::HostValue::Object>(answer->value);
      // 9,000,000 bytes were printed, so a run that was not stopped holds exactly the 8 MiB cap.
      // 64 such runs would need 512 MiB, twice the shared bound, which is why some may be stopped.
      EXPECT_EQ(std::get<std::string>(object.pairs.at(1).second.value).size(), 8'388'608u);
    } else if (answer.error().message ==
               "too many programs are running for mods (64 at once); try again when one has finished") {
      ++refused;
    } else {
      EXPECT_EQ(answer.error().message,
                "head printed more than the 256 MiB the programs of all mods may hold at once and was stopped");
      ++stopped;
    }
  }
  // With 64 programs at once, 300 - 64 = 236 calls are refused.
  EXPECT_EQ(refused, 300u - bounds.programs) << "only the bound's worth run at once";
  EXPECT_GE(ran, 1u);
  // How the 64 split between finished and stopped depends on timing, so only their sum is fixed.
  EXPECT_EQ(ran + stopped, bounds.programs);
  EXPECT_LE(mods::captured_bytes().peak - before.now, bounds.bytes);
  EXPECT_EQ(mods::exec_held().programs, 0u);
  EXPECT_EQ(mods::exec_held().bytes, 0u) << "a finished call's buffers are given back with its result";
}

// One copy: past its own count of programs, and past its own share of output.
TEST_F(Exec, OneCopyIsBoundedByItsOwnShare) {
  SavedExecBounds saved;
  std::vector<zoda::Async<host::HostResult<host::HostValue>>> calls;
  // All 20 calls come from copy 7, far below the shared 64, so its own limit of 16 decides and 4
  // are refused.
  for (int i = 0; i < 20; ++i) calls.push_back(mods::exec_future("true", {}, std::nullopt, std::nullopt, 7));
  size_t refused = 0;
  for (const host::HostResult<host::HostValue>& answer : settle_all(std::move(calls)))
    if (!answer) {
      EXPECT_EQ(answer.error().message,
                "this mod runs 16 programs already, as many as one mod may at once; try again when one has finished");
      ++refused;
    }
  EXPECT_EQ(refused, 4u);

  // Lowered to 16 MiB so that three runs suffice to pass a copy's share; `saved` puts the earlier
  // bounds back at the end.
  mods::set_exec_bounds({.copy_bytes = uint64_t(16) << 20});
  // The vector was moved from above, and clear() gives it a known, empty state before it is filled
  // again.
  calls.clear();
  // Each keeps its 9 MB while it runs on: on a loaded machine a program that ended at once could be
  // answered, and give its output back, before the others had printed theirs.
  for (int i = 0; i < 3; ++i)
    calls.push_back(mods::exec_future("sh", {"-c", "head -c 9000000 /dev/zero; exec sleep 3"}, std::nullopt,
                                      std::nullopt, 7));
  size_t stopped = 0;
  for (const host::HostResult<host::HostValue>& answer : settle_all(std::move(calls)))
    if (!answer) {
      EXPECT_EQ(answer.error().message, "sh printed more than the 16 MiB this mod's programs may hold at once and was stopped");
      ++stopped;
    }
  // Two runs of 8 MiB fill the share exactly and the third goes past it. Which run is stopped, and
  // whether a second one is too, depends on timing, so the test asks for at least one.
  EXPECT_GE(stopped, 1u) << "three runs of 8 MiB kept do not fit in 16 MiB";
  // Stopped runs must give back their slot and their bytes just as finished ones do.
  EXPECT_EQ(mods::exec_held().programs, 0u);
  EXPECT_EQ(mods::exec_held().bytes, 0u);
}
