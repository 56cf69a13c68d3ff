// The "clipboard" page: a white 480 x 60 window that shows the clipboard's text.
//   --clipboard-write TEXT  owns the clipboard with TEXT until --hold-ms ends (another client can
//                           read it meanwhile);
//   --clipboard-read        prints what the clipboard holds as one JSON line, for example
//     {"entries":[{"type":"paths","paths":["/tmp/a"]},{"type":"string","text":"/tmp/a"}]}
//     {"entries":[{"type":"image","format":"png","bytes":1234}]}
//   and ends after --hold-ms.
#pragma once

#include <optional>
#include <string>

#include "zoda/base/geometry.h"

namespace zoda_demo::clipboard_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  std::optional<std::string> write;
  bool read = false;
};

// Opens the page's window on $DISPLAY and runs until the run limit (app_window.h) ends it.
int run(const Options& options);

}  // namespace zoda_demo::clipboard_page
