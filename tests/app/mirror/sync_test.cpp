/*
 * Runs layout synchronisation against a scripted fake core and checks the requests sent as well as
 * the slot, model and notices that result. The fixture hands a line script to the fake program
 * through the environment, connects to it, and reads the requests back from the program's log.
 * Tests of one job call round_timeout or read directly. Tests of passes call sync_pass, which may
 * leave a job pending in a slot, and then collect, which waits for the job and applies its
 * outcome. The SyncApply tests need no core: they give hand-made outcomes to apply, or connection
 * changes to a slot.
 */
#include "src/mirror_sync/mirror_sync.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <tuple>

#include "src/mrc/core.h"
#include "tests/app/log_capture.h"
#include "tests/app/restore.h"
#include "tests/app/model/model_fixture.h"
#include "tests/app/temp_dir.h"

// A namespace of its own: the using-declarations below stay apart from other test files.
namespace sync_test {

namespace mirror = mirvo_app::mirror;
namespace mirror_sync = mirvo_app::mirror_sync;
namespace model = mirvo_app::model;
namespace mrc = mirvo_app::mrc;
namespace json = support::json;
using Kind = mirror_sync::Outcome::Kind;
using model_test::space;
using model_test::space_ids;
using model_test::tab;
using model_test::term;

// Goes ahead of the test's own lines in every script. The adjacent literals join into a single
// line without a break, which matters because the script is read by lines.
constexpr const char* sync_hello =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","methods":["terminal.run",)"
    R"("terminal.list","terminal.kill","terminal.label","terminal.attach","terminal.keep","doc.get","doc.set",)"
    R"("events.subscribe"]}})";

// The fake core's script lines: answer the next request for `method` with a result or an error.
std::string sync_result(const std::string& method, const std::string& result) {
  // ID is left as a bare word, which is not JSON: the request's id is unknown while the script is
  // written, so the awaited id has to take its place before the reply is sent. The closing newline
  // lets scripts be joined with + and ended with "serve".
  return "await " + method + "\nreply " + method + R"( {"jsonrpc":"2.0","id":ID,"result":)" + result + "}\n";
}
// Differs from sync_result in carrying an "error" member. The error is an object with a message
// and, optionally, data whose kind decides how the job ends.
std::string sync_refusal(const std::string& method, const std::string& error) {
  return "await " + method + "\nreply " + method + R"( {"jsonrpc":"2.0","id":ID,"error":)" + error + "}\n";
}

// A model with one local space, as a screen would have made it.
void sync_add_space(model::Model& m, const std::string& id) {
  // The tab and pane ids derive from the space's id, so spaces with different ids do not collide:
  // "a" gives path "/a", tab "t-a" and pane "p-a".
  m.add_space(id, id, "/" + id, model::Tab::with_terminal("t-" + id, "", "p-" + id, ""));
}

// Gives each test its own log file and starts fake cores set up through environment variables.
// Those variables belong to the whole process, so a test must set them before it calls core(), and
// the fixture puts them back afterwards.
class SyncTest : public ::testing::Test {
 protected:
  // FAKE_CORE_DOCS is cleared so that a value from outside cannot change how a scripted core
  // answers. Tests that want a documents file set the variable themselves.
  void SetUp() override {
    ::setenv("FAKE_CORE_LOG", temp_.at("log").c_str(), 1);
    ::unsetenv("FAKE_CORE_DOCS");
  }
  void TearDown() override { ::unsetenv("FAKE_CORE_DOCS"); }

  // The script must be in the environment before connect_program, because the program takes it
  // from there. A second call replaces the script for the next core. On failure this records a
  // test failure and returns null, so callers assert on the pointer before they use it.
  std::shared_ptr<const mrc::Core> core(const std::string& script) {
    ::setenv("FAKE_CORE_SCRIPT", (std::string(sync_hello) + "\n" + script).c_str(), 1);
    auto connected = mrc::Core::connect_program(MIRVO_FAKE_CORE, 20000);
    EXPECT_TRUE(connected) << connected.error().detailed();
    return connected ? *connected : nullptr;
  }

  // The params of every request for `method` the fake core received, as compact JSON.
  std::vector<std::string> params_of(const std::string& method) const {
    std::vector<std::string> out;
    std::ifstream in(temp_.at("log"));
    for (std::string line; std::getline(in, line);) {
      // The prefix is ten characters long, so substr(10) starts at the JSON text. Other log lines,
      // text that does not parse and messages for another method are skipped; the order of the
      // requests is kept.
      if (!line.starts_with("frame 0 0 ")) continue;
      auto message = json::parse(line.substr(10));
      if (!message || !message->find("method") || *message->find("method") != json::Value(method)) continue;
      out.push_back(json::to_string(*message->find("params")));
    }
    return out;
  }

  // One sync pass and the notices of the jobs it started, once they have finished.
  static std::vector<mirror_sync::Notice> pass(mirror::SlotMap& slots, model::Model& m,
                                               const std::shared_ptr<const mrc::Core>& c, bool force = false) {
    // sync_pass only starts the job; the model and the slot change when collect applies the
    // outcome. Tests that must look at slot.pending in between call the two steps themselves.
    mirror_sync::sync_pass(slots, m, c, force, false);
    return mirror_sync::collect(slots, m, nullptr, 10000);
  }

  // A slot for the local machine on connection 1.
  static mirror::SlotMap local_slot() {
    mirror::SlotMap slots;
    // The empty key stands for the local machine. Connecting marks the slot as dirty, which is why
    // the first pass over it starts a read.
    slots[""].connection(true, 1, std::nullopt);
    return slots;
  }

  // As a member it is built before SetUp changes the variables and destroyed after TearDown, so
  // the outer values return once the test is over.
  mirvo_test::RestoreEnv env_{"FAKE_CORE_LOG", "FAKE_CORE_SCRIPT", "FAKE_CORE_DOCS"};
  mirvo_app::test_support::TempDir temp_{"mirvo-sync"};
};

// ---------------------------------------------------------------------------------------------
// One job

TEST_F(SyncTest, ReadNamesTheMachineAndTakesAMissingValueAsAnEmptyDocument) {
  // The two replies serve the two rounds of the loop in order: the first has no value member, the
  // second a null one. Both must end as an empty document at version 3.
  auto c = core(sync_result("doc.get", R"({"version":3})") + sync_result("doc.get", R"({"value":null,"version":3})") +
                "serve");
  ASSERT_TRUE(c);
  for (const char* machine : {"", "studio"}) {
    // A job holds the machine, the document to write and its base version. Without a document the
    // job is a read, and the 0 does not show up in the request.
    const mirror_sync::Finished f = mirror_sync::round_timeout(*c, {machine, std::nullopt, 0}, 5000);
    EXPECT_EQ(f.machine, machine);
    EXPECT_EQ(f.outcome.kind, Kind::Loaded) << f.outcome.message;
    EXPECT_EQ(f.outcome.version, 3u);
    EXPECT_TRUE(f.outcome.document.spaces.empty());
  }
  // The local machine is sent as a null "on", not as an empty string; another machine is sent by
  // its name.
  EXPECT_EQ(params_of("doc.get"), (std::vector<std::string>{R"({"name":"mirvo-app","on":null})",
                                                            R"({"name":"mirvo-app","on":"studio"})"}));
}

TEST_F(SyncTest, ReadRefusesADocumentWithoutAVersionOrThatIsNoDocument) {
  struct Case {
    const char* result;
    const char* message;
  };
  // The version must be a whole number that is not negative: -1, 2.5 and the string "4" count as
  // no version at all, and so does a null result. The last two messages stop after "column "
  // because they are compared as prefixes, which leaves the exact column open.
  const Case cases[] = {
      {R"({"value":{"spaces":[]}})", "Layout document has no version"},
      {R"({"value":{"spaces":[]},"version":-1})", "Layout document has no version"},
      {R"({"version":2.5})", "Layout document has no version"},
      {R"({"version":"4"})", "Layout document has no version"},
      {R"(null)", "Layout document has no version"},
      {R"({"value":3,"version":1})", "Cannot read this machine's layout: invalid type: integer `3`, expected struct Document at line 1 column "},
      {R"({"value":{"spaces":[{"id":7}]},"version":1})", "Cannot read this machine's layout: invalid type: integer `7`, expected a string at line 1 column "},
  };
  std::string script;
  for (const Case& c : cases) script += sync_result("doc.get", c.result);
  auto c = core(script + "serve");
  ASSERT_TRUE(c);
  // Replies come in script order, so this loop must run through the cases in the same order as the
  // one that built the script.
  for (const Case& k : cases) {
    auto copy = mirror_sync::read(*c, "", 5000);
    ASSERT_FALSE(copy) << k.result;
    EXPECT_EQ(copy.error().kind, Kind::Invalid);
    EXPECT_TRUE(copy.error().message.starts_with(k.message)) << copy.error().message;
  }
}

TEST_F(SyncTest, WriteSendsTheDocumentWithItsBaseVersion) {
  auto c = core(sync_result("doc.set", R"({"version":8})") + sync_result("doc.set", R"({"saved":true})") + "serve");
  ASSERT_TRUE(c);
  model::Model m;
  sync_add_space(m, "a");
  const mirror::Document doc = mirror::Document::build(m, std::nullopt);

  // The 7 goes out as the version the change is based on, and the 8 in the reply becomes the
  // version of the saved document.
  const mirror_sync::Finished saved = mirror_sync::round_timeout(*c, {"", doc, 7}, 5000);
  EXPECT_EQ(saved.outcome.kind, Kind::Saved) << saved.outcome.message;
  EXPECT_EQ(saved.outcome.version, 8u);
  EXPECT_EQ(saved.outcome.document, doc);
  const std::vector<std::string> sent = params_of("doc.set");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"name":"mirvo-app","on":null,"version":7,"value":)" + json::to_string(doc.serialize()) + "}");

  // The core accepted this write, but its reply names no version. Without one there is no base for
  // the next write, so the outcome is Invalid and not Saved.
  const mirror_sync::Finished odd = mirror_sync::round_timeout(*c, {"", doc, 8}, 5000);
  EXPECT_EQ(odd.outcome.kind, Kind::Invalid);
  EXPECT_EQ(odd.outcome.message, "Layout write returned no version");
}

TEST_F(SyncTest, AConflictReadsTheCoresCopyOnce) {
  const std::string theirs = R"({"spaces":[{"id":"s9","name":"theirs"}]})";
  auto c = core(sync_refusal("doc.set", R"({"message":"outdated","data":{"kind":"conflict"}})") +
                sync_result("doc.get", R"({"value":)" + theirs + R"(,"version":9})") + "serve");
  ASSERT_TRUE(c);
  // The job based on version 4 is refused and then reads within the same round. Its outcome
  // carries the core's copy at version 9, not the empty document that was sent.
  const mirror_sync::Finished f = mirror_sync::round_timeout(*c, {"studio", mirror::Document{}, 4}, 5000);
  EXPECT_EQ(f.outcome.kind, Kind::Conflict) << f.outcome.message;
  EXPECT_EQ(f.outcome.version, 9u);
  ASSERT_EQ(f.outcome.document.spaces.size(), 1u);
  EXPECT_EQ(f.outcome.document.spaces[0].name, "theirs");
  // Comparing with a list of one proves both that the read went to the same machine as the write
  // and that it was made once.
  EXPECT_EQ(params_of("doc.get"), std::vector<std::string>{R"({"name":"mirvo-app","on":"studio"})"});
}

TEST_F(SyncTest, AConflictLateInTheBudgetFailsWithTheReadsTimeOut) {
  // The refusal comes when little of the budget is left, and the read gets no answer.
  auto c = core("await doc.set\nsleep 600\nreply doc.set " +
                std::string(R"({"jsonrpc":"2.0","id":ID,"error":{"message":"x","data":{"kind":"conflict"}}})") +
                "\nserve");
  ASSERT_TRUE(c);
  // The 900 covers both requests together. The refusal uses up about 600, so some 300 remain for
  // the read, and the message names doc.get because that is the request that ran out of time.
  const mirror_sync::Finished f = mirror_sync::round_timeout(*c, {"", mirror::Document{}, 0}, 900);
  EXPECT_EQ(f.outcome.kind, Kind::Failed);
  EXPECT_EQ(f.outcome.message, "doc.get: no reply from core");
}

TEST_F(SyncTest, RefusalsNeedingThePersonAreBlockedOthersFailed) {
  // The kind inside data decides: needs_login and needs_update end as Blocked, io as Failed. The
  // message is built from the method, the core's text and, if there is one, the hint in brackets,
  // as in "doc.get: too old (update)".
  auto c = core(sync_refusal("doc.get", R"({"message":"log in first","data":{"kind":"needs_login"}})") +
                sync_refusal("doc.get", R"({"message":"too old","data":{"kind":"needs_update","hint":"update"}})") +
                sync_refusal("doc.set", R"({"message":"disk full","data":{"kind":"io"}})") + "serve");
  ASSERT_TRUE(c);
  auto login = mirror_sync::round_timeout(*c, {"", std::nullopt, 0}, 5000).outcome;
  EXPECT_EQ(login.kind, Kind::Blocked);
  EXPECT_EQ(login.message, "doc.get: log in first");
  auto update = mirror_sync::round_timeout(*c, {"", std::nullopt, 0}, 5000).outcome;
  EXPECT_EQ(update.kind, Kind::Blocked);
  EXPECT_EQ(update.message, "doc.get: too old (update)");
  auto other = mirror_sync::round_timeout(*c, {"", mirror::Document{}, 0}, 5000).outcome;
  EXPECT_EQ(other.kind, Kind::Failed);
  EXPECT_EQ(other.message, "doc.set: disk full");
}

// ---------------------------------------------------------------------------------------------
// Slots and passes

TEST_F(SyncTest, BlockedHoldsTheSlotUntilAFreshReadIsAskedFor) {
  const std::string refusal = R"({"message":"update the core","data":{"kind":"needs_update"}})";
  auto c = core(sync_refusal("doc.get", refusal) + sync_refusal("doc.get", refusal) +
                sync_result("doc.get", R"({"version":1})") + "serve");
  ASSERT_TRUE(c);
  model::Model m;
  mirror::SlotMap slots = local_slot();
  mirror_sync::Slot& slot = slots[""];

  mirror_sync::sync_pass(slots, m, c, false, false);
  // Checked before collect, since an empty list of notices would also result if no job had
  // started.
  ASSERT_TRUE(slot.pending);
  EXPECT_EQ(mirror_sync::collect(slots, m, nullptr, 10000),
            (std::vector<mirror_sync::Notice>{{"Layout unavailable", "This machine: doc.get: update the core"}}));
  EXPECT_TRUE(slot.held);
  EXPECT_FALSE(slot.loaded);
  EXPECT_EQ(slot.reason, "doc.get: update the core");

  mirror_sync::sync_pass(slots, m, c, false, false);
  EXPECT_FALSE(slot.pending);  // held: nothing starts

  // A forced read is refused the same way: the person is not told twice.
  mirror_sync::sync_pass(slots, m, c, true, false);
  ASSERT_TRUE(slot.pending);
  // The reason equals the one already reported, so no second notice comes, although the job ran
  // and was refused again.
  EXPECT_TRUE(mirror_sync::collect(slots, m, nullptr, 10000).empty());
  EXPECT_TRUE(slot.held);

  // The third reply succeeds. It must clear held, reason and reported together, or the slot would
  // stay blocked or keep showing an old reason.
  EXPECT_TRUE(pass(slots, m, c, true).empty());
  EXPECT_TRUE(slot.loaded);
  EXPECT_FALSE(slot.held || slot.reason || slot.reported);
  EXPECT_EQ(slot.version, 1u);
}

TEST_F(SyncTest, AFailedJobIsQuietlyTriedAgainAtTheNextPass) {
  // The first error has no data and so no kind, which makes it a plain failure: the slot keeps the
  // reason but is not held, and no notice is given.
  auto c = core(sync_refusal("doc.get", R"({"message":"busy"})") + sync_result("doc.get", R"({"version":4})") + "serve");
  ASSERT_TRUE(c);
  model::Model m;
  mirror::SlotMap slots = local_slot();
  mirror_sync::Slot& slot = slots[""];

  EXPECT_TRUE(pass(slots, m, c).empty());
  EXPECT_FALSE(slot.held || slot.loaded);
  EXPECT_EQ(slot.reason, "doc.get: busy");

  mirror_sync::sync_pass(slots, m, c, false, false);
  ASSERT_TRUE(slot.pending);
  mirror_sync::collect(slots, m, nullptr, 10000);
  EXPECT_TRUE(slot.loaded);
  EXPECT_EQ(slot.version, 4u);
  EXPECT_FALSE(slot.reason);
}

TEST_F(SyncTest, ALostCoreFailsAndTheNextConnectionReadsAgain) {
  // The fake core ends as soon as the request arrives, so the job gets a lost connection in place
  // of a reply.
  auto lost = core("await doc.get\ndie");
  ASSERT_TRUE(lost);
  model::Model m;
  mirror::SlotMap slots = local_slot();
  mirror_sync::Slot& slot = slots[""];

  EXPECT_TRUE(pass(slots, m, lost).empty());
  EXPECT_EQ(slot.reason, "doc.get: lost the core");
  EXPECT_FALSE(slot.held);
  // The slot still counts as connected, because only a call of connection changes that. A pass
  // therefore starts another job on the lost core, and it fails in the same way.
  mirror_sync::sync_pass(slots, m, lost, false, false);  // not held: tried again
  ASSERT_TRUE(slot.pending);
  mirror_sync::collect(slots, m, nullptr, 10000);
  EXPECT_EQ(slot.reason, "doc.get: lost the core");

  slot.connection(false, 1, "the core stopped");
  EXPECT_EQ(slot.reason, "the core stopped");
  mirror_sync::sync_pass(slots, m, lost, false, false);
  EXPECT_FALSE(slot.pending);  // not connected

  auto again = core(sync_result("doc.get", R"({"version":2})") + "serve");
  ASSERT_TRUE(again);
  // The new number marks a different connection, so the slot reads again and the old reason goes.
  slot.connection(true, 2, std::nullopt);
  pass(slots, m, again);
  EXPECT_TRUE(slot.loaded);
  EXPECT_FALSE(slot.reason);
}

TEST_F(SyncTest, OnlyChangesAreWrittenAndNoneWhileADividerIsDragged) {
  ::setenv("FAKE_CORE_DOCS", temp_.at("docs.json").c_str(), 1);
  // With a documents file named, the core needs no scripted replies: "serve" answers reads and
  // writes from what is stored there.
  auto c = core("serve");
  ASSERT_TRUE(c);
  model::Model m;
  mirror::SlotMap slots = local_slot();
  mirror_sync::Slot& slot = slots[""];

  pass(slots, m, c);
  ASSERT_TRUE(slot.loaded);
  mirror_sync::sync_pass(slots, m, c, false, false);
  EXPECT_FALSE(slot.pending);  // the model shows what the core has

  sync_add_space(m, "a");
  mirror_sync::sync_pass(slots, m, c, false, true);
  EXPECT_FALSE(slot.pending);  // dragging: no write
  mirror_sync::sync_pass(slots, m, c, false, false);
  ASSERT_TRUE(slot.pending);
  mirror_sync::collect(slots, m, nullptr, 10000);
  // The first write of the document gives it version 1, and the slot now holds what was written,
  // so the next plain pass finds no difference.
  EXPECT_EQ(slot.version, 1u);
  EXPECT_EQ(slot.document, mirror::Document::build(m, std::nullopt));

  mirror_sync::sync_pass(slots, m, c, false, false);
  EXPECT_FALSE(slot.pending);
  // A forced pass reads even what is unchanged; a drag does not stop reads.
  mirror_sync::sync_pass(slots, m, c, true, true);
  ASSERT_TRUE(slot.pending);
  mirror_sync::collect(slots, m, nullptr, 10000);
  // The one write is the added space. The two reads are the first pass and the forced one; the
  // drag and the unchanged passes sent nothing.
  EXPECT_EQ(params_of("doc.set").size(), 1u);
  EXPECT_EQ(params_of("doc.get").size(), 2u);
  EXPECT_EQ(space_ids(m), "a");
}

TEST_F(SyncTest, TwoScreensNeverOverwriteEachOtherUnnoticed) {
  ::setenv("FAKE_CORE_DOCS", temp_.at("docs.json").c_str(), 1);
  // Both programs work on the same documents file, which makes them two screens on one stored
  // layout.
  auto core_a = core("serve");
  auto core_b = core("serve");
  ASSERT_TRUE(core_a && core_b);
  model::Model a, b;
  mirror::SlotMap slots_a = local_slot(), slots_b = local_slot();
  // The tuples hold pointers so that the loop changes the real models and slots and not copies of
  // them.
  for (auto [m, slots, c] : {std::tuple{&a, &slots_a, core_a}, std::tuple{&b, &slots_b, core_b}}) {
    pass(*slots, *m, c);
    ASSERT_TRUE((*slots)[""].loaded);
  }

  // Both change the same version; the first write wins.
  sync_add_space(a, "from-a");
  sync_add_space(b, "from-b");
  EXPECT_TRUE(pass(slots_a, a, core_a).empty());
  EXPECT_EQ(slots_a[""].version, 1u);

  // B's write still has the base version from before A's write, so it is refused. B takes over A's
  // copy at version 1, loses its own "from-b", and the notice tells the person so.
  EXPECT_EQ(pass(slots_b, b, core_b),
            (std::vector<mirror_sync::Notice>{{"Layout changed elsewhere", "The other screen's layout is shown."}}));
  EXPECT_EQ(space_ids(b), "from-a");
  EXPECT_EQ(slots_b[""].version, 1u);
  mirror_sync::sync_pass(slots_b, b, core_b, false, false);
  EXPECT_FALSE(slots_b[""].pending);  // it shows the core's copy now

  // B builds on the core's copy; A reads it when told the document changed, without a notice.
  sync_add_space(b, "from-b");
  pass(slots_b, b, core_b);
  EXPECT_EQ(slots_b[""].version, 2u);
  // A has nothing unwritten at this point, so replacing its spaces loses nothing and needs no
  // notice.
  EXPECT_TRUE(pass(slots_a, a, core_a, true).empty());
  EXPECT_EQ(space_ids(a), "from-a,from-b");
  EXPECT_EQ(slots_a[""].version, 2u);
}

// ---------------------------------------------------------------------------------------------
// Applying outcomes

mirror::Document sync_doc(std::initializer_list<const char*> space_names) {
  // Ids equal names: "one" gives space "one" with tab "t-one". The pane is "p" in every space, so
  // the documents differ by their spaces and tabs.
  mirror::Document d;
  for (const char* name : space_names)
    d.spaces.push_back({name, name, "/", {{std::string("t-") + name, "", layout_test::tree_of(term("p"))}}});
  return d;
}

TEST(SyncApply, ALoadedCopyReplacesTheSpacesWhenItIsNewAndWarnsOfLostChanges) {
  struct Case {
    const char* what;
    bool unwritten;      // the model has changes the slot's copy lacks
    uint64_t version;    // of the arriving copy; the slot has 1
    bool same_as_shown;  // the arriving copy equals what the model shows
    bool replaced;
    bool notice;
  };
  // A notice needs both a new version and a change that would be lost. In the last case the
  // arriving copy already contains the rename, so nothing is lost and nobody is told.
  const Case cases[] = {
      {"same version", true, 1, false, false, false},
      {"new version, nothing unwritten", false, 2, false, true, false},
      {"new version over unwritten changes", true, 2, false, true, true},
      {"new version equal to the unwritten changes", true, 2, true, true, false},
  };
  for (const Case& c : cases) {
    model::Model m;
    mirror_sync::Slot slot;
    slot.connection(true, 1, std::nullopt);
    // Brings the slot to version 1 with "one" shown, the starting point for each case.
    mirror_sync::apply(slot, "", {Kind::Loaded, sync_doc({"one"}), 1, {}}, m, nullptr);
    ASSERT_EQ(space_ids(m), "one");
    // The rename is made in the model only, so the model now differs from slot.document. It must
    // come before the arriving copy is built, since one case builds that copy from the renamed
    // model.
    if (c.unwritten) m.spaces[0].name = "renamed here";
    mirror::Document arriving = c.same_as_shown ? mirror::Document::build(m, std::nullopt) : sync_doc({"two"});
    auto notice = mirror_sync::apply(slot, "", {Kind::Loaded, arriving, c.version, {}}, m, nullptr);
    EXPECT_EQ(notice.has_value(), c.notice) << c.what;
    EXPECT_EQ(mirror::Document::build(m, std::nullopt) == arriving, c.replaced) << c.what;
    EXPECT_EQ(slot.version, c.version);
    // The slot takes the arriving copy even when the version is the same and the model keeps its
    // own state. The unwritten rename thus still shows up as a difference from the slot.
    EXPECT_EQ(slot.document, arriving);
  }
}

TEST(SyncApply, TheFirstCopyOfAMachineRestoresTheStoredView) {
  model::Model m;
  sync_add_space(m, "mine");
  mirror::View stored;
  // The stored view uses ids with the machine's prefix, while the document below has bare ones:
  // space "b" of studio becomes "studio/b" in the model.
  stored.spaces = {{"studio/b", "studio/t-b2"}};
  stored.active = "studio/b";
  mirror::Document doc = sync_doc({"a", "b"});
  // A second tab is needed here: with one tab, a choice that was restored would look the same as
  // falling back to the first.
  doc.spaces[1].tabs.push_back({"t-b2", "", layout_test::tree_of(term("q"))});

  mirror_sync::Slot slot;
  slot.connection(true, 7, std::nullopt);
  EXPECT_FALSE(mirror_sync::apply(slot, "studio", {Kind::Loaded, doc, 3, {}}, m, &stored));
  // The local space stays in front untouched, since a copy replaces the spaces of its own machine
  // only.
  EXPECT_EQ(space_ids(m), "mine,studio/a,studio/b");
  EXPECT_EQ(m.space("studio/b")->active, "studio/t-b2");
  EXPECT_EQ(m.active, "studio/b");
  EXPECT_EQ(m.space("studio/a")->machine, "studio");
  EXPECT_TRUE(slot.loaded);
}

TEST(SyncApply, FailuresAreShownOnceAndOnlyWhileConnected) {
  model::Model m;
  mirror_sync::Slot slot;
  const mirror_sync::Outcome invalid = mirror_sync::Outcome::failure(Kind::Invalid, "Layout document has no version");
  // Without a connection the reason is stored and the slot held, but it does not count as shown.
  // That is why the same failure gives a notice after connecting.
  EXPECT_FALSE(mirror_sync::apply(slot, "studio", invalid, m, nullptr));  // not connected: kept quiet
  EXPECT_EQ(slot.reason, "Layout document has no version");
  EXPECT_TRUE(slot.held);

  slot.connection(true, 1, std::nullopt);
  EXPECT_EQ(mirror_sync::apply(slot, "studio", invalid, m, nullptr),
            (mirror_sync::Notice{"Layout unavailable", "studio: Layout document has no version"}));
  EXPECT_FALSE(mirror_sync::apply(slot, "studio", invalid, m, nullptr));
  // A plain failure gives no notice and also releases the hold left by the invalid document.
  EXPECT_FALSE(mirror_sync::apply(slot, "studio", mirror_sync::Outcome::failure(Kind::Failed, "x: lost the core"), m,
                                  nullptr));
  EXPECT_FALSE(slot.held);

  // A saved write forgets what was shown; the same failure later is shown again.
  EXPECT_FALSE(mirror_sync::apply(slot, "studio", {Kind::Saved, {}, 2, {}}, m, nullptr));
  EXPECT_FALSE(slot.reported);
  EXPECT_TRUE(mirror_sync::apply(slot, "studio", invalid, m, nullptr));
}

// A plain failure is retried quietly once; when it comes back, changes are not reaching the core:
// it is logged once and stays the slot's reason, which status shows.
TEST(SyncApply, AFailureThatRepeatsIsLoggedOnce) {
  mirvo_test::LogCapture log;
  model::Model m;
  mirror_sync::Slot slot;
  slot.connection(true, 1, std::nullopt);
  const auto failed = mirror_sync::Outcome::failure(Kind::Failed, "doc.set: value too large");
  // The first round is the quiet one, with a count of 0. The second writes the log line, and the
  // remaining three leave the count at 1.
  for (int pass = 0; pass < 5; ++pass) {
    EXPECT_FALSE(mirror_sync::apply(slot, "", failed, m, nullptr));
    EXPECT_EQ(log.count("layout of this machine not saved, retrying: doc.set: value too large"), pass == 0 ? 0u : 1u);
    EXPECT_EQ(slot.reason, "doc.set: value too large");
    EXPECT_FALSE(slot.held);
  }
  // Another failure in between makes the next one new again; a saved write forgets both.
  EXPECT_FALSE(mirror_sync::apply(slot, "", mirror_sync::Outcome::failure(Kind::Failed, "doc.set: lost the core"), m, nullptr));
  EXPECT_FALSE(mirror_sync::apply(slot, "", {Kind::Saved, {}, 2, {}}, m, nullptr));
  EXPECT_FALSE(slot.reason);
  EXPECT_FALSE(mirror_sync::apply(slot, "", failed, m, nullptr));
  EXPECT_FALSE(mirror_sync::apply(slot, "", failed, m, nullptr));
  // One line comes from the loop and one from the two calls above, the first of which was quiet
  // again after the save. The shorter text would also match a line about the lost core, so this
  // shows that none was written.
  EXPECT_EQ(log.count("not saved, retrying"), 2u);
}

TEST(SyncApply, ConnectionChangesResetTheSlot) {
  mirror_sync::Slot slot;
  // A reason passed along with a successful connection is dropped.
  slot.connection(true, 1, "ignored");
  EXPECT_TRUE(slot.connected && slot.dirty);
  EXPECT_FALSE(slot.reason);
  // The fields are set by hand to stand for a slot that has read its document and is then held, so
  // that each later call shows what it resets.
  slot.loaded = true;
  slot.dirty = false;
  slot.held = true;
  slot.connection(true, 1, std::nullopt);  // the same connection: nothing to read again
  EXPECT_TRUE(slot.loaded && slot.held);
  EXPECT_FALSE(slot.dirty);
  slot.connection(true, 2, std::nullopt);  // a new connection
  EXPECT_TRUE(slot.dirty);
  EXPECT_FALSE(slot.loaded || slot.held);
  slot.loaded = true;
  // Losing the connection also drops loaded. The return on the same number 2 is therefore treated
  // as new and reads again, unlike the repeated call with number 1 above.
  slot.connection(false, 2, "gone");
  EXPECT_FALSE(slot.connected || slot.loaded);
  EXPECT_EQ(slot.reason, "gone");
  slot.connection(true, 2, std::nullopt);  // back on the same identity after a loss
  EXPECT_TRUE(slot.dirty);
  EXPECT_FALSE(slot.reason);
}

}  // namespace sync_test
