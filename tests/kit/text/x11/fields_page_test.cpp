// zoda-demo's "fields" page in a real window under a private Xvfb: text typed with xdotool into
// the single-line field and the code editor shows as glyph ink, the caret blinks, clicks place the
// caret and select words and lines (read from the printed selections), a narrower
// window wraps the text area onto more rows, and the editor's gutter holds its line numbers. A
// drag below the editor and the wheel scroll it (read from the printed offsets and, for the
// scrollbar's thumb, from the screen); the token field's chips report hovers and clicks. The
// fields' boxes come from the lines the page prints; the ink is read from the screen. The fields
// also take the editing keys of a Linux desktop: moving and selecting, the clipboard shared with
// xclip, undo, the code editor's typing aids, indentation and search, Tab between fields; those
// tests read the values, selections and searches the page prints. With the demo's language
// services the editor colours a literal's swatch, prints its menus and the keys they take, inserts
// the inline suggestion with Tab, links a word under Ctrl and follows it with Ctrl-click.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"
#include "support/process.h"
#include "tests/kit/x11/page_fixture.h"
#include "tests/zoda_linux/cursor_image.h"
#include "tools/zoda_demo/fields_page.h"

namespace kit_text_x11_test {
namespace {

namespace page = zoda_demo::fields_page;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the field's text goes: its box less the border and the padding.
Box content_of(Box b) {
  const int inset = int(page::kBorder + page::kPadding);
  return {b.x + inset, b.y + inset, b.width - 2 * inset, b.height - 2 * inset};
}

bool dark(uint32_t rgb) { return (rgb >> 16 & 0xff) + (rgb >> 8 & 0xff) + (rgb & 0xff) < 3 * 0x80; }

// What one read of a band of the screen holds: the dark columns, told apart by height. A caret is
// 0.85 of a line high; the lower-case letters typed here are not half that.
struct Ink {
  int first = -1, last_glyph = -1;  // columns from the band's left; -1: none
  bool caret = false;
};

class FieldsPage : public kit_x11_test::PageTest {
 protected:
  FieldsPage() : PageTest("fields") {}

  bool start_page(const std::vector<std::string>& args = {}) {
    if (!demo.start(x11.server.name(), "fields", {}, args)) return false;
    window_ = zoda_linux_test::wait_for_viewable_window(x11.peer, x11.root());
    if (!window_) return false;
    xcb_set_input_focus(x11.peer, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    xcb_flush(x11.peer);
    return true;
  }
  bool x_client(const std::string& command) {
    return std::system(("DISPLAY=" + x11.server.name() + " " + command).c_str()) == 0;
  }

  // The field's box as last printed, once one whose width satisfies `wanted` is there.
  std::optional<Box> box(const std::string& field, bool (*wanted)(int) = [](int) { return true; }) {
    std::optional<Box> found;
    kit_x11_test::within_seconds(120, [&] {
      for (const support::json::Value& v : printed_of(field)) {
        const support::json::Value* bounds = v.find("bounds");
        if (!bounds || !bounds->as_array() || bounds->as_array()->size() != 4 || v.find("chip")) continue;
        const auto& b = *bounds->as_array();
        const Box seen{int(b[0].as_f64().value_or(0)), int(b[1].as_f64().value_or(0)), int(b[2].as_f64().value_or(0)),
                       int(b[3].as_f64().value_or(0))};
        found = wanted(seen.width) ? std::optional<Box>(seen) : std::nullopt;
      }
      return found.has_value();
    });
    return found;
  }

  // The lines printed of a field so far, read.
  std::vector<support::json::Value> printed_of(const std::string& field) {
    std::vector<support::json::Value> out;
    for (const std::string& line : demo.lines(0)) {
      auto v = support::json::parse(line);
      if (!v) continue;
      const support::json::Value* name = v->find("field");
      if (name && name->as_string() && *name->as_string() == field) out.push_back(std::move(*v));
    }
    return out;
  }

  // The value of the field's last change line; none before the first.
  std::optional<std::string> last_value(const std::string& field) {
    std::optional<std::string> value;
    for (const support::json::Value& v : printed_of(field)) {
      const support::json::Value* event = v.find("event");
      const support::json::Value* text = v.find("value");
      if (event && event->as_string() && *event->as_string() == "change" && text && text->as_string())
        value = *text->as_string();
    }
    return value;
  }

  // Types keys with xdotool until the field reports a change: it then takes keys. Its value.
  std::optional<std::string> type_until_taken(const std::string& field, const std::string& key) {
    std::optional<std::string> value;
    kit_x11_test::within_seconds(120, [&] {
      return x_client("xdotool key " + key) &&
             kit_x11_test::within_seconds(1, [&] { return (value = last_value(field)).has_value(); });
    });
    return value;
  }

  // The ink of one text row of a content box.
  Ink ink(Box content, int row = 0) const {
    const int top = content.y + int(page::kLineHeight) * row, height = int(page::kLineHeight);
    const std::vector<uint32_t> pixels = x11.pixels(content.x, top, content.width, height);
    Ink ink;
    if (pixels.size() != size_t(content.width) * size_t(height)) return ink;
    for (int x = 0; x < content.width; ++x) {
      int lowest = -1, highest = -1;
      for (int y = 0; y < height; ++y) {
        if (!dark(pixels[size_t(y) * size_t(content.width) + size_t(x)])) continue;
        if (highest < 0) highest = y;
        lowest = y;
      }
      if (highest < 0) continue;
      if (ink.first < 0) ink.first = x;
      if (lowest - highest + 1 >= int(page::kLineHeight * 0.75f))
        ink.caret = true;
      else
        ink.last_glyph = x;
    }
    return ink;
  }

  // The height of the tallest glyph column in one text row of a content box (carets left out); 0
  // without ink.
  int tallest_glyph(Box content) const {
    const int height = int(page::kLineHeight);
    const std::vector<uint32_t> pixels = x11.pixels(content.x, content.y, content.width, height);
    if (pixels.size() != size_t(content.width) * size_t(height)) return 0;
    int tallest = 0;
    for (int x = 0; x < content.width; ++x) {
      int lowest = -1, highest = -1;
      for (int y = 0; y < height; ++y) {
        if (!dark(pixels[size_t(y) * size_t(content.width) + size_t(x)])) continue;
        if (highest < 0) highest = y;
        lowest = y;
      }
      const int column = highest < 0 ? 0 : lowest - highest + 1;
      if (column < int(page::kLineHeight * 0.75f)) tallest = std::max(tallest, column);
    }
    return tallest;
  }

  // The number of the content box's rows holding any dark pixel.
  int rows_with_ink(Box content, int rows) const {
    int count = 0;
    for (int r = 0; r < rows; ++r) count += ink(content, r).first >= 0 ? 1 : 0;
    return count;
  }

  // Whether the field reports a change to `value` (within a minute).
  bool changed_to(const std::string& field, const std::string& value) {
    return kit_x11_test::within_seconds(60, [&] { return last_value(field) == value; });
  }

  // The selections of the field's last selection line, as [start, end] pairs; none before one.
  std::optional<std::vector<std::pair<int, int>>> last_selections(const std::string& field) {
    std::optional<std::vector<std::pair<int, int>>> out;
    for (const support::json::Value& v : printed_of(field)) {
      const support::json::Value* event = v.find("event");
      const support::json::Value* list = v.find("selections");
      if (!event || !event->as_string() || *event->as_string() != "selection" || !list || !list->as_array()) continue;
      out.emplace();
      for (const support::json::Value& s : *list->as_array()) {
        if (!s.as_array() || s.as_array()->size() < 2) continue;
        out->emplace_back(int((*s.as_array())[0].as_f64().value_or(-1)), int((*s.as_array())[1].as_f64().value_or(-1)));
      }
    }
    return out;
  }
  bool selected(const std::string& field, std::vector<std::pair<int, int>> wanted) {
    return kit_x11_test::within_seconds(60, [&] { return last_selections(field) == wanted; });
  }
  // Clicks `count` times at the window point (x, y), with `keys` held when given.
  bool click_at(int x, int y, int count = 1, const std::string& keys = "") {
    std::string command = "xdotool mousemove --window " + std::to_string(window_) + " " + std::to_string(x) + " " +
                          std::to_string(y) + " sleep 0.2";
    if (!keys.empty()) command += " keydown " + keys;
    command += " click --repeat " + std::to_string(count) + " --delay 60 1";
    if (!keys.empty()) command += " keyup " + keys;
    return x_client(command);
  }

  // Moves the pointer to the window point (x, y), then runs the rest of the xdotool command.
  bool pointer_at(int x, int y, const std::string& then = "") {
    return x_client("xdotool mousemove --window " + std::to_string(window_) + " " + std::to_string(x) + " " +
                    std::to_string(y) + (then.empty() ? "" : " " + then));
  }

  // The bounds the page printed for the token field's chip with the label.
  std::optional<Box> chip(const std::string& label) {
    std::optional<Box> found;
    kit_x11_test::within_seconds(120, [&] {
      for (const support::json::Value& v : printed_of("tokens")) {
        const support::json::Value* name = v.find("chip");
        const support::json::Value* bounds = v.find("bounds");
        if (!name || !name->as_string() || *name->as_string() != label || !bounds || !bounds->as_array() ||
            bounds->as_array()->size() != 4)
          continue;
        const auto& b = *bounds->as_array();
        found = Box{int(b[0].as_f64().value_or(0)), int(b[1].as_f64().value_or(0)), int(b[2].as_f64().value_or(0)),
                    int(b[3].as_f64().value_or(0))};
      }
      return found.has_value();
    });
    return found;
  }

  // The vertical scroll offsets the field printed at or after line `from`, in order.
  std::vector<float> scrolls_since(const std::string& field, size_t from) {
    std::vector<float> out;
    const std::vector<std::string> lines = demo.lines(0);
    for (size_t i = from; i < lines.size(); ++i) {
      auto v = support::json::parse(lines[i]);
      if (!v) continue;
      const support::json::Value* name = v->find("field");
      const support::json::Value* scroll = v->find("scroll");
      if (!name || !name->as_string() || *name->as_string() != field || !scroll || !scroll->as_array() ||
          scroll->as_array()->size() != 2)
        continue;
      out.push_back(float((*scroll->as_array())[1].as_f64().value_or(0)));
    }
    return out;
  }

  // The top row of the editor's scrollbar thumb: the first row of a strip along the content's
  // right edge holding a pixel that is not the white background; none while no thumb shows.
  std::optional<int> thumb_top(Box content) const {
    const int width = 14, x = content.x + content.width - width;
    const std::vector<uint32_t> pixels = x11.pixels(x, content.y, width, content.height);
    if (pixels.size() != size_t(width) * size_t(content.height)) return std::nullopt;
    for (int y = 0; y < content.height; ++y)
      for (int i = 0; i < width; ++i)
        if (!kit_x11_test::near(pixels[size_t(y) * size_t(width) + size_t(i)], 0xffffff, 0x20)) return y;
    return std::nullopt;
  }

  // ---- keys, and the state the page prints

  // Sends keys with xdotool, by keysym ("ctrl+shift+Down", "braceleft"): `xdotool type` drops
  // characters the key map lacks.
  bool keys(const std::string& keys) { return x_client("xdotool key " + keys); }

  // A field's value and selections as the page prints them.
  static std::string state(std::string_view value, std::string_view selections) {
    std::string out = R"("value": )";
    support::json::write_string(out, value);
    return out + R"(, "selections": )" + std::string(selections);
  }
  // The state the field's last printed event or selection line gave; empty before the first.
  std::string state_of(const std::string& field) {
    const std::string prefix = R"({"field": ")" + field + R"(", "event": )";
    std::string found;
    for (const std::string& line : demo.lines(0)) {
      const size_t at = line.find(R"("value": )");
      if (line.starts_with(prefix) && at != std::string::npos) found = line.substr(at, line.size() - at - 1);
    }
    return found;
  }
  // Whether the field's printed state becomes `wanted` (within a minute).
  bool reaches(const std::string& field, const std::string& wanted) {
    std::string seen;
    const bool done = kit_x11_test::within_seconds(60, [&] { return (seen = state_of(field)) == wanted; });
    EXPECT_TRUE(done) << field << " shows " << seen << "\nwanted      " << wanted;
    return done;
  }
  // Sends the keys until the field's printed state is `wanted`, for the first keys of a test (the
  // window may not take keys yet): the keys must lead there again from what earlier tries left.
  bool keys_until(const std::string& field, const std::string& keys_sent, const std::string& wanted) {
    const bool done = kit_x11_test::within_seconds(120, [&] {
      return keys(keys_sent) && kit_x11_test::within_seconds(1, [&] { return state_of(field) == wanted; });
    });
    EXPECT_TRUE(done) << field << " shows " << state_of(field) << "\nwanted      " << wanted;
    return done;
  }
  // Whether the page printed the line at or after line `from` (within a minute).
  bool printed_line(const std::string& line, size_t from = 0) {
    const bool done = printed(line, from).has_value();
    EXPECT_TRUE(done) << "never printed: " << line;
    return done;
  }
  size_t line_count() { return demo.lines(0).size(); }
  // Whether a line printed at or after line `from` starts with `prefix`.
  bool printed_since(std::string_view prefix, size_t from) {
    const std::vector<std::string> lines = demo.lines(0);
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].starts_with(prefix)) return true;
    return false;
  }

  // ---- the clipboard, through xclip

  // xclip on the test's display; what it says of an empty clipboard stays out of the test's output.
  support::process::Options xclip_options(support::process::Stdio out) const {
    support::process::Options options;
    options.out = out;
    options.env = {{"DISPLAY", x11.server.name()}};
    return options;
  }
  // What `xclip -o -selection clipboard` prints once it prints `wanted` (within a minute).
  std::string clipboard_once(const std::string& wanted) {
    std::string out;
    kit_x11_test::within_seconds(60, [&] {
      // The limit only ends an owner that never answers.
      auto ran = support::process::run({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"},
                                       xclip_options(support::process::Stdio::Pipe), 1 << 20, 30'000);
      out = ran ? ran->out : std::string("xclip did not run");
      return out == wanted;
    });
    return out;
  }
  // Starts xclip owning the clipboard with `text`; answers once it owns it. It is ended by its pid
  // when the test ends. An xclip that ends without taking the clipboard (it can lose its first
  // request to a busy server) is started again, twice at most.
  bool clipboard_holds(const std::string& text) {
    const auto clipboard_owner = [&] {
      xcb_intern_atom_reply_t* atom =
          xcb_intern_atom_reply(x11.peer, xcb_intern_atom(x11.peer, 0, 9, "CLIPBOARD"), nullptr);
      if (!atom) return xcb_window_t(0);
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(x11.peer, xcb_get_selection_owner(x11.peer, atom->atom), nullptr);
      const xcb_window_t window = owner ? owner->owner : 0;
      free(owner);
      free(atom);
      return window;
    };
    const xcb_window_t before = clipboard_owner();
    for (int attempt = 0; attempt < 3; ++attempt) {
      support::process::Options options = xclip_options(support::process::Stdio::Null);
      options.in = support::process::Stdio::Pipe;
      auto child = support::process::spawn({"xclip", "-quiet", "-i", "-selection", "clipboard"}, options);
      if (!child) return false;
      xclip_ = child->pid;
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(child->in, text.data() + at, text.size() - at);
        if (n <= 0) return false;
        at += size_t(n);
      }
      support::process::close_pipes(*child);
      std::optional<support::process::Exit> ended;
      const bool owns = kit_x11_test::within_seconds(60, [&] {
        const xcb_window_t now = clipboard_owner();
        if (now != 0 && now != before) return true;
        auto exit = support::process::wait_for(xclip_, 0);
        if (exit && exit->has_value()) ended = **exit;
        return ended.has_value();
      });
      if (!ended) return owns;
      std::fprintf(stderr, "xclip ended (status %d) without taking the clipboard\n", ended->status);
      xclip_ = -1;
    }
    return false;
  }

  void TearDown() override {
    if (xclip_ > 0) support::process::kill_and_reap(xclip_);
  }

  xcb_window_t window_ = 0;
  pid_t xclip_ = -1;
};

// Clicks in the single-line field: a click places the caret, a double click selects the word and
// a triple click the line; a shift-click extends the selection.
TEST_F(FieldsPage, ClicksPlaceTheCaretAndSelectWordsAndLines) {
  ASSERT_TRUE(start_page({"--focus", "input"}));
  const std::optional<Box> input = box("input");
  ASSERT_TRUE(input);
  const Box text = content_of(*input);
  ASSERT_TRUE(type_until_taken("input", "h")) << "the page took no keys";
  ASSERT_TRUE(x_client("xdotool type 'ello world'"));
  // Presses of "h" still on their way may have added more of them: "h…hello world".
  std::string value;
  ASSERT_TRUE(kit_x11_test::within_seconds(60, [&] {
    value = last_value("input").value_or("");
    return value.ends_with("hello world");
  })) << value;
  const int n = int(value.size());
  const int x = text.x + 1, y = text.y + text.height / 2;

  ASSERT_TRUE(click_at(x, y));
  EXPECT_TRUE(selected("input", {{0, 0}}));
  ASSERT_TRUE(x_client("sleep 1"));
  ASSERT_TRUE(click_at(x, y, 2));
  EXPECT_TRUE(selected("input", {{0, n - 6}}));  // the first word, "h…hello"
  ASSERT_TRUE(x_client("sleep 1"));
  ASSERT_TRUE(click_at(x, y, 3));
  EXPECT_TRUE(selected("input", {{0, n}}));
  ASSERT_TRUE(x_client("sleep 1"));
  ASSERT_TRUE(click_at(x, y));
  ASSERT_TRUE(selected("input", {{0, 0}}));
  ASSERT_TRUE(x_client("sleep 1"));
  ASSERT_TRUE(click_at(text.x + text.width - 2, y, 1, "shift"));  // right of the text: its end
  EXPECT_TRUE(selected("input", {{0, n}}));
}

TEST_F(FieldsPage, TypedTextShowsAsInkThatGrowsAndTheCaretBlinks) {
  ASSERT_TRUE(start_page());
  const std::optional<Box> input = box("input");
  ASSERT_TRUE(input);
  const Box text = content_of(*input);
  // The empty field shows its placeholder, wider than the few characters typed below.
  Ink placeholder;
  ASSERT_TRUE(kit_x11_test::within_seconds(120, [&] { return (placeholder = ink(text)).last_glyph > 100; }))
      << "no placeholder: the ink ends at " << placeholder.last_glyph;

  std::optional<std::string> taken = type_until_taken("input", "m");
  ASSERT_TRUE(taken) << "the page took no keys";
  std::string typed = *taken;
  // The typed text replaces the placeholder, starting right of the padding; every character
  // adds ink right of what was there.
  int last = -1;
  for (int i = 0; i < 4; ++i) {
    Ink now;
    ASSERT_TRUE(kit_x11_test::within_seconds(60, [&] {
      now = ink(text);
      return now.last_glyph > last && now.last_glyph < placeholder.last_glyph;
    })) << "after " << typed << " the ink ends at " << now.last_glyph << ", before at " << last;
    EXPECT_GE(now.first, 0) << "ink left of the text box";
    EXPECT_LT(now.first, int(page::kFontSize)) << "the text does not start at the padding";
    last = now.last_glyph;
    ASSERT_TRUE(x_client("xdotool key n"));
    typed += "n";
    ASSERT_TRUE(changed_to("input", typed));
  }
  // Without typing the caret shows in one read and is gone in a later one.
  ASSERT_TRUE(kit_x11_test::within_seconds(60, [&] { return ink(text).caret; }));
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] { return !ink(text).caret; }));
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] { return ink(text).caret; }));
}

TEST_F(FieldsPage, ANarrowerWindowWrapsTheTextAreaOntoMoreRows) {
  ASSERT_TRUE(start_page());
  // The box as printed last: the window may still settle on its size.
  const auto rows_now = [&](bool (*wanted)(int)) {
    const std::optional<Box> b = box("textarea", wanted);
    return b ? rows_with_ink(content_of(*b), int(page::kTextareaRows)) : -1;
  };
  const auto wide = [](int width) { return width > 500; };
  int before = 0;
  ASSERT_TRUE(kit_x11_test::within_seconds(120, [&] { return (before = rows_now(wide)) == 2; }))
      << before << " rows of the sample text in a wide window";

  ASSERT_TRUE(x_client("xdotool windowsize " + std::to_string(window_) + " 300 " + std::to_string(int(page::kHeight))));
  const auto narrow = [](int width) { return width < 300; };
  int after = 0;
  EXPECT_TRUE(kit_x11_test::within_seconds(120, [&] { return (after = rows_now(narrow)) == int(page::kTextareaRows); }))
      << before << " rows of ink before, " << after << " after";
}

TEST_F(FieldsPage, TheEditorTakesTypingAndItsGutterShowsLineNumbers) {
  ASSERT_TRUE(start_page({"--focus", "editor"}));
  const std::optional<Box> editor = box("editor");
  ASSERT_TRUE(editor);
  const Box text = content_of(*editor);
  // The gutter: three digits at most 16 px wide each, left of a fold column. Each of the twelve
  // rows shows its number (the sample has more lines than rows).
  const Box gutter{text.x, text.y, 3 * int(page::kFontSize), text.height};
  const auto gutter_ink = [&] {
    const std::vector<uint32_t> pixels = x11.pixels(gutter.x, gutter.y, gutter.width, gutter.height);
    if (pixels.empty()) return 0;
    const uint32_t background = pixels.front();
    int rows = 0;
    for (uint32_t r = 0; r < page::kEditorRows; ++r) {
      bool found = false;
      for (int y = 0; y < int(page::kLineHeight) && !found; ++y)
        for (int x = 0; x < gutter.width && !found; ++x) {
          const uint32_t p = pixels[size_t(int(r) * int(page::kLineHeight) + y) * size_t(gutter.width) + size_t(x)];
          found = !kit_x11_test::near(p, background, 0x40);
        }
      rows += found ? 1 : 0;
    }
    return rows;
  };
  int numbered = 0;
  EXPECT_TRUE(kit_x11_test::within_seconds(120, [&] { return (numbered = gutter_ink()) == int(page::kEditorRows); }))
      << numbered << " rows of the gutter show a number";

  // Typing lands at the start of the program, in the editor.
  const std::string program(page::kSampleProgram);
  std::optional<std::string> taken = type_until_taken("editor", "x");
  ASSERT_TRUE(taken) << "the editor took no keys";
  ASSERT_TRUE(taken->ends_with(program) && taken->find_first_not_of('x') == taken->size() - program.size()) << *taken;
  ASSERT_TRUE(x_client("xdotool type yz"));
  EXPECT_TRUE(changed_to("editor", taken->substr(0, taken->size() - program.size()) + "yz" + program));
}

TEST_F(FieldsPage, TheSingleLineFieldMovesSelectsCopiesSubmitsAndTabsToTheNextField) {
  ASSERT_TRUE(start_page());
  ASSERT_TRUE(keys_until("input", "ctrl+a BackSpace h", state("h", "[[1, 1, false]]")));
  ASSERT_TRUE(x_client("xdotool type 'ello world'"));
  ASSERT_TRUE(reaches("input", state("hello world", "[[11, 11, false]]")));

  // A word back, then a selection back to the start of the line, its caret first.
  ASSERT_TRUE(keys("ctrl+Left"));
  EXPECT_TRUE(reaches("input", state("hello world", "[[6, 6, false]]")));
  ASSERT_TRUE(keys("shift+Home"));
  EXPECT_TRUE(reaches("input", state("hello world", "[[0, 6, true]]")));

  // Everything selected and copied: another client reads it from the clipboard.
  ASSERT_TRUE(keys("ctrl+a"));
  EXPECT_TRUE(reaches("input", state("hello world", "[[0, 11, false]]")));
  ASSERT_TRUE(keys("ctrl+c"));
  EXPECT_EQ(clipboard_once("hello world"), "hello world");

  // Enter submits; its flags tell Ctrl and Shift.
  const std::string submitted = R"(, "value": "hello world", "selections": [[0, 11, false]]})";
  size_t from = line_count();
  ASSERT_TRUE(keys("Return"));
  EXPECT_TRUE(printed_line(R"({"field": "input", "event": "submit", "secondary": false, "shift": false)" + submitted, from));
  ASSERT_TRUE(keys("ctrl+Return"));
  EXPECT_TRUE(printed_line(R"({"field": "input", "event": "submit", "secondary": true, "shift": false)" + submitted, from));
  ASSERT_TRUE(keys("shift+Return"));
  EXPECT_TRUE(printed_line(R"({"field": "input", "event": "submit", "secondary": false, "shift": true)" + submitted, from));

  // Tab is not the field's: the focus moves on to the text area, which keeps its text.
  from = line_count();
  ASSERT_TRUE(keys("Tab"));
  EXPECT_TRUE(printed_line(R"({"field": "input", "event": "blur")" + std::string(", ") +
                               state("hello world", "[[0, 11, false]]") + "}",
                           from));
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] { return printed_since(R"({"field": "textarea", "event": "focus")", from); }))
      << "the text area did not get the focus";
  EXPECT_EQ(state_of("input"), state("hello world", "[[0, 11, false]]"));
}

TEST_F(FieldsPage, TheTextAreaPastesALineAtEachOfTwoCaretsUndoesRedoesAndIndentsWithTab) {
  ASSERT_TRUE(start_page({"--focus", "textarea"}));
  ASSERT_TRUE(keys_until("textarea", "ctrl+a BackSpace", state("", "[[0, 0, false]]")));
  ASSERT_TRUE(x_client("xdotool type one") && keys("Return") && x_client("xdotool type two") && keys("Return") &&
              x_client("xdotool type three"));
  const std::string lines = "one\ntwo\nthree";
  ASSERT_TRUE(reaches("textarea", state(lines, "[[13, 13, false]]")));

  // A second caret on the next line; the two lines another client put on the clipboard go one to
  // each caret.
  ASSERT_TRUE(keys("ctrl+Home ctrl+shift+Down"));
  ASSERT_TRUE(reaches("textarea", state(lines, "[[0, 0, false], [4, 4, false]]")));
  ASSERT_TRUE(clipboard_holds("A\nB")) << "xclip did not take the clipboard";
  ASSERT_TRUE(keys("ctrl+v"));
  const std::string pasted = "Aone\nBtwo\nthree";
  EXPECT_TRUE(reaches("textarea", state(pasted, "[[1, 1, false], [6, 6, false]]")));

  // Undo takes the paste back in one step; redo puts it back.
  ASSERT_TRUE(keys("ctrl+z"));
  EXPECT_TRUE(reaches("textarea", state(lines, "[[0, 0, false], [4, 4, false]]")));
  ASSERT_TRUE(keys("ctrl+shift+z"));
  EXPECT_TRUE(reaches("textarea", state(pasted, "[[1, 1, false], [6, 6, false]]")));

  // Tab indents the line and keeps the focus; Shift-Tab takes the indent back.
  const size_t from = line_count();
  ASSERT_TRUE(keys("Escape ctrl+End Home Tab"));
  EXPECT_TRUE(reaches("textarea", state("Aone\nBtwo\n  three", "[[12, 12, false]]")));
  ASSERT_TRUE(keys("shift+Tab"));
  EXPECT_TRUE(reaches("textarea", state(pasted, "[[10, 10, false]]")));
  EXPECT_FALSE(printed_since(R"({"field": "textarea", "event": "blur")", from)) << "the text area lost the focus";
}

TEST_F(FieldsPage, TheCodeEditorClosesAndStepsOverBracketsSplitsBracesIndentsAndSearches) {
  kit_x11_test::TempFolder folder("fields-keys");
  ASSERT_TRUE(start_page({"--focus", "editor", "--file", folder.write("abc.txt", "abc abc abc\n")}));

  // The first word selected and searched for: the search opens with it and finds all three.
  ASSERT_TRUE(keys_until("editor", "ctrl+Home ctrl+shift+Right", state("abc abc abc\n", "[[0, 3, false]]")));
  size_t from = line_count();
  ASSERT_TRUE(keys("ctrl+f"));
  EXPECT_TRUE(printed_line(R"({"field": "editor", "search": {"open": true, "query": "abc", "matches": 3}})", from));

  // "(" brings its ")" and the caret stays between; a typed ")" steps over it.
  ASSERT_TRUE(keys("ctrl+End") && x_client("xdotool type 'int f'") && keys("parenleft"));
  EXPECT_TRUE(reaches("editor", state("abc abc abc\nint f()", "[[18, 18, false]]")));
  ASSERT_TRUE(keys("parenright"));
  EXPECT_TRUE(reaches("editor", state("abc abc abc\nint f()", "[[19, 19, false]]")));

  // "{" closes itself too; Return between the braces puts the caret on an indented line of its
  // own and the "}" on the line after.
  ASSERT_TRUE(keys("space braceleft"));
  EXPECT_TRUE(reaches("editor", state("abc abc abc\nint f() {}", "[[21, 21, false]]")));
  ASSERT_TRUE(keys("Return"));
  const std::string split = "abc abc abc\nint f() {\n  \n}";
  EXPECT_TRUE(reaches("editor", state(split, "[[24, 24, false]]")));

  // Tab indents one level (two spaces) more, Shift-Tab takes it back.
  ASSERT_TRUE(keys("Tab"));
  EXPECT_TRUE(reaches("editor", state("abc abc abc\nint f() {\n    \n}", "[[26, 26, false]]")));
  ASSERT_TRUE(keys("shift+Tab"));
  EXPECT_TRUE(reaches("editor", state(split, "[[24, 24, false]]")));

  // The open search follows the edits.
  from = line_count();
  ASSERT_TRUE(x_client("xdotool type abc"));
  EXPECT_TRUE(reaches("editor", state("abc abc abc\nint f() {\n  abc\n}", "[[27, 27, false]]")));
  EXPECT_TRUE(printed_line(R"({"field": "editor", "search": {"open": true, "query": "abc", "matches": 4}})", from));
}

TEST_F(FieldsPage, ThePasswordShowsBulletsAndTheNumberFieldTakesOnlyANumberClampedOnLeaving) {
  ASSERT_TRUE(start_page({"--focus", "password"}));
  for (const char* field : {"password", "number"}) EXPECT_TRUE(box(field)) << field << " printed no bounds";
  const std::string bullets = "\u2022\u2022\u2022";
  ASSERT_TRUE(keys_until("password", "ctrl+a BackSpace s", state("\u2022", "[[1, 1, false]]")));
  ASSERT_TRUE(x_client("xdotool type ek"));
  EXPECT_TRUE(reaches("password", state(bullets, "[[3, 3, false]]")));
  for (const std::string& line : demo.lines(0))
    EXPECT_EQ(line.find("sek"), std::string::npos) << "the secret printed: " << line;
  // The screen shows bullets, lower than the "k" of the secret would be.
  const std::optional<Box> password = box("password");
  ASSERT_TRUE(password);
  int tallest = 0;
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] {
    tallest = tallest_glyph(content_of(*password));
    return tallest > 0 && tallest < int(page::kFontSize / 2);
  })) << "the password's glyphs are " << tallest << " px high";

  // Tab goes on to the number field, which refuses letters.
  size_t from = line_count();
  ASSERT_TRUE(keys("Tab"));
  ASSERT_TRUE(kit_x11_test::within_seconds(60, [&] { return printed_since(R"({"field": "number", "event": "focus")", from); }));
  ASSERT_TRUE(x_client("xdotool type 1x2"));
  EXPECT_TRUE(reaches("number", state("12", "[[2, 2, false]]")));

  // Leaving it clamps the number to the maximum.
  from = line_count();
  ASSERT_TRUE(keys("Tab"));
  EXPECT_TRUE(printed_line(R"({"field": "number", "event": "blur", "value": "10", "selections": [[2, 2, false]]})", from));
  EXPECT_EQ(last_value("number"), "10");
}

// The token field's chips: hovering one reports it and moving off reports its un-hover; a click
// reports the click; a double click selects the token's text.
TEST_F(FieldsPage, ChipsReportHoversAndClicksAndADoubleClickSelectsTheToken) {
  ASSERT_TRUE(start_page({"--focus", "tokens"}));
  const std::optional<Box> ann = chip("@ann");
  const std::optional<Box> bob = chip("@bob");
  ASSERT_TRUE(ann && bob);
  EXPECT_GT(bob->x, ann->x + ann->width) << "the chips overlap";
  const std::optional<Box> field = box("tokens");
  ASSERT_TRUE(field);
  const Box text = content_of(*field);
  EXPECT_TRUE(ann->y >= text.y && ann->y + ann->height <= text.y + text.height)
      << "the chip at " << ann->y << "+" << ann->height << " is off its line at " << text.y << "+" << text.height;

  const int x = ann->x + ann->width / 2, y = ann->y + ann->height / 2;
  size_t from = line_count();
  ASSERT_TRUE(pointer_at(x, y));
  EXPECT_TRUE(printed_line(R"({"field": "tokens", "event": "token_hover", "token": "@ann", "hovered": true})", from));
  from = line_count();
  ASSERT_TRUE(pointer_at(text.x + text.width - 2, y));  // right of the text, off the chips
  EXPECT_TRUE(printed_line(R"({"field": "tokens", "event": "token_hover", "token": "@ann", "hovered": false})", from));

  // A click on the chip reports it.
  from = line_count();
  ASSERT_TRUE(click_at(x, y));
  EXPECT_TRUE(printed_line(R"({"field": "tokens", "event": "token_click", "token": "@ann"})", from));

  // From the caret at the end, a double click on the other chip selects its token.
  const int end = int(page::kTokensText.size());
  ASSERT_TRUE(x_client("sleep 1"));  // each click below starts no double click
  ASSERT_TRUE(selected("tokens", {{int(page::kTokens[0].start), int(page::kTokens[0].end)}}));
  ASSERT_TRUE(click_at(text.x + text.width - 2, y));
  ASSERT_TRUE(selected("tokens", {{end, end}}));
  ASSERT_TRUE(x_client("sleep 1"));
  ASSERT_TRUE(click_at(bob->x + bob->width / 2, y, 2));
  const page::TokenPlace& b = page::kTokens[1];
  EXPECT_TRUE(selected("tokens", {{int(b.start), int(b.end)}}));
}

// A drag from the editor's text to below it scrolls the editor on (the printed offsets keep
// growing) until its end, and the selection follows to the end of the text.
TEST_F(FieldsPage, ADragBelowTheEditorScrollsItAndSelectsToTheEnd) {
  ASSERT_TRUE(start_page({"--focus", "editor"}));
  const std::optional<Box> editor = box("editor");
  ASSERT_TRUE(editor);
  const Box text = content_of(*editor);
  const int x = text.x + text.width / 2;
  // The page takes the pointer once a click there selects in the editor.
  ASSERT_TRUE(kit_x11_test::within_seconds(120, [&] {
    return click_at(x, text.y + 2) &&
           kit_x11_test::within_seconds(1, [&] { return last_selections("editor").has_value(); });
  }));
  ASSERT_TRUE(x_client("sleep 1"));  // the press below starts no double click
  const size_t from = line_count();
  ASSERT_TRUE(pointer_at(x, text.y + 2, "mousedown 1 mousemove --window " + std::to_string(window_) + " " +
                                           std::to_string(x) + " " + std::to_string(editor->y + editor->height + 8)));
  const int end = int(page::kSampleProgram.size());
  std::vector<float> scrolls;
  const bool at_end = kit_x11_test::within_seconds(120, [&] {
    scrolls = scrolls_since("editor", from);
    const auto last = last_selections("editor");
    return scrolls.size() >= 3 && last && last->size() == 1 && last->front().second == end;
  });
  ASSERT_TRUE(x_client("xdotool mouseup 1"));
  ASSERT_TRUE(at_end) << scrolls.size() << " scrolls; the selection never reached the end";
  for (size_t i = 1; i < scrolls.size(); ++i) EXPECT_LT(scrolls[i], scrolls[i - 1]) << "scroll " << i;
}

// The wheel over the editor moves its text (printed offsets) and its scrollbar's thumb down.
// The ink segments of a band of the screen: runs of columns holding a pixel that is not the white
// background (beyond `tolerance`), apart where at least `gap` clean columns part them.
std::vector<std::pair<int, int>> segments(const std::vector<uint32_t>& pixels, int width, int height, int gap,
                                          int tolerance = 0x30) {
  std::vector<std::pair<int, int>> out;
  int clean = gap;
  for (int x = 0; x < width; ++x) {
    bool inked = false;
    for (int y = 0; y < height && !inked; ++y)
      inked = !kit_x11_test::near(pixels[size_t(y) * size_t(width) + size_t(x)], 0xffffff, tolerance);
    if (!inked) {
      ++clean;
      continue;
    }
    if (clean >= gap || out.empty()) out.emplace_back(x, x);
    else out.back().second = x;
    clean = 0;
  }
  return out;
}

TEST_F(FieldsPage, TheCodeEditorsLanguageServicesColourCompleteSuggestAndFollowDefinitions) {
  kit_x11_test::TempFolder folder("fields-lsp");
  ASSERT_TRUE(start_page({"--focus", "editor", "--language-services", "--file", folder.write("lsp.txt", "alpha beta\n")}));
  ASSERT_TRUE(keys_until("editor", "ctrl+End", state("alpha beta\n", "[[11, 11, false]]")));
  const std::optional<Box> editor_box = box("editor");
  ASSERT_TRUE(editor_box);
  const Box content = content_of(*editor_box);
  const auto row_pixels = [&](int row) {
    return x11.pixels(content.x, content.y + int(page::kLineHeight) * row, content.width, int(page::kLineHeight));
  };

  // A colour literal: after a pause its box fills red, and its glyphs take the contrasting ink
  // (black: red's lightness is one half).
  ASSERT_TRUE(x_client("xdotool type '#ff0000'"));
  ASSERT_TRUE(reaches("editor", state("alpha beta\n#ff0000", "[[18, 18, false]]")));
  int red = 0, dark_inside = 0;
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] {
    const std::vector<uint32_t> pixels = row_pixels(1);
    if (pixels.size() != size_t(content.width) * size_t(page::kLineHeight)) return false;
    int first = -1, last = -1;
    red = 0;
    for (int y = 0; y < int(page::kLineHeight); ++y)
      for (int x = 0; x < content.width; ++x)
        if (kit_x11_test::near(pixels[size_t(y) * size_t(content.width) + size_t(x)], 0xff0000, 0x30)) {
          ++red;
          first = first < 0 ? x : std::min(first, x);
          last = std::max(last, x);
        }
    dark_inside = 0;
    for (int y = 0; y < int(page::kLineHeight) && first >= 0; ++y)
      for (int x = first; x <= last; ++x) dark_inside += dark(pixels[size_t(y) * size_t(content.width) + size_t(x)]);
    return red > 7 * 8 * 8 && dark_inside > 20;
  })) << red << " red pixels, " << dark_inside << " dark ones over them";

  // A word and "." list the editor's words; Down and Return go to the menu, which Return closes.
  size_t from = line_count();
  ASSERT_TRUE(keys("Return") && x_client("xdotool type 'alpha.'"));
  ASSERT_TRUE(reaches("editor", state("alpha beta\n#ff0000\nalpha.", "[[25, 25, false]]")));
  EXPECT_TRUE(printed_line(R"({"menu": "completions", "items": ["alpha", "beta", "ff0000"]})", from));
  from = line_count();
  ASSERT_TRUE(keys("Down"));
  EXPECT_TRUE(printed_line(R"({"menu_key": "input::MoveDown", "taken": true})", from));
  ASSERT_TRUE(keys("Return"));
  EXPECT_TRUE(printed_line(R"({"menu_key": "input::Enter", "taken": true})", from));
  // Closed: the next Return is the editor's again.
  ASSERT_TRUE(keys("Return"));
  EXPECT_TRUE(reaches("editor", state("alpha beta\n#ff0000\nalpha.\n", "[[26, 26, false]]")));

  // "be", a pause, and the rest of "beta" shows after the caret; Tab puts it in.
  ASSERT_TRUE(x_client("xdotool type be"));
  ASSERT_TRUE(reaches("editor", state("alpha beta\n#ff0000\nalpha.\nbe", "[[28, 28, false]]")));
  // The first row measures the characters: "alpha" starts where the text does and "beta" six
  // characters on. "be" and the caret end about two characters in, the suggested "ta" four.
  const std::vector<std::pair<int, int>> words = segments(row_pixels(0), content.width, int(page::kLineHeight), 5);
  ASSERT_GE(words.size(), 2u);
  const int text_start = words[words.size() - 2].first;
  const float advance = float(words.back().first - text_start) / 6;
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] {
    // The suggestion is muted: faint ink counts.
    const std::vector<std::pair<int, int>> ink = segments(row_pixels(3), content.width, int(page::kLineHeight), 4, 8);
    return !ink.empty() && float(ink.back().second) > float(text_start) + 3.2f * advance;
  })) << "no suggestion after the caret";
  ASSERT_TRUE(keys("Tab"));
  EXPECT_TRUE(reaches("editor", state("alpha beta\n#ff0000\nalpha.\nbeta", "[[30, 30, false]]")));

  // Ctrl over "beta" of the first line: underlined, with the pointing hand; Ctrl-click selects
  // its first occurrence (the word itself).
  const std::vector<std::pair<int, int>> first_row = segments(row_pixels(0), content.width, int(page::kLineHeight), 5);
  ASSERT_GE(first_row.size(), 2u);
  const std::pair<int, int> beta = first_row.back();
  const int bx = content.x + (beta.first + beta.second) / 2, by = content.y + int(page::kLineHeight) / 2;
  ASSERT_TRUE(pointer_at(bx + 40, by + 3 * int(page::kLineHeight)));
  const zoda_linux_test::CursorImage plain = zoda_linux_test::cursor_image(x11.peer);
  ASSERT_TRUE(pointer_at(bx, by, "keydown ctrl mousemove_relative 1 0"));
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] {
    return !(zoda_linux_test::cursor_image(x11.peer) == plain);
  })) << "the pointer did not change over the link";
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] {
    const std::vector<uint32_t> pixels = row_pixels(0);
    for (int y = int(page::kLineHeight) / 2; y < int(page::kLineHeight); ++y) {
      int run = 0;
      for (int x = beta.first; x <= beta.second; ++x)
        run += !kit_x11_test::near(pixels[size_t(y) * size_t(content.width) + size_t(x)], 0xffffff, 0x30);
      if (run >= beta.second - beta.first) return true;
    }
    return false;
  })) << "no underline below the word";
  ASSERT_TRUE(x_client("xdotool click 1 keyup ctrl"));
  EXPECT_TRUE(selected("editor", {{6, 10}}));

  // Ctrl-. on the selection lists its code action.
  from = line_count();
  ASSERT_TRUE(keys("ctrl+period"));
  EXPECT_TRUE(printed_line(R"({"menu": "code_actions", "items": ["Uppercase"]})", from));
}

TEST_F(FieldsPage, TheWheelMovesTheEditorsTextAndItsScrollbarThumb) {
  ASSERT_TRUE(start_page({"--focus", "editor"}));
  const std::optional<Box> editor = box("editor");
  ASSERT_TRUE(editor);
  const Box text = content_of(*editor);
  const int x = text.x + text.width / 2, y = text.y + text.height / 2;
  // The first wheel step that the page takes prints a scroll.
  std::vector<float> scrolls;
  ASSERT_TRUE(kit_x11_test::within_seconds(120, [&] {
    return pointer_at(x, y, "click 5") &&
           kit_x11_test::within_seconds(1, [&] { return !(scrolls = scrolls_since("editor", 0)).empty(); });
  }));
  EXPECT_LT(scrolls.back(), 0.0f);
  std::optional<int> first;
  ASSERT_TRUE(kit_x11_test::within_seconds(60, [&] { return (first = thumb_top(text)).has_value(); }))
      << "no scrollbar thumb after the wheel";

  const size_t from = line_count();
  ASSERT_TRUE(pointer_at(x, y, "click --repeat 3 --delay 50 5"));
  ASSERT_TRUE(kit_x11_test::within_seconds(60, [&] {
    const std::vector<float> later = scrolls_since("editor", from);
    return !later.empty() && later.back() <= scrolls.back() - 3 * page::kLineHeight;
  })) << "three more wheel steps did not scroll three rows on";
  std::optional<int> second;
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] { return (second = thumb_top(text)).value_or(-1) > *first; }))
      << "the thumb stayed at " << *first;
}

TEST(FieldsPageOptions, BadOptionsAndUnreadableFilesAreRefusedBeforeAWindowOpens) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"--page", "fields", "--focus", "nowhere"}, "zoda-demo: --focus wants input, textarea, editor, password, number or tokens"},
      {{"--page", "keys", "--focus", "editor"}, "zoda-demo: --focus is for the fields page"},
      {{"--page", "keys", "--file", "x.cpp"}, "zoda-demo: --file is for the fields, rich-text and selection pages"},
      {{"--page", "fields", "--file", "/nonexistent/x.cpp"}, "zoda-demo: /nonexistent/x.cpp: No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(kit_x11_test::refused_options(c.args), c.first_line);
}

}  // namespace
}  // namespace kit_text_x11_test
