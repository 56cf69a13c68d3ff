// Terminals that cannot be started or shown, and terminals lost with the core: refused starts are
// error answers with one notice and leave nothing behind; panes whose core stopped stay, marked,
// with a notice that offers new terminals in their places.
#include "src/mrc/rpc_error.h"
#include "tests/app/window/terminals_fixture.h"

namespace window_test {
namespace {

class CoreLoss : public TerminalsFixture {
 protected:
  // The notice's text and action, by the last toast opened.
  const Value& last_toast() const { return w->copies.at(w->overlays.back().copy_key).instance.props; }
  FakeView& view_of(const std::string& pane) const { return static_cast<FakeView&>(*w->terms.at(pane).view); }
  static std::expected<Value, support::Error> unknown_terminal() {
    return std::unexpected(mrc::call_error(
        "terminal.get", mrc::RpcError{parse_json(R"({"message": "no such terminal", "data": {"kind": "not_found"}})")}));
  }
};

TEST_F(CoreLoss, StartsThatCannotBeShownOrRunAreErrorsWithOneNoticeAndNothingLeft) {
  one_space("a1");
  w->sync();
  const model::Model before = w->model;

  // The core starts the terminal, but the window cannot make its screen: the terminal is ended.
  views->no_screens = true;
  for (int i = 0; i < 3; ++i) {
    w->split("p1", layout::Direction::Right, std::nullopt, std::nullopt, catch_reply());
    executor->pump();
    ASSERT_TRUE(reply && !*reply);
    EXPECT_EQ(reply->error(), "cannot start a terminal: no memory for this terminal's screen");
  }
  EXPECT_EQ(w->model, before) << "no pane was added";
  ASSERT_EQ(core->count("terminal.kill"), 3u) << "no terminal is left running unseen";
  EXPECT_EQ(last("terminal.kill"), parse_json(R"({"terminal": "t3"})"));
  ASSERT_EQ(toasts().size(), 1u) << "a storm of refusals is one notice";
  EXPECT_EQ(*last_toast().find("title"), Value("Terminal failed to start"));

  // The core refuses: the same error answer and notice, nothing to end.
  views->no_screens = false;
  w->close_overlay(toasts().front());
  core->answers["terminal.run"].push_back(std::unexpected(support::Error("terminal.run: too many open files")));
  w->split("p1", layout::Direction::Right, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), "cannot start a terminal: terminal.run: too many open files");
  EXPECT_EQ(core->count("terminal.kill"), 3u);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(*last_toast().find("body"), Value("cannot start a terminal: terminal.run: too many open files"));
  EXPECT_EQ(w->model, before);

  // Screens free again: the split goes through with the screen set aside for it.
  w->split("p1", layout::Direction::Right, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  ASSERT_TRUE(reply && *reply);
  const std::string started = *(*reply)->find("terminal")->as_string();
  EXPECT_TRUE(w->model.pane_of(started));
  w->sync();
  EXPECT_TRUE(views->reserved.empty()) << "the screen went to the view";
  EXPECT_TRUE(w->terms.at(*w->model.pane_of(started)).view);
}


TEST_F(CoreLoss, TheStartFailureNoticeStaysWhileRefusalsGoOnAndClosesOnceTheyStop) {
  one_space("a1");
  w->sync();
  // A refusal every 5 s for 30 s: the one notice stays open past its own 8 s throughout.
  for (int i = 0; i < 6; ++i) {
    w->tell_start_failure("cannot start a terminal: terminal.run: too many open files");
    ASSERT_EQ(toasts().size(), 1u) << "refusal " << i;
    executor->advance(5'000);
    w->close_expired_overlays();
    ASSERT_EQ(toasts().size(), 1u) << "the notice is still open 5 s after refusal " << i;
  }
  // Quiet: it closes once a notice's time has passed since the last refusal.
  executor->advance(3'000);
  w->close_expired_overlays();
  EXPECT_TRUE(toasts().empty());
}
TEST_F(CoreLoss, PanesOfAStoppedCoreStayMarkedAndAreOfferedNewTerminals) {
  one_space("a1");
  w->model.split("p1", layout::Direction::Right, "p2", "a2");
  w->model.split("p2", layout::Direction::Right, "p3", "a3");
  w->folders["a1"] = "/w/one";
  w->sync();
  const model::Model before = w->model;

  // A new core: it does not know a1 and a2; a3 exited meanwhile (its pane goes, as always).
  auto fresh = std::make_shared<FakeCore>();
  fresh->answers["terminal.get"] = {unknown_terminal(), unknown_terminal(),
                                    parse_json(R"({"reason": "exited", "exit_code": 0})")};
  w->reconnect(fresh);
  w->tend_terminals(true);
  executor->pump();
  w->documents[""].loaded = true;  // as the new connection's first document pass does

  EXPECT_EQ(w->model.address_of("p1"), "a1");
  EXPECT_EQ(w->model.address_of("p2"), "a2");
  EXPECT_FALSE(w->model.address_of("p3")) << "a terminal that exited is not the core's loss";
  EXPECT_EQ(view_of("p1").ended, "ended: mirvo-core stopped");
  EXPECT_EQ(view_of("p2").ended, "ended: mirvo-core stopped");
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(*last_toast().find("title"), Value("mirvo-core stopped"));
  EXPECT_EQ(*last_toast().find("level"), Value("warning"));
  EXPECT_NE(last_toast().find("body")->as_string()->find("2 terminals ended with it"), std::string::npos);
  EXPECT_EQ(*last_toast().find("action"), parse_json(R"({"name": "pane.restart", "args": {}})"));
  // The window's own line says it too, whether or not a mod shows the toast.
  ASSERT_TRUE(w->core_stopped_line);
  EXPECT_TRUE(w->core_stopped_line->starts_with("mirvo-core stopped: 2 terminals ended with it (")) << *w->core_stopped_line;

  // Marked panes are not asked about again.
  const size_t asked = fresh->count("terminal.get");
  w->tend_terminals(true);
  executor->pump();
  EXPECT_EQ(fresh->count("terminal.get"), asked);

  // The offer: a new terminal in each place, in the folder the old one was in.
  Value answer;
  w->run_as("pane.restart", Value::object(), false, [&](Value v) { answer = std::move(v); });
  executor->pump();
  EXPECT_EQ(answer, parse_json(R"({"pending": true, "panes": ["p1", "p2"]})")) << support::json::to_string(answer);
  std::vector<Value> folders;
  for (const FakeCore::Call& call : fresh->calls)
    if (call.method == "terminal.run") folders.push_back(*call.params.find("cwd"));
  EXPECT_EQ(folders, (std::vector<Value>{Value("/w/one"), Value("/w")}));
  EXPECT_EQ(w->model.address_of("p1"), "t1");
  EXPECT_EQ(w->model.address_of("p2"), "t2");
  EXPECT_EQ(view_of("p1").address, "t1") << "the pane shows the new terminal";
  EXPECT_TRUE(w->core_ended.empty());
  EXPECT_TRUE(toasts().empty()) << "the offer was taken";
  EXPECT_FALSE(w->core_stopped_line);

  w->run_as("pane.restart", parse_json(R"({"pane": "p1"})"), false, [&](Value v) { answer = std::move(v); });
  EXPECT_EQ(answer, parse_json(R"({"error": "pane \"p1\" has no terminal that ended with mirvo-core"})"));
}

// Agents whose terminals ended with the core show no live state any more: neither the agents
// list nor anything counting statuses says "working" or "needs you" for them.
TEST_F(CoreLoss, AgentsThatEndedWithTheCoreShowNoLiveState) {
  one_space("a1");
  w->model.split("p1", layout::Direction::Right, "p2", "a2");
  w->model.set_word("a1", "working", "claude", true);
  w->model.set_word("a2", "blocked", "claude", true);
  w->sync();
  ASSERT_EQ(w->ports.world->get("agents")->size(), 2u);

  auto fresh = std::make_shared<FakeCore>();
  fresh->answers["terminal.get"] = {unknown_terminal(), unknown_terminal()};
  w->reconnect(fresh);
  w->tend_terminals(true);
  executor->pump();
  ASSERT_EQ(view_of("p1").ended, "ended: mirvo-core stopped");
  EXPECT_FALSE(w->model.status("a1"));
  EXPECT_FALSE(w->model.status("a2"));
  EXPECT_EQ(*w->ports.world->get("agents"), Value::array()) << support::json::to_string(*w->ports.world->get("agents"));
  const Value& space = (*w->ports.world->get("spaces")->as_array())[0];
  EXPECT_EQ(*space.find("status"), Value()) << support::json::to_string(space);
}

// The marks are kept in view.json: after a restart over a core that does not know those
// terminals, their panes stay marked with the notice, while any other pane of a terminal the core
// does not know goes as always.
TEST_F(CoreLoss, MarkedPanesStayMarkedAfterARestart) {
  one_space("a1");
  w->model.split("p1", layout::Direction::Right, "p2", "a2");
  w->model.split("p2", layout::Direction::Right, "p3", "a3");
  w->sync();
  w->documents[""].document = mirror::Document::build(w->model, std::nullopt);  // as once it was read
  auto fresh = std::make_shared<FakeCore>();
  fresh->answers["terminal.get"] = {unknown_terminal(), unknown_terminal(), parse_json(R"({"reason": "exited"})")};
  w->reconnect(fresh);
  w->tend_terminals(true);
  executor->pump();
  ASSERT_EQ(w->core_ended.size(), 2u);
  auto stored = support::json::parse(read("view.json").value_or(""));
  ASSERT_TRUE(stored) << read("view.json").value_or("no view.json");
  EXPECT_EQ(*stored->find("ended"), parse_json(R"({"p1": "a1", "p2": "a2"})"));
  const model::Model model_before = w->model;
  w.reset();

  // The next start: the document brings the panes back; the core does not know a1 and a2, nor
  // a9 of a pane that was not marked.
  w = open();
  executor->pump();
  w->documents[""].loaded = true;
  w->model = model_before;
  w->model.split("p2", layout::Direction::Right, "p9", "a9");
  w->sync();
  core->answers["terminal.get"] = {unknown_terminal(), unknown_terminal(), unknown_terminal()};
  w->tend_terminals(true);
  executor->pump();
  EXPECT_EQ(w->model.address_of("p1"), "a1");
  EXPECT_EQ(w->model.address_of("p2"), "a2");
  EXPECT_FALSE(w->model.address_of("p9")) << "only marked panes are kept";
  EXPECT_EQ(view_of("p1").ended, "ended: mirvo-core stopped");
  // The last toast; the start may have said other things before it.
  ASSERT_FALSE(toasts().empty());
  EXPECT_EQ(*last_toast().find("title"), Value("mirvo-core stopped"));
  EXPECT_NE(last_toast().find("body")->as_string()->find("2 terminals ended with it"), std::string::npos);
  EXPECT_EQ(*last_toast().find("action"), parse_json(R"({"name": "pane.restart", "args": {}})"));
}

TEST_F(CoreLoss, ClosingAPaneWhoseCoreStoppedEndsNothingInTheNewCore) {
  one_space("a1");
  w->model.split("p1", layout::Direction::Right, "p2", "a2");
  w->sync();
  auto fresh = std::make_shared<FakeCore>();
  fresh->answers["terminal.get"] = {unknown_terminal(), unknown_terminal()};
  w->reconnect(fresh);
  w->tend_terminals(true);
  executor->pump();
  w->documents[""].loaded = true;  // as the new connection's first document pass does
  ASSERT_EQ(w->core_ended.size(), 2u);

  w->run_as("pane.close", parse_json(R"({"pane": "p2"})"), false, [](Value) {});
  executor->pump();
  EXPECT_FALSE(w->model.address_of("p2"));
  EXPECT_EQ(fresh->count("terminal.kill"), 0u);
  EXPECT_FALSE(w->core_ended.contains("p2"));
}

}  // namespace
}  // namespace window_test
