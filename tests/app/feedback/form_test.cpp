// The feedback form's script functions: the preview, the frame-only rule, the clipboard's
// screenshot, attaching and picking files, clearing and sending.
#include "src/feedback/form.h"

#include <cmath>
#include <limits>

#include "src/feedback/shots.h"
#include "tests/app/feedback/feedback_fixture.h"
#include "tests/app/settle.h"
#include "zoda/app/app.h"
#include "zoda/image/image.h"
#include "zoda/platform/input.h"
#include "zoda/platform/platform.h"
#include "zoda_test/app.h"

namespace mirvo_app::feedback_test {
namespace {

namespace json = support::json;
using FeedbackForm = FeedbackTest;

// Covers both inputs of a preview: the count a script passes in, and the props that the origin is
// parsed from.
TEST_F(FeedbackForm, ThePreviewIsTheDraftThatWouldBeSent) {
  const feedback::Origin origin = feedback::origin_of(json::parse(R"({"from": "agent", "layout": "win98"})").value());
  // The count comes in as a double, and 2.7 must show as 2: it is cut down, not rounded.
  const json::Value shown = feedback::preview(" flicker ", "me@example.org", 2.7, origin);
  EXPECT_EQ(json::to_string(*shown.find("available")), "true");
  const json::Value& body = *shown.find("body");
  EXPECT_EQ(*body.find("from")->as_string(), "agent");
  EXPECT_EQ(*body.find("layout")->as_string(), "win98");
  EXPECT_EQ(*body.find("message")->as_string(), "flicker");
  EXPECT_EQ(body.find("images")->as_u64(), 2u);
  std::vector<std::string> keys;
  // Members are collected in the order they are stored, so this pins the order of the keys as well
  // as their names.
  for (const json::Member& m : *shown.as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"body", "available"}));
  // A negative count, NaN and a missing count must all come out as 0, so that no odd number from a
  // script reaches the body.
  for (std::optional<double> images : {std::optional<double>(-3), std::optional<double>(std::nan("")),
                                       std::optional<double>()})
    EXPECT_EQ(feedback::preview("x", "", images, origin).find("body")->find("images")->as_u64(), 0u);
  // Props that are not an object, or fields that are not strings, fall back.
  for (const char* props : {"null", R"("text")", R"({"from": 1, "layout": ["main"]})"}) {
    const feedback::Origin plain = feedback::origin_of(json::parse(props).value());
    EXPECT_EQ(plain.from, "person") << props;
    EXPECT_EQ(plain.layout, "other") << props;
  }
}

TEST_F(FeedbackForm, ScreenshotsAndSendingAreTheFramesAlone) {
  // The first argument says whether the caller is the frame. It is judged before the null app
  // pointer: with false, picking gives the frame-only error, while with true the same null pointer
  // gives the window error further down.
  EXPECT_EQ(feedback::paste_image(false, nullptr).error(), "feedback screenshots are frame-only");
  const std::vector<std::string> none;
  EXPECT_EQ(feedback::attach_images(false, none).error(), "feedback screenshots are frame-only");
  EXPECT_EQ(feedback::pick_images(false, nullptr).error(), "feedback screenshots are frame-only");
  EXPECT_EQ(feedback::send_feedback(false, json::Value(), {}).error(), "sending feedback is frame-only");
  // Clearing elsewhere does nothing at all.
  ASSERT_TRUE(feedback::attach(png()));
  // The shot above was stored directly with attach, which has no frame check, so there is
  // something to lose here. Null comes back from both calls, and only the count of files tells
  // them apart: 1 after the refused call, 0 after the allowed one.
  EXPECT_TRUE(feedback::clear_images(false).is_null());
  EXPECT_EQ(shots_kept(), 1u);
  EXPECT_TRUE(feedback::clear_images(true).is_null());
  EXPECT_EQ(shots_kept(), 0u);
  // Without a live host call there is no clipboard to read and no window to pick from.
  EXPECT_TRUE(feedback::paste_image(true, nullptr)->is_null());
  EXPECT_EQ(feedback::pick_images(true, nullptr).error(), "no window to pick from");
}

// Each step writes a new clipboard and pastes again, from plain text through images to copied
// files.
TEST_F(FeedbackForm, APasteWithoutTextKeepsTheClipboardsImage) {
  zoda_test::TestApp t;
  // Turns the answer into JSON text, so null, a path and an error can all be compared as strings.
  // The value() call also requires that a paste in the frame never fails as a whole: a bad image
  // is an answer with an error field.
  auto paste = [&] {
    return t.update([](zoda::App& app) { return json::to_string(feedback::paste_image(true, &app).value()); });
  };
  EXPECT_EQ(paste(), "null");  // an empty clipboard
  t.platform().write_to_clipboard(zoda::platform::ClipboardItem::new_string("words"));
  EXPECT_EQ(paste(), "null");
  // The text entry comes first and the image second, and the image must still be found. Text
  // alone, as just above, gives null.
  zoda::platform::ClipboardItem item = zoda::platform::ClipboardItem::new_string("a caption");
  item.entries.push_back(zoda::Image::from_bytes(zoda::ImageFormat::Gif, gif()));
  t.platform().write_to_clipboard(item);
  const std::string kept = paste();
  EXPECT_TRUE(kept.starts_with(R"({"path":"data/frame-feedback/shot-)")) << kept;
  // The clipboard held a GIF, so the .png ending shows that the image was converted before it was
  // kept.
  EXPECT_TRUE(kept.ends_with(R"(.png"})")) << kept;
  // The data is tiny but its header claims 9,000 by 9,000, or 81 million pixels. The refusal
  // therefore comes from the claimed size and not from the number of bytes, although the sentence
  // is the same.
  item.entries.back() = zoda::Image::from_bytes(zoda::ImageFormat::Png, png_claiming(9'000, 9'000));
  t.platform().write_to_clipboard(item);
  EXPECT_EQ(paste(), R"({"error":"That image is over 5 MB."})");
  // Files copied in a file manager: the first one is read and kept (the others are not).
  const std::string shot = file("copied.jpg", jpeg());
  const std::string notes = file("notes.txt", Bytes{'h', 'i'});
  struct Copied {
    std::vector<std::string> paths;
    std::string answer;  // a prefix of it
  } copied[] = {
      {{shot, notes}, R"({"path":"data/frame-feedback/shot-)"},
      {{notes, shot}, R"({"error":"That isn't an image Mirvo can read."})"},
      {{home.at("gone.png")}, R"({"error":"Couldn't read that file."})"},
  };
  // Only the first path decides the answer: notes before shot is an error even though a good JPEG
  // follows. The path is also added as a text entry, which must not make the paste count as plain
  // text.
  for (const Copied& c : copied) {
    zoda::platform::ClipboardItem files;
    files.entries.emplace_back(zoda::ExternalPaths{c.paths});
    files.entries.push_back(zoda::platform::ClipboardString{c.paths.front()});
    t.platform().write_to_clipboard(files);
    const std::string answer = paste();
    EXPECT_TRUE(answer.starts_with(c.answer)) << c.paths.front() << ": " << answer;
  }
}

TEST_F(FeedbackForm, AttachingAndPickingKeepTheFirstThree) {
  std::vector<std::string> paths;
  // Five good files, so that the limit of three is the only reason for two of them to be left out.
  for (int i = 0; i < 5; ++i) paths.push_back(file("p" + std::to_string(i) + ".png", png()));
  json::Value attached = feedback::attach_images(true, paths).value();
  EXPECT_EQ(attached.size(), 3u);
  EXPECT_EQ(shots_kept(), 3u);

  zoda_test::TestApp t;
  // Picking gives back a future that does nothing until it runs. It is spawned on the app's
  // foreground executor and driven until nothing is left to do, so the prompt's answer has to be
  // queued before this is called.
  auto pick = [&] {
    auto future = t.update([](zoda::App& app) { return feedback::pick_images(true, &app); });
    EXPECT_TRUE(future);
    auto task = t.update([&](zoda::App& app) { return app.foreground_executor().spawn(std::move(*future)); });
    t.run_until_parked();
    EXPECT_TRUE(task.is_finished());
    return std::move(task).take_output();
  };
  // Four paths are chosen and the second does not exist. The limit counts the paths and not the
  // successes: the missing file uses up a place, so paths[2] gets no result even though only two
  // images were kept.
  t.platform().push_path_prompt_answer(std::optional<std::vector<std::string>>(
      std::vector<std::string>{paths[0], home.at("gone.png"), paths[1], paths[2]}));
  json::Value picked = pick();
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_TRUE((*picked.as_array())[0].find("path"));
  EXPECT_EQ(json::to_string((*picked.as_array())[1]), R"({"error":"Couldn't read that file."})");
  EXPECT_TRUE((*picked.as_array())[2].find("path"));
  // The platform records each prompt it was asked for, which lets the test check the options:
  // several files, no folders, and the button's word.
  ASSERT_EQ(t.platform().path_prompts().size(), 1u);
  const zoda::platform::PathPromptOptions& asked = t.platform().path_prompts()[0];
  EXPECT_TRUE(asked.files && asked.multiple && !asked.directories);
  EXPECT_EQ(asked.prompt, "Add");
  // A cancelled prompt and a prompt that fails both settle with an empty list, so the form has
  // nothing to show in either case.
  t.platform().push_path_prompt_answer(std::optional<std::vector<std::string>>());  // cancelled
  EXPECT_EQ(json::to_string(pick()), "[]");
  t.platform().push_path_prompt_answer(zoda::err(zoda::Errc::platform, "no desktop portal"));
  EXPECT_EQ(json::to_string(pick()), "[]");
}

TEST_F(FeedbackForm, SendingSettlesWithNullOrTheReason) {
  ::setenv("MIRVO_FEEDBACK_URL", "http://127.0.0.1:9/v1/feedback", 1);
  // The body of the preview is handed to the send unchanged, the way the form would do it. Its
  // count of 0 has to agree with the empty list of references in the second send.
  const json::Value shown = feedback::preview("hello", "", 0, feedback::Origin{});
  const json::Value draft = *shown.find("body");
  // Four references are one too many. The names are not valid references either, yet the answer is
  // about the count, so the count is checked first. The call itself succeeds, and the refusal
  // arrives as the value the future settles with.
  auto refused = feedback::send_feedback(true, draft, {"a", "b", "c", "d"});
  ASSERT_TRUE(refused);
  EXPECT_EQ(json::to_string(test_support::settle(std::move(*refused))), R"("Up to 3 screenshots.")");
  // This one passes the checks and goes out to the address set above, where the test relies on
  // nothing listening.
  auto unreachable = feedback::send_feedback(true, draft, {});
  ASSERT_TRUE(unreachable);
  EXPECT_EQ(json::to_string(test_support::settle(std::move(*unreachable))),
            R"("Couldn't reach the feedback server. Check your connection and try again.")");
}

}  // namespace
}  // namespace mirvo_app::feedback_test
