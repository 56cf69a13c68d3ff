/*
 * Runs the command line both inside the test process and as the real program, and checks exit
 * status, standard output and standard error separately. The in-process tests go through one
 * helper that captures both streams and clears the request channel between runs, so one run leaves
 * no channel for the next. The `check` subcommand ends its process, so its test starts the built
 * executable with a small, fixed environment. Together they pin the contract scripts rely on: 0
 * for success, 1 for a failed check, 2 for bad usage or no window.
 */
#include "src/cli/cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/mods/app_dir.h"
#include "src/mods/request.h"
#include "support/json.h"
#include "support/process.h"
#include "tests/app/capture.h"

namespace cli = mirvo_app::cli;

namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Takes the arguments without the program's name and puts it in front, as `argv[0]` would be. The
// vector is a copy, so the caller's list is left alone. Both captures are read only after the run
// has returned.
CliRun cli_run(std::vector<std::string> args) {
  args.insert(args.begin(), "mirvo-app");
  mirvo_test::Captured out, err;
  int status = cli::run(args, mirvo_app::control::Console{out.file(), err.file()});
  // "check" and "types" install the process-wide request channel, as the program does once.
  mirvo_app::mods::forget_request_channel();
  return {status, out.text(), err.text()};
}

}  // namespace

TEST(CommandLine, PrintsHelpAndVersion) {
  // The first word decides: what follows it is ignored and causes no error.
  for (const char* word : {"-h", "help", "--help"}) {
    auto run = cli_run({word, "ignored"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, cli::help_text());
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(cli::help_text().starts_with("mirvo-app: the Mirvo desktop app. With no arguments it opens the window.\n"));
  EXPECT_TRUE(cli::help_text().ends_with("Home: ~/.config/mirvo-app (MIRVO_APP_HOME picks another).\n"));
  // Exactly one newline ends the text.
  EXPECT_FALSE(cli::help_text().ends_with("\n\n"));
  // Every word the command line answers is listed.
  for (const char* word : {"ls ", "do ", "feedback ", "commands ", "status ", "shot ", "check ", "types ", "--skill ",
                           "--version\n"})
    EXPECT_NE(cli::help_text().find(std::string("\n  mirvo-app ") + word), std::string::npos) << word;
  for (const char* word : {"-V", "version", "--version"}) {
    // A later `--help` does not turn a version request into help.
    auto run = cli_run({word, "--help", "more"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "mirvo-app 0.1.13\n");
  }
}

TEST(CommandLine, PrintsTheAgentGuide) {
  auto run = cli_run({"--skill"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("# mirvo-app: drive the person's window\n"));
  for (const char* heading : {"\n## Inspect before acting\n", "\n## Show something when asked\n",
                              "\n## Customize layouts, keys, or mods\n", "\n## Problems and safety\n"})
    EXPECT_NE(run.out.find(heading), std::string::npos) << heading;
  EXPECT_TRUE(run.out.ends_with("\nThe manual on this machine: " + mirvo_app::mods::app_dir() + "/AGENTS.md\n")) << run.out;
}

TEST(CommandLine, RefusesUnknownFirstArguments) {
  // Words match by exact case and spelling. The refused word is quoted with its special characters
  // escaped, so a newline in it shows as a backslash and an n and the message stays on one line.
  const std::pair<std::string, std::string> cases[] = {
      {"Help", "\"Help\""}, {"-help", "\"-help\""}, {"", "\"\""}, {"LS", "\"LS\""}, {"--Version", "\"--Version\""},
      {"say \"hi\"\n", "\"say \\\"hi\\\"\\n\""},
  };
  for (const auto& [word, quoted] : cases) {
    auto run = cli_run({word});
    EXPECT_EQ(run.status, 2) << word;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "mirvo-app: unknown argument " + quoted + "\n\n" + std::string(cli::help_text()));
  }
}

TEST(CommandLine, HandsSubcommandsToTheClient) {
  mirvo_test::TempHome home;
  auto commands = cli_run({"commands"});
  EXPECT_EQ(commands.status, 0);
  EXPECT_TRUE(commands.out.starts_with("[\n  {\n    \"name\": \"space.new\",\n"));
  auto listing = support::json::parse(commands.out);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->size(), 72u);  // the whole catalogue, without a window
  for (const char* word : {"ls", "status"}) {
    auto run = cli_run({word});
    EXPECT_EQ(run.status, 2) << word;
    EXPECT_EQ(run.out, "") << word;
    // The temporary home has no window listening, and the message names the socket path that was
    // tried.
    EXPECT_TRUE(run.err.starts_with("mirvo-app: no Mirvo window at " + home.socket())) << run.err;
  }
  // `types` is the script shell's word: it creates the folder and writes the declarations and
  // jsconfig.json, saying nothing.
  char folder[] = "/tmp/cli-types-XXXXXX";
  // `mkdtemp` writes the chosen name over the X's, so the template has to be a writable array.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  // The folder does not exist yet and its name holds a space, so both creating it and passing the
  // path whole are tested.
  const std::string mod = std::string(folder) + "/new mod";
  auto types = cli_run({"types", mod});
  EXPECT_EQ(types.status, 0);
  EXPECT_EQ(types.out + types.err, "");
  EXPECT_EQ(::access((mod + "/zoda-deck.d.ts").c_str(), F_OK), 0);
  EXPECT_EQ(::access((mod + "/jsconfig.json").c_str(), F_OK), 0);
  EXPECT_TRUE(support::process::run({"rm", "-rf", folder}, {}));
}

// `check` runs the script shell's checker, which ends its process: the program itself, with no
// display to reach.
TEST(CommandLine, ChecksAModWithoutADisplay) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_prefix;
    std::string err_suffix;
  };
  const std::string hello = SHELL_APPS "/hello";
  // Output is matched by its start and errors by their end, which leaves room for further text
  // after the one and before the other.
  const Case cases[] = {
      {{"check", hello}, 0, "check passed: " + hello + "\n", ""},
      {{"check", hello, "--print-spec"}, 0, "div .size_full .p[Number(24.0)]\n  div .w[Number(200.0)]", ""},
      {{"check", SHELL_APPS "/empty"}, 1, "", "\ncheck failed: " SHELL_APPS "/empty\n"},
      {{"check"}, 2, "", "Try `rizi-vivuz --help` for the accepted arguments.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {MIRVO_APP_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    support::process::Options options;
    options.err = support::process::Stdio::Pipe;
    options.inherit_env = false;  // no DISPLAY
    // Leak detection is off because a sanitizer build would otherwise add its report to standard
    // error and could change the exit status.
    options.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", ::testing::TempDir()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    auto run = support::process::run(argv, options, size_t(1) << 20, 60'000);
    ASSERT_TRUE(run) << run.error().message();
    // The exit status on the next line means something only for a normal exit; a death by signal
    // fails here.
    EXPECT_TRUE(WIFEXITED(run->exit.status)) << run->err;
    EXPECT_EQ(WEXITSTATUS(run->exit.status), c.status) << c.args.back() << "\n" << run->err;
    EXPECT_TRUE(run->out.starts_with(c.out_prefix)) << run->out;
    EXPECT_TRUE(run->err.ends_with(c.err_suffix)) << run->err;
  }
}
