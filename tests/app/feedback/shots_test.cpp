// Screenshots kept for the feedback form: what is kept as it is, what is converted, what is
// refused and why, attaching files by path, resolving references and clearing.
#include <sys/stat.h>

#include "src/feedback/shots.h"
#include "tests/app/feedback/feedback_fixture.h"

namespace mirvo_app::feedback_test {
namespace {

using Shots = FeedbackTest;

TEST_F(Shots, PngAndJpegAreKeptOtherImagesBecomePng) {
  // The extension follows the stored format, not the source: a GIF and a BMP both end in .png.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* extension;
  } cases[] = {{"png", png(), ".png"}, {"jpeg", jpeg(), ".jpg"}, {"gif", gif(), ".png"}, {"bmp", bmp(), ".png"}};
  for (const Case& c : cases) {
    auto kept = feedback::attach(c.bytes);
    ASSERT_TRUE(kept) << c.what << ": " << kept.error();
    EXPECT_TRUE(kept->starts_with("data/frame-feedback/shot-")) << *kept;
    EXPECT_TRUE(kept->ends_with(c.extension)) << *kept;
    const Bytes stored = read(shot_path(*kept));
    // PNG and JPEG must come back byte for byte. The converted images have new bytes that the test
    // cannot know, so only their PNG signature is checked.
    if (std::string_view(c.extension) == ".jpg" || std::string_view(c.what) == "png") EXPECT_EQ(stored, c.bytes) << c.what;
    else EXPECT_TRUE(feedback::is_png(stored)) << c.what;
    auto resolved = feedback::shot_file(*kept);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, shot_path(*kept));
  }
  EXPECT_EQ(shots_kept(), 4u);
}

TEST_F(Shots, RefusalsSayWhy) {
  // A valid PNG padded with zeros to 6,000,000 bytes: it still starts as a real image, so its
  // length is the only thing wrong with it.
  Bytes six_mb = png();
  six_mb.resize(6'000'000, 0);
  // The header claims 10,000 by 5,000, or 50 million pixels, in under 20 bytes. The limit on bytes
  // alone would let it through.
  const std::string ppm_header = "P6 10000 5000 255\n";  // no pixels follow
  const Bytes ppm_50mp(ppm_header.begin(), ppm_header.end());
  struct Case {
    const char* what;
    Bytes bytes;
    const char* refusal;
  } cases[] = {
      {"text", Bytes{'h', 'i'}, "That isn't an image Mirvo can read."},
      {"nothing", Bytes{}, "That isn't an image Mirvo can read."},
      {"svg", Bytes{'<', 's', 'v', 'g', '>', '<', '/', 's', 'v', 'g', '>'}, "That isn't an image Mirvo can read."},
      {"a broken gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "That isn't an image Mirvo can read."},
      {"6 MB png", six_mb, "That image is over 5 MB."},
      // Refused from the header alone: decoding either would stall the window.
      {"50 MP png", png_claiming(10'000, 5'000), "That image is over 5 MB."},
      {"50 MP ppm", ppm_50mp, "That image is over 5 MB."},
  };
  for (const Case& c : cases) {
    auto kept = feedback::attach(c.bytes);
    ASSERT_FALSE(kept) << c.what;
    EXPECT_EQ(kept.error(), c.refusal) << c.what;
  }
  // A refusal must not leave a file behind, not even a partly written one.
  EXPECT_EQ(shots_kept(), 0u);
  // A folder that cannot be made: the system's words.
  fs::create_directories(home.at("data"));
  // A plain file now stands where the folder should go, so the folder cannot be made. The wording
  // comes from the system and may differ, so the test only asks that there is some.
  std::ofstream(home.at("data/frame-feedback")) << "a file";
  auto blocked = feedback::attach(png());
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
}

TEST_F(Shots, FilesAreAttachedThreeAtMost) {
  fs::create_directories(home.at("folder"));
  ::mkfifo(home.at("pipe").c_str(), 0600);  // never waited on
  // Only the first three paths are looked at, and a failure uses up a place: b.png is a good image
  // but gets no result. The pipe is within the three on purpose, since a plain blocking open of a
  // pipe with no writer would hang the test.
  const std::vector<std::string> paths = {file("a.gif", gif()), home.at("missing.png"), home.at("pipe"),
                                          home.at("folder"), file("b.png", png())};
  support::json::Value results = feedback::attach_paths(paths);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE((*results.as_array())[0].find("path"));
  EXPECT_EQ(support::json::to_string((*results.as_array())[1]), R"({"error":"Couldn't read that file."})");
  EXPECT_EQ(support::json::to_string((*results.as_array())[2]), R"({"error":"Couldn't read that file."})");
  const std::vector<std::string> text = {file("notes.txt", Bytes{'x'})};
  EXPECT_EQ(support::json::to_string(feedback::attach_paths(text)), R"([{"error":"That isn't an image Mirvo can read."}])");
  // Only a.gif was kept; neither the failures nor the text file left anything.
  EXPECT_EQ(shots_kept(), 1u);
}

TEST_F(Shots, ReferencesResolveOnlyInsideTheFolder) {
  auto kept = feedback::attach(png());
  ASSERT_TRUE(kept);
  fs::create_directories(home.at("data/elsewhere"));
  file("data/elsewhere/shot-1.png", png());
  // The names are judged before the disk: a well-formed name without a file gets the "gone"
  // answer, the others "Unknown screenshot." The reference with a zero byte needs its explicit
  // length of 33, because a plain C string would end at the zero and leave the 30 characters of an
  // ordinary name.
  struct Case {
    std::string reference;
    const char* answer;
  } cases[] = {
      {"data/frame-feedback/shot-../../elsewhere/shot-1.png", "Unknown screenshot."},
      {"data/frame-feedback/shot-..\\x.png", "Unknown screenshot."},
      {"data/frame-feedback/other-1234.png", "Unknown screenshot."},
      {"data/frame-feedback/shot", "Unknown screenshot."},
      {"/tmp/shot-1234567890.png", "Unknown screenshot."},
      {std::string("data/frame-feedback/shot-1.png\0/x", 33), "Unknown screenshot."},
      {"data/frame-feedback/shot-0000000000.png", "A screenshot is gone. Remove it and add it again."},
  };
  for (const Case& c : cases) {
    auto resolved = feedback::shot_file(c.reference);
    ASSERT_FALSE(resolved) << c.reference;
    EXPECT_EQ(resolved.error(), c.answer) << c.reference;
  }
  // The name is now valid and the file exists, so the answer depends on the content: these nine
  // bytes are not an image.
  file("data/frame-feedback/shot-1.png", Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g', '!', '!'});
  EXPECT_EQ(feedback::shot_file("data/frame-feedback/shot-1.png").error(), "A screenshot isn't a PNG or JPEG under 5 MB.");
  Bytes big = png();
  // One byte over the limit, on a file that still begins as a PNG, so only the size can cause the
  // refusal.
  big.resize(feedback::max_shot_bytes + 1);
  file("data/frame-feedback/shot-2.png", big);
  EXPECT_EQ(feedback::shot_file("data/frame-feedback/shot-2.png").error(), "A screenshot isn't a PNG or JPEG under 5 MB.");

  // Clearing removes the files whose names start with "shot-" and leaves others in the folder
  // alone. shots_kept does not count this one, so it is checked separately.
  file("data/frame-feedback/keep.png", png());
  feedback::clear_shots();
  EXPECT_EQ(shots_kept(), 0u);
  EXPECT_TRUE(fs::exists(home.at("data/frame-feedback/keep.png")));
}

}  // namespace
}  // namespace mirvo_app::feedback_test
