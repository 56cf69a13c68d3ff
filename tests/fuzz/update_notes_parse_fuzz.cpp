// Any changelog: parsing never fails, every picture kept is an https address on an item, and the
// notes' JSON form reads back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/update_notes/notes.h"
#include "support/json.h"
#include "support/text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace notes = mirvo_app::update_notes;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<notes::Note> parsed = notes::parse(text);
  fuzz::check(parsed.size() <= size / 8);  // a note needs its "## [" header and "] - " at least
  for (const notes::Note& note : parsed) {
    for (const notes::Item& item : note.items)
      for (const notes::Media& picture : item.media) fuzz::check(picture.path.starts_with("https://") && !picture.width);
    if (support::text::is_utf8(text))
      fuzz::check(support::json::parse(support::json::to_string(notes::to_json(note))).has_value());
  }
  return 0;
}
