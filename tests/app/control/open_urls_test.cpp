// URLs handed over by the desktop: which arguments are taken as they stand, and how a start of the
// application with one hands it to the window already serving the home folder.
#include "src/control/open_urls.h"

#include <gtest/gtest.h>

#include "src/cli/cli.h"
#include "src/control/client.h"
#include "tests/app/capture.h"
#include "tests/app/control/fixture.h"

namespace control = mirvo_app::control;
namespace json = support::json;

namespace {

using mirvo_test::ControlSocketTest;

struct UrlStart {
  int status;
  std::string err;
};

// `mirvo-app <args>` as the scheme handler starts it; no platform: nothing may need a window.
UrlStart open_urls_start(std::vector<std::string> args) {
  // cli::run expects the program's name first, as in argv.
  args.insert(args.begin(), "mirvo-app");
  mirvo_test::Captured out, err;
  const int status = mirvo_app::cli::run(args, control::Console{out.file(), err.file()});
  // Checked here for each start: whatever there is to say goes to the error text.
  EXPECT_EQ(out.text(), "");
  return {status, err.text()};
}

}  // namespace

TEST(OpenUrls, TakesOnlyAUrlAsASchemeHandlerGetsIt) {
  const std::string longest = "mirvo://" + std::string(control::max_open_url_bytes - 8, 'a');
  struct Case {
    std::string url;
    std::string refusal;  // empty: taken
  };
  // A scheme starts with a letter, goes on with letters, digits, "+", "-" or "." and ends at the
  // colon; "1st:x", "my app:x" and "/home/me/a:b" break this and are not URLs at all. Once the
  // scheme is good, the refusal names what is wrong with the rest. The literal holding \x9b is
  // split because the "2" after it would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"mirvo://open/a?b=1&c=\"d\"#e", ""},
      {"mailto:someone@example.com", ""},
      {"web+app.v-2:x", ""},
      {"HTTPS://EXAMPLE.COM", ""},
      {"https://example.com/caf\xc3\xa9", ""},
      {"mirvo:", ""},
      {longest, ""},
      {longest + "a", "a URL of 32769 bytes is longer than the 32768 allowed"},
      {"", "not a URL: \"\""},
      {"ls", "not a URL: \"ls\""},
      {":x", "not a URL: \":x\""},
      {"1st:x", "not a URL: \"1st:x\""},
      {"my app:x", "not a URL: \"my app:x\""},
      {"/home/me/a:b", "not a URL: \"/home/me/a:b\""},
      {"mirvo://x y", "the URL \"mirvo://x y\" holds white space or control characters"},
      {"mirvo://x\n", "the URL \"mirvo://x\\n\" holds white space or control characters"},
      {"mirvo://x\x1b[2J", "the URL \"mirvo://x\\u{1b}[2J\" holds white space or control characters"},
      {"mirvo://x\x7f", "the URL \"mirvo://x\\u{7f}\" holds white space or control characters"},
      {"mirvo://\xc2\x9b" "2J", "the URL \"mirvo://\\u{9b}2J\" holds white space or control characters"},
      {"mirvo://\xff", "the URL \"mirvo://\\xff\" is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    // Cut short so that a failure does not print the 32768 byte URL.
    const std::string label = c.url.substr(0, 40);
    // No refusal comes back as nullopt, which value_or turns into the empty text that marks a
    // taken URL.
    EXPECT_EQ(control::open_url_refusal(c.url).value_or(""), c.refusal) << label;
  }
  EXPECT_FALSE(control::looks_like_url("status"));
  EXPECT_TRUE(control::looks_like_url("mirvo://x y")) << "a URL, refused for what follows its scheme";
}

TEST(OpenUrls, AStartWithAnythingButOneGoodUrlSaysWhyAndEndsWithTwo) {
  mirvo_test::TempHome home;
  // Anything after the first URL is refused, an option as much as a second URL. No window serves
  // this home, so these answers do not depend on one running.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"mirvo://a", "mirvo://b"}, "mirvo-app: one URL at a time\n"},
      {{"mirvo://a", "--new-window"}, "mirvo-app: one URL at a time\n"},
      {{"mirvo://a b"}, "mirvo-app: the URL \"mirvo://a b\" holds white space or control characters\n"},
      {{"mirvo://\xff"}, "mirvo-app: the URL \"mirvo://\\xff\" is not UTF-8 text\n"},
  };
  for (const auto& [args, err] : cases) {
    const UrlStart start = open_urls_start(args);
    EXPECT_EQ(start.status, 2) << args[0];
    EXPECT_EQ(start.err, err) << args[0];
  }
}

TEST_F(ControlSocketTest, AStartWithAUrlHandsItToTheRunningWindowAsData) {
  serve();
  // Quotes, backslashes, a shell's metacharacters and non-ASCII text arrive byte for byte.
  const std::string url = "mirvo://open/\"x\"\\y?a=$(touch${IFS}z)&b=`id`;c|d#caf\xc3\xa9";
  const UrlStart start = open_urls_start({url});
  EXPECT_EQ(start.status, 0);
  EXPECT_EQ(start.err, "");
  std::lock_guard lock(window_.mutex);
  // One request holding a list of one URL: the outer list counts requests, the inner one their
  // URLs.
  EXPECT_EQ(window_.opened, std::vector<std::vector<std::string>>{{url}});
  EXPECT_EQ(window_.raised, 1) << "the window comes to the front with the URL";
}

TEST_F(ControlSocketTest, TheWindowRefusesOpenUrlsThatAreNotAListOfUrls) {
  serve();
  // One more than the 16 a request may carry.
  json::Value seventeen = json::Value::array();
  for (int i = 0; i < 17; ++i) seventeen.push_back("mirvo://" + std::to_string(i));
  const std::string too_many = R"({"open_urls":)" + json::to_string(seventeen) + "}\n";
  const std::string not_a_list = R"({"error":"open_urls expects a list of 1 to 16 URLs"})" "\n";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"open_urls":"mirvo://a"})" "\n", not_a_list},
      {R"({"open_urls":[]})" "\n", not_a_list},
      {too_many, not_a_list},
      {R"({"open_urls":["mirvo://a",5]})" "\n", R"({"error":"open_urls expects URLs as text"})" "\n"},
      {R"({"open_urls":["mirvo://a","rm -rf ~"]})" "\n", R"({"error":"not a URL: \"rm -rf ~\""})" "\n"},
      {R"({"open_urls":["mirvo://a\u0007"]})" "\n",
       R"({"error":"the URL \"mirvo://a\\u{7}\" holds white space or control characters"})" "\n"},
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(exchange(request), reply) << request;
  {
    std::lock_guard lock(window_.mutex);
    EXPECT_TRUE(window_.opened.empty()) << "no URL of a refused request is handed on";
    EXPECT_EQ(window_.raised, 0);
  }
  // Sixteen are taken, in order, with one raise.
  json::Value sixteen = json::Value::array();
  for (int i = 0; i < 16; ++i) sixteen.push_back("mirvo://" + std::to_string(i));
  // A single request both opens and raises, and gets a single reply.
  EXPECT_EQ(exchange(R"({"open_urls":)" + json::to_string(sixteen) + ",\"raise\":true}\n"), "{\"ok\":true}\n");
  std::lock_guard lock(window_.mutex);
  // Must hold before opened[0] is read.
  ASSERT_EQ(window_.opened.size(), 1u);
  EXPECT_EQ(window_.opened[0].size(), 16u);
  EXPECT_EQ(window_.opened[0].back(), "mirvo://15");
  EXPECT_EQ(window_.raised, 1);
}

TEST_F(ControlSocketTest, AStartWhoseUrlTheWindowDidNotTakeSaysSoAndEndsWithOne) {
  // The server accepts the request, but no window takes it from the channel, so the server answers
  // with an error after 1 ms.
  serve(silent_options(), /*answering=*/false);
  const UrlStart start = open_urls_start({"mirvo://a"});
  // Status 1 sets this apart from a refused argument, which ends with 2. The text after the last
  // colon is the error from the server's reply.
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.err, "mirvo-app: the running window did not take the URL: the window did not answer\n");
}

TEST(OpenUrls, NoWindowServingTheHomeFolderLeavesTheUrlToThisStart) {
  mirvo_test::TempHome home;
  // nullopt means that nobody was there to ask, which the caller must tell apart from a window
  // that failed to take the URL.
  EXPECT_EQ(control::hand_over_urls({"mirvo://a"}), std::nullopt);
}
