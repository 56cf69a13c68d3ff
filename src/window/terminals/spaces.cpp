// New spaces and tabs, with a first terminal or a mod, and which program a terminal runs.
#include <cstdlib>

#include "src/mirror/mirror.h"
#include "src/mods/app_dir.h"
#include "src/programs/programs.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// Cuts white space at both ends: "  api \n" becomes "api", and a name of nothing but white space
// becomes empty.
std::string trimmed_name(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// The space a command means when it names none: the active one, else the first.
std::optional<std::string> space_or_active(const model::Model& model, std::optional<std::string> space) {
  // A given id is returned unchecked. The callers look it up and answer with no_space_error when
  // it is unknown.
  if (space) return space;
  // The first space stands in just when an active id is set but matches no space. With no active
  // id the result is empty even if spaces exist.
  if (!model.active || model.spaces.empty()) return std::nullopt;
  const model::Space* active = model.space(*model.active);
  return (active ? *active : model.spaces.front()).id;
}

constexpr std::string_view no_space_yet = "no space yet: make one first (space.new)";

std::string no_space_error(std::string_view id) { return "no space " + support::text::quote(id); }

// The folder a terminal of `tab` works in: its focused pane's live folder.
const std::string* focused_folder(const model::Model& model, const model::Tab* tab,
                                  const std::map<std::string, std::string>& folders) {
  // A missing tab, focused pane, address or folder entry gives null, and the caller then chooses a
  // fallback. A found result points into folders, so copy it before that map changes.
  if (!tab) return nullptr;
  const std::optional<std::string> pane = tab->focused_pane();
  const std::optional<std::string> address = pane ? model.address_of(*pane) : std::nullopt;
  if (!address) return nullptr;
  auto found = folders.find(*address);
  return found == folders.end() ? nullptr : &found->second;
}

// How the one terminal of a new tab starts: its grid in a tab of that one pane, an agent's
// words wrapped in the login shell.
SpawnRequest first_terminal(const Ui* ui, std::optional<std::vector<std::string>> argv,
                            const std::optional<std::string>& task, std::optional<std::string> folder,
                            std::string space, std::string tab, const std::string& pane,
                            std::optional<std::string> machine) {
  // Braced initialisers run from left to right, so agent_argv still reads machine before it is
  // moved into the request.
  SpawnRequest request{AppWindow::agent_argv(argv, task, machine), std::move(folder), std::move(space), std::move(tab),
                       std::move(machine), std::nullopt};
  // agent_argv gives nothing for a missing or empty command. argv was only read there, so it can
  // still be handed on, and spawn turns a missing one into an empty list.
  if (!request.argv) request.argv = std::move(argv);
  // Measures a throwaway tab holding this one pane, with empty name and address. It reads
  // request.tab because tab itself has already been moved away.
  if (ui) request.size = ui->initial_size(model::Tab::with_terminal(request.tab, "", pane, "").root, pane);
  return request;
}

// What a new space or tab with a terminal answers.
json::Value started_reply(const std::string& space, const std::string& tab, const std::string& terminal) {
  json::Value reply = json::Value::object();
  reply.set("space", space);
  reply.set("tab", tab);
  reply.set("terminal", terminal);
  return reply;
}

}  // namespace

// Decides where a new space lives. A "machine" in the arguments wins, and an empty one means no
// machine at all, which lets a caller opt out of the inheritance below.
std::optional<std::string> new_space_machine(const json::Value& args, bool by_person, const model::Model& model) {
  if (const std::string* machine = string_member(&args, "machine"))
    return machine->empty() ? std::nullopt : std::optional<std::string>(*machine);
  // Just a person's command inherits the machine of the active space. Other callers get none
  // unless they name it.
  if (!by_person || !model.active || model.spaces.empty()) return std::nullopt;
  const model::Space* active = model.space(*model.active);
  const model::Space& space = active ? *active : model.spaces.front();
  if (space.machine && !space.machine->empty()) return space.machine;
  return std::nullopt;
}

std::string home() { return mods::home_dir(); }

// Resolves a program from the reported app and the words of its command line. Either pointer may
// be null, and items of argv that are not strings are skipped.
json::Value program_of(const json::Value* report, const json::Value* argv) {
  const std::string* app = string_member(report, "app");
  std::vector<std::string> words;
  if (const json::Value::Array* items = argv ? argv->as_array() : nullptr)
    for (const json::Value& item : *items)
      if (const std::string* word = item.as_string()) words.push_back(*word);
  return programs::resolve(programs::table(), app ? std::optional<std::string_view>(*app) : std::nullopt, words);
}

// Takes the part before the first slash: "box/t3" gives "box", while "t3" gives nothing.
std::optional<std::string> address_machine(std::string_view address) {
  const size_t slash = address.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(address.substr(0, slash));
}

// Removes the machine prefix from an id: with machine "box", "box/sp1" becomes "sp1". "boxer/sp1"
// stays whole because a slash must follow the name, and the size test keeps that index within the
// id.
std::string label_id(std::string_view id, const std::optional<std::string>& machine) {
  if (machine && id.size() > machine->size() && id.starts_with(*machine) && id[machine->size()] == '/')
    return std::string(id.substr(machine->size() + 1));
  return std::string(id);
}

// Wraps title, body and level in the request form that open_overlay receives from
// notify_launch_failure.
json::Value toast_request(std::string title, json::Value body, std::string_view level) {
  json::Value notification = json::Value::object();
  notification.set("title", std::move(title));
  notification.set("body", std::move(body));
  notification.set("level", level);
  json::Value request = json::Value::object();
  request.set("kind", "toast");
  request.set("notification", std::move(notification));
  return request;
}

// Null when the object is null, the key is absent or the value is not a string, so callers can
// chain lookups unchecked. The pointer refers into the object and must not outlive it.
const std::string* string_member(const json::Value* object, std::string_view key) {
  const json::Value* member = object ? object->find(key) : nullptr;
  return member ? member->as_string() : nullptr;
}

// Tells which program a terminal runs from its entry in facts. An unknown address, or a record
// that is not an object, is resolved with no app and no words.
json::Value AppWindow::program(std::string_view address) const {
  auto record = facts.find(address);
  if (record == facts.end() || !record->second.is_object()) return program_of(nullptr, nullptr);
  const json::Value& facts_of = record->second;
  const json::Value* argv = facts_of.find("argv");
  // The foreground command is preferred over the one the terminal was started with, but only if it
  // is an array with at least one word.
  if (const json::Value* foreground = facts_of.find("foreground"))
    if (const json::Value* words = foreground->find("argv"); words && words->size() > 0 && words->is_array())
      argv = words;
  return program_of(facts_of.find("report"), argv);
}

// Starts the first terminal and adds the space once that has worked, so a failed start leaves no
// empty space behind.
void AppWindow::new_space(std::string name, std::optional<std::string> folder, std::optional<std::string> tab,
                          std::optional<std::vector<std::string>> argv, std::optional<std::string> task,
                          std::optional<std::string> machine, ReplyDone done) {
  if (!folder) {
    // The focused terminal's folder, when that terminal runs where the new space will.
    const model::Tab* active = model.active_tab();
    const std::optional<std::string> pane = active ? active->focused_pane() : std::nullopt;
    const std::optional<std::string> address = pane ? model.address_of(*pane) : std::nullopt;
    // A path from one machine need not exist on another, so the folder is taken over just when
    // both machines match. Two absent machines match as well.
    if (address && address_machine(*address) == machine)
      if (auto found = folders.find(*address); found != folders.end()) folder = found->second;
    // This process's home folder means nothing on another machine. There the folder stays empty,
    // which spawn treats as none given.
    if (!folder) folder = machine ? std::string() : home();
  }
  // The ids must exist before the start because spawn writes the space and tab ids into the
  // terminal's labels.
  const std::string space_id = model::Model::fresh_id_on("sp", machine);
  const std::string tab_id = model::Model::fresh_id_on("tb", machine);
  const std::string pane_id = model::Model::fresh_id_on("p", machine);
  // folder is copied into the request and again into the callback, because the space keeps it as
  // its own folder too.
  spawn(first_terminal(ports.ui.get(), std::move(argv), task, folder, space_id, tab_id, pane_id, machine),
        [weak = weak(), name = trimmed_name(name), tab_name = trimmed_name(tab.value_or("")), folder = *folder,
         space_id, tab_id, pane_id, machine, done = std::move(done)](auto started) mutable {
          auto self = weak.lock();
          if (!self || !started) return done(std::unexpected(started ? "the window closed" : started.error()));
          model::Model& model = self->model;
          model.add_space(space_id, std::move(name), std::move(folder),
                          model::Tab::with_terminal(tab_id, std::move(tab_name), pane_id, *started));
          // add_space takes no machine, so it is set right after on the space just added.
          if (model::Space* space = model.space(space_id)) space->machine = machine;
          done(started_reply(space_id, tab_id, *started));
        });
}

// Adds a tab with a terminal to the named or active space. The tab appears after the terminal has
// started, and its space then becomes the active one.
void AppWindow::new_tab(std::optional<std::string> space, std::string name, std::optional<std::string> folder,
                        std::optional<std::vector<std::string>> argv, std::optional<std::string> task,
                        ReplyDone done) {
  const std::optional<std::string> space_id = space_or_active(model, std::move(space));
  if (!space_id) return done(std::unexpected(std::string(no_space_yet)));
  const model::Space* target = model.space(*space_id);
  if (!target) return done(std::unexpected(no_space_error(*space_id)));
  if (!folder) {
    // The live folder of the space's focused terminal comes first, then the space's own folder,
    // then home.
    if (const std::string* live = focused_folder(model, target->active_tab(), folders)) folder = *live;
    else folder = target->folder.empty() ? home() : target->folder;
  }
  const std::optional<std::string> machine = target->machine;
  const std::string tab_id = model::Model::fresh_id_on("tb", machine);
  const std::string pane_id = model::Model::fresh_id_on("p", machine);
  // The callback keeps the space's id and not target, which could dangle by the time the core
  // answers.
  spawn(first_terminal(ports.ui.get(), std::move(argv), task, folder, *space_id, tab_id, pane_id, machine),
        [weak = weak(), name = trimmed_name(name), space_id = *space_id, tab_id, pane_id,
         done = std::move(done)](auto started) mutable {
          auto self = weak.lock();
          if (!self || !started) return done(std::unexpected(started ? "the window closed" : started.error()));
          // The space may have closed while the core started the terminal: nothing is added then.
          if (!self->model.space(space_id)) {
            // Without this the terminal would go on running with no tab to show it.
            self->kill({*started});
            return done(std::unexpected(no_space_error(space_id)));
          }
          self->model.add_tab(space_id, model::Tab::with_terminal(tab_id, std::move(name), pane_id, *started));
          self->model.active = space_id;
          done(started_reply(space_id, tab_id, *started));
        });
}

// The counterpart of new_tab for a mod. It needs no terminal, so the tab is added at once and the
// reply returned directly.
AppWindow::Reply AppWindow::new_mod_tab(std::optional<std::string> space, std::string name, const std::string& mod,
                                        json::Value props) {
  const std::optional<std::string> space_id = space_or_active(model, std::move(space));
  if (!space_id) return std::unexpected(std::string(no_space_yet));
  const model::Space* target = model.space(*space_id);
  if (!target) return std::unexpected(no_space_error(*space_id));
  // The mod and the machine's document are checked before the model is touched, so a refusal
  // changes nothing.
  if (!mods.contains(mod)) return std::unexpected("no mod " + support::text::quote(mod) + " in mods/");
  const std::optional<std::string> machine = target->machine;
  if (auto unavailable = require_document(machine)) return std::unexpected(*unavailable);
  const std::string tab_id = model::Model::fresh_id_on("tb", machine);
  const std::string pane_id = model::Model::fresh_id_on("p", machine);
  layout::Node pane(pane_id, layout::Kind::block(layout::Content{layout::ModCopy{mod, std::move(props)}}));
  // The reply names the pane, where a terminal tab's reply names the terminal.
  model.add_tab(*space_id, model::Tab::with_pane(tab_id, trimmed_name(name), std::move(pane)));
  model.active = *space_id;
  json::Value reply = json::Value::object();
  reply.set("space", *space_id);
  reply.set("tab", tab_id);
  reply.set("pane", pane_id);
  return reply;
}

}  // namespace mirvo_app::window
