// The rich text page: a file imported as a document. With --dump the document is printed as one
// JSON object and the program ends; nothing is drawn.
#pragma once

#include <string>

namespace rich_text_page {

struct Options {
  std::string file;
  bool html = false;  // the file is HTML, not Markdown
};

// Prints {"blocks": [...]} on stdout: 0; a file that does not read or is not UTF-8: 2.
int dump(const Options& options);

}  // namespace rich_text_page
