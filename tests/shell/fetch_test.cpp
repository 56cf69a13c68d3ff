// fetch: its options and refusals, the redirect rules (through a scripted client), and whole
// exchanges with the tests' own loopback HTTP server through the libcurl client.
#include <sys/socket.h>

#include <map>
#include <mutex>

#include "kit/shell/host/fetch.h"
#include "tests/shell/host_fixture.h"
#include "tests/net/http_server.h"

namespace shell_test {

using test_net::http_answer;
using test_net::HttpRequestSeen;
using test_net::HttpServer;
using test_net::HttpsServer;
using test_net::LoopbackServer;
using test_net::TestAuthority;

namespace {

using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::capability::ListGrant;
using rizi_vivuz::policy::Policy;
namespace fetch = rizi_vivuz::engine::quickjs::standard::fetch;
namespace http = zoda::http_client;

// Grants the whole network, so a refusal in these tests comes from the rule under test and not
// from a missing host grant. The tests that need a refusal by policy pass a narrower set or none.
Capabilities every_host() { return Capabilities().network(ListGrant::all()); }

// The table also pins the order of the checks. An unknown option wins over an empty method, and a
// bad option wins over a bad URL, so `fetch('not a url', { foo: 1 })` complains about `foo`.
TEST(Fetch, OptionRefusalsAreThrownBeforeAnyRequest) {
  HostServices h(Policy().with_capabilities(every_host()));
  const std::string u = "'http://127.0.0.1:9/'";
  // The limit cases sit one step past the edge: 257 headers against 256, and a body of 8388609
  // bytes against 8388608. The 65536-byte header value equals the limit by itself, so its one-byte
  // name must count too for the total to go over.
  struct Case {
    std::string call;
    std::string thrown;
  } cases[] = {
      {"fetch(" + u + ", 5)", "TypeError: fetch(url, options) expects an object with method, headers and/or body"},
      {"fetch(" + u + ", { foo: 1, method: '' })",
       "TypeError: unknown option `foo` for fetch(url, options); expected method, headers or body"},
      {"fetch(" + u + ", { method: '' })", "TypeError: fetch(url, options).method `` is not an HTTP method"},
      {"fetch(" + u + ", { method: 'a b' })", "TypeError: fetch(url, options).method `a b` is not an HTTP method"},
      {"fetch(" + u + ", { method: 5 })", "TypeError: expected a string, got Int(5)"},
      {"fetch(" + u + ", { headers: 'x' })", "TypeError: fetch(url, options).headers expects a plain object of string values"},
      {"fetch(" + u + ", { headers: { Host: 'x' } })", "TypeError: fetch(url, options).headers may not set `Host`"},
      {"fetch(" + u + ", { headers: { 'Transfer-Encoding': 'x' } })",
       "TypeError: fetch(url, options).headers may not set `Transfer-Encoding`"},
      {"fetch(" + u + ", { headers: { 'bad name': 'x' } })", "TypeError: fetch(url, options).headers has an invalid header name"},
      {"fetch(" + u + ", { headers: { a: 1 } })", "TypeError: fetch(url, options).headers expects string header values"},
      {"fetch(" + u + ", { headers: { a: 'x\\ny' } })", "TypeError: fetch(url, options).headers has an invalid header value"},
      {"fetch(" + u + ", { headers: Object.fromEntries(Array.from({length: 257}, (_, i) => ['h' + i, 'v'])) })",
       "TypeError: fetch(url, options).headers exceeded the 256-entry or 65536-byte limit"},
      {"fetch(" + u + ", { headers: { a: 'v'.repeat(65536) } })",
       "TypeError: fetch(url, options).headers exceeded the 256-entry or 65536-byte limit"},
      {"fetch(" + u + ", { body: 5 })", "TypeError: fetch(url, options).body expects a string or Uint8Array"},
      {"fetch(" + u + ", { body: new Uint16Array(1) })", "TypeError: fetch(url, options).body expects a string or Uint8Array"},
      {"fetch(" + u + ", { body: 'x'.repeat(8388609) })", "RangeError: fetch request body exceeded the 8388608 byte limit"},
      {"fetch('not a url', { foo: 1 })",
       "TypeError: unknown option `foo` for fetch(url, options); expected method, headers or body"},
      {"fetch('not a url')", "TypeError: invalid fetch URL: `not a url` is not an absolute URL"},
      {"fetch(5)", "TypeError: expected a string, got Int(5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.eval(c.call), c.thrown) << c.call;
  // Operations that get started leave a label here, as the loopback test shows with `fetch(url,
  // options)`. An empty list therefore proves that all the refusals above came before any
  // operation began.
  EXPECT_TRUE(h.ops.labels.empty());
  // A default policy grants no network. The URL is still parsed first, so `nope` is reported as an
  // invalid URL and not as a missing grant.
  HostServices none;
  EXPECT_EQ(none.eval("fetch('nope')"), "TypeError: invalid fetch URL: `nope` is not an absolute URL");
  // The refusal quotes the request as normalised: the host is lowercased and the method
  // uppercased, while the path and query stay as given.
  EXPECT_EQ(none.eval("fetch('http://Example.com/a?b', { method: 'post' })"),
            "TypeError: HTTP request POST http://example.com/a?b is not granted; add it to capabilities.network.hosts "
            "or capabilities.network.http");
}

// Calls the conversion directly, with no request behind it, to see what the accepted options
// become. Undefined, null and null members count as absent, methods are uppercased, header names
// are lowercased, and repeated names stay separate entries in their order.
TEST(Fetch, OptionsAsConverted) {
  auto rt = isolated_runtime();
  struct Case {
    const char* options;
    // Each header is written as `name=value,`, so a list with entries ends in a comma. In the
    // subarray case only bytes 1 and 2 of the four belong to the view, hence `BC` and not `ABCD`.
    const char* expected;  // method | headers | body
  } cases[] = {
      {"undefined", "GET||"},
      {"null", "GET||"},
      {"({ method: 'get' })", "GET||"},
      {"({ method: 'Get' })", "GET||"},
      {"({ method: 'propfind' })", "PROPFIND||"},
      {"({ headers: { 'X-A': '1', 'x-a': '2', 'Content-Type': 'a\\tb' } })", "GET|x-a=1,x-a=2,content-type=a\tb,|"},
      {"({ body: new Uint8Array([65, 66, 67, 68]).subarray(1, 3) })", "GET||BC"},
      {"({ body: 'é', method: null, headers: null })", "GET||é"},
  };
  for (const Case& c : cases) {
    std::string out;
    auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
      // The object literals in the table are wrapped in parentheses because a brace at the start
      // of a script opens a block, not an object.
      JSValue v = JS_Eval(ctx, c.options, strlen(c.options), "<test>", JS_EVAL_TYPE_GLOBAL);
      auto o = fetch::FetchOptions::from_js(ctx, v);
      // The value is freed before the result is looked at, so the success and failure paths both
      // release it exactly once. The options are read after this point and must hold their own
      // copies of the strings.
      JS_FreeValue(ctx, v);
      if (!o) {
        // A refused conversion puts the thrown text into the compared string, so a failing case
        // shows the script error rather than an empty result.
        out = take_thrown(ctx);
        return {};
      }
      out = o->method + "|";
      for (const auto& [name, value] : o->headers) out += name + "=" + value + ",";
      out += "|" + o->body;
      return {};
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(out, c.expected) << c.options;
  }
}

// A client that answers from a table by URL and keeps what it was sent.
struct ScriptedClient : zoda::HttpClient {
  std::map<std::string, http::HttpResponse> answers;
  std::vector<http::HttpRequest> sent;
  std::optional<std::string> user_agent() const override { return std::nullopt; }
  zoda::Async<http::HttpResult> send(http::HttpRequest request) override {
    // Recorded before the lookup, so a request that finds no answer is kept as well. This function
    // is not a coroutine itself, so the recording happens at the call and does not depend on the
    // returned Async being awaited.
    sent.push_back(request);
    auto it = answers.find(request.url);
    http::HttpResult result = it == answers.end() ? http::HttpResult(std::unexpected(std::string("no route")))
                                                  : http::HttpResult(it->second);
    return answer(std::move(result));
  }
  // Takes the result by value so that it lives in the coroutine's own frame and needs neither the
  // client nor the request afterwards.
  static zoda::Async<http::HttpResult> answer(http::HttpResult result) { co_return result; }

  void redirect(const std::string& from, uint16_t status, const std::string& to) {
    // The target goes into the header untouched, which lets tests send relative, malformed or
    // unprintable Locations. A second answer for the same URL replaces the first.
    answers[from] = http::HttpResponse{status, {{"Location", to}}, "", false};
  }
  void page(const std::string& at, uint16_t status = 200, std::string body = "page") {
    answers[at] = http::HttpResponse{status, {}, std::move(body), false};
  }
};

struct RedirectRun {
  std::string outcome;
  std::vector<http::HttpRequest> sent;
};

// Runs one fetch through the scripted client and gathers what came out and what was sent. The URL
// must be absolute and parseable, because the parsed value is dereferenced to build the request.
RedirectRun run_request(const std::shared_ptr<ScriptedClient>& client, std::string_view url, std::string method,
                        fetch::HeaderMap headers = {}, std::string body = {}, Capabilities caps = every_host()) {
  auto parsed = rizi_vivuz::url::parse(url);
  EXPECT_TRUE(parsed.has_value()) << url;
  auto response = fetch::request(
      {*parsed, std::move(method), std::move(headers), std::move(body), std::move(caps), client});
  RedirectRun run;
  run.outcome = response ? fmt::format("{} {} {}", response->status, response->url, response->body) : response.error();
  // Copied after the request has finished, so it holds the hops in order. The list belongs to the
  // client and keeps growing, so tests that count requests need a fresh client per run.
  run.sent = client->sent;
  return run;
}

// A POST becomes a GET without body on 301 and 302, and 303 turns PUT into GET but leaves HEAD
// alone. 307 and 308 repeat method and body, as 302 does for PUT. Across origins a 307 POST is
// refused, while a 302 POST passes because the GET it turns into replays nothing.
TEST(FetchRedirects, MethodsBodiesAndHeadersPerStatus) {
  const std::string a = "http://a.test/", b = "http://b.test/";
  struct Case {
    uint16_t status;
    const char* method;
    bool cross_origin;
    std::string expected;           // the outcome
    // A null pointer means the redirect must be refused, so no second request is expected.
    const char* second_method;      // the method of the second request, when there is one
    bool second_has_body = false;
  } cases[] = {
      {302, "POST", false, "200 http://a.test/next page", "GET"},
      {301, "POST", false, "200 http://a.test/next page", "GET"},
      {302, "PUT", false, "200 http://a.test/next page", "PUT", true},
      {303, "HEAD", false, "200 http://a.test/next page", "HEAD"},
      {303, "PUT", false, "200 http://a.test/next page", "GET"},
      {307, "POST", false, "200 http://a.test/next page", "POST", true},
      {308, "POST", false, "200 http://a.test/next page", "POST", true},
      {307, "POST", true,
       "cross-origin redirect from http://a.test/ to http://b.test/next refused because it would replay a POST request",
       nullptr},
      {302, "POST", true, "200 http://b.test/next page", "GET"},
  };
  for (const Case& c : cases) {
    auto client = std::make_shared<ScriptedClient>();
    std::string next = (c.cross_origin ? b : a) + "next";
    client->redirect(a, c.status, next);
    // The target page exists even in the refused case, so stopping there can only come from the
    // redirect rule and not from a missing route.
    client->page(next);
    bool keeps_body = std::string_view(c.method) != "HEAD";
    auto run = run_request(client, a, c.method, {}, keeps_body ? "payload" : "");
    EXPECT_EQ(run.outcome, c.expected) << c.status << " " << c.method;
    if (!c.second_method) {
      // The first request did go out, since the refusal depends on the Location in its answer.
      // Only the replay is held back.
      EXPECT_EQ(run.sent.size(), 1u);
      continue;
    }
    // Must abort the test on a mismatch, because the second entry is indexed right below.
    ASSERT_EQ(run.sent.size(), 2u);
    EXPECT_EQ(run.sent[1].method, c.second_method) << c.status << " " << c.method;
    EXPECT_EQ(run.sent[1].body, c.second_has_body ? "payload" : "") << c.status << " " << c.method;
    // Zero tells the client not to follow redirects by itself. If it did, fetch would not see the
    // intermediate answers and could not apply its rules to each hop.
    EXPECT_EQ(run.sent[0].max_redirects, 0u);
    EXPECT_EQ(run.sent[0].timeout_ms, 30000u);
  }
  // The rewrite to GET drops the body's headers, and keeps the others.
  auto client = std::make_shared<ScriptedClient>();
  client->redirect(a, 302, "/after");
  client->page(a + "after");
  auto run = run_request(client, a, "POST", {{"content-type", "text/plain"}, {"x-kept", "1"}}, "body");
  EXPECT_EQ(run.outcome, "200 http://a.test/after page");
  ASSERT_EQ(run.sent.size(), 2u);
  // Comparing the whole list also shows that fetch adds no headers of its own to the redirected
  // request.
  EXPECT_EQ(run.sent[1].headers, (std::vector<std::pair<std::string, std::string>>{{"x-kept", "1"}}));
}

TEST(FetchRedirects, RefusalsAndTheHopLimit) {
  // Runs a GET without body against a fresh client that `routes` fills in, and returns just the
  // outcome text.
  auto texts = [](std::function<void(ScriptedClient&)> routes, std::string url, fetch::HeaderMap headers = {},
                  Capabilities caps = every_host()) {
    auto client = std::make_shared<ScriptedClient>();
    routes(*client);
    return run_request(client, url, "GET", std::move(headers), {}, std::move(caps)).outcome;
  };
  // No page is registered for the target, so following the redirect would give `no route` instead
  // of this text.
  EXPECT_EQ(texts([](ScriptedClient& c) { c.redirect("https://a.test/", 302, "http://a.test/"); }, "https://a.test/"),
            "redirect from https://a.test/ to http://a.test/ refused because it is an HTTPS downgrade");
  EXPECT_EQ(texts([](ScriptedClient& c) {
              c.redirect("http://a.test/", 301, "https://a.test/");
              c.page("https://a.test/");
            }, "http://a.test/"),
            "200 https://a.test/ page");
  EXPECT_EQ(texts([](ScriptedClient& c) {
              c.redirect("http://a.test/", 302, "http://b.test/");
              c.page("http://b.test/");
            }, "http://a.test/"),
            "200 http://b.test/ page");
  EXPECT_EQ(texts([](ScriptedClient& c) { c.redirect("http://a.test/", 302, "http://b.test/"); }, "http://a.test/",
                  {{"x-token", "1"}}),
            "cross-origin redirect from http://a.test/ to http://b.test/ refused because caller-supplied request "
            "headers would be replayed");
  // A different port is already another origin. Both headers are present, yet the message names
  // Authorization, so that check comes before the general one for caller headers.
  EXPECT_EQ(texts([](ScriptedClient& c) { c.redirect("http://a.test/", 302, "http://a.test:8080/"); }, "http://a.test/",
                  {{"x-token", "1"}, {"authorization", "Bearer x"}}),
            "cross-origin redirect from http://a.test/ to http://a.test:8080/ refused because the request carries "
            "Authorization");
  EXPECT_EQ(texts([](ScriptedClient& c) { c.answers["http://a.test/"] = {302, {}, "", false}; }, "http://a.test/"),
            "redirect from http://a.test/ has no Location header");
  // The position counts bytes from zero: `/` is 0, `x` is 1 and the control byte is 2.
  EXPECT_EQ(texts([](ScriptedClient& c) { c.redirect("http://a.test/", 302, "/x\x01"); }, "http://a.test/"),
            "redirect from http://a.test/ has an invalid Location: byte 0x01 at 2 is not visible ASCII");
  EXPECT_EQ(texts([](ScriptedClient& c) { c.redirect("http://a.test/", 302, "http://[::1"); }, "http://a.test/"),
            "redirect from http://a.test/ is invalid: `http://[::1` is not a valid URL");
  // The grant is checked again for the redirect target: `a.test` is allowed and answers, but that
  // permission does not carry over to `other.test`.
  EXPECT_EQ(texts([](ScriptedClient& c) { c.redirect("http://a.test/", 302, "http://other.test/"); }, "http://a.test/",
                  {}, Capabilities().network_hosts({"a.test"})),
            "redirect target refused: HTTP request GET http://other.test/ is not granted; add it to "
            "capabilities.network.hosts or capabilities.network.http");
  // A 304 is in the 3xx range but is handed back as a plain response, so it needs no Location.
  EXPECT_EQ(texts([](ScriptedClient& c) { c.page("http://a.test/", 304, ""); }, "http://a.test/"), "304 http://a.test/ ");
  EXPECT_EQ(texts([](ScriptedClient& c) { c.page("http://a.test/", 404, "missing"); }, "http://a.test/"),
            "404 http://a.test/ missing");
  EXPECT_EQ(texts([](ScriptedClient&) {}, "http://a.test/"), "fetching http://a.test/ failed: no route");
  // Builds `/0` to `/1` and so on, with a page at the end. `chain(10)` makes ten redirects and
  // eleven requests, which is the longest chain accepted.
  auto chain = [](int redirects) {
    return [redirects](ScriptedClient& c) {
      for (int i = 0; i < redirects; ++i)
        c.redirect("http://a.test/" + std::to_string(i), 302, "/" + std::to_string(i + 1));
      c.page("http://a.test/" + std::to_string(redirects));
    };
  };
  EXPECT_EQ(texts(chain(10), "http://a.test/0"), "200 http://a.test/10 page");
  EXPECT_EQ(texts(chain(11), "http://a.test/0"), "fetch exceeded the 10 redirect limit");
}

TEST(FetchLoopback, ResponsesThroughTheLibcurlClient) {
  HttpServer server([](const HttpRequestSeen& r) -> std::string {
    if (r.target == "/text") return http_answer(200, "héllo");
    if (r.target == "/json") return http_answer(201, "{\"a\":[1]}");
    if (r.target == "/bad") return http_answer(200, "ok\xFF");
    if (r.target == "/exact") return http_answer(200, std::string(8'388'608, 'e'));
    if (r.target == "/over") return http_answer(200, std::string(8'388'609, 'o'));
    if (r.target == "/echo") return http_answer(200, fmt::format("{} {} {}", r.method, r.body.size(), r.body.substr(0, 8)));
    if (r.target == "/to-file") return http_answer(302, "", "Location: file:///etc/passwd\r\n");
    return http_answer(404, "nothing");
  });
  HostServices h(Policy().with_capabilities(every_host()));
  // `rest` continues the script right after the quoted URL, so it has to supply the closing
  // parenthesis of fetch itself.
  auto call = [&](std::string_view path, std::string_view rest) {
    return h.settle(fmt::format("fetch('{}'{}", server.url(path), rest));
  };
  // The length is 5 although the body is 6 bytes of UTF-8, because the script counts UTF-16 units
  // after decoding.
  EXPECT_EQ(call("/text", ").then(r => r.text()).then(t => [t, t.length])"), "[\"héllo\",5]");
  EXPECT_EQ(call("/text", ", null).then(r => [r.status, r.ok, r.url === '" + server.url("/text") + "'])"),
            "[200,true,true]");
  EXPECT_EQ(call("/json", ").then(r => r.json()).then(v => v.a[0])"), "1");
  EXPECT_EQ(call("/missing", ").then(r => [r.status, r.ok])"), "[404,false]");
  // The stray 0xFF byte decodes to U+FFFD instead of failing. Reading the text twice works here,
  // unlike a browser's Response, whose body can be consumed once.
  EXPECT_EQ(call("/bad", ").then(async r => [await r.text(), await r.text()])"), "[\"ok\uFFFD\",\"ok\uFFFD\"]");
  EXPECT_EQ(call("/bad", ").then(r => r.json()).catch(e => e.name)"), "\"SyntaxError\"");
  EXPECT_EQ(call("/exact", ").then(r => r.text()).then(t => t.length)"), "8388608");
  // The script ends right after the call, so the rejection comes from fetch itself and not from a
  // later read of the body. The body of exactly 8388608 bytes above is still accepted.
  EXPECT_EQ(call("/over", ")"), "rejected: response body from " + server.url("/over") + " exceeded the 8388608 byte limit");
  EXPECT_EQ(call("/echo", ", { method: 'post', body: 'b'.repeat(8388608) }).then(r => r.text())"), "\"POST 8388608 bbbbbbbb\"");
  EXPECT_EQ(call("/echo", ", { method: 'put', body: new Uint8Array([104, 105]) }).then(r => r.text())"), "\"PUT 2 hi\"");
  EXPECT_EQ(call("/echo", ", { headers: { 'X-A': '1', 'x-a': '2' } }).then(r => r.text())"), "\"GET 0 \"");
  {
    // The server fills this list while it serves, so it is read under its lock. The last entry
    // belongs to the `/echo` call just above, and a fetch added in between would break that.
    std::lock_guard l(server.lock);
    std::vector<std::string> xa;
    for (const auto& [name, value] : server.seen.back().headers)
      if (name == "x-a") xa.push_back(value);
    EXPECT_EQ(xa, (std::vector<std::string>{"1", "2"}));
  }
  EXPECT_EQ(h.ops.labels.back(), "fetch(url, options)");
  // Only http and https are ever spoken: a file URL, given or as a redirect target, reads nothing.
  for (std::string text : {h.settle("fetch('file:///etc/passwd').then(r => r.text())"),
                           call("/to-file", ").then(r => r.text())")}) {
    // Only the start is compared, because the reason after it is the client's own wording.
    EXPECT_TRUE(text.starts_with("rejected: fetching file:///etc/passwd failed: ")) << text;

    EXPECT_EQ(text.find("root:"), std::string::npos);
  }
}

// Puts the test authority in place of the system's roots while it lives.
struct TrustedRoots {
  explicit TrustedRoots(const TestAuthority& authority) { fetch::set_trusted_roots(authority.ca_pem); }
  // Also runs when an assertion leaves the test early, so later tests do not inherit the test
  // authority. It clears the setting instead of putting an earlier one back, so two of these must
  // not be nested.
  ~TrustedRoots() { fetch::set_trusted_roots(std::nullopt); }
};

TEST(FetchLoopback, HttpsWithTheTestAuthority) {
  TestAuthority authority;
  // Declared before the HTTPS server because that server's handler refers to it. Locals are
  // destroyed in reverse order, so it outlives the handler.
  HttpServer plain([](const HttpRequestSeen&) { return http_answer(200, "plain"); });
  HttpsServer server(authority, [&](const HttpRequestSeen& r) -> std::string {
    if (r.target == "/text") return http_answer(200, "sécure");
    if (r.target == "/echo") return http_answer(200, fmt::format("{} {}", r.method, r.body));
    if (r.target == "/hop") return http_answer(302, "", "Location: /text\r\n");
    if (r.target == "/down") return http_answer(302, "", "Location: " + plain.url("/") + "\r\n");
    return http_answer(404, "");
  });
  HostServices h(Policy().with_capabilities(every_host()));
  auto call = [&](std::string_view path, std::string_view rest) {
    return h.settle(fmt::format("fetch('{}'{}", server.url(path), rest));
  };
  // The system's roots do not know the test authority.
  std::string untrusted = call("/text", ")");
  EXPECT_TRUE(untrusted.starts_with("rejected: fetching " + server.url("/text") + " failed: curl: ")) << untrusted;
  EXPECT_NE(untrusted.find("certificate"), std::string::npos) << untrusted;
  // Has to come after the untrusted call, which would succeed otherwise. `h` already exists by
  // now, so the new roots apply to later requests of existing services too.
  TrustedRoots trusted(authority);
  EXPECT_EQ(call("/text", ").then(r => r.text())"), "\"sécure\"");
  EXPECT_EQ(call("/echo", ", { method: 'POST', body: 'payload' }).then(r => r.text())"), "\"POST payload\"");
  // The script sees the URL of the final hop, not the `/hop` it asked for.
  EXPECT_EQ(call("/hop", ").then(async r => [r.url, await r.text()])"), "[\"" + server.url("/text") + "\",\"sécure\"]");
  EXPECT_EQ(call("/down", ")"), "rejected: redirect from " + server.url("/down") + " to " + plain.url("/") +
                                    " refused because it is an HTTPS downgrade");
  {
    std::lock_guard l(plain.lock);
    EXPECT_TRUE(plain.seen.empty());  // the downgrade was never followed
  }
}

}  // namespace
}  // namespace shell_test
