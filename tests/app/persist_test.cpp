#include "src/persist/persist.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
  // A write shows the name its temporary file took; the writes after it take the next numbers.
  static std::string seen;
  persist::set_write_observer([](const std::string& temporary) { seen = temporary; });
  struct Reset {
    ~Reset() { persist::set_write_observer(nullptr); }
  } reset;
  ASSERT_TRUE(persist::write_atomic(path("f"), "0"));
  persist::set_write_observer(nullptr);
  const std::string mark = ".tmp." + std::to_string(::getpid()) + ".";
  ASSERT_NE(seen.find(mark), std::string::npos) << seen;
  const std::string stem = seen.substr(0, seen.rfind('.') + 1);
  const uint64_t taken = std::stoull(seen.substr(stem.size()));
  auto leftover = [&](uint64_t n) { return stem + std::to_string(n); };
  for (uint64_t n : {taken + 1, taken + 2}) std::ofstream(leftover(n)) << "leftover";

  auto blocked = persist::write_atomic(path("f"), "1");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, EEXIST);
  EXPECT_EQ(read(path("f")), "0");
  // The leftover under the name that was taken is removed; the next one stays.
  EXPECT_FALSE(fs::exists(leftover(taken + 1)));
  EXPECT_TRUE(fs::exists(leftover(taken + 2)));

  // The next write takes the next number: the leftover there blocks it once more, then the
  // write after it goes through.
  EXPECT_FALSE(persist::write_atomic(path("f"), "2"));
  EXPECT_FALSE(fs::exists(leftover(taken + 2)));
  ASSERT_TRUE(persist::write_atomic(path("f"), "3"));
  EXPECT_EQ(read(path("f")), "3");
  EXPECT_EQ(entries(), (std::vector<std::string>{"f"}));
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
