/*
 * Checks how a window keeps the layout document of each machine in step with the core. Outcomes
 * come in through document_arrived or documents_updated and fill the model; tests then edit
 * w->model directly, and flush_documents or drain_documents sends the difference, which the fake
 * core records in exchanges. A flush does its exchange when the executor is pumped, so answers are
 * queued in outcomes beforehand, while a drain finishes before it returns. window::quitting() is
 * shared between windows and makes a later drain return at once, so tests that drain several
 * windows reset it in between.
 */
#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_documents_test {

using namespace window_test;
using Kind = mirror_sync::Outcome::Kind;

// The one tab has an empty row as its root, so the document names no terminal. Documents made here
// differ just in the space's id and name.
mirror::Document one_space(const std::string& id, const std::string& name) {
  mirror::SharedTab tab{"tb", "", layout::Node("tb", layout::Kind::row())};
  return mirror::Document{{mirror::SharedSpace{id, name, "/w", {tab}}}};
}

// The version is the number the window holds after taking the copy and sends with its next write.
mirror_sync::Outcome copy(Kind kind, uint64_t version, mirror::Document document) {
  return mirror_sync::Outcome::with_copy(kind, mirror_sync::Copy{std::move(document), version});
}

class Documents : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    w = open();
    w->documents_ready = true;
    w->document_arrived(w->generation, copy(Kind::Loaded, 3, one_space("sp1", "first")));
  }
  size_t toasts_titled(std::string_view title) const {
    size_t n = 0;
    // An overlay is tied to its mod copy by a key, so the title is looked up in that copy's props;
    // overlays without a copy or a title are passed over.
    for (const window::Overlay& o : w->overlays)
      if (auto c = w->copies.find(o.copy_key); c != w->copies.end())
        if (const Value* t = c->second.instance.props.find("title"); t && *t == Value(title)) ++n;
    return n;
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Documents, TheInitialLoadFillsTheModel) {
  ASSERT_EQ(w->model.spaces.size(), 1u);
  EXPECT_EQ(w->model.spaces[0].name, "first");
  EXPECT_TRUE(w->documents[""].loaded);
  // require_document answers with the reason a layout cannot be used, so an empty result means it
  // can; nullopt asks for this machine.
  EXPECT_FALSE(w->require_document(std::nullopt));
  EXPECT_EQ(*world->get("machines"), parse_json(R"([{"name": null, "layout": "ready"}])"));
}

TEST_F(Documents, AReadOfTheVersionHeldIsNotAppliedAgain) {
  w->model.spaces[0].name = "local edit";
  // The arriving version 3 equals the one held, so its differing name is ignored and the call
  // reports that nothing changed.
  EXPECT_FALSE(w->documents_updated(nullptr, {{"", copy(Kind::Loaded, 3, one_space("sp1", "other"))}}));
  EXPECT_EQ(w->model.spaces[0].name, "local edit");
}

// A core that stopped before the latest change reached it comes back with the copy last read
// here: the change made since stays (a pane just split off is not dropped) and is written again.
// A copy that changed elsewhere meanwhile is shown, as always.
TEST_F(Documents, AfterAReconnectionTheChangesTheStoppedCoreNeverGotAreKept) {
  struct Case {
    const char* arriving;
    uint64_t version;
    const char* shown;
  };
  // The last copy read was first at version 3. A lower number alone does not make a copy foreign:
  // first at version 1 is still the known layout and the edit stays, whereas theirs at version 4
  // replaces it.
  for (const Case& c : {Case{"first", 3, "mine"}, Case{"first", 1, "mine"}, Case{"theirs", 4, "theirs"}}) {
    SCOPED_TRACE(c.arriving + std::to_string(c.version));
    w = open();
    w->documents_ready = true;
    w->document_arrived(w->generation, copy(Kind::Loaded, 3, one_space("sp1", "first")));
    w->model.spaces[0].name = "mine";  // not written yet when the core stops
    auto fresh = std::make_shared<FakeCore>();
    w->reconnect(fresh);
    w->document_arrived(w->generation, copy(Kind::Loaded, c.version, one_space("sp1", c.arriving)));
    ASSERT_EQ(w->model.spaces.size(), 1u);
    EXPECT_EQ(w->model.spaces[0].name, c.shown);
    // The arriving version is taken over even when it is lower: in the second case the held 3
    // becomes 1, and the kept edit is then written against 1.
    EXPECT_EQ(w->documents[""].version, c.version);
    w->documents_ready = true;
    w->flush_documents(false);
    executor->pump();
    if (std::string_view(c.shown) == "mine") {
      ASSERT_EQ(fresh->exchanges.size(), 1u);
      ASSERT_TRUE(fresh->exchanges[0].document) << "the kept change is written to the new core";
      EXPECT_EQ(fresh->exchanges[0].version, c.version);
      EXPECT_EQ(fresh->exchanges[0].document->spaces[0].name, "mine");
    }
    EXPECT_EQ(toasts_titled("Layout changed elsewhere"), std::string_view(c.shown) == "mine" ? 0u : 1u);
  }
}

TEST_F(Documents, AConflictShowsTheOtherScreensLayout) {
  w->model.spaces[0].name = "mine";
  core->outcomes.push_back(copy(Kind::Conflict, 5, one_space("sp1", "theirs")));
  w->flush_documents(false);
  ASSERT_EQ(core->exchanges.size(), 0u);
  executor->pump();
  ASSERT_EQ(core->exchanges.size(), 1u);
  EXPECT_TRUE(core->exchanges[0].document) << "a write of the changed document";
  // The edit was based on version 3 and is sent as such. The conflict's copy then replaces the
  // edit in the model, and 5 becomes the version held.
  EXPECT_EQ(core->exchanges[0].version, 3u);
  EXPECT_EQ(w->model.spaces[0].name, "theirs");
  EXPECT_EQ(w->documents[""].version, 5u);
  EXPECT_EQ(toasts_titled("Layout changed elsewhere"), 1u);
}

TEST_F(Documents, AnUnchangedDocumentIsNotWrittenAndAResultOfAnOldConnectionIsDropped) {
  w->flush_documents(false);
  executor->pump();
  for (const mirror_sync::Work& work : core->exchanges) EXPECT_FALSE(work.document) << "reads only";

  w->model.spaces[0].name = "changed";
  core->outcomes.push_back(copy(Kind::Conflict, 9, one_space("sp1", "stale")));
  w->flush_documents(false);
  // Raised between the flush and the pump, so the result at version 9 belongs to a connection that
  // is gone and must not touch the model.
  ++w->generation;
  executor->pump();
  EXPECT_EQ(w->model.spaces[0].name, "changed");
}

TEST_F(Documents, LayoutUnavailableIsShownOncePerReason) {
  w->documents[""].connection(true, 1, std::nullopt);
  w->documents[""].dirty = false;  // the read the new connection asked for is the one that fails
  // The second step repeats the reason and adds no notice; a new reason adds one to the notice
  // still open, hence 1, 1, 2.
  const std::pair<const char*, size_t> steps[] = {{"needs login", 1}, {"needs login", 1}, {"needs an update", 2}};
  mirvo_test::LogCapture log;
  for (const auto& [text, shown] : steps) {
    w->documents_updated(nullptr, {{"", mirror_sync::Outcome::failure(Kind::Blocked, text)}});
    EXPECT_EQ(toasts_titled("Layout unavailable"), shown) << text;
  }
  EXPECT_EQ(log.count("layout on \"\" unavailable: needs login"), 1u);
  EXPECT_EQ(w->require_document(std::nullopt), "needs an update");
  EXPECT_EQ(*world->get("machines"), parse_json(R"([{"name": null, "layout": "unavailable"}])"));

  // A failed slot waits for a new connection or a "doc" event before it is read again.
  w->flush_documents(false);
  executor->pump();
  EXPECT_TRUE(core->exchanges.empty());
  w->flush_documents(true);
  executor->pump();
  EXPECT_EQ(core->exchanges.size(), 1u);
}

TEST_F(Documents, TheMachineListMakesAndDropsSlots) {
  w->model.add_space("box/sp9", "remote", "/r", model::Tab::with_terminal("box/tb9", "", "box/p9", "box/t"));
  w->model.spaces.back().machine = "box";
  const Value list = parse_json(R"({"machines": [
      {"name": "box", "state": "connected", "since_ms": 4},
      {"name": "up", "state": "needs_update"},
      {"name": "login", "state": "needs_login", "why": "sign in first"},
      {"name": "temp", "state": "connected", "temporary": true},
      {"state": "connected"}]})");
  w->documents_updated(&list, {});
  // The four slots are this machine's, under the empty name, and those of box, up and login: temp
  // is temporary and the last entry has no name.
  EXPECT_EQ(w->documents.size(), 4u);
  EXPECT_FALSE(w->documents.contains("temp"));
  // up gives no why, so the reason is made from its state and name; login's own why is used as it
  // is.
  EXPECT_EQ(w->documents["up"].reason, "up needs a core update; run mrc machine update up");
  EXPECT_EQ(w->documents["login"].reason, "sign in first");
  EXPECT_TRUE(w->documents["box"].connected);
  EXPECT_EQ(w->require_document("temp"),
            "Mirvo has no machine called temp. See mrc machine ls; machines added with --temp stay out of Mirvo.");

  // A machine that leaves the list takes its slot and its spaces, after the view kept them.
  const Value none = parse_json(R"({"machines": []})");
  EXPECT_TRUE(w->documents_updated(&none, {}));
  EXPECT_EQ(w->documents.size(), 1u);
  EXPECT_EQ(w->model.spaces.size(), 1u);
  ASSERT_TRUE(w->view);
  EXPECT_TRUE(w->view->spaces.contains("box/sp9"));
}

TEST_F(Documents, ViewJsonIsWrittenOnlyOnceADocumentIsHereAndOnlyWhenItChanged) {
  auto fresh = WindowFixture::open();
  fresh->save_view();
  EXPECT_TRUE(fresh->view_text.empty()) << "no document yet";
  w->save_view();
  const auto first = read("view.json");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->ends_with("\n"));
  EXPECT_EQ(w->view_text, *first);
  // Replacing the file behind the window's back shows what the comparison uses: the view is
  // checked against view_text, the text last saved, and not against what is on disk.
  write("view.json", "left alone");
  w->save_view();
  EXPECT_EQ(read("view.json"), "left alone") << "an unchanged view is not written again";
}

TEST_F(Documents, QuittingWaitsForEachPendingChangeWithinOneOverallCap) {
  std::vector<std::string> applied;
  std::vector<support::Sender<Value>> never_answer;
  for (int i = 0; i < 20; ++i) {
    auto [sender, receiver] = support::channel<Value>();
    never_answer.push_back(std::move(sender));
    const std::string address = "t" + std::to_string(100 + i);
    w->pending_changes[address] = window::PendingTerminalChange{
        std::move(receiver), [&applied](Value reply) { applied.push_back(*reply.find("error")->as_string()); }};
  }
  executor->hold_background = true;
  const int64_t start = executor->now;
  w->drain_documents();
  // now is the fake executor's clock in milliseconds. Twenty changes within 10 s leave at most
  // half a second each on average, so the limit must be shared between them.
  EXPECT_LE(executor->now - start, 10'000) << "twenty slow changes do not hold quitting for minutes";
  // A change that ran out of time is still applied, with an error reply, so its callback hears the
  // outcome and pending_changes ends empty.
  ASSERT_EQ(applied.size(), 20u);
  EXPECT_EQ(applied[0], "terminal change did not finish before quit: timed out waiting on channel");
  EXPECT_TRUE(w->pending_changes.empty());
  EXPECT_TRUE(window::quitting().load());
  w->drain_documents();  // a second call returns at once
}

TEST_F(Documents, QuittingWritesWhatChangedAndReportsAMachineThatCannotSave) {
  w->model.spaces[0].name = "last edit";
  core->outcomes.push_back(copy(Kind::Saved, 4, {}));
  const Value list = parse_json(R"({"machines": [{"name": "far", "state": "offline"}]})");
  w->documents_updated(&list, {});
  // The space is an unsaved change for far, which is offline: it is reported in the log and not
  // sent, so the single exchange is this machine's.
  w->model.add_space("far/sp", "far", "/", model::Tab::with_terminal("far/tb", "", "far/p", "far/t"));
  w->model.spaces.back().machine = "far";
  mirvo_test::LogCapture log;
  w->drain_documents();
  ASSERT_EQ(core->exchanges.size(), 1u);
  EXPECT_EQ(core->exchanges[0].machine, "");
  EXPECT_EQ(w->documents[""].version, 4u);
  EXPECT_EQ(log.count("layout on \"far\" could not save before quit: far is offline"), 1u);
}

// A quit right after a start, before this machine's document has come: the window shows nothing
// of it, so nothing is lost, none of it is written and no failure is logged.
TEST_F(Documents, AQuitBeforeTheFirstReadHasNothingToSave) {
  // An earlier drain may have left the flag set, and a drain that finds it set returns at once and
  // would prove nothing here.
  window::quitting().store(false);
  core->exchanges.clear();
  auto starting = WindowFixture::open();
  ASSERT_TRUE(starting->documents.contains(""));
  executor->hold_background = true;
  mirvo_test::LogCapture log;
  starting->drain_documents();
  EXPECT_TRUE(core->exchanges.empty());
  EXPECT_EQ(log.count("could not save before quit"), 0u);
}

TEST_F(Documents, TheLastWriteHasItsOwnDeadlineAndIsLoggedWhenItFails) {
  struct Case {
    const char* name;
    bool slow_change;  // a terminal change that never answers takes the changes' whole cap first
    std::optional<mirror_sync::Outcome> answer;
    const char* logged;  // the error, or empty
  };
  const Case cases[] = {
      {"written after a slow change", true, copy(Kind::Saved, 4, {}), ""},
      {"refused", false, mirror_sync::Outcome::failure(Kind::Failed, "core gone"),
       "layout on \"\" could not save before quit: core gone"},
      {"overtaken", false, copy(Kind::Conflict, 9, one_space("sp9", "theirs")),
       "layout on \"\" could not save before quit: the layout changed elsewhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window::quitting().store(false);
    core->exchanges.clear();
    core->outcomes.clear();
    auto quitter = WindowFixture::open();
    quitter->documents_ready = true;
    quitter->document_arrived(quitter->generation, copy(Kind::Loaded, 3, one_space("sp1", "first")));
    quitter->model.spaces[0].name = "last edit";
    // Declared outside the branch so that the sender lives through the drain and the change stays
    // unanswered until its time is up.
    std::optional<support::Sender<Value>> never;
    if (c.slow_change) {
      auto [sender, receiver] = support::channel<Value>();
      never = std::move(sender);
      quitter->pending_changes["t1"] = window::PendingTerminalChange{std::move(receiver), [](Value) {}};
    }
    if (c.answer) core->outcomes.push_back(*c.answer);
    executor->hold_background = true;
    mirvo_test::LogCapture log;
    quitter->drain_documents();
    ASSERT_EQ(core->exchanges.size(), 1u) << "the last write is never skipped";
    // A conflict at quit counts as a failed save: it is logged, as a refusal is, while a saved
    // write logs nothing.
    EXPECT_EQ(log.count("could not save before quit"), std::string(c.logged).empty() ? 0u : 1u);
    if (*c.logged) EXPECT_EQ(log.count(c.logged), 1u);
  }
}


// A window whose core has not answered yet: commands that need this machine's layout wait for the
// core's first answer, as long as a command may, and are then run or told why not. Commands that
// need no layout, and every other request, are answered at once.
class CoreStarting : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    w = open();
  }
  // Runs a command as the control socket hands it over, asked `ago_ms` before now.
  mods::ReplyReceiver asked(std::string_view request, int64_t ago_ms = 0) {
    auto [sender, receiver] = mods::reply_channel();
    mods::Request::Control control{parse_json(request), std::move(sender)};
    // Moving the asked time back makes the request look as if it had waited elsewhere already,
    // which counts against its time limit.
    control.asked_ms -= ago_ms;
    w->handle_request({std::move(control)});
    // The name comes from a structured binding, which a return does not move by itself.
    return std::move(receiver);
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(CoreStarting, ACommandSentBeforeTheCoreAnsweredIsAnsweredOnceItHas) {
  mods::ReplyReceiver made = asked(R"({"do": "space.new", "args": {"name": "early"}})");
  mods::ReplyReceiver selected = asked(R"({"do": "space.next"})");
  mods::ReplyReceiver status = asked(R"({"status": true})");
  EXPECT_TRUE(selected.wait_for(0)) << "a command that needs no layout is answered now";
  EXPECT_TRUE(status.wait_for(0));
  EXPECT_FALSE(made.wait_for(0)) << "waits for the core";
  EXPECT_TRUE(w->model.spaces.empty());

  // An empty document is an answer too: it ends the wait, and the held command runs on the empty
  // model.
  w->document_arrived(w->generation, copy(Kind::Loaded, 1, mirror::Document{}));
  executor->pump();
  const std::optional<Value> reply = made.wait_for(0);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->find("terminal")) << js(*reply);
  ASSERT_EQ(w->model.spaces.size(), 1u);
  EXPECT_EQ(w->model.spaces[0].name, "early");
}

TEST_F(CoreStarting, ACoreThatDoesNotAnswerInTimeIsSaidToBeStartingAndAFailureSaysWhy) {
  const std::string starting = "This machine's layout is unavailable: the core is starting. Try again in a moment.";
  mods::ReplyReceiver waiting = asked(R"({"do": "tab.new"})");
  // One that waited in the channel while the window was not there yet has used up its time.
  mods::ReplyReceiver late = asked(R"({"do": "space.new"})", 25'000);
  EXPECT_EQ(late.wait_for(0), parse_json(R"({"error": ")" + starting + R"("})"));
  // The limit is 20 s from the asked time: still waiting at 19 s, answered at 20 s. The late
  // request was 25 s old on arrival and so is refused at once.
  executor->advance(19'000);
  EXPECT_FALSE(waiting.wait_for(0));
  executor->advance(1'000);
  EXPECT_EQ(waiting.wait_for(0), parse_json(R"({"error": ")" + starting + R"("})"));

  // The core's first answer is a failure: what waits is told that, never to wait for a reconnection.
  mods::ReplyReceiver failed = asked(R"({"do": "space.new"})");
  w->document_arrived(w->generation, mirror_sync::Outcome::failure(Kind::Failed, "doc.get: no reply from core"));
  EXPECT_EQ(failed.wait_for(0), parse_json(R"({"error": "doc.get: no reply from core"})"));
  EXPECT_EQ(w->require_document(std::nullopt), "doc.get: no reply from core");
}

}  // namespace window_documents_test
