// Each machine's shared layout document: exchanging it with the core, merging what arrives,
// refusing work on a machine whose document is not here, the per-screen view.json, and
// draining what is in flight when the application quits.
#include <algorithm>
#include <deque>
#include <utility>

#include "src/window/commands/commands.h"
#include "src/window/window.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;
using Kind = mirror_sync::Outcome::Kind;

namespace {

// Keeps one slot per machine in `documents`, keyed by name, with the empty name standing for this
// machine. flush_documents builds a document from the model and start_exchange sends it in the
// background; the outcome comes back through documents_updated, which merges it into slot and
// model and publishes. Commands ask require_document first, and those that come too early wait in
// held_commands until document_arrived or their time runs out. On quit, drain_documents takes over
// the exchanges still running, writes what differs and saves the view last.
constexpr const char* kDocumentsLog = "mirvo_app::window::documents";
// The time an exchange may take; what quitting waits for one machine, and for all pending
// terminal changes together.
constexpr int64_t exchange_budget_ms = 10'000;
// Used twice while quitting: for a terminal change whose address has no slash, and for the
// document under the empty name.
constexpr int64_t this_machine_wait_ms = 10'000;
constexpr int64_t other_machine_wait_ms = 2'000;
constexpr int64_t changes_cap_ms = 10'000;
constexpr const char* unavailable_text = "This machine's layout is unavailable. Try again when it reconnects.";
constexpr const char* starting_text = "This machine's layout is unavailable: the core is starting. Try again in a moment.";
// How long a command waits for a core that has not answered yet. The control socket waits 30 s
// for a command's answer, and a command let through needs some of that time for itself.
constexpr int64_t held_command_ms = 20'000;

// Escapes quotes and backslashes, so a"b is logged as "a\"b" and the empty name of this machine
// still shows, as "".
std::string quoted_machine(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What an observer can tell about one slot. documents_updated compares the list from before an
// update with the one after it; the name is part of it, so an added or removed machine counts as a
// difference too.
struct SlotLook {
  std::string name;
  bool connected = false;
  bool loaded = false;
  // Filled from slot.held, which Invalid and Blocked outcomes set.
  bool failed = false;
  std::optional<std::string> reason;
  std::string word;
  friend bool operator==(const SlotLook&, const SlotLook&) = default;
};

// A loaded slot is ready even when its machine is disconnected. "loading" needs a connection over
// which no outcome has come yet; once one has, a slot that is not loaded reads "unavailable".
std::string state_word(const mirror_sync::Slot& slot, bool heard) {
  if (slot.loaded) return "ready";
  if (slot.connected && !heard) return "loading";
  return "unavailable";
}

// A missing member and one that is not a string both give nullopt; an empty string is returned as
// a value.
std::optional<std::string> text_member(const json::Value& v, std::string_view member) {
  const json::Value* m = v.find(member);
  if (!m || !m->is_string()) return std::nullopt;
  return *m->as_string();
}

}  // namespace

// Applies the outcomes first and the machine list second; a null list leaves connections and slots
// as they are. Returns whether the model's content was changed, which start_exchange uses to
// decide on sync(). A mere change of state is published and redrawn too, but returns false.
bool AppWindow::documents_updated(const json::Value* machines,
                                  std::vector<std::pair<std::string, mirror_sync::Outcome>> outcomes) {
  auto look = [&] {
    std::vector<SlotLook> out;
    for (const auto& [name, slot] : documents)
      out.push_back({name, slot.connected, slot.loaded, slot.held, slot.reason, state_word(slot, heard.contains(name))});
    return out;
  };
  const std::vector<SlotLook> before = look();
  const bool had_outcomes = !outcomes.empty();
  bool changed = false;

  for (auto& [name, outcome] : outcomes) {
    auto it = documents.find(name);
    // The machine may have left the list while its exchange ran; its outcome is then dropped.
    if (it == documents.end()) continue;
    mirror_sync::Slot& slot = it->second;
    // Any outcome counts, a failure included, so the state stops reading "loading".
    heard.insert(name);
    switch (outcome.kind) {
      case Kind::Loaded:
      case Kind::Saved:
      case Kind::Conflict: {
        // Decided before apply, which is given the outcome by move and works on the slot. With a
        // loaded slot at version 4, a Loaded outcome at version 4 replaces nothing and one at
        // version 5 does. A slot that lost its loaded state but still has an equal document is not
        // replaced either, so a plain reconnect does not count as a change.
        const bool replaces = outcome.kind == Kind::Conflict ||
                              (outcome.kind == Kind::Loaded &&
                               (!slot.loaded || !slot.document || slot.version != outcome.version) &&
                               !(!slot.loaded && slot.document && outcome.document == *slot.document));
        auto notice = mirror_sync::apply(slot, name, std::move(outcome), model, view ? &*view : nullptr);
        changed |= replaces;
        if (notice) layout_notice(notice->title, notice->text);
        break;
      }
      case Kind::Invalid:
      case Kind::Blocked:
        // Holding the slot keeps flush_documents from asking again until something marks it dirty.
        // `reported` remembers the last message, so the same one arriving twice in a row gives one
        // warning and one notice.
        slot.loaded = false;
        slot.held = true;
        if (slot.connected) {
          slot.reason = outcome.message;
          if (slot.reported != outcome.message) {
            MIRVO_WARN(kDocumentsLog, "layout on {} unavailable: {}", quoted_machine(name), outcome.message);
            slot.reported = outcome.message;
            layout_notice("Layout unavailable", (name.empty() ? std::string("This machine") : name) + ": " + outcome.message);
          }
        } else if (!slot.reason) {
          slot.reason = outcome.message;
        }
        break;
      case Kind::Failed:
        slot.loaded = false;
        // Not held, so the next flush tries again while the machine is connected. The reason is
        // kept quiet: no notice is shown.
        slot.held = false;
        if (slot.connected || !slot.reason) slot.reason = outcome.message;
        break;
    }
  }

  if (machines) {
    std::set<std::string> listed;
    if (const json::Value* list = machines->find("machines"); list && list->is_array())
      for (const json::Value& m : *list->as_array()) {
        const json::Value* temporary = m.find("temporary");
        if (temporary && temporary->as_bool() == true) continue;
        const std::optional<std::string> name = text_member(m, "name");
        if (!name) continue;
        const std::optional<std::string> state_text = text_member(m, "state");
        // An entry without a state text does not count as listed, so the pruning below removes it
        // unless its name is empty.
        if (state_text) listed.insert(*name);
        const std::string state = state_text.value_or("unavailable");
        const bool connected = state == "connected";
        std::optional<std::string> reason;
        // The core's own "why" wins over the texts built here. Without it, a machine "lab" in
        // state "offline" gives "lab is offline".
        if (!connected) {
          if (auto why = text_member(m, "why")) reason = why;
          else if (state == "needs_login") reason = *name + " needs login; run mrc machine login " + *name;
          else if (state == "needs_update") reason = *name + " needs a core update; run mrc machine update " + *name;
          else reason = *name + " is " + state;
        }
        std::optional<uint64_t> since;
        if (const json::Value* ms = m.find("since_ms")) since = ms->as_u64();
        mirror_sync::Slot& slot = documents[*name];
        // A new connection, or a changed since_ms on a connected machine, means its answer is
        // awaited afresh. The test needs the slot's old values, so it comes before connection()
        // below.
        if (connected && (!slot.connected || slot.connection_id != since)) heard.erase(*name);
        slot.connection(connected, since, std::move(reason));
      }

    bool stray = false;
    for (const model::Space& space : model.spaces)
      if (space.machine && !listed.contains(*space.machine)) stray = true;
    // The view is captured while the spaces of the departing machines are still in the model and
    // their slots still in the map; after the two erasures below, their arrangement could no
    // longer be read.
    if (stray) {
      mirror::View captured = mirror::View::capture(model);
      if (view) captured.preserve_unloaded(*view, documents);
      view = std::move(captured);
    }
    // The slot of this machine, under the empty name, stays whatever the list says, as do the
    // spaces without a machine.
    std::erase_if(documents, [&](const auto& entry) { return !entry.first.empty() && !listed.contains(entry.first); });
    const size_t spaces_before = model.spaces.size();
    std::erase_if(model.spaces, [&](const model::Space& space) { return space.machine && !listed.contains(*space.machine); });
    changed |= model.spaces.size() != spaces_before;
  }

  // An identical machine list arriving again ends here without a publish. An outcome is published
  // even when the look of its slot stays the same.
  if (!had_outcomes && !changed && look() == before) return false;
  publish();
  redraw();
  return changed;
}

// Starts at most one exchange per machine. `force` marks each slot dirty, also those skipped
// below, so a disconnected or busy machine is taken up by a later flush.
void AppWindow::flush_documents(bool force) {
  if (draining || !documents_ready || documents.empty()) return;
  for (auto& [name, slot] : documents) {
    if (force) slot.dirty = true;
    // A held slot waits for a dirty mark; one that is not held may go on to the checks below at
    // any flush.
    if (!slot.connected || slot.pending || !(slot.dirty || !slot.held)) continue;
    mirror::Document current = mirror::Document::build(model, mirror::machine_named(name));
    // A document is sent only over a loaded one, so the model of a machine still unread cannot
    // overwrite its layout. While `dividing` nothing is sent, and a loaded slot falls through to
    // the branch below.
    if (!dividing && slot.loaded && (!slot.document || !(*slot.document == current))) {
      start_exchange(name, std::move(current));
    } else if (!slot.loaded || slot.dirty) {
      // Without a document the exchange carries just the machine and the version known here.
      start_exchange(name, std::nullopt);
    }
  }
}

// The result travels through a channel kept in the slot rather than straight to the completion, so
// that drain_documents can take the receiver and wait for it itself.
void AppWindow::start_exchange(const std::string& machine, std::optional<mirror::Document> document) {
  mirror_sync::Slot& slot = documents[machine];
  auto [sender, receiver] = support::channel<mirror_sync::Finished>();
  slot.pending = std::move(receiver);
  // Cleared at the start, so a mark set while this exchange runs is still there for the next
  // flush.
  slot.dirty = false;
  if (!ports.executor || !ports.core) return;
  mirror_sync::Work work{machine, std::move(document), slot.version};
  ports.executor->background(
      [core = ports.core, work = std::move(work), sender = std::move(sender)]() mutable {
        sender.send(core->exchange(std::move(work), exchange_budget_ms));
      },
      [weak = weak(), machine, started = generation] {
        auto self = weak.lock();
        // A completion from an earlier generation is ignored. While draining, the receiver belongs
        // to drain_documents and must not be emptied here.
        if (!self || self->generation != started || self->draining) return;
        auto slot = self->documents.find(machine);
        if (slot == self->documents.end()) return;
        // Taken out of the slot before merging, which frees the slot for the next exchange.
        support::Receiver<mirror_sync::Finished> pending = std::move(slot->second.pending);
        std::optional<mirror_sync::Finished> finished = pending ? pending.try_recv() : std::nullopt;
        if (!finished) return;
        if (self->documents_updated(nullptr, {{machine, std::move(finished->outcome)}})) self->sync();
      });
}

// The first step drops an answer meant for an earlier generation. Held commands are released last,
// when the document is merged and synced, because they run against that layout and ask for it
// again.
void AppWindow::document_arrived(uint64_t started, mirror_sync::Outcome outcome) {
  if (started != generation) return;
  documents[""].connection(true, std::nullopt, std::nullopt);
  documents_updated(nullptr, {{"", std::move(outcome)}});
  sync();
  release_held_commands();
}

// Returns nullopt when work may go ahead, otherwise the text to answer with. No machine means this
// one. A slot's own reason wins over the general texts, and the "starting" text is kept for this
// machine.
std::optional<std::string> AppWindow::require_document(std::optional<std::string_view> machine) const {
  auto slot = documents.find(std::string(machine.value_or("")));
  if (slot == documents.end()) {
    if (!machine) return std::string(unavailable_text);
    return "Mirvo has no machine called " + std::string(*machine) +
           ". See mrc machine ls; machines added with --temp stay out of Mirvo.";
  }
  if (slot->second.loaded) return std::nullopt;
  if (slot->second.reason) return slot->second.reason;
  return std::string(!machine && core_starting() ? starting_text : unavailable_text);
}

// True only in generation 0, before any outcome for this machine and while its slot has no reason.
// A first failure therefore ends the starting phase, and its message is shown instead.
bool AppWindow::core_starting() const {
  if (generation != 0 || heard.contains("")) return false;
  auto slot = documents.find("");
  return slot != documents.end() && !slot->second.loaded && !slot->second.reason;
}

void AppWindow::hold_command(std::string name, json::Value args, bool by_person, CommandDone done) {
  const int64_t now = ports.executor ? ports.executor->now_ms() : 0;
  // Capped at now, so a later stamp cannot lengthen the wait. Asked at 5,000 and held at 8,000, a
  // command gets a timer of 5,000 + 20,000 - 8,000 = 17,000 ms; at 25,000 or later it is answered
  // at once, as it is without an executor to run the timer.
  const int64_t since = std::min(command_asked_ms.value_or(now), now);
  if (!ports.executor || now - since >= held_command_ms) return done(error_reply(starting_text));
  held_commands.push_back({std::move(name), std::move(args), by_person, std::move(done), since});
  ports.executor->after(since + held_command_ms - now, [weak = weak()] {
    if (auto self = weak.lock()) self->expire_held_commands();
  });
}

// The queue is emptied before the first command runs, so a command that gets held again joins a
// new queue and is not met twice by this loop.
void AppWindow::release_held_commands() {
  // Each runs as if it came now; one the document still does not allow is answered why.
  std::deque<HeldCommand> held = std::exchange(held_commands, {});
  for (HeldCommand& command : held) {
    auto self = weak().lock();
    if (!self) return;
    run_as(command.name, std::move(command.args), command.by_person, std::move(command.done));
  }
}

// Each held command has set its own timer, and whichever fires answers all that are due; after a
// release it simply finds none. Due commands are moved out first, so that their callbacks may hold
// new ones without disturbing the iteration.
void AppWindow::expire_held_commands() {
  const int64_t now = ports.executor ? ports.executor->now_ms() : 0;
  std::deque<HeldCommand> due;
  for (auto it = held_commands.begin(); it != held_commands.end();) {
    // A command is due at exactly since + 20,000, the moment its timer is set for.
    if (it->since + held_command_ms > now) {
      ++it;
      continue;
    }
    due.push_back(std::move(*it));
    it = held_commands.erase(it);
  }
  for (HeldCommand& command : due) command.done(error_reply(require_document(std::nullopt).value_or(starting_text)));
}

// Quitting waits for what is in flight. Each pending terminal change has its own bound, and all
// of them one overall cap, so that many slow changes cannot hold the application for minutes.
// Each machine's document then has a deadline of its own, counted from its turn, so that the
// changes before it never use up the time of the last write; a document left unsaved is logged.
void AppWindow::drain_documents() {
  if (drained) return;
  drained = true;
  save();
  // Set after save(), because from here on flush_documents starts nothing and completions leave
  // their results to this function.
  draining = true;
  quitting().store(true, std::memory_order_release);

  auto now = [&] { return ports.executor ? ports.executor->now_ms() : 0; };
  // Waits for one value of a channel within the bound; the reason when none came.
  auto await = [&]<class T>(support::Receiver<T>& rx, int64_t bound, std::optional<T>& got) -> std::string {
    // Tries for a value before looking at closed, so one sent just before the sender went away
    // still counts.
    auto ready = [&] {
      if (!got) got = rx.try_recv();
      return got.has_value() || rx.closed();
    };
    if (ports.executor) ports.executor->wait_until(ready, std::max<int64_t>(bound, 0));
    else ready();
    if (got) return {};
    return rx.closed() ? "channel is empty and sending half is closed" : "timed out waiting on channel";
  };

  const int64_t changes_start = now();
  while (!pending_changes.empty()) {
    auto first = pending_changes.begin();
    const std::string address = first->first;
    // Taken off the map before apply runs, and the loop begins again at the front, so apply may
    // itself add or remove changes.
    PendingTerminalChange change = std::move(first->second);
    pending_changes.erase(first);
    std::optional<json::Value> reply;
    const int64_t bound = address.find('/') != std::string::npos ? other_machine_wait_ms : this_machine_wait_ms;
    // If a first local change takes 7,000 ms, the second gets min(10,000, 3,000) = 3,000. Once the
    // cap is spent this drops to zero or below, which await treats as no waiting time.
    const int64_t capped = std::min(bound, changes_cap_ms - (now() - changes_start));
    std::string why = change.reply ? await(change.reply, capped, reply) : "channel is empty and sending half is closed";
    // apply is called in any case, with an error object when no reply came, so each change is
    // settled.
    if (!reply) {
      json::Value error = json::Value::object();
      error.set("error", "terminal change did not finish before quit: " + why);
      reply = std::move(error);
    }
    if (change.apply) change.apply(std::move(*reply));
  }

  // The names are copied and each slot looked up again, since no iterator should be held across
  // documents_updated.
  std::vector<std::string> names;
  for (const auto& [name, slot] : documents) names.push_back(name);
  for (const std::string& name : names) {
    // One deadline covers both the running exchange and the last write: if another machine's
    // exchange takes 1,500 of its 2,000 ms, 500 are left for the write.
    const int64_t deadline = now() + (name.empty() ? this_machine_wait_ms : other_machine_wait_ms);
    auto unsaved = [&](std::string_view why) {
      MIRVO_ERROR(kDocumentsLog, "layout on {} could not save before quit: {}", quoted_machine(name), why);
    };
    auto slot = documents.find(name);
    if (slot == documents.end()) continue;
    if (slot->second.pending) {
      support::Receiver<mirror_sync::Finished> pending = std::move(slot->second.pending);
      std::optional<mirror_sync::Finished> finished;
      std::string why = await(pending, deadline - now(), finished);
      if (!finished) {
        MIRVO_ERROR(kDocumentsLog, "layout on {} could not finish saving before quit: {}", quoted_machine(name), why);
        continue;
      }
      // Merged before the document is built, so that the comparison and the version sent below
      // rest on the newest state.
      documents_updated(nullptr, {{name, std::move(finished->outcome)}});
      slot = documents.find(name);
      if (slot == documents.end()) continue;
    }
    mirror::Document current = mirror::Document::build(model, mirror::machine_named(name));
    // Before a machine's document has come (a quit right after a start) the window shows none of
    // its spaces, and what would change them waited for the document: there is nothing to save.
    if (slot->second.document ? *slot->second.document == current : current.spaces.empty()) continue;
    if (!slot->second.loaded) {
      unsaved(slot->second.reason.value_or("machine unavailable"));
      continue;
    }
    const int64_t budget = deadline - now();
    if (!ports.core || budget <= 0) {
      unsaved(ports.core ? "no time left" : "no core connection");
      continue;
    }
    // Runs on this thread, within the time left. Kind and message are read out before the outcome
    // is moved into the merge.
    mirror_sync::Finished finished = ports.core->exchange({name, std::move(current), slot->second.version}, budget);
    const mirror_sync::Outcome::Kind kind = finished.outcome.kind;
    std::string why = kind == Kind::Conflict ? std::string("the layout changed elsewhere") : finished.outcome.message;
    documents_updated(nullptr, {{name, std::move(finished.outcome)}});
    if (kind != Kind::Saved) unsaved(why);
  }
  // Comes last, as the merges above may still change both model and slots.
  save_view();
}

// Until some machine's document has come, the model has no loaded layout to describe, and writing
// would replace the stored view with an empty one.
void AppWindow::save_view() {
  const bool any_document = std::ranges::any_of(documents, [](const auto& e) { return e.second.document.has_value(); });
  if (!any_document) return;
  mirror::View captured = mirror::View::capture(model);
  captured.ended = ended_panes();
  if (view) captured.preserve_unloaded(*view, documents);
  // Saves building the text when nothing moved since the last capture.
  if (!view_text.empty() && view_captured_ == captured) return;
  std::string text = captured.text();
  if (!text.ends_with('\n')) text += '\n';
  // The captures differ but their texts do not; remembering this one lets the next call stop at
  // the earlier check.
  if (text == view_text) {
    view_captured_ = std::move(captured);
    return;
  }
  if (write_file(home_file(mirror::view_file), text)) {
    view_text = std::move(text);
    view_captured_ = std::move(captured);
  } else {
    // view_text keeps its old value, so a later call finds a difference and writes again.
    save_pending_ = true;
  }
}

}  // namespace mirvo_app::window
