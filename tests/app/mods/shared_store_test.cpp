// The shared values kept in shared.json: the file's form and order, what a change writes, files
// that cannot be used (moved aside, or left alone and never overwritten), a burst of changes
// ending with the last state on disk, links kept, and the UI thread's store read on first use.
#include "src/mods/shared.h"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "src/mods/request.h"
#include "src/persist/persist.h"
#include "tests/app/capture.h"
#include "tests/app/restore.h"

namespace mods = mirvo_app::mods;
namespace json = support::json;
namespace fs = std::filesystem;

namespace {

std::string shared_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

json::Value shared_parse(std::string_view text) { return *json::parse(text); }

class SharedStoreTest : public ::testing::Test {
 protected:
  std::string file() const { return home_.home() + "/shared.json"; }
  void write(const std::string& text) const {
    fs::create_directories(home_.home());
    std::ofstream(file()) << text;
  }
  // The files beside shared.json whose names begin with "shared.json.corrupt-".
  size_t set_aside() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(home_.home()))
      count += entry.path().filename().string().starts_with("shared.json.corrupt-");
    return count;
  }

  mirvo_test::RestoreEnv env_{"MIRVO_APP_HOME", "XDG_RUNTIME_DIR"};
  mirvo_test::TempHome home_;
};

}  // namespace

TEST_F(SharedStoreTest, ChangesAreWrittenCompactInTheOrderKeysWereFirstStored) {
  write(R"({"space.colors": {"sp1": "red"}, "layout": "main"})");
  auto store = mods::SharedStore::load(file());
  EXPECT_EQ(store->get("layout"), json::Value("main"));
  EXPECT_EQ(store->get("missing"), std::nullopt);

  EXPECT_FALSE(store->set("layout", json::Value("main"))) << "the same value is no change";
  store->finish();
  EXPECT_EQ(shared_text(file()), R"({"space.colors": {"sp1": "red"}, "layout": "main"})") << "nothing written";

  EXPECT_TRUE(store->set("frame.welcomed", json::Value("finished")));
  EXPECT_TRUE(store->set("space.colors", shared_parse(R"({"sp1":"blue"})")));
  EXPECT_TRUE(store->set("count", shared_parse("1")));
  EXPECT_TRUE(store->set("count", shared_parse("1.0"))) << "an integer and a decimal are different values";
  store->finish();
  EXPECT_EQ(shared_text(file()),
            R"({"space.colors":{"sp1":"blue"},"layout":"main","frame.welcomed":"finished","count":1.0})");
}

TEST_F(SharedStoreTest, AFileThatIsNoObjectIsMovedAsideAndTheNextChangeWritesAFreshOne) {
  for (const char* text : {"[1, 2]", "not json", ""}) {
    write(text);
    auto store = mods::SharedStore::load(file());
    EXPECT_FALSE(fs::exists(file())) << text;
    EXPECT_EQ(store->get("layout"), std::nullopt);
    EXPECT_TRUE(store->set("layout", json::Value("main")));
    store->finish();
    EXPECT_EQ(shared_text(file()), R"({"layout":"main"})") << text;
  }
  EXPECT_EQ(set_aside(), 3u) << "each invalid file is kept";
}

// Too big, too deep or unreadable: moved aside as "shared.json.bad", kept as it was, and the
// store starts empty and saves again.
TEST_F(SharedStoreTest, AFilePastTheLimitsOrUnreadableIsMovedAsideAndKept) {
  std::string big = "{";
  for (size_t i = 0; big.size() < (size_t(39) << 17); ++i) big += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  big += "}";  // 3.9 MiB of small members
  const std::string deep = R"({"layout": )" + std::string(100, '[') + std::string(100, ']') + "}";
  for (const std::string* text : {&std::as_const(big), &deep, static_cast<const std::string*>(nullptr)}) {
    if (text) write(*text);
    else fs::create_directories(file());  // a folder where the file should be: it cannot be read
    auto store = mods::SharedStore::load(file());
    EXPECT_FALSE(fs::exists(file()));
    if (text) EXPECT_EQ(shared_text(file() + ".bad"), *text);
    else EXPECT_TRUE(fs::is_directory(file() + ".bad"));
    EXPECT_EQ(store->get("k1"), std::nullopt);
    EXPECT_TRUE(store->set("layout", json::Value("main")));
    store->finish();
    EXPECT_EQ(shared_text(file()), R"({"layout":"main"})");
    fs::remove_all(file() + ".bad");
    fs::remove(file());
  }
}

// A value that would take the file past its limits is refused with the reason, the store keeps
// what it held, and later changes are still saved (a 2 MiB value stopped every later write).
TEST_F(SharedStoreTest, AValuePastTheFileLimitsIsRefusedAndLaterChangesAreSaved) {
  write("{}");
  auto store = mods::SharedStore::load(file());
  ASSERT_TRUE(store->set("layout", json::Value("main")));
  auto nested = [](size_t levels) {
    return shared_parse(std::string(levels, '[') + std::string(levels, ']'));
  };
  const std::string two_mib(size_t(2) << 20, 'x');
  struct Case {
    const char* key;
    json::Value value;
    std::string error;
  } cases[] = {
      {"big", json::Value(two_mib), "setting `big` refused: the shared values would take more than 1 MiB"},
      {"layout", json::Value(two_mib), "setting `layout` refused: the shared values would take more than 1 MiB"},
      {"deep", nested(64), "setting `deep` refused: the shared values would nest deeper than 64 levels"},
  };
  for (Case& c : cases) {
    std::expected<bool, std::string> refused = store->try_set(c.key, std::move(c.value));
    ASSERT_FALSE(refused) << c.key;
    EXPECT_EQ(refused.error(), c.error);
  }
  EXPECT_EQ(store->get("big"), std::nullopt);
  EXPECT_EQ(store->get("layout"), json::Value("main")) << "a refused value leaves the one stored";
  EXPECT_EQ(store->try_set("deep", nested(63)), true) << "as deep as the file may be";
  EXPECT_EQ(store->try_set("frame.welcomed", json::Value("finished")), true);
  EXPECT_FALSE(store->set("big", json::Value(two_mib))) << "a refusal is no change";
  store->finish();
  EXPECT_EQ(shared_text(file()), R"({"layout":"main","deep":)" + std::string(63, '[') + std::string(63, ']') +
                                     R"(,"frame.welcomed":"finished"})");
  // The file as saved reads back whole.
  EXPECT_EQ(mods::SharedStore::load(file())->get("frame.welcomed"), json::Value("finished"));
}

// A key given twice keeps the place of the first and the value of the last, in a big file too.
TEST_F(SharedStoreTest, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  std::string text = R"({"a":0,"b":1)";
  for (int i = 0; i < 2000; ++i) text += ",\"n" + std::to_string(i) + "\":" + std::to_string(i);
  text += R"(,"a":2})";
  write(text);
  auto store = mods::SharedStore::load(file());
  EXPECT_EQ(store->get("a"), json::Value(2));
  EXPECT_EQ(store->get("n1999"), json::Value(1999));
  EXPECT_TRUE(store->snapshot().starts_with(R"({"a":2,"b":1,"n0":0,)")) << store->snapshot().substr(0, 40);
}

// A full disk: the change is not on disk, the store says why, and the snapshot is written once
// there is room, without another change.
TEST_F(SharedStoreTest, AWriteTheDiskRefusesIsReportedAndTriedAgain) {
  write(R"({"layout":"main"})");
  auto store = mods::SharedStore::load(file());
  mirvo_app::persist::set_write_fault(ENOSPC);
  EXPECT_TRUE(store->set("layout", json::Value("terminals")));
  std::optional<std::string> problem;
  // Waits for the writer's first attempt; only a broken run reaches the bound.
  for (int i = 0; i < 60000 && !problem; ++i) {
    problem = store->write_problem();
    if (!problem) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  mirvo_app::persist::set_write_fault(0);
  EXPECT_EQ(problem, "cannot write " + file() + ": No space left on device");
  store->finish();
  EXPECT_EQ(shared_text(file()), R"({"layout":"terminals"})") << "written at the latest when the writer ends";
  EXPECT_EQ(store->write_problem(), std::nullopt);
}

// Whoever made a change hears whether it reached the disk: the reason while the disk refuses,
// nothing once a newer snapshot holding it landed.
TEST_F(SharedStoreTest, AChangeIsReportedOnceItIsOnDiskOrCouldNotBe) {
  fs::create_directories(home_.home());
  auto store = mods::SharedStore::load(file());
  auto outcome = [&](uint64_t number) {
    std::promise<std::optional<std::string>> told;
    std::future<std::optional<std::string>> heard = told.get_future();
    store->when_written(number, [&](std::optional<std::string> reason) { told.set_value(std::move(reason)); });
    return heard.get();
  };
  EXPECT_EQ(store->last_sent(), 0u);
  EXPECT_EQ(outcome(0), std::nullopt) << "nothing sent, nothing to wait for";

  struct FaultOff {
    ~FaultOff() { mirvo_app::persist::set_write_fault(0); }
  } fault_off;
  mirvo_app::persist::set_write_fault(ENOSPC);
  EXPECT_TRUE(store->set("layout", json::Value("terminals")));
  const uint64_t refused = store->last_sent();
  EXPECT_EQ(refused, 1u);
  EXPECT_EQ(outcome(refused), "No space left on device");

  mirvo_app::persist::set_write_fault(0);
  EXPECT_FALSE(store->set("layout", json::Value("terminals"))) << "no change, nothing sent";
  EXPECT_EQ(store->last_sent(), refused);
  EXPECT_TRUE(store->set("layout", json::Value("main")));
  EXPECT_EQ(outcome(store->last_sent()), std::nullopt);
  EXPECT_EQ(outcome(refused), std::nullopt) << "on disk by now, in the newer snapshot";
  store->finish();
  EXPECT_EQ(shared_text(file()), R"({"layout":"main"})");
}

TEST_F(SharedStoreTest, ABurstOfChangesEndsWithTheLastStateInTheFile) {
  auto store = mods::SharedStore::load(file());
  fs::create_directories(home_.home());
  for (int i = 0; i < 100; ++i) store->set("n", json::Value(static_cast<long long>(i)));
  store->finish();
  EXPECT_EQ(shared_text(file()), R"({"n":99})");
  // A change after finishing starts a new writer; dropping the store finishes it too.
  store->set("n", json::Value(100LL));
  store.reset();
  EXPECT_EQ(shared_text(file()), R"({"n":100})");
}

TEST_F(SharedStoreTest, ALinkedFileKeepsItsLink) {
  fs::create_directories(home_.home() + "/elsewhere");
  std::ofstream(home_.home() + "/elsewhere/shared.json") << "{}";
  fs::create_symlink("elsewhere/shared.json", file());
  auto store = mods::SharedStore::load(file());
  store->set("layout", json::Value("main"));
  store->finish();
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(shared_text(home_.home() + "/elsewhere/shared.json"), R"({"layout":"main"})");
}

TEST_F(SharedStoreTest, TheThreadsStoreIsReadOnFirstUseAndAChangeAsksForARefresh) {
  write(R"({"frame.welcomed":"skipped"})");
  mods::forget_shared_store();
  EXPECT_FALSE(mods::shared_store_loaded());
  EXPECT_EQ(mods::shared_store()->get("frame.welcomed"), json::Value("skipped"));
  EXPECT_TRUE(mods::shared_store_loaded());

  mods::RequestReceiver requests = mods::install_request_channel();
  mods::set_shared("frame.welcomed", json::Value("skipped"));
  EXPECT_FALSE(requests.try_recv()) << "no change, no refresh";
  mods::set_shared("layout", json::Value("main"));
  std::optional<mods::Request> refresh = requests.try_recv();
  ASSERT_TRUE(refresh);
  EXPECT_TRUE(std::holds_alternative<mods::Request::Refresh>(refresh->what));
  mods::forget_request_channel();

  mods::forget_shared_store();
  EXPECT_FALSE(mods::shared_store_loaded());
  EXPECT_EQ(shared_text(file()), R"({"frame.welcomed":"skipped","layout":"main"})");
}
