// A clone's text rewriting on any text and any names: the same as the patterns replaced one
// after another by a plain scan, byte by byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/mods/clone.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Checks clone_rewrite against a slow reference on the same text and names. The entry point cuts
// two short names and a text out of the input, rewrite_fuzz_naive lists the patterns, and this
// function applies one of them from left to right. It steps past each match, so inserted text is
// not scanned again for the same pattern. from must not be empty, or the scan would never advance;
// the patterns all hold fixed characters, even for an empty name.
std::string rewrite_fuzz_replace(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool match = i + from.size() <= text.size();
    for (size_t k = 0; match && k < from.size(); ++k) match = text[i + k] == from[k];
    if (match) {
      out.append(to);
      i += from.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string rewrite_fuzz_naive(std::string text, const std::string& f, const std::string& t) {
  std::vector<std::pair<std::string, std::string>> patterns = {
      {"mods/" + f + "/", "mods/" + t + "/"}, {"\"mods/" + f + "\"", "\"mods/" + t + "\""}, {"'mods/" + f + "'", "'mods/" + t + "'"}};
  for (const char* key : {"mod", "\"mod\"", "'mod'"})
    for (const char* form : {":\"", ":'", ": \"", ": '"}) {
      const std::string head = std::string(key) + form;
      // The closing quote is the one the form ends with, so a to b turns mod:"a" into mod:"b" but
      // leaves mod:"ab" alone.
      const char quote = std::string_view(form).back();
      patterns.push_back({head + f + quote, head + t + quote});
    }
  // Order matters: each pattern sees the text the earlier ones produced.
  for (const auto& [from, to] : patterns) text = rewrite_fuzz_replace(text, from, to);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Names are at most 15 bytes and clamped to what is left. With 10 bytes of input and length
  // bytes 5 and 9, from takes 5, to takes the remaining 3, and the text is empty.
  const size_t from_size = std::min<size_t>(data[0] % 16, size - 2);
  const size_t to_size = std::min<size_t>(data[1] % 16, size - 2 - from_size);
  const std::string from(input.substr(2, from_size));
  const std::string to(input.substr(2 + from_size, to_size));
  const std::string text(input.substr(2 + from_size + to_size));
  fuzz::check(mirvo_app::mods::clone_rewrite(text, from, to) == rewrite_fuzz_naive(text, from, to));
  return 0;
}
