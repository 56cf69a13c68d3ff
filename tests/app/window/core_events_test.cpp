// One batch of core events: stale batches, pending seen markers, the derived terminal records,
// the published list, the kill bookkeeping and fitting hidden tabs once per settled size.
#include "tests/app/window/terminals_fixture.h"

namespace window_core_events_test {

using namespace window_test;

class CoreEvents : public TerminalsFixture {
 protected:
  // Builds a batch for the connection current at the call: for_generation is read from
  // w->generation here, so raising the generation afterwards makes the batch stale. An empty
  // string leaves live unset, meaning no list came, which is not the same as the list "[]".
  window::AppWindow::EventBatch batch(std::string_view terminals, bool reloaded = false) {
    window::AppWindow::EventBatch b;
    b.for_generation = w->generation;
    b.reloaded = reloaded;
    // The batch points at the fixture's map instead of copying it, so labels changed after the
    // call still reach the batch.
    b.seen_labels = &labels;
    b.subscribed = true;
    if (!terminals.empty()) {
      Value live = Value::object();
      live.set("terminals", parse_json(terminals));
      b.live = std::move(live);
    }
    return b;
  }
  std::unordered_map<std::string, uint64_t> labels;
};

TEST_F(CoreEvents, ABatchOfAnOlderConnectionChangesNothing) {
  w->seen_writes["t1"] = 4;
  // Built with reloaded set, which for the current generation would drop the pending markers; t1
  // staying at 4 shows that the generation is checked before any of that.
  auto old = batch(R"([{"address": "t1"}])", true);
  ++w->generation;
  w->core_events(old);
  EXPECT_TRUE(w->facts.empty());
  EXPECT_EQ(w->seen_writes.at("t1"), 4u);
  EXPECT_EQ(world->count("terminals"), 0u);
}

TEST_F(CoreEvents, DerivedRecordsCarryTheStatusWordTheReportAndTheProgram) {
  struct Case {
    const char* record;
    const char* status;
    const char* report;
    const char* program_name;  // the resolved entry's name
    const char* title;
  };
  // An object status gives its state as the status word, or null without one, while report keeps
  // the status whole. An empty foreground argv falls back to the terminal's own argv; a filled one
  // wins, so vim hides claude. Leading marks are dropped from a title when a space follows them,
  // and a title that would end up empty, such as "⠋ ", stays whole.
  const Case cases[] = {
      {R"({"address": "a", "status": {"state": "working", "app": "claude"}, "argv": ["claude"]})", R"("working")",
       R"({"state":"working","app":"claude"})", "Claude Code", nullptr},
      {R"({"address": "a", "status": "idle"})", R"("idle")", R"("idle")", "Shell", nullptr},
      {R"({"address": "a"})", "null", "null", "Shell", nullptr},
      {R"({"address": "a", "status": {"app": "x"}})", "null", R"({"app":"x"})", "x", nullptr},
      {R"({"address": "a", "foreground": {"argv": []}, "argv": ["claude"]})", "null", "null", "Claude Code", nullptr},
      {R"({"address": "a", "foreground": {"argv": ["vim"]}, "argv": ["claude"]})", "null", "null", "Vim", nullptr},
      {R"({"address": "a", "title": "⠋ ✳ build"})", "null", "null", "Shell", "build"},
      {R"({"address": "a", "title": "✳build"})", "null", "null", "Shell", "✳build"},
      {R"({"address": "a", "title": "⠋ "})", "null", "null", "Shell", "⠋ "},
  };
  for (const Case& c : cases) {
    const Value derived = w->derived_record(parse_json(c.record));
    SCOPED_TRACE(c.record);
    EXPECT_EQ(support::json::to_string(*derived.find("status")), c.status);
    EXPECT_EQ(support::json::to_string(*derived.find("report")), c.report);
    const Value* program = derived.find("program");
    ASSERT_NE(program, nullptr);
    const Value* name = program->find("name");
    EXPECT_EQ(name && name->as_string() ? *name->as_string() : "(none)", c.program_name);
    // A null title in the table means the title is not compared for that case.
    if (c.title) {
      EXPECT_EQ(*derived.find("title")->as_string(), c.title);
    }
    const auto& members = *derived.as_object();
    ASSERT_GE(members.size(), 3u);
    EXPECT_EQ(members[members.size() - 1].key, "report") << "added keys go to the end";
    EXPECT_EQ(members[members.size() - 2].key, "program");
  }
}

TEST_F(CoreEvents, AListReplacesTheFactsAndIsPublishedWholeWithNonObjects) {
  w->core_events(batch(R"([{"address": "t1"}, 5, {"name": "no address"}, {"address": "t1", "name": "later"}])"));
  ASSERT_EQ(w->facts.size(), 1u);
  EXPECT_EQ(*w->facts.at("t1").find("name")->as_string(), "later") << "a later duplicate replaces the earlier";
  const Value* published = world->get("terminals");
  ASSERT_NE(published, nullptr);
  // Four entries are published but one fact is kept: 5 is no object, the third has no address, and
  // the two t1 entries share a key.
  EXPECT_EQ(published->size(), 4u);
  EXPECT_EQ(support::json::to_string((*published->as_array())[1]), "5");
  const uint64_t count = world->count("terminals");
  w->core_events(batch(R"([{"address": "t1"}, 5, {"name": "no address"}, {"address": "t1", "name": "later"}])"));
  EXPECT_EQ(world->count("terminals"), count) << "the same list raises nothing";
  w->core_events(batch(""));
  EXPECT_EQ(w->facts.size(), 1u) << "a batch without a list leaves the facts";
}

TEST_F(CoreEvents, SeenLabelsSettlePendingMarkersAndAReloadDropsThemAll) {
  const char* listed = R"([{"address": "a"}, {"address": "b"}, {"address": "c"}])";
  w->core_events(batch(listed));
  w->seen_writes = {{"a", 5}, {"b", 5}, {"c", 5}};
  // a's label has reached the written 5, so its marker is settled; b's 4 is behind 5 and c has no
  // label, so both wait. The reload below then drops them although labels has not moved.
  labels = {{"a", 5}, {"b", 4}};
  w->core_events(batch(listed));
  EXPECT_EQ(w->seen_writes, (std::map<std::string, uint64_t>{{"b", 5}, {"c", 5}}));
  w->core_events(batch(listed, true));
  EXPECT_TRUE(w->seen_writes.empty());
}

TEST_F(CoreEvents, KilledTerminalsAreForgottenOnceSeenAndGone) {
  // The flag tells whether a list has held the terminal yet. Neither is in the list below, but
  // absence counts as gone just for the one that was listed before.
  w->killed = {{"seen", true}, {"unseen", false}};
  w->core_events(batch(R"([{"address": "other"}])"));
  EXPECT_EQ(w->killed, (std::map<std::string, bool>{{"unseen", false}}));
}

TEST_F(CoreEvents, TheStreamOpenLetsDocumentsFlow) {
  w->documents_ready = false;
  auto b = batch("");
  w->core_events(b);
  EXPECT_TRUE(w->documents_ready);
  EXPECT_TRUE(w->documents.at("").connected);
  // The same batch again with nothing else changed, so the fall of documents_ready comes from
  // subscribed.
  b.subscribed = false;
  w->core_events(b);
  EXPECT_FALSE(w->documents_ready);
}

TEST_F(CoreEvents, HiddenTabsAreFittedOnceAfterTwoEqualMeasurements) {
  one_space("t1");
  w->model.add_tab("sp1", model::Tab::with_terminal("tb2", "", "p2", "t2"));
  w->model.select_tab("tb1");
  w->sync();
  ASSERT_TRUE(w->terms.contains("p2")) << "hidden tabs keep their views";
  auto* hidden = dynamic_cast<FakeView*>(w->terms.at("p2").view.get());
  auto* shown = dynamic_cast<FakeView*>(w->terms.at("p1").view.get());
  ASSERT_NE(hidden, nullptr);
  ui->shown_grid = window::GridSize{90, 20};
  ui->area = {{800, 600}};
  w->core_events(batch(""));
  EXPECT_TRUE(hidden->fits.empty()) << "measured once";
  w->core_events(batch(""));
  EXPECT_EQ(hidden->fits, (std::vector<window::GridSize>{{90, 20}}));
  EXPECT_TRUE(shown->fits.empty()) << "the shown tab is sized by drawing";
  w->core_events(batch(""));
  EXPECT_EQ(hidden->fits.size(), 1u) << "once per settled size";
  // shown_grid stays 90 x 20, so a new area alone restarts the measuring: the first batch records
  // it and the second, equal one fits again.
  ui->area = {{900, 600}};
  w->core_events(batch(""));
  w->core_events(batch(""));
  EXPECT_EQ(hidden->fits.size(), 2u);
}

}  // namespace window_core_events_test
