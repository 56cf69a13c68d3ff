#include <gtest/gtest.h>

#include <chrono>

#include "src/model/model.h"
#include "tests/app/model/model_fixture.h"

// A namespace of its own: the using-declarations below stay apart from other test files.
namespace agents_test {

namespace model = mirvo_app::model;
using model::Alert;
using model::Status;
using Word = std::optional<std::string>;

// One space whose tab shows the terminals "t1" and "t2" (and "t3" in a second tab).
model::Model agents_model() {
  model::Model m;
  m.spaces.push_back(model_test::space(
      "s", {model_test::tab("tab1", {model_test::term("p1", "t1"), model_test::term("p2", "t2")}),
            model_test::tab("tab2", {model_test::term("p3", "t3")})}));
  m.active = "s";
  return m;
}

TEST(AgentAlerts, BlockedWhenWorkStopsForTheUserDoneWhenAResultIsMissed) {
  struct Case {
    Word old_word;
    Word new_word;
    bool in_view;
    Alert expected;
  };
  const Case cases[] = {
      {"working", "error", false, Alert::Blocked},
      {"working", "blocked", true, Alert::Blocked},  // blocked alerts even in view
      {std::nullopt, "blocked", false, Alert::Blocked},
      {"done", "error", false, Alert::Blocked},
      {"blocked", "error", false, Alert::None},
      {"error", "blocked", false, Alert::None},
      {"working", "done", false, Alert::Done},
      {"working", "idle", false, Alert::Done},  // every finished word counts
      {"blocked", "whatever", false, Alert::Done},
      {"error", "done", false, Alert::Done},
      {"working", "done", true, Alert::None},  // the user is watching
      {"done", "idle", false, Alert::None},
      {std::nullopt, "done", false, Alert::None},
      {"done", "working", false, Alert::None},
      {"working", std::nullopt, false, Alert::None},  // the word disappears
      {"Working", "done", false, Alert::None},        // words compare byte for byte
  };
  const model::Model m = agents_model();
  for (const Case& c : cases)
    EXPECT_EQ(m.alert_for("t1", false, c.old_word, c.new_word, c.in_view), c.expected)
        << c.old_word.value_or("(none)") << " -> " << c.new_word.value_or("(none)") << (c.in_view ? " in view" : "");

  // Sub-agents and terminals that no pane shows never alert.
  EXPECT_EQ(m.alert_for("t1", true, "working", "blocked", false), Alert::None);
  EXPECT_EQ(m.alert_for("parked", false, "working", "blocked", false), Alert::None);
}

TEST(AgentStatus, FinishedWordsShowDoneUntilSeenThenIdle) {
  struct Step {
    Word word;
    bool in_view;
    std::optional<Status> expected;
  };
  // One terminal's reports in order.
  const Step steps[] = {
      {"working", false, Status::Working},
      {"done", false, Status::Done},  // finished out of view: not seen yet
      {"working", false, Status::Working},
      {"done", true, Status::Idle},  // finished in view: seen at once
      {"idle", false, Status::Idle},  // a finished word after a finished word keeps the flag
      {"error", false, Status::Blocked},
      {"blocked", false, Status::Blocked},
      {std::nullopt, false, std::nullopt},
  };
  model::Model m = agents_model();
  for (const Step& s : steps) {
    m.set_word("t1", s.word, std::nullopt, s.in_view);
    EXPECT_EQ(m.status("t1"), s.expected) << s.word.value_or("(none)");
  }
  EXPECT_EQ(m.status("unknown"), std::nullopt);
}

TEST(AgentStatus, MarkSeenTurnsDoneIntoIdle) {
  model::Model m = agents_model();
  m.set_word("t1", "working", std::nullopt, false);
  m.set_word("t1", "done", std::nullopt, false);
  EXPECT_EQ(m.status("t1"), Status::Done);
  EXPECT_TRUE(m.mark_seen({"unknown", "t1"}));
  EXPECT_EQ(m.status("t1"), Status::Idle);
  EXPECT_FALSE(m.mark_seen({"t1", "unknown"}));
}

TEST(AgentStatus, OnceTurnsAreSharedTheyAloneDecide) {
  model::Model m = agents_model();
  EXPECT_FALSE(m.set_turn("t1", 5, 5));  // no record: nothing is created
  EXPECT_TRUE(m.agents.empty());

  m.set_word("t1", "working", std::nullopt, false);
  m.set_word("t1", "done", std::nullopt, false);  // not seen by the flag
  EXPECT_TRUE(m.set_turn("t1", 5, 5));
  EXPECT_EQ(m.status("t1"), Status::Idle);
  EXPECT_FALSE(m.set_turn("t1", 5, 5));
  EXPECT_TRUE(m.set_turn("t1", 6, 5));
  EXPECT_EQ(m.status("t1"), Status::Done);
  m.mark_seen({"t1"});
  EXPECT_EQ(m.status("t1"), Status::Done);  // the flag no longer counts
  EXPECT_TRUE(m.set_turn("t1", 6, std::nullopt));
  EXPECT_EQ(m.status("t1"), Status::Idle);  // back to the flag
}

TEST(AgentStatus, SetWordCountsChangesAndKeepsTheApp) {
  model::Model m = agents_model();
  EXPECT_TRUE(m.set_word("t1", "working", "claude", false));
  const model::Agent first = m.agents.at("t1");
  EXPECT_EQ(first.seq, 1u);
  EXPECT_EQ(m.changes, 1u);
  EXPECT_GT(first.changed_at, 0u);
  EXPECT_EQ(first.app, "claude");

  // The same word with a new app: the app changes, nothing else.
  EXPECT_FALSE(m.set_word("t1", "working", "codex", false));
  EXPECT_EQ(m.agents.at("t1").app, "codex");
  EXPECT_EQ(m.agents.at("t1").seq, 1u);
  EXPECT_EQ(m.agents.at("t1").changed_at, first.changed_at);
  EXPECT_FALSE(m.set_word("t1", "working", std::nullopt, false));
  EXPECT_EQ(m.agents.at("t1").app, "codex");  // an absent app keeps the old one

  // A disappearing word is a change that leaves the seen flag alone.
  m.set_word("t1", "done", std::nullopt, false);
  ASSERT_FALSE(m.agents.at("t1").seen);
  EXPECT_TRUE(m.set_word("t1", std::nullopt, std::nullopt, true));
  EXPECT_EQ(m.agents.at("t1").seq, 3u);
  EXPECT_FALSE(m.agents.at("t1").seen);
  EXPECT_EQ(m.status("t1"), std::nullopt);

  // A first report without a word makes a record all the same.
  EXPECT_FALSE(m.set_word("t2", std::nullopt, "sh", false));
  EXPECT_TRUE(m.agents.at("t2").seen);
  EXPECT_EQ(m.changes, 3u);
}

TEST(AgentStatus, RollupShowsTheMostUrgentState) {
  model::Model m = agents_model();
  m.set_word("idle", "idle", std::nullopt, false);
  m.set_word("working", "working", std::nullopt, false);
  m.set_word("done", "working", std::nullopt, false);
  m.set_word("done", "done", std::nullopt, false);
  m.set_word("blocked", "blocked", std::nullopt, false);
  EXPECT_EQ(m.rollup({"idle", "working", "done"}), Status::Done);
  EXPECT_EQ(m.rollup({"idle", "blocked", "working", "done"}), Status::Blocked);
  EXPECT_EQ(m.rollup({"idle", "working", "nobody"}), Status::Working);
  EXPECT_EQ(m.rollup({"nobody", "none"}), std::nullopt);
  EXPECT_EQ(m.rollup({}), std::nullopt);
}

TEST(AgentStatus, NowIsWallClockMilliseconds) {
  auto wall_ms = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  };
  const uint64_t before = wall_ms();
  const uint64_t now = model::now_ms();
  const uint64_t after = wall_ms();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace agents_test
