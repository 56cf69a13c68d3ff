/*
 * Checks the screen's own view state, such as active spaces and tabs, focus, zoom, recent entries
 * and attention flags, and how it is stored apart from the layout. A view is captured from a
 * model, written as JSON text and read back. It is then applied to a model either as a whole or
 * for one machine, and parts that no longer exist there fall back or are dropped. Before saving,
 * preserve_unloaded carries over the entries of machines whose layout has not arrived, so they are
 * not lost from the file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "src/mirror/mirror.h"
#include "src/mirror_sync/mirror_sync.h"
#include "tests/app/model/model_fixture.h"
#include "tests/app/temp_dir.h"

// A namespace of its own: the using-declarations below stay apart from other test files.
namespace view_test {

namespace mirror = mirvo_app::mirror;
namespace mirror_sync = mirvo_app::mirror_sync;
namespace model = mirvo_app::model;
namespace json = support::json;
using model_test::box;
using model_test::space;
using model_test::tab;
using model_test::term;

// A record read from JSON text and written back, or the reader's message.
constexpr auto view_text = &model_test::read_back<mirror::View>;

// Local space s1 (tabs t1: a, b; t2: c) and space w/s of the machine w (tab w/t: w/p).
model::Model view_model() {
  // The tests rely on these positions: spaces[0] is the local space and spaces[1] the one of
  // machine w, whose ids carry the prefix "w/".
  model::Model m;
  m.spaces.push_back(space("s1", {tab("t1", {term("a", "ta"), term("b", "tb")}), tab("t2", {term("c", "tc")})}));
  m.spaces.push_back(space("w/s", {tab("w/t", {term("w/p", "w/tp")})}));
  m.spaces[1].machine = "w";
  m.active = "s1";
  return m;
}

TEST(ScreenView, FileFormWithSortedMapsAndFixedMemberOrder) {
  model::Model m = view_model();
  m.spaces[0].active = "t2";
  m.spaces[0].tabs[0].focused = "b";
  m.spaces[0].tabs[0].before = {"a"};
  m.spaces[0].tabs[0].zoomed = "b";
  m.spaces[0].tabs[1].settled = 1700000000000;
  m.recent = {{"old", "/old"}};
  m.set_word("w/tp", "working", std::nullopt, false);
  // Going from "working" to "done" leaves the record of ta unseen, while w/tp, which is still
  // working, counts as seen. Both calls are needed to get the two flags in the text below.
  m.set_word("ta", "working", std::nullopt, false);
  m.set_word("ta", "done", std::nullopt, false);
  const mirror::View view = mirror::View::capture(m);
  // The text is compared exactly, including the indentation and the final newline, so a change of
  // member order or spacing in the file form fails here.
  EXPECT_EQ(view.text(), R"({
  "active": "s1",
  "spaces": {
    "s1": "t2",
    "w/s": "w/t"
  },
  "tabs": {
    "t1": {
      "focused": "b",
      "before": [
        "a"
      ],
      "zoomed": "b",
      "settled": null
    },
    "t2": {
      "focused": null,
      "before": [],
      "zoomed": null,
      "settled": 1700000000000
    },
    "w/t": {
      "focused": null,
      "before": [],
      "zoomed": null,
      "settled": null
    }
  },
  "recent": [
    {
      "name": "old",
      "folder": "/old"
    }
  ],
  "attention": {
    "ta": {
      "word": "done",
      "seen": false
    },
    "w/tp": {
      "word": "working",
      "seen": true
    }
  }
}
)");
  auto back = mirror::View::deserialize(*json::parse(view.text()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, view);
}

TEST(ScreenView, RequiredMembersAndRepeatedOnes) {
  const std::string empty = R"("spaces":{},"tabs":{},"recent":[],"attention":{})";
  EXPECT_EQ(view_text("{" + empty + "}"), R"({"active":null,"spaces":{},"tabs":{},"recent":[],"attention":{}})");
  // A repeated key in a map takes the last value, so s ends as "t", and the unknown member x is
  // ignored. A repeated member of the record itself is an error, as the case with two "tabs"
  // shows.
  EXPECT_EQ(view_text(R"({"active":"s","spaces":{"s":null,"s":"t"},"tabs":{},"recent":[],"attention":{},"x":1})"),
            R"({"active":"s","spaces":{"s":"t"},"tabs":{},"recent":[],"attention":{}})");
  struct Case {
    std::string text;
    const char* message;
  };
  // Optional members are absent without complaint: the case with settled -1 has no focused, yet
  // the error is about the number.
  const Case cases[] = {
      {R"({"spaces":{},"tabs":{},"recent":[]})", "missing field `attention`"},
      {R"({"tabs":{},"recent":[],"attention":{}})", "missing field `spaces`"},
      {R"({"spaces":{},"recent":[],"attention":{}})", "missing field `tabs`"},
      {R"({"spaces":{},"tabs":{},"attention":{}})", "missing field `recent`"},
      {R"({"spaces":{},"tabs":{"t":{"focused":null}},"recent":[],"attention":{}})", "missing field `before`"},
      {R"({"spaces":{},"tabs":{},"recent":[],"attention":{"t":{"word":"done"}}})", "missing field `seen`"},
      {R"({"spaces":{},"tabs":{},"recent":[{"name":"x"}],"attention":{}})", "missing field `folder`"},
      {"{" + empty + R"(,"tabs":{}})", "duplicate field `tabs`"},
      {R"({"spaces":{},"tabs":{"t":{"before":[],"settled":-1}},"recent":[],"attention":{}})",
       "invalid type: integer `-1`, expected u64"},
      {R"({"spaces":{},"tabs":{"t":{"before":[1]}},"recent":[],"attention":{}})",
       "invalid type: integer `1`, expected a string"},
      {"[]", "invalid type: sequence, expected struct View"},
  };
  for (const Case& c : cases) EXPECT_EQ(view_text(c.text), std::string("error: ") + c.message) << c.text;
}

TEST(ScreenView, ApplyRestoresWhatStillExistsAndFallsBackForTheRest) {
  model::Model m = view_model();
  m.spaces[0].tabs.push_back(tab("t3", {model_test::agent_block("g")}));
  m.set_word("ta", "blocked", "claude", false);

  mirror::View view;
  view.active = "gone";
  view.spaces = {{"s1", "removed tab"}, {"w/s", "w/t"}};
  // The values are focused, before, zoomed and settled. Of the earlier panes x and y do not exist,
  // so b and a remain in their stored order.
  view.tabs["t1"] = {"removed pane", {"x", "b", "y", "a"}, "a", 5};
  // The stored zoom names no node of this tab and is dropped, while the valid focus on c is kept.
  view.tabs["t2"] = {"c", {}, "nothing", std::nullopt};
  view.tabs["t3"] = {"g", {}, std::nullopt, std::nullopt};
  view.recent = {{"r", "/r"}};
  view.attention["ta"] = {"done", false};
  view.attention["new"] = {"done", false};
  view.apply(m);

  const model::Space& s = m.spaces[0];
  EXPECT_EQ(s.active, "t1");  // the named tab is gone: the first
  EXPECT_EQ(s.tabs[0].focused, "a");  // no such pane: the first pane
  EXPECT_EQ(s.tabs[0].before, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(s.tabs[0].zoomed, "a");
  EXPECT_EQ(s.tabs[0].settled, 5u);
  EXPECT_EQ(s.tabs[1].focused, "c");
  EXPECT_FALSE(s.tabs[1].zoomed);
  EXPECT_EQ(s.tabs[2].focused, "g");  // a node of the tree, though no pane
  EXPECT_EQ(m.active, "s1");
  EXPECT_EQ(m.recent, view.recent);
  // Existing records stay as they are; missing ones are added with the stored word and flag.
  EXPECT_EQ(m.agents.at("ta").word, "blocked");
  EXPECT_EQ(m.agents.at("ta").app, "claude");
  EXPECT_EQ(m.agents.at("new").word, "done");
  EXPECT_FALSE(m.agents.at("new").seen);
  EXPECT_EQ(m.status("new"), model::Status::Done);

  // A tab without panes and without a stored view has no focus.
  model::Model bare;
  // With no pane to fall back to, the old focus "gone" has to be cleared and not kept. The space
  // itself still becomes active, as it is the first one.
  bare.spaces.push_back(space("s", {tab("t", {})}));
  bare.spaces[0].tabs[0].focused = "gone";
  mirror::View().apply(bare);
  EXPECT_FALSE(bare.spaces[0].tabs[0].focused);
  EXPECT_EQ(bare.active, "s");
  model::Model none;
  mirror::View().apply(none);
  EXPECT_FALSE(none.active);
}

TEST(ScreenView, ApplyMachineRestoresOneMachineAndLeavesTheOthers) {
  model::Model m = view_model();
  m.spaces[0].tabs[0].focused = "b";
  m.recent = {{"current", "/c"}};
  m.set_word("w/tp", "working", std::nullopt, false);  // stored as seen "blocked": the word changed since
  m.set_word("w/other", "done", std::nullopt, false);
  // Set by hand so that the stored flag, which is true, makes a visible difference.
  m.agents.at("w/other").seen = false;

  mirror::View stored;
  stored.active = "w/s";
  stored.spaces = {{"s1", "t2"}, {"w/s", "w/t"}};
  stored.tabs["t1"] = {"a", {}, std::nullopt, std::nullopt};
  stored.tabs["w/t"] = {"w/p", {}, "w/p", 7};
  stored.recent = {{"stored", "/s"}};
  // A stored flag counts only together with its word. Here the model says "working", so the stored
  // false is ignored and seen stays true.
  stored.attention["w/tp"] = {"blocked", false};
  stored.attention["w/other"] = {"done", true};
  stored.attention["ta"] = {"done", true};
  mirror::View::apply_machine(stored, m, "w");

  EXPECT_EQ(m.active, "w/s");
  EXPECT_EQ(m.spaces[1].tabs[0].zoomed, "w/p");
  EXPECT_EQ(m.spaces[1].tabs[0].settled, 7u);
  EXPECT_EQ(m.spaces[0].active, "t1");          // the local machine's state is left alone
  EXPECT_EQ(m.spaces[0].tabs[0].focused, "b");
  EXPECT_EQ(m.recent, (std::vector<model::Recent>{{"current", "/c"}}));
  EXPECT_TRUE(m.agents.at("w/tp").seen);        // its own flag: the word moved on
  EXPECT_TRUE(m.agents.at("w/other").seen);     // the same word: the stored flag
  // The stored entry for ta belongs to the local machine, so restoring w must not add it.
  EXPECT_FALSE(m.agents.contains("ta"));

  // No machine name means the local one. The recent entries are restored with it and were left
  // alone when w was restored.
  mirror::View::apply_machine(stored, m, std::nullopt);
  EXPECT_EQ(m.spaces[0].active, "t2");
  EXPECT_EQ(m.spaces[0].tabs[0].focused, "a");
  EXPECT_EQ(m.recent, stored.recent);
  EXPECT_TRUE(m.agents.contains("ta"));
}

TEST(ScreenView, SavingKeepsTheEntriesOfMachinesNotLoadedYet) {
  mirror::View previous;
  // The prefix tells whose entry it is: b and c are other machines, and the bare "s" is local.
  previous.spaces = {{"b/s", "b/t"}, {"c/s", std::nullopt}, {"s", "old"}};
  previous.tabs = {{"b/t", {}}, {"t", {"old", {}, std::nullopt, std::nullopt}}};
  previous.attention = {{"b/x", {"done", true}}, {"x", {"done", false}}};

  mirror::SlotMap slots;
  // Holding a document, even an empty one, makes the local machine count as loaded. Its old
  // entries are then not carried over: "s" keeps "new", and the attention for x disappears.
  slots[""].document = mirror::Document{};
  slots["b"];  // a slot without a document yet; machine c has none at all

  mirror::View view;
  view.spaces = {{"s", "new"}};
  view.tabs = {{"t", {"new", {}, std::nullopt, std::nullopt}}};
  view.active = "s";
  view.preserve_unloaded(previous, slots);
  EXPECT_EQ(view.spaces, (std::map<std::string, std::optional<std::string>>{
                             {"b/s", "b/t"}, {"c/s", std::nullopt}, {"s", "new"}}));
  // One tab is the current local one and the other is b/t, taken over from the previous view.
  EXPECT_EQ(view.tabs.size(), 2u);
  EXPECT_EQ(view.tabs.at("t").focused, "new");
  EXPECT_EQ(view.attention.size(), 1u);
  EXPECT_TRUE(view.attention.contains("b/x"));
  EXPECT_EQ(view.active, "s");
}

TEST(ScreenView, LoadAndSave) {
  mirvo_app::test_support::TempDir dir("mirvo-view");
  const std::string path = dir.at(mirror::view_file);
  // A missing file gives no view, just like the incomplete record and the broken text further
  // down.
  EXPECT_FALSE(mirror::View::load(path));

  mirror::View view = mirror::View::capture(view_model());
  ASSERT_TRUE(view.save(path));
  EXPECT_EQ(mirror::View::load(path), view);

  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // load reads it. It is valid JSON but lacks required members.
  std::ofstream(path) << R"({"spaces":{}})";
  EXPECT_FALSE(mirror::View::load(path));
  std::ofstream(path) << "not json";
  EXPECT_FALSE(mirror::View::load(path));
}

}  // namespace view_test
