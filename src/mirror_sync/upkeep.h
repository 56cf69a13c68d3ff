// The questions the window asks while it tidies its own tables against the model: which agent
// records the core still lists, which mod copies nothing shows any more, which listed terminals
// no pane shows yet and where they belong, which panes are visible, and which pane shows which
// terminal. None of them changes the model; two trim the table they are given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/mirror/mirror.h"
#include "src/model/model.h"
#include "support/json.h"

namespace mirvo_app::mirror_sync {

// The terminal records the core last listed, by address.
using Listed = model::TextMap<support::json::Value>;
// A set of ids or addresses.
using TextSet = std::unordered_set<std::string, model::TextHash, std::equal_to<>>;

// An open overlay: the id of its mod copy and its layout tree, which it may lack.
struct Overlay {
  std::string copy;
  const layout::Node* tree = nullptr;
};

// A listed terminal that no pane shows, with the space and tab its labels place it in (model ids).
struct Adoption {
  std::string address;
  std::string space;
  std::optional<std::string> tab;
  friend bool operator==(const Adoption&, const Adoption&) = default;
};

// The agent records of listed terminals that show a state. Valid until the model next changes.
std::vector<const model::Agent*> listed_agent_records(const model::Model& model, const Listed& listed);
// No tab tree of any space and no open overlay holds the copy id.
bool is_orphan_copy(std::string_view copy, const model::Model& model, const std::vector<Overlay>& overlays);
// Where a terminal's labels ("mirvo.space", "mirvo.tab") place it, once its machine's document is
// loaded.
std::optional<Adoption> adoption_record(std::string_view address, const support::json::Value& record,
                                        const mirror::SlotMap& slots);
// The listed terminals to place into panes: those no pane shows, no pane change is moving and
// the window is not ending.
std::vector<Adoption> adoption_candidates(const model::Model& model, const Listed& listed, const TextSet& changing,
                                          const TextSet& ending, const mirror::SlotMap& slots);
// The addresses of every terminal pane, depth first, tab by tab; empty ones and repeats included.
std::vector<std::string> all_terminal_addresses(const model::Model& model);
// The panes drawn for a tab, in drawing order: the zoomed pane's, else the whole tree's.
std::vector<std::string> visible_pane_ids(const model::Tab* tab);
// Keeps the ids that name a live copy or a node of some tab tree, in order.
void keep_existing_ids(std::vector<std::string>& ids, const model::Model& model, const TextSet& live_copies);
// (pane id, terminal address) of every terminal pane, empty addresses included.
std::vector<std::pair<std::string, std::string>> terminal_pane_pairs(const model::Model& model);
// Drops the attachments whose pane is no terminal pane any more or whose terminal is not listed.
void prune_attachments(model::TextMap<std::string>& attachments, const model::Model& model, const Listed& listed);

}  // namespace mirvo_app::mirror_sync
