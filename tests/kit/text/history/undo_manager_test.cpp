// The undo history against a small document that edits the way the replacement pipeline does:
// edits given in ascending order are applied from the last range to the first, several at once
// inside one transaction, and undo and redo replay the changes they hand back.
#include "kit/base/input/base/undo_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using dedo_rive::input::Change;
using dedo_rive::input::EditKind;
using dedo_rive::input::Replay;
using dedo_rive::input::SelectionsSnapshot;
using dedo_rive::input::UndoManager;

// Replaces the bytes [start, end) with text. With start == end it is an insertion, and with an
// empty text a deletion. Offsets count in the text as it was before any edit of the same batch.
struct Edit {
  size_t start;
  size_t end;
  std::string text;
};

// Keeps a text and its history in step. While recording is on, each change to the text must be
// recorded as it is made, or a later replay would land on the wrong offsets.
struct HistoryDoc {
  std::string text;
  UndoManager history;

  // Expects ascending ranges that do not overlap. Several edits are wrapped in one transaction so
  // that they undo together; a single edit is recorded bare, which lets the history merge it with
  // the step before.
  void apply(const std::vector<Edit>& edits, EditKind kind) {
    const bool many = edits.size() > 1;
    if (many) history.begin_transaction_with(kind);
    // Going from the last edit to the first keeps the remaining offsets valid: with insertions at
    // 0 and 5, doing 0 first would shift the second place to 6. The decrement inside the condition
    // ends the unsigned loop at 0 and skips an empty list.
    for (size_t i = edits.size(); i-- > 0;) {
      const Edit& e = edits[i];
      // The old text has to be read before the replacement below overwrites it. Replacing {0, 1}
      // with two bytes records the old range {0, 1} and the new range {0, 2}.
      Change change({e.start, e.end}, text.substr(e.start, e.end - e.start), {e.start, e.start + e.text.size()},
                    e.text);
      text.replace(e.start, e.end - e.start, e.text);
      (void)history.record_transaction(std::move(change), kind);
    }
    if (many) history.commit_transaction();
  }
  // Typing `s` at one caret.
  void type(size_t at, std::string s) {
    // Text with a line break is recorded as NoMerge, so Enter becomes a step of its own. The kind
    // is worked out before s is moved from.
    EditKind kind = s.find_first_of("\r\n") == std::string::npos ? EditKind::Typing : EditKind::NoMerge;
    apply({{at, at, std::move(s)}}, kind);
  }
  // The caret must be above 0, since caret - 1 would wrap around. The caret then stands at caret -
  // 1.
  void backspace(size_t caret) { apply({{caret - 1, caret, ""}}, EditKind::BackwardDelete); }
  // The caret stays where it is, so repeated deletions are made at the same offset. There must be
  // a byte after it.
  void forward_delete(size_t caret) { apply({{caret, caret + 1, ""}}, EditKind::ForwardDelete); }

  // Walks the changes front to back in both directions, so the history has to hand them over in
  // the order in which they can be applied.
  static void replay(std::string& text, const Replay& replay, bool undo) {
    for (const Change& c : replay.changes) {
      if (undo) {
        // The new range is what the text holds now: for "abc" typed into "xy", {1, 4} is replaced
        // by nothing and "xy" is back.
        text.replace(c.new_range.start, c.new_range.size(), c.old_text);
      } else {
        text.replace(c.old_range.start, c.old_range.size(), c.new_text);
      }
    }
  }
  // Returns false and leaves the text alone when the history has nothing to hand back; the loops
  // that undo everything stop on that.
  bool undo() {
    std::optional<Replay> r = history.undo();
    if (r) replay(text, *r, true);
    return r.has_value();
  }
  bool redo() {
    std::optional<Replay> r = history.redo();
    if (r) replay(text, *r, false);
    return r.has_value();
  }
};

// The history never looks inside a selection snapshot; tests tell snapshots apart by identity.
SelectionsSnapshot snapshot() {
  auto owner = std::make_shared<int>(0);
  // The aliasing constructor shares ownership of the int while exposing its address as a vector
  // pointer. There is no vector behind it, so the result may only be compared and never
  // dereferenced. Holding a snapshot keeps its address from being reused by a later one.
  return SelectionsSnapshot(owner, reinterpret_cast<const std::vector<dedo_rive::input::Selection>*>(owner.get()));
}

TEST(UndoManagerTest, TypingAtOneCaretGrowsOneChangeAndUndoesAtOnce) {
  HistoryDoc doc;
  doc.text = "xy";
  SelectionsSnapshot before_a = snapshot();
  doc.type(1, "a");
  doc.history.record_selections(before_a, snapshot());
  doc.type(2, "b");
  doc.history.record_selections(snapshot(), snapshot());
  doc.type(3, "c");
  SelectionsSnapshot after_c = snapshot();
  doc.history.record_selections(snapshot(), after_c);

  ASSERT_EQ(doc.history.undo_stack().size(), 1u);
  const auto& step = doc.history.undo_stack()[0];
  ASSERT_EQ(step.changes.size(), 1u);
  EXPECT_EQ(step.changes[0].new_text, "abc");
  EXPECT_EQ(step.changes[0].new_range, (zoda::IndexRange{1, 4}));
  // total_changes counts the three recorded keystrokes, although they were merged into a single
  // change.
  EXPECT_EQ(step.total_changes, 3u);
  EXPECT_EQ(step.selections_before.get(), before_a.get());  // the earliest wins
  EXPECT_EQ(step.selections_after.get(), after_c.get());   // the latest wins

  std::optional<Replay> r = doc.history.undo();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->selections.get(), before_a.get());
  HistoryDoc::replay(doc.text, *r, true);
  EXPECT_EQ(doc.text, "xy");
  // The undo above was taken straight from the history, which has already made the step available
  // for redo.
  EXPECT_TRUE(doc.redo());
  EXPECT_EQ(doc.text, "xabcy");
}

// How many undo steps a sequence of keystrokes leaves.
TEST(UndoManagerTest, CoalescingByKind) {
  struct Case {
    const char* name;
    const char* text;
    void (*run)(HistoryDoc&);
    size_t steps;
  };
  const Case cases[] = {
      {"ab, Enter, cd", "",
       [](HistoryDoc& d) {
         // The line break merges with neither side, which leaves "ab", the break and "cd".
         d.type(0, "a"), d.type(1, "b"), d.type(2, "\n"), d.type(3, "c"), d.type(4, "d");
       },
       3},
      {"three Backspaces", "hello",
       [](HistoryDoc& d) {
         // The ranges {4, 5}, {3, 4} and {2, 3} touch one another, so the deletions join into one
         // step.
         d.backspace(5), d.backspace(4), d.backspace(3);
       },
       1},
      {"Backspace then Delete", "hello",
       [](HistoryDoc& d) {
         // Backspace at 3 leaves the caret at 2, exactly where Delete is pressed. Only the
         // differing kinds keep the two apart.
         d.backspace(3), d.forward_delete(2);
       },
       2},
      {"three Deletes at one place", "hello",
       [](HistoryDoc& d) {
         d.forward_delete(1), d.forward_delete(1), d.forward_delete(1);
       },
       1},
      {"caret moved between keystrokes", "",
       [](HistoryDoc& d) {
         d.type(0, "a");
         // Both letters are adjacent typing and would merge; this call alone separates them.
         d.history.break_transaction_coalescing();
         d.type(1, "b");
       },
       2},
      {"typing somewhere else", "0123456789",
       [](HistoryDoc& d) {
         // The first letter ends at 3 and the second goes in at 8, so they do not touch.
         d.type(2, "a"), d.type(8, "b");
       },
       2},
      {"a character replaced in place before the caret joins the typing", "",
       [](HistoryDoc& d) {
         d.type(0, "e");
         // One byte is replaced by two, so the next letter goes in at 2, right at the end of the
         // replacement, and still joins.
         d.apply({{0, 1, "\xC3\xA9"}}, EditKind::Typing);
         d.type(2, "t");
       },
       1},
      {"replacing a selection with the same text, then typing", "",
       [](HistoryDoc& d) {
         d.type(0, "ab");
         // The replacement changes nothing and leaves no step, yet it sets break_coalescing. The
         // count is therefore 2, "ab" and "c", rather than 1 or 3.
         d.apply({{0, 2, "ab"}}, EditKind::NoMerge);
         EXPECT_TRUE(d.history.break_coalescing);
         d.type(2, "c");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryDoc doc;
    doc.text = c.text;
    const std::string start = doc.text;
    c.run(doc);
    const std::string end = doc.text;
    EXPECT_EQ(doc.history.undo_stack().size(), c.steps);
    // Undoing to the end must give the start text and move every step to the redo stack; redoing
    // them all must then give the end text.
    while (doc.undo()) {
    }
    EXPECT_EQ(doc.text, start);
    EXPECT_EQ(doc.history.redo_stack().size(), c.steps);
    while (doc.redo()) {
    }
    EXPECT_EQ(doc.text, end);
  }
}

TEST(UndoManagerTest, TypingAtSeveralCaretsMergesPerKeystrokeUntilTheCaretCountChanges) {
  HistoryDoc doc;
  doc.text = "....|....|....";
  std::vector<size_t> carets = {0, 5, 10};
  auto type_at_carets = [&](const std::string& s) {
    std::vector<Edit> edits;
    for (size_t& c : carets) edits.push_back({c, c, s});
    doc.apply(edits, EditKind::Typing);
    // Each caret moves by its own insertion and by those before it: after one letter, {0, 5, 10}
    // becomes {1, 7, 13}.
    for (size_t i = 0; i < carets.size(); ++i) carets[i] += (i + 1) * s.size();
  };
  type_at_carets("a");
  type_at_carets("b");
  type_at_carets("c");
  ASSERT_EQ(doc.history.undo_stack().size(), 1u);
  // Three keystrokes at three carets each.
  EXPECT_EQ(doc.history.undo_stack()[0].total_changes, 9u);
  EXPECT_EQ(doc.text, "abc....|abc....|abc....");

  carets = {3, 10, 17, 22};  // a fourth caret was added
  type_at_carets("d");
  EXPECT_EQ(doc.history.undo_stack().size(), 2u);

  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.text, "....|....|....");
}

TEST(UndoManagerTest, StepAndChangeLimits) {
  HistoryDoc doc;
  // Every keystroke here continues the last, so only the limit on changes can end the step.
  for (size_t i = 0; i < UndoManager::kMaxChangesPerStep; ++i) doc.type(i, "x");
  ASSERT_EQ(doc.history.undo_stack().size(), 1u);
  EXPECT_EQ(doc.history.undo_stack()[0].total_changes, 1000u);
  doc.type(1000, "y");  // the 1001st keystroke
  EXPECT_EQ(doc.history.undo_stack().size(), 2u);

  UndoManager history;
  // Runs one past the limit, so exactly one step must go. NoMerge keeps the adjacent insertions
  // from joining.
  for (size_t i = 0; i <= UndoManager::kMaxSteps; ++i) {
    (void)history.record_transaction(Change({i, i}, "", {i, i + 1}, std::to_string(i % 10)), EditKind::NoMerge);
  }
  ASSERT_EQ(history.undo_stack().size(), 1000u);
  EXPECT_EQ(history.undo_stack().front().changes[0].old_range.start, 1u);  // the oldest went
}

TEST(UndoManagerTest, TransactionsNestAndDropStepsWithoutEffect) {
  HistoryDoc doc;
  doc.text = "abc";
  doc.history.begin_transaction();
  doc.type(3, "d");
  doc.history.begin_transaction();
  // Removes the "d" just typed at 3, so the outer transaction has no effect in total. The inner
  // commit only lowers the depth; the outer one decides whether a step is pushed.
  doc.backspace(4);
  doc.history.commit_transaction();
  EXPECT_EQ(doc.history.depth(), 1u);
  EXPECT_TRUE(doc.history.undo_stack().empty());
  doc.history.commit_transaction();
  EXPECT_TRUE(doc.history.undo_stack().empty()) << "typing d and deleting it again leaves no step";
  EXPECT_EQ(doc.history.depth(), 0u);
  doc.history.commit_transaction();  // nothing open: nothing happens
  EXPECT_EQ(doc.history.depth(), 0u);

  doc.history.begin_transaction();
  doc.history.record_selections(snapshot(), snapshot());
  doc.history.commit_transaction();
  EXPECT_TRUE(doc.history.undo_stack().empty()) << "a step without changes is dropped";

  doc.history.begin_transaction();
  doc.type(3, "x");
  doc.type(4, "y");
  doc.history.commit_transaction();
  ASSERT_EQ(doc.history.undo_stack().size(), 1u);
  // Inside an open transaction the two adjacent letters stay separate changes, unlike typing
  // outside one.
  EXPECT_EQ(doc.history.undo_stack()[0].changes.size(), 2u);
  EXPECT_TRUE(doc.history.break_coalescing) << "a pushed no-merge step stops the next merge";
}

TEST(UndoManagerTest, UndoClosesAnOpenCompositionFirst) {
  HistoryDoc doc;
  doc.history.begin_transaction();  // a composition starts
  doc.type(0, "k");
  doc.apply({{0, 1, "ka"}}, EditKind::NoMerge);
  EXPECT_TRUE(doc.history.undo_stack().empty());
  // The open transaction is committed as one step and then undone, so both the "k" and its
  // replacement by "ka" go at once.
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.text, "");
  EXPECT_EQ(doc.history.depth(), 0u);
  EXPECT_FALSE(doc.history.pending());
  EXPECT_EQ(doc.history.redo_stack().size(), 1u);
}

TEST(UndoManagerTest, RedoAfterANewEditDoesNothing) {
  HistoryDoc doc;
  doc.type(0, "a");
  // Without this break "a" and "b" would be one step, and the undo below would remove both.
  doc.history.break_transaction_coalescing();
  doc.type(1, "b");
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(doc.history.can_redo());
  // A new edit discards what was undone, so "b" can no longer come back over "c".
  doc.type(1, "c");
  EXPECT_FALSE(doc.redo());
  EXPECT_EQ(doc.text, "ac");
  // A redo that finds nothing must not set the flag that stops merging.
  EXPECT_FALSE(doc.history.break_coalescing);
}

TEST(UndoManagerTest, IgnoringRecordsNothingAndKeepsTheOpenStep) {
  HistoryDoc doc;
  doc.history.begin_transaction();
  doc.history.begin_transaction();
  doc.type(0, "a");
  // Turning recording off closes both nested levels and pushes what they hold, so the "a" stays
  // undoable.
  doc.history.set_ignoring(true);
  EXPECT_EQ(doc.history.depth(), 0u);
  ASSERT_EQ(doc.history.undo_stack().size(), 1u);
  // The document still changes, but neither this edit nor the selections after it reach the
  // history, so the pushed step keeps no selections_after.
  doc.type(1, "b");
  doc.history.record_selections(snapshot(), snapshot());
  EXPECT_EQ(doc.history.undo_stack().size(), 1u);
  EXPECT_FALSE(doc.history.undo_stack()[0].selections_after);
  doc.history.set_ignoring(false);

  doc.history.next_edit_kind = EditKind::BackwardDelete;
  // Taking the kind also resets it, so it applies to one edit only.
  EXPECT_EQ(doc.history.take_next_edit_kind(), EditKind::BackwardDelete);
  EXPECT_EQ(doc.history.next_edit_kind, EditKind::Unspecified);
  // Set once more so that clear() has a kind to reset.
  doc.history.next_edit_kind = EditKind::Typing;
  doc.history.clear();
  EXPECT_TRUE(doc.history.undo_stack().empty());
  EXPECT_EQ(doc.history.next_edit_kind, EditKind::Unspecified);
  EXPECT_EQ(doc.history.text_bytes(), 0u);
  EXPECT_FALSE(doc.undo());
}

TEST(UndoManagerTest, TextHeldIsCappedByDroppingTheOldestSteps) {
  const std::string mib(size_t{1} << 20, 'p');
  UndoManager history;
  for (size_t i = 0; i < 80; ++i) {
    size_t at = i * mib.size();
    (void)history.record_transaction(Change({at, at}, "", {at, at + mib.size()}, mib), EditKind::NoMerge);
  }
  EXPECT_LE(history.text_bytes(), UndoManager::kMaxTextBytes);
  // Of the 80 steps of 1 MiB each, the 16 oldest are dropped, so the first one left starts at 16
  // MiB.
  EXPECT_EQ(history.undo_stack().size(), 64u);
  EXPECT_EQ(history.undo_stack().front().changes[0].old_range.start, 16 * mib.size());

  // Undone steps still count; a new edit drops them with the redo stack.
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(history.text_bytes(), 64 * mib.size());
  (void)history.record_transaction(Change({0, 0}, "", {0, 1}, "q"), EditKind::NoMerge);
  // The undone 1 MiB step goes with the redo stack and one byte is added: 64 MiB - 1 MiB + 1 byte.
  EXPECT_EQ(history.text_bytes(), 63 * mib.size() + 1);

  // One step larger than the cap stays: the last edit can always be undone.
  const std::string huge(UndoManager::kMaxTextBytes + 1, 'h');
  (void)history.record_transaction(Change({0, 0}, "", {0, huge.size()}, huge), EditKind::NoMerge);
  // All the older steps are dropped to make room, but the newest stays even though it exceeds the
  // cap alone.
  ASSERT_EQ(history.undo_stack().size(), 1u);
  EXPECT_EQ(history.text_bytes(), huge.size());
}

// Random typing, deletions and replacements at one or several carets, with caret moves, undo
// and redo in between: undoing everything gives the start back and redoing everything the end.
TEST(UndoManagerTest, UndoingEverythingRestoresTheStart) {
  // Fixed seeds make every run repeatable, and the trace names the seed that failed.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    HistoryDoc doc;
    doc.text = "the quick brown fox\njumps over";
    const std::string start = doc.text;
    std::vector<size_t> carets = {3};
    // Places one to three carets anywhere, the end of the text included. Sorting and removing
    // duplicates gives the ascending order that apply() needs, and the break stands for the caret
    // move, which must end merging.
    auto reposition = [&] {
      carets.clear();
      size_t n = 1 + pick(3);
      for (size_t i = 0; i < n; ++i) carets.push_back(pick(doc.text.size() + 1));
      std::sort(carets.begin(), carets.end());
      carets.erase(std::unique(carets.begin(), carets.end()), carets.end());
      doc.history.break_transaction_coalescing();
    };
    for (int step = 0; step < 200; ++step) {
      switch (pick(8)) {
        case 0: reposition(); break;
        case 1:
          doc.undo();
          // Undo and redo change the text under the carets, so the old positions mean nothing
          // afterwards.
          reposition();
          break;
        case 2:
          doc.redo();
          reposition();
          break;
        case 3: {  // Backspace at every caret not at 0
          // The carets are in ascending order, so checking the first is enough to keep c - 1 from
          // wrapping.
          if (carets.front() == 0) break;
          std::vector<Edit> edits;
          for (size_t c : carets) edits.push_back({c - 1, c, ""});
          bool overlap = false;
          // Carets can meet after a deletion: Backspace at 3 and 4 leaves both at 2. A further
          // Backspace would then delete {1, 2} twice, so the round is skipped.
          for (size_t i = 1; i < edits.size(); ++i) overlap = overlap || edits[i].start < edits[i - 1].end;
          if (overlap) break;
          doc.apply(edits, EditKind::BackwardDelete);
          // Each caret loses its own byte and one for each caret before it: {3, 8} becomes {2, 6}.
          for (size_t i = 0; i < carets.size(); ++i) carets[i] -= i + 1;
          break;
        }
        case 4: {  // a replacement of a short range at the first caret
          size_t c = carets.front();
          // Covers up to three bytes, cut at the end of the text. The range and the inserted text
          // may both be empty, which tries an edit without effect.
          size_t end = std::min(doc.text.size(), c + pick(4));
          doc.apply({{c, end, std::string(pick(3), 'r')}}, EditKind::NoMerge);
          carets = {c};
          break;
        }
        // Takes three of the eight draws, so typing is the most frequent action and merging gets
        // exercised.
        default: {  // typing
          std::string s(1, "ab \nz"[pick(5)]);
          std::vector<Edit> edits;
          for (size_t c : carets) edits.push_back({c, c, s});
          // Follows the same line break rule as type(), which handles one caret only.
          doc.apply(edits, s == "\n" ? EditKind::NoMerge : EditKind::Typing);
          for (size_t i = 0; i < carets.size(); ++i) carets[i] += (i + 1) * s.size();
          break;
        }
      }
      for (size_t& c : carets) c = std::min(c, doc.text.size());
    }
    // The walk may stop with steps still undone. Redoing them first makes `end` the furthest
    // state, which the last redo loop below must reach again.
    while (doc.redo()) {
    }
    const std::string end = doc.text;
    // At most 200 steps are recorded, well below the step limit, so none has been dropped and undo
    // can reach the start.
    while (doc.undo()) {
    }
    EXPECT_EQ(doc.text, start);
    while (doc.redo()) {
    }
    EXPECT_EQ(doc.text, end);
  }
}

}  // namespace
