/*
 * Compares the model's tab trees with tables the caller passes in and keeps nothing between calls.
 * To place a stray terminal, `adoption_candidates` first drops those that are shown or in
 * transition, then `adoption_record` reads the labels of the rest and turns them into model ids,
 * provided the machine's slot is loaded. The other functions walk the trees for addresses and
 * panes, or filter a list or table by what the trees still hold.
 */
#include "src/mirror_sync/upkeep.h"

#include <algorithm>

#include "src/mirror_sync/mirror_sync.h"

namespace mirvo_app::mirror_sync {

namespace {

using support::json::Value;

// `is_orphan_copy` and `keep_existing_ids` both ask here, so they agree on what a tree still
// holds.
bool upkeep_tree_holds(const model::Model& model, std::string_view id) { return model.tab_of(id) != nullptr; }

// A label that counts: a non-empty text.
const std::string* upkeep_label(const Value& labels, std::string_view name) {
  const Value* v = labels.find(name);
  const std::string* text = v ? v->as_string() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

}  // namespace

std::vector<const model::Agent*> listed_agent_records(const model::Model& model, const Listed& listed) {
  std::vector<const model::Agent*> out;
  if (listed.empty()) return out;
  for (const auto& [address, agent] : model.agents)
    if (listed.contains(address) && model.status(address)) out.push_back(&agent);
  return out;
}

bool is_orphan_copy(std::string_view copy, const model::Model& model, const std::vector<Overlay>& overlays) {
  // Overlays are searched only when no tab holds the copy. One without a tree can still match by
  // its own copy id.
  if (upkeep_tree_holds(model, copy)) return false;
  return std::none_of(overlays.begin(), overlays.end(),
                      [&](const Overlay& o) { return o.copy == copy || (o.tree && o.tree->find(copy)); });
}

std::optional<Adoption> adoption_record(std::string_view address, const Value& record, const mirror::SlotMap& slots) {
  const std::string_view machine = mirror::machine_of(address);
  auto slot = slots.find(std::string(machine));
  // Until the document is loaded, the arriving copy may still replace this machine's layout, so
  // placement waits. Losing the connection clears `loaded` as well.
  if (slot == slots.end() || !slot->second.loaded) return std::nullopt;
  const Value* labels = record.find("labels");
  if (!labels || !labels->is_object()) return std::nullopt;
  const std::string* space = upkeep_label(*labels, "mirvo.space");
  if (!space) return std::nullopt;
  // The space is required but the tab is not: without a usable tab label the adoption names the
  // space alone.
  const std::string* tab = upkeep_label(*labels, "mirvo.tab");

  // Labels carry the machine's own ids; the model qualifies them.
  const std::optional<std::string_view> named = mirror::machine_named(machine);
  Adoption out{std::string(address), mirror::qualify(*space, named), std::nullopt};
  if (tab) out.tab = mirror::qualify(*tab, named);
  return out;
}

std::vector<Adoption> adoption_candidates(const model::Model& model, const Listed& listed, const TextSet& changing,
                                          const TextSet& ending, const mirror::SlotMap& slots) {
  std::vector<Adoption> out;
  for (const auto& [address, record] : listed) {
    // A terminal that is being moved or ended may be in no pane for the moment; adopting it now
    // would place it a second time or bring it back.
    if (changing.contains(address) || ending.contains(address) || model.pane_of(address)) continue;
    if (auto adoption = adoption_record(address, record, slots)) out.push_back(std::move(*adoption));
  }
  return out;
}

std::vector<std::string> all_terminal_addresses(const model::Model& model) {
  std::vector<std::string> out;
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (std::string& a : model::addresses(tab)) out.push_back(std::move(a));
  return out;
}

std::vector<std::string> visible_pane_ids(const model::Tab* tab) {
  std::vector<std::string> out;
  if (!tab) return out;
  const layout::Node* start = &tab->root;
  // A zoomed id that the tree no longer holds falls back to the whole tree instead of showing
  // nothing.
  if (tab->zoomed)
    if (const layout::Node* zoomed = tab->root.find(*tab->zoomed)) start = zoomed;
  for (const layout::Node* block : start->visible_blocks())
    if (model::is_pane(*block)) out.push_back(block->id);
  return out;
}

void keep_existing_ids(std::vector<std::string>& ids, const model::Model& model, const TextSet& live_copies) {
  std::erase_if(ids, [&](const std::string& id) { return !live_copies.contains(id) && !upkeep_tree_holds(model, id); });
}

std::vector<std::pair<std::string, std::string>> terminal_pane_pairs(const model::Model& model) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const layout::Node* node : tab.root.walk())
        if (const std::string* address = model::terminal_address(*node)) out.emplace_back(node->id, *address);
  return out;
}

void prune_attachments(model::TextMap<std::string>& attachments, const model::Model& model, const Listed& listed) {
  // An entry maps a pane id to a terminal address, and failing either test drops it. An empty
  // `listed` therefore clears the whole table.
  std::erase_if(attachments, [&](const auto& entry) {
    return !listed.contains(entry.second) || !model.address_of(entry.first);
  });
}

}  // namespace mirvo_app::mirror_sync
