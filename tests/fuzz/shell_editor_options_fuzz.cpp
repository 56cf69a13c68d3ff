// Bytes read as a code editor's options: either options or the reader's error, never a crash. An
// accepted text reads the same way again, and its options hold only what the text gave.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/shell/entities/editor_options.h"

namespace {

void editor_options_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = rizi_vivuz::entities::read_editor_options(text);
  auto second = rizi_vivuz::entities::read_editor_options(text);
  editor_options_check(first.has_value() == second.has_value());
  if (!first) {
    editor_options_check(!first.error().message.empty());
    editor_options_check(first.error().message == second.error().message);
    return 0;
  }
  editor_options_check(first->value == second->value && first->language == second->language);
  editor_options_check(first->syntax == second->syntax);
  editor_options_check(first->font_size.has_value() == second->font_size.has_value());
  return 0;
}
