// The rich-text page in a window (or off screen): a Markdown or HTML file shown by a text view, at once or
// streamed in chunks, optionally scrollable or clamped to a number of lines. With a shot path the
// window is written as a PNG once the view shows the whole text, and the program ends; with
// `print_events` each link click prints {"link": URL, "button": B} in place of opening it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "zoda/base/geometry.h"

namespace zoda_demo::rich_text_window {

struct Options {
  std::string text;  // the file's contents
  bool html = false;
  bool scrollable = false;
  std::optional<size_t> max_lines;
  bool copy_as_markdown = false;
  std::optional<size_t> stream_chunk;  // bytes handed over at a time
  size_t stream_ms = 0;                // between chunks
  bool print_events = false;
  std::string shot;
  std::optional<zoda::Point<zoda::Pixels>> position;
  std::optional<zoda::Size<zoda::Pixels>> size;
};

// Runs the page on $DISPLAY; answers the exit status.
int run(const Options& options);
// Draws the page off screen on the virtual clock (a stream's pauses pass as the clock moves), until
// the view shows the whole text; writes the shot when one is asked for. Answers the exit status.
int run_headless(const Options& options);

// The name of a mouse button as a link click prints it.
const char* button_name(int button);

}  // namespace zoda_demo::rich_text_window
