// zoda-demo's "kit-overlays" page in a real window under a private Xvfb, driven with XTest and read
// back from the screen: a tooltip over a popover over a dialog paints in that order, the tooltip
// waits for its delay, Escape and presses on the backdrop close the dialog with their reasons (a
// right press does nothing), a toast leaves after its time, the popover near the right edge stays
// inside the window, the sheet comes from the right and Escape closes it, and four toasts pile up,
// fan out under the pointer and close again once the pointer leaves the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/x11/page_fixture.h"

namespace kit_overlays_page_test {

using kit_x11_test::hex;
using kit_x11_test::near;
using kit_x11_test::PageTest;
using kit_x11_test::Spot;
using zoda_linux_test::within_seconds;

// Xvfb's keymap: the keycode of Escape.
constexpr unsigned kEscape = 9;

// The page's colours and the places to read them (the window sits at the screen's origin: no
// window manager runs).
constexpr uint32_t kPage = 0xffffff;
constexpr uint32_t kShadeOverPage = 0x999999;  // black at 40 % over white
constexpr uint32_t kDialogSurface = 0xdbeafe;
constexpr uint32_t kPopoverSurface = 0xfde68a;
constexpr uint32_t kTooltipBox = 0x1f2937;
constexpr uint32_t kSheetPanel = 0xe0e7ff;
constexpr uint32_t kToastCard = 0x334155;
constexpr uint32_t kFirstSquare = 0xef4444;

constexpr Spot kBackdrop{100, 560};        // page under the backdrop, outside the dialog's surface
constexpr Spot kDialog{700, 160};          // the dialog's surface, nothing over it
constexpr Spot kPopover{500, 340};         // the dialog's popover, over the surface
constexpr Spot kAllThree{340, 270};        // the tooltip over the popover over the surface
constexpr Spot kPopoverTrigger{334, 180};  // inside the dialog
constexpr Spot kTipSquare{296, 232};       // in the popover; its tooltip shows below it
constexpr Spot kDialogButton{84, 40};
constexpr Spot kToastButton{356, 40};
constexpr Spot kFirstSquareCentre{48, 144};
constexpr Spot kPileTop{794, 40};          // inside the collapsed pile
constexpr Spot kOldestExpanded{930, 270};  // the oldest toast once the pile fans out
constexpr Spot kOutside{1000, 700};        // the screen beside the window

std::string reason_line(int reason) {
  return R"({"overlay":"dialog","open":false,"reason":)" + std::to_string(reason) + "}";
}

std::string toast_line(int key, const char* status) {
  return R"({"toast":)" + std::to_string(key) + R"(,"status":")" + status + "\"}";
}

std::string pile_line(int height) { return R"({"pile":)" + std::to_string(height) + "}"; }

class KitOverlaysPage : public PageTest {
 protected:
  KitOverlaysPage() : PageTest("kit-overlays") {}
};

TEST_F(KitOverlaysPage, ATooltipOverAPopoverOverTheDialogPaintsInThatOrderOnceItsDelayIsOver) {
  ASSERT_TRUE(start({"--open", "dialog"}));
  ASSERT_TRUE(shows(kDialog, kDialogSurface)) << "the dialog shows " << hex(at(kDialog));
  press(kPopoverTrigger);
  ASSERT_TRUE(printed(R"({"overlay":"dialog-popover","open":true})"));
  ASSERT_TRUE(shows(kPopover, kPopoverSurface)) << "the popover shows " << hex(at(kPopover));

  // The tooltip waits 500 ms: 200 ms after the pointer came, the popover still shows there. The
  // probe says so only when it was read within the delay; on a machine too loaded for that the
  // pointer leaves, the tooltip goes, and it is tried again.
  std::optional<uint32_t> early;
  for (int attempt = 0; attempt < 20 && !early; ++attempt) {
    const auto moved = std::chrono::steady_clock::now();
    x11.input.move_to(kTipSquare.x, kTipSquare.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::optional<uint32_t> shown = at(kAllThree);
    if (std::chrono::steady_clock::now() - moved < std::chrono::milliseconds(500)) {
      early = shown.value_or(0);
      break;
    }
    x11.input.move_to(kPopover.x, kPopover.y);
    ASSERT_TRUE(within_seconds(10, [&] { return near(at(kAllThree).value_or(0), kPopoverSurface); }));
  }
  ASSERT_TRUE(early) << "no probe within the tooltip's delay";
  EXPECT_TRUE(near(*early, kPopoverSurface)) << "200 ms in: " << hex(early);
  EXPECT_TRUE(within_seconds(10, [&] { return near(at(kAllThree).value_or(0), kTooltipBox); }))
      << "no tooltip: " << hex(at(kAllThree));

  EXPECT_TRUE(near(at(kPopover).value_or(0), kPopoverSurface)) << hex(at(kPopover));
  EXPECT_TRUE(near(at(kDialog).value_or(0), kDialogSurface)) << hex(at(kDialog));
  EXPECT_TRUE(near(at(kBackdrop).value_or(0), kShadeOverPage)) << hex(at(kBackdrop));
}

TEST_F(KitOverlaysPage, EscapeAndALeftPressOnTheBackdropCloseTheDialogWithTheirReasons) {
  ASSERT_TRUE(start({"--open", "dialog"}));
  ASSERT_TRUE(printed(R"({"overlay":"dialog","open":true})"));
  ASSERT_TRUE(shows(kDialog, kDialogSurface));
  x11.input.move_to(kDialog.x, kDialog.y);
  key(kEscape);
  std::optional<size_t> escaped = printed(reason_line(2));
  ASSERT_TRUE(escaped);
  EXPECT_TRUE(shows(kBackdrop, kPage)) << "the backdrop went with the dialog";

  press(kDialogButton);
  std::optional<size_t> reopened = printed(R"({"overlay":"dialog","open":true})", *escaped);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(shows(kBackdrop, kShadeOverPage)) << hex(at(kBackdrop));
  // A right press is swallowed and closes nothing; the left press after it closes, and is the
  // first thing the page reports after the reopening.
  press(kBackdrop, 3);
  press(kBackdrop, 1);
  std::optional<size_t> closed = printed(reason_line(1), *reopened);
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed, *reopened + 1) << "the right press reported something";
}

TEST_F(KitOverlaysPage, AToastLeavesAfterItsTime) {
  ASSERT_TRUE(start({}));
  ASSERT_TRUE(shows(kFirstSquareCentre, kFirstSquare));
  press(kToastButton);
  std::optional<size_t> line = printed(toast_line(1, "entering"));
  for (const char* status : {"shown", "exiting", "removed"}) {
    ASSERT_TRUE(line) << status;
    line = printed(toast_line(1, status), *line);
  }
  EXPECT_TRUE(line);
}

TEST_F(KitOverlaysPage, ThePopoverNearTheRightEdgeStaysInsideTheWindow) {
  ASSERT_TRUE(start({"--open", "popover"}));
  // 260 px wide from its trigger's left edge (846) would pass the window's edge (960): it ends 8 px
  // inside, at 952, and starts at 692, below the trigger (352 + 4).
  ASSERT_TRUE(shows({700, 480}, kPopoverSurface)) << hex(at({700, 480}));
  EXPECT_TRUE(near(at({945, 360}).value_or(0), kPopoverSurface)) << hex(at({945, 360}));
  EXPECT_TRUE(near(at({956, 480}).value_or(0), kPage)) << hex(at({956, 480}));
  EXPECT_TRUE(near(at({688, 480}).value_or(0), kPage)) << hex(at({688, 480}));
}

TEST_F(KitOverlaysPage, TheSheetComesFromTheRightAndEscapeClosesIt) {
  ASSERT_TRUE(start({"--open", "sheet"}));
  ASSERT_TRUE(shows({800, 300}, kSheetPanel)) << hex(at({800, 300}));
  EXPECT_TRUE(near(at({620, 300}).value_or(0), kShadeOverPage)) << "left of the panel: " << hex(at({620, 300}));
  x11.input.move_to(800, 300);
  key(kEscape);
  EXPECT_TRUE(printed(R"({"overlay":"sheet","open":false})"));
  EXPECT_TRUE(shows({800, 300}, kPage)) << hex(at({800, 300}));
}

TEST_F(KitOverlaysPage, FourToastsPileUpFanOutUnderThePointerAndCloseWhenItLeavesTheWindow) {
  ASSERT_TRUE(start({"--open", "toasts"}));
  // Collapsed: the newest 60 px toast and three edges of 14 px behind it.
  std::optional<size_t> collapsed = printed(pile_line(102));
  ASSERT_TRUE(collapsed);
  EXPECT_TRUE(shows(kOldestExpanded, kPage));

  x11.input.move_to(kPileTop.x, kPileTop.y);
  // Expanded: four toasts and three gaps of 14 px.
  std::optional<size_t> expanded = printed(pile_line(282), *collapsed);
  ASSERT_TRUE(expanded);
  EXPECT_TRUE(shows(kOldestExpanded, kToastCard)) << hex(at(kOldestExpanded));

  x11.input.move_to(kOutside.x, kOutside.y);
  EXPECT_TRUE(printed(pile_line(102), *expanded)) << "the pile stayed open with the pointer gone";
  EXPECT_TRUE(shows(kOldestExpanded, kPage)) << hex(at(kOldestExpanded));
}

TEST(KitOverlaysOptions, OpenTakesAnOverlayOfTheOverlaysPageOnly) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--page", "kit-overlays", "--open", "menu"}, "--open wants dialog, sheet, popover or toasts"},
      {{"--page", "kit-theme", "--open", "dialog"}, "--open is for the kit-overlays page"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit_x11_test::refused_options(c.args), "zoda-demo: " + c.error);
}

}  // namespace kit_overlays_page_test
