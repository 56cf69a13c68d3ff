/*
 * Runs the arena through a table of named cases, each with a fresh log capture, and then through
 * two death tests. The cases follow the allocation position as it fills a chunk, moves on to the
 * next and is rewound by a clear, which destroys the stored values oldest first and is put off
 * while scopes are open. References taken before a clear must fail afterwards, even if their
 * address is in use again. Failures in the table are caught so that a case can go on with the same
 * arena, while storing from a destructor during a clear ends the process and needs a death test.
 */
#include "zoda/base/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/log.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_arena_test {

using zoda::Arena;
using zoda::ArenaRef;

constexpr size_t kMiB = 1'048'576;

// An array of char has alignment 1 and no padding, so a value takes exactly N bytes and a case can
// fill a chunk to the byte.
template <size_t N>
struct Bytes {
  char bytes[N];
};

// Captures the log lines of "zoda::arena" at every level; restores the default filter after.
class ArenaLog {
 public:
  // The sink and the filter belong to the whole process, so two of these must not be alive at
  // once. The filter names one target, which keeps other log lines out of the exact comparisons.
  ArenaLog() {
    support::log::set_sink(&sink, this);
    support::log::set_filter(support::log::Filter::parse("zoda::arena=trace"));
  }
  // The sink holds a pointer to this object, so it has to be taken out before the object goes.
  ~ArenaLog() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  std::vector<std::string> lines;

 private:
  static void sink(void* self, support::log::Level, std::string_view line) {
    std::string text(line);
    // The tag "zoda::arena: " is 13 characters long. Cutting after it drops whatever the logger
    // puts in front and leaves the bare message to compare.
    static_cast<ArenaLog*>(self)->lines.push_back(text.substr(text.find("zoda::arena: ") + 13));
  }
};

// Records its id when destroyed, so the log shows which values went and in what order. A temporary
// copy would add its id a second time, so the exact lists also show that values are built in
// place. The vector must still exist when the value is destroyed.
struct Tracked {
  Tracked(std::vector<int>* log, int id) : log(log), id(id) {}
  ~Tracked() { log->push_back(id); }
  std::vector<int>* log;
  int id;
};

// `run` is a plain function pointer, so the lambdas in the table cannot capture anything. What
// they need from outside comes in through `log`.
struct Case {
  const char* name;
  void (*run)(ArenaLog& log);
};

const Case kCases[] = {
    {"a chunk size of 0 fails",
     [](ArenaLog&) { EXPECT_FATAL(Arena(0), "Arena chunk_size must be between 1 and 9223372036854775807 bytes, not 0"); }},
    {"a new arena has one chunk and an empty drop list",
     [](ArenaLog&) {
       Arena arena(kMiB);
       EXPECT_EQ(arena.chunk_count(), 1u);
       EXPECT_EQ(arena.len(), 0u);
     }},
    {"a value larger than a chunk fails with the sizes",
     [](ArenaLog&) {
       Arena arena(kMiB);
       // The request is compared with the chunk size, and a further chunk would not help: 2000000
       // bytes do not fit into 1048576.
       EXPECT_FATAL(arena.alloc<Bytes<2'000'000>>(), "Arena chunk_size of 1048576 is too small to allocate 2000000 bytes");
     }},
    {"a value of exactly one chunk fits a fresh chunk",
     [](ArenaLog& log) {
       Arena arena(kMiB);
       auto whole = arena.alloc<Bytes<kMiB>>();
       EXPECT_EQ(arena.chunk_count(), 1u);
       // The value starts at the first byte of the chunk. A header in front of it would leave too
       // little room and force a second chunk, which would also show up in the log.
       EXPECT_EQ(reinterpret_cast<std::byte*>(&*whole), arena.chunk(0).start);
       EXPECT_TRUE(log.lines.empty());
     }},
    {"one byte past a full chunk grows to two chunks and logs once; a clear reuses them silently",
     [](ArenaLog& log) {
       Arena arena(kMiB);
       (void)arena.alloc<Bytes<kMiB>>();
       // The first chunk is full to its last byte, so even one char needs a second one. The log
       // gives the total of both: 2 * 1048576 / 1024 = 2048.
       auto one = arena.alloc<char>('x');
       EXPECT_EQ(arena.chunk_count(), 2u);
       EXPECT_EQ(reinterpret_cast<std::byte*>(&*one), arena.chunk(1).start);
       EXPECT_EQ(log.lines, (std::vector<std::string>{"increased element arena capacity to 2048kb"}));
       // Clearing goes back to chunk 0 but keeps both chunks. The same two allocations then land
       // in the same places, with no growth and no second log line.
       arena.clear();
       EXPECT_EQ(arena.current_chunk_index(), 0u);
       (void)arena.alloc<Bytes<kMiB>>();
       auto again = arena.alloc<char>('y');
       EXPECT_EQ(reinterpret_cast<std::byte*>(&*again), arena.chunk(1).start);
       EXPECT_EQ(arena.chunk_count(), 2u);
       EXPECT_EQ(log.lines.size(), 1u);
     }},
    {"the misaligned rest of a chunk is not used again before the next clear",
     [](ArenaLog&) {
       Arena arena(64);
       (void)arena.alloc<Bytes<63>>();
       // After 63 bytes the next address aligned to 8 is offset 64, the end of the chunk, so the
       // value moves to chunk 1.
       auto wide = arena.alloc<uint64_t>(1);  // does not fit the last byte
       // Offset 63 in chunk 0 would still hold a char, but the position has moved on and does not
       // go back. The char lands at offset 8 of chunk 1, right after the 8 byte integer.
       auto small = arena.alloc<char>('s');   // follows it into chunk 1
       EXPECT_EQ(arena.current_chunk_index(), 1u);
       EXPECT_EQ(reinterpret_cast<std::byte*>(&*small), reinterpret_cast<std::byte*>(&*wide) + 8);
     }},
    {"a clear inside two scopes is deferred and logged; force_clear keeps the depth",
     [](ArenaLog& log) {
       Arena arena(kMiB);
       // Declared after the arena and so destroyed before it. The tracked value writes here, which
       // means the forced clear below must have destroyed it by then.
       std::vector<int> dropped;
       auto kept = arena.alloc<Tracked>(&dropped, 1);
       arena.begin_scope();
       arena.begin_scope();
       arena.clear();
       EXPECT_TRUE(dropped.empty());
       EXPECT_EQ(kept->id, 1);
       EXPECT_EQ(log.lines, (std::vector<std::string>{"deferring arena clear; 2 enclosing scope(s) still active"}));
       // Ignores the open scopes and destroys the value, but leaves the depth at 2. The two
       // end_scope calls that follow are still matched, and the third one fails.
       arena.force_clear();
       EXPECT_EQ(dropped, (std::vector<int>{1}));
       EXPECT_EQ(arena.scope_depth(), 2u);
       arena.end_scope();
       arena.end_scope();
       EXPECT_FATAL(arena.end_scope(), "Arena::end_scope called without a matching begin_scope");
     }},
    {"a ref from before a clear fails even where a newer value now lives",
     [](ArenaLog&) {
       Arena arena(kMiB);
       ArenaRef<int> old = arena.alloc<int>(1);
       // The plain address is taken while the ref is still valid, since reading it through `old`
       // fails after the clear.
       int* address = &*old;
       arena.clear();
       ArenaRef<int> fresh = arena.alloc<int>(2);
       // The new value has the same address and type as the old one, so neither can tell a stale
       // ref apart. The check has to depend on the clear itself.
       EXPECT_EQ(&*fresh, address);
       EXPECT_FATAL((void)*old, "attempted to dereference an ArenaRef after its Arena was cleared");
       EXPECT_FATAL((void)old.into_any(), "attempted to dereference an ArenaRef after its Arena was cleared");
       EXPECT_EQ(fresh.into_any().downcast<int>(), 2);
       EXPECT_FATAL((void)fresh.into_any().downcast<double>(), "cannot downcast an ArenaRef of int to double");
     }},
    {"values are destroyed oldest first, including when the arena goes with scopes open",
     [](ArenaLog&) {
       // Declared outside the inner block so that it outlives the arena, whose destructor still
       // writes the last id.
       std::vector<int> dropped;
       {
         Arena arena(kMiB);
         for (int i = 0; i < 3; ++i) (void)arena.alloc<Tracked>(&dropped, i);
         arena.clear();
         EXPECT_EQ(dropped, (std::vector<int>{0, 1, 2}));
         (void)arena.alloc<Tracked>(&dropped, 3);
         // An open scope puts off clear(), but it must not keep the arena's own destructor from
         // destroying value 3.
         arena.begin_scope();
       }
       EXPECT_EQ(dropped, (std::vector<int>{0, 1, 2, 3}));
     }},
    {"a failing drop routine does not stop the others and continues afterwards",
     [](ArenaLog&) {
       struct Fails {
         // Destructors are noexcept by default. Without noexcept(false), a failure thrown out of
         // this one would end the process before the clear could go on to the next value.
         ~Fails() noexcept(false) { zoda::fatal("drop failed"); }
       };
       std::vector<int> dropped;
       Arena arena(kMiB);
       (void)arena.alloc<Tracked>(&dropped, 0);
       (void)arena.alloc<Fails>();
       (void)arena.alloc<Tracked>(&dropped, 2);
       // The failure reaches the caller after the remaining values were destroyed: id 2 is in the
       // list and the drop list is empty.
       EXPECT_FATAL(arena.clear(), "drop failed");
       EXPECT_EQ(dropped, (std::vector<int>{0, 2}));
       EXPECT_EQ(arena.len(), 0u);
       arena.clear();  // rewinds what the failed clear left
       EXPECT_EQ(arena.chunk(0).offset, arena.chunk(0).start);
     }},
    {"a drop routine that clears its arena again destroys nothing twice",
     [](ArenaLog&) {
       struct ClearsOnDrop {
         Arena* arena;
         std::vector<int>* log;
         bool* cleared;
         ~ClearsOnDrop() {
           log->push_back(-1);
           // The exchange lets just the first run start a nested clear. If the entry were run
           // twice, that would show as a second -1 in the list and not as endless recursion.
           if (!std::exchange(*cleared, true)) arena->clear();
         }
       };
       std::vector<int> dropped;
       bool cleared = false;
       Arena arena(kMiB);
       (void)arena.alloc<Tracked>(&dropped, 0);
       (void)arena.alloc<ClearsOnDrop>(&arena, &dropped, &cleared);
       (void)arena.alloc<Tracked>(&dropped, 2);
       arena.clear();
       // Each value appears once and in storage order, whether the nested or the outer clear
       // reached it.
       EXPECT_EQ(dropped, (std::vector<int>{0, -1, 2}));
       EXPECT_EQ(arena.len(), 0u);
       EXPECT_EQ(arena.chunk(0).offset, arena.chunk(0).start);
       auto after = arena.alloc<Tracked>(&dropped, 3);  // the arena works on as before
       EXPECT_EQ(after->id, 3);
     }},
    {"alignments must be powers of two",
     [](ArenaLog&) {
       zoda::arena::Chunk chunk;
       // 3 is not a power of two. The alignment is refused before any memory is needed, so a
       // default-made chunk is enough here.
       EXPECT_FATAL((void)chunk.allocate(3, 1), "align_offset: align is not a power-of-two");
     }},
};

TEST(Arena, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so lines logged by one case cannot reach the next, and the default
    // filter is back in between.
    ArenaLog log;
    c.run(log);
  }
}

TEST(ArenaDeathTest, StoringFromADropRoutineIsRefused) {
  struct StoresOnDrop {
    Arena* arena;
    ~StoresOnDrop() { (void)arena->alloc<int>(1); }
  };
  // The statement runs in a child process, so the arena is made inside it and the test process is
  // not affected when it ends.
  EXPECT_DEATH(
      {
        Arena arena(kMiB);
        (void)arena.alloc<StoresOnDrop>(&arena);
        arena.clear();
      },
      "fatal: cannot store a value in an Arena while it is clearing");
}

// A clear run from inside a drop routine must not reopen the arena for storing while the outer
// clear still runs the remaining drop routines.
TEST(ArenaDeathTest, StoringIsRefusedAfterANestedClearToo) {
  struct ClearsOnDrop {
    Arena* arena;
    // Has no guard against recursion, unlike the similar type in the table. An entry must
    // therefore be off the drop list before its destructor runs.
    ~ClearsOnDrop() { arena->clear(); }
  };
  struct StoresOnDrop {
    Arena* arena;
    ~StoresOnDrop() { (void)arena->alloc<int>(1); }
  };
  // Values go oldest first, so the nested clear starts before the destructor that tries to store.
  EXPECT_DEATH(
      {
        Arena arena(kMiB);
        (void)arena.alloc<ClearsOnDrop>(&arena);
        (void)arena.alloc<StoresOnDrop>(&arena);
        arena.clear();
      },
      "fatal: cannot store a value in an Arena while it is clearing");
}

}  // namespace zoda_arena_test
