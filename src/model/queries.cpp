// Read-only questions about the model: lookups by id, the active items and display names.
#include <chrono>
#include <variant>

#include "src/model/model.h"

namespace mirvo_app::model {

namespace {

bool name_is_separator(char c) { return c == '/' || c == '\\'; }

// Drops separators from the end only, so "/a/b//" gives "/a/b" and "/" gives an empty text, a case
// space_name handles apart. The result is a view into the caller's text and must not outlive it.
std::string_view name_strip_separators(std::string_view text) {
  while (!text.empty() && name_is_separator(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Only terminal and mod blocks count as panes; a node that is not a block fails before its content
// is looked at.
bool is_pane(const layout::Node& node) {
  if (!node.is_block()) return false;
  const auto& content = node.kind.content.value;
  return std::holds_alternative<layout::Content::Terminal>(content) ||
         std::holds_alternative<layout::Content::Mod>(content);
}

// The pointer borrows from the node and goes stale with it. The lookups below also use a null
// result as their test for "not a terminal".
const std::string* terminal_address(const layout::Node& node) {
  if (!node.is_block()) return nullptr;
  const auto* terminal = std::get_if<layout::Content::Terminal>(&node.kind.content.value);
  return terminal ? &terminal->address : nullptr;
}

const char* status_word(Status s) {
  switch (s) {
    case Status::Idle: return "idle";
    case Status::Working: return "working";
    case Status::Done: return "done";
    case Status::Blocked: return "blocked";
  }
  // Reached only by a value outside the four cases, which then reads as idle.
  return "idle";
}

uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a huge
  // time.
  if (since.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::vector<std::string> addresses(const Tab& tab) {
  std::vector<std::string> out;
  for (const layout::Node* node : tab.root.walk())
    if (const std::string* address = terminal_address(*node)) out.push_back(*address);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Tabs and spaces

std::optional<std::string> Tab::focused_pane() const {
  // The stored focus counts only while its node is still in this tab's tree. Otherwise the first
  // pane in walk order stands in, and a tab without panes gives nullopt.
  if (focused && root.find(*focused)) return focused;
  for (const layout::Node* node : root.walk())
    if (is_pane(*node)) return node->id;
  return std::nullopt;
}

const Tab* Space::active_tab() const {
  if (tabs.empty()) return nullptr;
  // An unset or stale id falls through to the first tab, so null means that the space has no tabs.
  if (active)
    for (const Tab& t : tabs)
      if (t.id == *active) return &t;
  return &tabs.front();
}

// ---------------------------------------------------------------------------------------------
// Lookups

const Space* Model::space(std::string_view id) const {
  for (const Space& s : spaces)
    if (s.id == id) return &s;
  return nullptr;
}

// as_const picks the const overload; without it this function would call itself without end.
// Casting const away is allowed because this model is not const.
Space* Model::space(std::string_view id) { return const_cast<Space*>(std::as_const(*this).space(id)); }

const Tab* Model::tab(std::string_view id) const {
  for (const Space& s : spaces)
    for (const Tab& t : s.tabs)
      if (t.id == id) return &t;
  return nullptr;
}

Tab* Model::tab(std::string_view id) { return const_cast<Tab*>(std::as_const(*this).tab(id)); }

const Space* Model::active_space() const {
  // With no active id there is no active space, even when spaces exist. An id that matches none
  // falls back to the first space.
  if (!active || spaces.empty()) return nullptr;
  const Space* found = space(*active);
  return found ? found : &spaces.front();
}

const Tab* Model::active_tab() const {
  const Space* s = active_space();
  return s ? s->active_tab() : nullptr;
}

std::optional<std::string> Model::focused_pane() const {
  const Tab* t = active_tab();
  return t ? t->focused_pane() : std::nullopt;
}

const Tab* Model::tab_of(std::string_view node_id) const {
  for (const Space& s : spaces)
    for (const Tab& t : s.tabs)
      if (t.root.find(node_id)) return &t;
  return nullptr;
}

Tab* Model::tab_of_mut(std::string_view node_id) { return const_cast<Tab*>(tab_of(node_id)); }

// Accepts either a tab's id or the id of a node inside a tab.
const Space* Model::space_of(std::string_view id) const {
  for (const Space& s : spaces)
    for (const Tab& t : s.tabs)
      if (t.id == id || t.root.find(id)) return &s;
  return nullptr;
}

// If several terminals show the same address, the first in space, tab and walk order wins.
std::optional<std::string> Model::pane_of(std::string_view address) const {
  for (const Space& s : spaces)
    for (const Tab& t : s.tabs)
      for (const layout::Node* node : t.root.walk())
        if (const std::string* a = terminal_address(*node); a && *a == address) return node->id;
  return std::nullopt;
}

std::optional<std::string> Model::address_of(std::string_view node_id) const {
  for (const Space& s : spaces)
    for (const Tab& t : s.tabs)
      if (const layout::Node* node = t.root.find(node_id)) {
        // The first node with this id settles the answer: when it is no terminal, the search ends
        // with nullopt.
        const std::string* a = terminal_address(*node);
        return a ? std::optional<std::string>(*a) : std::nullopt;
      }
  return std::nullopt;
}

// Counts nodes, not distinct addresses: two terminals on one address count as 2.
size_t Model::terminal_pane_count() const {
  size_t n = 0;
  for (const Space& s : spaces)
    for (const Tab& t : s.tabs)
      for (const layout::Node* node : t.root.walk()) n += terminal_address(*node) != nullptr;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Names

std::string Model::tab_name(const Space& space, const Tab& tab) {
  if (!tab.name.empty()) return tab.name;
  // Compares object addresses, so `tab` must be the element inside space.tabs and not a copy. An
  // unnamed third tab is called "3".
  for (size_t i = 0; i < space.tabs.size(); ++i)
    if (&space.tabs[i] == &tab) return std::to_string(i + 1);
  return "1";
}

std::string Model::space_name(const Space& space, std::string_view home) const {
  if (!space.name.empty()) return space.name;

  // The folder of the first terminal of the first tab that has one, as well as it is known.
  std::string_view folder = space.folder;
  for (const Tab& t : space.tabs) {
    const layout::Node* pane = nullptr;
    for (const layout::Node* node : t.root.walk())
      if (terminal_address(*node)) {
        pane = node;
        break;
      }
    if (!pane) continue;
    // `folders` is keyed by terminal address and is asked first; `pane_folders` is keyed by node
    // id. If neither has an entry, space.folder stands.
    if (auto info = folders.find(std::string_view(*terminal_address(*pane))); info != folders.end())
      folder = info->second.top;
    else if (auto known = pane_folders.find(pane->id); known != pane_folders.end())
      folder = known->second;
    // Later tabs are not tried, even when this terminal's folder was unknown.
    break;
  }

  const std::string_view stripped = name_strip_separators(folder);
  // Both sides are stripped, so "/home/a/" matches a home of "/home/a".
  if (folder.empty() || stripped == name_strip_separators(home)) return "~";
  // Only separators were left, as in "/", so the name is the first of them.
  if (stripped.empty()) return std::string(1, folder.front());
  // For "/srv/app/" the stripped text is "/srv/app"; cut moves from 8 to 5, just after the last
  // separator, and the name is "app".
  size_t cut = stripped.size();
  while (cut > 0 && !name_is_separator(stripped[cut - 1])) --cut;
  return std::string(stripped.substr(cut));
}

}  // namespace mirvo_app::model
