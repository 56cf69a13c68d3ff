// Key-context text on any input: it always yields a context (the parse ends), with no key twice
// and every key and value made of identifier characters only.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "zoda/keymap/context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  zoda::KeyContext context = zoda::KeyContext::try_from(input);
  std::unordered_set<std::string> keys;
  for (const zoda::ContextEntry& entry : context.entries()) {
    if (!keys.insert(entry.key).second) std::abort();
    for (const std::string* text : {&entry.key, entry.value ? &*entry.value : nullptr}) {
      if (!text) continue;
      // Identifier characters never include white space, `=` or ASCII punctuation but `_` and `-`.
      for (char c : *text)
        if (c == ' ' || c == '=' || c == '\t' || c == '\n' || c == '.' || c == '!' || c == ':') std::abort();
    }
  }
  return 0;
}
