/*
 * Tests a journal of foreground activity at its three levels. A writer turns turns, task runs,
 * frames, visibility changes and power changes into entries; a publisher numbers them and stores
 * them in a ring of slots, parking them in a backlog while a reader holds a slot; readers copy
 * entries out by sequence number. The fixture tests drive the writer with made-up instants and a
 * fake suspended time, then read the ring back to count what was journaled. Later tests use the
 * publisher and ring directly, race a reader against the writer, and install the writer of the
 * current thread.
 */
#include "zoda/profiler/journal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace zoda::profiler::journal;
using zoda::Duration;
using zoda::Instant;
using zoda::profiler::FrameTiming;
using zoda::profiler::PresentTiming;
using zoda::profiler::TaskTiming;

// The suspended time the writers under test read.
std::optional<Duration> g_fake_suspended_time = Duration{};
// Passed to each writer by address, so a test changes what the writer reads by assigning the
// global.
std::optional<Duration> fake_suspended_time() { return g_fake_suspended_time; }

// Takes fractions, so a test can sit just beside a limit: 10.5 ms becomes 10,500,000 ns.
Instant at_ms(double ms) { return Instant{static_cast<int64_t>(ms * 1e6)}; }
Instant at_us(int64_t us) { return Instant{us * 1000}; }
constexpr WindowId JOURNAL_WINDOW{1, 1};

// Builds a fresh ring and writer for each test and resets the global fake reading on both sides,
// so a value set by one test does not leak into the next.
class JournalFixture : public testing::Test {
 protected:
  JournalFixture() {
    g_fake_suspended_time = Duration{};
    // The arguments are the number of slots and the number of entries the backlog may hold. The
    // ring is shared for reading, while the publisher moves into the writer.
    auto [ring, publisher] = ForegroundJournal::create(1024, 64);
    journal = ring;
    writer.emplace(runnables, std::move(publisher), &fake_suspended_time);
  }
  ~JournalFixture() override { g_fake_suspended_time = Duration{}; }

  std::vector<JournalEntry> entries() {
    std::vector<JournalEntry> out;
    // Sequence numbers below published may still read as empty when an entry was dropped or
    // overwritten, so those are skipped. The counts are complete only while a test writes fewer
    // entries than the ring has slots.
    uint64_t end = journal->published.load();
    for (uint64_t seq = 0; seq < end; ++seq) {
      if (auto entry = journal->read(seq)) out.push_back(*entry);
    }
    return out;
  }
  template <class T>
  size_t count_of() {
    size_t n = 0;
    // Looks at the outer variant only: a fold of short runs or a draw is counted as Timing, not
    // under its own type.
    for (const JournalEntry& e : entries()) n += std::holds_alternative<T>(e);
    return n;
  }

  // Stands for the number of runnables still waiting; the writer shares it, so storing a value
  // here changes whether a turn's end can be idle.
  std::shared_ptr<std::atomic<uint64_t>> runnables = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<ForegroundJournal> journal;
  // Optional, so that a test with several cases can emplace a new writer on a new ring.
  std::optional<ForegroundJournalWriter> writer;
};

TEST_F(JournalFixture, SuspendedTimeGrowingByFiftyMillisecondsIsABoundary) {
  // The second case is 49.999 ms, one microsecond short of the limit.
  struct Case {
    Duration growth;
    bool boundary;
  } cases[] = {{Duration::milliseconds(50), true}, {Duration::nanoseconds(49'999'000), false}};
  for (const Case& c : cases) {
    JournalFixture::SetUp();
    g_fake_suspended_time = Duration{};
    // Each case gets its own ring, so the boundary count starts from zero.
    auto [ring, publisher] = ForegroundJournal::create(64, 64);
    journal = ring;
    writer.emplace(runnables, std::move(publisher), &fake_suspended_time);
    writer->begin_turn(at_ms(1));
    writer->end_turn(at_ms(2));
    // Marked before the suspended time grows, so that a boundary has a pending frame to forget.
    writer->record_frame_pending(JOURNAL_WINDOW, at_ms(3));
    g_fake_suspended_time = c.growth;
    // The growth is noticed when the next turn begins, and the boundary takes that turn's time, 10
    // ms.
    writer->begin_turn(at_ms(10));
    SCOPED_TRACE(c.growth.nanos);
    EXPECT_EQ(count_of<PowerBoundary>(), c.boundary ? 1u : 0u);
    EXPECT_EQ(writer->boundary().has_value(), c.boundary);
    // A boundary forgets pending frames and refuses samples from before it.
    EXPECT_EQ(writer->window(JOURNAL_WINDOW)->pending_since.has_value(), !c.boundary);
    // With the boundary at 10 ms, samples that start at 9 or exactly 10 are refused and one that
    // starts at 10.5 is accepted: the start must lie strictly after it.
    EXPECT_EQ(writer->sample_valid(at_ms(9), at_ms(11)), !c.boundary);
    EXPECT_EQ(writer->sample_valid(at_ms(10), at_ms(11)), !c.boundary);
    EXPECT_TRUE(writer->sample_valid(at_ms(10.5), at_ms(11)));
  }
}

TEST_F(JournalFixture, APendingFrameMarkLastsASecond) {
  struct Case {
    double second_mark_ms;
    bool recorded;
  } cases[] = {{500, false}, {999.999, false}, {1000, true}};
  for (const Case& c : cases) {
    auto [ring, publisher] = ForegroundJournal::create(64, 64);
    journal = ring;
    writer.emplace(runnables, std::move(publisher), &fake_suspended_time);
    writer->record_frame_pending(JOURNAL_WINDOW, at_ms(0));
    // While the first mark is younger than a second, a repeated mark adds no entry and keeps the
    // older time, so the age runs from the first request. At 1000 ms exactly the old mark has
    // expired and the new one replaces it.
    writer->record_frame_pending(JOURNAL_WINDOW, at_ms(c.second_mark_ms));
    SCOPED_TRACE(c.second_mark_ms);
    EXPECT_EQ(count_of<WindowEvent>(), c.recorded ? 2u : 1u);
    EXPECT_EQ(writer->window(JOURNAL_WINDOW)->pending_since, c.recorded ? at_ms(c.second_mark_ms) : at_ms(0));
  }
}

TEST_F(JournalFixture, HiddenWindowsMarkNothingAndTheirOlderSamplesFail) {
  writer->set_visibility(JOURNAL_WINDOW, true, at_ms(1));  // a new window that starts hidden
  writer->record_frame_pending(JOURNAL_WINDOW, at_ms(2));
  EXPECT_EQ(count_of<WindowEvent>(), 0u);
  // While a window is hidden its samples are refused, even when they start after it was hidden.
  EXPECT_FALSE(writer->window_sample_valid(JOURNAL_WINDOW, at_ms(3), at_ms(4)));
  writer->set_visibility(JOURNAL_WINDOW, false, at_ms(5));
  EXPECT_EQ(writer->window(JOURNAL_WINDOW)->visibility_changed_at, at_ms(5));
  // The window was shown at 5 ms, so a sample must start strictly after that: 4 and 5 fail, 5.5
  // passes.
  EXPECT_FALSE(writer->window_sample_valid(JOURNAL_WINDOW, at_ms(4), at_ms(6)));
  EXPECT_FALSE(writer->window_sample_valid(JOURNAL_WINDOW, at_ms(5), at_ms(6)));
  EXPECT_TRUE(writer->window_sample_valid(JOURNAL_WINDOW, at_ms(5.5), at_ms(6)));
  EXPECT_TRUE(writer->window_sample_valid(WindowId{9, 1}, at_ms(0), at_ms(6)));  // never mentioned
  // Hiding forgets the pending mark.
  writer->record_frame_pending(JOURNAL_WINDOW, at_ms(7));
  writer->set_visibility(JOURNAL_WINDOW, true, at_ms(8));
  EXPECT_FALSE(writer->window(JOURNAL_WINDOW)->pending_since);
}

TEST_F(JournalFixture, ShortTaskRunsFoldIntoOneEntryBeforeTheNextTiming) {
  // The pending frame keeps the turns below from ending idle. Without it the first short run would
  // be discarded at the end of its turn, as the next test shows.
  writer->record_frame_pending(JOURNAL_WINDOW, at_us(0));
  for (int i = 0; i < 3; ++i) {
    writer->begin_turn(at_us(100 * i + 10));
    // Ending a task also closes the turn that was begun for it, so no end_turn follows. The
    // arguments after the location are the scheduled, start and end times.
    writer->task_ended(TaskTiming{std::source_location::current(), at_us(100 * i), at_us(100 * i + 10),
                                  at_us(100 * i + 30)});
  }
  // Recording another timing first writes out the fold collected so far, so the entries stay in
  // time order.
  writer->record_timing(FrameTiming{{}, 1, JOURNAL_WINDOW, at_us(400), at_us(900)});
  std::vector<JournalEntry> all = entries();
  ASSERT_EQ(all.size(), 3u);  // the pending mark, the fold, the draw
  // Two variants are nested here: the entry holds a Timing, and the Timing holds the fold.
  const auto& folded = std::get<FoldedPolls>(std::get<Timing>(all[1]));
  EXPECT_EQ(folded.count, 3u);
  // Each run counts from its start, not from when it was scheduled: 3 times (30 - 10) = 60
  // microseconds. The first starts at 10 and the last ends at 200 + 30 = 230.
  EXPECT_EQ(folded.total, zoda::Duration::microseconds(60));
  EXPECT_EQ(folded.first_start, at_us(10));
  EXPECT_EQ(folded.last_end, at_us(230));
  EXPECT_TRUE(std::holds_alternative<FrameTiming>(std::get<Timing>(all[2])));
}

TEST_F(JournalFixture, IdleTurnsDiscardALoneFoldAndWaitForQueuedWork) {
  // Nothing pending and no activity: the lone short run is forgotten at the end of its turn.
  writer->begin_turn(at_us(0));
  writer->task_ended(TaskTiming{std::source_location::current(), at_us(0), at_us(1), at_us(20)});
  // The present is written as the only Timing entry, and it also counts as activity, which the
  // idle checks below rely on.
  writer->record_timing(zoda::profiler::PresentTiming{{}, JOURNAL_WINDOW, at_us(30), at_us(40)});
  EXPECT_EQ(count_of<Timing>(), 1u) << "no fold was published";

  // Activity since idle: the outer turn's end is idle only once no runnable waits.
  runnables->store(1);
  writer->begin_turn(at_us(50));
  writer->end_turn(at_us(60));
  EXPECT_EQ(count_of<TurnIdle>(), 0u);
  runnables->store(0);
  // Two begins without an end nest the turns, so the end at 72 closes only the inner one.
  writer->begin_turn(at_us(70));
  writer->begin_turn(at_us(71));
  writer->end_turn(at_us(72));
  EXPECT_EQ(count_of<TurnIdle>(), 0u) << "an inner turn's end is never idle";
  // Now the outer turn ends, no runnable waits and there was activity, so one idle entry is
  // written and the activity mark is cleared.
  writer->end_turn(at_us(80));
  EXPECT_EQ(count_of<TurnIdle>(), 1u);
  EXPECT_FALSE(writer->activity_since_idle());
  writer->begin_turn(at_us(90));
  writer->end_turn(at_us(100));
  EXPECT_EQ(count_of<TurnIdle>(), 1u) << "no activity since the last idle entry";
}

TEST_F(JournalFixture, APendingFrameKeepsTurnsBusyUntilItIsOneSecondOld) {
  // Supplies the activity without which a turn's end writes no idle entry at all.
  writer->record_timing(zoda::profiler::PresentTiming{{}, JOURNAL_WINDOW, at_ms(0), at_ms(1)});
  writer->record_frame_pending(JOURNAL_WINDOW, at_ms(2));
  writer->begin_turn(at_ms(3));
  writer->end_turn(at_ms(4));
  EXPECT_EQ(count_of<TurnIdle>(), 0u);
  // The mark was made at 2 ms, so at 1002 ms it is exactly one second old. It no longer holds the
  // turn busy, and it is forgotten.
  writer->begin_turn(at_ms(1002));
  writer->end_turn(at_ms(1002));
  EXPECT_EQ(count_of<TurnIdle>(), 1u);
  EXPECT_FALSE(writer->window(JOURNAL_WINDOW)->pending_since);
}

TEST_F(JournalFixture, SleepAndWakeAreOneBoundaryEach) {
  writer->power_transition(true, at_ms(1));
  // A second sleep report while already asleep adds no entry, although its time differs.
  writer->power_transition(true, at_ms(2));
  EXPECT_EQ(count_of<PowerBoundary>(), 1u);
  // Asleep: no pending marks, no presents, no valid samples.
  writer->record_frame_pending(JOURNAL_WINDOW, at_ms(3));
  writer->record_present(PresentTiming{{}, JOURNAL_WINDOW, at_ms(4), at_ms(5)}, std::nullopt);
  EXPECT_FALSE(writer->sample_valid(at_ms(6), at_ms(6)));
  EXPECT_EQ(count_of<WindowEvent>(), 0u);
  writer->power_transition(false, at_ms(10));
  EXPECT_EQ(count_of<PowerBoundary>(), 2u);
  // The wake at 10 ms takes over as the boundary, so samples are judged against it and not against
  // the sleep.
  EXPECT_EQ(writer->boundary(), at_ms(10));
  EXPECT_TRUE(writer->sample_valid(at_ms(11), at_ms(12)));
  // A present that began at or before the boundary is not journaled.
  writer->record_present(PresentTiming{{}, JOURNAL_WINDOW, at_ms(10), at_ms(12)}, std::nullopt);
  writer->record_present(PresentTiming{{}, JOURNAL_WINDOW, at_ms(13), at_ms(14)},
                         FrameTiming{{}, 0, JOURNAL_WINDOW, at_ms(11), at_ms(12)});
  // Only the present that began at 13 ms is left: the one at 4 ms fell in the sleep and the one at
  // 10 ms began on the boundary. Its draw travels inside the presented entry, which is why no
  // separate Timing appears.
  EXPECT_EQ(count_of<FramePresented>(), 1u);
  EXPECT_EQ(count_of<Timing>(), 0u);
}

TEST(JournalPublisher, ABusySlotFillsTheBacklogThenDropsUntilItDrains) {
  auto [journal, publisher] = ForegroundJournal::create(128, 64);
  // Entry 0 belongs in slot 0, so while the claim is held it cannot be written.
  ASSERT_TRUE(journal->try_claim(0));  // a reader holds the first slot
  // Slots 1 to 63 are free, yet their entries queue behind entry 0, because entries are published
  // in sequence order.
  for (int i = 0; i < 64; ++i) publisher.publish_one(TurnIdle{at_us(i)});
  EXPECT_EQ(publisher.pending_count(), 64u);
  EXPECT_EQ(publisher.dropped(), 0u);
  // The backlog is full at 64, so these six are given up. They still use up numbers 64 to 69,
  // which is why written reaches 70 while published stays at 0.
  for (int i = 64; i < 70; ++i) publisher.publish_one(TurnIdle{at_us(i)});
  EXPECT_EQ(publisher.pending_count(), 64u);
  EXPECT_EQ(publisher.dropped(), 6u);
  EXPECT_EQ(journal->written.load(), 70u);
  EXPECT_EQ(journal->published.load(), 0u);
  publisher.drain();  // still busy: nothing moves
  EXPECT_EQ(publisher.pending_count(), 64u);

  journal->release(0);
  publisher.drain();
  EXPECT_EQ(publisher.pending_count(), 0u);
  // The dropped count covers numbers not yet passed over; once published has moved beyond them it
  // returns to zero.
  EXPECT_EQ(publisher.dropped(), 0u);
  EXPECT_EQ(journal->published.load(), 70u) << "the given-up numbers are skipped";
  EXPECT_EQ(std::get<TurnIdle>(*journal->read(63)).at, at_us(63));
  EXPECT_FALSE(journal->read(64)) << "a dropped entry reads as missing";
  // Numbering continues after the gap, so this entry is 70 and not 64.
  publisher.publish_one(TurnIdle{at_us(70)});
  EXPECT_EQ(journal->published.load(), 71u);
  EXPECT_EQ(std::get<TurnIdle>(*journal->read(70)).at, at_us(70));
}

TEST(JournalPublisher, WithoutABacklogABusySlotDropsAtOnce) {
  // A request for zero slots still makes one, and the second zero leaves no room to park an entry.
  auto [journal, publisher] = ForegroundJournal::create(0, 0);  // one slot
  EXPECT_EQ(journal->slot_count(), 1u);
  ASSERT_TRUE(journal->try_claim(0));
  publisher.publish_one(TurnIdle{at_us(1)});
  EXPECT_EQ(publisher.dropped(), 1u);
  journal->release(0);
  // Draining passes over the number of the dropped entry, so published becomes 1 although nothing
  // was stored.
  publisher.drain();
  EXPECT_EQ(journal->published.load(), 1u);
  // This is entry 1, and with one slot it uses the same place that entry 0 would have had.
  publisher.publish_one(TurnIdle{at_us(2)});
  EXPECT_EQ(std::get<TurnIdle>(*journal->read(1)).at, at_us(2));
  EXPECT_FALSE(journal->read(0)) << "overwritten";
}

// A ring of several blocks of slots, the last one short: entries read back across the blocks
// before and after the ring goes round, and slots never written read as missing.
TEST(ForegroundJournal, EntriesReadBackAcrossBlocksAndAfterTheRingGoesRound) {
  auto [journal, publisher] = ForegroundJournal::create(600, 64);
  EXPECT_FALSE(journal->read(0)) << "nothing written yet";
  for (uint64_t seq = 0; seq < 300; ++seq) publisher.publish_one(TurnIdle{Instant{int64_t(seq)}});
  // 255 and 256 lie on either side of a multiple of 256, and 299 is the newest entry.
  for (uint64_t seq : {0, 255, 256, 299}) EXPECT_EQ(std::get<TurnIdle>(*journal->read(seq)).at.nanos, int64_t(seq));
  EXPECT_FALSE(journal->read(300)) << "not written";
  EXPECT_FALSE(journal->read(599)) << "in a block never used";
  for (uint64_t seq = 300; seq < 1300; ++seq) publisher.publish_one(TurnIdle{Instant{int64_t(seq)}});
  // After 1300 entries the ring of 600 holds the last 600, numbers 700 to 1299. Number 699 shares
  // slot 99 with 1299, which replaced it. 1199 and 1200 lie in the last and the first slot, so
  // they cover the point where the ring goes round.
  EXPECT_FALSE(journal->read(699)) << "overwritten";
  for (uint64_t seq : {700, 767, 768, 1199, 1200, 1299})
    EXPECT_EQ(std::get<TurnIdle>(*journal->read(seq)).at.nanos, int64_t(seq)) << seq;
}

// The writer publishes while another thread copies entries with the same claim; every copy is
// whole (its sequence number matches what it holds) and the writer never waits. The ring spans
// blocks of slots that either side may be first to reach.
TEST(ForegroundJournal, AReaderOnAnotherThreadCopiesWholeEntriesWhileTheWriterRuns) {
  auto [journal, publisher] = ForegroundJournal::create(700, 64);
  constexpr uint64_t total = 200'000;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> copies{0};
  // The thread captures its own shared pointer to the ring.
  std::thread reader([&, ring = journal] {
    uint64_t next = 0;
    // Stops only when the writer is done and all published numbers have been visited; testing done
    // alone could leave the last ones unread.
    while (!done.load() || next < ring->published.load()) {
      uint64_t published = ring->published.load();
      // Jumps to the oldest entry the ring can still hold. A reader that starts only after all
      // 200,000 are published goes from 0 to 199,300, so it still finds entries to copy.
      if (next + ring->slot_count() < published) next = published - ring->slot_count();  // overwritten
      for (; next < published; ++next) {
        // An entry may be overwritten between reading published and reaching it. It then reads as
        // missing, and the loop moves on.
        if (auto entry = ring->read(next)) {
          // Each entry carries its own sequence number as its instant.
          if (const auto* idle = std::get_if<TurnIdle>(&*entry)) {
            ASSERT_EQ(idle->at.nanos, static_cast<int64_t>(next));
            copies.fetch_add(1);
          }
        }
      }
    }
  });
  for (uint64_t seq = 0; seq < total; ++seq) {
    // Parked entries get another try before the new one is published, which keeps the backlog
    // short once the reader lets go.
    publisher.drain();
    publisher.publish_one(TurnIdle{Instant{static_cast<int64_t>(seq)}});
  }
  // The reader may hold a slot for as long as the scheduler leaves it off a core, so the last
  // waiting entries are written whenever it lets go, however long that takes.
  while (publisher.pending_count() != 0 || publisher.dropped() != 0) {
    publisher.drain();
    std::this_thread::yield();
  }
  // Set only after the backlog is empty and the dropped numbers are passed, so the reader's last
  // look at published sees the final total.
  done.store(true);
  reader.join();
  EXPECT_EQ(journal->written.load(), total);
  EXPECT_EQ(journal->published.load(), total);
  EXPECT_GT(copies.load(), 0u);
}

TEST(SystemSuspendedTime, IsKnownAndNeverNegative) {
  std::optional<Duration> reading = system_suspended_time();
  ASSERT_TRUE(reading.has_value());
  EXPECT_GE(reading->nanos, 0);
}

TEST(ForegroundJournalInstall, TheThreadsWriterIsInstalledOnceAndOnlyThere) {
  // Takes out any writer this thread already has, so the test starts without one; it is put back
  // at the end.
  std::optional<ForegroundJournalWriter> previous = replace_writer(std::nullopt);
  EXPECT_FALSE(has_writer());
  EXPECT_TRUE(sample_valid(Instant{}));  // no writer: every sample counts
  std::shared_ptr<ForegroundJournal> first = install();
  // A second install returns the existing ring instead of starting a new one, so readers that hold
  // the first keep seeing new entries.
  EXPECT_EQ(install(), first);
  EXPECT_EQ(first->slot_count(), UI_JOURNAL_SLOTS);
  // The free function goes through the writer just installed on this thread, and its entry is the
  // first in the ring.
  record_frame_pending(JOURNAL_WINDOW, zoda::time::monotonic_now());
  EXPECT_EQ(first->published.load(), 1u);
  std::thread([] { EXPECT_FALSE(has_writer()); }).join();
  (void)replace_writer(std::move(previous));
}

}  // namespace
