// Movable mod windows: the file of places and kept requests, and moving, raising and reopening.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/window/movable.h"
#include "src/window/window.h"
#include "tests/app/window/window_fixture.h"

namespace window_movable_test {

using namespace window_test;
using window::movable::WindowsFile;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, since tests compare them exactly. A file that
// can't be opened gives an empty string.
std::string movable_slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Movable : public WindowFixture {
 protected:
  std::string file_path() const { return path("windows.json"); }
  // Each call makes a new WindowsFile for the home folder, so a check made through it does not go
  // through the object that wrote.
  WindowsFile file() const { return WindowsFile::in(home.path().string()); }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before the next call reads it; binary mode lets broken bytes through unchanged.
  void put(std::string_view text) const { std::ofstream(file_path(), std::ios::binary) << text; }
  // The names beside windows.json, windows.json itself left out.
  std::vector<std::string> set_aside() const {
    std::vector<std::string> out;
    // The trailing dot in the prefix is what leaves windows.json itself out. Directory order is
    // unspecified, so callers check the count before they look at a name.
    for (const auto& e : fs::directory_iterator(home.path()))
      if (e.path().filename().string().starts_with("windows.json.")) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(Movable, APlaceIsWrittenAsWholePixelsInPrettyJsonWithOtherMembersKept) {
  // 120.4 rounds down to 120 and 49.6 rounds up to 50; place_of then gives back the rounded
  // values, not the ones passed in.
  file().remember("clock", {120.4f, 49.6f});
  EXPECT_EQ(movable_slurp(file_path()),
            "{\n  \"places\": {\n    \"clock\": [\n      120.0,\n      50.0\n    ]\n  }\n}\n");
  EXPECT_EQ(file().place_of("clock"), (window::Point{120, 50}));

  put(R"({"theirs": [1, {"a": null}], "places": {"old": [1, 2]}, "after": "x"})");
  // The half in -3.5 goes to -4, away from zero. The write has to add "clock" beside "old" and
  // leave "theirs" and "after" alone, as other members of the file are not this code's to drop.
  file().remember("clock", {-3.5f, 7});
  const Value written = file().read();
  EXPECT_EQ(written, parse_json(R"({"theirs": [1, {"a": null}], "places": {"old": [1, 2], "clock": [-4.0, 7.0]},
                                    "after": "x"})"));
  EXPECT_EQ(written.as_object()->front().key, "theirs") << "members keep their order";
  EXPECT_TRUE(set_aside().empty());
}

TEST_F(Movable, OnlyTwoNumbersMakeAPlace) {
  struct Case {
    const char* places;
    std::optional<window::Point> place;
  };
  const Case cases[] = {
      {R"({"k": [10, 20]})", window::Point{10, 20}},
      {R"({"k": [10.5, -2, "extra"]})", window::Point{10.5f, -2}},
      {R"({"k": [10]})", std::nullopt},
      {R"({"k": ["10", 20]})", std::nullopt},
      {R"({"k": [10, null]})", std::nullopt},
      {R"({"k": {"x": 1, "y": 2}})", std::nullopt},
      {R"({"other": [1, 2]})", std::nullopt},
      {R"([[1, 2]])", std::nullopt},
  };
  for (const Case& c : cases) {
    put(std::string(R"({"places": )") + c.places + "}");
    EXPECT_EQ(file().place_of("k"), c.place) << c.places;
  }
}

TEST_F(Movable, KeptRequestsArePerLayoutAndForgettingMovesTheLastIntoThePlace) {
  WindowsFile f = file();
  EXPECT_TRUE(f.kept("main").empty());
  f.keep("main", "a", parse_json(R"({"key": "a", "keep": true})"));
  f.keep("main", "b", parse_json(R"({"key": "b"})"));
  f.keep("main", "c", parse_json(R"({"key": "c"})"));
  f.keep("other", "a", parse_json(R"({"key": "a", "other": 1})"));
  // Keeping "a" again replaces the stored request instead of merging into it: "keep" disappears,
  // "again" is there, and the entry stays at index 0 with the count still 3. The "a" under "other"
  // is a separate entry.
  f.keep("main", "a", parse_json(R"({"key": "a", "again": true})"));
  ASSERT_EQ(f.kept("main").size(), 3u);
  EXPECT_EQ(f.kept("main")[0], parse_json(R"({"key": "a", "again": true})")) << "stored whole, in its old spot";

  // Taking "b" out of a, b, c must leave a, c, with "c" now in the slot "b" had.
  f.forget("main", "b");
  const std::vector<Value> left = f.kept("main");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(*left[0].find("key"), Value("a"));
  EXPECT_EQ(*left[1].find("key"), Value("c"));
  EXPECT_EQ(f.kept("other").size(), 1u);

  // Forgetting what is not kept writes nothing.
  const auto written = fs::last_write_time(file_path());
  // Set back an hour so that a write would show as a changed time even where the file clock is too
  // coarse to tell two quick writes apart.
  fs::last_write_time(file_path(), written - std::chrono::hours(1));
  f.forget("main", "b");
  f.forget("nowhere", "a");
  EXPECT_EQ(fs::last_write_time(file_path()), written - std::chrono::hours(1));

  // A layout's entry that is not an object counts as nothing kept. The next keep for "main"
  // replaces its array with an object, while the equally odd "x" stays untouched because nothing
  // was kept under it.
  put(R"({"kept": {"main": [1, 2], "x": 3}})");
  EXPECT_TRUE(f.kept("main").empty());
  EXPECT_TRUE(f.kept("x").empty());
  f.keep("main", "a", Value::object());
  EXPECT_EQ(f.read(), parse_json(R"({"kept": {"main": {"a": {}}, "x": 3}})"));
}

TEST_F(Movable, AFileThatIsNoObjectIsSetAsideBeforeTheNextWrite) {
  // Three ways to be no object: JSON cut short, valid JSON of another type, and bytes that are not
  // text.
  for (const char* text : {"{\"places\": {\"a\": [1, 2]", "[1, 2]", "\xff\xfe"}) {
    // Clears what the previous round set aside, so the single file counted below belongs to this
    // text.
    for (const std::string& name : set_aside()) fs::remove(home.at(name));
    put(text);
    EXPECT_EQ(file().read(), Value::object());
    EXPECT_FALSE(file().place_of("a"));
    // Forgetting something absent from an unreadable file needs no write, so the file must stay
    // where it is; the move waits for a real write.
    file().forget("main", "a");
    EXPECT_TRUE(set_aside().empty()) << "nothing written, nothing moved";

    file().remember("b", {1, 2});
    const std::vector<std::string> aside = set_aside();
    ASSERT_EQ(aside.size(), 1u) << text;
    EXPECT_TRUE(aside[0].starts_with("windows.json.corrupt-")) << aside[0];
    // The old content survives byte for byte under the new name, and the fresh file starts from an
    // empty object: the place of "a" in the first text is not carried over.
    EXPECT_EQ(movable_slurp(home.at(aside[0])), text);
    EXPECT_EQ(file().read(), parse_json(R"({"places": {"b": [1.0, 2.0]}})"));
  }
}

class MovableWindows : public Movable {
 protected:
  void SetUp() override {
    Movable::SetUp();
    add_mod("notes");
    w = open();  // the window uses windows.json of its home folder by itself
  }
  // The reference points into w->overlays, so don't hold it across another open or close. It
  // relies on a new overlay being put last.
  window::Overlay& opened(const std::string& id, std::string_view request) {
    w->open_overlay(id, parse_json(request));
    return w->overlays.back();
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(MovableWindows, AMovedKeyedWindowIsRememberedAndOpensThereAgain) {
  opened("o1", R"({"kind": "window", "key": "clock", "mod": "notes"})");
  // Nothing is drawn in these tests, so the rectangle that a frame would record is set by hand; a
  // press needs it to start a move.
  w->geometry["overlay:o1"] = {100, 50, 200, 120};
  w->window_pressed("o1", {110, 60});
  // The press was 10 px right of and below the corner at (100, 50). The pointer then goes 30 px
  // along each axis, so the corner lands at (130, 80), and the release stores that place under the
  // key.
  w->window_pointer_moved({140, 90}, true);
  EXPECT_TRUE(w->window_released());
  EXPECT_EQ(w->overlays.back().place, (window::Point{130, 80}));
  EXPECT_EQ(file().place_of("clock"), (window::Point{130, 80}));

  w->close_overlay("o1");
  EXPECT_EQ(opened("o2", R"({"kind": "window", "key": "clock", "mod": "notes"})").place, (window::Point{130, 80}));
}

TEST_F(MovableWindows, ClicksUnkeyedWindowsAndPressesOnTerminalsWriteNothing) {
  // A wiggle under 4 px is a click.
  opened("k", R"({"kind": "window", "key": "clock", "mod": "notes"})");
  w->geometry["overlay:k"] = {0, 0, 100, 100};
  w->window_pressed("k", {10, 10});
  // The pointer goes 3 px on each axis, about 4.2 px in a straight line, and still counts as a
  // click: the limit holds per axis.
  w->window_pointer_moved({13, 7}, true);
  EXPECT_FALSE(w->window_released());
  EXPECT_FALSE(w->overlays.back().place);

  // An unkeyed window moves, and nothing is written.
  opened("u", R"({"kind": "window", "mod": "notes"})");
  w->geometry["overlay:u"] = {0, 0, 100, 100};
  w->window_pressed("u", {10, 10});
  w->window_pointer_moved({30, 10}, true);
  EXPECT_TRUE(w->window_released());
  EXPECT_EQ(w->overlays.back().place, (window::Point{20, 0}));

  // Never drawn: no move starts.
  opened("n", R"({"kind": "window", "key": "new", "mod": "notes"})");
  w->window_pressed("n", {10, 10});
  EXPECT_FALSE(w->window_press.id);

  // A press on a terminal inside the window belongs to the terminal.
  window::Overlay& t = opened("t", R"({"kind": "window", "key": "term", "mod": "notes"})");
  t.layout = layout::Node("tl", layout::Kind::row());
  t.layout->children().push_back(
      layout::Node("tt", layout::Kind::block(layout::Content{layout::Content::Terminal{"t/9"}})));
  w->geometry["overlay:t"] = {0, 0, 100, 100};
  // The terminal covers y from 20 to 100, leaving a 20 px strip at the top of the window. The
  // press at y 50 lands in the terminal, the one at y 10 in the strip.
  w->geometry["tt"] = {0, 20, 100, 80};
  w->window_pressed("t", {50, 50});
  EXPECT_FALSE(w->window_press.id);
  w->window_pressed("t", {50, 10});
  EXPECT_EQ(w->window_press.id, "t") << "the window's own bar still moves it";

  // Checked once at the end for all the steps above, keyed windows included: a click or a press
  // without a move must not create the file.
  EXPECT_FALSE(fs::exists(file_path()));
}

TEST_F(MovableWindows, RaisingPutsAWindowLast) {
  opened("a", R"({"kind": "window", "mod": "notes"})");
  opened("b", R"({"kind": "window", "mod": "notes"})");
  opened("c", R"({"kind": "window", "mod": "notes"})");
  auto order = [&] {
    std::string ids;
    for (const auto& o : w->overlays) ids += o.id;
    return ids;
  };
  w->raise_window("a");
  EXPECT_EQ(order(), "bca");
  // Raising the window that is already last, or an id that is not open, leaves the order alone.
  w->raise_window("a");
  w->raise_window("gone");
  EXPECT_EQ(order(), "bca");
}

TEST_F(MovableWindows, KeptWindowsFollowTheirLayout) {
  opened("x", R"({"kind": "window", "keep": true, "mod": "notes"})");
  EXPECT_FALSE(fs::exists(file_path())) << "keep without a key stores nothing";

  opened("k1", R"({"kind": "window", "key": "one", "keep": true, "mod": "notes"})");
  opened("k2", R"({"kind": "window", "key": "two", "keep": true, "mod": "notes"})");
  // Written straight to the file under another layout's name, so it is stored without a window
  // being open for it.
  file().keep("other", "three", parse_json(R"({"kind": "window", "key": "three", "keep": true, "mod": "notes"})"));
  ASSERT_EQ(file().kept(w->layout_name).size(), 2u);
  opened("k2b", R"({"kind": "window", "key": "two", "keep": false, "mod": "notes"})");
  ASSERT_EQ(file().kept(w->layout_name).size(), 1u) << "reopened without keep: forgotten";

  // Cleared directly instead of through close_overlay, which also forgets a closed window's key.
  w->overlays.clear();
  w->layout_name = "other";
  w->open_kept_windows();
  ASSERT_EQ(w->overlays.size(), 1u);
  EXPECT_EQ(w->overlays[0].key, "three");
  EXPECT_TRUE(w->overlays[0].id.starts_with("o")) << w->overlays[0].id;
  // Reopening sends the stored request, "keep" included, through the same path, so it must end as
  // one entry under "three", neither lost nor doubled.
  EXPECT_EQ(file().kept("other").size(), 1u) << "still kept";
}

}  // namespace window_movable_test
