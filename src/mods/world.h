// The world as mods read it: named JSON values ("spaces", "panes", "terminals", ...) that the
// window stores on the UI thread, each with a count of its changes, the ids of the copies shown
// now, and which slots each copy has read, with the count it saw, so that only copies that read a
// changed slot render again, once per change however many of their slots changed.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "src/mods/shared.h"
#include "support/json.h"

namespace mirvo_app::mods {

class World {
 public:
  // Replaces the slot's value; true when it differs from the stored one (JSON equality). A slot
  // stored for the first time counts as changed.
  bool store(std::string_view slot, support::json::Value value);
  // Adds one to the slot's change count.
  void raise(std::string_view slot);
  // Stores and, when that changed the value, raises the count.
  bool store_counted(std::string_view slot, support::json::Value value);

  // The slot's value; before its first store, the value mods start from for the nine slots of
  // the world (null for "layout", "focused" and "window", [] for "spaces", "machines", "agents",
  // "panes" and "terminals", {} for "floats"), and none for any other name.
  const support::json::Value* get(std::string_view slot) const;
  uint64_t count(std::string_view slot) const;
  // The version of the slot's stored value: another for every stored value that differs, unique
  // among all worlds of the process; 0 before the first store.
  uint64_t version(std::string_view slot) const;
  // The derived terminal records, as stored under "terminals"; [] before the first store.
  const support::json::Value& terminals() const;

  // A copy read a slot: its first read records the slot's count of that moment; later reads
  // change nothing until the next re-render check.
  void record(uint64_t view, std::string_view slot);
  // Whether a slot the view read has changed since it last looked; every slot it read is brought
  // up to date, so one change is one re-render. A view that read nothing never changes.
  bool changed(uint64_t view);
  void forget_view(uint64_t view);

  // The views of the copies shown now, replaced whole by the window.
  void set_shown(std::set<uint64_t> views) { shown_ = std::move(views); }
  const std::set<uint64_t>& shown() const { return shown_; }
  bool is_shown(uint64_t view) const { return shown_.contains(view); }

 private:
  struct Slot {
    support::json::Value value;
    uint64_t count = 0;
    uint64_t version = 0;
  };
  std::map<std::string, Slot, std::less<>> slots_;
  std::unordered_map<uint64_t, std::map<std::string, uint64_t, std::less<>>> reads_;
  std::set<uint64_t> shown_;
};

}  // namespace mirvo_app::mods
