// Any windows.json text through reading, remembering, keeping and forgetting. Never a crash; a
// write leaves an object that reads back, keeps the members it did not touch, and never loses
// what the file held before: an unusable file is found again beside it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "src/persist/persist.h"
#include "src/window/movable.h"
#include "support/json.h"

namespace {

namespace json = support::json;

void window_places_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "window places: %s\n", what);
  std::abort();
}

const std::string& window_places_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "window-places-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

std::string window_places_text(const std::string& path) {
  auto text = mirvo_app::persist::read_file(path);
  return text ? *text : std::string();
}

// The members other than the two this file's code writes, in order.
json::Value window_places_others(const json::Value& file) {
  json::Value out = json::Value::object();
  for (const json::Member& m : *file.as_object())
    if (m.key != "places" && m.key != "kept") out.as_object()->push_back(m);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string& folder = window_places_folder();
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  const mirvo_app::window::movable::WindowsFile file = mirvo_app::window::movable::WindowsFile::in(folder);

  // The input: a byte choosing the operation, a key of the next byte's length, then the file.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  if (all.size() < 2) return 0;
  const uint8_t op = uint8_t(all[0]) % 4;
  const size_t key_size = std::min<size_t>(uint8_t(all[1]) % 8, all.size() - 2);
  // Keys and layout names reach the file from parsed JSON, so they are always valid text.
  std::string key(all.substr(2, key_size));
  for (char& c : key) c = char(c & 0x7f);
  const std::string text(all.substr(2 + key_size));
  std::ofstream(file.path, std::ios::binary) << text;

  const json::Value before = file.read();
  window_places_expect(before.is_object(), "the file does not read as an object");
  auto parsed = json::parse(text);
  const bool usable = parsed && parsed->is_object();
  (void)file.place_of(key);
  (void)file.kept(key);

  switch (op) {
    case 0: file.remember(key, {float(size), -float(key_size)}); break;
    case 1: file.keep("main", key, json::parse(R"({"kind": "window", "keep": true})").value()); break;
    case 2: file.forget("main", key); break;
    default: return 0;
  }
  const std::string after = window_places_text(file.path);
  if (after == text) return 0;  // nothing written
  auto written = json::parse(after);
  window_places_expect(written && written->is_object(), "a write left no object");
  window_places_expect(after.ends_with("}\n"), "a write did not end in one line break");
  if (usable) {
    window_places_expect(window_places_others(*written) == window_places_others(before), "other members changed");
    return 0;
  }
  // What could not be read went beside the file, unchanged.
  bool kept_aside = false;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path() != fs::path(file.path)) kept_aside |= window_places_text(entry.path().string()) == text;
  window_places_expect(kept_aside, "an unusable file was lost");
  return 0;
}
