// Reading the application's own state files: start-up never depends on their size or shape. A
// file past the limits or unreadable is moved aside as "<name>.bad" with a note and a report
// beside it; a missing file and one that is merely not JSON are the callers' business. And a write the disk refuses leaves
// the previous file as it was.
#include "src/persist/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/place/place.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace fs = std::filesystem;
namespace persist = mirvo_app::persist;
namespace place = mirvo_app::place;

namespace {

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)persist::take_set_aside_notes(); }
  void TearDown() override {
    persist::set_write_fault(0);
    (void)persist::take_set_aside_notes();
  }
  std::string path(const std::string& name) const { return temp_.at(name); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name), std::ios::binary) << text; }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  mirvo_app::test_support::TempDir temp_{"mirvo-state-file"};
};

constexpr persist::StateLimits small{1024, 4};

// A JSON object of about `size` bytes made of small members.
std::string many_members(size_t size) {
  std::string text = "{";
  for (size_t i = 0; text.size() < size; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  return text + "}";
}

TEST_F(StateFileTest, AFilePastItsLimitsOrUnreadableIsMovedAsideAndNoted) {
  enum class Plant { Text, Folder, Fifo };
  const struct {
    const char* what;
    Plant plant;
    std::string text;
    std::string why;
  } cases[] = {
      {"too big", Plant::Text, many_members(2000), " is larger than 1 KiB"},
      {"too deep", Plant::Text, "[[[[[[[[1]]]]]]]]", "nested deeper than 4 levels"},
      {"a folder", Plant::Folder, "", "Is a directory (os error 21)"},
      {"a pipe", Plant::Fifo, "", " is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("state.json");
    if (c.plant == Plant::Text) write("state.json", c.text);
    if (c.plant == Plant::Folder) fs::create_directory(file);
    if (c.plant == Plant::Fifo) ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto read_back = persist::read_state(file, small, "test");
    ASSERT_FALSE(read_back);
    EXPECT_EQ(read_back.error().fault, persist::StateFault::SetAside);
    EXPECT_NE(read_back.error().message.find(c.why), std::string::npos) << read_back.error().message;
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(read_back.error().aside, file + ".bad");
    if (c.plant == Plant::Text) EXPECT_EQ(read(file + ".bad"), c.text) << "kept as it was";
    const std::vector<std::string> notes = persist::take_set_aside_notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], file + ": " + read_back.error().message + "; kept as " + file + ".bad");
    EXPECT_EQ(read(path("state.error")), "state.json was set aside as state.json.bad: " + read_back.error().message + "\n");
    fs::remove_all(file + ".bad");
  }
}

TEST_F(StateFileTest, AnEarlierBadFileIsKeptAndMissingOrInvalidFilesAreLeftToTheCaller) {
  write("state.json.bad", "first");
  write("state.json", "[[[[[[[[1]]]]]]]]");
  EXPECT_EQ(persist::read_state(path("state.json"), small, "test").error().aside, path("state.json.bad-2"));
  EXPECT_EQ(read(path("state.json.bad")), "first");

  EXPECT_EQ(persist::read_state(path("state.json"), small, "test").error().fault, persist::StateFault::Missing);
  fs::create_symlink("nowhere", path("state.json"));
  EXPECT_EQ(persist::read_state(path("state.json"), small, "test").error().fault, persist::StateFault::Missing);
  fs::remove(path("state.json"));
  for (const char* text : {"", "{", "\xff"}) {
    write("state.json", text);
    EXPECT_EQ(persist::read_state(path("state.json"), small, "test").error().fault, persist::StateFault::Invalid) << text;
    EXPECT_TRUE(fs::exists(path("state.json")));
  }
  write("state.json", R"({"a": [1, {"b": 2}]})");
  auto value = persist::read_state(path("state.json"), small, "test");
  ASSERT_TRUE(value);
  EXPECT_EQ(support::json::to_string(*value), R"({"a":[1,{"b":2}]})");
  EXPECT_EQ(persist::take_set_aside_notes().size(), 1u) << "only the file set aside is noted";
}

// A full disk, a read-only or a quota-bound file system: the write fails with the reason, the
// previous file stays whole and no temporary file is left behind.
TEST_F(StateFileTest, AWriteTheDiskRefusesKeepsThePreviousFile) {
  ASSERT_TRUE(persist::write_atomic(path("shared.json"), "before"));
  for (int code : {ENOSPC, EROFS, EDQUOT}) {
    persist::set_write_fault(code);
    auto written = persist::write_atomic(path("shared.json"), "after");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, code);
    EXPECT_EQ(written.error().message, std::strerror(code));
    EXPECT_EQ(read(path("shared.json")), "before");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 1);
  }
  persist::set_write_fault(0);
  ASSERT_TRUE(persist::write_atomic(path("shared.json"), "after"));
  EXPECT_EQ(read(path("shared.json")), "after");
}

// window.json of 3.9 MiB, one nested too deep and one that cannot be read: each is moved aside
// and the window opens with the default place; the file set aside is never written over.
class WindowJsonTest : public StateFileTest {
 protected:
  void SetUp() override {
    StateFileTest::SetUp();
    ::setenv("MIRVO_APP_HOME", temp_.path().c_str(), 1);
    place::forget_current();
  }
  void TearDown() override {
    place::forget_current();
    StateFileTest::TearDown();
  }
  mirvo_test::RestoreEnv env_{"MIRVO_APP_HOME"};
};

TEST_F(WindowJsonTest, AFilePastTheLimitsIsMovedAsideAndTheWindowOpensWithDefaults) {
  const std::string big = many_members(size_t(39) << 17);  // 3.9 MiB
  const std::string deep = R"({"state": "windowed", "bounds": [[[[[[[[[[1]]]]]]]]], 0, 640, 480]})";
  for (const std::string* text : {&big, &deep, static_cast<const std::string*>(nullptr)}) {
    if (text) write("window.json", *text);
    else fs::create_directory(path("window.json"));
    place::forget_current();
    EXPECT_EQ(place::current(), std::nullopt);
    EXPECT_FALSE(fs::exists(path("window.json")));
    if (text) EXPECT_EQ(read(path("window.json.bad")), *text);
    else EXPECT_TRUE(fs::is_directory(path("window.json.bad")));
    const place::Initial initial = place::initial_for(place::current(), {});
    EXPECT_EQ(initial.bounds.size.width.value, place::default_width);
    EXPECT_EQ(persist::take_set_aside_notes().size(), 1u);

    // The next write makes a fresh file; the one set aside stays.
    place::write(place::Place{place::State::Windowed, {1, 2, 800, 600}, std::nullopt});
    EXPECT_EQ(place::load(), (place::Place{place::State::Windowed, {1, 2, 800, 600}, std::nullopt}));
    fs::remove_all(path("window.json.bad"));
    fs::remove(path("window.json"));
  }
}

// A window.json that is there but is no placement (cut short, not JSON, binary, another shape)
// is moved aside before anything replaces it, and said so beside it in window.error; the report
// stays while its copy does.
TEST_F(WindowJsonTest, AFileThatIsNoPlacementIsKeptAsideAndReported) {
  std::string binary(4096, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = char(i * 37 % 256);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut short", R"({"state": "windowed", "bounds": [10, 20, 80)"},
      {"not JSON", "{bad}"},
      {"binary", binary},
      {"another shape", R"({"state": "minimized", "bounds": [1, 2, 800, 600]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("window.json", c.text);
    place::forget_current();
    EXPECT_EQ(place::current(), std::nullopt);
    EXPECT_FALSE(fs::exists(path("window.json")));
    EXPECT_EQ(read(path("window.json.bad")), c.text) << "kept as it was";
    const std::string report = read(path("window.error"));
    EXPECT_TRUE(report.starts_with("window.json was set aside as window.json.bad: ")) << report;
    EXPECT_TRUE(report.ends_with("\n"));
    EXPECT_EQ(persist::take_set_aside_notes().size(), 1u);

    // A fresh file reads well; the report stays as long as the copy is there.
    place::write(place::Place{place::State::Windowed, {1, 2, 800, 600}, std::nullopt});
    EXPECT_TRUE(place::load());
    EXPECT_TRUE(fs::exists(path("window.error")));
    fs::remove(path("window.json.bad"));
    EXPECT_TRUE(place::load());
    EXPECT_FALSE(fs::exists(path("window.error"))) << "the copy is gone: so is the report";
    fs::remove(path("window.json"));
  }
}

// A placement the disk refuses is kept: each retry tries again and says why until it lands.
TEST_F(WindowJsonTest, AFailedPlacementWriteIsTriedAgainUntilItLands) {
  const place::Place first{place::State::Windowed, {1, 2, 800, 600}, std::nullopt};
  place::write(first);
  EXPECT_EQ(place::retry(), std::nullopt) << "nothing to retry";
  place::Observed moved;
  moved.bounds = {{zoda::Pixels(5), zoda::Pixels(6)}, {zoda::Pixels(900), zoda::Pixels(700)}};
  ASSERT_TRUE(place::note(moved));
  persist::set_write_fault(ENOSPC);
  place::write(*place::current());
  EXPECT_EQ(place::retry(), "cannot write " + place::file_path() + ": No space left on device");
  EXPECT_EQ(place::load(), first) << "the previous file is intact";
  persist::set_write_fault(0);
  EXPECT_EQ(place::retry(), std::nullopt);
  EXPECT_EQ(place::load(), place::current());
}

}  // namespace
