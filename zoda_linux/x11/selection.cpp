/*
 * Plays both sides of an X selection: it offers values to other clients and reads the value
 * another client offers. As owner, own stores the values and handle_event answers requests from
 * them, sending values too big for one request in chunks, each asked for by the requestor deleting
 * the one before. As reader, a Reader asks for a conversion and blocks in wait_for until the
 * answer comes. wait_for keeps passing other events through handle_event, so requests are still
 * served during a read, even when the value read is our own. Events it does not recognise are put
 * aside on the connection for the event pump.
 */
#include "zoda_linux/x11/selection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/log.h"

namespace zoda_linux::x11::selection {

namespace {

constexpr const char* SELECTION_LOG = "zoda::clipboard";
// An outgoing transfer whose requestor stopped deleting chunks for this long is dropped.
constexpr zoda::Duration TRANSFER_IDLE_LIMIT = zoda::Duration::seconds(5);
// Bounds the number of chunked transfers kept at once; serve refuses a further one, while values
// that fit one request are still served.
constexpr size_t MAX_TRANSFERS = 16;

using zoda::time::monotonic_now;

// When `too_large` is set, `data` stays at its defaults and its bytes must not be used.
struct PropertyReply {
  Data data;
  bool too_large = false;
};

// Reads (and deletes) a property of one of our windows, at most `MAX_TRANSFER` bytes of it; none
// when it is missing.
std::optional<PropertyReply> take_property(xcb_connection_t* c, uint32_t window, uint32_t property) {
  // The length is counted in units of four bytes, hence the division. The 1 asks for deletion,
  // which the server performs only if the reply reaches the end of the value.
  auto cookie = xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, uint32_t(MAX_TRANSFER / 4));
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
  if (!reply) return std::nullopt;
  PropertyReply out;
  if (reply->bytes_after > 0) {
    // Too large: the server left it in place.
    out.too_large = true;
    // Deleted by hand here, so the oversized value does not stay on the window.
    xcb_delete_property(c, window, property);
  } else if (reply->type != XCB_ATOM_NONE) {
    out.data.type = reply->type;
    out.data.format = reply->format;
    std::string bytes(size_t(std::max(0, xcb_get_property_value_length(reply))), '\0');
    if (!bytes.empty()) std::memcpy(bytes.data(), xcb_get_property_value(reply), bytes.size());
    out.data.bytes = std::make_shared<const std::string>(std::move(bytes));
  }
  // A property that exists but is empty is not missing: it comes back with empty bytes, which
  // receive_incremental needs to recognise the end of a transfer.
  bool missing = reply->type == XCB_ATOM_NONE && !out.too_large;
  free(reply);
  if (missing) return std::nullopt;
  return out;
}

// The window is never mapped; it serves as an address for selections and a place for properties.
// Property changes are selected at creation, so no chunk's arrival can go unnoticed.
uint32_t make_hidden_window(const Connection& connection) {
  xcb_connection_t* c = connection.xcb();
  uint32_t window = xcb_generate_id(c);
  uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  return window;
}

}  // namespace

// Tells a requestor that its conversion is finished; a property of none means refused. With no
// event mask the server delivers the event to the client that created the window.
void notify_requestor(xcb_connection_t* c, uint32_t time, uint32_t requestor, uint32_t selection, uint32_t target,
                      uint32_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = time;
  notify.requestor = requestor;
  notify.selection = selection;
  notify.target = target;
  notify.property = property;
  // The structure is shorter than the 32 bytes XCB reads from the pointer, so it is copied into a
  // zeroed buffer of full size.
  char bytes[32] = {};  // events go out as 32 bytes
  std::memcpy(bytes, &notify, sizeof notify);
  xcb_send_event(c, 0, requestor, XCB_EVENT_MASK_NO_EVENT, bytes);
}

// Sends all the requests before reading the first reply, so many names cost about one round trip
// instead of one each. The result has one entry per name, in the same order, with 0 where the
// request failed.
std::vector<uint32_t> intern_atoms(const Connection& connection, std::span<const std::string_view> names) {
  xcb_connection_t* c = connection.xcb();
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (std::string_view name : names) cookies.push_back(xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()));
  std::vector<uint32_t> atoms;
  atoms.reserve(names.size());
  for (xcb_intern_atom_cookie_t cookie : cookies) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    atoms.push_back(reply ? reply->atom : 0);
    free(reply);
  }
  return atoms;
}

// A value going to a requestor in chunks.
struct Selection::Transfer {
  uint32_t requestor = 0;
  uint32_t property = 0;
  Data data;
  size_t offset = 0;
  bool finished = false;  // the last chunk, empty, went out
  zoda::Instant last_activity;
};

Selection::Selection(std::shared_ptr<Connection> connection, uint32_t selection)
    : connection_(std::move(connection)), selection_(selection) {
  static constexpr std::string_view names[] = {"TARGETS", "MULTIPLE", "INCR", "ATOM_PAIR", "ZODA_SELECTION"};
  std::vector<uint32_t> atoms = intern_atoms(*connection_, names);
  // Filled by position: the names above and these indices must stay in step with the order of the
  // fields.
  atoms_ = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};
  // The core protocol's request limit, less the change-property request's own 24 bytes: BIG
  // REQUESTS would allow more, but other clients read with the core limit in mind.
  chunk_size_ = size_t(xcb_get_setup(connection_->xcb())->maximum_request_length) * 4 - 24;
  owner_window_ = make_hidden_window(*connection_);
  connection_->flush();
}

Selection::~Selection() {
  if (connection_->has_error()) return;
  xcb_connection_t* c = connection_->xcb();
  // These windows belong to other clients, so our interest in their property changes is withdrawn.
  // Destroying our own window below makes the server give up the ownership.
  for (const std::unique_ptr<Transfer>& transfer : transfers_) {
    uint32_t none = 0;
    xcb_change_window_attributes(c, transfer->requestor, XCB_CW_EVENT_MASK, &none);
  }
  xcb_destroy_window(c, owner_window_);
  connection_->flush();
}

bool Selection::own(std::map<uint32_t, Data> targets) {
  xcb_connection_t* c = connection_->xcb();
  served_ = std::move(targets);
  transfers_.clear();
  xcb_set_selection_owner(c, owner_window_, selection_, XCB_CURRENT_TIME);
  // Taking a selection has no reply of its own, so the server is asked who owns it now; a failed
  // query counts as not owning.
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
  owned_ = reply && reply->owner == owner_window_;
  free(reply);
  if (!owned_) {
    served_.clear();
    MIRVO_WARN(SELECTION_LOG, "the X server did not make us the owner of the clipboard");
  }
  return owned_;
}

// owned_ can lag behind the server while a SelectionClear is still unread, so this asks the server
// and corrects the state at once. Without local ownership it answers false with no round trip.
bool Selection::confirm_owned() {
  if (!owned_) return false;
  xcb_connection_t* c = connection_->xcb();
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
  if (!reply || reply->owner != owner_window_) {
    owned_ = false;
    served_.clear();
  }
  free(reply);
  return owned_;
}

// Answers true when the event belonged to this selection and needs nothing more, false when the
// caller must handle it or keep it.
bool Selection::handle_event(const EventBytes& event) {
  switch (event.type()) {
    case XCB_SELECTION_REQUEST: {
      auto e = event_as<xcb_selection_request_event_t>(event);
      if (e.owner != owner_window_ || e.selection != selection_) return false;
      answer_request(event);
      return true;
    }
    case XCB_SELECTION_CLEAR: {
      auto e = event_as<xcb_selection_clear_event_t>(event);
      if (e.owner != owner_window_ || e.selection != selection_) return false;
      // Another client took the selection: what we served is no longer asked for.
      owned_ = false;
      served_.clear();
      return true;
    }
    case XCB_SELECTION_NOTIFY:
      // wait_for tests its own condition first, so an answer that gets here is one nobody waits
      // for, such as one arriving after a timeout. It is swallowed instead of reaching the event
      // pump.
      return event_as<xcb_selection_notify_event_t>(event).requestor == owner_window_ ||
             (reader_window_ && event_as<xcb_selection_notify_event_t>(event).requestor == reader_window_);
    case XCB_PROPERTY_NOTIFY: {
      auto e = event_as<xcb_property_notify_event_t>(event);
      if (e.window == owner_window_ || (reader_window_ && e.window == reader_window_)) return true;
      for (const std::unique_ptr<Transfer>& transfer : transfers_)
        if (transfer->requestor == e.window && transfer->property == e.atom) {
          // Our own writes of chunks are reported here too; just a deletion asks for more.
          // continue_transfer may erase this transfer from the vector being walked, so the loop
          // must end right after it.
          if (e.state == XCB_PROPERTY_DELETE) continue_transfer(*transfer);
          return true;
        }
      return false;
    }
    default: return false;
  }
}

void Selection::answer_request(const EventBytes& event) {
  auto e = event_as<xcb_selection_request_event_t>(event);
  xcb_connection_t* c = connection_->xcb();
  // hand_over reads this time to see that the clipboard manager is still fetching.
  last_request_ = monotonic_now();
  // Done before serving, so that stalled transfers do not hold the places this request may need.
  drop_idle_transfers();
  // A requestor from before ICCCM names no property: the target is the property.
  uint32_t property = e.property ? e.property : e.target;
  bool answered = false;
  if (!owned_) {
    answered = false;
  } else if (e.target == atoms_.TARGETS) {
    std::vector<uint32_t> targets = {atoms_.TARGETS, atoms_.MULTIPLE};
    for (const auto& [target, data] : served_) targets.push_back(target);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, property, XCB_ATOM_ATOM, 32, uint32_t(targets.size()),
                        targets.data());
    answered = true;
  } else if (e.target == atoms_.MULTIPLE) {
    // The requestor's property lists (target, property) pairs; a pair we cannot serve gets its
    // property set to none, and the list is written back.
    if (e.property) {
      // Read without deleting, since the list is written back to the same property. 1024 units of
      // four bytes hold 512 pairs.
      auto cookie = xcb_get_property(c, 0, e.requestor, e.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
      if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
          // Rounds down to whole pairs: 28 bytes are 7 atoms, of which 6 are used, so pairs[i + 1]
          // stays in range.
          std::vector<uint32_t> pairs(size_t(xcb_get_property_value_length(reply)) / 4 / 2 * 2);
          std::memcpy(pairs.data(), xcb_get_property_value(reply), pairs.size() * 4);
          // A pair that asks for MULTIPLE itself or names no property is refused before serve is
          // called. Each pair succeeds or fails by itself, and a large value among them starts its
          // own transfer.
          for (size_t i = 0; i < pairs.size(); i += 2)
            if (pairs[i] == atoms_.MULTIPLE || pairs[i + 1] == 0 || !serve(e.requestor, pairs[i], pairs[i + 1]))
              pairs[i + 1] = 0;
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, e.property, reply->type, 32,
                              uint32_t(pairs.size()), pairs.data());
          answered = true;
        }
        free(reply);
      }
    }
  } else {
    answered = serve(e.requestor, e.target, property);
  }
  // Sent after the property was written, because the requestor reads the property as soon as this
  // event reaches it. It carries none when nothing was written.
  notify_requestor(c, e.time, e.requestor, e.selection, e.target, answered ? property : uint32_t(XCB_ATOM_NONE));
  connection_->flush();
}

// Puts the value for `target` into the requestor's property, or starts a chunked transfer; true
// means that the property was written and the caller may announce it.
bool Selection::serve(uint32_t requestor, uint32_t target, uint32_t property) {
  auto found = served_.find(target);
  if (found == served_.end()) return false;
  const Data& data = found->second;
  xcb_connection_t* c = connection_->xcb();
  // Lengths in change-property requests count elements, not bytes: 400 bytes of format 32 are 100
  // elements. The format must be 8, 16 or 32, since the unit is used as a divisor.
  uint32_t unit = data.format / 8;
  if (data.bytes->size() <= chunk_size_) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, data.type, data.format,
                        uint32_t(data.bytes->size() / unit), data.bytes->data());
    return true;
  }
  if (transfers_.size() >= MAX_TRANSFERS) {
    MIRVO_WARN(SELECTION_LOG, "refused a clipboard request: {} transfers are already running", transfers_.size());
    return false;
  }
  // INCR: the size goes first; each deletion of the property asks for the next chunk.
  uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Selected before the INCR property is written, so the deletion that starts the transfer cannot
  // be missed. The mask is kept per client and leaves the requestor's own selection of events
  // alone.
  xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
  uint32_t size = uint32_t(std::min<size_t>(data.bytes->size(), UINT32_MAX));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.INCR, 32, 1, &size);
  auto transfer = std::make_unique<Transfer>();
  transfer->requestor = requestor;
  transfer->property = property;
  transfer->data = data;
  transfer->last_activity = monotonic_now();
  transfers_.push_back(std::move(transfer));
  return true;
}

// Sends the next piece in answer to a deletion. With a chunk size of 262116, a value of 600000
// bytes goes out as 262116, 262116, 75768 and then 0 bytes; the empty piece is what tells the
// requestor that the value is complete.
void Selection::continue_transfer(Transfer& transfer) {
  xcb_connection_t* c = connection_->xcb();
  const std::string& bytes = *transfer.data.bytes;
  uint32_t unit = transfer.data.format / 8;
  // Rounded down to whole elements, so that no 16-bit or 32-bit element is split between two
  // chunks.
  size_t chunk = std::min(chunk_size_ / unit * unit, bytes.size() - transfer.offset);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.data.type,
                      transfer.data.format, uint32_t(chunk / unit), bytes.data() + transfer.offset);
  transfer.offset += chunk;
  transfer.last_activity = monotonic_now();
  if (chunk == 0) transfer.finished = true;
  if (transfer.finished) {
    // Copied because erasing the entry destroys `transfer`; nothing may be read through the
    // reference afterwards.
    uint32_t requestor = transfer.requestor;
    std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& t) { return t.get() == &transfer; });
    // One MULTIPLE request can run several transfers to the same window. Property changes stay
    // selected until the last of them ends, or the others would get no further deletions.
    bool still_used = std::ranges::any_of(transfers_, [&](const auto& t) { return t->requestor == requestor; });
    uint32_t none = 0;
    if (!still_used) xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &none);
  }
  connection_->flush();
}

void Selection::drop_idle_transfers() {
  zoda::Instant now = monotonic_now();
  size_t before = transfers_.size();
  std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& t) { return now - t->last_activity > TRANSFER_IDLE_LIMIT; });
  if (transfers_.size() != before)
    MIRVO_INFO(SELECTION_LOG, "dropped {} clipboard transfers whose requestor stopped reading", before - transfers_.size());
}

// Blocks until an event satisfies `wanted`, the deadline passes or the connection breaks; the last
// two give none. The flush sends the request being waited on, which might otherwise still sit in
// XCB's buffer.
std::optional<EventBytes> Selection::wait_for(zoda::FnRef<bool(const EventBytes&)> wanted, zoda::Instant deadline) {
  xcb_connection_t* c = connection_->xcb();
  connection_->flush();
  for (;;) {
    // Reads XCB directly, not through poll_event, which would hand back the events this very loop
    // has put aside. XCB's queue is emptied before sleeping, because events already read into it
    // no longer make the socket readable.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      EventBytes event = copy_event(raw);
      free(raw);
      if (wanted(event)) return event;
      if (!handle_event(event)) connection_->put_aside(event);
    }
    if (connection_->has_error()) return std::nullopt;
    zoda::Instant now = monotonic_now();
    if (now >= deadline) return std::nullopt;
    pollfd ready{connection_->fd(), POLLIN, 0};
    // Adding 1 rounds up, so 0.4 ms left sleeps for 1 ms instead of spinning with 0. Longer waits
    // are cut to a minute; the loop then checks the deadline again and goes on.
    int ms = int(std::min<int64_t>((deadline - now).nanos / 1'000'000 + 1, 60'000));
    poll(&ready, 1, ms);
  }
}

std::unique_ptr<Selection::Reader> Selection::reader() { return std::unique_ptr<Reader>(new Reader(*this)); }

// Registers its window with the selection, so handle_event can recognise events meant for it. The
// reader keeps a reference, so the selection must outlive it.
Selection::Reader::Reader(Selection& selection) : selection_(selection) {
  window_ = make_hidden_window(*selection_.connection_);
  selection_.reader_window_ = window_;
}

Selection::Reader::~Reader() {
  // Cleared only if it is still this reader's window, as a later reader may have registered its
  // own.
  if (selection_.reader_window_ == window_) selection_.reader_window_ = 0;
  if (selection_.connection_->has_error()) return;
  xcb_destroy_window(selection_.connection_->xcb(), window_);
  selection_.connection_->flush();
}

// Fetches the selection's value as `target`. A refusal gives none but leaves the reader usable, so
// another target can be tried. A silent owner or an oversized value sets failed_, and later calls
// return at once instead of waiting through the timeout again.
std::optional<Data> Selection::Reader::convert(uint32_t target) {
  if (failed_) return std::nullopt;
  Selection& s = selection_;
  xcb_connection_t* c = s.connection_->xcb();
  uint32_t property = s.atoms_.property;
  xcb_convert_selection(c, window_, s.selection_, target, property, XCB_CURRENT_TIME);
  std::optional<EventBytes> notify = s.wait_for(
      [&](const EventBytes& e) {
        if (e.type() != XCB_SELECTION_NOTIFY) return false;
        auto n = event_as<xcb_selection_notify_event_t>(e);
        // The target is compared too, so a late answer to an earlier conversion is not taken for
        // this one.
        return n.requestor == window_ && n.selection == s.selection_ && n.target == target;
      },
      monotonic_now() + STEP_TIMEOUT);
  if (!notify) {
    MIRVO_WARN(SELECTION_LOG, "the clipboard's owner did not answer within {} ms", STEP_TIMEOUT.nanos / 1'000'000);
    failed_ = true;
    return std::nullopt;
  }
  if (event_as<xcb_selection_notify_event_t>(*notify).property == XCB_ATOM_NONE) return std::nullopt;
  std::optional<PropertyReply> first = take_property(c, window_, property);
  if (!first) return std::nullopt;
  if (first->too_large) {
    MIRVO_WARN(SELECTION_LOG, "the clipboard's value is larger than {} MiB: not read", MAX_TRANSFER >> 20);
    failed_ = true;
    return std::nullopt;
  }
  // Taking the INCR property deleted it, which asks the owner for the first chunk.
  if (first->data.type == s.atoms_.INCR) return receive_incremental();
  return first->data;
}

// Collects the chunks until an empty one arrives. Taking a chunk deletes the property, and that
// deletion asks the owner for the next. The timeout starts anew for each wait, so a long transfer
// may go on as long as chunks keep coming.
std::optional<Data> Selection::Reader::receive_incremental() {
  Selection& s = selection_;
  xcb_connection_t* c = s.connection_->xcb();
  uint32_t property = s.atoms_.property;
  Data whole;
  std::string bytes;
  for (;;) {
    std::optional<EventBytes> chunk_ready = s.wait_for(
        [&](const EventBytes& e) {
          if (e.type() != XCB_PROPERTY_NOTIFY) return false;
          auto p = event_as<xcb_property_notify_event_t>(e);
          return p.window == window_ && p.atom == property && p.state == XCB_PROPERTY_NEW_VALUE;
        },
        monotonic_now() + STEP_TIMEOUT);
    if (!chunk_ready) {
      MIRVO_WARN(SELECTION_LOG, "the clipboard's owner stalled after {} bytes of an incremental transfer", bytes.size());
      failed_ = true;
      return std::nullopt;
    }
    std::optional<PropertyReply> chunk = take_property(c, window_, property);
    if (!chunk) continue;  // a deletion raced the notification: wait for the value
    // Checked before appending, so the collected bytes never exceed MAX_TRANSFER, whatever size
    // the owner announced.
    if (chunk->too_large || bytes.size() + chunk->data.bytes->size() > MAX_TRANSFER) {
      MIRVO_WARN(SELECTION_LOG, "the clipboard's value is larger than {} MiB: not read", MAX_TRANSFER >> 20);
      failed_ = true;
      return std::nullopt;
    }
    if (chunk->data.bytes->empty()) break;
    // Type and format come from the first chunk with content, since the INCR property carried its
    // own type in place of the value's.
    if (bytes.empty()) {
      whole.type = chunk->data.type;
      whole.format = chunk->data.format;
      // The size announced first is only a lower bound; it still spares most reallocations.
      bytes.reserve(std::min<size_t>(MAX_TRANSFER, 4 * chunk->data.bytes->size()));
    }
    bytes += *chunk->data.bytes;
  }
  whole.bytes = std::make_shared<const std::string>(std::move(bytes));
  return whole;
}

// Asks a clipboard manager to take a copy of the served values, and waits while it fetches them.
// The manager's requests are answered by handle_event inside wait_for. Without a manager, or with
// nothing to offer, it returns at once.
void Selection::hand_over(uint32_t manager_selection, uint32_t save_targets, zoda::Duration limit) {
  if (!owned_ || served_.empty() || connection_->has_error()) return;
  xcb_connection_t* c = connection_->xcb();
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager_selection), nullptr);
  uint32_t manager = reply ? reply->owner : 0;
  free(reply);
  if (!manager) return;
  // No property: the manager saves every target we offer.
  xcb_convert_selection(c, owner_window_, manager_selection, save_targets, XCB_ATOM_NONE, XCB_CURRENT_TIME);
  zoda::Instant end = monotonic_now() + limit;
  // Counts the start as a request, so the manager gets one full step before it is judged silent.
  last_request_ = monotonic_now();
  auto answered = [&](const EventBytes& e) {
    if (e.type() != XCB_SELECTION_NOTIFY) return false;
    auto n = event_as<xcb_selection_notify_event_t>(e);
    return n.requestor == owner_window_ && n.selection == manager_selection && n.target == save_targets;
  };
  while (monotonic_now() < end) {
    // The deadline moves with each request served. If a step were 2 s and a request came at 1.5 s,
    // the wait ending at 2 s would find 0.5 s of silence and the next would run until 3.5 s, but
    // not past `end`.
    if (wait_for(answered, std::min(end, last_request_ + STEP_TIMEOUT))) return;
    if (monotonic_now() - last_request_ >= STEP_TIMEOUT) break;
  }
  MIRVO_INFO(SELECTION_LOG, "the clipboard manager did not confirm that it saved the clipboard");
}

}  // namespace zoda_linux::x11::selection
