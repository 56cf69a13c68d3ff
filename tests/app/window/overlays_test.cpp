/*
 * Opens overlays (dialogs, popups, toasts and windows) from JSON requests on a window core and
 * checks the state they leave. Most tests go through opened(), which hands the request to
 * open_overlay and returns the last entry of w->overlays; its copy_key then leads into w->copies,
 * where the mod and the props it was given can be read. Tests move time with executor->advance,
 * which drives toast deadlines and the screens put off at start. Hooks are swapped for lambdas
 * that record calls in locals, and ui->holder tells who has the keyboard. Tests of a start set up
 * the shared store first and then create a window of their own.
 */
#include <cmath>

#include "src/settings/effective.h"
#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_overlays_test {

using namespace window_test;

// The mods are added before the window opens. popup_point is given a recognisable value because it
// is the anchor for requests that name no position of their own.
class Overlays : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* mod : {"notes", "toast", "frame-welcome"}) add_mod(mod);
    w = open();
    w->popup_point = {7, 9};
  }
  // The reference points into w->overlays: read it before the next open or close, and go back to
  // w->overlays after that.
  const window::Overlay& opened(const std::string& id, std::string_view request) {
    w->open_overlay(id, parse_json(request));
    return w->overlays.back();
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Overlays, KindsSizesAndAnchorsFollowTheRequest) {
  struct Case {
    const char* request;
    window::OverlayKind kind;
    float width, height;
    bool fit;
    window::Point anchor;
  };
  // A missing or unknown kind gives a dialog. An "at" object with x alone anchors at y 0, not at
  // the popup point's 9, and a toast keeps 340 by 72 whatever width it asks for. An unusable size
  // falls back to the default, yet fit_content is false there, unlike for a request that names no
  // size. 1e300 is a finite double but too large for the float that holds it.
  const Case cases[] = {
      {R"({})", window::OverlayKind::Dialog, 420, 0.85f, true, {7, 9}},
      {R"({"kind": "other", "height": 300})", window::OverlayKind::Dialog, 420, 300, false, {7, 9}},
      {R"({"kind": "popup", "at": {"x": 3}})", window::OverlayKind::Popup, 420, 0.85f, true, {3, 0}},
      {R"({"kind": "window", "at": "pointer"})", window::OverlayKind::Window, 0, 0, true, {7, 9}},
      {R"({"kind": "toast", "width": 999, "mod": "x"})", window::OverlayKind::Toast, 340, 72, false, {7, 9}},
      // Sizes that are negative, not finite or not numbers count as absent.
      {R"({"width": -5, "height": "tall"})", window::OverlayKind::Dialog, 420, 0.85f, false, {7, 9}},
      {R"({"kind": "window", "width": -1e300, "height": 1e300})", window::OverlayKind::Window, 0, 0, false, {7, 9}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const window::Overlay& o = opened("c" + std::to_string(++n), c.request);
    EXPECT_EQ(o.kind, c.kind) << c.request;
    EXPECT_EQ(o.width, c.width) << c.request;
    EXPECT_EQ(o.height, c.height) << c.request;
    EXPECT_TRUE(std::isfinite(o.width) && o.width >= 0 && std::isfinite(o.height) && o.height >= 0) << c.request;
    EXPECT_EQ(o.fit_content, c.fit) << c.request;
    EXPECT_EQ(o.anchor, c.anchor) << c.request;
  }
  // The position "top" is kept as a flag of its own beside the anchor.
  const window::Overlay& top = opened("t", R"({"at": "top", "offset": -3})");
  EXPECT_TRUE(top.top);
  EXPECT_EQ(top.offset, 0) << "a negative offset counts as absent";
}

TEST_F(Overlays, AToastShowsItsNotificationAndClosesAtItsDeadline) {
  // The level picks how long a toast stays, 5000 without one and 8000 for a warning or an error,
  // and an explicit timeout wins over the level.
  const struct {
    const char* notification;
    int64_t lasts;
  } cases[] = {{R"({"title": "a"})", 5000}, {R"({"level": "warning"})", 8000}, {R"({"level": "error"})", 8000},
               {R"({"level": "error", "timeout": 1500})", 1500}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "t" + std::to_string(++n);
    w->open_overlay(id, parse_json(std::string(R"({"kind": "toast", "mod": "x", "layout": {"type": "row"}, "notification": )") +
                                   c.notification + "}"));
    const window::Overlay& o = w->overlays.back();
    // The request carries a layout and names the mod "x", but a toast takes neither: it has no
    // layout and its copy runs the mod "toast".
    EXPECT_FALSE(o.layout);
    EXPECT_EQ(o.deadline, executor->now + c.lasts) << c.notification;
    // The notification itself becomes the props, with the overlay's id added so that the mod can
    // tell which overlay it is in.
    Value props = parse_json(c.notification);
    props.set("overlay", id);
    EXPECT_EQ(w->copies.at(o.copy_key).instance, (mods::Instance{"toast", props}));
  }
  // All four toasts opened at the same time, with deadlines 5000, 8000, 8000 and 1500 later. At
  // 1500 the last one goes, at 5000 the first, at 8000 the other two; each check falls exactly on
  // a deadline, so reaching it is enough to expire.
  executor->advance(1500);
  w->close_expired_overlays();
  EXPECT_EQ(w->overlays.size(), 3u);
  executor->advance(3500);
  w->close_expired_overlays();
  EXPECT_EQ(w->overlays.size(), 2u);
  executor->advance(3000);
  w->close_expired_overlays();
  EXPECT_TRUE(w->overlays.empty());
}

TEST_F(Overlays, PropsAreAnObjectThatNamesTheOverlay) {
  // Props that are not an object are dropped, not wrapped: the array goes and a new object holding
  // the overlay's id takes its place.
  const window::Overlay& o = opened("o3", R"({"mod": "notes", "props": [1, 2]})");
  EXPECT_EQ(w->copies.at(o.copy_key).instance, (mods::Instance{"notes", parse_json(R"({"overlay": "o3"})")}));
  EXPECT_FALSE(o.own_screen);
  EXPECT_TRUE(opened("o4", R"({"mod": "frame-welcome", "kind": "window"})").own_screen);
}

TEST_F(Overlays, ALayoutGetsIdsOfItsOwnAndItsModsKnowTheOverlay) {
  // Node ids get the prefix "ov", the overlay's id and a slash, so they can't collide with the
  // same ids elsewhere in the window's maps. A node without an id gets its number in the walk, and
  // named nodes count too: the column is 1, "title" would be 2, the terminal block is 3.
  const window::Overlay& o = opened("o7", R"({"layout": {"type": "column", "children": [
      {"id": "title", "type": "block", "content": {"mod": "notes", "props": 5}},
      {"type": "block", "content": {"terminal": "t/1"}}]}})");
  ASSERT_TRUE(o.layout);
  EXPECT_EQ(o.layout->id, "ovo7/1");
  EXPECT_EQ(o.layout->children()[0].id, "ovo7/title");
  EXPECT_EQ(o.layout->children()[1].id, "ovo7/3");
  EXPECT_FALSE(o.fit_content);
  EXPECT_EQ(w->copies.at("ovo7/title").instance.props, parse_json(R"({"overlay": "o7"})"));
  // With a layout, the copies belong to its blocks and are keyed by block id, so there is no copy
  // for the overlay as a whole.
  EXPECT_FALSE(w->copies.contains("overlay:o7"));
  EXPECT_EQ(ui->holder, w->terms.at("ovo7/3").view->own_focus()) << "a dialog's first terminal takes the keyboard";

  // Removal has to drop the copies and the terminals of every block in the layout. The reference o
  // must not be used from here on.
  w->remove_overlay("o7");
  EXPECT_FALSE(w->copies.contains("ovo7/title"));
  EXPECT_FALSE(w->terms.contains("ovo7/3"));

  mirvo_test::LogCapture log;
  // A layout that does not parse is logged once and left empty; the overlay still opens.
  const window::Overlay& bad = opened("o8", R"({"layout": {"type": "nothing"}, "mod": "notes"})");
  EXPECT_FALSE(bad.layout);
  EXPECT_EQ(log.count("overlay layout: "), 1u);
}

TEST_F(Overlays, AWindowWithAKeyReplacesTheOpenOneInItsSpot) {
  std::vector<std::string> kept, forgotten;
  // The hooks get views of the key, so the lambda copies it into a string before the call returns.
  w->ports.hooks.keep = [&](std::string_view key, std::string_view, const Value&) { kept.emplace_back(key); };
  w->ports.hooks.forget = [&](std::string_view key, std::string_view) { forgotten.emplace_back(key); };
  opened("o1", R"({"kind": "window", "key": "clock", "mod": "notes", "at": {"x": 40, "y": 50}, "keep": true})");
  EXPECT_EQ(w->overlays.back().place, (window::Point{40, 50}));
  // The second request has neither "at" nor "keep". It takes over the place (40, 50) from the
  // window it replaces, and the missing "keep" makes the core forget the key.
  opened("o2", R"({"kind": "window", "key": "clock", "mod": "notes"})");
  ASSERT_EQ(w->overlays.size(), 1u);
  EXPECT_EQ(w->overlays[0].id, "o2");
  EXPECT_EQ(w->overlays[0].place, (window::Point{40, 50}));
  EXPECT_EQ(kept, std::vector<std::string>{"clock"});
  EXPECT_EQ(forgotten, std::vector<std::string>{"clock"});
  w->close_overlay("o2");
  EXPECT_TRUE(w->overlays.empty());
  // Closing forgets the key once more although it was already forgotten, so the forget hook has to
  // accept a key that is no longer kept.
  EXPECT_EQ(forgotten.size(), 2u);
}

TEST_F(Overlays, RemovingAPopupRestoresFocusButAToastOrWindowDoesNot) {
  opened("p", R"({"kind": "popup", "mod": "notes"})");
  const window::FocusId popup = w->overlays.back().focus;
  EXPECT_EQ(ui->holder, popup);
  opened("t", R"({"kind": "toast"})");
  opened("win", R"({"kind": "window", "mod": "notes"})");
  EXPECT_EQ(ui->holder, popup) << "toasts and windows do not take the keyboard";
  // Stands for something else having taken the keyboard meanwhile. Removing a toast or a window
  // must leave that alone, while removing the popup gives the keyboard back to the window's own
  // focus.
  ui->holder = 12345;
  w->remove_overlay("t");
  w->remove_overlay("win");
  EXPECT_EQ(ui->holder, 12345u);
  w->remove_overlay("p");
  EXPECT_EQ(ui->holder, w->focus);
  // An unknown id must be ignored.
  w->remove_overlay("nothing");
}

TEST_F(Overlays, AClosedOverlayLeavesNoRectangleAndFramesKeepOnlyWhatTheyDrew) {
  // Each frame draws the layout's root and the open window, as the drawing side records them.
  auto frame = [&] {
    // The order matters: rectangles are recorded first, then frame_drawn ends the frame and drops
    // those not recorded since the previous one.
    w->record_drawn("root", {0, 0, 1200, 800});
    for (const window::Overlay& o : w->overlays) w->record_drawn(o.copy_key, {10, 10, 200, 100});
    w->frame_drawn();
  };
  // Recorded ahead of the first frame's end, so it counts as part of that frame and survives it;
  // the second frame does not record it again and it goes.
  w->record_drawn("gone", {0, 0, 1, 1});
  frame();
  EXPECT_TRUE(w->drawn("gone"));
  frame();
  EXPECT_FALSE(w->drawn("gone")) << "drawn before, not in the last frame";
  // Each id is new, so a rectangle left behind per window would make the map grow with the cycles.
  // It has to stay at two: the root and the one open window.
  for (int cycle = 0; cycle < 1000; ++cycle) {
    const std::string id = "c" + std::to_string(cycle);
    opened(id, R"({"kind": "window", "mod": "notes"})");
    frame();
    ASSERT_EQ(w->geometry.size(), 2u) << "cycle " << cycle;
    // Closing drops the rectangle at once, without waiting for the next frame.
    w->close_overlay(id);
    ASSERT_FALSE(w->drawn("overlay:" + id)) << "cycle " << cycle;
    frame();
  }
  EXPECT_EQ(w->geometry.size(), 1u);
  EXPECT_TRUE(w->drawn_this_frame.empty()) << "nothing kept between frames";
}

TEST_F(Overlays, TheWelcomeScreenOpensOnceTheWindowExistsUntilWelcomed) {
  // An empty store means not welcomed yet. It has to be in place before open(), as the new window
  // reads it at creation.
  shared = std::make_shared<mods::SharedStore>();
  auto fresh = open();
  EXPECT_TRUE(fresh->overlays.empty());
  // Runs the work put off for later without moving the clock; the welcome screen is opened by that
  // work, not during creation.
  executor->advance(0);
  ASSERT_EQ(fresh->overlays.size(), 1u);
  EXPECT_EQ(fresh->overlays[0].kind, window::OverlayKind::Window);
  EXPECT_EQ(fresh->overlays[0].width, 660);
  EXPECT_EQ(fresh->overlays[0].height, 600);
  EXPECT_EQ(fresh->copies.at(fresh->overlays[0].copy_key).instance.name, "frame-welcome");
}

TEST_F(Overlays, WhatsNewShowsTheNotesInAWindowSizedToTheWindowOrElseTheUpdateSettings) {
  const Value release = parse_json(R"({"title": "1.2"})");
  const Value spotlight = parse_json(R"({"title": "tabs"})");
  std::vector<std::optional<std::string>> asked;
  std::optional<std::string> ready = "1.2";
  w->ports.hooks.app_update_ready = [&] { return ready; };
  w->ports.hooks.release_notes = [&](std::optional<std::string> version) {
    asked.push_back(version);
    return std::vector<Value>{release};
  };
  w->ports.hooks.spotlights = [&] { return std::vector<Value>{spotlight}; };
  struct Case {
    bool with_notes;
    float zoom;
    double width, height;
    const Value* note;
  };
  // The zoom divides the window first, then 24 comes off, then the limits apply. At 1 that is 1176
  // x 776, cut to 880 x 760; at 2 it is 600 x 400 less 24, so 576 x 376; at 100 it is 12 x 8 less
  // 24, below zero and raised to 1.
  const Case cases[] = {
      {true, 1, 880, 760, &release},       // 1200 x 800 less 24, at most 880 x 760
      {false, 2, 576, 376, &spotlight},    // interface pixels at twice the size
      {true, 100, 1, 1, &release},         // never smaller than one pixel
  };
  for (const Case& c : cases) {
    settings::Settings zoomed = *settings::get();
    zoomed.zoom = c.zoom;
    settings::install(zoomed);
    w->open_whats_new(c.with_notes);
    const window::Overlay& o = w->overlays.back();
    EXPECT_EQ(o.kind, window::OverlayKind::Window);
    EXPECT_EQ(o.width, c.width) << c.zoom;
    EXPECT_EQ(o.height, c.height) << c.zoom;
    const mods::Instance& shown = w->copies.at(o.copy_key).instance;
    EXPECT_EQ(shown.name, "frame-whatsnew");
    EXPECT_EQ(*shown.props.find("notes"), Value(Value::Array{*c.note}));
  }
  // Two entries for three rounds: the round without notes takes its content from the spotlights
  // and never asks for release notes.
  EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{"1.2", "1.2"})) << "the notes of the update that is ready";
  // With no update ready there is no version to name, so the hook is asked with an empty one.
  ready.reset();
  w->open_whats_new(true);
  EXPECT_EQ(asked.back(), std::nullopt);

  add_mod("frame-settings");
  w->ports.hooks.release_notes = [](std::optional<std::string>) { return std::vector<Value>{}; };
  w->open_whats_new(true);
  const mods::Instance& settings_shown = w->copies.at(w->overlays.back().copy_key).instance;
  EXPECT_EQ(settings_shown.name, "frame-settings") << "no notes: the update settings";
  EXPECT_EQ(*settings_shown.props.find("section"), Value("updates"));
}

TEST_F(Overlays, EachKeptEditOfAShippedFileGetsANotice) {
  std::vector<std::string> notes = {"layouts/main.edited.json", "mods/tabs.edited"};
  // The exchange empties the list as it hands it over, so the second call below gets no notes and
  // must open nothing.
  w->ports.hooks.take_sync_notes = [&] { return std::exchange(notes, {}); };
  w->show_layout_notes();
  ASSERT_EQ(w->overlays.size(), 2u);
  const Value& first = w->copies.at(w->overlays[0].copy_key).instance.props;
  EXPECT_EQ(*first.find("title"), Value("Your edits are in layouts/main.edited.json"));
  EXPECT_EQ(*first.find("body"), Value("Mirvo's own layouts and mods can't be changed: clone one to make it yours."));
  EXPECT_EQ(*first.find("level"), Value("info"));
  // These notices ask for 12000 instead of the 5000 that a toast without a level gets.
  EXPECT_EQ(w->overlays[0].deadline, executor->now + 12000);
  EXPECT_EQ(*w->copies.at(w->overlays[1].copy_key).instance.props.find("title"), Value("Your edits are in mods/tabs.edited"));
  w->show_layout_notes();
  EXPECT_EQ(w->overlays.size(), 2u) << "each note once";
}

TEST_F(Overlays, AStartAfterAnUpdateShowsItsNotesOrNotesTheChange) {
  const struct {
    bool welcomed;
    bool spotlights;
    bool changed;
    const char* opens;  // the mod of the screen that opens once the window exists, if any
    // The rows show the precedence: a pending welcome beats spotlights, and spotlights beat the
    // plain notice. The change is noted on the window when neither screen opens.
    bool noted;         // the update notice learns of the change
  } cases[] = {
      {false, true, true, "frame-welcome", false},
      {true, true, true, "frame-whatsnew", false},
      {true, false, true, nullptr, true},
      {true, false, false, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.welcomed << c.spotlights << c.changed);
    shared = std::make_shared<mods::SharedStore>();
    if (c.welcomed) shared->set("frame.welcomed", Value(true));
    std::vector<bool> started;
    // The hooks go into the ports before create, since creation itself already calls them; setting
    // them on the finished window would be too late.
    window::Ports p = ports();
    p.hooks.notes_started = [&](bool welcome_pending) { started.push_back(welcome_pending); };
    p.hooks.spotlights = [&] { return c.spotlights ? std::vector<Value>{Value("tabs")} : std::vector<Value>{}; };
    p.hooks.notes_changed = [&] { return c.changed; };
    auto fresh = window::AppWindow::create(std::move(p));
    // Comparing the whole vector also proves that the hook ran exactly once, and before any screen
    // opened.
    EXPECT_EQ(started, std::vector<bool>{!c.welcomed});
    EXPECT_EQ(fresh->notes_changed, c.noted);
    EXPECT_TRUE(fresh->overlays.empty()) << "screens open once the window exists";
    executor->advance(0);
    if (c.opens) {
      ASSERT_EQ(fresh->overlays.size(), 1u);
      EXPECT_EQ(fresh->copies.at(fresh->overlays[0].copy_key).instance.name, c.opens);
    } else {
      EXPECT_TRUE(fresh->overlays.empty());
    }
  }
}

TEST_F(Overlays, ALayoutSwitchClosesWindowsButNotOwnScreens) {
  opened("w1", R"({"kind": "window", "mod": "notes"})");
  opened("w2", R"({"kind": "window", "mod": "frame-welcome"})");
  opened("d1", R"({"mod": "notes"})");
  w->switch_layout("terminals");
  std::vector<std::string> left;
  for (const window::Overlay& o : w->overlays) left.push_back(o.id);
  // w1 goes as an ordinary window. w2 stays because its mod makes it an own screen, and d1 because
  // it is a dialog, not a window.
  EXPECT_EQ(left, (std::vector<std::string>{"w2", "d1"}));
}

}  // namespace window_overlays_test
