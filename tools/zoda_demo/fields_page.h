// The "fields" page: the kit's text fields on a white window of kWidth x kHeight, each in a box
// with a 1 px grey border and kPadding of padding:
//   - "input": a single-line field with a placeholder, DejaVu Sans;
//   - "textarea": a text area of kTextareaRows rows with soft wrap, DejaVu Sans;
//   - "editor": a code editor of kEditorRows rows with line numbers, folding and indent guides,
//     DejaVu Sans Mono, its text highlighted by the demo's highlighter (keywords, strings and
//     comments; brace pairs fold), or with `language` by the shell's grammar highlighter in its
//     built-in palette. It holds a small program, or the file given with --file;
//   - in a row below it, "password": a masked single-line field (bullets), kPasswordWidth wide,
//     and "number": a single-line field with the number mask from kNumberMin to kNumberMax,
//     kNumberWidth wide, and "tokens": a single-line field filling the rest of the row whose text
//     kTokensText holds two inline tokens shown as chips, "@ann" and "@bob".
// Every field's text is kFontSize px on rows of kLineHeight. The field named by `focus` has the
// focus at start; Tab and Shift-Tab move the focus from field to field where the field does not
// take them itself (the text area and the code editor indent with them). With `print_events` the
// page prints one line of JSON for each event of a field,
//   {"field": "input", "event": "change", "value": "abc", "selections": [[3, 3, false]]}
// (the events "change", "submit", "focus", "blur" and "paste_other"; selections in text order as
// [start, end, reversed], offsets in UTF-16 units; a submit also carries its "secondary" and
// "shift" flags; the password's value shows one bullet per character, as on the screen), the same
// with the event "selection" after a frame in which a field's selections changed, a field's search
// after a frame in which it changed,
//   {"field": "editor", "search": {"open": true, "query": "abc", "matches": 3}}
// and after the first frame and every resize the box of each field in window pixels:
//   {"field": "editor", "bounds": [16, 168, 608, 254]}
// The token field's chips print their bounds the same way after the frame that first placed them
// or moved them, and its token clicks and hovers print as they come ("hovered" on hovers only):
//   {"field": "tokens", "chip": "@ann", "bounds": [380, 406, 40, 20]}
//   {"field": "tokens", "event": "token_hover", "token": "@ann", "hovered": true}
//   {"field": "tokens", "event": "token_click", "token": "@ann"}
// A multi-line field prints its scroll offset after each frame that moved it; the offset is 0 or
// less, growing in size as the text moves up or left:
//   {"field": "textarea", "scroll": [0, -40]}
// With `language_services` the code editor has the demo's language services (fields_language_
// services.h); a completion or code-action menu prints its items as it opens or changes,
//   {"menu": "completions", "items": ["greet", "greeter"]}
// and the menus' keys print as their handler is offered them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/geometry.h"

namespace zoda_demo::fields_page {

inline constexpr float kWidth = 640;
inline constexpr float kMargin = 16, kGap = 12;
inline constexpr float kBorder = 1, kPadding = 6;
inline constexpr float kFontSize = 16, kLineHeight = 20;
inline constexpr uint32_t kTextareaRows = 4, kEditorRows = 12;
inline constexpr uint32_t kBorderColour = 0xb0b0b0;
inline constexpr float kPasswordWidth = 200, kNumberWidth = 120;
inline constexpr double kNumberMin = 0, kNumberMax = 10;
// Room for the fields: margins, gaps and two rows of single-line boxes (a line, the padding and
// the border) around the text area and the code editor.
inline constexpr float kHeight = 2 * kMargin + 3 * kGap + 2 * (kLineHeight + 2 * (kBorder + kPadding)) +
                                 (kLineHeight * kTextareaRows + 2 * (kBorder + kPadding)) +
                                 (kLineHeight * kEditorRows + 2 * (kBorder + kPadding));

inline constexpr std::string_view kFieldNames[] = {"input", "textarea", "editor", "password", "number", "tokens"};

// The token field's text and its two tokens' byte ranges in it.
inline constexpr std::string_view kTokensText = "hi @ann and @bob";
struct TokenPlace {
  std::string_view id, label;
  size_t start = 0, end = 0;
};
inline constexpr TokenPlace kTokens[] = {{"user-ann", "@ann", 3, 7}, {"user-bob", "@bob", 12, 16}};

constexpr bool is_field(std::string_view name) {
  for (std::string_view field : kFieldNames)
    if (field == name) return true;
  return false;
}

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  std::string focus = "input";             // one of kFieldNames
  std::optional<std::string> editor_text;  // the code editor's text (--file); else the sample
  bool language_services = false;          // the code editor's demo services (--language-services)
  // The code editor's language when the shell's grammar highlighter colours it (--language);
  // without one the page's own small highlighter does.
  std::optional<std::string> language;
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
