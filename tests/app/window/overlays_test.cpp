#include <cmath>

#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_overlays_test {

using namespace window_test;

class Overlays : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* mod : {"notes", "toast", "frame-welcome"}) add_mod(mod);
    w = open();
    w->popup_point = {7, 9};
  }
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
  const window::Overlay& top = opened("t", R"({"at": "top", "offset": -3})");
  EXPECT_TRUE(top.top);
  EXPECT_EQ(top.offset, 0) << "a negative offset counts as absent";
}

TEST_F(Overlays, AToastShowsItsNotificationAndClosesAtItsDeadline) {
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
    EXPECT_FALSE(o.layout);
    EXPECT_EQ(o.deadline, executor->now + c.lasts) << c.notification;
    Value props = parse_json(c.notification);
    props.set("overlay", id);
    EXPECT_EQ(w->copies.at(o.copy_key).instance, (mods::Instance{"toast", props}));
  }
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
  const window::Overlay& o = opened("o3", R"({"mod": "notes", "props": [1, 2]})");
  EXPECT_EQ(w->copies.at(o.copy_key).instance, (mods::Instance{"notes", parse_json(R"({"overlay": "o3"})")}));
  EXPECT_FALSE(o.own_screen);
  EXPECT_TRUE(opened("o4", R"({"mod": "frame-welcome", "kind": "window"})").own_screen);
}

TEST_F(Overlays, ALayoutGetsIdsOfItsOwnAndItsModsKnowTheOverlay) {
  const window::Overlay& o = opened("o7", R"({"layout": {"type": "column", "children": [
      {"id": "title", "type": "block", "content": {"mod": "notes", "props": 5}},
      {"type": "block", "content": {"terminal": "t/1"}}]}})");
  ASSERT_TRUE(o.layout);
  EXPECT_EQ(o.layout->id, "ovo7/1");
  EXPECT_EQ(o.layout->children()[0].id, "ovo7/title");
  EXPECT_EQ(o.layout->children()[1].id, "ovo7/3");
  EXPECT_FALSE(o.fit_content);
  EXPECT_EQ(w->copies.at("ovo7/title").instance.props, parse_json(R"({"overlay": "o7"})"));
  EXPECT_FALSE(w->copies.contains("overlay:o7"));
  EXPECT_EQ(ui->holder, w->terms.at("ovo7/3").view->own_focus()) << "a dialog's first terminal takes the keyboard";

  w->remove_overlay("o7");
  EXPECT_FALSE(w->copies.contains("ovo7/title"));
  EXPECT_FALSE(w->terms.contains("ovo7/3"));

  mirvo_test::LogCapture log;
  const window::Overlay& bad = opened("o8", R"({"layout": {"type": "nothing"}, "mod": "notes"})");
  EXPECT_FALSE(bad.layout);
  EXPECT_EQ(log.count("overlay layout: "), 1u);
}

TEST_F(Overlays, AWindowWithAKeyReplacesTheOpenOneInItsSpot) {
  std::vector<std::string> kept, forgotten;
  w->ports.hooks.keep = [&](std::string_view key, std::string_view, const Value&) { kept.emplace_back(key); };
  w->ports.hooks.forget = [&](std::string_view key, std::string_view) { forgotten.emplace_back(key); };
  opened("o1", R"({"kind": "window", "key": "clock", "mod": "notes", "at": {"x": 40, "y": 50}, "keep": true})");
  EXPECT_EQ(w->overlays.back().place, (window::Point{40, 50}));
  opened("o2", R"({"kind": "window", "key": "clock", "mod": "notes"})");
  ASSERT_EQ(w->overlays.size(), 1u);
  EXPECT_EQ(w->overlays[0].id, "o2");
  EXPECT_EQ(w->overlays[0].place, (window::Point{40, 50}));
  EXPECT_EQ(kept, std::vector<std::string>{"clock"});
  EXPECT_EQ(forgotten, std::vector<std::string>{"clock"});
  w->close_overlay("o2");
  EXPECT_TRUE(w->overlays.empty());
  EXPECT_EQ(forgotten.size(), 2u);
}

TEST_F(Overlays, RemovingAPopupRestoresFocusButAToastOrWindowDoesNot) {
  opened("p", R"({"kind": "popup", "mod": "notes"})");
  const window::FocusId popup = w->overlays.back().focus;
  EXPECT_EQ(ui->holder, popup);
  opened("t", R"({"kind": "toast"})");
  opened("win", R"({"kind": "window", "mod": "notes"})");
  EXPECT_EQ(ui->holder, popup) << "toasts and windows do not take the keyboard";
  ui->holder = 12345;
  w->remove_overlay("t");
  w->remove_overlay("win");
  EXPECT_EQ(ui->holder, 12345u);
  w->remove_overlay("p");
  EXPECT_EQ(ui->holder, w->focus);
  w->remove_overlay("nothing");
}

TEST_F(Overlays, TheWelcomeScreenOpensOnceTheWindowExistsUntilWelcomed) {
  shared = std::make_shared<mods::SharedStore>();
  auto fresh = open();
  EXPECT_TRUE(fresh->overlays.empty());
  executor->advance(0);
  ASSERT_EQ(fresh->overlays.size(), 1u);
  EXPECT_EQ(fresh->overlays[0].kind, window::OverlayKind::Window);
  EXPECT_EQ(fresh->overlays[0].width, 660);
  EXPECT_EQ(fresh->overlays[0].height, 600);
  EXPECT_EQ(fresh->copies.at(fresh->overlays[0].copy_key).instance.name, "frame-welcome");
}

TEST_F(Overlays, AStartAfterAnUpdateShowsItsNotesOrNotesTheChange) {
  const struct {
    bool welcomed;
    bool spotlights;
    bool changed;
    const char* opens;  // the mod of the screen that opens once the window exists, if any
    bool noted;         // the update notice learns of the change
  } cases[] = {
      {false, true, true, "frame-welcome", false},
      {true, true, true, "frame-settings", false},
      {true, false, true, nullptr, true},
      {true, false, false, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.welcomed << c.spotlights << c.changed);
    shared = std::make_shared<mods::SharedStore>();
    if (c.welcomed) shared->set("frame.welcomed", Value(true));
    std::vector<bool> started;
    window::Ports p = ports();
    p.hooks.notes_started = [&](bool welcome_pending) { started.push_back(welcome_pending); };
    p.hooks.notes_spotlights = [&] { return c.spotlights; };
    p.hooks.notes_changed = [&] { return c.changed; };
    auto fresh = window::AppWindow::create(std::move(p));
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
  EXPECT_EQ(left, (std::vector<std::string>{"w2", "d1"}));
}

}  // namespace window_overlays_test
