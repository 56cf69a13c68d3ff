// XDND (version 5), both ways. As a drop target the window announces itself with `XdndAware`,
// asks the source for `text/uri-list` at the first position, answers every position with a
// status and every drop with a finish; the framework sees entered, moved, dropped and left. As
// a source it owns `XdndSelection`, serves the list as `text/uri-list`, and follows the held
// button over other clients' windows until the release drops it there.
//
// Other clients may send anything: messages of a source that is not the current one are
// ignored, a list is read only whole, directly and within the size limit, and nothing waits
// for an answer, so a peer that never answers stalls nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zoda/base/geometry.h"
#include "zoda/platform/input.h"
#include "zoda_linux/x11/connection.h"

namespace zoda_linux::pointer {
struct WindowPointer;
}

namespace zoda_linux::xdnd {

using pointer::WindowPointer;

inline constexpr uint32_t VERSION = 5;

// A drag over the window from another client (or from this one).
struct TargetDrag {
  uint32_t source = 0;
  uint32_t version = 0;
  bool offers_uri_list = false;
  enum class Data : uint8_t { NotAsked, Asked, Ready, Refused };
  Data data = Data::NotAsked;
  zoda::ExternalPaths paths;
  bool entered = false;           // the framework got the entered event
  bool position_waits = false;    // a position waits for the data before its status
  bool drop_waits = false;        // the drop came before the data
  zoda::Point<zoda::Pixels> position;
};

// A drag of files out of the window.
struct SourceDrag {
  std::string data;  // the text/uri-list served for XdndSelection
  bool active = false;  // the button is still held
  uint32_t target = 0;
  uint32_t target_version = 0;
  bool awaiting_status = false;
  bool position_waits = false;
  int32_t root_x = 0, root_y = 0;
  uint32_t time = 0;
  bool accepted = false;
};

// A client message of the XDND protocol; answers whether it was one.
bool client_message(WindowPointer& pointer, const x11::EventBytes& event);
// SelectionNotify (our request for the list answered) and SelectionRequest (a target asking
// for ours); answers whether it was one of ours.
bool selection_event(WindowPointer& pointer, const x11::EventBytes& event);
// The held button moved during an outgoing drag (screen coordinates).
void outgoing_motion(WindowPointer& pointer, int32_t root_x, int32_t root_y, uint32_t time);
// The button was released: the drag drops on an accepting target or leaves it.
void outgoing_release(WindowPointer& pointer, uint32_t time);
// A real button press in the window: any incoming drag is over (its source held the pointer).
void end_incoming(WindowPointer& pointer);

}  // namespace zoda_linux::xdnd
