#include "src/persist/persist.h"
#include "tests/app/gone_process.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
namespace persist = mirvo_app::persist;

namespace {

class PersistTest : public ::testing::Test {
 protected:

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every entry of the folder: a failed or finished write leaves no temporary file behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  mirvo_app::test_support::TempDir temp_{"mirvo-persist"};
  const fs::path& dir_ = temp_.path();
};

TEST_F(PersistTest, CreatesAndReplacesFiles) {
  ASSERT_TRUE(persist::write_atomic(path("window.json"), "{}\n"));
  EXPECT_EQ(read(path("window.json")), "{}\n");
  ASSERT_TRUE(persist::write_atomic(path("window.json"), std::string_view("second")));
  EXPECT_EQ(read(path("window.json")), "second");
  ASSERT_TRUE(persist::write_atomic(path("window.json"), ""));
  EXPECT_EQ(fs::file_size(path("window.json")), 0u);
  const uint8_t bytes[] = {0, 1, 2, 255};
  ASSERT_TRUE(persist::write_atomic(path("bin"), std::span<const uint8_t>(bytes)));
  EXPECT_EQ(read(path("bin")), std::string("\0\1\2\xff", 4));
  EXPECT_EQ(entries(), (std::vector<std::string>{"bin", "window.json"}));
}

// Without the waits for the disk a write still replaces the whole file at once, keeps the
// replaced file's mode and leaves nothing beside it.
TEST_F(PersistTest, AnUnsyncedWriteReplacesLikeASyncedOne) {
  for (persist::Durability durability : {persist::Durability::synced, persist::Durability::unsynced}) {
    const std::string file = path(durability == persist::Durability::synced ? "synced" : "unsynced");
    ASSERT_TRUE(persist::write_atomic(file, "first", durability));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(persist::write_atomic(file, std::string_view("second"), durability));
    EXPECT_EQ(read(file), "second");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"synced", "unsynced"}));
}

TEST_F(PersistTest, KeepsThePermissionBitsOfTheReplacedFile) {
  ASSERT_TRUE(persist::write_atomic(path("secret.json"), "a"));
  ASSERT_EQ(::chmod(path("secret.json").c_str(), 0600), 0);
  ASSERT_TRUE(persist::write_atomic(path("secret.json"), "b"));
  struct stat st {};
  ASSERT_EQ(::stat(path("secret.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The new content is never readable by others before it is complete, whatever the target's final
// mode: the temporary file is 0600 while it fills, and gets its final mode only then.
TEST_F(PersistTest, TheTemporaryFileIsPrivateWhileContentIsInIt) {
  static std::vector<unsigned> modes;
  modes.clear();
  persist::set_write_observer([](const std::string& temporary) {
    struct stat st {};
    ASSERT_EQ(::lstat(temporary.c_str(), &st), 0);
    modes.push_back(st.st_mode & 07777);
  });
  struct Reset {
    ~Reset() { persist::set_write_observer(nullptr); }
  } reset;
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_TRUE(persist::write_atomic(path("secret.json"), std::string(1 << 20, 'x')));
  ASSERT_EQ(::chmod(path("secret.json").c_str(), 0640), 0);
  ASSERT_TRUE(persist::write_atomic(path("secret.json"), std::string(1 << 20, 'y')));
  EXPECT_EQ(modes, (std::vector<unsigned>{0600, 0600}));
  struct stat st {};
  ASSERT_EQ(::stat(path("secret.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's mode, set once the content is in
  ASSERT_TRUE(persist::write_atomic(path("new.json"), "n"));
  ASSERT_EQ(::stat(path("new.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);  // a new file: 0666 less the creation mask
}

TEST_F(PersistTest, WritesThroughLinksAndKeepsThem) {
  // A dangling link: the file appears at its target, the link stays a link.
  fs::create_symlink("real.json", path("link.json"));
  ASSERT_TRUE(persist::write_atomic(path("link.json"), "one"));
  EXPECT_TRUE(fs::is_symlink(path("link.json")));
  EXPECT_EQ(read(path("real.json")), "one");

  // A relative target counts from the link's folder, not from the working folder.
  fs::create_directories(dir_ / "a" / "b");
  fs::create_directories(dir_ / "shared");
  fs::create_symlink("../../shared/window.json", dir_ / "a" / "b" / "window.json");
  ASSERT_TRUE(persist::write_atomic((dir_ / "a" / "b" / "window.json").string(), "rel"));
  EXPECT_EQ(read(path("shared/window.json")), "rel");
  EXPECT_EQ(*persist::resolve_target((dir_ / "a" / "b" / "window.json").string()),
            (dir_ / "a" / "b" / "../../shared/window.json").string());
}

TEST_F(PersistTest, FollowsThirtyNineLinksAndRefusesForty) {
  // chain_0 -> chain_1 -> ... -> chain_n -> target
  auto make_chain = [&](const std::string& prefix, int links) {
    for (int i = 0; i < links; ++i) {
      std::string next = i + 1 == links ? prefix + "target" : prefix + std::to_string(i + 1);
      fs::create_symlink(next, path(prefix + std::to_string(i)));
    }
    return path(prefix + "0");
  };
  ASSERT_TRUE(persist::write_atomic(make_chain("ok", 39), "deep"));
  EXPECT_EQ(read(path("oktarget")), "deep");

  auto too_long = persist::write_atomic(make_chain("long", 40), "x");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, "Too many symlinks");
  EXPECT_FALSE(fs::exists(path("longtarget")));

  fs::create_symlink("loop_b", path("loop_a"));
  fs::create_symlink("loop_a", path("loop_b"));
  auto loop = persist::write_atomic(path("loop_a"), "x");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().message, "Too many symlinks");
}

TEST_F(PersistTest, FailuresLeaveTheTargetAndNoTemporaryFile) {
  // A missing folder is the system's not-found error; nothing is created.
  auto missing = persist::write_atomic(path("nope/file.json"), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);

  // A folder in the way: the rename fails, the folder stays, the temporary file is gone.
  fs::create_directories(dir_ / "folder" / "child");
  auto onto_folder = persist::write_atomic(path("folder"), "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(fs::is_directory(path("folder/child")));
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder"}));
}

TEST_F(PersistTest, ALeftoverTemporaryNameFailsOnceThenTheNextNumberIsUsed) {
  // The number this write takes, seen through the observer (other threads' writes pass by).
  static std::string seen, target;
  target = path("f") + ".tmp.";
  persist::set_write_observer([](const std::string& temporary) {
    if (temporary.starts_with(target)) seen = temporary;
  });
  struct Reset {
    ~Reset() { persist::set_write_observer(nullptr); }
  } reset;
  ASSERT_TRUE(persist::write_atomic(path("f"), "0"));
  persist::set_write_observer(nullptr);
  const uint64_t last = std::stoull(seen.substr(seen.rfind('.') + 1));
  // Plant a leftover under every name the next write could pick (other threads write far fewer
  // than a thousand files meanwhile).
  const std::string stem = "f.tmp." + std::to_string(::getpid()) + ".";
  auto name = [&](uint64_t n) { return path(stem + std::to_string(last + n)); };
  for (uint64_t n = 1; n <= 1000; ++n) std::ofstream(name(n)) << "leftover";
  auto blocked = persist::write_atomic(path("f"), "1");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, EEXIST);
  EXPECT_EQ(read(path("f")), "0");

  // The leftover under the name that was taken is removed; the others stay.
  uint64_t used = 0;
  for (uint64_t n = 1; n <= 1000; ++n)
    if (!fs::exists(name(n))) used = n;
  ASSERT_GE(used, 1u);
  ASSERT_LT(used, 1000u);
  for (uint64_t n = 1; n <= 1000; ++n)
    if (n != used + 1) fs::remove(name(n));

  // The next write takes the next number: the leftover there blocks it once more, then the
  // write after it goes through.
  EXPECT_FALSE(persist::write_atomic(path("f"), "2"));
  EXPECT_FALSE(fs::exists(name(used + 1)));
  ASSERT_TRUE(persist::write_atomic(path("f"), "3"));
  EXPECT_EQ(read(path("f")), "3");
  EXPECT_EQ(entries(), (std::vector<std::string>{"f"}));
}

// A new file is made whole or not at all, and only where nothing is: a file, or a link (even a
// dangling one, which is never followed), already there is left as it is.
TEST_F(PersistTest, CreatingMakesANewFileOnlyWhereNothingIs) {
  ASSERT_TRUE(persist::create_atomic(path("new.json"), "{}\n"));
  EXPECT_EQ(read(path("new.json")), "{}\n");
  fs::create_symlink("elsewhere.json", path("link.json"));
  for (const char* taken : {"new.json", "link.json"}) {
    SCOPED_TRACE(taken);
    auto again = persist::create_atomic(path(taken), "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, EEXIST);
  }
  EXPECT_EQ(read(path("new.json")), "{}\n");
  EXPECT_FALSE(fs::exists(path("elsewhere.json")));
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.json", "new.json"}));
}

// A write the disk has no room for is counted by its path until a write of that path lands; any
// other failure is not. Creating a file counts the same way.
TEST_F(PersistTest, WritesWithoutRoomAreCountedUntilTheyLand) {
  persist::forget_no_room();
  persist::set_write_fault(ENOSPC);
  EXPECT_FALSE(persist::write_atomic(path("a.json"), "a"));
  EXPECT_FALSE(persist::write_atomic(path("a.json"), "a again"));
  EXPECT_FALSE(persist::create_atomic(path("b.json"), "b"));
  persist::set_write_fault(EDQUOT);
  EXPECT_FALSE(persist::write_atomic(path("c.json"), "c"));
  persist::set_write_fault(EROFS);
  EXPECT_FALSE(persist::write_atomic(path("d.json"), "d"));
  persist::set_write_fault(0);
  EXPECT_EQ(persist::no_room_count(dir_.string()), 3u);
  EXPECT_EQ(persist::no_room_count(dir_.string() + "/"), 3u);
  EXPECT_EQ(persist::no_room_count(path("a")), 0u) << "a folder is named whole";
  EXPECT_EQ(entries(), std::vector<std::string>{}) << "nothing cut, nothing left";

  ASSERT_TRUE(persist::write_atomic(path("a.json"), "a"));
  EXPECT_EQ(persist::no_room_count(dir_.string()), 2u);
  persist::note_no_room(path("e.json"));
  EXPECT_EQ(persist::no_room_count(dir_.string()), 3u);
  persist::forget_no_room();
  EXPECT_EQ(persist::no_room_count(dir_.string()), 0u);
}

TEST(CutShort, IsABlockAlignedStartOfTheWhole) {
  const std::string whole = std::string(1200, 'x') + "end";
  struct Case {
    std::string found;
    bool cut;
  };
  const Case cases[] = {
      {"", true},
      {whole.substr(0, 512), true},
      {whole.substr(0, 1024), true},
      {whole.substr(0, 100), false},  // not at a block's end: a person's edit
      {whole, false},                  // whole is not cut
      {std::string(512, 'y'), false},  // not its start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found.size());
    EXPECT_EQ(persist::cut_short(c.found, whole), c.cut);
  }
  EXPECT_FALSE(persist::cut_short("", "")) << "nothing is whole";
}

// What writes of a process that has ended left goes; what a live process (this one, or another)
// may still be writing stays, and so does everything that only looks like it.
TEST_F(PersistTest, StaleTemporaryFilesOfGoneProcessesAreRemoved) {
  const std::string gone = std::to_string(mirvo_app::test_support::gone_process_id());
  const std::string self = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  for (const std::string& name : {"settings.json.tmp." + gone + ".0", "main.json.tmp." + gone + ".12",
                                  "window.json.tmp." + self + ".3", "view.json.tmp." + parent + ".1",
                                  "notes.tmp." + gone, std::string("a.tmp.x.1"), "b.tmp." + gone + ".", ".tmp." + gone + ".1",
                                  "c.tmp." + gone + ".1.old", std::string("settings.json")})
    std::ofstream(path(name)) << "x";
  fs::create_directories(path("folder.tmp." + gone + ".2"));
  fs::create_directories(path("below"));
  std::ofstream(path("below/x.json.tmp." + gone + ".4")) << "x";

  EXPECT_EQ(persist::remove_stale_temporaries(dir_.string()), 2u);
  EXPECT_EQ(entries(), (std::vector<std::string>{".tmp." + gone + ".1", "a.tmp.x.1", "b.tmp." + gone + ".", "below",
                                                 "c.tmp." + gone + ".1.old", "folder.tmp." + gone + ".2",
                                                 "notes.tmp." + gone, "settings.json", "view.json.tmp." + parent + ".1",
                                                 "window.json.tmp." + self + ".3"}));
  EXPECT_TRUE(fs::exists(path("below/x.json.tmp." + gone + ".4"))) << "only the folder itself is looked into";
  EXPECT_EQ(persist::remove_stale_temporaries(path("missing")), 0u);
}

TEST_F(PersistTest, AsideNamesAreFreeSiblings) {
  EXPECT_EQ(persist::aside_at(path("keys.json"), "reset", 1700000000), path("keys.json.reset-1700000000"));
  std::ofstream(path("keys.json.reset-1700000000")) << "x";
  EXPECT_EQ(persist::aside_at(path("keys.json"), "reset", 1700000000), path("keys.json.reset-1700000000-2"));
  std::ofstream(path("keys.json.reset-1700000000-2")) << "x";
  EXPECT_EQ(persist::aside_at(path("keys.json"), "reset", 1700000000), path("keys.json.reset-1700000000-3"));
  EXPECT_EQ(persist::aside_at(path("bad\xff"), "corrupt", 5), path("file.corrupt-5"));
  EXPECT_EQ(persist::aside_at("main.json", "old", 7), "main.json.old-7");
}

}  // namespace
