/*
 * Keeps the update notes and the record of which ones a person has been shown. Notes built into
 * the program are merged with those of the last fetched changelog into one list, newest first,
 * which known() hands out as a shared snapshot. started() must run once per process before notes
 * can be chosen: it compares the running version with the last one recorded and fixes the launch
 * that chosen(), spotlights() and present() work from. The list and the launch have separate
 * locks, and both the changelog and the record are stored in the home folder.
 */
#include "src/update_notes/library.h"

#include <algorithm>
#include <filesystem>

#include "src/mods/app_dir.h"
#include "src/persist/persist.h"
#include "src/update/spawn.h"
#include "src/update/version.h"
#include "support/json.h"
#include "support/log.h"

namespace mirvo_app::update_notes {

namespace {

namespace json = support::json;

constexpr const char* notes_log = "mirvo_app::update_notes";

// A missing, unreadable or invalid file is a record of nothing.
Record read_record(const std::string& file) {
  auto text = persist::read_text_file(file);
  if (!text) return {};
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return {};
  Record record;
  // A missing or null "last_run" means that no version has run yet. A value of the wrong type,
  // here or in "presented", discards the whole record instead of keeping half of it.
  if (const json::Value* last = value->find("last_run"); last && !last->is_null()) {
    if (!last->is_string()) return {};
    record.last_run = *last->as_string();
  }
  if (const json::Value* presented = value->find("presented")) {
    if (!presented->is_array()) return {};
    for (const json::Value& version : *presented->as_array()) {
      if (!version.is_string()) return {};
      record.presented.push_back(*version.as_string());
    }
  }
  return record;
}

std::string record_text(const Record& record) {
  json::Value presented = json::Value::array();
  for (const std::string& version : record.presented) presented.push_back(version);
  json::Value out = json::Value::object();
  out.set("last_run", record.last_run ? json::Value(*record.last_run) : json::Value());
  out.set("presented", std::move(presented));
  return json::to_pretty_string(out);
}

bool same_version(const Note& note, std::string_view version) { return note.version == version; }

}  // namespace

// `stored_` is parsed from the member, because the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so `options_` has to be declared before
// `stored_`.
Library::Library(Options options) : options_(std::move(options)), stored_(parse(options_.stored)) {}

std::string Library::home() const { return options_.home.empty() ? mods::app_dir() : options_.home; }

std::string Library::path(std::string_view name) const { return home() + "/" + std::string(name); }

void Library::fetch_later(std::vector<Note> notes) {
  if (options_.fetch) return options_.fetch(std::move(notes));
  // The lambda captures its own notes, home and media handle rather than `this`, so the detached
  // thread does not reach into the library's locked state.
  update::spawn_detached([notes = std::move(notes), home = home(), media = media_] { fetch_media(notes, home, *media); });
}

// There are two stages: `memo_` holds the parsed changelog, read from disk at most once, and
// `sorted_` holds the merged list built from it. Callers get a shared pointer, so their list stays
// valid and unchanged when cache() drops `sorted_`.
std::shared_ptr<const std::vector<Note>> Library::known() {
  std::lock_guard hold(memo_lock_);
  if (!memo_) {
    auto text = persist::read_text_file(path("update-notes-cache.md"));
    memo_ = text ? parse(*text) : std::vector<Note>{};
  }
  if (!sorted_) {
    std::vector<Note> out = stored_;
    // A stored note wins over a fetched one of the same version, and the first of several fetched
    // ones wins. Versions are compared as text here, so "v0.1.13" and "0.1.13" would both stay.
    for (const Note& note : *memo_)
      if (std::none_of(out.begin(), out.end(), [&](const Note& known) { return same_version(known, note.version); }))
        out.push_back(note);
    // chosen() relies on this newest-first order to stop early. The sort is stable, so versions
    // that rank equal keep stored notes ahead of fetched ones.
    std::stable_sort(out.begin(), out.end(), [](const Note& a, const Note& b) { return update::newer(a.version, b.version); });
    sorted_ = std::make_shared<const std::vector<Note>>(std::move(out));
  }
  return sorted_;
}

std::vector<Note> Library::all() { return *known(); }

bool Library::has(std::string_view version) {
  const std::shared_ptr<const std::vector<Note>> notes = known();
  return std::any_of(notes->begin(), notes->end(), [&](const Note& note) { return same_version(note, version); });
}

void Library::cache(std::string_view changelog) {
  std::vector<Note> fetched = parse(changelog);
  // A changelog without any notes leaves both the list in memory and the file as they were.
  if (fetched.empty()) return;
  {
    std::lock_guard hold(memo_lock_);
    // Copied, since `fetched` is still handed on below. Dropping `sorted_` under the same lock
    // makes the next known() merge the new notes, without waiting for the file to be written.
    memo_ = fetched;
    sorted_.reset();
  }
  fetch_later(std::move(fetched));
  // A folder that cannot be made is not reported here, because the write that follows then fails
  // and logs its own reason.
  std::error_code ignored;
  std::filesystem::create_directories(home(), ignored);
  if (auto written = persist::write_atomic(path("update-notes-cache.md"), changelog); !written)
    MIRVO_WARN(notes_log, "update notes cache: {}", written.error().message);
}

void Library::started(bool welcome_pending) {
  // The list is taken before the launch lock, as in present(), so the two locks are never held
  // together here.
  const std::shared_ptr<const std::vector<Note>> notes = known();
  {
    std::lock_guard hold(launch_lock_);
    // Later calls do nothing at all. Running again would read the version saved below as the last
    // one run and lose the fact that it changed.
    if (started_) return;
    started_ = true;
    Launch now;
    now.record = read_record(path("update-notes.json"));
    now.version = options_.running;
    now.from = now.record.last_run;
    // A home that never ran a version has nothing to catch up on: the running version's notes
    // count as presented, unseen, and only a later update opens its own.
    now.changed = !welcome_pending && now.from && update::newer(now.version, *now.from);
    const bool spotlight = std::any_of(notes->begin(), notes->end(), [&](const Note& note) {
      return note.spotlight && same_version(note, now.version);
    });
    std::vector<std::string>& presented = now.record.presented;
    if (!now.from && spotlight && std::find(presented.begin(), presented.end(), now.version) == presented.end())
      presented.push_back(now.version);
    // `from` and `changed` were taken from the old value above, so it can now be replaced for the
    // next start.
    now.record.last_run = now.version;
    save(now.record);
    launch_ = std::move(now);
  }
  fetch_later(all());
}

bool Library::changed() {
  std::lock_guard hold(launch_lock_);
  return launch_ && launch_->changed;
}

std::optional<Launch> Library::launch() {
  std::lock_guard hold(launch_lock_);
  return launch_;
}

// Gives pointers into `known`, so the caller must hold its snapshot for as long as it uses them.
// Before started() has run there is no launch and nothing is chosen.
std::vector<const Note*> Library::chosen(const std::vector<Note>& known, std::optional<std::string_view> version) {
  const std::optional<Launch> now = launch();
  if (!now) return {};
  const std::string& running = now->version;
  std::vector<const Note*> out;
  // The notes newer than `low` and not newer than `high`: `known` is newest first, so they follow
  // one another and the first one not newer than `low` ends them.
  auto between = [&](std::string_view low, std::string_view high) {
    // With 0.1.15, 0.1.14, 0.1.13 and 0.1.12 known, a low of 0.1.12 and a high of 0.1.14 skip the
    // first, take the next two and stop at the last.
    for (const Note& note : known) {
      if (update::newer(note.version, high)) continue;
      if (!update::newer(note.version, low)) break;
      out.push_back(&note);
    }
    return out;
  };
  // A version passed in, such as a ready release, selects what it would bring beyond the running
  // one, whatever ran before.
  if (version) return between(running, *version);
  // After a step back to an older version there is nothing new to tell.
  if (now->from && update::newer(*now->from, running)) return {};
  if (now->from && update::newer(running, *now->from)) return between(*now->from, running);
  // This is reached on a first run or when the same version starts again: only the running
  // version's own note is given.
  for (const Note& note : known)
    if (note.version == running) out.push_back(&note);
  return out;
}

// Only the pictures of the notes chosen are looked up: a picture's stored copy does not depend on
// the other notes, and the status, built every 400 ms, then touches only the notes it shows.
std::vector<Note> Library::notes(std::optional<std::string_view> version) {
  const std::shared_ptr<const std::vector<Note>> known = this->known();
  const std::string folder = home();
  const std::optional<std::string> local = local_media_dir();
  std::vector<Note> out;
  for (const Note* note : chosen(*known, version)) out.push_back(with_stored_media(*note, folder, *media_, local));
  return out;
}

std::vector<support::json::Value> Library::notes_json(std::optional<std::string_view> version) {
  const std::shared_ptr<const std::vector<Note>> known = this->known();
  const std::string folder = home();
  const std::optional<std::string> local = local_media_dir();
  // The lambda refers to locals of this function, so it may be used only until the function
  // returns.
  const PictureMap stored = [&](const Media& picture) { return stored_media(picture.path, folder, *media_, local); };
  std::vector<support::json::Value> out;
  for (const Note* note : chosen(*known, version)) out.push_back(to_json(*note, stored));
  return out;
}

std::vector<Note> Library::spotlights() {
  const std::optional<Launch> now = launch();
  // Nothing is put forward unless this start followed an update; restarting the same version
  // therefore opens nothing, even if a note was never marked as presented.
  if (!now || !now->changed) return {};
  std::vector<Note> out;
  for (Note& note : notes(std::nullopt))
    if (note.spotlight && std::find(now->record.presented.begin(), now->record.presented.end(), note.version) ==
                              now->record.presented.end())
      out.push_back(std::move(note));
  return out;
}

void Library::present(const std::vector<std::string>& versions) {
  const std::shared_ptr<const std::vector<Note>> notes = known();
  const std::vector<Note>& known = *notes;
  std::lock_guard hold(launch_lock_);
  // Without a launch there is no record to extend, so the call is dropped and nothing is written.
  if (!launch_) return;
  std::vector<std::string>& presented = launch_->record.presented;
  for (const std::string& version : versions) {
    const bool spotlight = std::any_of(known.begin(), known.end(),
                                       [&](const Note& note) { return note.spotlight && same_version(note, version); });
    // Unknown versions, notes without the spotlight and versions already listed are passed over,
    // so calling this twice adds nothing.
    if (spotlight && std::find(presented.begin(), presented.end(), version) == presented.end())
      presented.push_back(version);
  }
  // Saved while the lock is held, so two callers cannot write their records in the wrong order and
  // leave the older one on disk.
  save(launch_->record);
}

// Failures are only logged: the record in memory stays valid for this run, but the next start
// reads whatever the file held before.
void Library::save(const Record& record) {
  std::error_code failed;
  std::filesystem::create_directories(home(), failed);
  if (failed) {
    MIRVO_WARN(notes_log, "update notes state: {}", failed.message());
    return;
  }
  if (auto written = persist::write_atomic(path("update-notes.json"), record_text(record)); !written)
    MIRVO_WARN(notes_log, "update notes state: {}", written.error().message);
}

Library& library() {
  // Created on first use and never deleted, so it stays usable by threads still running while the
  // process exits. The empty home makes home() ask for the application's folder at each call.
  static Library* process = new Library(Library::Options{{}, std::string(update::current_version()), stored_changelog(), {}});
  return *process;
}

std::vector<Note> all() { return library().all(); }
bool has(std::string_view version) { return library().has(version); }
void cache(std::string_view changelog) { library().cache(changelog); }
void started(bool welcome_pending) { library().started(welcome_pending); }
bool changed() { return library().changed(); }
std::vector<Note> notes(std::optional<std::string_view> version) { return library().notes(version); }
std::vector<support::json::Value> notes_json(std::optional<std::string_view> version) {
  return library().notes_json(version);
}
std::vector<Note> spotlights() { return library().spotlights(); }
void save(const Record& record) { library().save(record); }
std::string path(std::string_view name) { return library().path(name); }
void present_update_notes(const std::vector<std::string>& versions) { library().present(versions); }

}  // namespace mirvo_app::update_notes
