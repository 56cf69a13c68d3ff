#include "kit/shell/url/url.h"

#include <gtest/gtest.h>

namespace rizi_vivuz::url {
namespace {

struct Case {
  std::string_view input;
  std::string_view base;            // empty: no base
  std::optional<std::string_view> href;  // absent: not a URL
};

// Every parsed URL serialises to a text that parses back to itself.
void expect_parses(const Case& c) {
  std::optional<Url> base;
  if (!c.base.empty()) {
    base = parse(c.base);
    ASSERT_TRUE(base.has_value()) << c.base;
  }
  auto url = parse(c.input, base ? &*base : nullptr);
  if (!c.href) {
    EXPECT_FALSE(url.has_value()) << c.input << " -> " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value()) << c.input;
  EXPECT_EQ(url->href(), *c.href) << c.input;
  auto again = parse(url->href());
  ASSERT_TRUE(again.has_value()) << url->href();
  EXPECT_EQ(again->href(), url->href());
}

TEST(Url, SpecialSchemes) {
  const Case cases[] = {
      {"https://example.com", "", "https://example.com/"},
      {"HTTPS://User:Pa ss@EXAMPLE.com:443/a/./b/../c?q=1 2#f g", "", "https://User:Pa%20ss@example.com/a/c?q=1%202#f%20g"},
      {"http://example.com:80/", "", "http://example.com/"},
      {"http://example.com:0080/", "", "http://example.com/"},
      {"http://example.com:8080/", "", "http://example.com:8080/"},
      {"ws://h:80/", "", "ws://h/"},
      {"wss://h:443", "", "wss://h/"},
      {"ftp://h:21/x", "", "ftp://h/x"},
      {"http://example.com:65535", "", "http://example.com:65535/"},
      {"http://example.com:65536", "", std::nullopt},
      {"http://example.com:99999999999999999999", "", std::nullopt},
      {"http://example.com:8a", "", std::nullopt},
      {"http://example.com:", "", "http://example.com/"},
      {"https:\\\\example.com\\a\\b", "", "https://example.com/a/b"},
      {"https:example.com", "", "https://example.com/"},
      {"  \t https://ex\nample.com/\r  ", "", "https://example.com/"},
      {"https://", "", std::nullopt},
      {"https://user@/", "", std::nullopt},
      {"https://@example.com", "", "https://example.com/"},
      {"https://a@b@c/", "", "https://a%40b@c/"},
      {"https://a:b:c@h/", "", "https://a:b%3Ac@h/"},
      {"https://ex ample.com", "", std::nullopt},
      {"https://ex<ample.com", "", std::nullopt},
      {"https://ex%41mple.com", "", "https://example.com/"},
      {"https://ex%00ample.com", "", std::nullopt},
      {"https://%ff.com", "", std::nullopt},
      {"https://example.com/%2e%2E/a/%2e/b", "", "https://example.com/a/b"},
      {"https://example.com/a/..", "", "https://example.com/"},
      {"https://example.com/{}^`\"<>", "", "https://example.com/%7B%7D%5E%60%22%3C%3E"},
      {"https://example.com/?'\"", "", "https://example.com/?%27%22"},
      {"https://example.com/é", "", "https://example.com/%C3%A9"},
      {"https://example.com/#`", "", "https://example.com/#%60"},
      {"https://example.com/\xff", "", "https://example.com/%EF%BF%BD"},  // invalid UTF-8 read as U+FFFD
  };
  for (const auto& c : cases) expect_parses(c);
}

TEST(Url, Hosts) {
  const Case cases[] = {
      {"http://1.2.3.4/", "", "http://1.2.3.4/"},
      {"http://0x7f.1/", "", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "", "http://127.0.0.1/"},
      {"http://4294967295/", "", "http://255.255.255.255/"},
      {"http://4294967296/", "", std::nullopt},
      {"http://1.2.3.4.5/", "", std::nullopt},
      {"http://256.1.1.1/", "", std::nullopt},
      {"http://1.2.3.09/", "", std::nullopt},  // 09 is not octal
      {"http://1.2.3.4./", "", "http://1.2.3.4/"},
      {"http://foo.0x/", "", std::nullopt},  // ends in a number that is no address
      {"http://foo.09a/", "", "http://foo.09a/"},
      {"http://[::1]/", "", "http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "", "http://[::1]:8080/"},
      {"http://[1:0:0:2:0:0:0:3]/", "", "http://[1:0:0:2::3]/"},
      {"http://[1:0:2:0:3:0:4:5]/", "", "http://[1:0:2:0:3:0:4:5]/"},
      {"http://[::ffff:192.168.0.1]/", "", "http://[::ffff:c0a8:1]/"},
      {"http://[ABCD::]/", "", "http://[abcd::]/"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "", std::nullopt},
      {"http://[::1::]/", "", std::nullopt},
      {"http://[1:2]/", "", std::nullopt},
      {"http://[::1.2.3]/", "", std::nullopt},
      {"http://[::1]x/", "", std::nullopt},
      {"http://EXAMPLE.com./", "", "http://example.com./"},
      {"http://a..b/", "", "http://a..b/"},
      {"https://bücher.example/", "", "https://xn--bcher-kva.example/"},
      {"https://xn--bcher-kva.example/", "", "https://xn--bcher-kva.example/"},
      {"https://BÜCHER.example/", "", "https://xn--bcher-kva.example/"},
      {"https://ｅｘａｍｐｌｅ．com/", "", "https://example.com/"},  // full-width forms map to ASCII
      {"https://xn--a.example/", "", std::nullopt},  // invalid punycode
      {"https://exa%mple.com/", "", std::nullopt},
      {"foo://ex%00ample/", "", "foo://ex%00ample/"},  // opaque hosts keep percent signs
      {"foo://EX ample/", "", std::nullopt},
      {"foo://Ünï/", "", "foo://%C3%9Cn%C3%AF/"},
      {"foo://[::1]/", "", "foo://[::1]/"},
  };
  for (const auto& c : cases) expect_parses(c);
}

TEST(Url, OtherSchemesAndFiles) {
  const Case cases[] = {
      {"mailto:someone@example.com", "", "mailto:someone@example.com"},
      {"javascript:alert(1)", "", "javascript:alert(1)"},
      {"about:blank", "", "about:blank"},
      {"data:text/plain,a b", "", "data:text/plain,a b"},
      {"sc:a b ?q", "", "sc:a b%20?q"},
      {"sc: #f", "", "sc:%20#f"},
      {"foo://", "", "foo://"},
      {"foo://h/a/../b", "", "foo://h/b"},
      {"foo:/a/b", "", "foo:/a/b"},
      {"foo:/.//not-a-host/", "", "foo:/.//not-a-host/"},
      {"foo:/..//not-a-host/", "", "foo:/.//not-a-host/"},
      {"web+demo:a\\b", "", "web+demo:a\\b"},
      {"file:///etc/passwd", "", "file:///etc/passwd"},
      {"file:/etc", "", "file:///etc"},
      {"file://localhost/etc", "", "file:///etc"},
      {"file://host/share", "", "file://host/share"},
      {"file:///C|/x", "", "file:///C:/x"},
      {"file:///C:/../x", "", "file:///C:/x"},
      {"FILE:c:\\a", "", "file:///c:/a"},
      {"1http://x", "", std::nullopt},
      {"", "", std::nullopt},
      {"//example.com", "", std::nullopt},
      {"/path", "", std::nullopt},
      {"example.com", "", std::nullopt},
  };
  for (const auto& c : cases) expect_parses(c);
}

TEST(Url, RelativeReferences) {
  const std::string_view base = "https://user:pw@example.com:8443/a/b/c?q#f";
  const Case cases[] = {
      {"d", base, "https://user:pw@example.com:8443/a/b/d"},
      {"../d", base, "https://user:pw@example.com:8443/a/d"},
      {"../../../../d", base, "https://user:pw@example.com:8443/d"},
      {"/d", base, "https://user:pw@example.com:8443/d"},
      {"//other.com/d", base, "https://other.com/d"},
      {"\\\\other.com\\d", base, "https://other.com/d"},
      {"?x", base, "https://user:pw@example.com:8443/a/b/c?x"},
      {"#g", base, "https://user:pw@example.com:8443/a/b/c?q#g"},
      {"", base, "https://user:pw@example.com:8443/a/b/c?q"},
      {".", base, "https://user:pw@example.com:8443/a/b/"},
      {"https:d", base, "https://user:pw@example.com:8443/a/b/d"},  // same special scheme: relative
      {"http:d", base, "http://d/"},
      {"mailto:x", base, "mailto:x"},
      {"#frag", "mailto:x", "mailto:x#frag"},
      {"other", "mailto:x", std::nullopt},  // nothing is relative to an opaque path
      {"d", "file:///a/b", "file:///a/d"},
      {"C|/x", "file:///a/b", "file:///C:/x"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"x", "foo://h/a/b", "foo://h/a/x"},
  };
  for (const auto& c : cases) expect_parses(c);
}

TEST(Url, Components) {
  auto url = parse("HTTPS://u:p@Example.COM:8443/p/q?x=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "p");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/p/q");
  EXPECT_EQ(url->query(), "x=1");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());

  auto mail = parse("mailto:a@b");
  ASSERT_TRUE(mail.has_value());
  EXPECT_FALSE(mail->host().has_value());
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_EQ(mail->path(), "a@b");
  EXPECT_FALSE(mail->query().has_value());

  auto file = parse("file:///x");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->host(), "");
  EXPECT_EQ(parse("https://h?")->query(), "");
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("gopher"), std::nullopt);
}

}  // namespace
}  // namespace rizi_vivuz::url
