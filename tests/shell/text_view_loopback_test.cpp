// A script text view's images end to end: loads through the application's curl client against
// the test's own loopback servers (plain and TLS under the test authority), raced against the
// application's clock, and the images a drawn Markdown view shows, shares and drops.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/materialize/text_view/document_images.h"
#include "kit/shell/materialize/text_view/image_decode.h"
#include "kit/shell/materialize/text_view/image_fetch.h"
#include "kit/shell/policy/capabilities.h"
#include "kit/shell/policy/policy.h"
#include "tests/net/http_server.h"
#include "tests/net/test_authority.h"
#include "tests/shell/script_window.h"
#include "tests/zoda/image/fixtures.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/async/oneshot.h"
#include "zoda/platform/curl_http_client.h"
#include "zoda_test/app.h"

namespace text_view_loopback_test {

namespace tv = rizi_vivuz::materialize::text_view;
namespace fx = zoda_image_test;
using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::policy::Policy;
using test_net::http_answer;
using test_net::HttpRequestSeen;
using test_net::HttpServer;
using test_net::HttpsServer;
using test_net::TestAuthority;

// Builds the string from an iterator pair, so the zero bytes inside a PNG are kept; building it
// from a char pointer would stop at the first one. The size is a parameter because the drawn tests
// want a larger picture than the load tests.
std::string png(uint32_t width = 3, uint32_t height = 2) {
  fx::Bytes bytes = fx::encode_png(fx::gradient(width, height, true));
  return std::string(bytes.begin(), bytes.end());
}

// Makes a new policy object on each call, so two calls with equal hosts still give two distinct
// objects. The test that swaps a view's policy depends on that.
zoda::Rc<Policy> granting(std::vector<std::string> hosts) {
  return zoda::make_rc<Policy>(Policy().with_capabilities(Capabilities().network_hosts(std::move(hosts))));
}

// Folds success and failure into one string, so a table of cases can hold either outcome in the
// same field.
std::string message(const tv::DocumentImage::Output& output) {
  return output ? std::string("loaded") : output.error().message();
}

// One image loaded as a view's state would load it, on the test's clock.
struct Loads {
  // Declared before `images`, so it is destroyed after it: the entity handle is released while its
  // application still exists.
  zoda_test::TestApp t;
  // With no roots given the client keeps its default trust; a PEM text makes it accept servers
  // signed by the test authority.
  explicit Loads(std::optional<std::string> roots = std::nullopt) {
    t.update([&](zoda::App& app) { app.set_http_client(std::make_shared<zoda::CurlHttpClient>(std::nullopt, roots)); });
  }
  // The destructor's body runs before any member is destroyed, so the dispatcher stops while the
  // application and the entity are both still there.
  ~Loads() { t.dispatcher().shutdown(); }

  // Begins a load without waiting for it. The key holds only a weak handle to the entity, so the
  // strong one is kept in `images`; a later call replaces it, and each load therefore gets an
  // entity of its own.
  tv::DocumentImageKey start(const zoda::Rc<Policy>& policy, const std::string& url) {
    images = t.update([&](zoda::App& app) {
      return app.new_entity<tv::DocumentImages>([&](auto&) { return tv::DocumentImages{policy, {}}; });
    });
    tv::DocumentImageKey key{images->downgrade(), url};
    // Asking for the entry is what starts the load. The returned value is dropped because the
    // outcome is read later from the cache, under the same key.
    t.update([&](zoda::App& app) { (void)app.asset_entry<tv::DocumentImage>(key); });
    return key;
  }
  // There are two layers to the answer: an empty optional means the load has not ended, and a
  // filled one holds either the image or an error.
  std::optional<tv::DocumentImage::Output> result(const tv::DocumentImageKey& key) {
    return t.update([&](zoda::App& app) { return app.cached_asset<tv::DocumentImage>(key); });
  }
  // Runs a load as far as it goes without moving the test's clock, so a load that is only waiting
  // for its timeout comes back as "pending".
  std::string load(const zoda::Rc<Policy>& policy, const std::string& url) {
    tv::DocumentImageKey key = start(policy, url);
    t.run_until_parked();
    std::optional<tv::DocumentImage::Output> done = result(key);
    return done ? message(*done) : "pending";
  }
  // Optional because no entity exists until the first `start`.
  std::optional<zoda::Entity<tv::DocumentImages>> images;
};

TEST(TextViewLoopback, GrantedHostsLoadRedirectsAndRefusalsOverTheWire) {
  HttpServer server([](const HttpRequestSeen& r) -> std::string {
    if (r.target == "/a.png") return http_answer(200, png());
    if (r.target.starts_with("/hop/")) {
      // Drops the five characters of "/hop/", so "/hop/10" gives 10 and is sent on to "/hop/9",
      // down to "/hop/0", which serves the picture.
      const int left = std::stoi(r.target.substr(5));
      return left == 0 ? http_answer(200, png()) : http_answer(302, "", fmt::format("Location: /hop/{}\r\n", left - 1));
    }
    // This address has no port, so a followed redirect would not reach this server; the refusal
    // text is what shows that the grant is checked again on each hop.
    if (r.target == "/away") return http_answer(301, "", "Location: http://127.0.0.2/a.png\r\n");
    // A run of 'x' is no image format, so a body of allowed size still fails, but at decoding and
    // not at the size limit.
    if (r.target == "/full") return http_answer(200, std::string(tv::MAX_IMAGE_BYTES, 'x'));
    if (r.target == "/over") return http_answer(200, std::string(tv::MAX_IMAGE_BYTES + 1, 'x'));
    if (r.target == "/old") return http_answer(304);
    return http_answer(404, "missing");
  });
  const uint16_t port = server.server.port();
  auto at = [&](const char* host, const std::string& path) { return fmt::format("http://{}:{}{}", host, port, path); };
  struct Case {
    std::string url;
    std::string expected;
    std::vector<std::string> asked;  // the targets the server saw
  };
  const std::string refused(tv::IMAGE_GRANT_REFUSED);
  // The fragment stays on the client's side, so "/a.png#frag" asks for "/a.png". A URL with a user
  // name is refused even though its host is granted. The hop cases leave `asked` empty because
  // only their number of requests is checked.
  const Case cases[] = {
      {at("127.0.0.1", "/a.png#frag"), "loaded", {"/a.png"}},
      {at("localhost", "/a.png"), "loaded", {"/a.png"}},
      {at("127.0.0.2", "/a.png"), refused, {}},  // not granted: never asked
      {fmt::format("http://user@127.0.0.1:{}/a.png", port), refused, {}},
      {at("127.0.0.1", "/hop/10"), "loaded", {}},
      {at("127.0.0.1", "/hop/11"), std::string(tv::TOO_MANY_REDIRECTS), {}},
      {at("127.0.0.1", "/away"), refused, {"/away"}},
      {at("127.0.0.1", "/old"), "TextView image request returned 304 Not Modified", {"/old"}},
      {at("127.0.0.1", "/gone"), "TextView image request returned 404 Not Found", {"/gone"}},
      // Exactly 8 MiB is read whole (and is no image); one byte more is refused.
      {at("127.0.0.1", "/full"), "", {"/full"}},
      {at("127.0.0.1", "/over"), std::string(tv::BODY_TOO_LARGE), {"/over"}},
  };
  for (const Case& c : cases) {
    // A new application for each case, so no image cached by an earlier one can answer for the
    // server.
    Loads loads;
    // The server outlives the cases and its list only grows, so the requests of this case are
    // those from this index on.
    const size_t before = server.requests().size();
    const std::string got = loads.load(granting({"127.0.0.1", "localhost"}), c.url);
    std::vector<std::string> asked;
    for (size_t i = before; i < server.requests().size(); ++i) asked.push_back(server.requests()[i].target);
    // The decoder's own message is not pinned; the case only has to fail for a reason other than
    // size.
    if (c.url.ends_with("/full")) {
      EXPECT_NE(got, std::string(tv::BODY_TOO_LARGE)) << c.url;
      EXPECT_NE(got, "loaded") << c.url;
    } else {
      EXPECT_EQ(got, c.expected) << c.url;
    }
    // Both cases make eleven requests. "/hop/10" asks for 10 down to 0 and gets the picture;
    // "/hop/11" asks for 11 down to 1, and the redirect that "/hop/1" answers with would be the
    // eleventh.
    if (c.url.find("/hop/") != std::string::npos)
      EXPECT_EQ(asked.size(), 11u) << c.url << ": ten redirects followed, the eleventh refused";
    else
      EXPECT_EQ(asked, c.asked) << c.url;
  }
}

TEST(TextViewLoopback, HttpsUnderTheTestAuthorityAndNoWayDown) {
  TestAuthority authority;
  // Declared before `secure`, whose handler refers to it, as `up` refers to `secure`. Destruction
  // runs the other way, so a server that redirects goes before its target.
  HttpServer plain([](const HttpRequestSeen&) { return http_answer(200, png()); });
  std::string up_target;
  HttpsServer secure(authority, [&](const HttpRequestSeen& r) -> std::string {
    if (r.target == "/a.png") return http_answer(200, png());
    if (r.target == "/down") return http_answer(302, "", "Location: " + plain.url("/a.png") + "\r\n");
    return http_answer(404);
  });
  HttpServer up([&](const HttpRequestSeen&) { return http_answer(307, "", "Location: " + secure.url("/a.png") + "\r\n"); });
  const zoda::Rc<Policy> policy = granting({"127.0.0.1"});
  {
    Loads untrusted;  // the system's roots do not know the test authority
    // Only the failure is checked, because the wording of a certificate error is not this test's
    // concern.
    EXPECT_NE(untrusted.load(policy, secure.url("/a.png")), "loaded");
  }
  Loads loads(authority.ca_pem);
  EXPECT_EQ(loads.load(policy, secure.url("/a.png")), "loaded");
  EXPECT_EQ(loads.load(policy, up.url("/up")), "loaded");  // http up to https is followed
  // The failure names the downgrade and not a missing grant: the change of scheme is refused in
  // its own right.
  EXPECT_EQ(loads.load(policy, secure.url("/down")), tv::HTTPS_DOWNGRADE);
  EXPECT_TRUE(plain.requests().empty()) << "the downgrade is never followed";
}

// A client that never answers: a server that stays silent, as the load sees it.
struct SilentClient final : zoda::HttpClient {
  // Keeps each sender alive. A dropped sender would end the wait, and the load would see an error
  // in place of silence. The size also counts the requests that reached the client.
  std::vector<zoda::oneshot::Sender<int>> held;
  std::optional<std::string> user_agent() const override { return std::nullopt; }
  zoda::Async<zoda::http_client::HttpResult> send(zoda::http_client::HttpRequest) override {
    auto [sender, receiver] = zoda::oneshot::channel<int>();
    held.push_back(std::move(sender));
    return wait(std::move(receiver));
  }
  // A static coroutine that takes the receiver by value: the coroutine's frame owns it, and
  // nothing in it points back to the client.
  static zoda::Async<zoda::http_client::HttpResult> wait(zoda::oneshot::Receiver<int> never) {
    (void)co_await never;
    co_return std::unexpected(std::string("the server went"));
  }
};

TEST(TextViewLoopback, ALoadThatGetsNoAnswerTimesOutAtThirtySecondsOnTheAppsClock) {
  Loads loads;
  auto client = std::make_shared<SilentClient>();
  // Replaces the curl client that the `Loads` constructor installed; it has to come before
  // `start`, which sends through whichever client is set.
  loads.t.update([&](zoda::App& app) { app.set_http_client(client); });
  // Nothing listens to this address in the test, and nothing needs to, since the silent client
  // opens no connection.
  tv::DocumentImageKey key = loads.start(granting({"127.0.0.1"}), "http://127.0.0.1:9/a.png");
  loads.t.run_until_parked();
  // The request got past the policy and was sent, so the timeout below measures a wait for an
  // answer.
  EXPECT_EQ(client->held.size(), 1u);
  // One millisecond short of the limit the load must still be pending; the next step brings the
  // total to exactly `IMAGE_LOAD_MS`. No real time has to pass, as the clock is the test's.
  loads.t.advance_clock(zoda::Duration::milliseconds(tv::IMAGE_LOAD_MS - 1));
  EXPECT_FALSE(loads.result(key));
  loads.t.advance_clock(zoda::Duration::milliseconds(1));
  std::optional<tv::DocumentImage::Output> done = loads.result(key);
  ASSERT_TRUE(done);
  EXPECT_EQ(message(*done), tv::IMAGE_TIMED_OUT);
}

TEST(TextViewLoopback, AnSvgServedWithADataImageIsDrawnAndOneReferringOutIsNot) {
  const fx::Bytes inner = fx::encode_png(fx::gradient(2, 2, true));
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  // Turns each three bytes into four base64 characters of six bits. A single last byte 0xFF gives
  // n = 0xFF0000, then the indices 63 and 48, and so "/w==".
  for (size_t i = 0; i < inner.size(); i += 3) {
    // Bytes past the end count as zero; the checks keep the last group from reading outside the
    // vector.
    const uint32_t n = uint32_t(inner[i]) << 16 | (i + 1 < inner.size() ? uint32_t(inner[i + 1]) << 8 : 0) |
                       (i + 2 < inner.size() ? inner[i + 2] : 0);
    base64 += kAlphabet[n >> 18 & 63];
    base64 += kAlphabet[n >> 12 & 63];
    // With one byte left both final places are '='; with two left only the last one is.
    base64 += i + 1 < inner.size() ? kAlphabet[n >> 6 & 63] : '=';
    base64 += i + 2 < inner.size() ? kAlphabet[n & 63] : '=';
  }
  const std::string embedded = fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6"><image width="8" height="6" href="data:image/png;base64,{}"/></svg>)",
      base64);
  const std::string outward =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6"><image width="8" height="6" href="a.png"/></svg>)";
  // Any target but "/in.svg" gets the outward SVG, so a fetch of "a.png" would be answered too and
  // would show up in the request count.
  HttpServer server([&](const HttpRequestSeen& r) {
    return http_answer(200, r.target == "/in.svg" ? embedded : outward);
  });
  Loads loads;
  const zoda::Rc<Policy> policy = granting({"127.0.0.1"});
  // Uses `start` and not `load`, because the decoded frame is needed and `load` gives back only a
  // message.
  tv::DocumentImageKey key = loads.start(policy, server.url("/in.svg"));
  loads.t.run_until_parked();
  std::optional<tv::DocumentImage::Output> drawn = loads.result(key);
  // Checks that the load ended and then that it succeeded; the lines below dereference both
  // layers, so a failure must stop the test here.
  ASSERT_TRUE(drawn && *drawn) << (drawn ? message(*drawn) : "pending");
  const zoda::ImageFrame& frame = (**drawn)->frames()[0];
  ASSERT_GT(frame.width * frame.height, 0u);
  // The embedded picture covers the canvas: its middle pixel is opaque.
  EXPECT_EQ(frame.pixels[(frame.height / 2 * frame.width + frame.width / 2) * 4 + 3], 255);
  EXPECT_EQ(loads.load(policy, server.url("/out.svg")), tv::SVG_REFERENCES_FILES);
  // Two requests are the two SVG files themselves.
  EXPECT_EQ(server.requests().size(), 2u) << "the referenced file is never fetched";
}

// ---- a drawn Markdown view

constexpr std::string_view kDocument = R"js(import { View } from "zoda";
import { TextView } from "dedo-rive";
globalThis.doc = "";
globalThis.shown = true;
export default class Doc extends View {
  render(cx) {
    return shown ? TextView.markdown("doc", doc).w(380).h(280) : TextView.markdown("other", "none").w(380).h(40);
  }
}
)js";

struct DocumentWindow {
  shell_test::ScriptWindow w;
  // The policy and the client are set before any script is opened, so the first render already
  // works under these grants.
  explicit DocumentWindow(std::vector<std::string> hosts) {
    w.policy = granting(std::move(hosts));
    w.t.update([](zoda::App& app) { app.set_http_client(std::make_shared<zoda::CurlHttpClient>()); });
  }
  // Puts the Markdown into the script's source, so the document is there at the first render and
  // needs no later change of state.
  void show(const std::string& markdown) {
    std::string main(kDocument);
    // The search text is 19 characters long, both quotes included, and the whole assignment is
    // swapped for one with the quoted document.
    main.replace(main.find("globalThis.doc = \"\""), 19, "globalThis.doc = " + json(markdown));
    w.open(main);
    w.draw();  // the loads ended in the first frame's work; this frame shows them
  }
  // Escapes the quote, the backslash and the newline and passes everything else through, so the
  // text must not hold other characters that a script string cannot take, such as a carriage
  // return.
  static std::string json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    return out + "\"";
  }
  // Counts drawn pictures, not loaded ones: an image shown twice in a document adds two.
  size_t sprites() {
    size_t n = 0;
    w.in_window([&](zoda::Window& window, zoda::App&) { n = window.rendered_frame().scene.polychrome_sprites().size(); });
    return n;
  }
};

TEST(TextViewLoopback, AMarkdownViewShowsGrantedImagesOnceEachAndAsksNothingElse) {
  HttpServer server([](const HttpRequestSeen& r) {
    return r.target == "/missing.png" ? http_answer(404) : http_answer(200, png(20, 10));
  });
  const uint16_t port = server.server.port();
  DocumentWindow d({"127.0.0.1", "localhost"});
  d.show(fmt::format("![a](http://127.0.0.1:{0}/a.png)\n\n![again](http://127.0.0.1:{0}/a.png)\n\n"
                     "![b](http://localhost:{0}/b.png)\n\n![no](http://127.0.0.2:{0}/c.png)\n\n"
                     "![gone](http://127.0.0.1:{0}/missing.png)\n\nthe rest of the text",
                     port));
  std::vector<std::string> asked;
  for (const HttpRequestSeen& r : server.requests()) asked.push_back(r.target);
  // The loads run side by side and may arrive in any order, so the targets are sorted before they
  // are compared. "/a.png" is in the list once although the document names it twice.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"/a.png", "/b.png", "/missing.png"}));
  EXPECT_EQ(d.sprites(), 3u) << "a twice and b";
  // Frames that draw the view again ask for nothing, the failed image included.
  for (int i = 0; i < 5; ++i) d.w.rerender();
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(d.sprites(), 3u);
}

TEST(TextViewLoopback, ANewPolicyLoadsAgainAndAViewThatGoesDropsItsImages) {
  HttpServer server([](const HttpRequestSeen&) { return http_answer(200, png(20, 10)); });
  DocumentWindow d({"127.0.0.1"});
  d.show(fmt::format("![a](http://127.0.0.1:{}/a.png)", server.server.port()));
  ASSERT_EQ(d.sprites(), 1u);
  // The atlas keeps a list of what was removed, so the checks compare its growth from `at_start`
  // and not its absolute size.
  auto removed = [&] { return d.w.platform().atlas().removed().size(); };
  const size_t at_start = removed();
  // The application loaded again: the same view under a policy object of its own.
  d.w.t.update([&](zoda::App& app) {
    // The hosts are the same as before and only the policy object differs, which is enough to make
    // the view load again.
    d.w.view->update(app, [&](rizi_vivuz::view::ScriptView& view, auto&) { view.policy = granting({"127.0.0.1"}); });
  });
  d.w.rerender();
  d.w.draw();
  EXPECT_EQ(server.requests().size(), 2u) << "loaded again under the new grants";
  EXPECT_EQ(d.sprites(), 1u);
  EXPECT_EQ(removed(), at_start + 1) << "the old policy's image left the atlas";
  // A description without the view: its image goes too.
  EXPECT_EQ(d.w.eval("shown = false"), "false");
  d.w.rerender();
  d.w.draw();
  EXPECT_EQ(d.sprites(), 0u);
  // The second removal is the image loaded under the new policy; the first one was counted above.
  EXPECT_EQ(removed(), at_start + 2);
  EXPECT_EQ(d.w.eval("shown = true"), "true");
  d.w.rerender();
  d.w.draw();
  EXPECT_EQ(server.requests().size(), 3u) << "a view drawn anew loads anew";
}

// ---- pictures outside a text view

// image() and an avatar's picture are the network's as a text view's images are: nothing is asked
// of a host the grants leave out, and a granted one loads.
TEST(TextViewLoopback, AScriptsPicturesByUrlLoadOnlyUnderTheNetworkGrant) {
  HttpServer server([](const HttpRequestSeen&) { return http_answer(200, png(20, 10)); });
  const std::string url = server.url("/p.png");
  // The source is a format string, so the script's own braces are doubled, and {0} puts the same
  // URL into both kinds of picture.
  const std::string main = fmt::format(R"js(import {{ View, div, image }} from "zoda";
import {{ Avatar, AvatarImage }} from "dedo-rive";
globalThis.avatar = false;
export default class Picture extends View {{
  render(cx) {{
    return div().child(avatar ? Avatar.new().w(20).h(20).image(AvatarImage.new("{0}").size_full())
                              : image("{0}").w(20).h(10));
  }}
}}
)js",
                                       url);
  // `asked` serves for both the requests and the sprites, since one granted load shows one
  // picture. Granting "localhost" gives 0: grants go by the host as written in the URL, not by the
  // address it leads to.
  struct Case {
    bool avatar;
    std::vector<std::string> hosts;
    size_t asked;
  } cases[] = {{false, {}, 0}, {false, {"localhost"}, 0}, {false, {"127.0.0.1"}, 1},
               {true, {}, 0},  {true, {"127.0.0.1"}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.avatar ? "avatar" : "image") + " granted " +
                 (c.hosts.empty() ? std::string("nothing") : c.hosts[0]));
    // The server is shared by the cases, so each one looks only at the difference.
    const size_t before = server.requests().size();
    DocumentWindow d(c.hosts);
    std::string source = main;
    // "avatar = false" is 14 characters and first occurs in the global's assignment, so the script
    // starts with the avatar and never draws the plain image.
    if (c.avatar) source.replace(source.find("avatar = false"), 14, "avatar = true");
    d.w.open(source);
    d.w.draw();
    EXPECT_EQ(server.requests().size() - before, c.asked);
    EXPECT_EQ(d.sprites(), c.asked) << "shown once loaded, nothing without the grant";
  }
}

}  // namespace text_view_loopback_test
