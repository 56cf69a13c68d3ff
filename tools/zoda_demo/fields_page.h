// The "fields" page: the kit's three text fields, one above the other, on a white window of
// kWidth x kHeight, each in a box with a 1 px grey border and kPadding of padding:
//   - "input": a single-line field with a placeholder, DejaVu Sans;
//   - "textarea": a text area of kTextareaRows rows with soft wrap, DejaVu Sans;
//   - "editor": a code editor of kEditorRows rows with line numbers, folding and indent guides,
//     DejaVu Sans Mono, its text highlighted by the demo's highlighter (keywords, strings and
//     comments; brace pairs fold). It holds a small program, or the file given with --file.
// Every field's text is kFontSize px on rows of kLineHeight. The field named by `focus` has the
// focus at start. With `print_events` the page prints one line of JSON for each event of a field,
//   {"field": "input", "event": "change", "value": "abc", "selections": [[3, 3, false]]}
// (the events "change", "submit", "focus", "blur" and "paste_other"; selections in text order as
// [start, end, reversed], offsets in UTF-16 units), the same with the event "selection" after a
// frame in which a field's selections changed, and after the first frame and every resize the
// box of each field in window pixels:
//   {"field": "editor", "bounds": [16, 168, 608, 254]}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/geometry.h"

namespace zoda_demo::fields_page {

inline constexpr float kWidth = 640, kHeight = 440;
inline constexpr float kMargin = 16, kGap = 12;
inline constexpr float kBorder = 1, kPadding = 6;
inline constexpr float kFontSize = 16, kLineHeight = 20;
inline constexpr uint32_t kTextareaRows = 4, kEditorRows = 12;
inline constexpr uint32_t kBorderColour = 0xb0b0b0;

inline constexpr std::string_view kFieldNames[] = {"input", "textarea", "editor"};

constexpr bool is_field(std::string_view name) {
  for (std::string_view field : kFieldNames)
    if (field == name) return true;
  return false;
}

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  std::string focus = "input";              // one of kFieldNames
  std::optional<std::string> editor_text;  // the code editor's text (--file); else the sample
};

// The code editor's text when no file is given.
inline constexpr std::string_view kSampleProgram = R"(// A small program for the code editor.
#include <cstdio>
#include <string>

namespace demo {

/* Greets each name it is given,
   one line at a time. */
struct Greeter {
  std::string greeting = "Hello";

  void greet(const char* name) const {
    if (name == nullptr) {
      std::printf("%s, nobody!\n", greeting.c_str());
      return;
    }
    std::printf("%s, %s!\n", greeting.c_str(), name);
  }
};

}  // namespace demo

int main(int argc, char** argv) {
  demo::Greeter greeter;
  for (int i = 1; i < argc; ++i) {
    greeter.greet(argv[i]);
  }
  return 0;
}
)";

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::fields_page
