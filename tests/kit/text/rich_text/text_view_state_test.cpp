// The text view state's update pipeline on the test dispatcher: which changes become appends,
// small replacements shown at once, the background parser merging bursts, stale results dropped,
// appends re-parsing only the last block, definitions across appends, failures, the block list
// splice, selections kept or cleared, and streamed texts equal to one parse of the whole.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/text/format/markdown.h"
#include "kit/base/text/state.h"
#include "kit/base/text/update_future.h"
#include "tests/kit/text/rich_text/document_dump.h"
#include "tests/kit/text/rich_text/streaming_documents.h"
#include "zoda/app/async_app.h"
#include "zoda_test/app.h"

namespace {

using namespace dedo_rive::text;
using dedo_rive::text::state::ContentApplied;
using dedo_rive::text::state::kInlineParseLimit;
using dedo_rive::text::state::ParsedUpdate;
using dedo_rive::text::state::UpdateOptions;
using zoda::App;
using zoda::Context;
using zoda::Entity;

std::string whole_dump(std::string_view text) {
  NodeContext cx;
  auto doc = format::markdown::parse(text, cx);
  return doc ? rich_text_test::dump_document(*doc) : "error: " + doc.error().str();
}

struct TextViewStateTest : testing::Test {
  zoda_test::TestApp t;
  std::optional<Entity<TextViewState>> view;
  std::vector<ContentApplied> applied;
  std::optional<zoda::Subscription> subscription;

  ~TextViewStateTest() override {
    subscription.reset();
    view.reset();
    t.run_until_parked();
  }

  void make(std::string_view text, bool html = false) {
    t.update([&](App& app) {
      view = app.new_entity<TextViewState>(
          [&](Context<TextViewState>& cx) { return TextViewState(html, text, cx); });
      subscription = app.subscribe<ContentApplied>(
          *view, [this](Entity<TextViewState>, const ContentApplied& e, App&) { applied.push_back(e); });
    });
  }
  void set(std::string_view text) {
    t.update([&](App& app) {
      view->update(app, [&](TextViewState& s, Context<TextViewState>& cx) { s.set_text(text, cx); });
    });
  }
  template <class F>
  decltype(auto) with(F f) {
    return t.update([&](App& app) { return view->update(app, f); });
  }
  const TextViewState& state() {
    return t.read([&](const App& app) -> const TextViewState& { return view->read(app); });
  }
  std::string source() { return state().document().source.str(); }
  std::string dump() { return rich_text_test::dump_document(state().document()); }
};

// ---- which changes become appends

TEST_F(TextViewStateTest, SameTextTwiceIssuesNothing) {
  make("abc");
  t.run_until_parked();
  const uint64_t revision = state().revision;
  set("abc");
  EXPECT_EQ(state().revision, revision);
}

TEST_F(TextViewStateTest, GrowingMarkdownAppendsAndEverythingElseReplaces) {
  struct Case {
    const char* name;
    bool html;
    const char* from;
    const char* to;
    bool append;
  };
  const Case cases[] = {
      {"markdown grows", false, "a", "ab", true},
      {"markdown edited", false, "abc", "abd", false},
      {"markdown shrinks", false, "abc", "ab", false},
      {"html grows", true, "<p>a</p>", "<p>a</p><p>b</p>", false},
      {"from empty", false, "", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.from, c.html);
    t.run_until_parked();
    const uint64_t generation = state().generation;
    const uint64_t reset = state().reset_revision;
    set(c.to);
    EXPECT_EQ(state().text, c.to);
    EXPECT_EQ(state().generation == generation, c.append);
    EXPECT_EQ(state().reset_revision == reset, c.append);
    t.run_until_parked();
    EXPECT_EQ(source(), c.to);
  }
}

TEST_F(TextViewStateTest, GrowthAfterAFailedParseReplaces) {
  make("ok");
  set("ok\xff");  // an append, parsed in the background
  t.run_until_parked();
  ASSERT_TRUE(state().parse_error);
  EXPECT_EQ(source(), "ok");  // the last document stays
  const uint64_t generation = state().generation;
  set("ok\xff more");
  EXPECT_EQ(state().generation, generation + 1);
  set("fine");
  EXPECT_FALSE(state().parse_error);
  EXPECT_EQ(source(), "fine");
}

// ---- where parsing happens

TEST_F(TextViewStateTest, SmallReplacementShowsAtOnceAndItsBackgroundResultIsDropped) {
  make("");
  t.run_until_parked();
  applied.clear();
  const std::string small(kInlineParseLimit, 'a');
  set(small);
  EXPECT_EQ(source(), small);  // same frame
  ASSERT_EQ(applied.size(), 1u);
  t.run_until_parked();
  EXPECT_EQ(applied.size(), 1u);  // the parser's copy was stale

  const std::string large(kInlineParseLimit + 1, 'b');
  set(large);
  EXPECT_EQ(source(), small);
  t.run_until_parked();
  EXPECT_EQ(source(), large);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_FALSE(applied.back().incremental);
}

TEST_F(TextViewStateTest, AppendsDuringALargeParseMergeAtMost64ABatch) {
  make("x");
  t.run_until_parked();
  applied.clear();
  std::string text(kInlineParseLimit + 100, 'a');
  set(text);
  const uint64_t first = state().revision;
  for (int i = 0; i < 100; ++i) {
    text += 'b';
    set(text);
  }
  t.run_until_parked();
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].revision, first + 63);  // the replacement and 63 appends
  EXPECT_FALSE(applied[0].incremental);
  EXPECT_EQ(applied[1].revision, first + 100);
  EXPECT_TRUE(applied[1].incremental);
  EXPECT_EQ(source(), text);
}

TEST_F(TextViewStateTest, AReplacementDiscardsQueuedAppends) {
  make("start");
  t.run_until_parked();
  applied.clear();
  set("start more");
  set("start more and more");
  set("other");  // small: shown at once
  EXPECT_EQ(source(), "other");
  t.run_until_parked();
  EXPECT_EQ(source(), "other");
  EXPECT_EQ(applied.size(), 1u);  // only the inline parse
}

TEST_F(TextViewStateTest, ResultsOlderThanTheShownOnesAreDropped) {
  make("one");
  t.run_until_parked();
  set(std::string(kInlineParseLimit + 1, 'z'));  // revision r, in the background
  const uint64_t r = state().revision;
  set("two");  // r + 1, inline: resets
  auto fake = [](uint64_t revision, bool reset, bool incremental, bool parsed_inline) {
    ParsedUpdate u;
    NodeContext cx;
    u.result = state::ParsedContent{*format::markdown::parse("stale", cx), {}, 5};
    u.revision = revision;
    u.reset = reset;
    u.incremental = incremental;
    u.parsed_inline = parsed_inline;
    return u;
  };
  struct Case {
    const char* name;
    ParsedUpdate update;
  };
  Case cases[] = {
      {"older than the last replacement, arriving last", fake(r, true, false, false)},
      {"not newer than the shown one", fake(r + 1, true, false, false)},
      {"parsed inline already", fake(r + 2, true, false, true)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    with([&](TextViewState& s, Context<TextViewState>& cx) { s.apply_parsed_update(std::move(c.update), cx); });
    EXPECT_EQ(source(), "two");
  }
  t.run_until_parked();
  EXPECT_EQ(source(), "two");
}

// ---- appends

TEST_F(TextViewStateTest, AnAppendReparsesTheLastBlockAndTheTail) {
  make("# Title\n\nfirst para\n\nlast");
  t.run_until_parked();
  applied.clear();
  set("# Title\n\nfirst para\n\nlast grows");
  t.run_until_parked();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_TRUE(applied[0].incremental);
  EXPECT_EQ(applied[0].parsed_bytes, std::string("last grows").size());
  EXPECT_EQ(applied[0].blocks, 3u);  // the paragraph continued is one
  EXPECT_EQ(dump(), whole_dump("# Title\n\nfirst para\n\nlast grows"));

  // The next append keeps the blocks before the last one themselves, and the source's bytes.
  const ParsedDocument before = state().document();
  set("# Title\n\nfirst para\n\nlast grows on");
  t.run_until_parked();
  EXPECT_EQ(source(), "# Title\n\nfirst para\n\nlast grows on");
  EXPECT_EQ(state().document().blocks->shared_prefix(*before.blocks), 2u);
  EXPECT_EQ(state().document().source.data(), before.source.data());
  EXPECT_EQ(before.source, "# Title\n\nfirst para\n\nlast grows");
}

TEST_F(TextViewStateTest, AppendsStartAtTheLineOfTheLastBlock) {
  // An indented code block's range starts after its indent, a fence indented by two spaces keeps
  // them out of its code: both need their whole first line again.
  const char* cases[][2] = {
      {"para\n\n    code", "\n    more"},
      {"para\n\n  ```\n  x", "\n  y\n  ```\n"},
      {"- a\n- b", "\n  - c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    make(c[0]);
    t.run_until_parked();
    const std::string whole = std::string(c[0]) + c[1];
    set(whole);
    t.run_until_parked();
    EXPECT_EQ(dump(), whole_dump(whole));
  }
}

TEST_F(TextViewStateTest, DefinitionsCarryAcrossAppendsAndReplacementsKeepOnlyTheirOwn) {
  make("[a]: /first\n\nintro");
  t.run_until_parked();
  // A reference in a later append to a definition of an earlier block is a link reference.
  set("[a]: /first\n\nintro\n\nsee [a]");
  t.run_until_parked();
  EXPECT_EQ(dump(), whole_dump("[a]: /first\n\nintro\n\nsee [a]"));
  // A definition that arrives in a later append joins the known ones.
  set("[a]: /first\n\nintro\n\nsee [a]\n\n[b]: /second\n");
  t.run_until_parked();
  const auto& defs = state().content.context.link_definitions;
  ASSERT_TRUE(defs.contains(zoda::SharedString("a")));
  ASSERT_TRUE(defs.contains(zoda::SharedString("b")));
  EXPECT_EQ(defs.at(zoda::SharedString("b")).url.str(), "/second");
  // After a replacement only the new text's definitions remain.
  set("[c]: /third\n\nnew");
  t.run_until_parked();
  EXPECT_EQ(state().content.context.link_definitions.size(), 1u);
  EXPECT_TRUE(state().content.context.link_definitions.contains(zoda::SharedString("c")));
}

TEST_F(TextViewStateTest, AFootnoteOfAnEarlierBlockIsKnownToTheTail) {
  const std::string text = "[^n]: the note\n\nbody";
  make(text);
  t.run_until_parked();
  set(text + " with a reference[^n]");
  t.run_until_parked();
  EXPECT_EQ(dump(), whole_dump(text + " with a reference[^n]"));
}

TEST_F(TextViewStateTest, AFailureKeepsTheDocumentAndTheNextValidTextRestoresIt) {
  make(std::string(kInlineParseLimit + 10, 'a'));
  t.run_until_parked();
  const std::string shown = source();
  set(std::string(kInlineParseLimit + 10, 'a') + "\xff\xfe");  // an append that cannot parse
  t.run_until_parked();
  ASSERT_TRUE(state().parse_error);
  EXPECT_EQ(source(), shown);
  set("valid");
  EXPECT_FALSE(state().parse_error);
  EXPECT_EQ(source(), "valid");
}

TEST_F(TextViewStateTest, ACharacterCutByAChunkIsCompletedByTheNextOne) {
  const std::string text = std::string(kInlineParseLimit + 10, 'a') + " \xE6\xBC\xA2 end";
  make(text.substr(0, kInlineParseLimit + 12));  // ends inside the character
  t.run_until_parked();
  set(text.substr(0, kInlineParseLimit + 12));
  set(text);  // an append, queued before the failure is applied
  t.run_until_parked();
  set(text);
  t.run_until_parked();
  EXPECT_EQ(source(), text);
  EXPECT_EQ(dump(), whole_dump(text));
}

// ---- the block list and the selection

TEST_F(TextViewStateTest, AnIncrementalResultSplicesTheBlockList) {
  make("one\n\ntwo\n\nthree");
  t.run_until_parked();
  with([](TextViewState& s, Context<TextViewState>&) {
    s.list_state.reset(3);
    s.list_state.inner()->borrow_mut()->items.measure_all([](size_t) { return zoda::Size<zoda::Pixels>{zoda::px(10), zoda::px(20)}; });
  });
  set("one\n\ntwo\n\nthree more\n\nfour\n\nfive");
  t.run_until_parked();
  auto inner = state().list_state.inner()->borrow();
  ASSERT_EQ(inner->items.size(), 5u);
  EXPECT_TRUE(inner->items[0].is_measured());
  EXPECT_TRUE(inner->items[1].is_measured());
  EXPECT_FALSE(inner->items[2].is_measured());  // the last block changed
  EXPECT_EQ(inner->items[3].kind, zoda::element::list_element::ListItem::Kind::Unmeasured);
  EXPECT_EQ(inner->items[4].kind, zoda::element::list_element::ListItem::Kind::Unmeasured);
}

TEST_F(TextViewStateTest, AppendsKeepTheSelectionAndReplacementsClearItUnlessADragIsActive) {
  make("text");
  t.run_until_parked();
  with([](TextViewState& s, Context<TextViewState>& cx) { s.select_all(cx); });
  set(std::string("text") + std::string(kInlineParseLimit, 'x'));
  t.run_until_parked();
  EXPECT_TRUE(state().all_selected);

  with([](TextViewState& s, Context<TextViewState>& cx) {
    s.select_all(cx);
    s.selection_active = true;
  });
  set("replaced");
  EXPECT_TRUE(state().all_selected);
  with([](TextViewState& s, Context<TextViewState>&) { s.selection_active = false; });
  set("other text");
  EXPECT_FALSE(state().all_selected);
}

TEST_F(TextViewStateTest, ReleasingTheViewEndsBothTasks) {
  make(std::string(kInlineParseLimit + 1, 'a'));
  subscription.reset();
  view.reset();
  t.run_until_parked();
  EXPECT_EQ(t.dispatcher().pending_timers(), 0u);
}

// ---- streaming equals one parse

TEST_F(TextViewStateTest, StreamedDocumentsEqualOneParseForEveryChunkSize) {
  for (std::string_view doc : rich_text_test::kStreamingDocuments) {
    const std::string expected = whole_dump(doc);
    for (size_t chunk = 1; chunk <= 64; ++chunk) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << " of " << doc);
      make("");
      for (size_t end = chunk;; end += chunk) {
        set(doc.substr(0, std::min(end, doc.size())));
        // Results applied now and then: bursts of appends are merged too.
        if ((end / chunk) % 3 == 0) t.run_until_parked();
        if (end >= doc.size()) break;
      }
      t.run_until_parked();
      if (state().parse_error) set(doc);  // a replacement once the error is shown
      t.run_until_parked();
      ASSERT_EQ(dump(), expected);
    }
  }
}

// More appends than one parse takes after a replacement whose bytes turned invalid with them:
// the appends that come after are not shown on the document before the replacement.
TEST_F(TextViewStateTest, AppendsAfterAFailedReplacementShowTheError) {
  make("");
  std::string text = "+-";
  set(text);
  for (size_t i = 0; i < 2 * state::kMaxMergedUpdates; ++i) {
    text += i == 4 ? "\xc1" : "ab";
    set(text);
  }
  t.run_until_parked();
  EXPECT_TRUE(state().parse_error);
  text.erase(text.find('\xc1'), 1);
  set(text);
  t.run_until_parked();
  EXPECT_FALSE(state().parse_error);
  EXPECT_EQ(dump(), whole_dump(text));
}

TEST(RichTextStreaming, AReferenceBeforeItsDefinitionsBlockStaysText) {
  // The one difference to a parse of the whole: the earlier block is not parsed again.
  NodeContext cx;
  state::ParsedContent base =
      *state::parse_content(false, {}, UpdateOptions{"see [x]\n\nmiddle\n\n", {}, 1, false, false});
  base = *state::parse_content(false, base, UpdateOptions{"[x]: /u\n", {}, 2, true, std::nullopt});
  const std::string streamed = rich_text_test::dump_document(base.document);
  EXPECT_NE(streamed.find("\"see [x]\""), std::string::npos) << streamed;
  EXPECT_EQ(whole_dump("see [x]\n\nmiddle\n\n[x]: /u\n").find("\"see [x]\""), std::string::npos);
}

TEST(RichTextStreaming, MergingKeepsTheFirstUpdatesKind) {
  struct Case {
    const char* name;
    UpdateOptions first;
    UpdateOptions next;
    std::string text;
    bool append;
    std::optional<bool> large;
  };
  const Case cases[] = {
      {"append after append", {"a", {}, 1, true, std::nullopt}, {"b", {}, 2, true, std::nullopt}, "ab", true,
       std::nullopt},
      {"append after a small replacement", {"a", {}, 1, false, false}, {"b", {}, 2, true, std::nullopt}, "ab", false,
       std::nullopt},
      {"append after a large replacement", {"a", {}, 1, false, true}, {"b", {}, 2, true, std::nullopt}, "ab", false,
       true},
      {"replacement after appends", {"a", {}, 1, true, std::nullopt}, {"z", {}, 2, false, false}, "z", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateOptions merged = c.first;
    update_future::merge_update(merged, c.next);
    EXPECT_EQ(merged.text, c.text);
    EXPECT_EQ(merged.revision, 2u);
    EXPECT_EQ(merged.append, c.append);
    EXPECT_EQ(merged.large, c.large);
  }
}

}  // namespace
