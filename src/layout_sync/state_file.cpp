// The click state file: its JSON form, reading, and storing it beside the layout.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "src/layout/read.h"
#include "src/layout_sync/layout_sync.h"
#include "src/persist/state_file.h"
#include "support/log.h"

namespace mirvo_app::layout_sync {

namespace {

using layout::NumberForm;
using layout::ReadError;
using layout::ReadResult;
using support::json::Value;
namespace detail = layout::detail;

// Turns the click state into JSON and back, and keeps it on disk. Reading goes down from the state
// to its nodes, floating blocks and pane frames, each through a table of field names and a
// function that picks the member by the field's index. Writing builds the same shape from the
// members that are present. load_state falls back to an empty state on failure, while save_state
// compares the new text with the last stored one before it removes or writes the file.
constexpr std::string_view kStateFields[] = {"nodes", "floats", "theme", "file"};
constexpr detail::RecordForm kStateForm{"State", kStateFields, 0, false};
// A name's position here is the index state_read_node switches on, so moving or inserting a name
// means changing its cases too. The other field tables are tied to their readers in the same way.
constexpr std::string_view kNodeStateFields[] = {"size", "hidden", "active", "background", "font_size", "pane"};
constexpr detail::RecordForm kNodeStateForm{"NodeState", kNodeStateFields, 0, false};
constexpr std::string_view kPaneClickFields[] = {"header_height", "border", "focus"};
constexpr detail::RecordForm kPaneClickForm{"PaneClick", kPaneClickFields, 0, false};
constexpr std::string_view kFloatStateFields[] = {"edge", "align", "hidden"};
constexpr detail::RecordForm kFloatStateForm{"FloatState", kFloatStateFields, 0, false};

// Index 0 is the header height, 1 the border, and any other index lands on the focus line, so a
// fourth field would need a branch of its own.
ReadResult<PaneClick> state_read_pane(const Value& v) {
  return detail::read_record<PaneClick>(v, kPaneClickForm, {}, [](PaneClick& out, size_t i, const Value& f) {
    if (i == 0) return detail::read_optional(f, out.header_height, detail::read_f32);
    return detail::read_optional(f, i == 1 ? out.border : out.focus, layout::Line::deserialize);
  });
}

ReadResult<NodeState> state_read_node(const Value& v) {
  return detail::read_record<NodeState>(v, kNodeStateForm, {}, [](NodeState& out, size_t i, const Value& f) {
    switch (i) {
      // Earlier versions kept any size a command gave: brought within bounds, not refused.
      case 0: return detail::read_optional(f, out.size, [](const Value& size) { return layout::Size::deserialize(size, true); });
      case 1: return detail::read_optional(f, out.hidden, detail::read_bool);
      case 2: return detail::read_optional(f, out.active, detail::read_string);
      case 3: return detail::read_optional(f, out.background, layout::Background::deserialize);
      case 4: return detail::read_optional(f, out.font_size, detail::read_f32);
      // The default stands for index 5, the pane.
      default: return detail::read_optional(f, out.pane, state_read_pane);
    }
  });
}

ReadResult<FloatState> state_read_float(const Value& v) {
  return detail::read_record<FloatState>(v, kFloatStateForm, {}, [](FloatState& out, size_t i, const Value& f) {
    if (i == 0) return detail::read_optional(f, out.edge, layout::read_edge);
    if (i == 1) return detail::read_optional(f, out.align, layout::read_align);
    return detail::read_optional(f, out.hidden, detail::read_bool);
  });
}

// An object of entries by id; an id given twice keeps its last value.
template <class T>
std::optional<ReadError> state_read_map(const Value& v, std::map<std::string, T>& out,
                                        ReadResult<T> (*read_entry)(const Value&)) {
  // A null section counts as one without entries and leaves the map as it is.
  if (v.is_null()) return std::nullopt;
  const Value::Object* members = v.as_object();
  if (!members) return support::json::invalid_type(v, "a map");
  for (const support::json::Member& m : *members) {
    auto entry = read_entry(m.value);
    // One entry that cannot be read fails the whole section; it is not skipped.
    if (!entry) return std::move(entry.error());
    out.insert_or_assign(m.key, std::move(*entry));
  }
  return std::nullopt;
}

// An absent line still yields a value, so that the caller can write its key.
Value state_line_json(const std::optional<layout::Line>& line) {
  return line ? line->serialize(NumberForm::F32) : Value();
}

// Absent members get no key at all, so they come back absent when the state is read again.
Value state_node_json(const NodeState& n) {
  Value out = Value::object();
  if (n.size) out.set("size", n.size->serialize(NumberForm::F32));
  if (n.hidden) out.set("hidden", Value(*n.hidden));
  if (n.active) out.set("active", Value(*n.active));
  if (n.background) out.set("background", n.background->serialize(NumberForm::F32));
  // The 32-bit form matters because 0.3f widened to a double would print as 0.30000001192092896.
  if (n.font_size) out.set("font_size", layout::number_json(*n.font_size, NumberForm::F32));
  if (n.pane) {
    // Unlike the node's own members, the pane's three keys are written even when their values are
    // absent, since a pane click carries absence as a value.
    Value pane = Value::object();
    pane.set("header_height",
             n.pane->header_height ? layout::number_json(*n.pane->header_height, NumberForm::F32) : Value());
    pane.set("border", state_line_json(n.pane->border));
    pane.set("focus", state_line_json(n.pane->focus));
    out.set("pane", std::move(pane));
  }
  return out;
}

Value state_float_json(const FloatState& f) {
  Value out = Value::object();
  if (f.edge) out.set("edge", Value(layout::edge_word(*f.edge)));
  if (f.align) out.set("align", Value(layout::align_word(*f.align)));
  if (f.hidden) out.set("hidden", Value(*f.hidden));
  return out;
}

// Keeps the name a single path component: "a..b" passes, "../x" is refused for its slash. A NUL
// would cut the path short where it is handed on as a C string.
bool state_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

ReadResult<State> State::deserialize(const Value& v) {
  return detail::read_record<State>(v, kStateForm, {},
                                    [](State& out, size_t i, const Value& f) -> std::optional<ReadError> {
                                      switch (i) {
                                        case 0: return state_read_map(f, out.nodes, state_read_node);
                                        case 1: return state_read_map(f, out.floats, state_read_float);
                                        case 2:
                                          return detail::read_optional(f, out.theme, layout::ThemeChoice::deserialize);
                                        default:
                                          // The saved tree is kept as raw JSON and not read as a
                                          // node here, so a bad record in it does not make the
                                          // clicks unreadable.
                                          if (f.is_null())
                                            out.file.reset();
                                          else
                                            out.file = f;
                                          return std::nullopt;
                                      }
                                    });
}

// Bad JSON and JSON of the wrong shape both end up as plain message text, so a caller cannot tell
// the two apart by type.
std::expected<State, std::string> State::parse(std::string_view text) {
  auto value = support::json::parse(text);
  if (!value) return std::unexpected(value.error().to_string());
  auto state = deserialize(*value);
  if (!state) return std::unexpected(state.error().to_string());
  return std::move(*state);
}

// Empty sections are left out, so a state without clicks or saved tree is an empty object. The
// maps iterate in id order, which gives equal states equal text; save_state relies on that when it
// compares.
Value State::serialize() const {
  Value out = Value::object();
  if (!nodes.empty()) {
    // The reference points into out and is used up before the next set on it. Ids from a map are
    // unique, so appending cannot create a duplicate key.
    Value& all = out.set("nodes", Value::object());
    for (const auto& [id, n] : nodes) all.as_object()->push_back({id, state_node_json(n)});
  }
  if (!floats.empty()) {
    Value& all = out.set("floats", Value::object());
    for (const auto& [id, f] : floats) all.as_object()->push_back({id, state_float_json(f)});
  }
  if (theme) out.set("theme", theme->serialize());
  if (file) out.set("file", *file);
  return out;
}

std::string State::text() const {
  std::string out = support::json::to_pretty_string(serialize());
  out.push_back('\n');
  return out;
}

std::optional<std::string> state_path(std::string_view home, std::string_view name) {
  if (!state_plain_name(name)) return std::nullopt;
  std::string path(home);
  // "/home/u" and "/home/u/" lead to the same path; an empty home gives a path relative to the
  // working folder.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path += "layouts/.state/";
  path += name;
  path += ".json";
  return path;
}

State load_state(const std::string& path) {
  // One that is not a click state starts empty, kept aside before the next save replaces it.
  auto value = persist::read_state(path, state_limits, "mirvo_app::layout_sync");
  if (!value) {
    // Of the read faults, just Invalid is set aside at this point; any other fault goes straight
    // to the empty state.
    if (value.error().fault == persist::StateFault::Invalid)
      (void)persist::set_aside(path, value.error().message, "mirvo_app::layout_sync");
    return {};
  }
  auto state = State::deserialize(*value);
  // Text that is valid JSON but has the wrong shape is set aside as well.
  if (!state) {
    (void)persist::set_aside(path, state.error().to_string(), "mirvo_app::layout_sync");
    return {};
  }
  return std::move(*state);
}

// The state is taken by value, so attaching or dropping the saved tree does not change the
// caller's copy.
std::expected<void, persist::IoError> save_state(const std::string& path, State state, const layout::Node& file_tree,
                                                 std::string& last_text, std::string* attempted) {
  const bool keep = state.has_clicks();
  if (keep)
    state.file = file_tree.serialize();
  else
    state.file.reset();
  std::string text = state.text();
  // The text includes the file tree, so an edited layout is stored again even when the clicks are
  // unchanged. An empty last_text never matches, because the text ends in a line break.
  if (text == last_text) return {};

  if (!keep) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
      return std::unexpected(persist::IoError{errno, std::strerror(errno)});
  } else {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A path without a folder part has nothing to create. A folder that already exists is not an
    // error.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(persist::IoError{ec.value(), ec.message()});
    if (auto written = persist::write_atomic(path, text); !written) {
      // The text is moved out just on this failing exit; on success it is still needed for
      // last_text.
      if (attempted) *attempted = std::move(text);
      return std::unexpected(std::move(written.error()));
    }
  }
  last_text = std::move(text);
  return {};
}

}  // namespace mirvo_app::layout_sync
