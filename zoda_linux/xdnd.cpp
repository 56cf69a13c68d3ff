/*
 * Turns XDND client messages and selection events into file-drop events for the framework, and a
 * held pointer into XDND messages for other windows. Both directions keep their state on the
 * `WindowPointer`: `incoming` holds the drag over this window, `outgoing` the drag that started
 * here. An incoming drag goes from enter to position, which requests the list; the answer comes
 * later through `selection_event` and releases the status or drop that waited for it. An outgoing
 * drag looks up the window under each motion and keeps at most one position unanswered per target.
 * Delivering an event can end a drag, so code that calls the framework takes the drag out of
 * `incoming` first or compares its address afterwards.
 */
#include "zoda_linux/xdnd.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/log.h"
#include "zoda_linux/pointer.h"
#include "zoda_linux/uri_list.h"
#include "zoda_linux/x11/selection.h"

namespace zoda_linux::xdnd {

namespace {

constexpr const char* LOG_TARGET = "zoda::platform";
constexpr uint32_t MIN_VERSION = 3;
constexpr uint32_t MAX_TYPES = 1024;   // of a source's XdndTypeList
constexpr int MAX_WINDOW_DEPTH = 32;  // descending the window tree for a target

using FileDropEvent = zoda::FileDropEvent;

// `to` serves both as the receiver and as the window named in the message.
void send_message(WindowPointer& p, uint32_t to, uint32_t type, std::array<uint32_t, 5> data) {
  p.system->connection->send_client_message(to, to, type, data);
}

// The value of a 32-bit property, at most `max_words` of it.
std::vector<uint32_t> words_of(WindowPointer& p, uint32_t window, uint32_t property, uint32_t type, uint32_t max_words) {
  // This blocks for one round trip. A property that is absent, has another type or is not in
  // 32-bit format gives an empty vector, so callers need no separate error path.
  xcb_connection_t* c = p.system->connection->xcb();
  std::vector<uint32_t> words;
  auto reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, max_words), nullptr);
  if (reply && reply->format == 32) {
    words.resize(size_t(xcb_get_property_value_length(reply)) / 4);
    std::memcpy(words.data(), xcb_get_property_value(reply), words.size() * 4);
  }
  free(reply);
  return words;
}

// ---- target

// Hands a file-drop event to the framework; answers whether it got there.
bool send_file_drop(WindowPointer& p, FileDropEvent event) {
  // The kind is read before the event is moved from. The flag below changes only after a
  // successful delivery, so it follows what the framework has really seen.
  FileDropEvent::Kind kind = event.kind;
  bool delivered = p.send(std::move(event)).has_value();
  if (!delivered) return false;
  if (kind == FileDropEvent::Kind::Entered) p.external_files_dragged = true;
  if (kind == FileDropEvent::Kind::Left || kind == FileDropEvent::Kind::OutgoingDragEnded)
    p.external_files_dragged = false;
  return true;
}

void send_status(WindowPointer& p, const TargetDrag& drag, bool accept) {
  // Bit 1: positions inside the window keep coming (no quiet rectangle).
  uint32_t action = 0;
  // A drag that comes back over the window it started from is answered with a move, one from
  // elsewhere with a copy. An accepting status carries flags 1|2 = 3, a refusing one 2 and no
  // action.
  if (accept) action = p.outgoing && drag.source == p.xid ? p.system->atoms.XdndActionMove : p.system->atoms.XdndActionCopy;
  send_message(p, drag.source, p.system->atoms.XdndStatus, {p.xid, (accept ? 1u : 0u) | 2u, 0, 0, action});
}

// A position with the list at hand: entered or moved for the framework, then the status.
void deliver_position(WindowPointer& p, TargetDrag& drag) {
  if (drag.data != TargetDrag::Data::Ready) {
    send_status(p, drag, false);
    return;
  }
  // The first position delivered goes out as entered, with the paths, and later ones as moved. If
  // entered was not delivered, `entered` stays false and the next position tries it again.
  bool delivered = drag.entered ? send_file_drop(p, FileDropEvent::moved(drag.position))
                                : send_file_drop(p, FileDropEvent::entered(drag.position, drag.paths));
  if (delivered) drag.entered = true;
  // The framework may have ended the drag meanwhile.
  if (p.incoming.get() == &drag) send_status(p, drag, delivered);
}

void finish(WindowPointer& p, uint32_t source, bool accepted) {
  send_message(p, source, p.system->atoms.XdndFinished,
               {p.xid, accepted ? 1u : 0u, accepted ? p.system->atoms.XdndActionCopy : 0u, 0, 0});
}

void deliver_drop(WindowPointer& p) {
  // Taking the drag out of `p.incoming` first means that whatever the framework does during the
  // calls below finds no current drag, and that this one is freed on return. A drop whose list is
  // not ready is finished as refused.
  std::unique_ptr<TargetDrag> drag = std::move(p.incoming);
  bool accepted = false;
  if (drag->data == TargetDrag::Data::Ready) {
    // A drop that waited for the list gets here without `deliver_position` having run, so the
    // framework may still lack the entered event that has to come before dropped. The left event
    // afterwards also resets `external_files_dragged`.
    if (!drag->entered) drag->entered = send_file_drop(p, FileDropEvent::entered(drag->position, drag->paths));
    if (drag->entered) {
      accepted = send_file_drop(p, FileDropEvent::dropped(drag->position));
      send_file_drop(p, FileDropEvent::left());
    }
  }
  finish(p, drag->source, accepted);
}

void enter(WindowPointer& p, const xcb_client_message_event_t& e) {
  // A new enter replaces a drag whose source sent no leave; the framework gets its left event
  // before the new drag exists.
  end_incoming(p);
  // The top byte is the source's version and bit 0 says that it offers more than three types. For
  // example 0x05000001 is version 5 with the types in the `XdndTypeList` property; with bit 0
  // clear they are words 2 to 4 of the message itself.
  uint32_t version = e.data.data32[1] >> 24;
  if (version < MIN_VERSION) return;
  auto drag = std::make_unique<TargetDrag>();
  drag->source = e.data.data32[0];
  drag->version = std::min(version, VERSION);
  std::vector<uint32_t> types;
  if (e.data.data32[1] & 1) types = words_of(p, drag->source, p.system->atoms.XdndTypeList, XCB_ATOM_ATOM, MAX_TYPES);
  else types.assign(e.data.data32 + 2, e.data.data32 + 5);
  drag->offers_uri_list = std::ranges::find(types, p.system->atoms.text_uri_list) != types.end();
  p.incoming = std::move(drag);
}

// Needs `p.incoming` to be set; `client_message` checks that and the source.
void position(WindowPointer& p, const xcb_client_message_event_t& e) {
  TargetDrag& drag = *p.incoming;
  // Screen coordinates to the window's.
  xcb_connection_t* c = p.system->connection->xcb();
  // x is in the high half and y in the low half, both signed: 0x0064FFF6 is x = 100, y = -10.
  // Without the 16-bit casts, points left of or above the origin would turn into large positive
  // numbers.
  int16_t root_x = int16_t(e.data.data32[2] >> 16), root_y = int16_t(e.data.data32[2] & 0xffff);
  auto reply = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, p.system->connection->root(), p.xid, root_x, root_y), nullptr);
  // Without a reply the drag keeps its previous position. Device pixels are divided by the scale,
  // so 300 at scale 1.5 becomes 200.
  if (reply) {
    drag.position = {zoda::px(float(reply->dst_x) / p.scale), zoda::px(float(reply->dst_y) / p.scale)};
    free(reply);
  }
  if (!drag.offers_uri_list) {
    send_status(p, drag, false);
    return;
  }
  switch (drag.data) {
    case TargetDrag::Data::NotAsked:
      // The paths come with the entered event: ask for them now; the status waits for them.
      xcb_convert_selection(c, p.xid, p.system->atoms.XdndSelection, p.system->atoms.text_uri_list,
                            p.system->atoms.ZODA_XDND_DATA, e.data.data32[3]);
      p.system->connection->flush();
      drag.data = TargetDrag::Data::Asked;
      drag.position_waits = true;
      break;
    // Positions that come during the wait have already updated `drag.position`, so one flag is
    // enough: the list's arrival delivers the latest point and sends a single status.
    case TargetDrag::Data::Asked: drag.position_waits = true; break;
    case TargetDrag::Data::Ready:
    case TargetDrag::Data::Refused: deliver_position(p, drag); break;
  }
}

// The source's answer to our request for the list.
void list_arrived(WindowPointer& p, const xcb_selection_notify_event_t& e) {
  TargetDrag& drag = *p.incoming;
  // Refused is set up front, so each failure below can simply fall through. Only a list that
  // yields at least one path changes it to Ready.
  drag.data = TargetDrag::Data::Refused;
  if (e.property != XCB_ATOM_NONE) {
    xcb_connection_t* c = p.system->connection->xcb();
    // One more word than the limit tells an over-long list from one that fits exactly.
    uint32_t words = uint32_t(uri_list::MAX_BYTES / 4 + 1);
    // The delete flag removes the property from our window once it was read to its end.
    auto reply = xcb_get_property_reply(
        c, xcb_get_property(c, 1, p.xid, e.property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr);
    if (!reply) {
      MIRVO_WARN(LOG_TARGET, "a dragged file list could not be read");
    } else if (reply->type != p.system->atoms.text_uri_list || reply->format != 8 || reply->bytes_after > 0) {
      // Incremental transfers and other types are not read.
      MIRVO_WARN(LOG_TARGET, "a dragged file list was refused: not a text/uri-list of at most {} bytes",
                 uri_list::MAX_BYTES);
    } else {
      std::string text(size_t(xcb_get_property_value_length(reply)), '\0');
      std::memcpy(text.data(), xcb_get_property_value(reply), text.size());
      uri_list::Parsed parsed = uri_list::parse(text, p.system->hostname);
      if (parsed.too_large) MIRVO_WARN(LOG_TARGET, "a dragged file list over {} bytes was refused", uri_list::MAX_BYTES);
      if (parsed.truncated)
        MIRVO_WARN(LOG_TARGET, "a dragged file list was cut to its first {} entries", uri_list::MAX_ENTRIES);
      if (parsed.rejected) MIRVO_DEBUG(LOG_TARGET, "{} dragged entries were no local files", parsed.rejected);
      if (!parsed.paths.empty()) {
        drag.paths.paths = std::move(parsed.paths);
        drag.data = TargetDrag::Data::Ready;
      }
    }
    free(reply);
  }
  // A waiting drop goes first and makes a waiting position pointless, since the finish message
  // answers it. `deliver_drop` frees the drag, so `drag` must not be used after it.
  if (drag.drop_waits) {
    deliver_drop(p);
  } else if (std::exchange(drag.position_waits, false)) {
    deliver_position(p, drag);
  }
}

// ---- source

// The drop target under a point of the screen: the deepest window there that is XdndAware.
std::optional<std::pair<uint32_t, uint32_t>> target_at(WindowPointer& p, int32_t root_x, int32_t root_y) {
  // Walks down from the root, asking at each level which child holds the point. It goes on below
  // an aware window, so a deeper aware one replaces it. Each level costs up to two blocking round
  // trips, and the depth limit bounds them.
  xcb_connection_t* c = p.system->connection->xcb();
  uint32_t root = p.system->connection->root();
  uint32_t window = root;
  std::optional<std::pair<uint32_t, uint32_t>> found;
  for (int depth = 0; depth < MAX_WINDOW_DEPTH; ++depth) {
    auto reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, root, window, int16_t(root_x), int16_t(root_y)), nullptr);
    uint32_t child = reply ? reply->child : uint32_t(XCB_WINDOW_NONE);
    free(reply);
    if (child == XCB_WINDOW_NONE) break;
    window = child;
    std::vector<uint32_t> aware = words_of(p, window, p.system->atoms.XdndAware, XCB_ATOM_ATOM, 1);
    if (!aware.empty() && aware[0] >= MIN_VERSION) found = std::pair(window, std::min(aware[0], VERSION));
  }
  return found;
}

void send_position(WindowPointer& p, SourceDrag& drag) {
  // The casts to 16 bits keep a negative y out of the x half: x = 100, y = -10 packs to
  // 0x0064FFF6. From here until a status arrives, `outgoing_motion` only marks that a newer
  // position waits.
  send_message(p, drag.target, p.system->atoms.XdndPosition,
               {p.xid, 0, (uint32_t(uint16_t(drag.root_x)) << 16) | uint16_t(drag.root_y), drag.time,
                p.system->atoms.XdndActionCopy});
  drag.awaiting_status = true;
  drag.position_waits = false;
}

void leave_target(WindowPointer& p, SourceDrag& drag) {
  // Does nothing without a target. Clearing the flags lets the next target get its first position
  // at once, without waiting for a status the old one owed.
  if (!drag.target) return;
  send_message(p, drag.target, p.system->atoms.XdndLeave, {p.xid, 0, 0, 0, 0});
  drag.target = 0;
  drag.accepted = drag.awaiting_status = drag.position_waits = false;
}

void serve_selection(WindowPointer& p, const xcb_selection_request_event_t& e) {
  xcb_connection_t* c = p.system->connection->xcb();
  const pointer::PointerAtoms& atoms = p.system->atoms;
  // A requestor that names no property gets the answer in one named after the target, the
  // convention for old clients.
  uint32_t property = e.property == XCB_ATOM_NONE ? e.target : e.property;
  // What fits in one request; longer lists are refused rather than sent in pieces.
  size_t max_bytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
  if (e.target == atoms.text_uri_list && p.outgoing && p.outgoing->data.size() <= max_bytes) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, property, atoms.text_uri_list, 8,
                        uint32_t(p.outgoing->data.size()), p.outgoing->data.data());
  } else if (e.target == atoms.TARGETS) {
    uint32_t targets[] = {atoms.TARGETS, atoms.text_uri_list};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, property, XCB_ATOM_ATOM, 32, 2, targets);
  } else {
    // A refusal is still announced, with no property, so the requestor is not left waiting.
    property = XCB_ATOM_NONE;
  }
  x11::selection::notify_requestor(c, e.time, e.requestor, e.selection, e.target, property);
  p.system->connection->flush();
}

}  // namespace

bool client_message(WindowPointer& p, const x11::EventBytes& event) {
  auto e = x11::event_as<xcb_client_message_event_t>(event);
  const pointer::PointerAtoms& atoms = p.system->atoms;
  if (e.format != 32) return false;
  // Word 0 carries the sender's window in each of these messages, and all but enter and finished
  // are matched against the current drag by it. Those that do not match still return true, because
  // they belong to this protocol.
  uint32_t from = e.data.data32[0];
  if (e.type == atoms.XdndEnter) {
    enter(p, e);
  } else if (e.type == atoms.XdndPosition) {
    if (p.incoming && p.incoming->source == from) position(p, e);
  } else if (e.type == atoms.XdndLeave) {
    if (p.incoming && p.incoming->source == from) end_incoming(p);
  } else if (e.type == atoms.XdndDrop) {
    if (p.incoming && p.incoming->source == from) {
      if (p.incoming->data == TargetDrag::Data::Asked) p.incoming->drop_waits = true;
      else deliver_drop(p);
    }
  } else if (e.type == atoms.XdndStatus) {
    // A status from a target the pointer has left no longer matches and is dropped. A match frees
    // the way for the held position, which goes out with the newest coordinates unless the button
    // is already up.
    if (p.outgoing && p.outgoing->target == from) {
      SourceDrag& drag = *p.outgoing;
      drag.accepted = e.data.data32[1] & 1;
      drag.awaiting_status = false;
      if (drag.position_waits && drag.active) send_position(p, drag);
    }
  } else if (e.type == atoms.XdndFinished) {
    MIRVO_DEBUG(LOG_TARGET, "dragging_session_ended operation={}", e.data.data32[1] & 1 ? "copy" : "none");
  } else {
    return false;
  }
  return true;
}

bool selection_event(WindowPointer& p, const x11::EventBytes& event) {
  const pointer::PointerAtoms& atoms = p.system->atoms;
  if (event.type() == XCB_SELECTION_NOTIFY) {
    auto e = x11::event_as<xcb_selection_notify_event_t>(event);
    if (e.selection != atoms.XdndSelection) return false;
    // An answer that no drag waits for is consumed without effect.
    if (p.incoming && p.incoming->data == TargetDrag::Data::Asked) list_arrived(p, e);
    return true;
  }
  // Anything but a notify is read as a request, so callers must pass only these two event types.
  auto e = x11::event_as<xcb_selection_request_event_t>(event);
  if (e.selection != atoms.XdndSelection) return false;
  serve_selection(p, e);
  return true;
}

void outgoing_motion(WindowPointer& p, int32_t root_x, int32_t root_y, uint32_t time) {
  // Needs `p.outgoing`. The point and time are stored before anything is sent, so a position held
  // back for a status later goes out with the latest values.
  SourceDrag& drag = *p.outgoing;
  drag.root_x = root_x;
  drag.root_y = root_y;
  drag.time = time;
  std::optional<std::pair<uint32_t, uint32_t>> target = target_at(p, root_x, root_y);
  uint32_t window = target ? target->first : 0;
  if (window != drag.target) {
    leave_target(p, drag);
    if (target) {
      drag.target = window;
      drag.target_version = target->second;
      // The version goes in the top byte, 5 << 24 = 0x05000000. Bit 0 stays clear because the
      // single type fits in the message.
      send_message(p, window, p.system->atoms.XdndEnter,
                   {p.xid, drag.target_version << 24, p.system->atoms.text_uri_list, 0, 0});
    }
  }
  if (!drag.target) return;
  if (drag.awaiting_status) drag.position_waits = true;
  else send_position(p, drag);
}

void outgoing_release(WindowPointer& p, uint32_t time) {
  SourceDrag& drag = *p.outgoing;
  // Needs `p.outgoing`. With `active` off, a late status sends no further position. A target that
  // has not answered yet counts as not accepting and gets a leave.
  drag.active = false;
  if (drag.target && drag.accepted) {
    send_message(p, drag.target, p.system->atoms.XdndDrop, {p.xid, 0, time, 0, 0});
    drag.target = 0;
  } else {
    leave_target(p, drag);
  }
  p.stop_synthetic_drag();
  send_file_drop(p, FileDropEvent::outgoing_drag_ended());
}

void end_incoming(WindowPointer& p) {
  // The drag is detached before the framework is told, and left is sent only if entered was
  // delivered.
  std::unique_ptr<TargetDrag> drag = std::move(p.incoming);
  if (drag && drag->entered) send_file_drop(p, FileDropEvent::left());
}

}  // namespace zoda_linux::xdnd
