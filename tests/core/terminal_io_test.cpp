// What a program sees of its terminal: environment, folder, size, focus, input; and what the
// core sees of the program: its foreground process and folder.
#include <gtest/gtest.h>

#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;

TEST(CoreTerminalIo, TheProgramStartsWhereAndWithWhatItWasGiven) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  json::Value extra = json::Value::object();
  extra.set("cwd", env.at("run"));
  extra.set("env", j(R"({"MIRVO_TEST_VAR":"given","TERM":"xterm-256color"})"));
  extra.set("size", j(R"({"cols":100,"rows":30})"));
  // The first `read x` holds the program until the newline is typed, so `stty size` runs after the
  // attach. It prints rows before columns, hence "24 80"; the start size would have shown "30
  // 100".
  Started t = run_attached(core, j(R"(["sh","-c","read x; echo \"$MIRVO_TEST_VAR:$TERM:$MRC_TERMINAL_ID:$(pwd):$(stty size)\"; read x"])"), extra);
  t.viewer->type("\n");
  // The attach asked for 80 by 24: the viewer's size wins over the start size.
  EXPECT_TRUE(t.viewer->read_until_contains("given:xterm-256color:" + t.address + ":" + env.at("run") + ":24 80"))
      << t.viewer->output();
}

TEST(CoreTerminalIo, StartFailuresAreReportedNotHidden) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  auto missing = core->call_timeout("terminal.run", j(R"({"argv":["no-such-program-here"]})"), 10'000);
  EXPECT_EQ(failure_kind(missing), "cannot_start");
  EXPECT_EQ(missing.error().detailed(), "terminal.run: cannot start `no-such-program-here`: No such file or directory");
  auto folder = core->call_timeout("terminal.run", j(R"({"argv":["sh"],"cwd":"/no/such/folder"})"), 10'000);
  EXPECT_EQ(failure_kind(folder), "cannot_start");
  // The system's error text is the same for a missing program and a missing folder, so the message
  // names the folder to tell the two apart.
  EXPECT_EQ(folder.error().detailed(), "terminal.run: cannot start `sh` in /no/such/folder: No such file or directory");
  EXPECT_EQ(failure_kind(core->call_timeout("terminal.run", j(R"({"argv":["sh"],"on":"studio"})"), 10'000)), "not_found");
  EXPECT_EQ(failure_kind(core->call_timeout("terminal.run", j(R"({"argv":"sh"})"), 10'000)), "invalid_params");
  // A relative folder is refused as a bad parameter, unlike an absolute one that does not exist,
  // which fails as cannot_start.
  EXPECT_EQ(failure_kind(core->call_timeout("terminal.run", j(R"({"argv":["sh"],"cwd":"relative"})"), 10'000)), "invalid_params");
  // None of the failed starts may leave an entry behind in the list.
  EXPECT_EQ(member(call(*core, "terminal.list", json::Value::object()), "terminals"), j("[]"));
}

TEST(CoreTerminalIo, ResizingReachesTheProgramAndTheRecord) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  EventReader events(core);
  Started t = run_attached(core, j(R"(["sh","-c","read x; stty size; read x"])"));
  t.viewer->resize(120, 40);
  // Once this event is read the core has handled the resize, so the newline typed next lets `stty
  // size` run with the new size in place.
  EXPECT_EQ(member(member(events.next_of("size"), "params"), "data"), j(R"({"cols":120,"rows":40})"));
  t.viewer->type("\n");
  EXPECT_TRUE(t.viewer->read_until_contains("40 120")) << t.viewer->output();
  const json::Value record = call(*core, "terminal.get", terminal_params(t.address));
  EXPECT_EQ(member(record, "cols"), json::Value(120));
  EXPECT_EQ(member(record, "rows"), json::Value(40));
}

// The script turns echo off so that typed bytes show up only through `od`, and canonical mode off
// so that `od` receives them without waiting for a newline.
TEST(CoreTerminalIo, FocusIsReportedOnlyToProgramsThatAskedForIt) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  // The program turns focus reporting on, then shows the bytes it reads, in octal.
  Started t = run_attached(core, j(R"(["sh","-c","stty -echo -icanon; read x; printf '\\033[?1004h'; echo on; od -An -c"])"));
  t.viewer->focus(true);  // before the program asked: nothing reaches it
  t.viewer->type("\n");
  // "on" is printed after the sequence that enables reporting, so seeing it means the core has
  // already passed that sequence and the focus changes below count.
  ASSERT_TRUE(t.viewer->read_until_contains("on"));
  t.viewer->focus(false);
  t.viewer->focus(true);
  // Losing and gaining focus send ESC [ O and ESC [ I, six bytes together. Ten more complete the
  // line of 16, so 14 are enough to make `od` print it.
  t.viewer->type(std::string(14, 'z'));  // od shows a full line of 16 bytes
  EXPECT_TRUE(t.viewer->read_until_contains("033   [   O 033   [   I   z")) << t.viewer->output();
}

TEST(CoreTerminalIo, TheForegroundProcessAndItsFolderAreFollowed) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  EventReader events(core);
  json::Value extra = json::Value::object();
  extra.set("cwd", env.at("run"));
  // `exec` replaces the shell within the same process, so the command changes while the pid does
  // not. `cd ..` moves from the run folder to its parent, which makes the expected folder differ
  // from the starting one.
  Started t = run_attached(core, j(R"(["sh","-c","read x; cd .. && exec sleep 100"])"), extra);
  t.viewer->type("\n");
  json::Value foreground;
  // Earlier events may still describe the shell, so up to 20 are read until the `sleep` command
  // appears. The limit keeps a wrong command from looping forever; the check below then fails with
  // the last value seen.
  for (int i = 0; i < 20 && text_of(member(foreground, "argv")) != R"(["sleep","100"])"; ++i)
    foreground = member(member(events.next_of("foreground"), "params"), "data");
  EXPECT_EQ(member(foreground, "argv"), j(R"(["sleep","100"])"));
  EXPECT_EQ(text_of(member(foreground, "cwd")), env.root());
  // The record has to agree with the last event in full, so a client that fetches it sees the same
  // as one that follows events.
  EXPECT_EQ(member(call(*core, "terminal.get", terminal_params(t.address)), "foreground"), foreground);
}

TEST(CoreTerminalIo, OnlyTheActiveViewAnswersForTheTerminal) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  // The program takes exactly two answers and prints each with a prefix. With echo off, "got:"
  // lines come from what it read, not from the terminal repeating the input.
  Started t = run_attached(core, j(R"(["sh","-c","stty -echo; read x; echo \"got:$x\"; read y; echo \"got:$y\""])"));
  // A second view attaches with a size: it is now the one whose answers count.
  auto other = env.connect();
  ASSERT_TRUE(other);
  json::Value params = terminal_params(t.address);
  params.set("cols", 80);
  params.set("rows", 24);
  const json::Value attached = call(*other, "terminal.attach", std::move(params));
  Viewer second(other, static_cast<uint32_t>(member(attached, "channel").as_u64().value_or(0)));
  core->send(t.viewer->channel(), 6, "first\n");  // an answer from the older view: dropped
  other->send(second.channel(), 6, "second\n");
  EXPECT_TRUE(second.read_until_contains("got:second")) << second.output();
  // Focus makes a view active again.
  t.viewer->focus(true);
  core->send(t.viewer->channel(), 6, "first\n");
  EXPECT_TRUE(t.viewer->read_until_contains("got:first")) << t.viewer->output();
  // Both reads printing "second" would mean that one answer had been delivered twice.
  EXPECT_EQ(t.viewer->output().find("got:second\r\ngot:second"), std::string::npos);
}

}  // namespace
