// The feedback form of mirvo-app on a private X server, pasted into as a person does: a
// screenshot another program holds on the clipboard (xclip) arrives as an attachment of the same
// bytes while the message field holds the keyboard, and a paste of text attaches nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/control/shot.h"
#include "support/json.h"
#include "support/process.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
using zoda_linux_test::within_seconds;

class AppFeedbackOnX11 : public window_x11_test::AppOnX11 {
 protected:
  // The form open over the window, the pointer over the window (which then takes the keys).
  void open_form() {
    ASSERT_NO_FATAL_FAILURE(start_and_answer());
    const std::string window = window_of("mirvo-e2e");
    ASSERT_FALSE(window.empty()) << "no main window";
    ASSERT_TRUE(app({"do", "app.feedback", "--message", "pasted from the clipboard"}).exit.success());
    ASSERT_TRUE(within_seconds(60, [&] {
      const json::Value status = reply({"status"});
      const json::Value* overlays = status.find("overlays");
      return overlays && overlays->size() == 1;
    }));
    run({"xdotool", "mousemove", "--window", window, "640", "60"});
  }
  // A picture of `width` by `height` as PNG, in the test's folder; its path.
  std::string png_file(const std::string& name, uint32_t width, uint32_t height) const {
    mirvo_app::control::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
    const std::vector<uint8_t> png = mirvo_app::control::encode_png(image).value();
    const std::string path = temp_.at(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path;
  }
  // The screenshots kept by the form, by file name.
  std::vector<std::string> kept() const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(home() + "/data/frame-feedback", ignored))
      out.push_back(entry.path().filename().string());
    return out;
  }
  // The clipboard owned by xclip with `type`: its first process ends once the one it leaves
  // behind to serve the clipboard (until another owner takes it) owns it.
  void own_clipboard(const std::string& type, const std::string& file) {
    support::process::Options o = options(real_core_dir());
    o.out = support::process::Stdio::Null;
    o.err = support::process::Stdio::Null;
    auto child = support::process::spawn({"xclip", "-selection", "clipboard", "-t", type, "-i", file}, o);
    ASSERT_TRUE(child) << child.error().detailed();
    auto ended = support::process::wait_for(child->pid, 40'000);
    ASSERT_TRUE(ended && *ended && (*ended)->success()) << "xclip did not take the clipboard";
  }
  void paste() { ASSERT_TRUE(run({"xdotool", "key", "ctrl+v"}).exit.success()); }
};

TEST_F(AppFeedbackOnX11, AScreenshotOnTheClipboardIsAttachedAsItIsAndTextIsNot) {
  if (!fs::exists("/usr/bin/xclip") || !fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "needs xclip and xdotool";
  ASSERT_NO_FATAL_FAILURE(open_form());
  // Text goes into the field and attaches nothing; the screenshot after it is the first kept.
  std::ofstream(temp_.at("words")) << " and then some";
  ASSERT_NO_FATAL_FAILURE(own_clipboard("UTF8_STRING", temp_.at("words")));
  ASSERT_NO_FATAL_FAILURE(paste());
  const std::string shot = png_file("shot.png", 320, 200);
  ASSERT_NO_FATAL_FAILURE(own_clipboard("image/png", shot));
  ASSERT_NO_FATAL_FAILURE(paste());
  ASSERT_TRUE(within_seconds(60, [&] { return !kept().empty(); })) << "the screenshot was not attached";
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(window_x11_test::app_file_text(home() + "/data/frame-feedback/" + kept()[0]),
            window_x11_test::app_file_text(shot))
      << "a PNG is kept byte for byte";
}

}  // namespace
