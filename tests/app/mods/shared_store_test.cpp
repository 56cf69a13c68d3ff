// The shared values kept in shared.json: the file's form and order, what a change writes, files
// that cannot be used (moved aside, or left alone and never overwritten), a burst of changes
// ending with the last state on disk, links kept, and the UI thread's store read on first use.
#include "src/mods/shared.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/mods/request.h"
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

TEST_F(SharedStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // A folder where the file should be: it cannot be read as one.
  fs::create_directories(file());
  auto store = mods::SharedStore::load(file());
  EXPECT_TRUE(store->set("layout", json::Value("main")));
  EXPECT_EQ(store->get("layout"), json::Value("main")) << "the change lives in memory";
  store->finish();
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_EQ(set_aside(), 0u);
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
