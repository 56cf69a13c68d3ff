// Sending the queue to the tests' own servers on 127.0.0.1: what goes on the wire, the answers
// and their back-off, switching off mid-send, TLS under the test authority, and the status
// object with its one Refresh per change.
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "src/mods/request.h"
#include "src/telemetry/state.h"
#include "src/telemetry/worker.h"
#include "tests/app/telemetry/telemetry_fixture.h"
#include "tests/net/http_server.h"
#include "zoda/platform/curl_http_client.h"

namespace mirvo_app::telemetry_test {
namespace {

using test_net::http_answer;
using test_net::HttpRequestSeen;
namespace json = support::json;

constexpr int64_t hour_ns = 3'600 * second_ns;

// The tests drive a Worker by hand on the fixture's clock: a pass is due once mono reaches
// next_send, so back-offs of hours are tested without waiting.
class Sending : public TelemetryTest {
 protected:
  // Collecting, its queue holding these days' reports, the next pass due.
  telemetry::Worker with_queue(std::initializer_list<const char*> days,
                               std::shared_ptr<zoda::http_client::HttpClient> client = nullptr) {
    switch_on();
    telemetry::Worker w = worker(std::move(client));
    w.open();
    // Each body names its own day, so a request seen by a server tells which queue file it came
    // from.
    for (const char* day : days) write(std::string("queue/") + day + ".json", std::string(R"({"day":")") + day + "\"}");
    w.next_send = mono;
    return w;
  }
  // Sorted because a directory is listed in no particular order. The iterator throws if the folder
  // is missing, so the test that switches reports off checks for the folder instead.
  std::vector<std::string> queue_left() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(at("queue"))) out.push_back(entry.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
};

TEST_F(Sending, AnAcceptedReportIsPostedAsItStandsAndRecorded) {
  test_net::HttpServer server([](const HttpRequestSeen&) { return http_answer(202); });
  ::setenv("MIRVO_TELEMETRY_URL", server.url("/v1/report").c_str(), 1);
  telemetry::Worker w = with_queue({"2024-03-09"});
  // Starts above zero to show that an accepted report clears the count.
  w.failures = 3;
  w.turn(std::nullopt);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/report");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"day":"2024-03-09"})");
  EXPECT_TRUE(queue_left().empty());
  EXPECT_EQ(w.failures, 0u);
  // The report is nested as a JSON object, not stored as quoted text.
  EXPECT_EQ(read("last-sent.json"), R"({"at":1710072000,"report":{"day":"2024-03-09"}})");
  EXPECT_EQ(w.next_send, mono);  // a pass that did not fail leaves the time: the next tick tries again
}

TEST_F(Sending, RefusalsDropAReportAndFailuresBackOff) {
  // The server's handler holds this by reference, so the test changes the next answer by assigning
  // to it between turns.
  uint16_t status = 413;
  test_net::HttpServer server([&](const HttpRequestSeen&) { return http_answer(status); });
  ::setenv("MIRVO_TELEMETRY_URL", server.url("/v1/report").c_str(), 1);
  telemetry::Worker w = with_queue({"2024-03-08"});
  // Starts at one to show that a refusal neither adds to the count nor clears it. The report
  // leaves the queue, yet last-sent.json is not written, since nothing was accepted.
  w.failures = 1;
  w.turn(std::nullopt);
  EXPECT_TRUE(queue_left().empty());  // refused for good
  EXPECT_EQ(w.failures, 1u);
  EXPECT_FALSE(exists("last-sent.json"));

  w.failures = 0;
  write("queue/2024-03-09.json", "{}");
  status = 500;
  w.turn(std::nullopt);
  EXPECT_EQ(queue_left(), std::vector<std::string>{"2024-03-09.json"});
  EXPECT_EQ(w.failures, 1u);
  // The wait is a base that grows with the failures, 2 hours after the first and 4 after the
  // second, plus an extra of less than 600 seconds. The extra is not a fixed number, so the checks
  // take a range.
  EXPECT_GE(w.next_send, mono + 2 * hour_ns);
  EXPECT_LT(w.next_send, mono + 2 * hour_ns + 600 * second_ns);
  // A minute is far short of the wait, so the server still has only the two earlier requests, the
  // one answered 413 and the one answered 500.
  pass(60);
  w.turn(std::nullopt);  // not due yet
  EXPECT_EQ(server.requests().size(), 2u);
  // The pass is due at exactly next_send, not only after it.
  mono = w.next_send;
  w.turn(std::nullopt);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(w.failures, 2u);
  EXPECT_GE(w.next_send, mono + 4 * hour_ns);
  EXPECT_LT(w.next_send, mono + 4 * hour_ns + 600 * second_ns);
  // The sixth failure and every later one waits a day.
  w.failures = 7;
  mono = w.next_send;
  // This is the eighth failure. Doubling from 2 hours would be far past a day by now, so the range
  // shows the cap.
  w.turn(std::nullopt);
  EXPECT_GE(w.next_send, mono + 24 * hour_ns);
  EXPECT_LT(w.next_send, mono + 24 * hour_ns + 600 * second_ns);
}

TEST_F(Sending, AFailureStopsThePassAndKeepsTheRestOldestFirst) {
  // The answer depends on the day in the body: 2024-03-08 gets 503 and the others 200, so the
  // failure falls in the middle of the queue.
  test_net::HttpServer server([](const HttpRequestSeen& r) {
    return http_answer(r.body.find("2024-03-08") != std::string::npos ? 503 : 200);
  });
  ::setenv("MIRVO_TELEMETRY_URL", server.url("/r").c_str(), 1);
  // Written out of order on purpose: the sending order must come from the days, not from when the
  // files were made.
  telemetry::Worker w = with_queue({"2024-03-09", "2024-03-07", "2024-03-08"});
  w.turn(std::nullopt);
  std::vector<std::string> sent;
  for (const HttpRequestSeen& r : server.requests()) sent.push_back(r.body);
  // 2024-03-09 was never tried, although the server would have accepted it.
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"day":"2024-03-07"})", R"({"day":"2024-03-08"})"}));
  EXPECT_EQ(queue_left(), (std::vector<std::string>{"2024-03-08.json", "2024-03-09.json"}));
  // The failure after it does not undo the record of the report that was accepted.
  EXPECT_NE(read("last-sent.json").value_or("").find("2024-03-07"), std::string::npos);
  EXPECT_EQ(w.failures, 1u);
}

TEST_F(Sending, NoAnswerARedirectOrNoServerIsAFailure) {
  // The redirect points back to this same server, so following it would show up as a second
  // request in the count at the end.
  test_net::HttpServer moved([](const HttpRequestSeen&) { return http_answer(307, "", "Location: /elsewhere\r\n"); });
  test_net::LoopbackServer closing([](int) {});  // accepts, answers nothing
  for (const std::string& address : {moved.url("/r"), fmt::format("http://127.0.0.1:{}/r", closing.port()),
                                     std::string("http://127.0.0.1:9/v1/report")}) {
    ::setenv("MIRVO_TELEMETRY_URL", address.c_str(), 1);
    // Clears the report that the previous address left in the queue, so each address starts with a
    // fresh state and its failure is counted from zero.
    fs::remove_all(home.at("telemetry"));
    telemetry::Worker w = with_queue({"2024-03-09"});
    w.turn(std::nullopt);
    EXPECT_EQ(w.failures, 1u) << address;
    EXPECT_EQ(queue_left(), std::vector<std::string>{"2024-03-09.json"}) << address;
  }
  EXPECT_EQ(moved.requests().size(), 1u);  // the redirect was not followed
}

TEST_F(Sending, SwitchingOffMidSendAbortsItAsAFailure) {
  // Takes the request, then the person switches reports off; the answer never comes.
  test_net::LoopbackServer server([](int fd) {
    test_net::HttpRequestSeen seen;
    if (!test_net::read_http(test_net::plain_wire(fd), seen)) return;
    telemetry::set_setting(false);
    char byte;
    // Holds the connection open without answering until the client closes it, so the send can end
    // only from the worker's side.
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
  });
  ::setenv("MIRVO_TELEMETRY_URL", fmt::format("http://127.0.0.1:{}/r", server.port()).c_str(), 1);
  telemetry::Worker w = with_queue({"2024-03-08", "2024-03-09"});
  // Calls the pass directly, not through turn, so the failure can be seen before the turn below
  // removes everything. The count of one also shows that the second report was not tried.
  w.send_pass(*telemetry::endpoint());
  EXPECT_EQ(w.failures, 1u);
  EXPECT_FALSE(telemetry::on());
  w.turn(std::nullopt);  // and everything goes
  EXPECT_FALSE(fs::exists(home.at("telemetry")));
}

TEST_F(Sending, ReportsGoOverTlsToATrustedServer) {
  test_net::TestAuthority authority;
  test_net::HttpsServer server(authority, [](const HttpRequestSeen&) { return http_answer(204); });
  ::setenv("MIRVO_TELEMETRY_URL", server.url("/v1/report").c_str(), 1);
  {
    // The test authority is not among the system's roots, so this send fails and leaves the report
    // in the queue for the next worker. The block ends this worker before the other one opens the
    // same folder.
    telemetry::Worker untrusting = with_queue({"2024-03-09"});  // the system's roots
    untrusting.turn(std::nullopt);
    EXPECT_EQ(untrusting.failures, 1u);
  }
  // No days are given: what it sends is the report left over from the failed attempt.
  telemetry::Worker w = with_queue({}, std::make_shared<zoda::CurlHttpClient>(std::nullopt, authority.ca_pem));
  w.turn(std::nullopt);
  EXPECT_EQ(w.failures, 0u);
  EXPECT_TRUE(queue_left().empty());
  // One request in all: the attempt that did not trust the certificate never got as far as sending
  // its report.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, R"({"day":"2024-03-09"})");
}

TEST_F(Sending, TheStatusObjectAndItsRefreshes) {
  // Installed before the worker is made, or the Refresh of its first publication would be missed.
  mods::RequestReceiver requests = mods::install_request_channel();
  // Empties the channel and counts the Refresh requests in it, so each call reports only what came
  // since the one before.
  auto refreshes = [&] {
    int n = 0;
    while (std::optional<mods::Request> r = requests.try_recv()) n += std::holds_alternative<mods::Request::Refresh>(r->what);
    return n;
  };
  ::setenv("MIRVO_TELEMETRY_URL", "http://127.0.0.1:9/r", 1);
  telemetry::Worker w = with_queue({"2024-03-09"});
  // Not JSON, so the status leaves it out: "queued" below lists only 2024-03-09.
  write("queue/2024-03-08.json", "not json");
  write("last-sent.json", R"({"at":1,"report":null})");
  EXPECT_EQ(refreshes(), 1);  // the first publication
  // Two things changed on disk, yet one publication asks for a single Refresh.
  w.publish();
  EXPECT_EQ(refreshes(), 1);  // the queue and last-sent.json changed
  w.publish();
  w.publish();
  EXPECT_EQ(refreshes(), 0);
  json::Value status = telemetry::status();
  std::vector<std::string> keys;
  for (const json::Member& m : *status.as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "setting", "off_because", "sends", "endpoint", "draft",
                                            "queued", "last_sent"}));
  EXPECT_EQ(status.find("enabled")->as_bool(), true);
  EXPECT_EQ(status.find("setting")->as_bool(), true);
  EXPECT_TRUE(status.find("off_because")->is_null());
  EXPECT_EQ(status.find("sends")->as_bool(), true);
  EXPECT_EQ(*status.find("endpoint")->as_string(), "http://127.0.0.1:9/r");
  // The draft carries the worker's own install id, as a report would.
  EXPECT_EQ(*status.find("draft")->find("install")->as_string(), *w.install_id);
  EXPECT_EQ(json::to_string(*status.find("queued")), R"([{"day":"2024-03-09"}])");
  EXPECT_EQ(json::to_string(*status.find("last_sent")), R"({"at":1,"report":null})");

  ::setenv("MIRVO_TELEMETRY", "off", 1);  // read only by a process that had not read it yet
  telemetry::set_setting(false);
  w.turn(std::nullopt);
  EXPECT_EQ(refreshes(), 1);
  // Switching off empties the draft, the queue and the last report, while "sends" and the address
  // stay. "off_because" is null although the variable now says off, because the setting alone did
  // it.
  EXPECT_EQ(json::to_string(telemetry::status()),
            R"({"enabled":false,"setting":false,"off_because":null,"sends":true,"endpoint":"http://127.0.0.1:9/r",)"
            R"("draft":null,"queued":[],"last_sent":null})");
}

}  // namespace
}  // namespace mirvo_app::telemetry_test
