// The command line, run as a program.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/text.h"
#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;

// No CoreEnv is set up here, so these commands run without a private server. Status 2 marks a
// command line that is itself wrong; the tests below expect 1 for a well-formed request that could
// not be carried out.
TEST(CoreCli, VersionHelpAndUsage) {
  const Ran version = mrc_cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "mrc 0.1.13\n");
  const Ran help = mrc_cli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (std::string_view command : {"mrc ls", "mrc run", "mrc attach", "mrc read", "mrc send", "mrc wait", "mrc kill",
                                   "mrc label", "mrc keep"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  // After a subcommand, `--help` prints that subcommand's own text, so the output has to begin
  // with its name.
  const Ran wait_help = mrc_cli({"wait", "--help"});
  EXPECT_EQ(wait_help.status, 0);
  EXPECT_TRUE(wait_help.out.starts_with("mrc wait")) << wait_help.out;
  EXPECT_EQ(mrc_cli({"teleport"}).status, 2);
  EXPECT_EQ(mrc_cli({}).status, 2);
  EXPECT_EQ(mrc_cli({"exec", "--json"}).status, 2);
  EXPECT_EQ(mrc_cli({"run", "--json", "--", "true"}).status, 2);  // attaching needs a terminal
  EXPECT_EQ(mrc_cli({"wait", "t00000001"}).status, 2);              // nothing to wait for
  EXPECT_EQ(mrc_cli({"send", "t00000001"}).status, 2);              // nothing to send
  // A condition is given this time, but `finished` is not a value that `--status` accepts, so it
  // still counts as wrong usage.
  EXPECT_EQ(mrc_cli({"wait", "t00000001", "--status", "finished"}).status, 2);
}

TEST(CoreCli, UpdateSaysHowToUpdateAndMachinesAreNone) {
  CoreEnv env;
  const Ran update = mrc_cli({"update", "--json"});
  EXPECT_EQ(update.status, 1);
  // With `--json` the error object goes to stderr and stdout stays empty, so a script that reads
  // results from stdout never takes an error for one.
  EXPECT_TRUE(update.out.empty());
  const json::Value error = j(update.err);
  EXPECT_EQ(text_of(member(member(error, "error"), "message")), "this mirvo-core was installed from source and does not update itself");
  EXPECT_EQ(text_of(member(member(error, "error"), "hint")), "build and install the new version from its source");
  const Ran machines = mrc_cli({"machine", "ls", "--json"});
  EXPECT_EQ(machines.status, 0);
  // Both sides are parsed first, so spacing in the printed JSON does not matter.
  EXPECT_EQ(j(machines.out), j(R"({"machines":[]})"));
  const Ran people = mrc_cli({"machine", "ls"});
  EXPECT_EQ(people.status, 0);
  EXPECT_EQ(people.out, "no machines\n");
  const Ran add = mrc_cli({"machine", "add", "studio", "--json"});
  EXPECT_EQ(add.status, 1);
  EXPECT_EQ(text_of(member(member(j(add.err), "error"), "kind")), "unsupported");
}

TEST(CoreCli, ExecReportsCodeAndOutputInBase64) {
  // mrc itself ends with 0 although the program exits with 3, because the program's code is part
  // of the result. The three bytes of `hi` and its newline become four base64 characters; the five
  // of `oops` and its newline become eight, the last one padding.
  const Ran ran = mrc_cli({"exec", "--json", "--timeout", "30", "--", "sh", "-c", "echo hi; echo oops >&2; exit 3"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(j(ran.out), j(R"({"code":3,"timed_out":false,"stdout":"aGkK","stderr":"b29wcwo="})"));

  const Ran slow = mrc_cli({"exec", "--json", "--timeout", "0.3", "--", "sleep", "5"});
  EXPECT_EQ(member(j(slow.out), "timed_out"), json::Value(true));
  // A program stopped by the time limit has no exit code of its own, so `code` is null and not
  // some number.
  EXPECT_TRUE(member(j(slow.out), "code").is_null());

  // A program that cannot be started is a failure of mrc: status 1 and an error on stderr, unlike
  // a program that ran and failed.
  const Ran missing = mrc_cli({"exec", "--json", "--", "no-such-program-here"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(text_of(member(member(j(missing.err), "error"), "message")),
            "cannot start `no-such-program-here`: No such file or directory");
  const Ran elsewhere = mrc_cli({"exec", "--json", "--on", "studio", "--", "true"});
  EXPECT_EQ(text_of(member(member(j(elsewhere.err), "error"), "message")), "no machine named `studio`");
}

TEST(CoreCli, RunStartsABackgroundTerminalThatKnowsItsParent) {
  CoreEnv env;
  env.start();
  ::setenv("MRC_TERMINAL_ID", "tparent1", 1);
  // The child inherits MRC_TERMINAL_ID from this process, and that is where the parent in the
  // record comes from.
  const Ran ran = mrc_cli({"run", "--bg", "--json", "--name", "helper", "--label", "mirvo.space=s1", "--", "sleep", "100"});
  // Run while the variable is still set, so a null parent can only be the work of `--no-parent`.
  const Ran orphan = mrc_cli({"run", "--bg", "--no-parent", "--", "sleep", "100"});
  ::unsetenv("MRC_TERMINAL_ID");
  // The fatal checks wait until the variable is unset; an early return before that would leave it
  // to later tests.
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string address = text_of(member(j(ran.out), "address"));
  auto core = env.connect();
  ASSERT_TRUE(core);
  const json::Value record = call(*core, "terminal.get", terminal_params(address));
  EXPECT_EQ(text_of(member(record, "name")), "helper");
  EXPECT_EQ(text_of(member(record, "parent")), "tparent1");
  EXPECT_EQ(member(record, "labels"), j(R"({"mirvo.space":"s1"})"));
  EXPECT_EQ(member(record, "argv"), j(R"(["sleep","100"])"));
  char here[4096];
  EXPECT_EQ(text_of(member(record, "cwd")), std::string(::getcwd(here, sizeof here)));

  ASSERT_EQ(orphan.status, 0) << orphan.err;
  // Without `--json` the output is the bare address and a line end, which has to go before the
  // address is used in a call.
  const std::string orphan_address(support::text::trim(orphan.out));
  EXPECT_TRUE(member(call(*core, "terminal.get", terminal_params(orphan_address)), "parent").is_null());
}

}  // namespace
