// Running a command by name: current names, the colon shorthand, commands for mods, catalogue
// validation, the guards that refuse a command before it acts, asking a person for what is
// missing, and the one reply every run ends with.
#include <algorithm>

#include "src/commands/commands.h"
#include "src/keys/keys.h"
#include "src/mods/commands.h"
#include "src/settings/text.h"
#include "src/window/commands/commands.h"
#include "src/window/terminals/terminals.h"
#include "support/log.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr const char* kRunLog = "mirvo_app::window::run";

constexpr std::string_view block_guard_text =
    "a terminal layout block is focused, not a pane; focus a pane or pass an explicit pane id";

// The commands that change a machine's shared layout document.
constexpr std::string_view document_commands[] = {
    "space.new", "space.close", "space.rename", "space.move", "tab.new",   "tab.close",     "tab.move",
    "tab.rename", "pane.split", "pane.close",  "pane.swap",  "terminal.keep", "terminal.park"};

bool is_document_command(std::string_view name) { return std::ranges::find(document_commands, name) != std::end(document_commands); }

// The space a structural command acts on: the one its target id names or holds, else the
// selected space, else the first.
const model::Space* target_space(const json::Value& args, const model::Model& model) {
  for (const char* member : {"id", "space", "pane"})
    if (const std::string* id = AppWindow::arg(args, member)) {
      if (const model::Space* space = model.space(*id)) return space;
      if (const model::Space* space = model.space_of(*id)) return space;
      break;
    }
  if (model.spaces.empty() || !model.active) return nullptr;
  if (const model::Space* selected = model.space(*model.active)) return selected;
  return &model.spaces.front();
}

bool blank(const json::Value* value) {
  if (!value || value->is_null()) return true;
  const std::string* text = value->as_string();
  return text && settings::trim_blanks(*text).empty();
}

}  // namespace

json::Value ok_reply() {
  json::Value out = json::Value::object();
  out.set("ok", true);
  return out;
}

json::Value error_reply(std::string_view message) {
  json::Value out = json::Value::object();
  out.set("error", message);
  return out;
}

std::string quote_value(std::string_view text) { return support::text::quote(text); }

std::string quoted_option(const std::string* text) { return text ? "Some(" + quote_value(*text) + ")" : std::string("None"); }

const std::string* AppWindow::arg(const json::Value& args, std::string_view name) {
  const json::Value* value = args.find(name);
  return value ? value->as_string() : nullptr;
}

std::optional<std::vector<std::string>> AppWindow::argv(const json::Value& args) {
  const json::Value* value = args.find("argv");
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json::Value& item : *value->as_array()) {
    const std::string* text = item.as_string();
    if (!text) return std::nullopt;
    out.push_back(*text);
  }
  return out;
}

std::optional<uint64_t> index_arg(const json::Value& args, std::string_view name) {
  const json::Value* value = args.find(name);
  return value && value->is_integer() ? value->as_u64() : std::nullopt;
}

std::optional<bool> flag_arg(const json::Value& args, std::string_view name) {
  const json::Value* value = args.find(name);
  return value ? value->as_bool() : std::nullopt;
}

void AppWindow::answer(json::Value value) { pending_answer = std::move(value); }

void AppWindow::fail(std::string message) {
  MIRVO_WARN(kRunLog, "{}", message);
  pending_answer = error_reply(message);
}

void AppWindow::run(std::string_view name, json::Value args) {
  run_as(name, std::move(args), true, [weak = weak(), given = std::string(name)](json::Value reply) {
    const json::Value* error = reply.find("error");
    if (!error || !error->is_string()) return;
    if (auto self = weak.lock()) self->command_error(given, *error->as_string());
  });
}

Resolved resolve_command(std::string_view given, json::Value args) {
  // 1. Older names take their current form.
  Resolved out{keys::current(given), nullptr, std::move(args), std::nullopt};

  // 2. Shorthand: "<command>:<value>" stands for the command's first argument (or its index).
  for (size_t colon = out.name.find(':'); colon != std::string::npos; colon = out.name.find(':', colon + 1)) {
    const commands::Command* command = commands::find(std::string_view(out.name).substr(0, colon));
    if (!command) continue;
    if (auto refused = commands::validate_args(*command, out.args)) {
      out.error = std::move(refused);
      return out;
    }
    std::optional<json::Value> expanded = commands::shorthand(*command, std::string_view(out.name).substr(colon + 1));
    if (!expanded) {
      out.error = std::string(command->name) + ": unexpected shorthand argument; valid arguments: none";
      return out;
    }
    if (const json::Value::Object* given_members = out.args.as_object())
      for (const json::Member& m : *given_members) expanded->set(m.key, m.value);
    out.name = command->name;
    out.args = std::move(*expanded);
    break;
  }

  // 3. The catalogue, then 4. the arguments it allows.
  out.command = commands::find(out.name);
  if (out.command)
    if (auto refused = commands::validate_args(*out.command, out.args)) out.error = std::move(refused);
  return out;
}

void AppWindow::run_as(std::string_view given, json::Value given_args, bool by_person, CommandDone done) {
  Resolved resolved = resolve_command(given, std::move(given_args));
  if (resolved.error) return done(error_reply(*resolved.error));
  const std::string& name = resolved.name;
  json::Value& args = resolved.args;
  const commands::Command* command = resolved.command;
  if (!command) {
    // A mod's own command goes to its live copies.
    if (size_t dot = name.find('.'); dot != std::string::npos && send_to_mod(name.substr(0, dot), name.substr(dot + 1)))
      return done(ok_reply());
    MIRVO_WARN(kRunLog, "unknown command {}", quote_value(name));
    return done(error_reply("unknown command " + quote_value(name) +
                            ": see `mirvo-app commands`; a mod's are <mod>.<command> and need the mod loaded"));
  }

  // 5. While a layout block shows a terminal with the keyboard, pane commands need a pane named.
  if (focused_pane) {
    bool block_focused = false;
    for (const layout::Node* block : layout.visible_blocks())
      if (block->id == *focused_pane && model::terminal_address(*block)) block_focused = true;
    if (block_focused) {
      bool refused = false;
      if (name == "pane.split" || name == "pane.close" || name == "pane.zoom" || name == "terminal.show")
        refused = !arg(args, "pane");
      else if (name == "pane.swap")
        refused = true;
      else if (name == "pane.go")
        refused = !focused_block;
      else if (name == "terminal.open" || name == "terminal.keep") {
        const std::string* place = arg(args, "place");
        refused = place && (*place == "right" || *place == "down");
      }
      if (refused) return done(error_reply(block_guard_text));
    }
  }

  // 6. A person is asked for a missing name; required arguments must be there.
  if (by_person && name.ends_with(".rename")) {
    const json::Value* given_name = args.find("name");
    if (!given_name || given_name->is_null()) {
      ask_name(name, std::move(args));
      json::Value asked = json::Value::object();
      asked.set("asked", "name");
      return done(std::move(asked));
    }
  }
  for (const commands::Arg& a : command->args)
    if (a.required && blank(args.find(a.name)))
      return done(error_reply(std::string(command->name) + " needs " + std::string(a.name)));
  if (by_person && ports.hooks.usage) {
    json::Value event = json::Value::object();
    event.set("command", command->name);
    ports.hooks.usage("command", event);
  }

  // 7. The machine of a new space.
  if (name == "space.new") {
    if (!args.is_object()) args = json::Value::object();
    std::optional<std::string> machine = new_space_machine(args, by_person, model);
    args.set("machine", machine ? json::Value(*machine) : json::Value());
  }

  // 8. Structural commands need the machine's layout document.
  std::optional<std::string> refusal;
  std::optional<std::string> machine;
  if (is_document_command(name)) {
    if (name == "space.new") {
      if (const std::string* m = arg(args, "machine")) machine = *m;
    } else if (name == "terminal.park") {
      if (const std::string* terminal = arg(args, "terminal"); terminal && terminal->find('/') != std::string::npos)
        machine = terminal->substr(0, terminal->find('/'));
    } else if (const model::Space* space = target_space(args, model)) {
      machine = space->machine;
    }
    refusal = require_document(machine);
  } else if (name == "layout.resize") {
    if (const std::string* id = arg(args, "id"))
      if (const model::Space* space = model.space_of(*id)) {
        machine = space->machine;
        refusal = require_document(machine);
      }
  }
  // A command that needs this machine's document while the core has not answered yet waits for
  // it, as long as a command may wait.
  if (refusal && !machine && core_starting()) return hold_command(name, std::move(args), by_person, std::move(done));
  if (refusal) return done(error_reply(*refusal));

  // 9. Carry it out; the reply is what it answered.
  if (!args.is_object()) args = json::Value::object();
  auto own = std::make_shared<CommandFlight>();
  own->done = std::move(done);
  std::shared_ptr<CommandFlight> outer = std::exchange(flight, own);
  pending_answer.reset();
  const uint64_t failures_before = write_failures;
  const uint64_t shared_before = ports.shared ? ports.shared->last_sent() : 0;
  dispatch(name, args, by_person);
  flush_documents(false);
  std::optional<json::Value> reply = std::exchange(pending_answer, std::nullopt);
  flight = std::move(outer);
  own->dispatched = true;
  if (own->deferred && !own->early) return;
  if (own->early) reply = std::move(own->early);
  // A change that did not reach the disk is no success, whatever the command itself answered.
  if (write_failures != failures_before && !(reply && reply->find("error"))) reply = error_reply(last_write_failure);
  // Nor is a change of the shared values before their writer has put it on disk.
  if (ports.shared && ports.shared->last_sent() != shared_before && !(reply && reply->find("error")))
    return answer_when_shared_written(ports.shared->last_sent(), reply ? std::move(*reply) : ok_reply(),
                                      std::move(own->done));
  own->done(reply ? std::move(*reply) : ok_reply());
}

bool AppWindow::send_to_mod(std::string_view mod, std::string_view command) {
  return mods::send_command(ports.world->shown(), mod, command);
}

void AppWindow::command_error(std::string_view name, std::string_view message) {
  // A name someone wrote is shown in part: a long one must not become a long notification.
  open_overlay(fresh_overlay_id(), toast_request(support::text::excerpt(name) + " failed", json::Value(message), "error"));
}

}  // namespace mirvo_app::window
