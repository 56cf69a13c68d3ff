// Release-note pictures: where an address is stored, the authors' local folder, downloads from a
// TLS server on this machine, and what a note list hands out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/control/shot.h"
#include "src/update/fetch.h"
#include "src/update/sha256.h"
#include "src/update_notes/media.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "tests/app/update/release_fixture.h"
#include "tests/app/update/release_server.h"

namespace {

namespace fs = std::filesystem;
namespace notes = mirvo_app::update_notes;
using notes::Media;
using notes::Note;

// Every sample is 200, so two pictures of different size differ in their bytes and tests can tell
// them apart by width and height alone. The cast to size_t comes before the multiplication, which
// keeps the product out of 32-bit arithmetic.
std::string png(uint32_t width, uint32_t height) {
  mirvo_app::control::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 200)};
  auto bytes = mirvo_app::control::encode_png(image);
  return std::string(bytes->begin(), bytes->end());
}

// One item carries all the addresses. Width and height stay 0 because a note knows only the
// address until the stored picture has been read.
Note note_with(const std::string& version, std::vector<std::string> addresses) {
  Note note{version, "", {{"H", "D", false, {}}}, false};
  for (std::string& address : addresses) note.items[0].media.push_back(Media{std::move(address), 0, 0});
  return note;
}

// The home folder lies below the temporary folder and is not created here, so a test that needs
// files there writes them itself.
class UpdateMedia : public ::testing::Test {
 protected:
  std::string home() const { return temp_.at("home"); }
  mirvo_app::test_support::TempDir temp_{"update-media"};
  mirvo_test::RestoreEnv env_{"MIRVO_NOTES_MEDIA_DIR"};
  // A value inherited from the shell would turn downloads into previews, so each test starts
  // without the variable and sets it only where it needs the local folder.
  void SetUp() override { ::unsetenv("MIRVO_NOTES_MEDIA_DIR"); }
};

TEST_F(UpdateMedia, OnlyAVersionFolderAndAFileNameMapIntoTheLocalFolder) {
  const std::string base = notes::media_base();
  // The cases below append the version folder directly, so the base has to bring its own slash.
  EXPECT_TRUE(base.ends_with("/"));
  const struct {
    std::string address;
    std::optional<std::string> local;
  } cases[] = {
      {base + "0.1.14/shot-1.png", "/media/0.1.14/shot-1.png"},
      {base + "0.1.14/a_b.C9", "/media/0.1.14/a_b.C9"},
      {base + "0.1.14/x/shot.png", std::nullopt},
      {base + "../shot.png", std::nullopt},
      {base + "0.1.14/..", std::nullopt},
      {base + "./shot.png", std::nullopt},
      {base + "0.1.14/shot%20.png", std::nullopt},
      {base + "0.1.14/", std::nullopt},
      {base + "shot.png", std::nullopt},
      {"https://elsewhere.example/0.1.14/shot.png", std::nullopt},
  };
  // Nothing is created under /media: the answer is expected from the address text alone, with
  // exactly two plain parts after the base.
  for (const auto& c : cases) EXPECT_EQ(notes::local_media_path(c.address, "/media"), c.local) << c.address;
}

TEST_F(UpdateMedia, TheLocalFolderFeedsThePreviewFolder) {
  const std::string address = notes::media_base() + "0.1.14/shot.png";
  const std::string elsewhere = "https://elsewhere.example/0.1.14/shot.png";
  const std::string hash = mirvo_app::update::sha256(address);
  // The file name is the digest of the whole address, so two addresses ending in the same shot.png
  // don't collide.
  EXPECT_EQ(notes::media_path(address, home()), home() + "/update-notes-media/" + hash);
  EXPECT_FALSE(notes::preview_media(address, home())) << "without the variable";

  update_test::write_file(temp_.at("media/0.1.14/shot.png"), png(3, 2));
  ::setenv("MIRVO_NOTES_MEDIA_DIR", temp_.at("media").c_str(), 1);
  // The name stays the same and only the folder changes, which keeps authors' pictures apart from
  // downloaded ones.
  EXPECT_EQ(notes::media_path(address, home()), home() + "/update-notes-preview/" + hash);
  // Setting the variable is not enough: an address outside the media base still maps to the
  // download folder.
  EXPECT_EQ(notes::media_path(elsewhere, home()), home() + "/update-notes-media/" + mirvo_app::update::sha256(elsewhere));
  EXPECT_TRUE(notes::preview_media(address, home()));
  EXPECT_EQ(update_test::read_file(home() + "/update-notes-preview/" + hash), png(3, 2));
  EXPECT_FALSE(notes::preview_media(elsewhere, home()));

  // Read afresh every time: an author's new picture shows at once.
  notes::MediaCache cache;
  // The source goes from 3x2 to 5x4 with no preview_media call in between, so with_stored_media
  // has to renew the copy itself to answer 5, 4.
  update_test::write_file(temp_.at("media/0.1.14/shot.png"), png(5, 4));
  std::vector<Note> listed = notes::with_stored_media({note_with("0.1.14", {address})}, home(), cache);
  EXPECT_EQ(listed[0].items[0].media, std::vector<Media>({Media{"update-notes-preview/" + hash, 5, 4}}));
  // A source that went is no stored picture either.
  fs::remove(temp_.at("media/0.1.14/shot.png"));
  // True means that the local folder answers for this address, not that a picture exists; the copy
  // from the earlier call has to go.
  EXPECT_TRUE(notes::preview_media(address, home()));
  EXPECT_FALSE(fs::exists(home() + "/update-notes-preview/" + hash));
  EXPECT_TRUE(notes::with_stored_media({note_with("0.1.14", {address})}, home(), cache)[0].items[0].media.empty());
}

TEST_F(UpdateMedia, DownloadsAreStoredOnceAndOnlyPicturesAreHandedOut) {
  test_net::TestAuthority authority;
  mirvo_app::update::set_trusted_roots(authority.ca_pem);
  update_test::ReleaseServer server(&authority);
  server.route("/a.png", {200, png(4, 3)});
  server.route("/text.png", {200, "not a picture"});
  // 16 * 1024 * 1024 is 16,777,216, so this body is one byte over the limit.
  server.route("/big.png", {200, std::string(16'777'217, 'x')});
  const std::string a = server.url("/a.png");
  const std::string text = server.url("/text.png");
  const std::string big = server.url("/big.png");
  const std::string missing = server.url("/missing.png");
  // The address a stands in both notes, and missing has no route on the server.
  const std::vector<Note> list = {note_with("0.1.14", {a, text}), note_with("0.1.13", {big, a, missing})};
  notes::MediaCache cache;
  notes::fetch_media(list, home(), cache);
  // The roots are set through a free function and would outlast this test, so they are put back
  // before the checks.
  mirvo_app::update::set_trusted_roots(std::nullopt);

  EXPECT_EQ(server.asked("/a.png"), 1u) << "one address in two notes is stored once";
  EXPECT_EQ(update_test::read_file(notes::media_path(a, home())), png(4, 3));
  EXPECT_FALSE(fs::exists(notes::media_path(big, home()))) << "over 16 MiB";
  EXPECT_FALSE(fs::exists(notes::media_path(missing, home())));
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(home() + "/update-notes-media")) files += entry.is_regular_file();
  // The two files are a and text. A body that is no picture is still stored; it is sorted out when
  // the notes are listed.
  EXPECT_EQ(files, 2u) << "no temporary stays";

  const Media stored{"update-notes-media/" + mirvo_app::update::sha256(a), 4, 3};
  std::vector<Note> shown = notes::with_stored_media(list, home(), cache);
  EXPECT_EQ(shown[0].items[0].media, std::vector<Media>({stored})) << "the text is left out";
  EXPECT_EQ(shown[1].items[0].media, std::vector<Media>({stored}));
  // What was no picture stays none for the run, until a download stores the file anew.
  update_test::write_file(notes::media_path(text, home()), png(1, 1));
  // The file at text's path is now a valid 1x1 picture, yet the cache still holds the earlier
  // verdict, so only a is listed.
  EXPECT_EQ(notes::with_stored_media(list, home(), cache)[0].items[0].media.size(), 1u);
  // Forgetting the path makes the next listing read the file again, which brings the count from 1
  // to 2.
  cache.forget(notes::media_path(text, home()));
  EXPECT_EQ(notes::with_stored_media(list, home(), cache)[0].items[0].media.size(), 2u);
}

TEST_F(UpdateMedia, PicturesOutsideTheHomeFolderAreNone) {
  update_test::write_file(temp_.at("outside.png"), png(2, 2));
  // The picture itself is valid, so its place outside the home folder is the only reason for the
  // refusal.
  EXPECT_FALSE(notes::cached_media(temp_.at("outside.png"), home()));
  update_test::write_file(home() + "/update-notes-media/x", png(2, 2));
  // The path handed out is relative to the home folder, and the file name need not be a digest.
  EXPECT_EQ(notes::cached_media(home() + "/update-notes-media/x", home()), Media({"update-notes-media/x", 2, 2}));
  EXPECT_FALSE(notes::cached_media(home() + "/update-notes-media/missing", home()));
}

}  // namespace
