// Sending feedback to the tests' own servers on 127.0.0.1: the JSON alone, the multipart form
// as the server receives it, the answers, and the checks that keep anything from being sent.
#include "src/feedback/send.h"

#include <stdlib.h>

#include "src/feedback/draft.h"
#include "src/feedback/shots.h"
#include "tests/app/feedback/feedback_fixture.h"
#include "tests/app/settle.h"
#include "tests/net/http_server.h"
#include "zoda/platform/curl_http_client.h"

namespace mirvo_app::feedback_test {
namespace {

using test_net::http_answer;
using test_net::HttpRequestSeen;
namespace json = support::json;

// One part of a multipart form: its head lines and its content.
struct Part {
  // The lines before the blank line, joined by CRLF and without the final one.
  std::string head;
  std::string content;
};

// Splits the body by hand so that the exact bytes are checked, not what a lenient parser would
// accept. It takes the boundary to be the last parameter of the content type and unquoted, since
// everything after "boundary=" is used.
std::vector<Part> parts_of(const HttpRequestSeen& request) {
  const std::string type = request.header("content-type");
  const std::string marker = "boundary=";
  EXPECT_TRUE(type.starts_with("multipart/form-data; ")) << type;
  // In the body each boundary has two extra dashes in front: boundary=X gives the delimiter --X.
  const std::string delimiter = "--" + type.substr(type.find(marker) + marker.size());
  std::vector<Part> parts;
  std::string_view body = request.body;
  EXPECT_TRUE(body.starts_with(delimiter + "\r\n"));
  EXPECT_TRUE(body.ends_with("\r\n" + delimiter + "--\r\n"));
  // Skips the opening delimiter and its CRLF, so at stands on the first head line.
  size_t at = delimiter.size() + 2;
  for (;;) {
    const size_t head_end = body.find("\r\n\r\n", at);
    // The search starts after the head. If no head was found it starts at npos and finds nothing
    // either, so the one check below covers both.
    const size_t next = body.find("\r\n" + delimiter, head_end);
    if (head_end == std::string_view::npos || next == std::string_view::npos) break;
    // The 4 is the length of the CRLF CRLF that ends the head. With head_end at 50 and next at 90,
    // the content is the 36 bytes from 54 to 89.
    parts.push_back({std::string(body.substr(at, head_end - at)), std::string(body.substr(head_end + 4, next - head_end - 4))});
    // next points to the CRLF before the delimiter, so 2 is added for it. What follows is either
    // "--", which closes the form, or the CRLF before another part.
    at = next + 2 + delimiter.size();
    if (body.substr(at, 2) == "--") break;
    at += 2;
  }
  return parts;
}

using FeedbackSending = FeedbackTest;

TEST_F(FeedbackSending, TheDraftAloneIsPostedAsJson) {
  test_net::HttpServer server([](const HttpRequestSeen&) { return http_answer(204); });
  const std::string body = R"({"v":1,"message":"hi"})";
  ASSERT_TRUE(feedback::post(server.url("/v1/feedback"), body, {}));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/feedback");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, body);
}

TEST_F(FeedbackSending, ScreenshotsGoAsAMultipartFormInOrder) {
  test_net::HttpServer server([](const HttpRequestSeen&) { return http_answer(204); });
  // One JPEG and one PNG, so that a swapped order would show in the names, the types and the
  // content. Both formats are stored byte for byte, which is why the parts can be compared with
  // the original bytes.
  const Bytes a_bytes = jpeg();
  const Bytes b_bytes = png();
  auto a = feedback::attach(a_bytes);
  auto b = feedback::attach(b_bytes);
  ASSERT_TRUE(a && b);
  const std::string body = R"({"v":1,"message":"two shots","images":2})";
  // Posting takes the paths of files, so the references are resolved first; sending, further down,
  // takes the references themselves.
  ASSERT_TRUE(feedback::post(server.url("/f"), body, {shot_path(*a), shot_path(*b)}));
  const std::vector<Part> parts = parts_of(server.requests().at(0));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].head, "Content-Disposition: form-data; name=\"feedback\"\r\nContent-Type: application/json");
  EXPECT_EQ(parts[0].content, body);
  const std::string a_name = fs::path(*a).filename().string();
  const std::string b_name = fs::path(*b).filename().string();
  EXPECT_EQ(parts[1].head, "Content-Disposition: form-data; name=\"image\"; filename=\"" + a_name +
                               "\"\r\nContent-Type: image/jpeg");
  EXPECT_EQ(parts[1].content, std::string(a_bytes.begin(), a_bytes.end()));
  EXPECT_EQ(parts[2].head, "Content-Disposition: form-data; name=\"image\"; filename=\"" + b_name +
                               "\"\r\nContent-Type: image/png");
  EXPECT_EQ(parts[2].content, std::string(b_bytes.begin(), b_bytes.end()));
}

TEST_F(FeedbackSending, EachAnswerHasItsSentence) {
  // The server's handler reads this variable by reference. Each case sets it before posting, and
  // the post has its answer by the time it returns, so one server serves all the cases.
  uint16_t status = 0;
  test_net::HttpServer server([&](const HttpRequestSeen&) { return http_answer(status); });
  struct Case {
    uint16_t status;
    const char* answer;  // nullptr: taken
  } cases[] = {
      {204, nullptr},
      {200, "The feedback server returned an unexpected answer. Try again later."},
      {302, "The feedback server returned an unexpected answer. Try again later."},
      {400, "The server couldn't accept this feedback. Check the message and email."},
      {413, "The feedback is too large. Shorten the message or remove a screenshot."},
      {429, "Too many, try in a minute."},
      {503, "Not taking feedback right now. Try again later."},
      {500, "The feedback server returned an unexpected answer. Try again later."},
  };
  for (const Case& c : cases) {
    status = c.status;
    auto sent = feedback::post(server.url("/f"), "{}", {});
    // Only 204 counts as taken. A 200 is an error like any other, because something other than the
    // feedback server may have answered.
    EXPECT_EQ(sent ? std::string("taken") : sent.error(), c.answer ? c.answer : "taken") << c.status;
  }
  EXPECT_EQ(feedback::post("http://127.0.0.1:9/f", "{}", {}).error(),
            "Couldn't reach the feedback server. Check your connection and try again.");
  // Over TLS, trusting the test authority only.
  test_net::TestAuthority authority;
  test_net::HttpsServer secure(authority, [](const HttpRequestSeen&) { return http_answer(204); });
  // The default client does not know the test authority, so the handshake has to fail. The next
  // line passes the same request through a client given that authority's certificate, which shows
  // that trust was the only difference.
  EXPECT_FALSE(feedback::post(secure.url("/f"), "{}", {}));
  EXPECT_TRUE(feedback::post(secure.url("/f"), "{}", {}, std::make_shared<zoda::CurlHttpClient>(std::nullopt, authority.ca_pem)));
}

TEST_F(FeedbackSending, TheAddressIsTheVariablesOrTheBuiltInOne) {
  // The fixture has unset the variable, so this is the built-in address. An empty variable counts
  // as unset, but a scheme that is not accepted gives no address at all and does not fall back to
  // the built-in one.
  EXPECT_EQ(feedback::endpoint(), "http://127.0.0.1:9/v1/feedback");  // this build sends nowhere
  ::setenv("MIRVO_FEEDBACK_URL", "", 1);
  EXPECT_EQ(feedback::endpoint(), "http://127.0.0.1:9/v1/feedback");
  ::setenv("MIRVO_FEEDBACK_URL", "https://feedback.example/in", 1);
  EXPECT_EQ(feedback::endpoint(), "https://feedback.example/in");
  ::setenv("MIRVO_FEEDBACK_URL", "file:///dev/null", 1);
  EXPECT_EQ(feedback::endpoint(), std::nullopt);
}

TEST_F(FeedbackSending, ASendChecksEverythingFirstAndClearsTheShotsOnceTaken) {
  uint16_t status = 503;
  test_net::HttpServer server([&](const HttpRequestSeen&) { return http_answer(status); });
  ::setenv("MIRVO_FEEDBACK_URL", server.url("/v1/feedback").c_str(), 1);
  // Only this shot is sent. The spare one is there to show what happens to shots that were not
  // part of the message.
  auto shot = feedback::attach(png());
  auto spare = feedback::attach(gif());
  ASSERT_TRUE(shot && spare);
  // Waits for the send to finish and folds success and refusal into one string, so every case can
  // be compared in the same way.
  auto sent = [](json::Value draft, std::vector<std::string> references) {
    feedback::SendResult result = test_support::settle(feedback::send(std::move(draft), std::move(references)));
    return result ? std::string("taken") : result.error();
  };
  const json::Value one = feedback::draft("It works", "", 1, "person", "main");
  // The draft's own count must match the number of references: 2 with one reference and 1 with
  // none are both refused, with the same sentence as too many. The same shot given four times
  // counts as four.
  struct Case {
    json::Value draft;
    std::vector<std::string> references;
    std::string answer;
  } refused[] = {
      {feedback::draft(" ", "", 0, "person", "main"), {}, "Write a message first."},
      {feedback::draft("x", "not an address", 0, "person", "main"), {}, "Enter a plain email address, or leave it blank."},
      {feedback::draft("x", "", 4, "person", "main"), {*shot, *shot, *shot, *shot}, "Up to 3 screenshots."},
      {feedback::draft("x", "", 2, "person", "main"), {*shot}, "Up to 3 screenshots."},
      {one, {}, "Up to 3 screenshots."},
      {one, {"data/frame-feedback/shot-../../x.png"}, "Unknown screenshot."},
  };
  for (const Case& c : refused) EXPECT_EQ(sent(c.draft, c.references), c.answer) << json::to_string(c.draft);
  EXPECT_TRUE(server.requests().empty());  // nothing was sent

  // The first send that passes the checks and reaches the server. A refusal by the server must
  // leave the files alone, so that the user can try again with the same references.
  EXPECT_EQ(sent(one, {*shot}), "Not taking feedback right now. Try again later.");
  EXPECT_EQ(shots_kept(), 2u);  // kept for another try
  status = 204;
  EXPECT_EQ(sent(one, {*shot}), "taken");
  EXPECT_EQ(shots_kept(), 0u);  // every shot goes, the spare one too
  // Two requests in all: the 503 and the 204. The refused cases above added none.
  EXPECT_EQ(server.requests().size(), 2u);
  // The last request is the one that was taken: the draft's JSON first, then its single
  // screenshot.
  const std::vector<Part> parts = parts_of(server.requests().back());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].content, json::to_string(one));

  // The earlier shots were cleared, so a new one is needed. Its file is then deleted while the
  // reference stays well formed, and the send must stop before any request: the count is still 2.
  auto gone = feedback::attach(png());
  ASSERT_TRUE(gone);
  fs::remove(shot_path(*gone));
  EXPECT_EQ(sent(one, {*gone}), "A screenshot is gone. Remove it and add it again.");
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace mirvo_app::feedback_test
