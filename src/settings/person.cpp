#include "src/settings/person.h"

#include <fmt/core.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <new>
#include <span>

#include "src/persist/persist.h"
#include "src/settings/files.h"
#include "src/settings/report.h"
#include "src/settings/text.h"

namespace mirvo_app::settings {

namespace json = support::json;

namespace {

constexpr std::string_view person_option_as_alt_words[] = {"auto", "off", "on", "left", "right"};
constexpr std::string_view person_appearance_words[] = {"system", "light", "dark"};

using PersonError = json::ParseError;

template <class T>
using Read = std::expected<T, PersonError>;

Read<bool> person_read_bool(const json::Value& v) {
  if (auto b = v.as_bool()) return *b;
  return std::unexpected(json::invalid_type(v, "a boolean"));
}

Read<std::string> person_read_string(const json::Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  return std::unexpected(json::invalid_type(v, "a string"));
}

// A number kept as a 32-bit float. One too large for that would be read as infinity and then
// written back as null, so it is refused here.
Read<float> person_read_f32(const json::Value& v) {
  std::optional<double> d = v.as_f64();
  if (!d) return std::unexpected(json::invalid_type(v, "a number"));
  float f = static_cast<float>(*d);
  if (!std::isfinite(f)) return std::unexpected(json::invalid_value(v, "a number within the 32-bit float range"));
  return f;
}

template <class E>
Read<E> person_read_enum(const json::Value& v, std::span<const std::string_view> words) {
  if (const std::string* s = v.as_string()) {
    for (size_t i = 0; i < words.size(); ++i)
      if (words[i] == *s) return static_cast<E>(i);
  }
  return std::unexpected(json::unknown_variant(v, words));
}

Read<ColorMap> person_read_colors(const json::Value& v) {
  const json::Value::Object* members = v.as_object();
  if (!members) return std::unexpected(json::invalid_type(v, "a map of colour texts"));
  ColorMap colors;
  for (const json::Member& m : *members) {
    auto text = person_read_string(m.value);
    if (!text) return std::unexpected(text.error());
    colors.insert_or_assign(m.key, std::move(*text));  // a name given twice: the later counts
  }
  return colors;
}

// Stores an optional text member; null counts as missing.
std::optional<PersonError> person_optional_string(const json::Value& v, std::optional<std::string>& out) {
  if (v.is_null()) return std::nullopt;
  auto text = person_read_string(v);
  if (!text) return text.error();
  out = std::move(*text);
  return std::nullopt;
}

Read<Sounds> person_read_sounds(const json::Value& v) {
  const json::Value::Object* members = v.as_object();
  if (!members) return std::unexpected(json::invalid_type(v, "a sounds object"));
  Sounds sounds;
  bool seen[3] = {};
  for (const json::Member& m : *members) {
    int field = m.key == "enabled" ? 0 : m.key == "done" ? 1 : m.key == "blocked" ? 2 : -1;
    if (field < 0) {
      sounds.unknown.push_back(m);
      continue;
    }
    if (seen[field]) return std::unexpected(json::duplicate_field(m));
    seen[field] = true;
    if (field == 0) {
      auto b = person_read_bool(m.value);
      if (!b) return std::unexpected(b.error());
      sounds.enabled = *b;
    } else if (auto e = person_optional_string(m.value, field == 1 ? sounds.done : sounds.blocked)) {
      return std::unexpected(*e);
    }
  }
  return sounds;
}

// Member names in record order; the index is the field.
constexpr std::string_view person_fields[] = {"zoom",           "sounds",         "core",           "font",
                                              "font_size",      "font_ligatures", "ui_font",        "telemetry",
                                              "clipboard_write", "pane_scrollbars", "minimum_contrast", "option_as_alt",
                                              "appearance",     "theme",          "colors"};
constexpr size_t person_field_count = std::size(person_fields);

std::optional<PersonError> person_read_field(size_t field, const json::Value& v, Person& p) {
  auto store = [](auto read, auto& out) -> std::optional<PersonError> {
    if (!read) return read.error();
    out = std::move(*read);
    return std::nullopt;
  };
  switch (field) {
    case 0: return store(person_read_f32(v), p.zoom);
    case 1: return store(person_read_sounds(v), p.sounds);
    case 2: return person_optional_string(v, p.core);
    case 3: return person_optional_string(v, p.font);
    case 4:
      if (v.is_null()) return std::nullopt;
      return store(person_read_f32(v), p.font_size);
    case 5: return store(person_read_bool(v), p.font_ligatures);
    case 6: return person_optional_string(v, p.ui_font);
    case 7: return store(person_read_bool(v), p.telemetry);
    case 8: return store(person_read_bool(v), p.clipboard_write);
    case 9: return store(person_read_bool(v), p.pane_scrollbars);
    case 10: return store(person_read_f32(v), p.minimum_contrast);
    case 11: return store(person_read_enum<OptionAsAlt>(v, person_option_as_alt_words), p.option_as_alt);
    case 12: return store(person_read_enum<Appearance>(v, person_appearance_words), p.appearance);
    case 13:
      if (v.is_null()) return std::nullopt;
      return store(ThemeChoice::deserialize(v), p.theme);
    case 14: return store(person_read_colors(v), p.colors);
  }
  return std::nullopt;
}

}  // namespace

std::string_view option_as_alt_text(OptionAsAlt v) { return person_option_as_alt_words[static_cast<size_t>(v)]; }
std::string_view appearance_text(Appearance v) { return person_appearance_words[static_cast<size_t>(v)]; }

std::expected<Person, json::ParseError> read_person(const json::Value& v) {
  const json::Value::Object* members = v.as_object();
  if (!members) return std::unexpected(json::invalid_type(v, "a settings object"));
  Person person;
  bool seen[person_field_count] = {};
  for (const json::Member& m : *members) {
    size_t field = 0;
    while (field < person_field_count && person_fields[field] != m.key) ++field;
    if (field == person_field_count) {
      person.unknown.push_back(m);
      continue;
    }
    if (seen[field]) return std::unexpected(json::duplicate_field(m));
    seen[field] = true;
    if (auto e = person_read_field(field, m.value, person)) return std::unexpected(std::move(*e));
  }
  return person;
}

json::Value person_json(const Person& p) {
  json::Value out = json::Value::object();
  out.set("zoom", json::Value::from_f32(p.zoom));
  json::Value sounds = json::Value::object();
  sounds.set("enabled", p.sounds.enabled);
  if (p.sounds.done) sounds.set("done", *p.sounds.done);
  if (p.sounds.blocked) sounds.set("blocked", *p.sounds.blocked);
  for (const json::Member& m : p.sounds.unknown) sounds.as_object()->push_back(m);
  out.set("sounds", std::move(sounds));
  if (p.core) out.set("core", *p.core);
  if (p.font) out.set("font", *p.font);
  if (p.font_size) out.set("font_size", json::Value::from_f32(*p.font_size));
  out.set("font_ligatures", p.font_ligatures);
  if (p.ui_font) out.set("ui_font", *p.ui_font);
  if (!p.telemetry) out.set("telemetry", false);
  if (!p.clipboard_write) out.set("clipboard_write", false);
  if (!p.pane_scrollbars) out.set("pane_scrollbars", false);
  out.set("minimum_contrast", json::Value::from_f32(p.minimum_contrast));
  if (p.option_as_alt != OptionAsAlt::Auto) out.set("option_as_alt", option_as_alt_text(p.option_as_alt));
  if (p.appearance != Appearance::System) out.set("appearance", appearance_text(p.appearance));
  if (p.theme) out.set("theme", p.theme->serialize());
  if (!p.colors.empty()) {
    json::Value colors = json::Value::object();
    for (const auto& [name, text] : p.colors) colors.set(name, text);
    out.set("colors", std::move(colors));
  }
  for (const json::Member& m : p.unknown) out.as_object()->push_back(m);
  return out;
}

std::string person_text(const Person& person) { return json::to_pretty_string(person_json(person)) + "\n"; }

std::string path() { return home_path("settings.json"); }

static std::expected<Person, std::string> person_load() {
  const std::string file = path();
  // Written only where nothing is: never through a link that points at a missing file, which
  // would create a file wherever the link leads. A disk with no room for it leaves the defaults
  // in force; the file is counted among those not written, and a later start writes it.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT)
    if (auto written = persist::create_atomic(file, person_text(Person{})); !written && persist::no_room(written.error()))
      return Person{};
  auto text = persist::read_text_file(file);
  if (!text) return std::unexpected(text.error().message);
  auto value = json::parse(*text);
  if (!value) return std::unexpected(value.error().to_string());
  auto person = read_person(*value);
  if (!person) return std::unexpected(person.error().to_string());
  if (!(person->zoom >= 0.5f && person->zoom <= 3.0f))
    return std::unexpected(fmt::format("zoom {} is outside {}..{}", short_number(person->zoom), short_number(0.5f),
                                       short_number(3.0f)));
  return std::move(*person);
}

std::expected<Person, std::string> load_person() {
  // A file is at most a few MiB, but the values read from it are more: memory that runs out
  // while reading is a problem of this file, never the end of the application.
  try {
    return person_load();
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("not enough memory to read settings.json"));
  }
}

std::expected<void, persist::IoError> write_person(const Person& person) {
  return persist::write_atomic(path(), person_text(person));
}

bool telemetry_setting(const std::expected<Person, std::string>& loaded) {
  if (loaded) return loaded->telemetry;
  // Consent is read only from a file that loads: one that is there but does not load says
  // nothing the person can be held to, so reports stay off until it loads again. Without any
  // file (the first start writes the default), the default holds.
  struct stat st {};
  return ::lstat(path().c_str(), &st) != 0 && errno == ENOENT;
}

bool reload_person(Person& person) {
  auto loaded = load_person();
  if (!loaded) {
    report("settings", loaded.error());
    return false;
  }
  clear_report("settings");
  if (*loaded == person) return false;
  person = std::move(*loaded);
  return true;
}

}  // namespace mirvo_app::settings
