// The application's release notes as the rest of the application asks for them: every note known
// (the stored changelog and the last one fetched from the release server), the notes of a
// version range, the spotlights still to be shown once after an update, and the record of what
// ran last and what was presented (update-notes.json in the home folder).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/update_notes/media.h"
#include "src/update_notes/notes.h"

namespace mirvo_app::update_notes {

// update-notes.json: the version that ran last, and the spotlight versions already shown.
struct Record {
  std::optional<std::string> last_run;
  std::vector<std::string> presented;
  friend bool operator==(const Record&, const Record&) = default;
};

// What this start found and recorded.
struct Launch {
  Record record;  // as saved at this start, then with what was presented since
  std::string version;
  std::optional<std::string> from;  // the previous run's version
  bool changed = false;             // the first start after a version change (not a home's first)
};

class Library {
 public:
  struct Options {
    std::string home;  // empty: the application's home folder, asked at each use
    std::string running;  // the running version
    std::string_view stored;  // the stored changelog
    // Fetches the pictures of notes; none: on a thread of its own with fetch_media.
    std::function<void(std::vector<Note>)> fetch;
  };
  explicit Library(Options options);

  std::vector<Note> all();
  bool has(std::string_view version);
  // A changelog fetched from the release server: its notes replace the memo, the text is kept as
  // update-notes-cache.md and its pictures are fetched. A text without notes does nothing.
  void cache(std::string_view changelog);
  // Called once, as the window is built: reads and rewrites update-notes.json and sets the launch
  // state (later calls do nothing).
  void started(bool welcome_pending);
  bool changed();
  // With a version: the notes newer than the running version up to it. Without: those since the
  // last run (none after a downgrade; the running version's own when nothing changed).
  std::vector<Note> notes(std::optional<std::string_view> version);
  // The same notes in their JSON form, as the update status and the what's-new screen take them.
  std::vector<support::json::Value> notes_json(std::optional<std::string_view> version);
  // After a version change: the spotlights among notes() not presented yet.
  std::vector<Note> spotlights();
  // Records the spotlight versions among `versions` as presented, and saves.
  void present(const std::vector<std::string>& versions);
  void save(const Record& record);
  std::optional<Launch> launch();
  std::string path(std::string_view name) const;

 private:
  std::string home() const;
  void fetch_later(std::vector<Note> notes);
  // Every note, newest first, shared until the memo changes.
  std::shared_ptr<const std::vector<Note>> known();
  // The notes of a range, pointing into `known`.
  std::vector<const Note*> chosen(const std::vector<Note>& known, std::optional<std::string_view> version);

  Options options_;
  std::vector<Note> stored_;
  std::mutex memo_lock_;
  std::optional<std::vector<Note>> memo_;
  std::shared_ptr<const std::vector<Note>> sorted_;  // none: made again at the next look
  std::mutex launch_lock_;
  std::optional<Launch> launch_;
  bool started_ = false;
  std::shared_ptr<MediaCache> media_ = std::make_shared<MediaCache>();
};

// The process's release notes, over the application's home folder.
Library& library();

// The process's library, as Parts of the application call it.
std::vector<Note> all();
bool has(std::string_view version);
void cache(std::string_view changelog);
void started(bool welcome_pending);
bool changed();
std::vector<Note> notes(std::optional<std::string_view> version);
std::vector<support::json::Value> notes_json(std::optional<std::string_view> version);
std::vector<Note> spotlights();
void save(const Record& record);
std::string path(std::string_view name);

// presentUpdateNotes of the mirvo module: the strings of a script's array.
void present_update_notes(const std::vector<std::string>& versions);

}  // namespace mirvo_app::update_notes
