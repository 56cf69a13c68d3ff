#include "kit/shell/policy/capabilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/shell/policy/paths.h"
#include "tests/shell/temp_tree.h"

namespace rizi_vivuz::capability {
namespace {

// The tree: root/{sub/inner.txt, file.txt, out -> ../outside}, outside/secret.
class CapabilitiesOpen : public ::testing::Test {
 protected:
  CapabilitiesOpen() {
    tree_.folder("root");
    tree_.folder("root/sub");
    tree_.file("root/sub/inner.txt");
    tree_.file("root/file.txt");
    tree_.folder("outside");
    tree_.file("outside/secret");
    tree_.link("root/out", tree_.at("outside"));
  }

  Capabilities reading(std::vector<std::string> roots) const { return Capabilities().read_roots(std::move(roots)); }

  shell_test::TempTree tree_;
};

TEST_F(CapabilitiesOpen, RelativeAndAbsolutePathsAgainstOneRoot) {
  struct Case {
    std::string path;
    std::optional<std::string> relative;  // absent: the outside refusal
  };
  const std::string root = tree_.at("root");
  const Case cases[] = {
      {"file.txt", "file.txt"},
      {".", "."},
      {"", "."},
      {"sub/../file.txt", "file.txt"},  // descends and climbs back: the remaining components
      {"sub/./inner.txt", "sub/inner.txt"},
      {"missing/later.txt", "missing/later.txt"},  // need not exist
      {"../outside/secret", std::nullopt},
      {"sub/../../outside/secret", std::nullopt},
      {"../root/file.txt", "file.txt"},  // leaves and comes back by text
      {root, "."},
      {root + "/", "."},
      {root + "/sub/inner.txt", "sub/inner.txt"},
      {root + "/out/secret", std::nullopt},  // an absolute path through a link that leads out
      {root + "x/file.txt", std::nullopt},    // a sibling that shares the root's text as a prefix
      {tree_.at("outside/secret"), std::nullopt},
      {"/", std::nullopt},
      // Paths no file can have.
      {std::string("file\0.txt", 9), std::nullopt},
      {"bad\xff.txt", std::nullopt},
      {std::string(4096, 'a'), std::nullopt},
      {"sub/" + std::string(256, 'b'), std::nullopt},
  };
  Capabilities caps = reading({root});
  for (const auto& c : cases) {
    auto grant = caps.open(c.path, false);
    if (c.relative) {
      ASSERT_TRUE(grant.has_value()) << c.path << ": " << grant.error().message();
      EXPECT_EQ(grant->relative_path, *c.relative) << c.path;
      struct stat st{};
      ASSERT_EQ(fstat(grant->root.get(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    } else {
      ASSERT_FALSE(grant.has_value()) << c.path << " -> " << grant->relative_path;
      EXPECT_EQ(grant.error(), CapabilityError::outside(c.path, false)) << c.path;
    }
  }
}

TEST_F(CapabilitiesOpen, RootsAreTriedInOrderAndResolvedThroughLinks) {
  tree_.link("root_link", tree_.at("root"));
  Capabilities caps = reading({tree_.at("gone"), tree_.at("root_link"), tree_.at("outside")});
  // The first root does not exist: a read cannot open it, so the next root serves.
  auto in_root = caps.open(tree_.at("root/file.txt"), false);
  ASSERT_TRUE(in_root.has_value());
  EXPECT_EQ(in_root->relative_path, "file.txt");
  auto via_link = caps.open(tree_.at("root_link/sub"), false);
  ASSERT_TRUE(via_link.has_value());
  EXPECT_EQ(via_link->relative_path, "sub");
  // A link inside the root that leads into another granted root is judged by where it leads.
  auto other = caps.open(tree_.at("root/out/secret"), false);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->relative_path, "secret");
  // A relative path lies under the missing first root too, but a read cannot open that root, so
  // the next root takes it.
  auto relative = caps.open("file.txt", false);
  ASSERT_TRUE(relative.has_value());
  struct stat granted{}, expected{};
  ASSERT_EQ(fstat(relative->root.get(), &granted), 0);
  ASSERT_EQ(stat(tree_.at("root").c_str(), &expected), 0);
  EXPECT_EQ(granted.st_ino, expected.st_ino);
}

TEST_F(CapabilitiesOpen, MissingWriteRootIsCreatedButNotReadable) {
  const std::string root = tree_.at("new/deeper/store");
  Capabilities caps = Capabilities().read_roots({root}).write_roots({root});
  EXPECT_EQ(caps.open("data.json", false).error(), CapabilityError::outside("data.json", false));
  struct stat st{};
  EXPECT_NE(stat(root.c_str(), &st), 0);  // reading made nothing

  auto written = caps.open("data.json", true);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->relative_path, "data.json");
  ASSERT_EQ(stat(root.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(caps.open("data.json", false).has_value());  // it exists now
}

TEST_F(CapabilitiesOpen, ReadAndWriteUseTheirOwnRoots) {
  Capabilities caps = Capabilities().read_roots({tree_.at("root")});
  EXPECT_TRUE(caps.open("file.txt", false).has_value());
  EXPECT_EQ(caps.open("file.txt", true).error(), CapabilityError::no_roots(true));
  EXPECT_EQ(Capabilities().open("file.txt", false).error(), CapabilityError::no_roots(false));
}

TEST(CapabilityError, Texts) {
  EXPECT_EQ(CapabilityError::no_roots(false).message(),
            "filesystem read is not granted; declare capabilities.fs.read in the manifest");
  EXPECT_EQ(CapabilityError::no_roots(true).message(),
            "filesystem write is not granted; declare capabilities.fs.write in the manifest");
  EXPECT_EQ(CapabilityError::outside("../x", false).message(), "`../x` is outside every granted read root");
  EXPECT_EQ(CapabilityError::outside("/etc", true).message(), "`/etc` is outside every granted write root");
  EXPECT_EQ(CapabilityError::execute("rm").message(),
            "running `rm` is not granted; add it to capabilities.fs.execute in the manifest");
  EXPECT_EQ(CapabilityError::storage().message(), "storage is not granted; set capabilities.storage to true");
}

TEST(CapabilitiesPaths, NormaliseAndResolve) {
  EXPECT_EQ(paths::normalize("/a/./b/../c//d/"), "/a/c/d");
  EXPECT_EQ(paths::normalize("/../.."), "/");
  EXPECT_EQ(paths::normalize("a/../../b"), "../b");
  shell_test::TempTree tree;
  tree.folder("real");
  tree.link("alias", tree.at("real"));
  EXPECT_EQ(paths::resolved_root(tree.at("alias/not/yet")), tree.at("real/not/yet"));
  EXPECT_EQ(paths::resolved_root(tree.at("alias/not/../x")), tree.at("real/x"));
  EXPECT_EQ(paths::resolved_root("/"), "/");
  EXPECT_EQ(paths::resolved_root("definitely-missing-relative"), std::nullopt);
  EXPECT_EQ(paths::relative_to("/a/b", "/a"), "b");
  EXPECT_EQ(paths::relative_to("/ab", "/a"), std::nullopt);
  EXPECT_EQ(paths::relative_to("/a", "/"), "a");
}

HttpRequestGrantFile grant_file(std::string scheme, std::string host, std::vector<std::string> methods,
                                std::vector<std::string> paths, std::vector<std::string> prefixes,
                                std::optional<uint16_t> port = std::nullopt) {
  return {std::move(scheme), std::move(host), std::move(methods), std::move(paths), std::move(prefixes), port};
}

TEST(CapabilitiesRequests, MayRequest) {
  Capabilities caps = Capabilities().http_requests({
      grant_file("HTTPS", "Api.Example.COM", {"get", "Post"}, {"/v1/exact"}, {"/v1/items", "/static/"}),
      grant_file("http", "local.test", {"GET"}, {"/"}, {}, 8080),
      grant_file("https", "nomethods.test", {}, {"/"}, {}),
      grant_file("gopher", "old.test", {"GET"}, {"/"}, {}),
  });
  ASSERT_EQ(caps.http_requests()[0].scheme, "https");
  ASSERT_EQ(caps.http_requests()[0].host, "api.example.com");
  ASSERT_EQ(caps.http_requests()[0].methods, (std::vector<std::string>{"GET", "POST"}));

  struct Case {
    std::string_view scheme, host;
    std::optional<uint16_t> port;
    std::string_view method, path;
    bool allowed;
  };
  const Case cases[] = {
      {"https", "api.example.com", std::nullopt, "GET", "/v1/exact", true},  // implicit 443
      {"https", "API.example.com", 443, "get", "/v1/exact", true},           // explicit 443, case ignored
      {"https", "api.example.com", 8443, "GET", "/v1/exact", false},
      {"http", "api.example.com", std::nullopt, "GET", "/v1/exact", false},
      {"https", "api.example.com", std::nullopt, "DELETE", "/v1/exact", false},
      {"https", "api.example.com", std::nullopt, "GET", "/v1/Exact", false},  // paths are case-sensitive
      {"https", "api.example.com", std::nullopt, "GET", "/v1/exact/more", false},
      // A prefix without a trailing slash: itself and what continues with a slash.
      {"https", "api.example.com", std::nullopt, "GET", "/v1/items", true},
      {"https", "api.example.com", std::nullopt, "GET", "/v1/items/7", true},
      {"https", "api.example.com", std::nullopt, "GET", "/v1/itemsx", false},
      // A prefix with a trailing slash: what starts with it, not itself without the slash.
      {"https", "api.example.com", std::nullopt, "GET", "/static/app.js", true},
      {"https", "api.example.com", std::nullopt, "GET", "/static/", true},
      {"https", "api.example.com", std::nullopt, "GET", "/static", false},
      {"http", "local.test", 8080, "GET", "/", true},
      {"http", "local.test", std::nullopt, "GET", "/", false},  // 80 is not 8080
      {"https", "nomethods.test", std::nullopt, "GET", "/", false},  // an empty method list allows nothing
      {"gopher", "old.test", std::nullopt, "GET", "/", true},        // two absent default ports are equal
      {"gopher", "old.test", 70, "GET", "/", false},
      {"HTTPS", "api.example.com", std::nullopt, "GET", "/v1/exact", false},  // default ports only for exact texts
  };
  for (const auto& c : cases)
    EXPECT_EQ(caps.may_request(c.scheme, c.host, c.port, c.method, c.path), c.allowed)
        << c.scheme << "://" << c.host << (c.port ? ":" + std::to_string(*c.port) : "") << " " << c.method << " " << c.path;

  EXPECT_FALSE(Capabilities().may_request("https", "a.test", std::nullopt, "GET", "/"));
  Capabilities hosts = Capabilities().network_hosts({"A.Test"});
  EXPECT_TRUE(hosts.may_request("ftp", "a.TEST", 1, "ANY", "x"));
  EXPECT_TRUE(Capabilities().network(ListGrant::all()).may_request("https", "b.test", 1, "GET", "/"));
}

TEST(CapabilitiesGrants, HostsAndPrograms) {
  Capabilities caps =
      Capabilities().network_hosts({"Ünïcode.Example", "LOCALHOST"}).execute(ExecuteGrant::only({"git", "ls"}));
  EXPECT_EQ(caps.network().entries, (std::vector<std::string>{"ünïcode.example", "localhost"}));
  struct HostCase {
    std::string_view host;
    bool allowed;
  };
  for (auto [host, allowed] : {HostCase{"localhost", true}, HostCase{"LocalHost", true}, HostCase{"ünïcode.example", true},
                               HostCase{"ÜNÏCODE.example", false},  // only ASCII case is ignored when checking
                               HostCase{"example", false}})
    EXPECT_EQ(caps.host_allowed(host), allowed) << host;
  EXPECT_FALSE(Capabilities().host_allowed("localhost"));
  EXPECT_TRUE(Capabilities().network(ListGrant::all()).host_allowed("anything"));

  EXPECT_TRUE(caps.execute_allowed("git"));
  EXPECT_FALSE(caps.execute_allowed("Git"));
  EXPECT_FALSE(caps.execute_allowed("/usr/bin/git"));  // byte for byte
  EXPECT_FALSE(Capabilities().execute_allowed("git"));
  EXPECT_TRUE(Capabilities().execute(ExecuteGrant::all()).execute_allowed("/bin/sh"));
}

TEST(CapabilitiesUrls, IsOpenableUrl) {
  struct Case {
    std::string_view text;
    bool openable;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://example.com", true},
      {"HTTP://EXAMPLE.COM", true},  // the parser lower-cases the scheme
      {"  https://example.com  ", true},
      {"https://[::1]:8080/", true},
      {"https://bücher.example/", true},
      {"mailto:someone@example.com", false},
      {"file:///etc/passwd", false},
      {"file://host/share", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"//example.com/path", false},  // relative references
      {"/path", false},
      {"example.com", false},
      {"https://", false},  // no host
      {"http://exa mple.com/", false},
      {"https://example.com:99999/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.text), c.openable) << c.text;
}

}  // namespace
}  // namespace rizi_vivuz::capability
