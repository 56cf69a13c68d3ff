// The key file's reader, the key-context predicate parser and the keystroke parser on arbitrary
// text, and the text as a section name: never a crash, a hang or an exhausted stack, however deep
// the parentheses and negations. A predicate that parses compares equal to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/keys/keys.h"
#include "support/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace keys = mirvo_app::keys;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)keys::read_bindings(text);
  if (auto predicate = keys::Predicate::parse(text); predicate && !(**predicate == **predicate)) {
    std::fputs("a predicate differs from itself\n", stderr);
    std::abort();
  }
  (void)keys::KeyBinding::load(text, keys::NoAction{}, nullptr);
  // The text as a section name and as a keystroke of a file.
  const std::string name = support::json::to_string(support::json::Value(std::string(text)));
  (void)keys::read_bindings("{\"layout:" + name.substr(1, name.size() - 2) + "\": {\"cmd-a\": \"tab.new\"}}");
  (void)keys::read_bindings("{\"global\": {" + name + ": \"tab.new\"}}");
  return 0;
}
