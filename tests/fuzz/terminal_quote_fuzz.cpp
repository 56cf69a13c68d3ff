// Shell quoting of paths, read back by a small POSIX parser: the words are the paths (as UTF-8,
// with invalid bytes replaced), in order, and the text ends with one space.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/terminal/paste.h"
#include "support/text.h"

namespace {

// Words of a shell line: blanks separate, single quotes take everything literally up to the
// next one, a backslash outside quotes takes the next character literally.
std::vector<std::string> quote_fuzz_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '\'') {
      in_word = true;
      size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) std::abort();  // an unterminated quote
      word.append(line, i + 1, close - i - 1);
      i = close;
    } else if (c == '\\') {
      if (i + 1 >= line.size()) std::abort();
      in_word = true;
      word.push_back(line[++i]);
    } else {
      if (std::string_view("\"$`!*?[]{}()<>|&;#\t\n").find(c) != std::string_view::npos) std::abort();
      in_word = true;
      word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> paths;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      paths.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(char(data[i]));
    }
  }
  paths.push_back(std::move(current));
  const std::string line = mirvo_app::terminal::quote_paths(paths);
  if (!line.ends_with(' ')) std::abort();
  std::vector<std::string> words = quote_fuzz_words(line);
  if (words.size() != paths.size()) {
    std::fputs("quoted paths read back as another number of words\n", stderr);
    std::abort();
  }
  for (size_t i = 0; i < paths.size(); ++i)
    if (words[i] != support::text::from_utf8_lossy(paths[i])) {
      std::fputs("a quoted path reads back differently\n", stderr);
      std::abort();
    }
  return 0;
}
