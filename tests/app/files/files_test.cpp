#include "src/files/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "src/files/watcher.h"
#include "tests/app/log_capture.h"

namespace files = mirvo_app::files;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

TEST(HomeChanges, WhichPathsMatter) {
  struct Case {
    const char* path;
    bool relevant;
  } cases[] = {
      {"keys.json", true},
      {"settings.json", true},
      {"programs.json", true},
      {"themes/dusk.json", true},
      {"themes", true},
      {"layouts/.state/main.json", true},
      {"mods/files/main.js", true},
      {"mods/files", true},
      {"mods/files/lib/zoda-deck.d.ts", false},
      {"mods/files/zoda-deck.d.ts", false},
      {"mods/files/jsconfig.json", false},
      {"mods/files/lib/jsconfig.json", true},
      {"mods/files/main.js~", false},
      {"mods/files/.main.js.swp", false},
      {"mods/.git/HEAD", false},
      {"mods/files/node_modules/x/index.js", false},
      {"fonts/a.ttf", false},
      {"window.json", false},
      {"keys.error", false},
      {"icons/claude.svg", false},
      {"data/files/x", false},
      {"sub/keys.json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files::relevant(c.path), c.relevant) << c.path;
}

TEST(HomeChanges, ModOfAPath) {
  EXPECT_EQ(files::mod_of("mods/files/main.js"), "files");
  EXPECT_EQ(files::mod_of("mods/files"), "files");
  EXPECT_EQ(files::mod_of("mods"), std::nullopt);
  EXPECT_EQ(files::mod_of("themes/dusk.json"), std::nullopt);
  EXPECT_EQ(files::mod_of("mods/\xff/main.js"), std::nullopt);
  EXPECT_EQ(files::mods_of({"mods/a/x", "keys.json", "mods/b"}), (std::vector<std::string>{"a", "b"}));
}

TEST(FolderBatch, CollectsUntilItStandsForTheFolder) {
  std::set<std::string> batch;
  files::collect_event({files::Event::Kind::Modify, {"/w/a", "/w/b", "/w/a"}, false}, "/w", batch);
  EXPECT_EQ(batch, (std::set<std::string>{"/w/a", "/w/b"}));
  files::collect_event({files::Event::Kind::Create, {"/w/bad\xff"}, false}, "/w", batch);
  EXPECT_TRUE(batch.count("/w/bad\xEF\xBF\xBD"));
  files::collect_event({files::Event::Kind::Other, {}, true}, "/w", batch);
  EXPECT_EQ(batch, std::set<std::string>{"/w"});
  files::collect_event({files::Event::Kind::Modify, {"/w/c"}, false}, "/w", batch);
  EXPECT_EQ(batch, std::set<std::string>{"/w"});

  batch.clear();
  files::Event many{files::Event::Kind::Create, {}, false};
  for (int i = 0; i < 1100; ++i) many.paths.push_back("/w/f" + std::to_string(i));
  files::collect_event(many, "/w", batch);
  EXPECT_EQ(batch, std::set<std::string>{"/w"});
}

// A temporary folder to watch, and its registry record removed afterwards.
class Watched : public ::testing::Test {
 protected:
  // How long a change may take to arrive; only a broken run waits this long.
  static constexpr int64_t limit_ms = 20'000;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mirvo-watch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = fs::canonical(pattern).string();
  }
  void TearDown() override {
    files::folders().folders.erase(dir_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Registers the folder the way the script module does.
  void start() {
    auto registry = files::folders();
    auto stop = files::start_folder(dir_);
    ASSERT_TRUE(stop) << stop.error();
    registry.folders[dir_] = files::Folder{std::move(*stop), {}, {}};
  }
  support::Receiver<std::vector<std::string>> subscribe() {
    auto [sender, receiver] = support::channel<std::vector<std::string>>();
    files::folders().folders.at(dir_).subscribers.push_back(std::move(sender));
    return std::move(receiver);
  }
  static std::set<std::string> next(support::Receiver<std::vector<std::string>>& r, int64_t ms = limit_ms) {
    auto list = r.recv_timeout(ms);
    return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>{};
  }
  void touch(const std::string& relative, const std::string& text = "x") const {
    std::ofstream(dir_ + "/" + relative) << text;
  }

  // Waits until every change made so far has reached the folder's record, with no mod waiting:
  // a link made now is one event, queued behind theirs, so once it is pending so are they. The
  // link is then taken out of what is pending.
  void settle() {
    const std::string mark = dir_ + "/.settled-" + std::to_string(++marks_);
    fs::create_symlink("nowhere", mark);
    auto registry = files::folders();
    std::set<std::string>& pending = registry.folders.at(dir_).pending;
    ASSERT_TRUE(registry.merged.wait_for(registry.lock, milliseconds(limit_ms),
                                         [&] { return pending.count(mark) || pending.count(dir_); }));
    pending.erase(mark);
  }
  std::set<std::string> pending() const { return files::folders().folders.at(dir_).pending; }

  // The threads of this process, by id.
  static std::set<std::string> threads() {
    std::set<std::string> ids;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) ids.insert(e.path().filename().string());
    return ids;
  }

  std::string dir_;
  int marks_ = 0;
};

// However ten writes to one file fall into batches, they wait as that one path, and the next
// delivery holds it once.
TEST_F(Watched, TenQuickWritesGiveOneDelivery) {
  start();
  for (int i = 0; i < 10; ++i) touch("keys.json", std::to_string(i));
  settle();
  EXPECT_EQ(pending(), std::set<std::string>{dir_ + "/keys.json"});

  auto waiting = subscribe();
  touch("keys.json", "last");
  auto delivered = waiting.recv_timeout(limit_ms);
  ASSERT_TRUE(delivered);
  EXPECT_EQ(*delivered, std::vector<std::string>{dir_ + "/keys.json"});
  auto registry = files::folders();
  EXPECT_TRUE(registry.folders.at(dir_).subscribers.empty());  // each subscriber gets one delivery
}

TEST_F(Watched, ManyChangedFilesGiveTheFolder) {
  start();
  // However the changes fall into batches, what waits collapses to the folder itself.
  for (int i = 0; i < 2000; ++i) touch("f" + std::to_string(i));
  settle();
  EXPECT_EQ(pending(), std::set<std::string>{dir_});
  auto waiting = subscribe();
  touch("one-more");
  EXPECT_EQ(next(waiting), std::set<std::string>{dir_});
}

TEST_F(Watched, NewFoldersAreWatchedToo) {
  start();
  auto waiting = subscribe();
  fs::create_directories(dir_ + "/a/b");
  touch("a/b/c.txt");
  std::set<std::string> seen = next(waiting);
  settle();
  files::folders().folders.at(dir_).pending.clear();  // what the first write left behind
  auto later = subscribe();
  touch("a/b/c.txt", "again");  // reported by the watch the new folder got
  std::set<std::string> again = next(later);
  EXPECT_TRUE(seen.count(dir_ + "/a")) << (seen.empty() ? "nothing" : *seen.begin());
  EXPECT_EQ(again, std::set<std::string>{dir_ + "/a/b/c.txt"});
}

TEST_F(Watched, ChangesWaitForTheNextSubscriberAndReachEveryWaitingOne) {
  start();
  touch("early.txt");
  settle();
  EXPECT_EQ(pending(), std::set<std::string>{dir_ + "/early.txt"});

  auto first = subscribe();
  auto second = subscribe();
  touch("late.txt");
  std::set<std::string> expected = {dir_ + "/early.txt", dir_ + "/late.txt"};
  EXPECT_EQ(next(first), expected);
  EXPECT_EQ(next(second), expected);
  // One delivery each: the folder let go of them, so nothing more comes.
  EXPECT_EQ(first.recv_timeout(limit_ms), std::nullopt);
  EXPECT_TRUE(first.closed());
}

TEST_F(Watched, ChangesStayWhenEveryWaitingModIsGone) {
  start();
  { auto gone = subscribe(); }
  touch("a.txt");
  settle();
  auto registry = files::folders();
  EXPECT_EQ(registry.folders.at(dir_).pending, std::set<std::string>{dir_ + "/a.txt"});
  EXPECT_TRUE(registry.folders.at(dir_).subscribers.empty());
}

TEST_F(Watched, DroppingTheRecordEndsTheThreads) {
  const std::set<std::string> before = threads();
  start();
  std::vector<std::string> started;
  std::ranges::set_difference(threads(), before, std::back_inserter(started));
  EXPECT_EQ(started.size(), 2u);  // the folder's thread and its notification thread
  files::folders().folders.erase(dir_);
  // A thread's end has nothing to wait on: look for it, briefly and often.
  auto gone = [&] {
    return std::ranges::none_of(started, [](const std::string& id) { return fs::exists("/proc/self/task/" + id); });
  };
  for (int64_t waited = 0; !gone() && waited < limit_ms; waited += 2) std::this_thread::sleep_for(milliseconds(2));
  EXPECT_TRUE(gone());
}

TEST_F(Watched, DeliveringToAnUnknownFolderSaysSo) {
  EXPECT_FALSE(files::deliver_pending(dir_, {dir_ + "/x"}));
  files::folders().folders[dir_];  // a record with no thread: pending only
  std::set<std::string> batch;
  for (int i = 0; i < 1030; ++i) batch.insert(dir_ + "/f" + std::to_string(i));
  EXPECT_TRUE(files::deliver_pending(dir_, batch));
  EXPECT_EQ(files::folders().folders.at(dir_).pending, std::set<std::string>{dir_});
}

// A tree bigger than one batch of the walk is watched all the same: once the walk is done, a
// change deep inside is reported.
TEST_F(Watched, EveryFolderOfABigTreeIsWatched) {
  for (int i = 0; i < 30; ++i)
    for (int k = 0; k < 30; ++k) fs::create_directories(dir_ + "/d" + std::to_string(i) + "/e" + std::to_string(k));
  auto [sender, paths] = support::channel<std::string>();
  auto watcher = files::Watcher::create([sender](auto item) {
    if (item)
      for (const std::string& path : item->paths) sender.send(path);
  });
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->watch(dir_));
  ASSERT_TRUE((*watcher)->wait_walked(limit_ms));
  touch("d29/e29/deep.txt");
  std::optional<std::string> path;
  while ((path = paths.recv_timeout(limit_ms)) && *path != dir_ + "/d29/e29/deep.txt") {
  }
  EXPECT_EQ(path, dir_ + "/d29/e29/deep.txt");
}

// Past the system's limit of watches, one warning gives the number of folders left unwatched.
TEST_F(Watched, TheWatchLimitIsReportedOnceWithTheCount) {
  for (int i = 0; i < 30; ++i) fs::create_directories(dir_ + "/d" + std::to_string(i));
  mirvo_test::LogCapture log;
  files::set_watch_limit(10);
  struct Reset {
    ~Reset() { files::set_watch_limit(0); }
  } reset;
  auto watcher = files::Watcher::create([](auto) {});
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->watch(dir_));
  ASSERT_TRUE((*watcher)->wait_walked(limit_ms));
  EXPECT_EQ(log.count("limit of watched folders"), 1u);
  EXPECT_EQ(log.count("changes in 21 folders go unseen"), 1u);  // 31 folders, 10 watched
}

TEST_F(Watched, MissingFolderCannotBeWatched) {
  auto stop = files::start_folder(dir_ + "/none");
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error(), "cannot watch " + dir_ + "/none: No such file or directory");
}

// Each call watches on its own: a second caller is told as well as the first.
TEST_F(Watched, HomeFolderSendsRelevantPathsOnly) {
  fs::create_directories(dir_ + "/mods/files/lib");
  fs::create_directories(dir_ + "/fonts");
  touch("window.json");
  auto changes = files::watch(dir_ + "/./");
  std::string text;
  std::ifstream(dir_ + "/window.json") >> text;  // reading is no change
  touch("fonts/a.ttf");
  touch("window.json");
  touch("mods/files/main.js~");
  touch("mods/files/.hidden");
  touch("mods/files/jsconfig.json");
  touch("mods/files/lib/zoda-deck.d.ts");
  fs::create_directories(dir_ + "/mods/files/node_modules/x");
  touch("mods/files/node_modules/x/i.js");
  touch("mods/files/main.js");
  fs::create_directories(dir_ + "/themes");
  touch("themes/dusk.json");
  touch("keys.json");
  std::set<std::string> seen;
  while (!seen.count("keys.json")) {
    auto list = changes.recv_timeout(limit_ms);
    ASSERT_TRUE(list);
    seen.insert(list->begin(), list->end());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"mods/files/main.js", "themes", "themes/dusk.json", "keys.json"}));

  auto second = files::watch(dir_);
  touch("keys.json", "again");
  for (auto* receiver : {&second, &changes}) {
    auto list = receiver->recv_timeout(limit_ms);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, std::vector<std::string>{"keys.json"});
  }
}

}  // namespace
