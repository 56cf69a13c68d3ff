// System window tabs: the operating system may group windows as tabs of one native frame. The
// App mirrors those groups in one global, fed by the windows' platform events: which windows
// share a group and in what order, when each was last active, and whether the tab bar shows.
// X11 has no native tabs: there the Linux platform reports no groups, and only the windows'
// own events (close, activation) reach the controller.
//
// Every operation but `init` takes the controller for modification, so the global's observers
// hear of each call, whether or not it changed anything.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/async/time.h"

namespace zoda::app {

struct SystemWindowTab {
  AnyWindowHandle handle;
  WindowId id;
  std::string title;
  Instant last_active;  // when the window's active status last changed

  // An entry made now, for the window the handle names.
  static SystemWindowTab make(std::string title, AnyWindowHandle handle, Instant now);
  friend bool operator==(const SystemWindowTab& a, const SystemWindowTab& b) {
    return a.handle == b.handle && a.handle.root_type() == b.handle.root_type() && a.id == b.id && a.title == b.title &&
           a.last_active == b.last_active;
  }
};

class SystemWindowTabController {
 public:
  // Groups by key; a key ordered map, so "the first group" is the same on every run. No group is
  // ever empty.
  using Groups = std::map<size_t, std::vector<SystemWindowTab>>;

  const Groups& tab_groups() const { return groups_; }
  std::optional<bool> visible() const { return visible_; }
  // The group that holds the window, if any.
  const std::vector<SystemWindowTab>* tabs(WindowId id) const;

  // Installs an empty controller (with the application).
  static void init(App& app);
  // Sets the tab bar's visibility unless a window reported it already.
  static void init_visible(App& app, bool visible);
  // Sets it whatever it was (the tab bar was toggled).
  static void set_visible(App& app, bool visible);
  // The window joins the group whose windows are exactly the others in `group` (the platform's
  // list for its native group, the window included), at its end; else `group` becomes a new one.
  static void add_tab(App& app, WindowId id, std::vector<SystemWindowTab> group);
  // Takes the window out of every group; gives the entry last taken out.
  static std::optional<SystemWindowTab> remove_tab(App& app, WindowId id);
  // Activates the tab after (before) the window's in its group, wrapping around.
  static void select_next_tab(App& app, WindowId id);
  static void select_previous_tab(App& app, WindowId id);
  // Every group into one, keyed 0, starting with the window's group.
  static void merge_all_windows(App& app, WindowId id);
  // The window leaves its group and founds a group of its own.
  static void move_tab_to_new_window(App& app, WindowId id);
  static void update_last_active(App& app, WindowId id);

 private:
  size_t next_key() const;
  static void select_tab(App& app, WindowId id, bool next);

  Groups groups_;
  std::optional<bool> visible_;
};

}  // namespace zoda::app

namespace zoda {
using app::SystemWindowTab;
using app::SystemWindowTabController;
}  // namespace zoda
