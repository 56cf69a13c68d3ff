// Files that cannot be written (a full disk): the command whose change did not reach the disk
// answers with the reason, a notice says so once, the write lands on a later tick once there is
// room, and state files set aside at start are noticed.
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "src/persist/persist.h"
#include "src/persist/state_file.h"
#include "tests/app/window/window_fixture.h"

namespace window_unsaved_test {

using namespace window_test;
namespace fs = std::filesystem;

class Unsaved : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    add_mod("toast");
    (void)persist::take_set_aside_notes();
  }
  void TearDown() override {
    persist::set_write_fault(0);
    (void)persist::take_set_aside_notes();
    WindowFixture::TearDown();
  }
  Value reply(std::string_view name, std::string_view args) {
    std::optional<Value> out;
    w->run_as(name, parse_json(args), false, [&](Value v) { out = std::move(v); });
    EXPECT_TRUE(out.has_value()) << name << " answered later";
    return out.value_or(Value());
  }
  // The titles of the toasts shown, oldest first.
  std::vector<std::string> toasts() const {
    std::vector<std::string> titles;
    for (const window::Overlay& o : w->overlays) {
      if (o.kind != window::OverlayKind::Toast || !w->copies.contains(o.copy_key)) continue;
      const Value* title = w->copies.at(o.copy_key).instance.props.find("title");
      titles.push_back(title && title->is_string() ? *title->as_string() : "?");
    }
    return titles;
  }
  // One tick of the window's background work.
  void tick() { executor->advance(400); }

  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Unsaved, AChangeTheDiskCannotTakeIsAnErrorAndANoticeAndLandsOnceThereIsRoom) {
  w = open();
  tick();
  const std::string root = w->layout.id;
  const std::string state = "layouts/.state/main.json";
  ASSERT_FALSE(exists(state));

  persist::set_write_fault(ENOSPC);
  Value answer = reply("layout.resize", R"({"id": ")" + root + R"(", "px": 240})");
  ASSERT_TRUE(answer.find("error")) << js(answer);
  EXPECT_EQ(*answer.find("error"), Value("cannot write " + state + ": No space left on device"));
  EXPECT_EQ(w->layout.size, layout::Size::px(240)) << "the change is kept in the window";
  EXPECT_FALSE(exists(state));
  tick();
  EXPECT_EQ(toasts(), std::vector<std::string>{"Could not save " + state});

  // Another change while the disk is full: an error again, without a second notice; a command
  // that changes nothing is not blamed for the earlier failure.
  answer = reply("layout.resize", R"({"id": ")" + root + R"(", "px": 250})");
  EXPECT_TRUE(answer.find("error")) << js(answer);
  EXPECT_EQ(js(reply("layout.resize", R"({"id": ")" + root + R"("})")), R"({"ok":true})");
  tick();
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_FALSE(exists(state));

  persist::set_write_fault(0);
  tick();
  ASSERT_TRUE(exists(state)) << "written again by the tick";
  EXPECT_EQ(layout_sync::load_state(path(state)).nodes.at(root).size, layout::Size::px(250));
  EXPECT_TRUE(w->unsaved.empty());
  tick();
  EXPECT_EQ(toasts().back(), "Changes saved");
}

TEST_F(Unsaved, CommandsThatWriteAFileTheDiskRefusesAnswerWithTheReason) {
  write("layouts/mine.json", R"({"id": "root", "type": "row", "children": [
    {"id": "main", "type": "block", "content": {"tab": "active"}}]})");
  shared->set("layout", Value("mine"));
  w = open();
  ASSERT_EQ(w->layout_name, "mine");
  const std::optional<std::string> before = read("layouts/mine.json");
  persist::set_write_fault(EROFS);
  Value args = Value::object();
  args.set("layout", parse_json(R"({"id": "x", "type": "row", "children": []})"));
  EXPECT_EQ(js(reply("layout.set", js(args))),
            R"({"error":"cannot write layouts/mine.json: Read-only file system"})");
  EXPECT_EQ(read("layouts/mine.json"), before) << "the previous file is intact";
  EXPECT_NE(w->layout.id, "x");

  // The zoom applies to this run, but the answer says settings.json did not take it.
  write("settings.json", "{}\n");
  persist::set_write_fault(ENOSPC);
  EXPECT_EQ(js(reply("app.zoom_in", "null")), R"({"error":"cannot write settings.json: No space left on device"})");
  EXPECT_EQ(read("settings.json"), "{}\n");
}

TEST_F(Unsaved, AStateFileSetAsideAtStartGetsANotice) {
  write("view.json", std::string(600, '[') + std::string(600, ']'));
  w = open();
  tick();
  EXPECT_FALSE(exists("view.json"));
  EXPECT_TRUE(exists("view.json.bad"));
  EXPECT_EQ(toasts(), std::vector<std::string>{"A file was set aside"});
}

// Shared mod state is written by its own thread: its failure gets a notice at the next tick,
// and so does its landing once the writer got through.
TEST_F(Unsaved, SharedStateThatCannotBeWrittenGetsANoticeUntilItIs) {
  shared = mods::SharedStore::load(path("shared.json"));
  shared->set("frame.welcomed", Value(true));
  shared->finish();
  w = open();
  tick();
  persist::set_write_fault(ENOSPC);
  shared->set("layout", Value("terminals"));
  // Waits for the writer's attempt; only a broken run reaches the bound.
  for (int i = 0; i < 60000 && !shared->write_problem(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  tick();
  tick();
  EXPECT_EQ(toasts(), std::vector<std::string>{"Could not save shared mod state"});
  persist::set_write_fault(0);
  shared->finish();  // the writer tries once more as it ends
  tick();
  tick();
  EXPECT_EQ(toasts().back(), "Changes saved");
  EXPECT_EQ(read("shared.json"), R"({"frame.welcomed":true,"layout":"terminals"})");
}

// A command that changes a shared value (the layout shown) is answered once the writer thread
// has put the change on disk, or with why it could not; the UI thread never waits for it.
TEST_F(Unsaved, AChangeOfASharedValueIsAnsweredOnlyOnceItIsOnDisk) {
  for (const char* name : {"one", "two"})
    write("layouts/" + std::string(name) + ".json", R"({"id": "root", "type": "row", "children": [
      {"id": "main", "type": "block", "content": {"tab": "active"}}]})");
  shared = mods::SharedStore::load(path("shared.json"));
  shared->set("frame.welcomed", Value(true));
  shared->set("layout", Value("one"));
  w = open();
  ASSERT_EQ(w->layout_name, "one");
  tick();

  // Runs the command and waits for its answer, which comes through the executor.
  auto switched = [&](std::string_view to, bool expect_later) {
    std::optional<Value> out;
    w->run_as("layout.switch", parse_json(R"({"name": ")" + std::string(to) + R"("})"), false,
              [&](Value v) { out = std::move(v); });
    EXPECT_EQ(out.has_value(), !expect_later) << "answered before the writer reported";
    // Waits for the writer's report; only a broken run reaches the bound.
    for (int i = 0; i < 60000 && !out; ++i) {
      executor->advance(0);
      if (!out) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out.value_or(Value());
  };

  persist::set_write_fault(ENOSPC);
  EXPECT_EQ(js(switched("two", true)), R"({"error":"cannot write shared.json: No space left on device"})");
  EXPECT_EQ(w->layout_name, "two") << "the switch is kept in the window";
  tick();
  tick();
  EXPECT_EQ(toasts(), std::vector<std::string>{"Could not save shared mod state"});

  persist::set_write_fault(0);
  EXPECT_EQ(js(switched("one", true)), R"({"ok":true})");
  EXPECT_EQ(read("shared.json"), R"({"frame.welcomed":true,"layout":"one"})");
  // Switching to the layout shown changes no shared value: answered at once.
  EXPECT_EQ(js(switched("one", false)), R"({"ok":true})");
}

}  // namespace window_unsaved_test
