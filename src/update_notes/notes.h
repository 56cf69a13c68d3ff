// Release notes: one version's items as its changelog writes them, the changelog's grammar, and
// the JSON form scripts and the what's-new screen read.
//
// Changelog grammar, line by line (each trimmed): "## [<version>] - <date>" starts a note (a
// header without "] - " starts none); before the first note everything else is ignored; a
// "<!-- spotlight <words> -->" line marks the note a spotlight when its words are none or include
// "linux"; "### Fixed" puts the items below it among the fixes, any other "### " heading ends
// that; "![alt](https://...)" adds a picture to the note's last item; "- **Headline** detail"
// or "- detail" is an item; every other line is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace mirvo_app::update_notes {

// A picture: as parsed, its https address with sizes 0; as handed out, its stored file relative to
// the home folder with its pixel size.
struct Media {
  std::string path;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const Media&, const Media&) = default;
};

struct Item {
  std::string headline;  // the bold lead; empty when there is none
  std::string detail;
  bool fixed = false;  // under "### Fixed"
  std::vector<Media> media;
  friend bool operator==(const Item&, const Item&) = default;
};

struct Note {
  std::string version;  // as the header writes it
  std::string date;     // not interpreted
  std::vector<Item> items;
  bool spotlight = false;  // highlighted once after an update on this platform
  friend bool operator==(const Note&, const Note&) = default;
};

std::vector<Note> parse(std::string_view changelog);

// {"version","date","items":[{"headline","detail","fixed","media":[{"path","width","height"}]}],
// "spotlight"}, keys in that order.
// With `stored`, each picture is the one it gives (none: left out).
using PictureMap = std::function<std::optional<Media>(const Media&)>;
support::json::Value to_json(const Note& note, const PictureMap& stored = {});
std::vector<support::json::Value> to_json(const std::vector<Note>& notes);

// The application's own history, newest first, in the grammar above.
std::string_view stored_changelog();

}  // namespace mirvo_app::update_notes
