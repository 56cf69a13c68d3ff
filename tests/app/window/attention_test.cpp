// Seen attention, and the update bodies that take results back into the window.
#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_attention_test {

using namespace window_test;

// One visible terminal has finished turn 7 and nobody has seen it yet. That is the state in which
// share_seen has something to mark and to write.
class Seen : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    w = open();
    w->model.add_space("sp1", "", "/w", model::Tab::with_terminal("tb1", "", "p1", "t/1"));
    w->model.active = "sp1";
    w->facts["t/1"] = Value::object();
    w->model.set_word("t/1", "done", std::nullopt, false);
    w->model.set_turn("t/1", 7, std::nullopt);
    // Calls made while opening the window are run and then dropped, so that calls[0] in a test is
    // the first call the test itself caused.
    executor->pump();
    core->calls.clear();
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Seen, AVisibleTerminalIsMarkedSeenOnceAndLabelled) {
  EXPECT_TRUE(w->share_seen());
  // The model and seen_writes take turn 7 at once, before the core has been asked. The second
  // share_seen then finds nothing new, so one label is sent and not two.
  EXPECT_EQ(w->model.agents["t/1"].seen_turn, 7u);
  EXPECT_EQ(w->seen_writes.at("t/1"), 7u);
  EXPECT_FALSE(w->share_seen()) << "nothing changed";
  executor->pump();
  ASSERT_EQ(core->count("terminal.label"), 1u);
  EXPECT_EQ(core->calls[0].params, parse_json(R"({"terminal": "t/1", "labels": {"mirvo.seen": "7"}})"));
}

TEST_F(Seen, NothingIsSeenWhileTheWindowIsInactiveOrTheTerminalUnknown) {
  // The stale mark shows that an inactive window also drops the marks it remembered, besides
  // marking nothing new.
  w->seen_marks["t/1"] = 3;
  w->active = false;
  EXPECT_FALSE(w->share_seen());
  EXPECT_TRUE(w->seen_marks.empty());
  // Each later step restores the condition tested before it, so one reason at a time holds the
  // marking back: first the missing fact, then the missing word.
  w->active = true;
  w->facts.clear();
  EXPECT_FALSE(w->share_seen());
  w->facts["t/1"] = Value::object();
  w->model.agents["t/1"].word.reset();
  EXPECT_FALSE(w->share_seen());
  executor->pump();
  EXPECT_EQ(core->count("terminal.label"), 0u);
}

TEST_F(Seen, AnAlreadySeenTurnIsRememberedWithoutAWrite) {
  // Turn 7 is already recorded as seen, so the mark is remembered but no write is started.
  w->model.set_turn("t/1", 7, 7);
  EXPECT_FALSE(w->share_seen());
  EXPECT_EQ(w->seen_marks.at("t/1"), 7u);
  EXPECT_FALSE(w->seen_writes.contains("t/1"));
}

TEST_F(Seen, AFailedWriteForgetsOnlyTheTurnThatFailed) {
  core->fail_with = "lost";
  w->share_seen();
  mirvo_test::LogCapture log;
  executor->pump();
  EXPECT_EQ(log.count("seen label for t/1: lost"), 1u);
  // Both maps forget the turn, so a later share_seen is not held back by a write that never
  // arrived.
  EXPECT_FALSE(w->seen_writes.contains("t/1"));
  EXPECT_FALSE(w->seen_marks.contains("t/1"));

  // A newer turn being written is left alone by an older failure.
  w->seen_writes["t/1"] = 9;
  w->seen_marks["t/1"] = 9;
  // The failure names turn 7 while the maps hold 9; entries are removed only when the turns match.
  w->seen_failed("t/1", 7);
  EXPECT_EQ(w->seen_writes.at("t/1"), 9u);
  EXPECT_EQ(w->seen_marks.at("t/1"), 9u);
}

class Callbacks : public WindowFixture {};

TEST_F(Callbacks, AMovableWindowMovesFromFourPixelsInEitherDirection) {
  struct Case {
    window::Point to;
    bool moving;
  };
  // The axes are measured separately from the press at 10,10. Going to 13,13 is 3 on each axis and
  // does not count, although the straight distance is about 4.2; exactly 4 on one axis does, also
  // towards smaller values, and 3.5 does not.
  const Case cases[] = {{{13, 13}, false}, {{14, 10}, true}, {{10, 6}, true}, {{6.5f, 10}, false}};
  for (const Case& c : cases) {
    auto w = open();
    w->window_press = {"o1", {10, 10}, {10, 10}, false};
    w->window_pointer_moved(c.to, true);
    EXPECT_EQ(w->window_press.moving, c.moving) << c.to.x << "," << c.to.y;
    EXPECT_EQ(w->window_press.pointer, c.to);
    if (!c.moving) continue;
    w->window_pointer_moved({10, 10}, true);
    EXPECT_TRUE(w->window_press.moving) << "it keeps moving back at the press point";
  }
}

TEST_F(Callbacks, ReleasingTheButtonEndsThePressAndKeepsTheRest) {
  auto w = open();
  w->window_press = {"o1", {10, 10}, {20, 20}, true};
  const int redraws = ui->redraws;
  w->window_pointer_moved({50, 50}, false);
  // Only the id is cleared. The pointer stays at 20,20, so the position given with the release is
  // not taken over, and a press without an id ignores later movement.
  EXPECT_FALSE(w->window_press.id);
  EXPECT_EQ(w->window_press.pointer, (window::Point{20, 20}));
  EXPECT_TRUE(w->window_press.moving);
  EXPECT_EQ(ui->redraws, redraws + 1);
  w->window_pointer_moved({60, 60}, true);
  EXPECT_EQ(w->window_press.pointer, (window::Point{20, 20})) << "no press, nothing happens";
}

TEST_F(Callbacks, AKillIsRecordedOnlyWhileTheTerminalIsListed) {
  auto w = open();
  w->facts["t/1"] = Value::object();
  w->kill_answered("t/1", true);
  EXPECT_TRUE(w->killed.contains("t/1"));
  w->kill_answered("t/1", false);
  EXPECT_FALSE(w->killed.contains("t/1"));
  // The terminal has no entry in facts, so even a successful answer removes its mark instead of
  // keeping it.
  w->killed["t/2"] = true;
  w->kill_answered("t/2", true);
  EXPECT_FALSE(w->killed.contains("t/2")) << "no longer listed";
}

TEST_F(Callbacks, TellingAViewPassesTheRightClickLabel) {
  auto w = open();
  // Only the label value "program" turns the flag on; "menu" leaves right clicks with the window.
  w->facts["t/1"] = parse_json(R"({"labels": {"mirvo.right-click": "program"}})");
  w->facts["t/2"] = parse_json(R"({"labels": {"mirvo.right-click": "menu"}})");
  FakeView one("t/1", 1, 1, 1, 1), two("t/2", 1, 1, 2, 2);
  w->tell_term(one, "t/1");
  w->tell_term(two, "t/2");
  EXPECT_TRUE(one.right_click_to_program);
  EXPECT_FALSE(two.right_click_to_program);
}

}  // namespace window_attention_test
