// Terminals that run with labels placing them in this window but that no pane shows are
// adopted without taking the focus; peeking at a terminal in a dialog; scrolling a view through
// its history; the settings a view is told.
#include <cmath>
#include <limits>

#include "src/mirror/mirror.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// The limit holds for each core call on its own, so an adoption that makes both calls can take
// about 20 s, and the address stays in `changing` for that long.
constexpr int64_t adoption_call_ms = 10'000;

// Whether the core's record still places the terminal where the candidate says.
bool labels_match(const json::Value& record, const std::string& space, const std::optional<std::string>& tab,
                  const std::optional<std::string>& machine) {
  const json::Value* labels = record.find("labels");
  const std::string* space_label = string_member(labels, "mirvo.space");
  const std::string* tab_label = string_member(labels, "mirvo.tab");
  // An empty tab label counts as no label, so it agrees with a candidate that names no tab.
  if (tab_label && tab_label->empty()) tab_label = nullptr;
  const std::string* state = string_member(&record, "state");
  if (!state || *state != "live" || !space_label || *space_label != label_id(space, machine)) return false;
  // A candidate without a tab is refused once the record names one: the terminal has since been
  // given a place that this adoption would miss.
  if (!tab) return tab_label == nullptr;
  return tab_label && *tab_label == mirror::local(*tab, machine);
}

}  // namespace

// Asks the core for the terminal's current record in the background, has it kept if it is not yet,
// and only then changes the model on the UI thread. Nothing is reported when the adoption is given
// up.
void AppWindow::start_adoption(const std::string& address, const std::string& space, std::optional<std::string> tab) {
  if (!ports.core || !ports.executor) return;
  changing.insert(address);
  // Starts false, so each early return in the background step counts as a refusal without further
  // code. The completion reads it after that step has ended.
  auto adopted = std::make_shared<bool>(false);
  ports.executor->background(
      [core = ports.core, address, space, tab, adopted] {
        json::Value params = json::Value::object();
        params.set("terminal", address);
        auto record = core->call_timeout("terminal.get", std::move(params), adoption_call_ms);
        if (!record || !labels_match(*record, space, tab, address_machine(address))) return;
        // The second call is made only when the record does not already say keep. If it fails, the
        // terminal is not adopted.
        if (const json::Value* keep = record->find("keep"); !keep || keep->as_bool() != true) {
          json::Value flag = json::Value::object();
          flag.set("terminal", address);
          flag.set("keep", true);
          if (!core->call_timeout("terminal.keep", std::move(flag), adoption_call_ms)) return;
        }
        *adopted = true;
      },
      [weak = weak(), address, space, tab, adopted, started = generation] {
        auto self = weak.lock();
        if (!self) return;
        // Released before the checks below, so that a refused adoption does not leave the address
        // marked as changing.
        self->changing.erase(address);
        // The window may have moved on during the calls: a reconnect raised `generation`, the
        // window began draining, or a pane already shows the terminal. Adopting then would act on
        // an old answer or show the terminal twice.
        if (started != self->generation || self->draining || !*adopted || self->model.pane_of(address) ||
            self->require_document(address_machine(address)))
          return;
        self->adopt(address, space, tab);
        self->sync();
        self->flush_documents(false);
      });
}

// Changes the model only; the caller syncs and flushes afterwards. A tab with panes gets a split,
// a known space otherwise gets a new tab, and an unknown space is created around the terminal. In
// each case what was active or focused before is put back.
void AppWindow::adopt(const std::string& address, const std::string& space, const std::optional<std::string>& tab) {
  const std::optional<std::string> machine = address_machine(address);
  const std::string pane_id = model::Model::fresh_id_on("p", machine);
  const std::string tab_id = tab ? *tab : model::Model::fresh_id_on("tb", machine);
  model::Tab fresh = model::Tab::with_terminal(tab_id, "", pane_id, address);

  if (model::Space* target = model.space(space)) {
    model::Tab* existing = model.tab(tab_id);
    const std::vector<const layout::Node*> panes = existing ? existing->root.panes() : std::vector<const layout::Node*>{};
    if (!panes.empty()) {
      // Beside the tab's last pane, leaving its focus, history and zoom as they were.
      const std::string last = panes.back()->id;
      const auto focused = existing->focused;
      const auto before = existing->before;
      const auto zoomed = existing->zoomed;
      model.split(last, layout::Direction::Right, pane_id, address);
      // Looked up again by id, so that the restore does not rely on `existing` still being valid
      // after the split changed the model.
      if (model::Tab* after = model.tab(tab_id)) {
        after->focused = focused;
        after->before = before;
        after->zoomed = zoomed;
      }
      return;
    }
    // Put back after the tab is added, even when it is empty, so a space without an active tab
    // stays without one.
    const std::optional<std::string> active = target->active;
    model.add_tab(space, std::move(fresh));
    if (model::Space* again = model.space(space)) again->active = active;
    return;
  }

  // The folder comes from the first source that has one: `folders`, the foreground's cwd, the
  // record's own cwd, then home().
  std::string folder;
  if (auto live = folders.find(address); live != folders.end()) {
    folder = live->second;
  } else {
    const json::Value* found = nullptr;
    if (auto record = facts.find(address); record != facts.end()) {
      const json::Value* foreground = record->second.find("foreground");
      // Only a missing foreground cwd leads on to the record's own. One that is present but not a
      // string ends at home().
      found = foreground ? foreground->find("cwd") : nullptr;
      if (!found) found = record->second.find("cwd");
    }
    folder = found && found->is_string() ? *found->as_string() : home();
  }
  const std::optional<std::string> active = model.active;
  model.add_space(space, "", std::move(folder), std::move(fresh));
  if (model::Space* added = model.space(space)) added->machine = machine;
  // Unlike the tab case above, an empty value is not put back: with no space active before,
  // whatever add_space made active stays.
  if (active) model.active = active;
}

// Shows a column of two blocks in a dialog: a header 34 px high drawn by the `peek` mod, which
// gets the address as a prop, and the terminal below it. The overlay id is fixed, so a new peek
// replaces the one that is open.
void AppWindow::peek_terminal(std::string_view address) {
  close_overlay("terminal-peek");
  json::Value header = json::Value::object();
  header.set("type", "block");
  json::Value px = json::Value::object();
  px.set("px", 34);
  header.set("size", std::move(px));
  json::Value props = json::Value::object();
  props.set("terminal", address);
  json::Value mod = json::Value::object();
  mod.set("mod", "peek");
  mod.set("props", props);
  header.set("content", std::move(mod));
  json::Value body = json::Value::object();
  body.set("type", "block");
  json::Value terminal = json::Value::object();
  terminal.set("terminal", address);
  body.set("content", std::move(terminal));
  json::Value children = json::Value::array();
  children.push_back(std::move(header));
  children.push_back(std::move(body));
  json::Value column = json::Value::object();
  column.set("type", "column");
  column.set("children", std::move(children));
  json::Value request = json::Value::object();
  request.set("kind", "dialog");
  request.set("width", 0.8);
  request.set("height", 0.8);
  request.set("layout", std::move(column));
  open_overlay("terminal-peek", request);
}

// Exactly one of the three keys must be given; the error text names what was wrong with the
// arguments.
std::expected<ScrollTarget, std::string> scroll_target(const json::Value& args) {
  // An explicit null counts as absent, so lines null with to "top" is a valid request.
  auto present = [&](std::string_view key) -> const json::Value* {
    const json::Value* v = args.find(key);
    return v && !v->is_null() ? v : nullptr;
  };
  const json::Value* lines = present("lines");
  const json::Value* pages = present("pages");
  const json::Value* to = present("to");
  std::vector<std::string_view> given;
  if (lines) given.push_back("lines");
  if (pages) given.push_back("pages");
  if (to) given.push_back("to");
  if (given.empty()) return std::unexpected(std::string("terminal.scroll needs one of lines, pages, to"));
  if (given.size() > 1) {
    std::string names;
    // With lines and to both given, the message ends in "not lines and to".
    for (std::string_view name : given) names += (names.empty() ? "" : " and ") + std::string(name);
    return std::unexpected("terminal.scroll takes one of lines, pages, to, not " + names);
  }
  ScrollTarget target;
  if (to) {
    const std::string* word = to->as_string();
    if (!word || (*word != "top" && *word != "bottom"))
      return std::unexpected("terminal.scroll to is \"top\" or \"bottom\", not " + json::to_string(*to));
    target.kind = *word == "top" ? ScrollTarget::Kind::Top : ScrollTarget::Kind::Bottom;
  } else if (lines) {
    // The integer check comes first, so 1.5 is refused, not rounded. Zero and negative numbers
    // pass.
    const std::optional<int64_t> n = lines->is_integer() ? lines->as_i64() : std::nullopt;
    if (!n) return std::unexpected("terminal.scroll lines is not a whole number: " + json::to_string(*lines));
    target.kind = ScrollTarget::Kind::Lines;
    target.lines = *n;
  } else {
    // Fractions and negative numbers pass here; infinity and NaN are stopped before they reach the
    // view.
    const std::optional<double> x = pages->as_f64();
    if (!x || !std::isfinite(*x))
      return std::unexpected("terminal.scroll pages is not a finite number: " + json::to_string(*pages));
    target.kind = ScrollTarget::Kind::Pages;
    target.pages = *x;
  }
  return target;
}

// Returns none once the view was told to scroll, else the error text.
std::optional<std::string> AppWindow::scroll_terminal(const json::Value& args) {
  auto target = scroll_target(args);
  if (!target) return target.error();
  TerminalView* chosen = nullptr;
  if (const std::string* address = string_member(&args, "terminal")) {
    if (!facts.contains(*address)) return "no running terminal " + support::text::quote(*address);
    const FocusId holder = ports.ui ? ports.ui->focused() : 0;
    const std::optional<std::string> pane = model.pane_of(*address);
    // Below the lowest possible score, so a view with no marks at all is still chosen when it is
    // the only one.
    int best = -1;
    for (const auto& [key, term] : terms) {
      if (term.address != *address || !term.view) continue;
      // A holder of 0 means no focus, and testing it first keeps a view whose own id is 0 from
      // passing as focused.
      const bool focused = holder && (term.view->own_focus() == holder || term.view->find_field() == holder);
      // The weights rank the reasons strictly: focus (4) beats drawn and pane together (2 + 1 =
      // 3), and drawn beats being the model's pane. On equal marks the view met first in `terms`
      // stays.
      const int marks = (focused ? 4 : 0) + (term.view->drawn_in_latest_frame() ? 2 : 0) + (pane == key ? 1 : 0);
      if (marks > best) {
        best = marks;
        chosen = term.view.get();
      }
    }
    if (!chosen)
      return "terminal " + support::text::quote(*address) + " is running but not shown in this window, so it has no view to scroll";
  } else {
    const std::optional<std::string> key = focused_terminal(ports.ui ? ports.ui->focused() : 0);
    auto term = key ? terms.find(*key) : terms.end();
    if (term == terms.end() || !term->second.view) return std::string("no focused terminal to scroll");
    chosen = term->second.view.get();
  }
  chosen->scroll_history(*target);
  return std::nullopt;
}

// Both values are worked out anew from `facts` and `folders`. An unknown folder is told as an
// empty string, and right clicks go to the program only when the label says exactly "program".
void AppWindow::tell_term(TerminalView& view, std::string_view address) {
  bool to_program = false;
  if (auto record = facts.find(address); record != facts.end())
    if (const std::string* click = string_member(record->second.find("labels"), "mirvo.right-click"))
      to_program = *click == "program";
  auto folder = folders.find(std::string(address));
  view.tell(folder == folders.end() ? std::string() : folder->second, to_program);
}

// Returns a copy, so the result may outlive `args`.
std::optional<std::string> AppWindow::owned(const json::Value& args, std::string_view key) {
  if (const std::string* text = string_member(&args, key)) return *text;
  return std::nullopt;
}

}  // namespace mirvo_app::window
