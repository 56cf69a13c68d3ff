/*
 * Turns changelog text into notes in one pass and notes into JSON values. parse keeps two pieces
 * of state between lines, the last note begun and whether "### Fixed" is in force, so the order of
 * lines decides where an item or picture lands. The notes come out in the order of the text, with
 * picture addresses and sizes of 0; to_json can swap these for stored files through the function
 * it is given.
 */
#include "src/update_notes/notes.h"

#include <span>

#include "src/update_notes/shipped.h"
#include "support/text.h"

namespace mirvo_app::update_notes {

namespace {

namespace json = support::json;

// Whether a spotlight comment's words name this platform (no words name every platform).
bool spotlight_here(std::string_view words) {
  // Words are compared whole and in lower case: "macos linux" matches, "linux-arm" and "Linux" do
  // not.
  words = support::text::trim(words);
  if (words.empty()) return true;
  while (!words.empty()) {
    const size_t end = words.find_first_of(" \t\r\n\f\v");
    if (words.substr(0, end) == "linux") return true;
    if (end == std::string_view::npos) break;
    // The rest begins with the separator just found. Trimming it off is what moves the loop on to
    // the next word.
    words = support::text::trim(words.substr(end));
  }
  return false;
}

// "**Faster** start" gives the headline "Faster" and the detail "start". Without a closing "**"
// the whole text, asterisks included, becomes the detail and the headline stays empty.
Item read_item(std::string_view text, bool fixed) {
  Item item;
  item.fixed = fixed;
  if (text.size() >= 2 && text.starts_with("**")) {
    const std::string_view after = text.substr(2);
    if (const size_t close = after.find("**"); close != std::string_view::npos) {
      item.headline = std::string(after.substr(0, close));
      item.detail = std::string(support::text::trim(after.substr(close + 2)));
      return item;
    }
  }
  item.detail = std::string(text);
  return item;
}

// The address of a picture line, or nothing.
std::string_view picture_address(std::string_view line) {
  // Relies on the caller having seen "![" at the start of the line; substr would throw on a line
  // shorter than two characters.
  const std::string_view rest = line.substr(2);
  const size_t open = rest.find("](");
  if (open == std::string_view::npos) return {};
  std::string_view address = rest.substr(open + 2);
  if (!address.ends_with(')')) return {};
  address.remove_suffix(1);
  return address;
}

}  // namespace

std::vector<Note> parse(std::string_view changelog) {
  std::vector<Note> notes;
  bool fixes = false;
  while (!changelog.empty()) {
    const size_t end = changelog.find('\n');
    const std::string_view line = support::text::trim(changelog.substr(0, end));
    // A last line without a newline leaves an empty view, which ends the loop after that line is
    // handled.
    changelog = end == std::string_view::npos ? std::string_view() : changelog.substr(end + 1);
    if (line.starts_with("## [")) {
      const std::string_view header = line.substr(4);
      const size_t split = header.find("] - ");
      if (split == std::string_view::npos) continue;
      // "## [1.4.0] - May" leaves "1.4.0] - May" as header with split at 5, so the version is
      // "1.4.0" and the date starts at 9.
      notes.push_back(Note{std::string(header.substr(0, split)), std::string(header.substr(split + 4)), {}, false});
      // A "### Fixed" of the note above must not reach into this one.
      fixes = false;
      continue;
    }
    if (notes.empty()) continue;
    Note& note = notes.back();
    // The opening takes 15 characters and the closing 3. At exactly 18 the words are empty, which
    // marks the note on every platform; the size check also keeps the subtraction from wrapping.
    if (line.size() >= 18 && line.starts_with("<!-- spotlight ") && line.ends_with("-->")) {
      if (spotlight_here(line.substr(15, line.size() - 18))) note.spotlight = true;
    } else if (line.starts_with("### ")) {
      fixes = line == "### Fixed";
    } else if (line.starts_with("![")) {
      const std::string_view address = picture_address(line);
      if (address.starts_with("https://") && !note.items.empty())
        note.items.back().media.push_back(Media{std::string(address), 0, 0});
    } else if (line.starts_with("- ")) {
      note.items.push_back(read_item(line.substr(2), fixes));
    }
  }
  return notes;
}

namespace {

// Members are made in place, each object in one allocation: the update status carries these every
// 400 ms.
json::Value picture_json(Media picture) {
  json::Value::Object members;
  members.reserve(3);
  members.emplace_back("path", std::move(picture.path));
  members.emplace_back("width", picture.width);
  members.emplace_back("height", picture.height);
  return json::Value(std::move(members));
}

}  // namespace

json::Value to_json(const Note& note, const PictureMap& stored) {
  json::Value::Array items;
  items.reserve(note.items.size());
  for (const Item& item : note.items) {
    json::Value::Array media;
    media.reserve(item.media.size());
    for (const Media& picture : item.media) {
      // An empty `stored` passes pictures on as the note has them; a given one may answer none,
      // and the picture is then left out of the array.
      if (!stored) media.push_back(picture_json(picture));
      else if (std::optional<Media> found = stored(picture)) media.push_back(picture_json(std::move(*found)));
    }
    json::Value::Object members;
    members.reserve(4);
    members.emplace_back("headline", item.headline);
    members.emplace_back("detail", item.detail);
    members.emplace_back("fixed", item.fixed);
    members.emplace_back("media", std::move(media));
    items.emplace_back(std::move(members));
  }
  json::Value::Object members;
  members.reserve(4);
  members.emplace_back("version", note.version);
  members.emplace_back("date", note.date);
  members.emplace_back("items", std::move(items));
  members.emplace_back("spotlight", note.spotlight);
  return json::Value(std::move(members));
}

std::vector<json::Value> to_json(const std::vector<Note>& notes) {
  std::vector<json::Value> out;
  out.reserve(notes.size());
  for (const Note& note : notes) out.push_back(to_json(note));
  return out;
}

std::string_view stored_changelog() {
  const std::span<const ShippedFile> files = shipped_changelog();
  // Only the first shipped file counts. With none, the empty text makes parse return no notes.
  return files.empty() ? std::string_view() : files.front().bytes;
}

}  // namespace mirvo_app::update_notes
