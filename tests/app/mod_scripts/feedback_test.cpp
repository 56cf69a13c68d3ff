// The feedback form through the harness: the module's feedback functions answer only the
// feedback screen's own copy, and the screen shows the exact body before it sends it.
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "src/control/shot.h"
#include "src/feedback/shots.h"
#include "tests/app/mod_scripts/mod_harness.h"
#include "tests/app/restore.h"
#include "tests/net/http_server.h"
#include "zoda/image/image.h"
#include "zoda/platform/platform.h"

using mod_harness::ModHarness;
namespace json = support::json;

namespace {

// A copy that calls every feedback function at start and shows each answer (or error) as a line.
constexpr std::string_view probe = R"(
import { View, div } from "zoda";
import * as m from "mirvo";
const shown = [];
function note(name, f) {
  try { shown.push(name + " " + JSON.stringify(f())); } catch (e) { shown.push(name + " threw " + e.message); }
}
// An async function's answer, or what it threw when called or rejected with.
function later(name, f, cx) {
  const threw = (e) => { shown.push(name + " threw " + e.message); cx.notify(); };
  try {
    f().then((v) => { shown.push(name + " " + JSON.stringify(v)); cx.notify(); }, threw);
  } catch (e) {
    threw(e);
  }
}
export default class Probe extends View {
  init(_props, cx) {
    note("preview", () => m.feedbackPreview(" flicker ", "me@example.org", 2.5));
    note("paste", () => m.feedbackPasteImage());
    note("attach", () => m.feedbackAttachImages([m.appHome() + "/shot.png", m.appHome() + "/missing.png", 7]));
    note("clear", () => m.feedbackClearImages());
    later("pick", () => m.feedbackPickImages(), cx);
    later("send", () => m.sendFeedback({}), cx);
  }
  render() { return div().children(shown.map((line) => div().child(line))); }
}
)";

}  // namespace

// Loads one and the same probe folder twice, first under the id "notes" and then as
// "frame-feedback". What the functions allow therefore hangs on the id a copy is loaded under, not
// on its code.
TEST_F(ModHarness, FeedbackFunctionsAnswerOnlyTheFeedbackScreensCopy) {
  write("probe/main.js", probe);
  // Only the eight signature bytes are PNG; the rest is no image data. The attach in the second
  // half still keeps the file, so there the signature is enough.
  write("shot.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
  const json::Value props = json::parse(R"({"from": "agent", "layout": "win98"})").value();
  ASSERT_TRUE(load_from(path("probe"), "notes", props)) << load_error.value_or("");
  // Sending is the last call the probe makes in init, so once its line shows, the earlier calls
  // have been made too.
  std::string text = render_until("send threw");
  // The preview works in any copy, with the copy's origin.
  EXPECT_NE(text.find(R"(\"from\":\"agent\")"), std::string::npos) << text;
  // Each line is shown as a quoted string, so the quotes of the JSON inside it are escaped and the
  // expected text carries backslashes. The probe passes no origin or layout to the preview; both
  // come from the props.
  EXPECT_NE(text.find(R"(\"layout\":\"win98\")"), std::string::npos) << text;
  // The probe passes 2.5 as the number of images, and the preview makes it the whole number 2.
  EXPECT_NE(text.find(R"(\"images\":2)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(\"available\":true)"), std::string::npos) << text;
  // Four of the functions refuse a copy outside the frame, while clearing answers null in both.
  // The probe notes a direct throw and a rejected promise in the same way, so these lines hold for
  // either.
  for (const char* line : {"paste threw `mirvo.feedbackPasteImage`: feedback screenshots are frame-only",
                           "attach threw `mirvo.feedbackAttachImages`: feedback screenshots are frame-only",
                           "clear null", "pick threw `mirvo.feedbackPickImages`: feedback screenshots are frame-only",
                           "send threw `mirvo.sendFeedback`: sending feedback is frame-only"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  host->close(*view, 0);
  view.reset();

  // No props this time: only the id differs from the load above.
  ASSERT_TRUE(load_from(path("probe"), "frame-feedback")) << load_error.value_or("");
  // The space after "pick" lets this match an answer as well as an error.
  text = render_until("pick ");
  // In the frame: a file kept as a screenshot, one that is not there answered, the number skipped;
  // no live window to read a clipboard or pick from in a load's first call.
  EXPECT_NE(text.find(R"(attach [{\"path\":\"data/frame-feedback/shot-)"), std::string::npos) << text;
  // The closing bracket straight after the error shows that the 7 in the list left no third entry.
  EXPECT_NE(text.find(R"({\"error\":\"Couldn't read that file.\"}])"), std::string::npos) << text;
  EXPECT_NE(text.find("clear null"), std::string::npos) << text;
  // The attach answer above still names the kept file, but init clears the images right after
  // attaching, so the folder is empty by now.
  EXPECT_EQ(names("data/frame-feedback"), std::vector<std::string>{}) << "cleared after attaching";
}

TEST_F(ModHarness, TheFeedbackScreenShowsTheBodyAndSendsIt) {
  // Taken before the variable is changed, so that the old value comes back when the test ends,
  // also when an ASSERT leaves it early.
  mirvo_test::RestoreEnv restore{"MIRVO_FEEDBACK_URL"};
  test_net::HttpServer server([](const test_net::HttpRequestSeen&) { return test_net::http_answer(204); });
  ::setenv("MIRVO_FEEDBACK_URL", server.url("/v1/feedback").c_str(), 1);
  // The recursive copy makes the target folder but not a missing parent, so "frame" has to exist
  // first.
  std::filesystem::create_directories(path("frame"));
  std::filesystem::copy(std::string(SHIPPED_FRAME) + "/feedback", path("frame/feedback"),
                        std::filesystem::copy_options::recursive);
  const json::Value props = json::parse(R"({"message": "the tab bar flickers", "from": "person", "layout": "main"})").value();
  ASSERT_TRUE(load_from(path("frame/feedback"), "frame-feedback", props));
  std::string text = render();
  EXPECT_NE(text.find("Send feedback"), std::string::npos) << text;
  // The message is in its field from the start, so the plain words would be found. Followed by an
  // escaped quote they can only come from the JSON body, which is still hidden.
  EXPECT_EQ(text.find("the tab bar flickers\\\""), std::string::npos) << "the body shows only when asked";
  ASSERT_TRUE(click("show-body"));
  text = render();
  EXPECT_NE(text.find("the tab bar flickers"), std::string::npos) << text;
  // The shown body has a space after the colon, and the sent one below has none: the same fields,
  // laid out for reading.
  EXPECT_NE(text.find("\\\"layout\\\": \\\"main\\\""), std::string::npos) << text;

  ASSERT_TRUE(click("send"));
  // Sending ends some time after the click. The server's list is read only once the thanks show,
  // so the request is in it.
  text = render_until("Sent. Thank you.");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // Without screenshots the body is plain JSON; with some it goes as multipart, as a later test
  // checks.
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_NE(seen[0].body.find(R"("message":"the tab bar flickers")"), std::string::npos) << seen[0].body;
  EXPECT_NE(seen[0].body.find(R"("layout":"main")"), std::string::npos) << seen[0].body;
}

namespace {

// A small screenshot as the clipboard holds one.
zoda::platform::ClipboardItem screenshot_item() {
  // Four by three pixels with four bytes each make 48 bytes, all 200. Encoding them gives a real
  // PNG, unlike the bare signature used above.
  const mirvo_app::control::RgbaImage image{4, 3, std::vector<uint8_t>(4 * 3 * 4, 200)};
  std::vector<uint8_t> png = mirvo_app::control::encode_png(image).value();
  zoda::platform::ClipboardItem item;
  item.entries.emplace_back(zoda::Image::from_bytes(zoda::ImageFormat::Png, std::move(png)));
  return item;
}

// Counts matches that do not overlap: "aa" is in "aaaa" twice. `what` needs at least one
// character, since the search moves on by its length.
size_t count_of(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Gives each test its own copy of the feedback screen and a local server that answers 204 to what
// the form sends.
class FeedbackScreen : public ModHarness {
 protected:
  // The members are built before this body runs, so the old address is already saved and the
  // server has its URL when the variable is set.
  FeedbackScreen() {
    ::setenv("MIRVO_FEEDBACK_URL", server.url("/v1/feedback").c_str(), 1);
    std::filesystem::create_directories(path("frame"));
    std::filesystem::copy(std::string(SHIPPED_FRAME) + "/feedback", path("frame/feedback"),
                          std::filesystem::copy_options::recursive);
  }
  // Loads under the id "frame-feedback", without which pasting, attaching and sending are refused.
  bool open(std::string_view props) {
    return load_from(path("frame/feedback"), "frame-feedback", json::parse(props).value());
  }
  void clipboard(zoda::platform::ClipboardItem item) { t.platform().write_to_clipboard(std::move(item)); }
  // Counts the files on disk, so a test can hold them against the "n of 3" that the form shows.
  size_t kept() { return names("data/frame-feedback").size(); }

  // Declared before the server, so it is destroyed after it: the variable gets its old value back
  // once the server is gone.
  mirvo_test::RestoreEnv restore{"MIRVO_FEEDBACK_URL"};
  test_net::HttpServer server{[](const test_net::HttpRequestSeen&) { return test_net::http_answer(204); }};
};

}  // namespace

TEST_F(FeedbackScreen, APasteIntoTheFocusedFieldAttachesAScreenshotAndTypesText) {
  ASSERT_TRUE(open(R"({"message": "the tab bar flickers"})"));
  EXPECT_NE(render().find("0 of 3"), std::string::npos);
  // The message field holds the keyboard from the start: its Paste reads the clipboard.
  clipboard(screenshot_item());
  ASSERT_TRUE(paste());
  std::string text = render();
  EXPECT_NE(text.find("1 of 3"), std::string::npos) << text;
  // The names count from 0, so the first screenshot is shot-0.
  EXPECT_NE(text.find("shot-0"), std::string::npos) << text;
  EXPECT_EQ(kept(), 1u);
  // Text on the clipboard goes into the field (at its caret, the start), and nothing is attached.
  clipboard(zoda::platform::ClipboardItem::new_string("Since the update, "));
  ASSERT_TRUE(paste());
  ASSERT_TRUE(click("show-body"));
  text = render();
  EXPECT_NE(text.find("Since the update, the tab bar flickers"), std::string::npos) << text;
  EXPECT_NE(text.find("1 of 3"), std::string::npos) << text;
  EXPECT_EQ(kept(), 1u);
  // An image the form cannot keep is answered in the form.
  zoda::platform::ClipboardItem broken;
  // Three letters are not even a full GIF signature, so there is nothing to decode although the
  // entry says it is a GIF.
  broken.entries.emplace_back(zoda::Image::from_bytes(zoda::ImageFormat::Gif, std::vector<uint8_t>{'G', 'I', 'F'}));
  clipboard(std::move(broken));
  ASSERT_TRUE(paste());
  text = render();
  EXPECT_NE(text.find("That isn't an image Mirvo can read."), std::string::npos) << text;
  // The refused image leaves the screenshot attached earlier in place.
  EXPECT_NE(text.find("1 of 3"), std::string::npos) << text;
}

TEST_F(FeedbackScreen, ThreeScreenshotsAtMostOneRemovedAndTheRestSentAsParts) {
  ASSERT_TRUE(open(R"({"message": "three panes, one blank", "from": "person", "layout": "main"})"));
  clipboard(screenshot_item());
  // Pasting does not use up the clipboard, and the same picture counts each time: three pastes
  // make three files.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(paste());
  std::string text = render();
  EXPECT_NE(text.find("3 of 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("Add screenshots…"), std::string::npos) << "no way to add a fourth";
  EXPECT_EQ(kept(), 3u);
  // The fourth is refused before anything is read or written.
  ASSERT_TRUE(paste());
  text = render();
  EXPECT_NE(text.find("Up to 3 screenshots."), std::string::npos) << text;
  EXPECT_NE(text.find("3 of 3"), std::string::npos) << text;
  EXPECT_EQ(kept(), 3u);

  ASSERT_TRUE(click("remove-1"));
  text = render();
  EXPECT_NE(text.find("2 of 3"), std::string::npos) << text;
  // The names go by position. With the middle one of three removed, the other two are shot-0 and
  // shot-1, so no shot-2 is left.
  EXPECT_EQ(text.find("shot-2"), std::string::npos) << text;
  EXPECT_EQ(text.find("Up to 3 screenshots."), std::string::npos) << "the refusal is no longer shown";
  EXPECT_NE(text.find("Add screenshots…"), std::string::npos) << text;
  ASSERT_TRUE(click("show-body"));
  // The shown body follows the removal: it counts the screenshots there are now, not those once
  // added.
  EXPECT_NE(render().find("\\\"images\\\": 2"), std::string::npos) << render();

  ASSERT_TRUE(click("send"));
  text = render_until("Sent. Thank you.");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // With screenshots the request has one "feedback" part, which holds the JSON, and one "image"
  // part for each of the two that are left.
  EXPECT_TRUE(seen[0].header("content-type").starts_with("multipart/form-data; ")) << seen[0].header("content-type");
  EXPECT_EQ(count_of(seen[0].body, R"(name="feedback")"), 1u) << seen[0].body.substr(0, 400);
  EXPECT_EQ(count_of(seen[0].body, R"(name="image")"), 2u);
  EXPECT_NE(seen[0].body.find(R"("message":"three panes, one blank")"), std::string::npos);
  EXPECT_NE(seen[0].body.find(R"("images":2)"), std::string::npos);
  // A finished send empties the form's list as well as the folder on disk.
  EXPECT_NE(text.find("0 of 3"), std::string::npos) << text;
  EXPECT_EQ(kept(), 0u) << "the screenshots go once sent";
}

namespace {

// A template because the fields differ in their type M. It is deduced from `state` alone; the
// context type follows from it.
template <class M>
void run_enter(dedo_rive::input::InputBaseState<M>& state, bool secondary, zoda::Window& w,
               typename dedo_rive::input::InputBaseState<M>::Context& cx) {
  dedo_rive::input::Commands<M>::run(state, dedo_rive::input::state::Enter{secondary, false}, w, cx);
}

// Enter (Ctrl-Enter when `secondary`) as the focused field's own command runs it; false when no
// field holds the keyboard.
class FeedbackKeys : public FeedbackScreen {
 protected:
  bool enter(bool secondary) {
    // Stays false when no field has the focus, as the callback that would run the command is then
    // not called.
    bool field = false;
    with_snapshot([&](const mod_harness::qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      field = with_focused_field(snapshot, focus_path(snapshot, w, app), app,
                                 [&](auto& state, auto& cx) { run_enter(state, secondary, w, cx); });
    });
    // Lets the work the command set off finish before returning, so a check right after Enter sees
    // its effect.
    t.run_until_parked();
    return field;
  }
};

}  // namespace

TEST_F(FeedbackKeys, CtrlEnterInTheMessageFieldSendsWithoutTheLineBreak) {
  ASSERT_TRUE(open(R"({"message": "the tab bar flickers"})"));
  (void)render();
  // The field holds the keyboard, its caret at the start. Ctrl-Enter reaches its Enter command
  // (secondary), which puts a line break in at the caret before it tells the form.
  ASSERT_TRUE(type("Since the update,"));
  // A plain Enter adds a line break after the typed words, and this one is meant to stay.
  ASSERT_TRUE(enter(false));
  EXPECT_TRUE(server.requests().empty()) << "Enter alone sends nothing";

  ASSERT_TRUE(enter(true));
  (void)render_until("Sent. Thank you.");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // Exactly one line break, the one from the plain Enter. The one Ctrl-Enter puts in has to be
  // taken out again before the message is sent. In this raw string \n is the two characters JSON
  // writes for it.
  EXPECT_NE(seen[0].body.find(R"("message":"Since the update,\nthe tab bar flickers")"), std::string::npos) << seen[0].body;
}

TEST_F(FeedbackKeys, CtrlEnterInTheEmailFieldSendsAndEnterAloneDoesNot) {
  ASSERT_TRUE(open(R"({"message": "the tab bar flickers"})"));
  (void)render();
  // The message field has the keyboard when the form opens, so without this click the address
  // would be typed into the message.
  ASSERT_TRUE(click("email"));
  ASSERT_TRUE(type("me@example.org"));
  ASSERT_TRUE(enter(false));
  EXPECT_TRUE(server.requests().empty()) << "Enter alone sends nothing";
  ASSERT_TRUE(enter(true));
  (void)render_until("Sent. Thank you.");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].body.find(R"(me@example.org)"), std::string::npos) << seen[0].body;
}
