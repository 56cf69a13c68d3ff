// The window's side of the document sync: the per-machine slots, the sync pass that starts jobs,
// and applying the jobs' outcomes to the slots and the model.
#include <algorithm>
#include <thread>

#include "src/mirror_sync/mirror_sync.h"
#include "support/log.h"

namespace mirvo_app::mirror_sync {

void Slot::connection(bool now_connected, std::optional<uint64_t> identity, std::optional<std::string> why) {
  if (now_connected) {
    if (!connected || connection_id != identity) {
      dirty = true;
      held = false;
      loaded = false;
      reason.reset();
    }
    connected = true;
    connection_id = identity;
    return;
  }
  loaded = false;
  reason = std::move(why);
  connected = false;
  connection_id = identity;
}

void start_job(Slot& slot, std::shared_ptr<const mrc::Core> core, Work work) {
  auto [sender, receiver] = support::channel<Finished>();
  slot.pending = std::move(receiver);
  slot.dirty = false;
  std::thread([core = std::move(core), work = std::move(work), sender = std::move(sender)]() mutable {
    sender.send(round_timeout(*core, std::move(work), job_budget_ms));
  }).detach();
}

void sync_pass(mirror::SlotMap& slots, const model::Model& model, const std::shared_ptr<const mrc::Core>& core,
               bool force, bool dragging) {
  for (auto& [name, slot] : slots) {
    if (force) slot.dirty = true;
    if (!core || !slot.connected || slot.pending || (slot.held && !slot.dirty)) continue;
    if (!dragging && slot.loaded) {
      mirror::Document built = mirror::Document::build(model, mirror::machine_named(name));
      if (slot.document && built == *slot.document) {
        if (slot.dirty) start_job(slot, core, Work{name, std::nullopt, 0});
      } else {
        start_job(slot, core, Work{name, std::move(built), slot.version});
      }
    } else if (!slot.loaded || slot.dirty) {
      start_job(slot, core, Work{name, std::nullopt, 0});
    }
  }
}

std::optional<Notice> apply(Slot& slot, std::string_view machine_name, Outcome outcome, model::Model& model,
                            const mirror::View* stored) {
  const std::optional<std::string_view> machine = mirror::machine_named(machine_name);

  if (!outcome.has_copy()) {
    const bool failed = outcome.kind == Outcome::Kind::Failed;
    // A failure that comes back at the next pass is no passing hiccup: changes are not reaching
    // the core, and the person must learn it. It stays in `reason`, which status shows.
    const bool repeated = failed && slot.reason == outcome.message;
    slot.loaded = false;
    slot.held = !failed;
    slot.reason = outcome.message;
    const std::string whose = machine ? std::string(*machine) : std::string("this machine");
    if (!slot.connected || slot.reported == outcome.message) return std::nullopt;
    if (failed) {
      // A plain failure is retried at the next pass; once it repeats it is logged, once.
      if (repeated) {
        MIRVO_WARN("mirvo_app::mirror_sync", "layout of {} not saved, retrying: {}", whose, outcome.message);
        slot.reported = outcome.message;
      }
      return std::nullopt;
    }
    MIRVO_WARN("mirvo_app::mirror_sync", "layout of {} unavailable: {}", whose, outcome.message);
    slot.reported = outcome.message;
    return Notice{"Layout unavailable",
                  (machine ? std::string(*machine) : std::string("This machine")) + ": " + outcome.message};
  }

  const bool had_document = slot.document.has_value();
  bool replace = outcome.kind == Outcome::Kind::Conflict;
  bool notice = replace;
  if (outcome.kind == Outcome::Kind::Loaded) {
    replace = !slot.loaded || !had_document || slot.version != outcome.version;
    // After a reconnection the core may hand back the very copy last read or written here (a
    // core that stopped before the latest write reached it): the changes made here since are
    // kept and written again, not thrown away for that older copy.
    if (replace && had_document && !slot.loaded && outcome.document == *slot.document) replace = false;
    if (replace && had_document) {
      // Tell the person when the arriving copy throws away changes not yet written.
      const mirror::Document shown = mirror::Document::build(model, machine);
      notice = shown != *slot.document && outcome.document != shown;
    }
  }

  slot.document = std::move(outcome.document);
  slot.version = outcome.version;
  slot.loaded = slot.connected;
  slot.held = false;
  if (slot.connected) {
    slot.reason.reset();
    slot.reported.reset();
  }
  if (replace) {
    mirror::Document::replace(*slot.document, model, machine);
    if (!had_document && stored) mirror::View::apply_machine(*stored, model, machine);
  }
  if (!notice) return std::nullopt;
  return Notice{"Layout changed elsewhere", "The other screen's layout is shown."};
}

std::vector<Notice> collect(mirror::SlotMap& slots, model::Model& model, const mirror::View* stored, int64_t wait_ms) {
  const int64_t deadline_ns = support::monotonic_ns() + wait_ms * 1'000'000;
  std::vector<Notice> notices;
  for (auto& [name, slot] : slots) {
    if (!slot.pending) continue;
    const int64_t left_ms = std::max<int64_t>(0, (deadline_ns - support::monotonic_ns()) / 1'000'000);
    std::optional<Finished> finished = left_ms > 0 ? slot.pending.recv_timeout(left_ms) : slot.pending.try_recv();
    if (!finished) {
      if (slot.pending.closed()) slot.pending.reset();  // the job ended without a result
      continue;
    }
    slot.pending.reset();
    if (auto n = apply(slot, name, std::move(finished->outcome), model, stored)) notices.push_back(std::move(*n));
  }
  return notices;
}

}  // namespace mirvo_app::mirror_sync
