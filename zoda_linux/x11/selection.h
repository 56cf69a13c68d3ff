// One X11 selection (the clipboard) as owner and as reader, through windows of our own that
// nobody sees.
//
// As owner the selection window answers `TARGETS`, `MULTIPLE` and every target it serves; data
// above the server's core request size goes in `INCR` chunks, each sent when the requestor has
// deleted the one before. As reader a read session converts into a property of its own window
// and waits for the answer in a nested wait that handles only selection events (every other
// event is put aside for the event pump, in order), at most `STEP_TIMEOUT` for each answer or
// chunk, and reassembles `INCR` transfers up to `MAX_TRANSFER`. Another client can send
// anything or nothing: every failure ends the read with nothing and a log line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/async/time.h"
#include "zoda/base/callback.h"
#include "zoda_linux/x11/connection.h"

namespace zoda_linux::x11::selection {

inline constexpr zoda::Duration STEP_TIMEOUT = zoda::Duration::seconds(1);
inline constexpr size_t MAX_TRANSFER = size_t{64} << 20;

// The atoms of `names`, interned in one round trip (0 for a name the server refused).
std::vector<uint32_t> intern_atoms(const Connection& connection, std::span<const std::string_view> names);

// Answers a selection request (the fields of the request, as it gave them): its conversion went
// into `property`, or with none it was refused.
void notify_requestor(xcb_connection_t* c, uint32_t time, uint32_t requestor, uint32_t selection, uint32_t target,
                      uint32_t property);

// The value of one target: its type, its format (8, 16 or 32 bits an item) and its bytes.
struct Data {
  uint32_t type = 0;
  uint8_t format = 8;
  std::shared_ptr<const std::string> bytes;
};

class Selection {
 public:
  // The selection named by the atom `selection`; its owner window is made here.
  Selection(std::shared_ptr<Connection> connection, uint32_t selection);
  ~Selection();
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  uint32_t owner_window() const { return owner_window_; }

  // Takes the selection, serving `targets` (by target atom); answers whether the server made us
  // the owner. With none, the selection is owned and offers nothing: it is cleared.
  bool own(std::map<uint32_t, Data> targets);
  bool owns() const { return owned_; }
  // Asks the server whether we still own the selection: another client may have taken it in
  // an event not handled yet.
  bool confirm_owned();
  const std::map<uint32_t, Data>& served() const { return served_; }

  // Requests, losses of ownership and the deletions that pace outgoing transfers; answers
  // whether the event was one of this selection's.
  bool handle_event(const EventBytes& event);

  // One read: conversions into a window of its own, which goes with the session.
  class Reader {
   public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // The owner's value of `target`: none when refused, or (then `failed`) when the owner did
    // not answer in time, stalled, or sent more than `MAX_TRANSFER`.
    std::optional<Data> convert(uint32_t target);
    bool failed() const { return failed_; }

   private:
    friend class Selection;
    explicit Reader(Selection& selection);
    std::optional<Data> receive_incremental();
    Selection& selection_;
    uint32_t window_ = 0;
    bool failed_ = false;
  };
  std::unique_ptr<Reader> reader();

  // Hands the contents to the clipboard manager (the owner of `manager_selection`) with
  // `save_targets`, serving its requests until it answers, stops asking for `STEP_TIMEOUT`, or
  // `limit` passed. Nothing when we own nothing or no manager runs.
  void hand_over(uint32_t manager_selection, uint32_t save_targets, zoda::Duration limit);

 private:
  struct Transfer;
  // The nested wait: the first event `wanted` accepts, handling this selection's other events and
  // putting every other event aside; none at the deadline or when the connection broke.
  std::optional<EventBytes> wait_for(zoda::FnRef<bool(const EventBytes&)> wanted, zoda::Instant deadline);
  void answer_request(const EventBytes& event);
  bool serve(uint32_t requestor, uint32_t target, uint32_t property);
  void continue_transfer(Transfer& transfer);
  void drop_idle_transfers();

  std::shared_ptr<Connection> connection_;
  uint32_t selection_ = 0;
  uint32_t owner_window_ = 0;
  uint32_t reader_window_ = 0;  // of the read in progress
  struct {
    uint32_t TARGETS = 0, MULTIPLE = 0, INCR = 0, ATOM_PAIR = 0, property = 0;
  } atoms_;
  size_t chunk_size_ = 0;  // the most one property change may carry
  bool owned_ = false;
  std::map<uint32_t, Data> served_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  zoda::Instant last_request_{};
};

}  // namespace zoda_linux::x11::selection
