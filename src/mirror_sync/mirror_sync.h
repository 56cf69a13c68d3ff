// Keeping each machine's shared document in step with its core. The core stores the document
// under a name with a version; a write names the version it was based on and the core refuses
// one based on an outdated version, so two screens never overwrite each other unnoticed: the
// loser of a race gets the core's current copy back and shows it.
//
// The window keeps one `Slot` per machine it shows, on its UI thread. A sync pass starts at most
// one job per machine; each job runs on a background thread of its own and hands its `Outcome`
// back through a one-result queue, which the window collects and applies.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/mirror/mirror.h"
#include "support/channel.h"
#include "support/error.h"

namespace mirvo_app::mrc {
class Core;
}

namespace mirvo_app::mirror_sync {

// The name the application's documents are kept under in the core.
inline constexpr const char* document_name = "mirvo-app";
// The time budget of one sync job.
inline constexpr int64_t job_budget_ms = 10'000;

// One job for one machine: a write when it holds a document, else a read.
struct Work {
  std::string machine;  // empty for the local machine
  std::optional<mirror::Document> document;
  uint64_t version = 0;  // a write's base: the version of the copy last read or written
};

// A document as the core stores it.
struct Copy {
  mirror::Document document;
  uint64_t version = 0;
};

struct Outcome {
  enum class Kind : uint8_t {
    Loaded,    // a read succeeded
    Saved,     // a write was accepted; `document` is the one written
    Conflict,  // a write was refused as outdated; `document` is the core's copy read right after
    Invalid,   // the core answered with something that cannot be used
    Blocked,   // the machine needs a login or an update first
    Failed,    // time-out, lost core or any other failure of the call
  };
  Kind kind = Kind::Failed;
  mirror::Document document;  // Loaded, Saved, Conflict
  uint64_t version = 0;       // Loaded, Saved, Conflict
  std::string message;        // Invalid, Blocked, Failed

  static Outcome with_copy(Kind kind, Copy copy) { return {kind, std::move(copy.document), copy.version, {}}; }
  static Outcome failure(Kind kind, std::string message) { return {kind, {}, 0, std::move(message)}; }
  bool has_copy() const { return kind == Kind::Loaded || kind == Kind::Saved || kind == Kind::Conflict; }
};

// What a job hands back.
struct Finished {
  std::string machine;
  Outcome outcome;
};

// One read or write, blocking the calling thread for about the budget at most (a write that meets
// a conflict spends what is left on reading the core's copy).
Finished round_timeout(const mrc::Core& core, Work work, int64_t budget_ms);
// The machine's document and its version, or an Invalid, Blocked or Failed outcome.
std::expected<Copy, Outcome> read(const mrc::Core& core, std::string_view machine, int64_t budget_ms);
// A failed call: Blocked when the core says the machine needs a login or an update, else Failed.
Outcome rpc_error(const support::Error& error);

// The window's state for one machine.
struct Slot {
  std::optional<uint64_t> connection_id;  // the core connection this state belongs to
  support::Receiver<Finished> pending;    // the running job's result; empty when none runs
  std::optional<mirror::Document> document;  // the last copy known to be stored in the core
  std::optional<std::string> reason;         // why the layout is unavailable, or not saved
  std::optional<std::string> reported;       // the last failure already shown or logged
  uint64_t version = 0;                      // the core's version of `document`
  bool loaded = false;     // read or written on this connection; only then may the slot write
  bool connected = false;  // the machine is reachable through the current connection
  bool dirty = false;      // a fresh read is wanted
  bool held = false;       // the last failure is not cured by retrying; wait for `dirty`

  // The machine's connection was established, replaced or lost. A new connection asks for a
  // fresh read.
  void connection(bool now_connected, std::optional<uint64_t> identity, std::optional<std::string> why);
};

// What the window tells the person about a machine's layout.
struct Notice {
  std::string title;
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// One pass over every slot in machine order: writes what changed, reads what is wanted. No write
// starts while a divider is being dragged. `force` asks every slot for a fresh read.
void sync_pass(mirror::SlotMap& slots, const model::Model& model, const std::shared_ptr<const mrc::Core>& core,
               bool force, bool dragging);
// Runs one job on a background thread; its result arrives on `slot.pending`.
void start_job(Slot& slot, std::shared_ptr<const mrc::Core> core, Work work);
// Takes a job's outcome into the slot and, where the core's copy wins, into the model. `stored`
// is the per-screen view read at start, restored for a machine whose first document arrives.
std::optional<Notice> apply(Slot& slot, std::string_view machine, Outcome outcome, model::Model& model,
                            const mirror::View* stored);
// Applies the outcomes of the jobs that have finished, waiting up to `wait_ms` in all for those
// still running (0: only what is there).
std::vector<Notice> collect(mirror::SlotMap& slots, model::Model& model, const mirror::View* stored,
                            int64_t wait_ms = 0);

}  // namespace mirvo_app::mirror_sync
