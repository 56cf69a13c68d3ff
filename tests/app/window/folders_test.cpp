// Folder names: which terminals are probed and when, one git run per machine and folder, what a
// git answer becomes, late answers, at most four runs at once, and the real git's limits.
#include <sys/stat.h>

#include <filesystem>

#include "tests/app/window/terminals_fixture.h"

namespace window_folders_test {

using namespace window_test;

class Folders : public TerminalsFixture {
 protected:
  void SetUp() override {
    TerminalsFixture::SetUp();
    // The fake port notes each run as "machine:folder", with nothing before the colon for the
    // local machine. It notes the run before it fails, so failed runs count too.
    w->ports.git = [this](const std::string& folder, const std::optional<std::string>& machine)
        -> std::expected<window::GitRun, std::string> {
      runs.emplace_back(machine.value_or("") + ":" + folder);
      if (fails) return std::unexpected(std::string("cannot run git"));
      return answer;
    };
  }
  // The facts of one batch, then tending.
  void list(std::string_view records) {
    // The facts are replaced as a whole, so a terminal left out of the records is one that has
    // gone away.
    w->facts.clear();
    // The parsed value needs a name because the loop refers into it; a temporary here could be
    // gone while its records are still being read.
    const Value parsed = parse_json(records);
    for (const Value& record : *parsed.as_array())
      w->facts[*record.find("address")->as_string()] = w->derived_record(record);
    w->track_folders();
  }
  // An empty result means no answer has been stored yet, which differs from a stored answer that
  // has no branch.
  std::optional<model::FolderInfo> info(const std::string& address) const {
    auto it = w->model.folders.find(address);
    if (it == w->model.folders.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> runs;
  window::GitRun answer{0, "/repo\nmain\n", ""};
  bool fails = false;
};

TEST_F(Folders, OneRunPerMachineAndFolderAnswersEveryTerminalThere) {
  // Terminals a and b share one local run. The "box/" prefix puts the third on another machine, so
  // the same path there needs its own run.
  list(R"([{"address": "a", "cwd": "/repo/x"}, {"address": "b", "cwd": "/repo/x"},
           {"address": "box/c", "cwd": "/repo/x"}])");
  executor->pump();
  EXPECT_EQ(runs, (std::vector<std::string>{":/repo/x", "box:/repo/x"}));
  EXPECT_EQ(info("a"), (model::FolderInfo{"/repo", "main"}));
  EXPECT_EQ(info("b"), (model::FolderInfo{"/repo", "main"}));
  EXPECT_EQ(w->folders.at("box/c"), "/repo/x");
}

TEST_F(Folders, TheForegroundFolderWinsAndAFolderlessTerminalIsSkipped) {
  list(R"([{"address": "a", "cwd": "/old", "foreground": {"cwd": "/new"}}, {"address": "box/b", "pid": 1},
           {"address": "c", "pid": -1}])");
  // No pump is needed here: the folder is worked out while tracking, and only the git run waits in
  // the executor.
  EXPECT_EQ(w->folders.at("a"), "/new");
  EXPECT_FALSE(w->folders.contains("box/b")) << "another machine's process is not looked at";
  EXPECT_FALSE(w->folders.contains("c"));
  // With only a process id to go on, the folder is that process's current directory. Using the
  // test's own process makes the expected value known.
  list(R"([{"address": "self", "pid": )" + std::to_string(::getpid()) + "}]");
  EXPECT_EQ(w->folders.at("self"), std::filesystem::current_path().string());
}

TEST_F(Folders, WhatGitSaysBecomesTheRootAndBranch) {
  struct Case {
    const char* home;
    window::GitRun run;
    bool fails;
    model::FolderInfo info;
    bool may_be_repository;
  };
  // Only an answer with exit code 0 and exactly two lines is used, and HEAD as the branch means
  // none. Anything else makes the folder its own root. Just two rows rule out a repository: git
  // saying so, matched whatever the letter case, and the home folder.
  const Case cases[] = {
      {"/elsewhere", {0, "/repo\nmain\n", ""}, false, {"/repo", "main"}, true},
      {"/elsewhere", {0, "/repo\nHEAD\n", ""}, false, {"/repo", std::nullopt}, true},
      {"/elsewhere", {0, "/repo\n", ""}, false, {"/w", std::nullopt}, true},
      {"/elsewhere", {0, "a\nb\nc\n", ""}, false, {"/w", std::nullopt}, true},
      {"/elsewhere", {128, "", "fatal: Not a Git Repository (or any parent)"}, false, {"/w", std::nullopt}, false},
      {"/elsewhere", {128, "", "fatal: dubious ownership"}, false, {"/w", std::nullopt}, true},
      {"/elsewhere", {}, true, {"/w", std::nullopt}, true},
      {"/w", {0, "/repo\nmain\n", ""}, false, {"/w", std::nullopt}, false},
  };
  mirvo_test::RestoreEnv env{"HOME"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.out + c.run.err);
    ::setenv("HOME", c.home, 1);
    runs.clear();
    // Each row uses the same address and folder, so a probe kept from the row before would count
    // as up to date and no new run would start.
    w->folder_probes.clear();
    w->model.folders.clear();
    answer = c.run;
    fails = c.fails;
    list(R"([{"address": "a", "cwd": "/w"}])");
    executor->pump();
    EXPECT_EQ(runs.empty(), std::string(c.home) == "/w") << "no git at home";
    EXPECT_EQ(info("a"), c.info);
    EXPECT_EQ(w->folder_probes.at("a").may_be_repository, c.may_be_repository);
  }
}

TEST_F(Folders, AFinishedProgramOrAMinuteWhileActiveProbesAgain) {
  // The two lists differ only in argv: vim counts as a running program, while bash alone counts as
  // an idle shell.
  const char* busy = R"([{"address": "a", "cwd": "/w", "argv": ["vim"]}])";
  const char* idle = R"([{"address": "a", "cwd": "/w", "argv": ["bash"]}])";
  list(busy);
  executor->pump();
  list(busy);
  executor->pump();
  EXPECT_EQ(runs.size(), 1u) << "nothing changed";
  list(idle);
  executor->pump();
  EXPECT_EQ(runs.size(), 2u) << "the busy program finished";
  executor->now += 60'000;
  list(idle);
  // Nothing is pumped here, but a probe queued too early would run at the next pump and break the
  // count of 2 there.
  EXPECT_EQ(runs.size(), 2u) << "exactly a minute is not enough";
  executor->now += 1;
  w->active = false;
  list(idle);
  executor->pump();
  EXPECT_EQ(runs.size(), 2u) << "not while inactive";
  // The clock has not moved since the inactive pass, so the overdue probe is made as soon as the
  // window is active again.
  w->active = true;
  list(idle);
  executor->pump();
  EXPECT_EQ(runs.size(), 3u);
  list("[]");
  EXPECT_TRUE(w->folder_probes.empty()) << "a terminal that left the list forgets its probe";
}

TEST_F(Folders, ALateAnswerForAnOldFolderChangesNothing) {
  // Neither list is pumped, so both probes are waiting when the terminal has already moved to
  // /two.
  list(R"([{"address": "a", "cwd": "/one"}])");
  list(R"([{"address": "a", "cwd": "/two"}])");
  answer = {0, "/one-repo\nold\n", ""};
  ASSERT_EQ(executor->jobs.size(), 2u);
  // The job is taken out of the queue and run by hand, so that only the answer for /one arrives
  // now and the pump below does not run it twice. The fake git reads the answer when the work
  // runs, not when it is queued.
  auto first = std::move(executor->jobs.front());
  executor->jobs.pop_front();
  first.work();
  first.done();
  EXPECT_FALSE(info("a")) << "the terminal moved on";
  answer = {0, "/two-repo\nnew\n", ""};
  executor->pump();
  EXPECT_EQ(info("a"), (model::FolderInfo{"/two-repo", "new"}));
}

TEST_F(Folders, AtMostFourProbesRunAtOnce) {
  std::string records = "[";
  // Every terminal gets a folder of its own, t0 in /f0 up to t5 in /f5, so no two probes can be
  // merged and the limit alone holds two back.
  for (int i = 0; i < 6; ++i) records += std::string(i ? "," : "") + R"({"address": "t)" + std::to_string(i) +
                                         R"(", "cwd": "/f)" + std::to_string(i) + R"("})";
  list(records + "]");
  EXPECT_EQ(executor->jobs.size(), 4u);
  EXPECT_EQ(w->probe_queue.size(), 2u);
  // One pump is enough for all six, since each finished probe makes room for a waiting one.
  executor->pump();
  EXPECT_EQ(runs.size(), 6u) << "the rest take their turn";
  EXPECT_TRUE(w->probing.empty());
}

TEST_F(Folders, BurstsInASlowFolderWaitForItsRunningProbe) {
  const char* busy = R"([{"address": "a", "cwd": "/slow", "argv": ["make"]}, {"address": "b", "cwd": "/slow",
                         "argv": ["bash"]}])";
  const char* idle = R"([{"address": "a", "cwd": "/slow", "argv": ["bash"]}, {"address": "b", "cwd": "/slow",
                         "argv": ["bash"]}])";
  // Ten builds start and finish while the first git in that folder has not answered.
  for (int burst = 0; burst < 10; ++burst) {
    list(busy);
    list(idle);
  }
  EXPECT_EQ(executor->jobs.size(), 1u) << "one git runs in that folder";
  ASSERT_EQ(w->probe_queue.size(), 1u) << "the rest wait as one";
  // Each burst asks again for a, whose program finished, but an address already waiting is not
  // added twice. The shell in b never changed, so b has its answer from the first run alone.
  EXPECT_EQ(w->probe_queue.front().addresses, (std::vector<std::string>{"a"}));
  answer = {0, "/slow\nfeature\n", ""};
  executor->pump();
  EXPECT_EQ(runs, (std::vector<std::string>{":/slow", ":/slow"})) << "and one more once it answered";
  EXPECT_EQ(info("a"), (model::FolderInfo{"/slow", "feature"}));
  EXPECT_EQ(info("b"), (model::FolderInfo{"/slow", "feature"}));
  EXPECT_TRUE(w->probing.empty());
}

// The real git from PATH: a stand-in script that reports its environment, or hangs.
class LocalGit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin.path());
    ::setenv("PATH", (bin.path().string() + ":" + std::string(path_env.value_or(""))).c_str(), 1);
  }
  void script(std::string_view body) {
    // The directory goes in front of PATH rather than replacing it: git is found here first, while
    // the scripts still reach sleep, head and tr.
    const std::string git = bin.at("git");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before it is made executable and run.
    std::ofstream(git) << "#!/bin/sh\n" << body;
    ::chmod(git.c_str(), 0755);
  }
  // This is read while the fixture is being built, before SetUp changes PATH, so it holds the
  // value from outside the test.
  std::optional<std::string> path_env = [] {
    const char* p = ::getenv("PATH");
    return p ? std::optional<std::string>(p) : std::nullopt;
  }();
  mirvo_test::RestoreEnv env_{"PATH"};
  mirvo_app::test_support::TempDir bin{"git-bin"};
};

TEST_F(LocalGit, RunsWithoutPromptsOrLocksAndWithNoInput) {
  // With no input, read fails at once and got-input is not printed. The closing exit 0 keeps that
  // failed read from becoming the script's exit code.
  script("echo \"$GIT_TERMINAL_PROMPT$GIT_OPTIONAL_LOCKS $*\"; read line && echo got-input; exit 0\n");
  auto ran = window::local_git("/w", std::nullopt, 5'000);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->code, 0);
  EXPECT_EQ(ran->out, "00 -C /w rev-parse --show-toplevel --abbrev-ref HEAD\n");
}

TEST_F(LocalGit, AHungGitIsStoppedAtItsLimit) {
  // With exec, sleep takes the place of the shell, so the process that is started is also the one
  // that hangs.
  script("exec sleep 30\n");
  auto ran = window::local_git("/w", std::nullopt, 300);
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().find("timed out"), std::string::npos) << ran.error();
}

TEST_F(LocalGit, OutputBeyond64KiBIsDropped) {
  script("head -c 200000 /dev/zero | tr '\\0' x\n");
  auto ran = window::local_git("/w", std::nullopt, 5'000);
  // Running over the limit is no error: the run still succeeds, with the first 65536 of the 200000
  // bytes kept.
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out.size(), 64u * 1024);
}

// Naming a machine gives an error and no GitRun, the same kind of answer the fake port above gives
// when fails is set.
TEST_F(LocalGit, AnotherMachineCannotBeReached) { EXPECT_FALSE(window::local_git("/w", "box", 5'000)); }

}  // namespace window_folders_test
