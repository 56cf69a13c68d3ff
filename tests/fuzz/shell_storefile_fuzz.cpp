// Bytes read as a store file: either a store within every limit, whose file text accounts for
// its size exactly and reads back as the same entries, or an error text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/shell/storage/storage.h"

namespace {

namespace storage = rizi_vivuz::storage;

void storefile_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = storage::parse_store(bytes, "store.json");
  if (!entries) {
    storefile_fuzz_check(!entries.error().empty());
    return 0;
  }
  storefile_fuzz_check(entries->size() <= storage::key_limit);
  for (const storage::Entry& e : *entries) storefile_fuzz_check(e.compact_size <= storage::value_limit);
  std::string text = storage::file_text(*entries);
  storefile_fuzz_check(text.size() == entries->file_size() && text.size() <= storage::store_limit);
  auto again = storage::parse_store(text, "store.json");
  storefile_fuzz_check(again.has_value() && again->size() == entries->size());
  for (size_t i = 0; i < entries->size(); ++i)
    storefile_fuzz_check(again->at(i).key == entries->at(i).key && again->at(i).value == entries->at(i).value);
  return 0;
}
