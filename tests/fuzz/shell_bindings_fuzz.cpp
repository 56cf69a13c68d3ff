// Bytes read as a list of key bindings (entries split at line breaks, fields at tabs: keystroke,
// action, context; "-" leaves a field out): the list is accepted whole or refused at its first
// bad entry, whose refusal names its index; every entry before it passes alone and it fails
// alone, so nothing of a refused list would be installed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/window_api.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using rizi_vivuz::engine::quickjs::window_api::BindingInput;
using rizi_vivuz::engine::quickjs::window_api::validate_bindings;

std::vector<BindingInput> entries_of(std::string_view text) {
  std::vector<BindingInput> out;
  while (!text.empty() && out.size() < 64) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    BindingInput entry;
    std::optional<std::string>* fields[] = {&entry.keystroke, &entry.action, &entry.context};
    for (std::optional<std::string>* field : fields) {
      size_t tab = line.find('\t');
      std::string_view value = line.substr(0, tab);
      line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
      if (value != "-") *field = std::string(value);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<BindingInput> entries = entries_of(std::string_view(reinterpret_cast<const char*>(data), size));
  auto validated = validate_bindings(entries);
  if (validated) {
    fuzz::check(validated->size() == entries.size());
    for (size_t i = 0; i < entries.size(); ++i) fuzz::check((*validated)[i].action == *entries[i].action);
    return 0;
  }
  const std::string& refusal = validated.error();
  fuzz::check(refusal.starts_with("binding "));
  const size_t index = std::stoul(refusal.substr(8));
  fuzz::check(index < entries.size());
  fuzz::check(validate_bindings(std::vector<BindingInput>(entries.begin(), entries.begin() + index)).has_value());
  auto alone = validate_bindings({entries[index]});
  fuzz::check(!alone && alone.error().starts_with("binding 0 "));
  return 0;
}
