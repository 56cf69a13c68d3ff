/*
 * Checks how a window's place (state, windowed bounds, display) is turned into text and back,
 * tracked while the window changes, and used to pick the bounds a new window opens with. Noting
 * compares an observed window with the process-wide current place, which is first filled from the
 * stored file, and returns a place only when something changed. Writing is separate: a Keeper
 * delays it after a move, or does it at once on save. As the current place outlives a test, the
 * fixture points the home folder at a fresh one and forgets that place before and after.
 */
#include "src/place/place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace mirvo_app::place {
namespace {

using mirvo_test::RestoreEnv;
using test_support::TempDir;
using zoda::px;

// Every test gets its own home folder and starts with no current place read; both are put back.
class PlaceTest : public ::testing::Test {
 protected:
  // The environment is saved before it is changed, and the current place is forgotten only once
  // the new home is set, so the next read looks in this test's folder.
  PlaceTest() : env_({"MIRVO_APP_HOME"}), home_("place") {
    ::setenv("MIRVO_APP_HOME", home_.path().c_str(), 1);
    forget_current();
  }
  // The body runs before the members are destroyed, so no place read from this home outlives the
  // folder.
  ~PlaceTest() override { forget_current(); }

  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next call reads it. Put the file down before the first note, as a place already current is
  // what later notes compare with.
  void put_file(const std::string& text) { std::ofstream(file_path()) << text; }
  // Nullopt means the file cannot be opened, which keeps "nothing written" apart from an empty
  // file.
  std::optional<std::string> file_text() const {
    std::ifstream in(file_path());
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Members are destroyed in reverse order: the folder goes first, then the variable gets its old
  // value back.
  RestoreEnv env_;
  TempDir home_;
};

// Takes a corner and a size, not two corners.
Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

TEST_F(PlaceTest, TheFileIsTwoSpaceJsonInMemberOrderAndReadsBack) {
  // 20.5 is exact in binary, so the text is short and the place read back compares equal.
  Place place{State::Maximized, {10, 20.5f, 1280, 820}, "0a1b2c3d-0000-4000-8000-00000000000f"};
  const std::string text = to_json(place);
  EXPECT_EQ(text,
            "{\n  \"state\": \"maximized\",\n  \"bounds\": [\n    10.0,\n    20.5,\n    1280.0,\n    820.0\n  ],\n"
            "  \"display\": \"0a1b2c3d-0000-4000-8000-00000000000f\"\n}\n");
  EXPECT_EQ(parse(text), place);
  // Without a display the member is left out, not written as null.
  EXPECT_EQ(to_json(Place{State::Windowed, {1, 2, 3, 4}, std::nullopt}).find("display"), std::string::npos);
  // Not-a-number has no JSON form: it is written as null and the file no longer reads.
  Place broken{State::Windowed, {std::numeric_limits<float>::quiet_NaN(), 0, 800, 600}, std::nullopt};
  EXPECT_NE(to_json(broken).find("null"), std::string::npos);
  EXPECT_EQ(parse(to_json(broken)), std::nullopt);
}

TEST_F(PlaceTest, ReadingAcceptsTheObjectAndArrayFormsAndRefusesEverythingElse) {
  const Place windowed{State::Windowed, {1, 2, 800, 600}, std::nullopt};
  const Place with_display{State::Fullscreen, {1, 2, 800, 600}, "u"};
  struct Case {
    const char* text;
    std::optional<Place> expected;
  };
  // The array form is positional: state, bounds, then an optional display. An unknown member is
  // skipped and a null display counts as none, but a repeated member, a null bound or a count
  // other than four refuses the whole text.
  const Case cases[] = {
      {R"({"state":"windowed","bounds":[1,2,800,600]})", windowed},
      {R"({"bounds":[1,2,800,600],"extra":{"x":1},"state":"windowed"})", windowed},
      {R"({"state":"fullscreen","bounds":[1,2,800,600],"display":"u"})", with_display},
      {R"(["windowed",[1,2,800,600]])", windowed},
      {R"(["fullscreen",[1,2,800,600],"u"])", with_display},
      {R"({"state":"windowed","bounds":[1,2,800,600],"display":null})", windowed},
      {R"({"state":"minimized","bounds":[1,2,800,600]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,800]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,800,600,5]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,"800",600]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,null,600]})", std::nullopt},
      {R"({"state":"windowed"})", std::nullopt},
      {R"({"bounds":[1,2,800,600]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,800,600],"display":7})", std::nullopt},
      {R"({"state":"windowed","state":"windowed","bounds":[1,2,800,600]})", std::nullopt},
      {R"(["windowed"])", std::nullopt},
      {R"("windowed")", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

// The steps build on each other: every note is compared with the place the earlier ones left
// current.
TEST_F(PlaceTest, NotingKeepsTheWindowedBoundsWhileMaximizedAndIgnoresZeroWidths) {
  // No file: the first note is a change.
  std::optional<Place> first = note(Observed{State::Windowed, rect(100, 50, 900, 700), "d"});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bounds, (std::array<float, 4>{100, 50, 900, 700}));
  EXPECT_EQ(note(Observed{State::Windowed, rect(100, 50, 900, 700), "d"}), std::nullopt);
  // A new display alone is a change.
  EXPECT_TRUE(note(Observed{State::Windowed, rect(100, 50, 900, 700), std::nullopt}));

  std::optional<Place> maximized = note(Observed{State::Maximized, rect(0, 0, 1920, 1080), std::nullopt});
  ASSERT_TRUE(maximized);
  EXPECT_EQ(maximized->state, State::Maximized);
  // The maximized rectangle, 1920 x 1080, is dropped and the last windowed one kept, so that
  // leaving the maximized state has a size to return to.
  EXPECT_EQ(maximized->bounds, (std::array<float, 4>{100, 50, 900, 700}));
  std::optional<Place> back = note(Observed{State::Windowed, rect(30, 40, 640, 480), std::nullopt});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bounds, (std::array<float, 4>{30, 40, 640, 480}));

  // A width of zero or less is no change and leaves the current bounds alone.
  EXPECT_EQ(note(Observed{State::Windowed, rect(30, 40, 0, 480), std::nullopt}), std::nullopt);
  EXPECT_EQ(note(Observed{State::Windowed, rect(30, 40, -5, 480), std::nullopt}), std::nullopt);
  ASSERT_TRUE(current());
  EXPECT_EQ(current()->bounds, (std::array<float, 4>{30, 40, 640, 480}));
  EXPECT_FALSE(file_text()) << "noting writes nothing";
}

TEST_F(PlaceTest, TheFirstNoteReadsTheStoredPlace) {
  put_file(R"({"state":"windowed","bounds":[100,50,900,700]})");
  // With no file the first note would be a change; nullopt here shows that the stored place was
  // read and found equal.
  EXPECT_EQ(note(Observed{State::Windowed, rect(100, 50, 900, 700), std::nullopt}), std::nullopt);
  std::optional<Place> maximized = note(Observed{State::Maximized, rect(0, 0, 1920, 1080), std::nullopt});
  ASSERT_TRUE(maximized);
  EXPECT_EQ(maximized->bounds, (std::array<float, 4>{100, 50, 900, 700}));
}

TEST_F(PlaceTest, InitialBoundsFollowTheStoredPlaceAndTheAttachedDisplays) {
  // The first rectangle decides whether a stored corner lies on the display, the second is the
  // area to centre in. They differ on purpose: the primary one loses 25 points at the top, and the
  // side one starts at 1920 in the first but at 0 in the second.
  const Screen primary{zoda::platform::DisplayId{1}, "p", rect(0, 0, 1920, 1080), rect(0, 25, 1920, 1055)};
  const Screen side{zoda::platform::DisplayId{2}, "s", rect(1920, 0, 2560, 1440), rect(0, 0, 2560, 1440)};
  const Screen both[] = {primary, side};
  using zoda::platform::DisplayId;
  struct Case {
    const char* name;
    std::optional<Place> place;
    std::span<const Screen> screens;
    Initial expected;
  };
  // Centring on the primary display gives x = (1920 - 1280) / 2 = 320 and y = 25 + (1055 - 820) /
  // 2 = 142.5. On the side display 1000 x 600 lands at (2560 - 1000) / 2 = 780 and (1440 - 600) /
  // 2 = 420. Falling back to the primary display leaves the display empty, while a stored display
  // that is attached is named even when the corner misses it.
  const Case cases[] = {
      {"no file: 1280 x 820 centred on the primary display", std::nullopt, both,
       {State::Windowed, rect(320, 142.5f, 1280, 820), std::nullopt}},
      {"no display at all: at the origin", std::nullopt, {}, {State::Windowed, rect(0, 0, 1280, 820), std::nullopt}},
      {"a small size grows to 480 x 320 at the stored corner",
       Place{State::Windowed, {2000, 100, 300, 200}, "s"},
       both,
       {State::Windowed, rect(2000, 100, 480, 320), DisplayId{2}}},
      {"a detached display: centred on the primary one, state kept",
       Place{State::Maximized, {2000, 100, 1000, 600}, "gone"},
       both,
       {State::Maximized, rect(460, 252.5f, 1000, 600), std::nullopt}},
      {"a corner one point left of the display: centred on it",
       Place{State::Windowed, {1919, 100, 1000, 600}, "s"},
       both,
       {State::Windowed, rect(780, 420, 1000, 600), DisplayId{2}}},
      {"no display stored: centred on the primary one", Place{State::Fullscreen, {5, 5, 800, 600}, std::nullopt},
       both, {State::Fullscreen, rect(560, 252.5f, 800, 600), std::nullopt}},
      {"a corner on the display whose window reaches past it keeps its place",
       Place{State::Windowed, {1900, 1000, 800, 600}, "p"},
       both,
       {State::Windowed, rect(1900, 1000, 800, 600), DisplayId{1}}},
      {"not-a-number sizes become the minimum",
       Place{State::Windowed, {10, 10, std::numeric_limits<float>::quiet_NaN(), 400}, "p"},
       both,
       {State::Windowed, rect(10, 10, 480, 400), DisplayId{1}}},
  };
  for (const Case& c : cases) {
    Initial got = initial_for(c.place, c.screens);
    EXPECT_EQ(got.state, c.expected.state) << c.name;
    EXPECT_EQ(got.bounds, c.expected.bounds) << c.name;
    EXPECT_EQ(got.display, c.expected.display) << c.name;
  }
}

TEST_F(PlaceTest, UuidTextIsLowerCaseAndHyphenated) {
  // The first byte, 0x0A, shows that a leading zero is kept.
  std::array<uint8_t, 16> bytes{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71,
                                0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};
  EXPECT_EQ(uuid_text(bytes), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
}

struct PlacedRoot : zoda_test::DrawsNothing<PlacedRoot> {};

// The window's side on the virtual clock: a burst of moves writes once, 400 ms after the last;
// closing writes at once and a delayed write still pending never puts an older place back.
TEST_F(PlaceTest, ABurstOfMovesWritesOnceAndSaveLeavesTheNewestPlace) {
  zoda_test::app::TestApp t;
  std::array<uint8_t, 16> id{};
  // Only the last byte is set, which gives the text ending in 7 expected in the file below.
  id[15] = 7;
  auto display = std::make_shared<zoda_test::TestDisplay>(zoda::platform::DisplayId{1}, rect(0, 0, 1920, 1080),
                                                          rect(0, 0, 1920, 1080), 1.0f);
  display->set_uuid(id);
  t.platform().set_displays({display});

  zoda::WindowHandle<PlacedRoot> handle = t.open_window<PlacedRoot>(
      [](zoda::Window&, zoda::App& app) { return app.new_entity<PlacedRoot>([](zoda::Context<PlacedRoot>&) { return PlacedRoot{}; }); });
  zoda_test::TestPlatformWindow& platform_window = t.platform_window(handle);
  Keeper keeper;
  // Stands in for the window's own notification: the test tells the keeper of a move by hand, then
  // lets the scheduled work run up to its wait before the clock moves on.
  auto changed = [&] {
    t.update([&](zoda::App& app) {
      (void)app.update_window(handle, [&](zoda::AnyView, zoda::Window& window, zoda::App& inner) {
        keeper.bounds_changed(window, inner);
      });
    });
    t.run_until_parked();
  };
  // The moves fall at 0, 300 and 600 ms and the loop ends at 900. A write left over from the first
  // move would have landed at 400, so a missing file proves it was cancelled.
  for (float x : {10.f, 20.f, 30.f}) {
    platform_window.simulate_move({px(x), px(40)});
    changed();
    t.advance_clock(zoda::Duration::milliseconds(300));
  }
  EXPECT_FALSE(file_text()) << "each move cancels the write before it";
  // Reaches 1000 ms, exactly 400 after the last move.
  t.advance_clock(zoda::Duration::milliseconds(100));
  t.run_until_parked();
  std::optional<Place> written = parse(file_text().value_or(""));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->bounds[0], 30);
  EXPECT_EQ(written->display, "00000000-0000-0000-0000-000000000007");

  // A move whose write is still pending when the window closes: the save writes the newest place,
  // and nothing older follows it.
  platform_window.simulate_move({px(50), px(40)});
  changed();
  EXPECT_TRUE(keeper.write_pending());
  // The keeper is not told of this move, so save has to take the bounds from the window itself to
  // store 70 and not 50.
  platform_window.simulate_move({px(70), px(40)});
  t.update([&](zoda::App& app) {
    (void)app.update_window(handle, [&](zoda::AnyView, zoda::Window& window, zoda::App& inner) { keeper.save(window, inner); });
  });
  EXPECT_FALSE(keeper.write_pending());
  // Well past the 400 ms delay, so a write that survived the save would have put 50 back by now.
  t.advance_clock(zoda::Duration::milliseconds(1000));
  t.run_until_parked();
  written = parse(file_text().value_or(""));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->bounds[0], 70);
}

TEST_F(PlaceTest, InitialUsesTheApplicationsDisplaysAndAnUnusableFileMeansDefaults) {
  put_file("{ not json");
  zoda_test::app::TestApp t;
  Initial start = t.with_app([](zoda::App& app) { return initial(app); });
  EXPECT_EQ(start.state, State::Windowed);
  // The default size centred in 1920 x 1080 with nothing taken off the top: (1080 - 820) / 2 =
  // 130.
  EXPECT_EQ(start.bounds, rect(320, 130, 1280, 820));
  EXPECT_EQ(start.display, std::nullopt);
}

}  // namespace
}  // namespace mirvo_app::place
