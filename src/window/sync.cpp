// Bringing the terminal views and the live mod copies in line with what the window shows, and
// settling focus afterwards.
#include <algorithm>
#include <set>
#include <string_view>

#include "src/mods/app_dir.h"
#include "src/window/internal.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// Makes the live terminal views and mod copies match what the model, layout and overlays ask for.
// sync compares the window with the SyncInputs kept from the last full run and merely redraws when
// nothing differs. Otherwise it attaches and detaches terminals, closes and loads copies, and then
// settles focus, marks turns as seen, publishes and saves. load and remove_copy handle one copy
// each, mod_failed takes a failure reported after loading, and memory_freed turns a burst of
// closing into one trim.
constexpr const char* kSyncLog = "mirvo_app::window::sync";
// How long a closing copy may clean up.
constexpr int64_t close_grace_ms = 250;
// How long closing must pause before what it freed goes back to the system.
constexpr int64_t trim_quiet_ms = 1'000;

// Falls back when the record or member is missing or the value does not read as unsigned. Larger
// values are clamped, so 70000 becomes 65535 where a bare cast would wrap to 4464.
uint16_t record_count(const json::Value* record, std::string_view member, uint16_t fallback) {
  if (!record) return fallback;
  const json::Value* v = record->find(member);
  if (!v) return fallback;
  auto n = v->as_u64();
  if (!n) return fallback;
  return static_cast<uint16_t>(std::min<uint64_t>(*n, UINT16_MAX));
}

using Wanted = std::map<std::string, mods::Instance>;

// A later insert under the same key replaces an earlier one.
void want(Wanted& wanted, std::string key, mods::Instance instance) {
  wanted.insert_or_assign(std::move(key), std::move(instance));
}

bool is_tab_with_header(const layout::Node& node) { return frame_header_mod(node) != nullptr; }

// What a sync reads of one machine's document slot.
struct SlotInputs {
  bool loaded = false;
  bool connected = false;
  std::optional<mirror::Document> document;
  friend bool operator==(const SlotInputs&, const SlotInputs&) = default;
};

// What a sync reads of one live copy and one terminal view.
struct CopyInputs {
  mods::Instance instance;
  std::optional<uint64_t> view;
  std::optional<std::string> error;
  friend bool operator==(const CopyInputs&, const CopyInputs&) = default;
};
struct TermInputs {
  std::string address;
  // The title belongs to the view, not to a window field, so a copy of its text is kept to notice
  // a change.
  std::string title;
  friend bool operator==(const TermInputs&, const TermInputs&) = default;
};

}  // namespace

// Everything `sync` and what it calls (visible, settle_focus, share_seen, publish, save) read
// of the window, as it stood when the last full sync ended. A sync is idempotent: run on its own
// result it attaches, loads, closes, focuses, publishes and writes nothing. So a sync that finds
// every one of these unchanged is skipped. A field that sync starts to read belongs here.
struct AppWindow::SyncInputs {
  model::Model model;
  layout::Node layout;
  layout::Node file_layout;
  std::string layout_name;
  std::string layout_text;
  std::string state_text;
  std::optional<layout::ThemeChoice> theme_choice;
  bool layout_writable = false;
  std::optional<std::string> focused_pane;
  std::optional<std::string> focused_block;
  std::optional<std::string> last_focus;
  std::vector<std::string> focus_history;
  std::optional<std::string> focused_agent;
  std::optional<std::string> last_shown_agent;
  model::TextMap<std::string> pane_terms;
  model::TextMap<json::Value> facts;
  std::map<std::string, std::string> folders;
  std::map<std::string, mods::Found> mods;
  std::vector<Overlay> overlays;
  std::map<std::string, CopyInputs> copies;
  std::map<std::string, TermInputs> terms;
  std::set<std::string> hovered_floats;
  std::map<std::string, SlotInputs> documents;
  std::set<std::string> heard;
  std::optional<mirror::View> view;
  std::string view_text;
  std::map<std::string, std::string> where_labels;
  std::map<std::string, uint64_t> seen_marks;
  std::map<std::string, uint64_t> seen_writes;
  // This comes from mods::home_dir(), not from a window field, so it is stored to be compared with
  // a fresh call.
  std::string home;
  bool active = false;
  bool tab_block_shown = false;
  bool dividing = false;
};

namespace {

std::map<std::string, SlotInputs> slot_inputs(const mirror::SlotMap& documents) {
  std::map<std::string, SlotInputs> out;
  for (const auto& [machine, slot] : documents) out.emplace(machine, SlotInputs{slot.loaded, slot.connected, slot.document});
  return out;
}

// Walks both maps in step, which relies on them yielding their machines in the same key order. The
// size check comes first so that the iterator cannot run past the end. Each comparison builds a
// SlotInputs and so copies the slot's document.
bool same_slots(const std::map<std::string, SlotInputs>& seen, const mirror::SlotMap& documents) {
  if (seen.size() != documents.size()) return false;
  auto it = seen.begin();
  for (const auto& [machine, slot] : documents) {
    if (it->first != machine || !(it->second == SlotInputs{slot.loaded, slot.connected, slot.document})) return false;
    ++it;
  }
  return true;
}

// Compares field by field, without building a CopyInputs. The watching flag of a copy is left out,
// so a change in it alone does not cause a full sync.
bool same_copies(const std::map<std::string, CopyInputs>& seen, const std::map<std::string, Copy>& copies) {
  if (seen.size() != copies.size()) return false;
  auto it = seen.begin();
  for (const auto& [key, copy] : copies) {
    if (it->first != key || it->second.view != copy.view || it->second.error != copy.error ||
        !(it->second.instance == copy.instance))
      return false;
    ++it;
  }
  return true;
}

bool same_terms(const std::map<std::string, TermInputs>& seen, const std::map<std::string, Term>& terms) {
  if (seen.size() != terms.size()) return false;
  auto it = seen.begin();
  for (const auto& [key, term] : terms) {
    if (it->first != key || it->second.address != term.address) return false;
    // A term without a view counts as having an empty title, the same rule sync uses when it
    // stores the title. The two must agree, or the comparison would never match for such a term.
    if (it->second.title != (term.view ? term.view->title() : std::string())) return false;
    ++it;
  }
  return true;
}

}  // namespace

// True when a full sync would find nothing to do. Every member of SyncInputs needs its comparison
// here as well as its assignment at the end of sync; a field missing from this list could change
// without the views and copies following. Once quitting() is set the answer is false, so syncs
// then run in full.
bool AppWindow::sync_inputs_unchanged() const {
  const SyncInputs* s = synced_.get();
  // No snapshot exists before the first full sync. A pending save also rules out the shortcut,
  // because the save() call is further down in sync.
  if (!s || save_pending_) return false;
  // Cheap members first, the big trees and tables last.
  return s->active == active && s->tab_block_shown == tab_block_shown && s->dividing == dividing &&
         s->layout_writable == layout_writable && s->layout_name == layout_name &&
         s->focused_pane == focused_pane && s->focused_block == focused_block && s->last_focus == last_focus &&
         s->focused_agent == focused_agent && s->last_shown_agent == last_shown_agent &&
         s->focus_history == focus_history && s->theme_choice == theme_choice && s->layout_text == layout_text &&
         s->state_text == state_text && s->view_text == view_text && s->hovered_floats == hovered_floats &&
         s->heard == heard && s->mods == mods && s->where_labels == where_labels && s->seen_marks == seen_marks &&
         s->seen_writes == seen_writes && s->pane_terms == pane_terms && s->folders == folders &&
         s->overlays == overlays && same_slots(s->documents, documents) && s->view == view &&
         same_copies(s->copies, copies) && same_terms(s->terms, terms) && s->layout == layout &&
         s->file_layout == file_layout && s->model == model && s->facts == facts && s->home == mods::home_dir() &&
         !quitting().load(std::memory_order_acquire);
}

// The order of the steps matters: later ones read what earlier ones leave behind. Closing comes
// before loading so that a changed copy can take its old key, focus is settled once the views and
// copies exist, and the snapshot is taken last.
void AppWindow::sync() {
  if (sync_inputs_unchanged()) return redraw();
  // 1. This machine's spaces first, then by machine name.
  if (model.spaces.size() >= 2)
    std::ranges::stable_sort(model.spaces, [](const model::Space& a, const model::Space& b) {
      // Spaces of one machine compare equal and keep their order, as the sort is stable. Machines
      // b, none, a become none, a, b.
      if (a.machine.has_value() != b.machine.has_value()) return !a.machine.has_value();
      return a.machine && *a.machine < *b.machine;
    });

  // 2. Pane swaps whose pane or terminal went.
  std::erase_if(pane_terms, [&](const auto& entry) {
    return !model.address_of(entry.first) || !facts.contains(entry.second);
  });

  // 3. The terminals to show: what is visible, then every terminal pane of every tab.
  Visible shown = visible();
  std::vector<std::pair<std::string, std::string>> wanted_terms = shown.terminals;
  std::set<std::string, std::less<>> term_keys;
  for (const auto& [key, address] : wanted_terms) term_keys.insert(key);
  // Panes of tabs in the background get a view too. term_keys keeps a pane that is already listed
  // as visible from being added a second time with its own terminal.
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const layout::Node* node : tab.root.walk())
        if (const std::string* address = model::terminal_address(*node); address && !term_keys.contains(node->id)) {
          term_keys.insert(node->id);
          wanted_terms.emplace_back(node->id, *address);
        }

  // 4. Attach what is new.
  for (const auto& [key, address] : wanted_terms) {
    auto existing = terms.find(key);
    // A key whose address changed does not stop here: it is attached again, and insert_or_assign
    // below replaces its Term.
    if (existing != terms.end() && existing->second.address == address) continue;
    if (!ports.views) continue;
    auto record = facts.find(address);
    const json::Value* facts_of = record == facts.end() ? nullptr : &record->second;
    // A terminal just started here may not be listed yet: it has the grid it was started with.
    GridSize unlisted = unlisted_grid;
    if (auto asked = started_grids.find(address); asked != started_grids.end()) {
      unlisted = asked->second;
      // The remembered grid serves one attach. It is erased before the attach, so a view that does
      // not come up does not get it again.
      started_grids.erase(asked);
    }
    // The listed size wins, member by member: a record with cols but no rows takes its columns
    // from the record and its rows from the fallback grid.
    const uint16_t cols = record_count(facts_of, "cols", unlisted.cols);
    const uint16_t rows = record_count(facts_of, "rows", unlisted.rows);
    // The view may report events after the window is gone, so the callback holds a weak reference
    // and its own copies of key and address, not references to the loop variables.
    auto events = [weak = weak(), key = key, address = address](const TerminalEvent& event) {
      auto self = weak.lock();
      if (!self) return;
      switch (event.kind) {
        case TerminalEvent::Kind::Ended:
          self->terminal_ended(key);
          break;
        case TerminalEvent::Kind::RightClick: {
          // A pane showing a swapped-in terminal is keyed by its id and "#swap".
          std::string_view pane = key;
          while (pane.ends_with("#swap")) pane.remove_suffix(5);
          json::Value target = json::Value::object();
          target.set("pane", json::Value(pane));
          target.set("terminal", address);
          self->open_menu("pane", target, Point{event.x, event.y});
          break;
        }
        case TerminalEvent::Kind::Changed:
          self->publish();
          break;
        case TerminalEvent::Kind::Peek:
          self->peek_terminal(event.address);
          break;
      }
    };
    std::unique_ptr<TerminalView> view = ports.views->attach(address, cols, rows, std::move(events));
    // No Term is stored for a failed attach, so the key stays unknown and the next full sync asks
    // for the view again.
    if (!view) continue;
    tell_term(*view, address);
    terms.insert_or_assign(key, Term{std::move(view), address});
  }
  // Screens set aside for terminals whose pane did not come.
  if (ports.views) ports.views->drop_reserved();

  // 5. Detach what is no longer wanted.
  const size_t terms_before = terms.size();
  for (auto it = terms.begin(); it != terms.end();) {
    if (term_keys.contains(it->first)) {
      ++it;
      continue;
    }
    // The channel has to be read before the erase below destroys the view. A term without a view,
    // or a view without a channel, has nothing to detach in the core.
    if (auto channel = it->second.view ? it->second.view->channel() : std::nullopt; channel && ports.core)
      ports.core->detach(*channel);
    it = terms.erase(it);
  }
  // The earlier count was taken after attaching, so the two differ only when this step removed
  // terms.
  if (terms.size() != terms_before) memory_freed();
  // Views not shown let go, once, of what they keep only for drawing: a window of many spaces
  // holds the rows of the one it shows.
  std::set<std::string_view> shown_keys;
  // These string views borrow from shown, which must stay alive and unmodified while the set is in
  // use.
  for (const auto& [key, address] : shown.terminals) shown_keys.insert(key);
  for (auto& [key, term] : terms) {
    if (!term.view) continue;
    if (shown_keys.contains(key)) {
      // Clearing the flag lets the view be told again the next time it goes out of sight.
      term.hidden = false;
    } else if (!term.hidden && !term.view->drawn_in_latest_frame()) {
      // A view that was still part of the latest frame is left as it is; a later full sync that
      // finds it out of the frame tells it then.
      term.hidden = true;
      term.view->hidden();
    }
  }

  // 6. The wanted copies.
  Wanted wanted;
  const std::vector<const layout::Node*> walked = layout.walk();
  for (const layout::Node* node : walked) {
    if (const layout::ModCopy* mod = block_mod(*node)) want(wanted, node->id, {mod->name, mod->props});
    // The header has its own key, so a block b1 can have a mod as its content and another as its
    // header: b1 and b1#header are separate copies.
    if (const layout::ModCopy* header = stack_header_mod(*node))
      want(wanted, node->id + "#header", {header->name, header->props});
    for (const layout::Float& f : node->floating)
      if (const auto* mod = std::get_if<layout::Content::Mod>(&f.content.value)) {
        auto [key, instance] = float_mod(f.id, mod->name, mod->props);
        want(wanted, std::move(key), std::move(instance));
      }
  }
  // The first block in walk order that has a frame header decides for the whole window. Its header
  // mod is then wanted once for each mod or terminal pane in every tab of every space, while nodes
  // that are neither get none.
  const layout::ModCopy* frame_header = nullptr;
  for (const layout::Node* node : walked)
    if (is_tab_with_header(*node)) {
      frame_header = frame_header_mod(*node);
      break;
    }
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const layout::Node* node : tab.root.walk()) {
        const layout::ModCopy* mod = block_mod(*node);
        if (mod) want(wanted, node->id, {mod->name, mod->props});
        if (frame_header && (mod || model::terminal_address(*node))) {
          auto [key, instance] = pane_header_mod(*node, frame_header->name, frame_header->props);
          want(wanted, std::move(key), std::move(instance));
        }
      }
  for (const Overlay& o : overlays) {
    // An overlay's own copy is not created by sync. Wanting it with the instance it already has
    // keeps the next step from closing it, and if it is gone nothing is loaded in its place.
    if (auto own = copies.find(o.copy_key); own != copies.end()) want(wanted, o.copy_key, own->second.instance);
    if (o.layout)
      for (const layout::Node* block : o.layout->visible_blocks())
        if (const layout::ModCopy* mod = block_mod(*block)) want(wanted, block->id, {mod->name, mod->props});
  }

  // 7. Close the copies nothing wants as they are.
  std::vector<std::string> doomed;
  // The keys are collected first because remove_copy erases from copies, which would invalidate
  // this loop's iterator.
  for (const auto& [key, copy] : copies) {
    auto w = wanted.find(key);
    // Changed props count as a different instance: the copy is closed here and loaded afresh under
    // the same key in the next step.
    if (w == wanted.end() || !(w->second == copy.instance)) doomed.push_back(key);
  }
  for (const std::string& key : doomed) remove_copy(key);

  // 8. Load the new ones; a floating copy is as big as its content.
  for (auto& [key, instance] : wanted) {
    // A key still present holds exactly the wanted instance, since the step before removed those
    // that differed.
    if (copies.contains(key)) continue;
    // A failed load also yields a Copy, with its error set, and is stored like the others. It
    // therefore counts as present and is not tried again on each sync.
    Copy copy = load(instance);
    if (key.starts_with("float:") && copy.view && ports.runtime) ports.runtime->fit_content(*copy.view);
    copies.emplace(key, std::move(copy));
  }

  publish_shown_copies();
  settle_focus();
  const std::vector<std::string> addresses = visible_addresses(shown);
  if (active) model.mark_seen(addresses);
  share_seen(addresses);
  publish();
  save();
  redraw();

  // What this sync ended with, for the next one to compare against.
  auto inputs = std::make_shared<SyncInputs>();
  // Taken after publish and save so that it includes whatever those steps changed in the window.
  // Stored any earlier, it could differ from the window straight away and cost another full sync.
  inputs->model = model;
  inputs->layout = layout;
  inputs->file_layout = file_layout;
  inputs->layout_name = layout_name;
  inputs->layout_text = layout_text;
  inputs->state_text = state_text;
  inputs->theme_choice = theme_choice;
  inputs->layout_writable = layout_writable;
  inputs->focused_pane = focused_pane;
  inputs->focused_block = focused_block;
  inputs->last_focus = last_focus;
  inputs->focus_history = focus_history;
  inputs->focused_agent = focused_agent;
  inputs->last_shown_agent = last_shown_agent;
  inputs->pane_terms = pane_terms;
  inputs->facts = facts;
  inputs->folders = folders;
  inputs->mods = mods;
  inputs->overlays = overlays;
  for (const auto& [key, copy] : copies) inputs->copies.emplace(key, CopyInputs{copy.instance, copy.view, copy.error});
  for (const auto& [key, term] : terms)
    inputs->terms.emplace(key, TermInputs{term.address, term.view ? term.view->title() : std::string()});
  inputs->hovered_floats = hovered_floats;
  inputs->documents = slot_inputs(documents);
  inputs->heard = heard;
  inputs->view = view;
  inputs->view_text = view_text;
  inputs->where_labels = where_labels;
  inputs->seen_marks = seen_marks;
  inputs->seen_writes = seen_writes;
  inputs->home = mods::home_dir();
  inputs->active = active;
  inputs->tab_block_shown = tab_block_shown;
  inputs->dividing = dividing;
  synced_ = std::move(inputs);
}

// Decides which pane has focus and then moves the keyboard there. The inputs are the active tab's
// pane in the model (p), the window's current pane (f) and the model's pane at the previous call
// (l). All fields are updated before the interface is touched, so they are right even when there
// is none or an open dialog holds the keyboard.
void AppWindow::settle_focus() {
  const model::Tab* tab = model.active_tab();
  const std::optional<std::string> p = tab ? tab->focused_pane() : std::nullopt;
  const std::optional<std::string> f = focused_pane;
  const std::optional<std::string> l = last_focus;
  const std::optional<std::string> m = focused_block;

  // Finds a terminal placed directly in the layout, as opposed to a pane inside a space's tab.
  // Such a block can hold focus without the model's active tab knowing of it.
  auto visible_terminal_block = [&](std::string_view id) -> const layout::Node* {
    for (const layout::Node* block : layout.visible_blocks())
      if (block->id == id && model::terminal_address(*block)) return block;
    return nullptr;
  };

  std::optional<std::string> n;
  if (f && visible_terminal_block(*f)) {
    // While f is a visible layout terminal, it keeps focus as long as the model's pane has not
    // moved. With f = b2 and l = p1, a p of p1 gives b2, but a p of p3 gives p3. If the model had
    // a pane and now has none, focus is cleared.
    if (!p && l) n.reset();
    else if (!p && !l) n = f;
    else if (!l) n = p;
    else if (p == l) n = f;
    else n = p;
  } else {
    // The old pane is not a visible layout terminal, so the model's choice is taken, which may be
    // no pane at all.
    n = p;
  }
  const bool unchanged = n == f;
  // A focused mod block survives if the pane focus stayed put or moved to that very block, and if
  // its mod is still shown.
  if (!(focused_block && (unchanged || focused_block == n) && mod_block_shown(*focused_block))) focused_block.reset();

  // An id stays in the history while it names a live copy or a pane of some tab, which is why this
  // runs after the copies were closed and loaded.
  std::erase_if(focus_history, [&](const std::string& id) {
    return !copies.contains(id) && !model.tab_of(id);
  });
  if (std::optional<std::string> latest = focused_block ? focused_block : p) {
    // The history holds the latest id at its end, without repeats: a, b, c with a focused becomes
    // b, c, a.
    if (focus_history.empty() || focus_history.back() != *latest) {
      std::erase(focus_history, *latest);
      focus_history.push_back(*latest);
    }
  }
  // This keeps the model's pane, not the result n. The next call compares against it to tell
  // whether the model moved.
  last_focus = p;
  focused_pane = n;

  bool dialog_open = false;
  for (const Overlay& o : overlays)
    if (o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup) dialog_open = true;
  bool tab_block_now = false;
  for (const layout::Node* block : layout.visible_blocks())
    if (block_tab(*block)) tab_block_now = true;
  // True just for the call in which a tab block comes into view, because the stored flag is
  // updated right after.
  const bool tab_block_appeared = tab_block_now && !tab_block_shown;
  tab_block_shown = tab_block_now;

  if (!ports.ui) return;
  if (n && visible_terminal_block(*n)) {
    // An unchanged pane is not focused again, so a sync that runs for another reason does not take
    // the keyboard away from where it is.
    if (!unchanged && !dialog_open)
      if (TerminalView* view = pane_term(*n)) ports.ui->focus(view->focus_target());
  } else if (const layout::Node* agent_block = first_visible_block(layout, block_shows_agent)) {
    const std::optional<std::string> agent = shown_agent();
    // The agent is remembered even when a dialog prevents the focus call, so closing the dialog
    // does not by itself count as a change of agent.
    if (agent != last_shown_agent || !unchanged) {
      last_shown_agent = agent;
      if (agent && !dialog_open)
        if (TerminalView* view = agent_view(agent_block->id, *agent)) ports.ui->focus(view->focus_target());
    }
  } else if (unchanged) {
    // The pane is the same, but the block that shows it has only now appeared, so focus has to be
    // given again.
    if (tab_block_appeared) refocus_pane();
  } else {
    focused_agent.reset();
    if (!dialog_open) {
      // With no pane, or a pane without a terminal view, the window's own focus target receives
      // the keyboard.
      TerminalView* view = n ? pane_term(*n) : nullptr;
      ports.ui->focus(view ? view->focus_target() : focus);
    }
  }
}

// Always returns a Copy, holding either a view or the error that explains its absence. The caller
// stores both kinds, so a missing runtime, a missing folder and a failed load are all reported
// through the copy itself.
Copy AppWindow::load(const mods::Instance& instance) {
  Copy copy{instance, std::nullopt, std::nullopt, false};
  auto folder = mods.find(instance.name);
  if (!ports.runtime) {
    copy.error = "the mod runtime is not in this build";
  } else if (folder == mods.end()) {
    // A folder there that could not be read, or a mods/ that could not, is why (`status` says it once).
    auto why = std::ranges::find_if(mod_problems, [&](const std::string& p) {
      return p.starts_with("cannot read mods/: ") || p.starts_with("cannot read mods/" + instance.name + ": ") ||
             p.starts_with("mods/" + instance.name + "/main.js ");
    });
    copy.error = why != mod_problems.end() ? *why : "no mod folder " + ports.home + "/mods/" + instance.name;
  } else if (auto view = ports.runtime->load(instance, folder->second.folder); !view) {
    MIRVO_WARN(kSyncLog, "mod {} failed to load: {}", instance.name, view.error());
    copy.error = view.error();
  } else {
    copy.view = *view;
    // The window's own watcher reloads changed mods when it runs; otherwise each view watches.
    if (!watching) {
      // watch returns a value when it fails. The copy remains usable then, without hot reload, and
      // its watching flag stays false so that remove_copy does not stop a watch that never began.
      if (auto failed = ports.runtime->watch(*view))
        MIRVO_WARN(kSyncLog, "{}: no hot reload: {}", instance.name, *failed);
      else copy.watching = true;
    }
  }
  return copy;
}

void AppWindow::remove_copy(const std::string& key) {
  auto it = copies.find(key);
  if (it == copies.end()) return;
  // Moved out before the erase, since the view and the watching flag are still needed below. A
  // copy that holds just an error has no view and needs no closing.
  Copy copy = std::move(it->second);
  copies.erase(it);
  if (copy.view && ports.runtime) {
    if (copy.watching) ports.runtime->stop_watch(*copy.view);
    const int64_t now = ports.executor ? ports.executor->now_ms() : 0;
    // The runtime gets a point in time, not a duration: at 5000 ms the deadline is 5250.
    ports.runtime->close(*copy.view, now + close_grace_ms);
    ports.world->forget_view(*copy.view);
    // What the copy held (its engine context, descriptions, element state) is freed among the
    // window's own allocations: only a trim gives the pages back.
    memory_freed();
  }
}

// Takes a failure reported for a view that load had already returned. The copy stays under its key
// with the error in place of the view, so sync does not load it again while the same instance is
// wanted. A view that no copy holds is ignored.
void AppWindow::mod_failed(uint64_t view, std::string error) {
  for (auto& [key, copy] : copies)
    if (copy.view == view) {
      MIRVO_WARN(kSyncLog, "mod {} failed to load: {}", copy.instance.name, error);
      copy.view.reset();
      copy.watching = false;
      // The error is moved here, after the log line has used it; the return below ends the loop
      // before another pass could read it.
      copy.error = std::move(error);
      if (ports.ui) ports.ui->redraw();
      return;
    }
}

// Each call starts a timer and raises the counter, and a timer acts only if the counter has not
// moved since. Calls at 0, 400 and 900 ms set timers for 1000, 1400 and 1900 ms, and the last one
// alone trims.
void AppWindow::memory_freed() {
  if (!ports.hooks.trim_memory || !ports.executor) return;
  const uint64_t closing = ++closings_;
  ports.executor->after(trim_quiet_ms, [weak = weak(), closing] {
    auto self = weak.lock();
    if (!self || self->closings_ != closing) return;
    // The trim function is copied into the job, so the background work does not depend on the
    // window staying alive.
    self->ports.executor->background([trim = self->ports.hooks.trim_memory] { trim(); }, [] {});
  });
}

// A swapped-in terminal takes precedence over the pane's own; if the swap has no view yet, the
// pane's own view is used. The pointer is borrowed from terms and must not be kept past a sync,
// which may erase or replace the entry.
TerminalView* AppWindow::pane_term(std::string_view pane_id) const {
  if (auto swap = terms.find(std::string(pane_id) + "#swap"); swap != terms.end() && swap->second.view)
    return swap->second.view.get();
  if (auto own = terms.find(std::string(pane_id)); own != terms.end() && own->second.view) return own->second.view.get();
  return nullptr;
}

}  // namespace mirvo_app::window
