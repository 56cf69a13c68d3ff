// zoda-demo's "kit-inputs" page in a real window under a private Xvfb, driven with XTest and read
// back from the screen and from what it prints: Up steps the number input that has the keyboard
// from the start and Down at the minimum prints nothing; six typed digits complete the code once;
// the calendar of February 2026 shows four weeks, refuses a Saturday and picks a Tuesday.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/x11/page_fixture.h"

namespace kit_inputs_page_test {

using kit_x11_test::hex;
using kit_x11_test::near;
using kit_x11_test::PageTest;
using kit_x11_test::Spot;

// Xvfb's keymap: the digits 1 to 6 and 0, Backspace, Control, "a", Up and Down.
constexpr unsigned kDigitOne = 10, kZero = 19, kBackspace = 22, kControl = 37, kA = 38, kUp = 111, kDown = 116;

// The default theme's colours: the page's background and the calendar's days that can be chosen.
constexpr uint32_t kBackground = 0xffffff;
constexpr uint32_t kDayFill = 0xe5e5e5;

constexpr Spot kCodeFirstCell{40, 136};
constexpr Spot kTrigger{114, 216};
// The calendar's cells: 32 x 28 from (24, 236), a week to a row, Sunday first; a spot near a
// cell's top-left corner, clear of its day number.
constexpr Spot day_cell(int week, int weekday) { return {24 + 32 * weekday + 5, 236 + 28 * week + 5}; }

class KitInputsPage : public PageTest {
 protected:
  KitInputsPage() : PageTest("kit-inputs") {}

  std::vector<std::string> lines_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : demo.lines(0))
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  // The line printed after `from` that starts with `prefix`, once there is one.
  std::optional<std::string> next_starting(const std::string& prefix, size_t from) {
    std::optional<std::string> found;
    zoda_linux_test::within_seconds(60, [&] {
      const std::vector<std::string> lines = demo.lines(0);
      for (size_t i = from; i < lines.size() && !found; ++i)
        if (lines[i].rfind(prefix, 0) == 0) found = lines[i];
      return found.has_value();
    });
    return found;
  }
};

TEST_F(KitInputsPage, UpStepsTheFocusedNumberInputAndDownAtTheMinimumPrintsNothing) {
  ASSERT_TRUE(start({"--month", "2026-02"}));
  for (int i = 0; i < 3; ++i) key(kUp);
  std::optional<size_t> stepped = printed(R"({"number":"1.80"})");
  ASSERT_TRUE(stepped);
  EXPECT_EQ(lines_starting(R"({"number")"),
            (std::vector<std::string>{R"({"number":"1.60"})", R"({"number":"1.70"})", R"({"number":"1.80"})"}));

  // Select everything and type 0, the minimum.
  x11.input.key(kControl, true);
  key(kA);
  x11.input.key(kControl, false);
  key(kZero);
  std::optional<size_t> zero = printed(R"({"number":"0"})", *stepped);
  ASSERT_TRUE(zero);
  key(kDown);
  key(kUp);
  // Down printed nothing: the next text is Up's.
  EXPECT_EQ(next_starting(R"({"number")", *zero + 1), R"({"number":"0.1"})");
}

TEST_F(KitInputsPage, SixTypedDigitsCompleteTheCodeOnce) {
  ASSERT_TRUE(start({"--month", "2026-02"}));
  press(kCodeFirstCell);
  for (unsigned i = 0; i < 6; ++i) key(kDigitOne + i);
  std::optional<size_t> complete = printed(R"({"code":"complete"})");
  ASSERT_TRUE(complete);
  // A seventh digit does nothing; Backspace changes the code again without completing it.
  key(kDigitOne + 6);
  key(kBackspace);
  std::optional<size_t> erased = printed(R"({"code":"change"})", *complete + 1);
  ASSERT_TRUE(erased);
  EXPECT_EQ(lines_starting(R"({"code":"change"})").size(), 7u);
  EXPECT_EQ(lines_starting(R"({"code":"complete"})").size(), 1u);
}

TEST_F(KitInputsPage, TheCalendarOfFebruary2026ShowsFourWeeksRefusesASaturdayAndPicksATuesday) {
  ASSERT_TRUE(start({"--month", "2026-02"}));
  press(kTrigger);
  // Four rows of days, none where a fifth would be.
  ASSERT_TRUE(shows(day_cell(3, 1), kDayFill)) << hex(at(day_cell(3, 1)));
  EXPECT_TRUE(shows(day_cell(0, 3), kDayFill)) << hex(at(day_cell(0, 3)));
  EXPECT_TRUE(near(at(day_cell(4, 1)).value_or(0), kBackground)) << hex(at(day_cell(4, 1)));
  EXPECT_TRUE(near(at(day_cell(4, 3)).value_or(0), kBackground)) << hex(at(day_cell(4, 3)));

  press(day_cell(0, 6));  // Saturday the 7th cannot be chosen
  press(day_cell(1, 2));  // Tuesday the 10th
  ASSERT_TRUE(printed(R"({"date":"2026-02-10"})"));
  EXPECT_EQ(lines_starting(R"({"date")"), std::vector<std::string>{R"({"date":"2026-02-10"})"});
}

TEST(KitInputsOptions, AMonthOtherThanYYYYMMIsRefused) {
  for (const char* month : {"2026-13", "2026", "feb", "2026-02-01", "99999-01"})
    EXPECT_EQ(kit_x11_test::refused_options({"--page", "kit-inputs", "--month", month}),
              "zoda-demo: --month wants YYYY-MM")
        << month;
}

}  // namespace kit_inputs_page_test
