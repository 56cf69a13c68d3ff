// Fetching a text view's images: which URLs may be asked for at all, redirects followed by hand
// and checked hop by hop, status and size refusals, and what goes on the wire. The client is a
// fake that answers from a table and records every request, so "no request" can be seen.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/materialize/text_view/image_decode.h"
#include "kit/shell/materialize/text_view/image_fetch.h"
#include "tests/shell/shell_fixture.h"
#include "tests/zoda/image/fixtures.h"
#include "zoda/async/async.h"

namespace text_view_images_test {

namespace tv = rizi_vivuz::materialize::text_view;
using rizi_vivuz::capability::Capabilities;
using zoda::http_client::HttpRequest;
using zoda::http_client::HttpResponse;
using zoda::http_client::HttpResult;

struct FakeClient final : zoda::HttpClient {
  std::map<std::string, HttpResponse> routes;
  std::vector<HttpRequest> requests;
  std::optional<std::string> user_agent() const override { return std::nullopt; }
  zoda::Async<HttpResult> send(HttpRequest request) override {
    requests.push_back(request);
    auto it = routes.find(request.url);
    if (it == routes.end()) return zoda::async::ready(HttpResult(std::unexpected(std::string("connection refused"))));
    HttpResponse response = it->second;
    if (request.max_body_bytes && response.body.size() > *request.max_body_bytes) {
      response.body.resize(*request.max_body_bytes);
      response.body_too_large = true;
    }
    return zoda::async::ready(HttpResult(std::move(response)));
  }
  void ok(const std::string& url, std::string body) { routes[url] = HttpResponse{200, {}, std::move(body), false}; }
  void redirect(const std::string& url, std::string location, uint16_t status = 302) {
    routes[url] = HttpResponse{status, {{"Location", std::move(location)}}, {}, false};
  }
};

Capabilities granted() { return Capabilities().network_hosts({"127.0.0.1", "localhost"}); }

TEST(TextViewImages, OnlyAbsoluteGrantedHttpUrlsWithoutCredentialsAreAskedFor) {
  const std::string refused(tv::IMAGE_GRANT_REFUSED);
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1/a.png", true},
      {"https://localhost:8443/a.png", true},
      {"http://127.0.0.2/a.png", false},  // not granted
      {"data:image/png;base64,AAAA", false},
      {"images/a.png", false},
      {"/a.png", false},
      {"ftp://127.0.0.1/a.png", false},
      {"http://user@127.0.0.1/a.png", false},
      {"http://user:secret@127.0.0.1/a.png", false},
      {"http://:secret@127.0.0.1/a.png", false},
  };
  for (const auto& [text, allowed] : cases) {
    FakeClient client;
    client.ok(text, "bytes");
    tv::ImageResult got = tv::fetch_image_body(granted(), client, text);
    EXPECT_EQ(got.has_value(), allowed) << text;
    if (!allowed) {
      EXPECT_EQ(got.error(), refused) << text;
      EXPECT_TRUE(client.requests.empty()) << text << ": nothing is asked of an ungranted address";
    }
  }
  FakeClient client;
  EXPECT_EQ(tv::fetch_image_body(std::nullopt, client, "http://127.0.0.1/a.png").error(), refused);
  EXPECT_TRUE(client.requests.empty());
}

TEST(TextViewImages, RedirectsAreFollowedTenTimesAndTheEleventhFails) {
  for (uint32_t hops : {10u, 11u}) {
    FakeClient client;
    for (uint32_t i = 0; i < hops; ++i)
      client.redirect("http://127.0.0.1/" + std::to_string(i), "/" + std::to_string(i + 1), i % 2 ? 301 : 308);
    client.ok("http://127.0.0.1/" + std::to_string(hops), "image");
    tv::ImageResult got = tv::fetch_image_body(granted(), client, "http://127.0.0.1/0");
    if (hops == 10) {
      EXPECT_EQ(got, "image");
    } else {
      EXPECT_EQ(got.error(), tv::TOO_MANY_REDIRECTS);
    }
    for (const HttpRequest& r : client.requests) {
      EXPECT_EQ(r.max_redirects, 0u) << "the client follows nothing itself";
      EXPECT_EQ(r.method, "GET");
      EXPECT_TRUE(r.body.empty());
    }
  }
}

TEST(TextViewImages, EveryHopIsCheckedAndNeverGoesDownToHttp) {
  struct Case {
    const char* location;
    std::string error;  // empty: loads
    size_t requests;
  };
  const Case cases[] = {
      {"https://localhost/b", "", 2},  // up to https, checked again and followed
      {"http://127.0.0.2/b", std::string(tv::IMAGE_GRANT_REFUSED), 1},  // an ungranted host gets nothing
      {"", std::string(tv::TOO_MANY_REDIRECTS), 11},  // the same address again, until the limit
      {"http://127.0.0.1/\x01", std::string(tv::INVALID_REDIRECT), 1},
      {"http://[::1", std::string(tv::INVALID_REDIRECT), 1},
  };
  for (const Case& c : cases) {
    FakeClient client;
    client.redirect("http://127.0.0.1/a", c.location);
    client.ok("https://localhost/b", "image");
    tv::ImageResult got = tv::fetch_image_body(granted(), client, "http://127.0.0.1/a");
    if (c.error.empty()) EXPECT_EQ(got, "image") << c.location;
    else EXPECT_EQ(got.error(), c.error) << c.location;
    EXPECT_EQ(client.requests.size(), c.requests) << c.location;
  }
  FakeClient client;
  client.redirect("https://localhost/a", "http://localhost/b");
  client.ok("http://localhost/b", "image");
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "https://localhost/a").error(), tv::HTTPS_DOWNGRADE);
  EXPECT_EQ(client.requests.size(), 1u);

  FakeClient missing;
  missing.routes["http://127.0.0.1/a"] = HttpResponse{307, {}, {}, false};
  EXPECT_EQ(tv::fetch_image_body(granted(), missing, "http://127.0.0.1/a").error(), tv::INVALID_REDIRECT);
}

TEST(TextViewImages, StatusesBodySizesFragmentsAndTransportErrors) {
  FakeClient client;
  client.routes["http://127.0.0.1/304"] = HttpResponse{304, {}, {}, false};
  client.routes["http://127.0.0.1/404"] = HttpResponse{404, {}, "missing", false};
  client.routes["http://127.0.0.1/599"] = HttpResponse{599, {}, {}, false};
  client.ok("http://127.0.0.1/full", std::string(tv::MAX_IMAGE_BYTES, 'x'));
  client.ok("http://127.0.0.1/over", std::string(tv::MAX_IMAGE_BYTES + 1, 'x'));
  client.ok("http://127.0.0.1/frag?q=1", "image");
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/304").error(),
            "TextView image request returned 304 Not Modified");
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/404").error(),
            "TextView image request returned 404 Not Found");
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/599").error(),
            "TextView image request returned 599");
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/full")->size(), tv::MAX_IMAGE_BYTES);
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/over").error(), tv::BODY_TOO_LARGE);
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/frag?q=1#part"), "image");
  EXPECT_EQ(client.requests.back().url, "http://127.0.0.1/frag?q=1") << "no fragment on the wire";
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/nowhere").error(), "connection refused");
  // A load whose time is spent asks for nothing more.
  const size_t asked = client.requests.size();
  EXPECT_EQ(tv::fetch_image_body(granted(), client, "http://127.0.0.1/full", std::chrono::steady_clock::now()).error(),
            tv::IMAGE_TIMED_OUT);
  EXPECT_EQ(client.requests.size(), asked);
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(TextViewImages, AnSvgThatReachesOutsideItselfIsFound) {
  const std::pair<const char*, bool> cases[] = {
      {R"x(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)x", false},
      {R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs><rect id="r"/></defs><use xlink:href="#r"/><image href=" data:image/png;base64,AAAA"/></svg>)x",
       false},
      {R"x(<svg xmlns="http://www.w3.org/2000/svg"><image href="photo.png"/></svg>)x", true},
      {R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><image xlink:href="file:///etc/passwd"/></svg>)x",
       true},
      {R"x(<svg xmlns="http://www.w3.org/2000/svg"><rect style="fill: url(#g)"/></svg>)x", false},
      {R"x(<svg xmlns="http://www.w3.org/2000/svg"><rect style="fill: URL( 'other.svg#g' )"/></svg>)x", true},
      {R"x(<svg xmlns="http://www.w3.org/2000/svg"><style>rect { fill: url("http://127.0.0.1/x.svg#g") }</style></svg>)x",
       true},
      {R"x(<svg xmlns="http://www.w3.org/2000/svg"><style>@import "more.css";</style></svg>)x", true},
      {R"x(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/hostname">]><svg xmlns="http://www.w3.org/2000/svg"><text>&x;</text></svg>)x",
       true},
      {R"x(<!DOCTYPE svg SYSTEM "svg.dtd"><svg xmlns="http://www.w3.org/2000/svg"/>)x", true},
      {R"x(<!DOCTYPE svg [<!ENTITY x "inside">]><svg xmlns="http://www.w3.org/2000/svg"><text>&x;</text></svg>)x",
       false},
  };
  for (const auto& [svg, refers] : cases) {
    auto found = tv::svg_references_files(bytes_of(svg));
    ASSERT_TRUE(found) << svg << ": " << found.error();
    EXPECT_EQ(*found, refers) << svg;
  }
  EXPECT_FALSE(tv::svg_references_files(bytes_of("<svg><unclosed></svg>")));
  // A refused SVG is not drawn at all.
  EXPECT_EQ(tv::decode_image(bytes_of(cases[2].first), nullptr).error(), tv::SVG_REFERENCES_FILES);
}

TEST(TextViewImages, RastersAreDecodedByTheirBytesWithinTheDecodedLimit) {
  namespace fx = zoda_image_test;
  // A sideways JPEG (orientation 6: turned a quarter) comes out upright: 2 wide, 3 high.
  auto jpeg = fx::encode_jpeg(fx::gradient(3, 2, true), 6);
  auto upright = tv::decode_image(jpeg, nullptr);
  ASSERT_TRUE(upright) << upright.error();
  EXPECT_EQ((*upright)->frames()[0].width, 2u);
  EXPECT_EQ((*upright)->frames()[0].height, 3u);

  // A GIF with one bad frame of three keeps two and says so at debug level; with every frame bad
  // it fails.
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};
  std::vector<fx::GifFrame> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(fx::GifFrame{0, 0, 2, 2, {0, 1, 1, 0}, 10});
  const fx::Bytes gif = fx::encode_gif(2, 2, palette, frames);
  {
    shell_test::LogLines log("warn,rizi_vivuz::materialize::text_view=debug");
    auto decoded = tv::decode_image(fx::corrupt_gif_frame(gif, 1), nullptr);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ((*decoded)->frame_count(), 2u);
    EXPECT_EQ(log.count("Skipping an invalid TextView image frame"), 1u);
  }
  fx::Bytes broken = gif;
  for (size_t i = 0; i < 3; ++i) broken = fx::corrupt_gif_frame(broken, i);
  shell_test::LogLines quiet("error");
  EXPECT_EQ(tv::decode_image(broken, nullptr).error(), tv::NO_DECODABLE_FRAMES);

  // A header that promises more pixels than a text view holds is refused before decoding.
  EXPECT_EQ(tv::decode_image(fx::encode_gif(65535, 65535, palette, {}), nullptr).error(), tv::DECODED_TOO_LARGE);
}

}  // namespace text_view_images_test
