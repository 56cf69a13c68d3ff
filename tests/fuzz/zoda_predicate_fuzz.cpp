// Context-predicate text on any input: parsing and evaluating never crash or run away; a parsed
// predicate equals its clone and covers itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zoda/keymap/context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto parsed = zoda::KeyBindingContextPredicate::parse(input);
  if (!parsed) {
    if (parsed.error().empty()) std::abort();
    return 0;
  }
  zoda::KeyBindingContextPredicate copy = parsed->clone();
  if (!(copy == *parsed) || !parsed->is_superset(copy)) std::abort();
  static const std::vector<zoda::KeyContext> stack = [] {
    std::vector<zoda::KeyContext> contexts;
    for (const char* text : {"os=linux Workspace", "Pane a b=c", "Editor mode=full", "Terminal", "Input multiline"})
      contexts.push_back(zoda::KeyContext::try_from(text));
    return contexts;
  }();
  for (size_t depth = 0; depth <= stack.size(); ++depth) (void)parsed->eval(std::span(stack).first(depth));
  return 0;
}
