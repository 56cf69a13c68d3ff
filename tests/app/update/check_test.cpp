// One pass of the application check against a release server on this machine (TLS under a test
// authority, or plain http): what is staged, what is refused, and that nothing downloaded runs
// unless the release key signed it and its digest matches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/update/check.h"
#include "src/update/fetch.h"
#include "src/update/signature.h"
#include "src/update_notes/library.h"
#include "tests/app/log_capture.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "tests/app/update/release_fixture.h"
#include "tests/app/update/release_server.h"

namespace {

namespace fs = std::filesystem;
namespace update = mirvo_app::update;
using mirvo_app::update_notes::Library;
using update_test::Answer;

// The test authority's roots in place of the system's while it lives.
struct TrustedRoots {
  // Constructing one changes the roots for every fetch made through update, not for one
  // connection. The destructor passes std::nullopt, so a fixture that needs its server's
  // certificate accepted must keep the object alive for the whole test.
  explicit TrustedRoots(const test_net::TestAuthority& authority) { update::set_trusted_roots(authority.ca_pem); }
  ~TrustedRoots() { update::set_trusted_roots(std::nullopt); }
};

// The order of the members matters. temp_ is built before root_ and notes_, whose folders lie
// inside it, and authority_ before roots_ and server_, which both use it. Destruction runs the
// other way, so the folder and the authority outlast what depends on them.
class UpdateCheck : public ::testing::Test {
 protected:
  // Runs once the members are built, so server_ already has an address and env_ exists before the
  // variable is changed.
  void SetUp() override {
    ::setenv("MIRVO_RELEASES_URL", server_.url().c_str(), 1);
    fs::create_directories(temp_.at("home"));
  }

  // Offers `version` for this platform: an archive whose program answers `says`, its metadata
  // with `sha256` and the signature given (by default the release key's over the real digest).
  struct Offer {
    std::string version = "0.1.14";
    std::string says = "0.1.14";
    std::optional<std::string> archive;
    std::optional<std::string> sha256;
    std::optional<std::string> signature;
    bool unsigned_ = false;
  };
  // Sets both routes a pass needs and returns the archive's path, so a test can ask server_ how
  // often it was fetched. A later call for the same version replaces both routes.
  std::string offer(Offer o) {
    const std::string archive = o.archive.value_or(update_test::release_archive(o.says, ran()));
    const std::string digest = update::sha256(archive);
    const std::string sha = o.sha256.value_or(digest);
    // The signature covers `sha`, the digest the metadata names, and not `digest`. An offer with
    // its own sha256 is therefore still validly signed, and a pass can only refuse it by comparing
    // the digest with what it downloaded.
    const std::string signature =
        o.signature.value_or(key_.sign(update::signed_text(o.version, update::platform_key(), sha)));
    const std::string path = "/app/" + o.version + "/mirvo-app.tar.gz";
    server_.route(path, Answer{200, archive});
    // unsigned_ wins over a given signature: the metadata then carries none at all, which is a
    // different case from a wrong one.
    server_.route("/app/latest.json",
                  Answer{200, update_test::latest_json(o.version, update::platform_key(), server_.url(path), sha,
                                                       o.unsigned_ ? std::nullopt : std::optional(signature))});
    return path;
  }
  // The result has two layers. An unexpected value is a failed pass with its text; a success holds
  // either the staged version or an empty optional when there is nothing to stage. Tests therefore
  // check `found` first and `*found` after it.
  std::expected<std::optional<std::string>, std::string> check() { return update::check(root_, notes_); }
  std::string ran() const { return temp_.at("ran"); }
  size_t runs() const { return update_test::read_file(ran()).size() / 4; }  // "ran\n" each
  // True when either the release or its manifest exists, so EXPECT_FALSE(staged()) demands that
  // both are gone and catches a half-removed release.
  bool staged() const { return fs::exists(root_.staged()) || fs::exists(root_.manifest()); }

  mirvo_app::test_support::TempDir temp_{"update-check"};
  mirvo_test::RestoreEnv env_{"MIRVO_RELEASES_URL"};
  test_net::TestAuthority authority_;
  TrustedRoots roots_{authority_};
  update_test::ReleaseServer server_{&authority_};
  update_test::ReleaseKey key_;
  update_test::TrustedKey trusted_{key_.public_key()};
  update::InstallRoot root_ = update_test::make_root(temp_.at("root"));
  // The notes whose pictures the library asked to fetch.
  std::vector<std::vector<mirvo_app::update_notes::Note>> pictures_asked_;
  // The callback writes to pictures_asked_ through `this`, so that vector is declared before the
  // library and outlives it. It records the request and fetches nothing.
  Library notes_{Library::Options{temp_.at("home"), "0.1.13", "",
                                  [this](std::vector<mirvo_app::update_notes::Note> n) { pictures_asked_.push_back(std::move(n)); }}};
};

// One version, one item and one picture, so the test below can reach the picture with at(0) at
// each level.
constexpr const char* kChangelog = "## [0.1.14] - 2027-02-01\n- **New** things\n![shot](https://pictures.example/a.png)\n";

TEST_F(UpdateCheck, ASignedNewerReleaseIsStagedWithItsNotes) {
  const std::string archive = offer({});
  server_.route("/app/0.1.14/changelog.md", Answer{200, kChangelog});
  // With every field of the offer at its default, the metadata, the signature, the archive and the
  // program all agree on 0.1.14.
  auto found = check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "0.1.14");
  EXPECT_EQ(update_test::read_file(root_.manifest()), R"({"version":"0.1.14"})");
  // version_of starts the staged program, which adds a line to the ran() file. That is the second
  // of the two runs counted below; the first came from the pass itself.
  EXPECT_EQ(update::version_of(root_.staged()), "0.1.14");
  EXPECT_FALSE(fs::exists(root_.download())) << "the download folder goes after the pass";
  EXPECT_TRUE(notes_.has("0.1.14"));
  EXPECT_TRUE(fs::exists(temp_.at("home/update-notes-cache.md")));
  ASSERT_EQ(pictures_asked_.size(), 1u) << "the pictures of the notes kept";
  EXPECT_EQ(pictures_asked_[0].at(0).items.at(0).media.at(0).path, "https://pictures.example/a.png");
  EXPECT_EQ(runs(), 2u) << "run to prove its version: when staged, and when the staged copy was asked for";

  // The next pass finds it staged: nothing is downloaded again, and the notes are known.
  auto again = check();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "0.1.14");
  // The counts cover both passes, so 1 means the second pass fetched neither the archive nor the
  // notes.
  EXPECT_EQ(server_.asked(archive), 1u);
  EXPECT_EQ(server_.asked("/app/0.1.14/changelog.md"), 1u);
}

TEST_F(UpdateCheck, NothingNewerOrNothingForThisPlatformIsNoError) {
  // 0.1.13 is also the version the notes library is given as the running one. The offer is
  // complete and signed, so only its version keeps it from being staged.
  offer({.version = "0.1.13", .says = "0.1.13"});
  auto same = check();
  ASSERT_TRUE(same) << same.error();
  EXPECT_FALSE(*same);
  // Compares the full list of requests, so it has to come before the loop below, whose passes ask
  // for the metadata again.
  EXPECT_EQ(server_.requested(), std::vector<std::string>({"/app/latest.json"})) << "no notes, no archive";
  EXPECT_FALSE(staged());
  EXPECT_FALSE(fs::exists(root_.download()));

  const std::string url = server_.url("/app/0.1.14/mirvo-app.tar.gz");
  // Each text names the newer 0.1.14 but has no usable target: no targets at all, another platform
  // only, no url, no sha256, or a url that is a number. All of them must end as a success with an
  // empty optional, not as an error.
  for (const std::string& metadata :
       {std::string(R"({"version":"0.1.14"})"), std::string(R"({"version":"0.1.14","targets":{"windows-x86_64":{"url":"x","sha256":"y"}}})"),
        R"({"version":"0.1.14","targets":{")" + update::platform_key() + R"(":{"sha256":"y"}}})",
        R"({"version":"0.1.14","targets":{")" + update::platform_key() + R"(":{"url":")" + url + R"("}}})",
        R"({"version":"0.1.14","targets":{")" + update::platform_key() + R"(":{"url":7,"sha256":"y"}}})"}) {
    server_.route("/app/latest.json", Answer{200, metadata});
    auto none = check();
    ASSERT_TRUE(none) << metadata << ": " << none.error();
    EXPECT_FALSE(*none) << metadata;
  }
  EXPECT_FALSE(staged());
}

TEST_F(UpdateCheck, AnUpperCaseChecksumIsTheSameDigest) {
  const std::string archive = update_test::release_archive("0.1.14", ran());
  std::string upper = update::sha256(archive);
  // The cast is needed because std::toupper is undefined for a negative char. Digits pass through
  // unchanged, so only a to f differ from the usual form.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The upper-case text goes into the metadata and is also what offer() hands to signed_text, so
  // the pass has to accept it both for the signature and for the comparison with the downloaded
  // bytes.
  offer({.archive = archive, .sha256 = upper});
  auto found = check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "0.1.14");
}

TEST_F(UpdateCheck, AnythingTheReleaseKeyDidNotSignIsNeverFetched) {
  // A second key pair that is never made the trusted one; its signature is well formed and covers
  // the right text.
  const update_test::ReleaseKey other;
  const std::string archive = update_test::release_archive("0.1.14", ran());
  const std::string digest = update::sha256(archive);
  const std::string platform = update::platform_key();
  std::string flipped = key_.sign(update::signed_text("0.1.14", platform, digest));
  // Picks a replacement that is sure to differ: an 'A' becomes 'B' and anything else becomes 'A'.
  // Writing a fixed letter would leave the signature valid whenever that letter was already there.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  // The first three cases are signed by the right key, but over a text that differs from the
  // metadata in exactly one part: version, platform or digest. Together they show that the
  // signature binds all three, so a genuine signature can't be moved to another release.
  const struct {
    const char* what;
    Offer offer;
  } cases[] = {
      {"for another version", {.archive = archive, .signature = key_.sign(update::signed_text("0.1.15", platform, digest))}},
      {"for another platform", {.archive = archive, .signature = key_.sign(update::signed_text("0.1.14", "linux-sparc", digest))}},
      {"for another digest", {.archive = archive, .signature = key_.sign(update::signed_text("0.1.14", platform, std::string(64, '0')))}},
      {"with a flipped byte", {.archive = archive, .signature = flipped}},
      {"by another key", {.archive = archive, .signature = other.sign(update::signed_text("0.1.14", platform, digest))}},
      {"without a signature", {.archive = archive, .unsigned_ = true}},
  };
  // Its notes, which a refused release must not leave as the version's "What's new".
  server_.route("/app/0.1.14/changelog.md", Answer{200, kChangelog});
  for (const auto& c : cases) {
    // Every case offers 0.1.14 and so the same path. The request counts below add up over the
    // loop, and a single early fetch would fail each later case too.
    const std::string path = offer(c.offer);
    auto refused = check();
    ASSERT_FALSE(refused) << c.what;
    // One text serves all cases: a missing signature is reported just like a wrong one.
    EXPECT_EQ(refused.error(), "the release is not signed by the release key") << c.what;
    EXPECT_EQ(server_.asked(path), 0u) << c.what;
    EXPECT_FALSE(staged()) << c.what;
    EXPECT_EQ(server_.asked("/app/0.1.14/changelog.md"), 0u) << c.what;
    EXPECT_FALSE(notes_.has("0.1.14")) << c.what;
    EXPECT_FALSE(fs::exists(temp_.at("home/update-notes-cache.md"))) << c.what;
    EXPECT_TRUE(pictures_asked_.empty()) << c.what << ": no picture host is contacted";
  }
  // A build without a release key trusts no release.
  update::set_release_key("");
  offer({.archive = archive});
  EXPECT_FALSE(check());
  // Puts the fixture's key back after the pass that had to fail without one.
  update::set_release_key(key_.public_key());
  // Covers all seven passes above, the six cases and the one without a key: no program was started
  // in any of them.
  EXPECT_EQ(runs(), 0u);
}

TEST_F(UpdateCheck, ADownloadThatIsNotWhatWasSignedNeverRuns) {
  const std::string signed_archive = update_test::release_archive("0.1.14", ran());
  const std::string signed_digest = update::sha256(signed_archive);
  // In each case the signature fits the metadata, so the pass gets beyond the signature check and
  // has to stop later: at the digest, while unpacking, at the missing folder, or at the version
  // the program reports. The first case logs to its own "-other" file, which makes its bytes
  // differ and would show if it had run.
  const struct {
    const char* what;
    Offer offer;
    std::string error;
  } cases[] = {
      {"another archive served", {.archive = update_test::release_archive("0.1.14", ran() + "-other"), .sha256 = signed_digest},
       "the download is damaged (checksum mismatch)"},
      {"an entry outside its folder",
       {.archive = update_test::archive_of({{"mirvo-app/", AE_IFDIR}, {"../x", AE_IFREG, "x"}})},
       "the archive holds an entry outside its folder: \"../x\""},
      {"a link to /etc", {.archive = update_test::archive_of({{"mirvo-app/", AE_IFDIR}, {"mirvo-app/etc", AE_IFLNK, "", "/etc"}})},
       "the archive holds a link leading out of its folder: \"mirvo-app/etc\""},
      {"no release folder", {.archive = update_test::archive_of({{"other/", AE_IFDIR}})}, "the download holds no mirvo-app folder"},
      {"another version inside", {.says = "0.1.15"}, "the download doesn't run as 0.1.14"},
      {"not an archive", {.archive = std::string("plain text")}, "the archive is damaged: "},
  };
  for (const auto& c : cases) {
    offer(c.offer);
    auto refused = check();
    ASSERT_FALSE(refused) << c.what;
    // Compares only the beginning, because "the archive is damaged: " is followed by a detail that
    // the table leaves open.
    EXPECT_TRUE(refused.error().starts_with(c.error)) << c.what << ": " << refused.error();
    EXPECT_FALSE(staged()) << c.what;
    EXPECT_FALSE(fs::exists(root_.download())) << c.what;
    // Looks for the stray entry in the install root and in the folder around it, since "../x"
    // climbs out of wherever the archive is unpacked.
    EXPECT_FALSE(fs::exists(root_.at("x")) || fs::exists(temp_.at("x"))) << c.what;
  }
  EXPECT_FALSE(fs::exists(ran() + "-other"));
  EXPECT_EQ(runs(), 1u) << "only the release that said another version ran, once its signature and digest held";
}

TEST_F(UpdateCheck, AStagedReleaseThatRunsAsAnotherVersionIsDiscarded) {
  // The program says 0.1.15 while the manifest written next says 0.1.14. Both files are in place,
  // so only running the program reveals the difference.
  update_test::make_release(root_.staged(), "0.1.15");
  update_test::write_file(root_.manifest(), R"({"version":"0.1.14"})");
  mirvo_test::LogCapture log;
  EXPECT_FALSE(update::staged_version(root_));
  EXPECT_EQ(log.count("update: staged executable does not match its verified manifest; discarding it"), 1u);
  EXPECT_FALSE(staged());
  // The first call removed the release and the manifest, so this one finds nothing to compare and
  // must not log again.
  EXPECT_FALSE(update::staged_version(root_));
  EXPECT_EQ(log.count("discarding it"), 1u) << "once";

  // Manifests that say nothing usable leave the staged release alone.
  update_test::make_release(root_.staged(), "0.1.14");
  // Empty, cut off, a version that is a number, a version holding a path, and JSON that is no
  // object. Unlike a mismatch, these give no version to compare with, so nothing is reported and
  // nothing is deleted.
  for (const char* manifest : {"", "{", R"({"version":14})", R"({"version":"../0.1.14"})", "[]"}) {
    update_test::write_file(root_.manifest(), manifest);
    EXPECT_FALSE(update::staged_version(root_)) << manifest;
    EXPECT_TRUE(fs::exists(root_.staged())) << manifest;
  }
  // The same release becomes usable as soon as its manifest is right, which proves the loop left
  // it whole.
  update_test::write_file(root_.manifest(), R"({"version":"0.1.14"})");
  EXPECT_EQ(update::staged_version(root_), "0.1.14");
}

TEST_F(UpdateCheck, FailuresNameTheirCause) {
  // The beginning of the text tells where a pass failed. Metadata that arrived but can't be used
  // is named "app/latest.json: ", while a failed transfer carries the full URL; invalid UTF-8 has
  // a text of its own. The oversized answer is one byte past metadata_limit, the smallest that
  // must be refused.
  const struct {
    const char* what;
    Answer metadata;
    std::string error;
  } cases[] = {
      {"not JSON", {200, "{"}, "app/latest.json: "},
      {"no version", {200, R"({"targets":{}})"}, "app/latest.json: no version"},
      {"a version naming a folder", {200, R"({"version":"../../9"})"}, "app/latest.json: \"../../9\" is not a plain version"},
      {"an error answer", {500, "down"}, server_.url("/app/latest.json") + ": the server answered 500"},
      {"a redirect to plain http", {302, "", "Location: http://127.0.0.1:9/app/latest.json\r\n"},
       server_.url("/app/latest.json") + ": "},
      {"too big", {200, std::string(update::metadata_limit + 1, ' ')}, server_.url("/app/latest.json") + ": the answer is over"},
      {"not UTF-8", {200, "{\"version\":\"\xff\"}"}, "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    server_.route("/app/latest.json", c.metadata);
    auto failed = check();
    ASSERT_FALSE(failed) << c.what;
    EXPECT_TRUE(failed.error().starts_with(c.error)) << c.what << ": " << failed.error();
  }
  ::setenv("MIRVO_RELEASES_URL", "http://127.0.0.1:9", 1);
  // Plain http is accepted for this machine, so the address itself is not refused and the error
  // comes from curl's attempt to connect.
  auto unreachable = check();
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("http://127.0.0.1:9/app/latest.json: curl: ")) << unreachable.error();
  EXPECT_FALSE(staged());
}

TEST_F(UpdateCheck, PlainHttpServesOnlyOnThisMachine) {
  // Built without an authority, so its URL is plain http. It takes the place of the TLS server
  // that SetUp named in the variable.
  update_test::ReleaseServer plain;
  ::setenv("MIRVO_RELEASES_URL", plain.url().c_str(), 1);
  const std::string archive = update_test::release_archive("0.1.14", ran());
  const std::string digest = update::sha256(archive);
  // The archive lies outside the usual /app/<version>/ path, so the pass must take its address
  // from the metadata. The signature covers version, platform and digest, not the URL.
  plain.route("/a.tar.gz", Answer{200, archive});
  plain.route("/app/latest.json",
              Answer{200, update_test::latest_json("0.1.14", update::platform_key(), plain.url("/a.tar.gz"), digest,
                                                   key_.sign(update::signed_text("0.1.14", update::platform_key(), digest)))});
  auto found = check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "0.1.14");
}

}  // namespace
