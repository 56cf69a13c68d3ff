// The feedback form through the harness: the module's feedback functions answer only the
// feedback screen's own copy, and the screen shows the exact body before it sends it.
#include <stdlib.h>

#include "src/feedback/shots.h"
#include "tests/app/mod_scripts/mod_harness.h"
#include "tests/app/restore.h"
#include "tests/net/http_server.h"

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

TEST_F(ModHarness, FeedbackFunctionsAnswerOnlyTheFeedbackScreensCopy) {
  write("probe/main.js", probe);
  write("shot.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
  const json::Value props = json::parse(R"({"from": "agent", "layout": "win98"})").value();
  ASSERT_TRUE(load_from(path("probe"), "notes", props)) << load_error.value_or("");
  std::string text = render_until("send threw");
  // The preview works in any copy, with the copy's origin.
  EXPECT_NE(text.find(R"(\"from\":\"agent\")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(\"layout\":\"win98\")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(\"images\":2)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(\"available\":true)"), std::string::npos) << text;
  for (const char* line : {"paste threw `mirvo.feedbackPasteImage`: feedback screenshots are frame-only",
                           "attach threw `mirvo.feedbackAttachImages`: feedback screenshots are frame-only",
                           "clear null", "pick threw `mirvo.feedbackPickImages`: feedback screenshots are frame-only",
                           "send threw `mirvo.sendFeedback`: sending feedback is frame-only"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  host->close(*view, 0);
  view.reset();

  ASSERT_TRUE(load_from(path("probe"), "frame-feedback")) << load_error.value_or("");
  text = render_until("pick ");
  // In the frame: a file kept as a screenshot, one that is not there answered, the number skipped;
  // no live window to read a clipboard or pick from in a load's first call.
  EXPECT_NE(text.find(R"(attach [{\"path\":\"data/frame-feedback/shot-)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({\"error\":\"Couldn't read that file.\"}])"), std::string::npos) << text;
  EXPECT_NE(text.find("clear null"), std::string::npos) << text;
  EXPECT_EQ(names("data/frame-feedback"), std::vector<std::string>{}) << "cleared after attaching";
}

TEST_F(ModHarness, TheFeedbackScreenShowsTheBodyAndSendsIt) {
  mirvo_test::RestoreEnv restore{"MIRVO_FEEDBACK_URL"};
  test_net::HttpServer server([](const test_net::HttpRequestSeen&) { return test_net::http_answer(204); });
  ::setenv("MIRVO_FEEDBACK_URL", server.url("/v1/feedback").c_str(), 1);
  std::filesystem::create_directories(path("frame"));
  std::filesystem::copy(std::string(SHIPPED_FRAME) + "/feedback", path("frame/feedback"),
                        std::filesystem::copy_options::recursive);
  const json::Value props = json::parse(R"({"message": "the tab bar flickers", "from": "person", "layout": "main"})").value();
  ASSERT_TRUE(load_from(path("frame/feedback"), "frame-feedback", props));
  std::string text = render();
  EXPECT_NE(text.find("Send feedback"), std::string::npos) << text;
  EXPECT_EQ(text.find("the tab bar flickers\\\""), std::string::npos) << "the body shows only when asked";
  ASSERT_TRUE(click("show-body"));
  text = render();
  EXPECT_NE(text.find("the tab bar flickers"), std::string::npos) << text;
  EXPECT_NE(text.find("\\\"layout\\\": \\\"main\\\""), std::string::npos) << text;

  ASSERT_TRUE(click("send"));
  text = render_until("Sent. Thank you.");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_NE(seen[0].body.find(R"("message":"the tab bar flickers")"), std::string::npos) << seen[0].body;
  EXPECT_NE(seen[0].body.find(R"("layout":"main")"), std::string::npos) << seen[0].body;
}
