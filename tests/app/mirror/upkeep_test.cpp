/*
 * Checks the helper functions that compare the model with the terminals a core lists: which
 * terminals to adopt, which panes are visible, which copies are orphans and which attachments or
 * agent records to keep. The functions are called directly, without a core or a running job. Most
 * tests share one small model with a local space and a space of the machine studio, and vary the
 * listed terminals or slots around it. Ids and addresses of another machine carry its name and a
 * slash in front; local ones are bare.
 */
#include "src/mirror_sync/upkeep.h"

#include <gtest/gtest.h>

#include "src/mirror_sync/mirror_sync.h"
#include "tests/app/model/model_fixture.h"

// A namespace of its own: the using-declarations below stay apart from other test files.
namespace upkeep_test {

namespace mirror = mirvo_app::mirror;
namespace mirror_sync = mirvo_app::mirror_sync;
namespace model = mirvo_app::model;
namespace json = support::json;
using mirror_sync::Adoption;
using model_test::box;
using model_test::mod;
using model_test::space;
using model_test::tab;
using model_test::term;
using Strings = std::vector<std::string>;

// Pastes the labels in as raw JSON, so a case can also pass an array or a value of the wrong type.
// If the text does not parse, the test fails here and goes on with an empty value.
json::Value upkeep_record(std::string_view labels) {
  auto v = json::parse(R"({"state":"live","labels":)" + std::string(labels) + "}");
  EXPECT_TRUE(v);
  return v ? *v : json::Value();
}

// Tells apart a machine whose slot exists but is not loaded (false) and one left out of the list,
// which gets no slot.
mirror::SlotMap upkeep_slots(std::initializer_list<std::pair<const char*, bool>> loaded) {
  mirror::SlotMap slots;
  for (auto [machine, is_loaded] : loaded) slots[machine].loaded = is_loaded;
  return slots;
}

// A local space showing terminals "x" and "" (not started), a mod, and the machine studio's space.
model::Model upkeep_model() {
  // Address "x" is shown by both p1 and p3, in different tabs, so tests can see whether repeats
  // are kept. The machine is a field of its own and is set in addition to the id prefix.
  model::Model m;
  m.spaces.push_back(space("s1", {tab("t1", {term("p1", "x"), term("p2"), mod("m1")}),
                                  tab("t2", {term("p3", "x"), model_test::agent_block("g")})}));
  m.spaces.push_back(space("studio/s", {tab("studio/t", {term("studio/p", "studio/y"), mod("studio/m")})}));
  m.spaces[1].machine = "studio";
  return m;
}

TEST(Upkeep, AdoptionRecordsPlaceATerminalByItsLabels) {
  struct Case {
    const char* address;
    const char* labels;
    std::optional<Adoption> expected;
  };
  const mirror::SlotMap slots = upkeep_slots({{"", true}, {"studio", true}, {"cold", false}});
  // The machine comes from the address and is put in front of the labels: "studio/t9" with space
  // "s1" gives "studio/s1". A tab label that is missing, empty or no string only drops the tab,
  // while the same fault in the space label drops the whole record.
  const Case cases[] = {
      {"studio/t9", R"({"mirvo.space":"s1","mirvo.tab":"t2"})", Adoption{"studio/t9", "studio/s1", "studio/t2"}},
      {"t9", R"({"mirvo.space":"s1"})", Adoption{"t9", "s1", std::nullopt}},
      {"t9", R"({"mirvo.space":"s1","mirvo.tab":""})", Adoption{"t9", "s1", std::nullopt}},
      {"t9", R"({"mirvo.space":"s1","mirvo.tab":5})", Adoption{"t9", "s1", std::nullopt}},
      {"t9", R"({"mirvo.space":""})", std::nullopt},
      {"t9", R"({"mirvo.space":3})", std::nullopt},
      {"t9", R"({"mirvo.tab":"t"})", std::nullopt},
      {"t9", R"(["mirvo.space"])", std::nullopt},
      {"cold/t9", R"({"mirvo.space":"s1"})", std::nullopt},     // its slot is not loaded
      {"faraway/t9", R"({"mirvo.space":"s1"})", std::nullopt},  // no slot at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(mirror_sync::adoption_record(c.address, upkeep_record(c.labels), slots), c.expected)
        << c.address << " " << c.labels;
  EXPECT_EQ(mirror_sync::adoption_record("t9", json::Value::object(), slots), std::nullopt);
}

TEST(Upkeep, AdoptionCandidatesPassOverTerminalsThatArePlacedOrBusy) {
  const model::Model m = upkeep_model();
  const mirror::SlotMap slots = upkeep_slots({{"", true}, {"studio", true}});
  mirror_sync::Listed listed;
  for (const char* address : {"x", "studio/y", "moving", "ending", "free", "unlabelled"})
    listed[address] = upkeep_record(R"({"mirvo.space":"s1","mirvo.tab":"t1"})");
  listed["unlabelled"] = upkeep_record("{}");
  // Of six listed terminals one is left: "x" and "studio/y" are shown by panes, "moving" and
  // "ending" are in the two sets passed in, and "unlabelled" names no space.
  std::vector<Adoption> found = mirror_sync::adoption_candidates(m, listed, {"moving"}, {"ending"}, slots);
  EXPECT_EQ(found, (std::vector<Adoption>{{"free", "s1", "t1"}}));
}

TEST(Upkeep, VisiblePanesFollowTheZoomAndLeaveOutWhatIsNoPane) {
  model::Tab t = tab("t", {term("a"), box("stack", "st", {term("b"), mod("c")}, R"("active":"c")"),
                           model_test::agent_block("g"), term("h", "", R"("hidden":true)")});
  // The stack contributes only its active child c, not b. The agent block is no pane, and h is
  // hidden.
  EXPECT_EQ(mirror_sync::visible_pane_ids(&t), (Strings{"a", "c"}));
  t.zoomed = "a";
  EXPECT_EQ(mirror_sync::visible_pane_ids(&t), (Strings{"a"}));
  t.zoomed = "st";
  EXPECT_EQ(mirror_sync::visible_pane_ids(&t), (Strings{"c"}));
  // A zoom on a node that is no longer in the tree counts as no zoom, so the tab does not come out
  // empty.
  t.zoomed = "removed";
  EXPECT_EQ(mirror_sync::visible_pane_ids(&t), (Strings{"a", "c"}));
  EXPECT_TRUE(mirror_sync::visible_pane_ids(nullptr).empty());
}

TEST(Upkeep, OrphanCopiesAreThoseNoTabAndNoOverlayHolds) {
  const model::Model m = upkeep_model();
  const mirvo_app::layout::Node overlay_tree = layout_test::tree_of(box("column", "ov", {mod("ov-inner")}));
  // An overlay holds its own id and the ids inside its tree. The menu has no tree, so only its id
  // counts.
  const std::vector<mirror_sync::Overlay> overlays = {{"menu", nullptr}, {"palette", &overlay_tree}};
  EXPECT_FALSE(mirror_sync::is_orphan_copy("m1", m, overlays));
  EXPECT_FALSE(mirror_sync::is_orphan_copy("studio/m", m, overlays));  // a space of another machine
  EXPECT_FALSE(mirror_sync::is_orphan_copy("menu", m, overlays));
  EXPECT_FALSE(mirror_sync::is_orphan_copy("ov-inner", m, overlays));
  EXPECT_TRUE(mirror_sync::is_orphan_copy("closed", m, overlays));
  EXPECT_TRUE(mirror_sync::is_orphan_copy("menu", m, {}));
}

TEST(Upkeep, KeepExistingIdsJudgesEachEntryByItself) {
  const model::Model m = upkeep_model();
  Strings ids = {"m1", "gone", "m1", "live", "studio/p"};
  // "live" is not in the model but is kept through the last argument; "gone" is in neither. The
  // repeated "m1" stays twice, as the list is filtered and not made unique.
  mirror_sync::keep_existing_ids(ids, m, {"live"});
  EXPECT_EQ(ids, (Strings{"m1", "m1", "live", "studio/p"}));
}

TEST(Upkeep, TerminalPanesAndTheirAddresses) {
  const model::Model m = upkeep_model();
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The pairs follow the order of spaces, tabs and panes. Mods and agent blocks are left out,
  // while p2 appears with an empty address because it has not started.
  EXPECT_EQ(mirror_sync::terminal_pane_pairs(m),
            (Pairs{{"p1", "x"}, {"p2", ""}, {"p3", "x"}, {"studio/p", "studio/y"}}));
  EXPECT_EQ(mirror_sync::all_terminal_addresses(m), (Strings{"x", "", "x", "studio/y"}));
}

TEST(Upkeep, PruneAttachmentsKeepsTerminalPanesOfListedTerminals) {
  model::Model m = upkeep_model();
  mirror_sync::Listed listed;
  listed["x"] = json::Value::object();
  listed["old"] = json::Value::object();
  // Three entries must go: p2 because its terminal is not listed, m1 because it is a mod and not a
  // terminal pane, and "removed" because the model has no such pane.
  model::TextMap<std::string> attachments = {
      {"p1", "x"}, {"p3", "old"}, {"p2", "unlisted"}, {"m1", "x"}, {"removed", "x"}};
  mirror_sync::prune_attachments(attachments, m, listed);
  // p3 shows another terminal by now; its entry stays while both are there.
  EXPECT_EQ(attachments, (model::TextMap<std::string>{{"p1", "x"}, {"p3", "old"}}));
  mirror_sync::prune_attachments(attachments, m, {});
  EXPECT_TRUE(attachments.empty());
}

TEST(Upkeep, ListedAgentRecordsAreThoseTheCoreListsThatShowAState) {
  model::Model m = upkeep_model();
  m.set_word("x", "working", std::nullopt, false);
  // "gone" has a state but is not listed, and "quiet" is listed but has an app without a word, so
  // x alone meets both conditions.
  m.set_word("gone", "working", std::nullopt, false);
  m.set_word("quiet", std::nullopt, "sh", false);
  mirror_sync::Listed listed;
  for (const char* address : {"x", "quiet"}) listed[address] = json::Value::object();
  const std::vector<const model::Agent*> records = mirror_sync::listed_agent_records(m, listed);
  ASSERT_EQ(records.size(), 1u);
  // Compares addresses: the result points into the model's own records and is usable only while
  // those entries exist.
  EXPECT_EQ(records[0], &m.agents.at("x"));
  EXPECT_TRUE(mirror_sync::listed_agent_records(m, {}).empty());
}

}  // namespace upkeep_test
