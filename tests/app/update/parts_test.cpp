// The update module's small parts: the version comparison, what counts as an install root, the
// release signature, which addresses are fetched, and the archive refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "src/build_info/build_info.h"
#include "src/update/archive.h"
#include "src/update/fetch.h"
#include "src/update/install_root.h"
#include "src/update/signature.h"
#include "src/update/version.h"
#include "tests/app/temp_dir.h"
#include "tests/app/update/release_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace update = mirvo_app::update;
using mirvo_app::test_support::TempDir;
using update_test::Entry;

TEST(UpdateVersion, NewerAsTheReleaseServerNumbersThem) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // Parts compare as numbers, so 1.10 beats 1.9, and leading v's are ignored. A part that is no
  // number, is empty or is too large counts as 0: 18446744073709551616 is 2 to the 64th and not
  // newer than 0. With equal parts the longer version wins, as 1.2.0 over 1.2. A suffix ranks
  // below none and compares as text, so beta.2 beats beta.10.
  const Case cases[] = {
      {"v1.2.3", "1.2.3", false},        {"1.2.3", "v1.2.3", false},      {"vv2", "1.9", true},
      {"1.2.0", "1.2", true},            {"1.2", "1.2.0", false},         {"1.10", "1.9", true},
      {"1.x.3", "1.0.3", false},         {"1.0.3", "1.x.3", false},       {"1.2.3", "1.2.3-beta", true},
      {"1.2.3-beta", "1.2.3", false},    {"1.2.3-beta.2", "1.2.3-beta.10", true},
      {"1.2.3-rc-2", "1.2.3-rc-1", true}, {"1.2.3-rc", "1.2.3-rc-1", false}, {"+1.0", "1.0", false},
      {"18446744073709551616", "0", false}, {"0.1.14", "0.1.13", true},   {"0.1.13", "0.1.13", false},
      {"", "0", false},                  {"1..2", "1.0.2", false},
  };
  // A single false does not mean equal, only not newer; equality shows where a pair is listed both
  // ways round, as with v1.2.3 and 1.2.3.
  for (const Case& c : cases) EXPECT_EQ(update::newer(c.a, c.b), c.newer) << c.a << " against " << c.b;
  // This pins the built version, so it has to change along with it.
  EXPECT_EQ(update::current_version(), "0.1.13");
}

TEST(UpdateVersion, OnlyPlainVersionsNameFolders) {
  for (const char* good : {"0.1.14", "1.2.3-rc.1", "2+build", "V1"}) EXPECT_TRUE(update::plain_version(good)) << good;
  // 65 characters is over the permitted length. The string is a named variable because the list
  // below holds only a pointer into it.
  const std::string too_long(65, '1');
  // Every character of "1..2" is allowed by itself; the two dots in a row are what is refused.
  for (const char* bad : {"", ".1", "../x", "1/2", "1..2", "a b", "1.2\n", too_long.c_str()})
    EXPECT_FALSE(update::plain_version(bad)) << bad;
}

TEST(UpdateRoot, OnlyAMarkedWritableInstallRootCounts) {
  TempDir temp("update-root");
  const std::string root = temp.at("lib/mirvo-app");
  update_test::make_root(root);
  // The expected shape is the root, then versions, a version, bin and the program, so the root
  // lies four folders above the program's own path.
  const std::string exe = root + "/versions/0.1.13/bin/mirvo-app";
  ASSERT_TRUE(update::find_root(exe));
  EXPECT_EQ(update::find_root(exe)->path, root);

  // Programs elsewhere: a build tree, a package, other folder names.
  for (const std::string& other : {temp.at("build/src/mirvo-app"), std::string("/usr/lib/mirvo-app/mirvo-app"),
                                   root + "/versions/0.1.13/mirvo-app", root + "/releases/0.1.13/bin/mirvo-app",
                                   root + "/versions/0.1.13/bin/mirvo-app2", std::string("versions/0.1.13/bin/mirvo-app")})
    EXPECT_FALSE(update::find_root(other)) << other;

  // The marker must be a regular file of its own.
  fs::remove(root + "/.mirvo-install");
  // The rest of the tree is untouched, so the marker alone decides here and in the next two
  // checks.
  EXPECT_FALSE(update::find_root(exe)) << "no marker";
  fs::create_directory(root + "/.mirvo-install");
  EXPECT_FALSE(update::find_root(exe)) << "a folder as the marker";
  // fs::remove also takes away an empty folder, so the same call clears each kind of marker.
  fs::remove(root + "/.mirvo-install");
  // The link's target is a regular file, so a check that followed links would accept it.
  update_test::write_file(temp.at("elsewhere"), "");
  fs::create_symlink(temp.at("elsewhere"), root + "/.mirvo-install");
  EXPECT_FALSE(update::find_root(exe)) << "a link as the marker";
  fs::remove(root + "/.mirvo-install");
  // The marker is restored first; otherwise the next refusal could come from its absence and not
  // from the permissions.
  update_test::write_file(root + "/.mirvo-install", "");

  // A root it cannot write (root itself writes everywhere).
  if (::geteuid() != 0) {
    ::chmod(root.c_str(), 0555);
    EXPECT_FALSE(update::find_root(exe)) << "not writable";
    ::chmod(root.c_str(), 0755);
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(update::platform_key().rfind("linux-", 0), 0u);
  // The test program itself lies in the build tree, and the build has no release key.
  EXPECT_FALSE(update::root());
}

TEST(UpdateSignature, OnlyTheReleaseKeySignsTheVersionPlatformAndDigest) {
  const update_test::ReleaseKey key;
  const update_test::ReleaseKey other;
  // 64 characters is the length of a SHA-256 digest in hex.
  const std::string digest(64, 'a');
  const std::string text = update::signed_text("0.1.14", "linux-x86_64", digest);
  // The signed bytes are exactly this line, its newline included. Changing the layout would make
  // every signature over the old form fail.
  EXPECT_EQ(text, "mirvo-app 0.1.14 linux-x86_64 " + digest + "\n");
  EXPECT_EQ(update::signed_text("0.1.14", "linux-x86_64", std::string(64, 'A')), text) << "digests in lower case";
  const std::string signature = key.sign(text);
  EXPECT_TRUE(update::verify_signature(key.public_key(), text, signature));

  std::string flipped = signature;
  // The replacement is another base64 letter, so the text still decodes and the check fails on the
  // signature bytes, not on the encoding.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  // Each row changes one thing against the accepted call above. 64 signature bytes already encode
  // to 88 characters ending in two equals signs, so two more are surplus. Dropping four characters
  // of the key takes off three bytes, leaving 29 of 32.
  const struct {
    std::string key;
    std::string text;
    std::string signature;
    const char* what;
  } refused[] = {
      {key.public_key(), update::signed_text("0.1.15", "linux-x86_64", digest), signature, "another version"},
      {key.public_key(), update::signed_text("0.1.14", "linux-aarch64", digest), signature, "another platform"},
      {key.public_key(), update::signed_text("0.1.14", "linux-x86_64", std::string(64, 'b')), signature, "another digest"},
      {key.public_key(), text, flipped, "a flipped byte"},
      {other.public_key(), text, signature, "another key"},
      {key.public_key(), text, "", "no signature"},
      {"", text, signature, "no key"},
      {key.public_key(), text, signature + "==", "trailing bytes"},
      {key.public_key().substr(4), text, signature, "a short key"},
  };
  for (const auto& r : refused) EXPECT_FALSE(update::verify_signature(r.key, r.text, r.signature)) << r.what;

  // The key the build was configured with (none unless a release build names one); tests name
  // one while they need it.
  const std::string configured(mirvo_app::build_info::update_public_key());
  EXPECT_EQ(update::release_key(), configured);
  {
    // The key is replaced only within these braces. The destructor clears the replacement, so the
    // last check finds the configured key again.
    update_test::TrustedKey trusted(key.public_key());
    EXPECT_EQ(update::release_key(), key.public_key());
  }
  EXPECT_EQ(update::release_key(), configured);
}

TEST(UpdateFetch, HttpsOrThisMachineOnly) {
  for (const char* yes : {"https://releases.example/app/latest.json", "HTTPS://x.example", "http://127.0.0.1:9/a",
                          "http://localhost/a", "http://[::1]:8080/", "http://LOCALHOST:1"})
    EXPECT_TRUE(update::fetchable(yes)) << yes;
  for (const char* no : {"http://releases.example/", "ftp://127.0.0.1/", "file:///etc/passwd", "http://127.0.0.1@evil.example/",
                         "http://evil.example#@127.0.0.1", "http://127.0.0.2/", "http://localhost.evil.example/",
                         "https:///nohost", "https://a b/", "http://127.0.0.1\\@evil/", "127.0.0.1/x", ""})
    EXPECT_FALSE(update::fetchable(no)) << no;
  // The fetch applies the address rule itself, so a caller that skipped fetchable is still
  // refused, with the address at the head of the message.
  auto refused = update::fetch_text("http://releases.example/app/latest.json", update::metadata_limit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "http://releases.example/app/latest.json: only https addresses are fetched, or http ones on this machine");
}

// Every file below the temporary folder, other than those under `inside`.
std::vector<std::string> files_outside(const TempDir& temp, const std::string& inside) {
  std::vector<std::string> out;
  // Folders are listed as well as files. Links to folders are listed but not followed, which is
  // the iterator's default.
  for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
    const std::string path = entry.path().string();
    // The added slash keeps a neighbour such as .download2 from passing as part of .download.
    if (!path.starts_with(inside + "/") && path != inside) out.push_back(path);
  }
  return out;
}

TEST(UpdateArchive, HostileEntriesAreRefusedAndNothingLandsOutside) {
  const std::string program = "#!/bin/sh\necho 'mirvo-app 0.1.14'\n";
  const Entry top{"mirvo-app/", AE_IFDIR};
  // No entry names the bin folder itself, so unpacking has to create missing parents.
  const Entry bin{"mirvo-app/bin/mirvo-app", AE_IFREG, program};
  struct Case {
    const char* what;
    // An empty list stands for the oversized archive, which archive_of cannot build.
    std::vector<Entry> entries;
    // Empty when the archive must unpack; otherwise the start of the expected message.
    std::string error;
  };
  // Links are judged by where they lead. "../lib" in bin stays inside, while "../../x" in
  // mirvo-app does not. Read as plain text, s/../.. in mirvo-app/a ends at mirvo-app, but s itself
  // points two folders up, so following it leaves the folder. Even a link to "." must not be
  // written through.
  const Case cases[] = {
      {"a release", {top, bin, {"./mirvo-app/lib/", AE_IFDIR}, {"mirvo-app/lib/a.so.1", AE_IFREG, "lib"},
                     {"mirvo-app/lib/a.so", AE_IFLNK, "", "a.so.1"}, {"mirvo-app/bin/lib", AE_IFLNK, "", "../lib"},
                     {"mirvo-app/lib/b.so", AE_IFREG, "", "mirvo-app/lib/a.so.1", true}}, ""},
      {"../x", {top, {"../x", AE_IFREG, "x"}}, "the archive holds an entry outside its folder: \"../x\""},
      {"a/../../x", {top, {"mirvo-app/../../x", AE_IFREG, "x"}}, "the archive holds an entry outside its folder: \"mirvo-app/../../x\""},
      {"/tmp/x", {top, {"/tmp/x", AE_IFREG, "x"}}, "the archive holds an entry outside its folder: \"/tmp/x\""},
      {"a link to /etc", {top, {"mirvo-app/etc", AE_IFLNK, "", "/etc"}},
       "the archive holds a link leading out of its folder: \"mirvo-app/etc\""},
      {"a link up and out", {top, {"mirvo-app/up", AE_IFLNK, "", "../../x"}},
       "the archive holds a link leading out of its folder: \"mirvo-app/up\""},
      {"a link out through another", {top, {"mirvo-app/a/", AE_IFDIR}, {"mirvo-app/a/via", AE_IFLNK, "", "s/../.."},
                                      {"mirvo-app/a/s", AE_IFLNK, "", "../.."}},
       "the archive holds a link leading out of its folder: \"mirvo-app/a/via\""},
      {"a file written through a link", {top, {"mirvo-app/dir", AE_IFLNK, "", "."}, {"mirvo-app/dir/x", AE_IFREG, "x"}},
       "cannot unpack"},
      {"a hard link out", {top, {"mirvo-app/passwd", AE_IFREG, "", "/etc/passwd", true}},
       "the archive holds a hard link out of its folder: \"mirvo-app/passwd\""},
      {"a hard link up", {top, {"mirvo-app/p", AE_IFREG, "", "../outside", true}},
       "the archive holds a hard link out of its folder: \"mirvo-app/p\""},
      {"a device node", {top, {"mirvo-app/null", AE_IFCHR}},
       "the archive holds a device or another special file: \"mirvo-app/null\""},
      {"a pipe", {top, {"mirvo-app/fifo", AE_IFIFO}}, "the archive holds a device or another special file: \"mirvo-app/fifo\""},
      {"3 GiB unpacked", {}, "the archive unpacks to more than 2048 MiB"},
      {"the same file twice", {top, bin, bin}, "the archive holds an entry twice: \"mirvo-app/bin/mirvo-app\""},
  };
  for (const Case& c : cases) {
    TempDir temp("update-archive");
    // The download folder sits one level below root, so an entry such as ../x would land in root,
    // where the last check sees it.
    const std::string folder = temp.at("root/.download");
    fs::create_directories(folder);
    const std::string archive = folder + "/app.tar.gz";
    // The header claims 3,221,225,472 bytes against a limit of 2,147,483,648, while only 512
    // follow, so the test needs no large file. The cast comes before the shift because the value
    // does not fit in an int.
    update_test::write_file(archive, c.entries.empty() ? update_test::oversized_archive("mirvo-app/big", uint64_t(3) << 30)
                                                       : update_test::archive_of(c.entries));
    auto unpacked = update::unpack_archive(archive, folder);
    if (c.error.empty()) {
      EXPECT_TRUE(unpacked) << c.what << ": " << unpacked.error();
      // The path runs through both symbolic links: bin/lib leads to lib, and a.so there leads to
      // a.so.1, whose contents are "lib".
      EXPECT_EQ(update_test::read_file(folder + "/mirvo-app/bin/lib/a.so"), "lib") << c.what;
      EXPECT_EQ(fs::status(folder + "/mirvo-app/bin/mirvo-app").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    } else {
      ASSERT_FALSE(unpacked) << c.what;
      // Only the start is compared, because "cannot unpack" is followed by further detail.
      EXPECT_TRUE(unpacked.error().starts_with(c.error)) << c.what << ": " << unpacked.error();
    }
    // The archive lies inside the folder too, so the only path left outside is root, which the
    // test made itself.
    EXPECT_EQ(files_outside(temp, folder), std::vector<std::string>({temp.at("root")})) << c.what;
  }
}

TEST(UpdateArchive, TheLimitsHoldWhateverTheHeadersSay) {
  TempDir temp("update-archive");
  const std::string folder = temp.at(".download");
  fs::create_directories(folder);
  const std::string archive = folder + "/app.tar.gz";
  // Each file alone stays below 1,048,576 bytes; together they make 1,200,000, so the limit has to
  // apply to the sum.
  update_test::write_file(archive, update_test::archive_of({{"a", AE_IFREG, std::string(600'000, 'a')},
                                                            {"b", AE_IFREG, std::string(600'000, 'b')}}));
  // The braces give the byte limit first and the number of entries second.
  auto over = update::unpack_archive(archive, folder, {1u << 20, 100});
  ASSERT_FALSE(over);
  // The figure in the message follows the limit passed in, here 1 MiB in place of the default
  // 2048.
  EXPECT_EQ(over.error(), "the archive unpacks to more than 1 MiB");
  // The first archive may have left a file named a, and the next one brings a folder of that name.
  fs::remove_all(folder);
  fs::create_directories(folder);
  update_test::write_file(archive, update_test::archive_of({{"a/", AE_IFDIR}, {"b/", AE_IFDIR}, {"c/", AE_IFDIR}}));
  // Three folders carry no bytes at all, so only the count of entries, limited to 2, can refuse
  // them.
  auto many = update::unpack_archive(archive, folder, {1u << 20, 2});
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error(), "the archive holds too many entries");
  update_test::write_file(archive, "not an archive at all");
  EXPECT_TRUE(update::unpack_archive(archive, folder).error().starts_with("the archive is damaged: ")) << "bytes";
}

}  // namespace
