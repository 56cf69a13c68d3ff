// The window's world: spaces, tabs and panes across machines, and what agents report.
//
// The model is a plain value, owned by the window and touched only on its UI thread. There is no
// index by id: every lookup scans spaces in order, tabs in order and each tab's tree in pre-order,
// and takes the first match. Ids of another machine's items are qualified ("<machine>/<id>").
// `active` pointers (of the model, of a space) may name items that are gone; every reader falls
// back to the first space or tab.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/layout/node.h"

namespace mirvo_app::model {

// Hashing for maps keyed by text that are searched with a string_view.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// How many recently closed spaces are remembered, and how many former foci a tab keeps.
inline constexpr size_t recent_limit = 20;
inline constexpr size_t history_limit = 32;

// A closed space that can be opened again.
struct Recent {
  std::string name;  // possibly empty
  std::string folder;
  friend bool operator==(const Recent&, const Recent&) = default;
};

// What the window learnt about a terminal's working folder.
struct FolderInfo {
  std::string top;                    // the repository's top folder, or the folder itself
  std::optional<std::string> branch;  // absent when unknown or HEAD is detached
  friend bool operator==(const FolderInfo&, const FolderInfo&) = default;
};

// What a terminal whose program reports a status last said, and what the user has seen of it.
struct Agent {
  std::optional<uint64_t> seen_turn;  // the latest turn the user is known to have seen
  std::optional<std::string> word;    // the last status word; absent when none is reported
  std::optional<std::string> app;     // the reporting program's name
  uint64_t turn = 0;
  uint64_t seq = 0;         // the model's `changes` right after the last word change
  uint64_t changed_at = 0;  // ms since the Unix epoch of the last word change
  bool seen = true;         // the user has seen the latest result
  friend bool operator==(const Agent&, const Agent&) = default;
};

// The state a terminal shows, ordered by rank: a roll-up shows the highest.
enum class Status : uint8_t { Idle = 1, Working = 2, Done = 3, Blocked = 4 };
const char* status_word(Status s);  // "idle", "working", "done", "blocked"

// What a change of status word deserves from the window.
enum class Alert : uint8_t { None, Blocked, Done };

struct Tab {
  layout::Node root;                     // a row whose id is the tab's; the panes below it
  std::optional<uint64_t> settled;       // ms since the Unix epoch when the tab was settled
  std::string id;
  std::string name;                      // empty: shown by its number
  std::vector<std::string> before;       // pane ids in the order they lost focus, oldest first
  std::optional<std::string> focused;    // may name a pane that is gone
  std::optional<std::string> zoomed;     // the pane shown alone

  // A tab whose root row holds the one pane and gives it the focus.
  static Tab with_pane(std::string id, std::string name, layout::Node pane);
  // The same with a terminal block; the address is empty until its terminal starts.
  static Tab with_terminal(std::string id, std::string name, std::string pane_id, std::string address);

  // The remembered focus when its node still exists, else the first pane in depth-first order.
  std::optional<std::string> focused_pane() const;
  // Moves the focus, remembering the pane that had it. The id is not checked against the tree.
  void focus(std::string_view pane_id);

  friend bool operator==(const Tab&, const Tab&) = default;
};

struct Space {
  std::string id;
  std::string name;  // empty: named after its folder
  std::string folder;
  std::vector<Tab> tabs;
  std::optional<std::string> machine;  // absent for this machine's spaces
  std::optional<std::string> active;   // the active tab's id; may name a missing tab

  // The tab `active` names, else the first tab; none without tabs.
  const Tab* active_tab() const;
  friend bool operator==(const Space&, const Space&) = default;
};

// A pane is a block showing a terminal or a mod.
bool is_pane(const layout::Node& node);
// The address a terminal pane shows; null for every other node.
const std::string* terminal_address(const layout::Node& node);
// The terminal addresses of a tab's terminal panes in depth-first order, empty ones included.
std::vector<std::string> addresses(const Tab& tab);
// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
uint64_t now_ms();

class Model {
 public:
  std::vector<Space> spaces;
  std::optional<std::string> active;  // the active space's id; may name a missing space
  std::vector<Recent> recent;         // newest first
  std::map<std::string, std::string> pane_folders;  // pane id -> last known working folder
  TextMap<Agent> agents;                            // terminal address -> agent record
  TextMap<FolderInfo> folders;                      // terminal address -> folder knowledge
  uint64_t changes = 0;                             // counts every change of a status word

  // A fresh identifier: the prefix ("sp" space, "tb" tab, "p" pane, "s" split, "n" layout node)
  // followed by 32 lower-case hexadecimal digits from two random 64-bit numbers.
  static std::string fresh_id(std::string_view prefix);
  // The same, qualified as "<machine>/<id>" when the item belongs to another machine.
  static std::string fresh_id_on(std::string_view prefix, std::optional<std::string_view> machine);

  friend bool operator==(const Model&, const Model&) = default;

  // ---- Queries; none fails, a missing id gives none.
  const Space* space(std::string_view id) const;
  Space* space(std::string_view id);
  const Tab* tab(std::string_view id) const;
  Tab* tab(std::string_view id);
  const Space* active_space() const;
  const Tab* active_tab() const;
  std::optional<std::string> focused_pane() const;
  // The first tab whose tree holds a node with the id, the root included.
  const Tab* tab_of(std::string_view node_id) const;
  Tab* tab_of_mut(std::string_view node_id);
  // The first space with a tab of that id or a tree holding a node of that id.
  const Space* space_of(std::string_view id) const;
  // The first terminal pane showing the address.
  std::optional<std::string> pane_of(std::string_view address) const;
  // The address of the first node with the id when it is a terminal pane.
  std::optional<std::string> address_of(std::string_view node_id) const;
  size_t terminal_pane_count() const;
  // The tab's name, or its 1-based position in the space ("1" when it is not there).
  static std::string tab_name(const Space& space, const Tab& tab);
  // The space's name, or one made from the folder its first terminal works in.
  std::string space_name(const Space& space, std::string_view home) const;

  // ---- Structural operations. None reports an error: a missing target gives false or nothing
  // and leaves the model unchanged.
  void add_space(std::string id, std::string name, std::string folder, Tab tab);
  // Inserts after the space's active tab and makes it active; false (tab dropped) without the space.
  bool add_tab(std::string_view space_id, Tab tab);
  // Splits are refused (false) when the tab's tree would nest deeper than layout::max_depth;
  // split_refusal gives the message for the person.
  bool split(std::string_view target, layout::Direction direction, std::string pane_id, std::string address);
  bool split_with(std::string_view target, layout::Direction direction, layout::Node pane);
  std::optional<std::string> split_refusal(std::string_view target, layout::Direction direction,
                                           const layout::Node& pane) const;
  // Moves a pane beside (edge) or onto (no edge: the two exchange places) another pane of the
  // same tab; true when the tab changed. False too when the tree would nest too deep.
  bool move_pane(std::string_view pane, std::string_view target, std::optional<layout::Edge> edge);
  // Moves a space to a 1-based position, kept within its machine's group.
  bool move_space(std::string_view space_id, size_t position);
  // Groups the spaces by machine, this machine's first, then by name; stable within a machine.
  void sort_by_machine();

  struct PaneRemoval {
    bool tab = false;    // the pane was its tab's last, so the tab went too
    bool space = false;  // ... and it was its space's last tab
  };
  PaneRemoval remove_pane(std::string_view pane_id);
  struct TabRemoval {
    std::vector<std::string> addresses;  // of the removed tab's terminals
    bool space = false;                  // the space went with its last tab
  };
  TabRemoval remove_tab(std::string_view tab_id);
  // The addresses of all the removed space's terminals.
  std::vector<std::string> remove_space(std::string_view space_id);
  bool select_tab(std::string_view tab_id);
  // Focuses the pane and makes its tab and space active.
  bool focus_pane(std::string_view pane_id);
  // Marks a tab settled; an active settled tab hands the activity on to the next unsettled one.
  bool settle(std::string_view tab_id, uint64_t time_ms);
  bool unsettle(std::string_view tab_id);

  // ---- Agent status and attention.
  // Records a reported status word; true when the word changed.
  bool set_word(std::string_view address, std::optional<std::string> word, std::optional<std::string> app,
                bool in_view);
  // Records the reported turn and the known seen turn of an existing record; true on a change.
  bool set_turn(std::string_view address, uint64_t turn, std::optional<uint64_t> seen_turn);
  // Marks the records as seen; true when one was not.
  bool mark_seen(const std::vector<std::string>& addresses);
  std::optional<Status> status(std::string_view address) const;
  std::optional<Status> rollup(const std::vector<std::string>& addresses) const;
  // Whether a change of word from `old_word` to `new_word` deserves an alert.
  Alert alert_for(std::string_view address, bool has_parent, const std::optional<std::string>& old_word,
                  const std::optional<std::string>& new_word, bool in_view) const;

 private:
  // The first space holding the node (or tab) id, with the index of the tab that holds it.
  std::pair<Space*, size_t> locate(std::string_view node_id);
};

}  // namespace mirvo_app::model
