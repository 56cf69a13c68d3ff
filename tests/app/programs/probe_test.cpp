/*
 * Tests how installed commands are found by asking a login shell, on this computer or on a remote
 * machine. The fixture builds a folder of fake commands and shells, points PATH and SHELL at it,
 * and puts both back afterwards. installed() hands a script and the names to the shell and picks
 * out the names that follow "mirvo-has:" in its output. Some tests run real processes along that
 * path; others swap in a runner with set_probe_runner() to record the arguments or to answer for a
 * remote machine.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "src/programs/probe.h"
#include "src/programs/programs.h"

namespace programs = mirvo_app::programs;
namespace fs = std::filesystem;

namespace {

// A folder of fake programs put in front of PATH, and SHELL pointing at a fake login shell.
class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the finished name over the X characters in place, so it needs this string's
    // own buffer.
    std::string pattern = (fs::temp_directory_path() / "mirvo-probe-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "bin");
    // PATH is saved first because the setenv below reads its old value from saved_[0].
    save("PATH");
    save("SHELL");
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved_[0].second.value_or("/usr/bin:/bin")).c_str(), 1);
    script("bin/claude", "exit 0");
    // A login shell that runs the probe with the system's sh, the way zsh or bash would.
    script("login/zsh", "[ \"$1\" = -ic ] || exit 3\nshift\nscript=$1\nshift\nexec /bin/sh -c \"$script\" \"$@\"");
    ::setenv("SHELL", (dir_ / "login/zsh").c_str(), 1);
  }
  void TearDown() override {
    // Runners set by the tests capture locals by reference, so none may outlive its test.
    programs::reset_probe_runner();
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void script(const std::string& relative, const std::string& body) {
    fs::create_directories((dir_ / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the script is fully written
    // before it is made executable and run.
    std::ofstream(dir_ / relative) << "#!/bin/sh\n" << body << "\n";
    ::chmod((dir_ / relative).c_str(), 0755);
  }
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::string read(const std::string& relative) {
    std::ifstream in(dir_ / relative);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Probe, LoginShellFindsInstalledCommands) {
  std::vector<std::string> names = {"nothing-here", "claude", "sh"};
  // The answer keeps the order of the names asked for; "claude" comes from the fake bin folder and
  // "sh" from the rest of PATH.
  EXPECT_EQ(programs::installed(names, std::nullopt), (std::vector<std::string>{"claude", "sh"}));
  EXPECT_TRUE(programs::installed({}, std::nullopt).empty());
}

TEST_F(Probe, HostileNamesRunNothing) {
  const std::string marker = (dir_ / "pwned").string();
  // Pasted into a script, the first four could create the marker file, and "-v" could be taken for
  // an option.
  std::vector<std::string> names = {"x'; touch " + marker + "; '", "$(touch " + marker + ")", "`touch " + marker + "`",
                                    "a;touch " + marker, "-v", "claude"};
  EXPECT_EQ(programs::installed(names, std::nullopt), std::vector<std::string>{"claude"});
  EXPECT_FALSE(fs::exists(marker));

  // Even a name that passed the character check reaches the shell as an argument only.
  std::vector<std::string> seen;
  programs::set_probe_runner({.run_local = [&](const std::string&, const std::vector<std::string>& args) {
    seen = args;
    return std::expected<std::string, std::string>("");
  }});
  std::vector<std::string> one = {"claude"};
  programs::installed(one, std::nullopt);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "-ic");
  // The name must not appear in the script itself, where the shell would parse it as code.
  EXPECT_EQ(seen[1].find("claude"), std::string::npos);
  EXPECT_EQ(seen[3], "claude");
}

TEST_F(Probe, CommandNameCharacters) {
  for (const char* ok : {"claude", "cursor-agent", "python3.12", "g++", "x_y", ".local"})
    EXPECT_TRUE(programs::probe_name_ok(ok)) << ok;
  for (const char* bad : {"", "-c", "a b", "a'b", "a\"b", "a$b", "a;b", "a/b", "a\nb", "caf\xC3\xA9", "*"})
    EXPECT_FALSE(programs::probe_name_ok(bad)) << bad;
  EXPECT_FALSE(programs::probe_name_ok(std::string(256, 'a')));
}

TEST_F(Probe, OutputIsReadAfterEveryMarker) {
  // Markers count anywhere in a line: the blanks before "vim" are skipped, the tab ends it, and a
  // marker with no name after it adds nothing.
  script("login/zsh", "printf 'noise mirvo-has:claude and more text\\nmirvo-has:\\nmirvo-has:  vim\\tx mirvo-has:zzz'");
  std::vector<std::string> names = {"vim", "claude", "zzz", "other"};
  // The order comes from the names, not from the output, which reports "claude" first.
  EXPECT_EQ(programs::installed(names, std::nullopt), (std::vector<std::string>{"vim", "claude", "zzz"}));
}

TEST_F(Probe, FishGetsItsOwnScript) {
  script("login/fish", "printf '%s\\n' \"$@\" > " + (dir_ / "args").string() + "\necho mirvo-has:codex");
  ::setenv("SHELL", (dir_ / "login/fish").c_str(), 1);
  std::vector<std::string> names = {"claude", "codex"};
  EXPECT_EQ(programs::installed(names, std::nullopt), std::vector<std::string>{"codex"});
  std::string args = read("args");
  EXPECT_EQ(args.substr(0, 4), "-ic\n");
  // fish puts the words after the script straight into $argv, so the shell's own path is $argv[1]
  // and the names begin at 2.
  EXPECT_NE(args.find("for c in $argv[2..];"), std::string::npos);
  EXPECT_EQ(args.find("unalias"), std::string::npos);
  EXPECT_TRUE(args.ends_with((dir_ / "login/fish").string() + "\nclaude\ncodex\n"));
}

TEST_F(Probe, FailingShellFindsNothing) {
  ::setenv("SHELL", (dir_ / "login/missing").c_str(), 1);
  std::vector<std::string> names = {"claude"};
  EXPECT_TRUE(programs::installed(names, std::nullopt).empty());
  // The failed start is an error carrying the path and the system's reason; installed() reduces it
  // to an empty list.
  auto run = programs::run_local((dir_ / "login/missing").string(), {});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "cannot run " + (dir_ / "login/missing").string() + ": No such file or directory");
}

TEST_F(Probe, RemoteMachinesRunTheProbeInTheirLoginShell) {
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  // The remote side is played by this computer: the wrapper really runs, in sh.
  programs::set_probe_runner({.run_remote = [&](const std::string& machine, const std::string& program,
                                                const std::vector<std::string>& args) {
    EXPECT_EQ(machine, "box");
    calls.emplace_back(program, args);
    return programs::run_local(program, args);
  }});
  ::setenv("SHELL", "/bin/sh", 1);
  // A login shell sets its own PATH, so only commands of the system can be counted on here.
  std::vector<std::string> names = {"sh", "nothing-here", "it's"};
  EXPECT_EQ(programs::installed(names, "box"), std::vector<std::string>{"sh"});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "sh");
  // Three fixed words ("-c", the wrapper script, "sh" as $0) and two names: "it's" fails the
  // character check and is dropped before the call.
  ASSERT_EQ(calls[0].second.size(), 5u);
  EXPECT_EQ(calls[0].second[0], "-c");
  EXPECT_EQ(calls[0].second[2], "sh");
  EXPECT_EQ(calls[0].second[3], "sh");
}

TEST_F(Probe, RemoteMachinesWithoutShAreAskedThroughPowerShell) {
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  programs::set_probe_runner({.run_remote = [&](const std::string&, const std::string& program,
                                                const std::vector<std::string>& args) -> std::expected<std::string, std::string> {
    calls.emplace_back(program, args);
    // The runner hands back only text on failure, so this message is what tells a missing sh from
    // an offline machine.
    if (program == "sh") return std::unexpected("mrc: cannot start sh: program not found");
    return "mirvo-has:codex\r\n";
  }});
  std::vector<std::string> names = {"claude", "codex"};
  EXPECT_EQ(programs::installed(names, "win"), std::vector<std::string>{"codex"});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].first, "powershell.exe");
  ASSERT_EQ(calls[1].second.size(), 3u);
  EXPECT_EQ(calls[1].second[0], "-NoLogo");
  EXPECT_EQ(calls[1].second[1], "-Command");
  // Here the names stand in the script as quoted literals, not as separate arguments.
  EXPECT_EQ(calls[1].second[2],
            "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false); foreach($c in @('claude','codex')){ "
            "if(Get-Command $c -ErrorAction SilentlyContinue){ \"mirvo-has:$c\" } }");

  // Any other failure finds nothing and asks no more.
  calls.clear();
  programs::set_probe_runner({.run_remote = [&](const std::string&, const std::string& program,
                                                const std::vector<std::string>& args) -> std::expected<std::string, std::string> {
    calls.emplace_back(program, args);
    return std::unexpected("machine is offline");
  }});
  EXPECT_TRUE(programs::installed(names, "win").empty());
  EXPECT_EQ(calls.size(), 1u);
}

// A program that closes its output and keeps running is waited for asleep: the waiting thread
// spends next to no processor time on it (spinning took all of it).
TEST_F(Probe, AProgramThatClosesItsOutputIsWaitedForAsleep) {
  auto cpu_seconds = [] {
    // RUSAGE_THREAD counts the calling thread alone, so the time of the child and of other threads
    // stays out of the figure.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double before = cpu_seconds();
  // The shell closes its output at once but lives a second longer; a busy wait would cost about 1
  // s of processor time against the limit of 0.25.
  auto output = programs::run_local("/bin/sh", {"-c", "echo early; exec >&-; sleep 1"});
  const double spent = cpu_seconds() - before;
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(*output, "early\n");
  EXPECT_LT(spent, 0.25) << "the wait took processor time";
}

}  // namespace
