// A machine's shared document: reading and writing it, building it from the model and putting it
// back into the model.
#include <algorithm>
#include <span>
#include <variant>

#include "src/mirror/mirror.h"

namespace mirvo_app::mirror {

namespace {

using support::json::Value;
using layout::ReadError;
using layout::ReadResult;

// The position of a name in each table is both the index handed to the record's `field` reader and
// the place of its value in the array form. The readers below test for these numbers, so a table
// and its reader have to change together, and reordering one changes which arrays can be read.
constexpr std::string_view kDocumentFields[] = {"spaces"};
constexpr std::string_view kSpaceFields[] = {"id", "name", "folder", "tabs"};
constexpr std::string_view kTabFields[] = {"id", "name", "root"};

// A record given as an object (members by name, unknown ones passed over, none twice) or as an
// array of its member values in order (missing trailing values keep their defaults). `field`
// reads the value of member i into the record and answers a failure or nothing.
template <class T, class F>
ReadResult<T> doc_read_record(const Value& v, std::string_view name, std::span<const std::string_view> fields,
                              F&& field) {
  T out{};
  if (const Value::Object* members = v.as_object()) {
    std::vector<bool> seen(fields.size());
    for (const support::json::Member& m : *members) {
      // An unknown key makes the search end at `fields.end()`, so `i` equals `fields.size()`. That
      // case has to be passed over before `seen[i]` is touched, as `seen` has no such element.
      const size_t i = static_cast<size_t>(std::find(fields.begin(), fields.end(), m.key) - fields.begin());
      if (i == fields.size()) continue;
      if (seen[i]) return std::unexpected(support::json::duplicate_field(m));
      seen[i] = true;
      if (std::optional<ReadError> e = field(out, i, m.value, false)) return std::unexpected(std::move(*e));
    }
    return out;
  }
  if (const Value::Array* items = v.as_array()) {
    // Too many values are refused, where unknown members of an object are passed over: a value
    // without a name cannot be told apart from a misplaced one.
    if (items->size() > fields.size())
      return std::unexpected(ReadError{
          "invalid length " + std::to_string(items->size()) + ", expected fewer elements in array", v.pos()});
    // Only the values present are read. The tab `["t1", "build"]` gets its id and name and keeps
    // the empty tree that `SharedTab` starts with; an empty array gives a record of defaults.
    for (size_t i = 0; i < items->size(); ++i)
      if (std::optional<ReadError> e = field(out, i, (*items)[i], true)) return std::unexpected(std::move(*e));
    return out;
  }
  return std::unexpected(support::json::invalid_type(v, "struct " + std::string(name)));
}

std::optional<ReadError> doc_read_text(const Value& v, std::string& out) {
  const std::string* s = v.as_string();
  if (!s) return support::json::invalid_type(v, "a string");
  out = *s;
  return std::nullopt;
}

// Reads a whole list or answers the first item's failure. `out` then still holds the items before
// the bad one, which does no harm here, because doc_read_record drops its record on any failure.
template <class T, class Read>
std::optional<ReadError> doc_read_list(const Value& v, std::vector<T>& out, Read&& read) {
  const Value::Array* items = v.as_array();
  if (!items) return support::json::invalid_type(v, "a sequence");
  out.clear();
  out.reserve(items->size());
  for (const Value& item : *items) {
    ReadResult<T> r = read(item);
    if (!r) return std::move(r.error());
    out.push_back(std::move(*r));
  }
  return std::nullopt;
}

ReadResult<SharedTab> doc_read_tab(const Value& v) {
  return doc_read_record<SharedTab>(v, "SharedTab", kTabFields,
                                    [](SharedTab& t, size_t i, const Value& f, bool in_array) -> std::optional<ReadError> {
                                      if (i == 0) return doc_read_text(f, t.id);
                                      if (i == 1) return doc_read_text(f, t.name);
                                      // In the array form the tree must be a node object.
                                      if (in_array && !f.is_object()) return support::json::invalid_type(f, "struct Node");
                                      // A failure inside the tree is passed up unchanged through
                                      // the tab, space and document readers, so one bad node
                                      // rejects the whole document and never gives a partly read
                                      // one.
                                      ReadResult<layout::Node> root = layout::Node::deserialize_kept(f);
                                      if (!root) return std::move(root.error());
                                      t.root = std::move(*root);
                                      return std::nullopt;
                                    });
}

ReadResult<SharedSpace> doc_read_space(const Value& v) {
  return doc_read_record<SharedSpace>(
      v, "SharedSpace", kSpaceFields, [](SharedSpace& s, size_t i, const Value& f, bool) -> std::optional<ReadError> {
        // doc_read_record only passes indexes below the size of `kSpaceFields`, so the default
        // case is index 3, "tabs". A name added to the table needs a case of its own, or its value
        // would be read as the tab list.
        switch (i) {
          case 0: return doc_read_text(f, s.id);
          case 1: return doc_read_text(f, s.name);
          case 2: return doc_read_text(f, s.folder);
          default: return doc_read_list(f, s.tabs, doc_read_tab);
        }
      });
}

// Writes the object form under the names in `kSpaceFields` and `kTabFields`, the names the readers
// look for. A member renamed on one side only would be passed over as unknown when read back, and
// its field left at its default.
Value doc_write_space(const SharedSpace& space) {
  Value tabs = Value::array();
  for (const SharedTab& t : space.tabs) {
    Value tab = Value::object();
    tab.set("id", t.id);
    tab.set("name", t.name);
    tab.set("root", t.root.serialize());
    tabs.push_back(std::move(tab));
  }
  Value out = Value::object();
  out.set("id", space.id);
  out.set("name", space.name);
  out.set("folder", space.folder);
  out.set("tabs", std::move(tabs));
  return out;
}

void doc_rename_content(layout::Content& content, const std::function<std::string(std::string_view)>& rename) {
  if (auto* terminal = std::get_if<layout::Content::Terminal>(&content.value))
    terminal->address = rename(terminal->address);
}

// No machine stands for the local one and matches only another absent name. A present but empty
// name is not the same as none, so slot keys have to go through machine_named first.
bool doc_same_machine(const model::Space& space, std::optional<std::string_view> machine) {
  if (!space.machine || !machine) return !space.machine && !machine;
  return *space.machine == *machine;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Qualified ids

std::string qualify(std::string_view id, std::optional<std::string_view> machine) {
  // The prefix is added without looking for one already there: "t1" on "box" becomes "box/t1", but
  // "box/t1" would become "box/box/t1". Callers pass bare ids.
  if (!machine) return std::string(id);
  std::string out(*machine);
  out.push_back('/');
  out += id;
  return out;
}

std::string local(std::string_view id, std::optional<std::string_view> machine) {
  // The length test comes first so that the byte after the name exists when it is read. That byte
  // must be the slash: for machine "box", "box/t1" gives "t1", while "box2/t1" starts with the
  // same letters and stays whole.
  if (machine && id.size() > machine->size() && id.starts_with(*machine) && id[machine->size()] == '/')
    return std::string(id.substr(machine->size() + 1));
  return std::string(id);
}

// The answer points into `key` and is valid only as long as that text is. Only the first slash
// counts, so "box/a/b" belongs to "box".
std::string_view machine_of(std::string_view key) {
  const size_t slash = key.find('/');
  return slash == std::string_view::npos ? std::string_view() : key.substr(0, slash);
}

// Turns a slot key back into the form the other functions take, where no value means local. The
// result refers to the caller's text and does not own a copy.
std::optional<std::string_view> machine_named(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return name;
}

void map_node(layout::Node& tree, const std::function<std::string(std::string_view)>& rename) {
  tree.id = rename(tree.id);
  if (tree.is_block()) doc_rename_content(tree.kind.content, rename);
  // A stack names its active child by id, so this text has to go through the same `rename` as the
  // children below; otherwise it would name a child that no longer exists under that id.
  if (tree.is_stack() && tree.kind.active) tree.kind.active = rename(*tree.kind.active);
  for (layout::Float& f : tree.floating) {
    f.id = rename(f.id);
    doc_rename_content(f.content, rename);
  }
  for (layout::Node& child : tree.children()) map_node(child, rename);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

ReadResult<Document> Document::deserialize(const Value& v) {
  return doc_read_record<Document>(v, "Document", kDocumentFields,
                                   [](Document& d, size_t, const Value& f, bool) -> std::optional<ReadError> {
                                     return doc_read_list(f, d.spaces, doc_read_space);
                                   });
}

Value Document::serialize() const {
  Value list = Value::array();
  for (const SharedSpace& s : spaces) list.push_back(doc_write_space(s));
  Value out = Value::object();
  out.set("spaces", std::move(list));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Between the model and a document

Document Document::build(const model::Model& model, std::optional<std::string_view> machine) {
  const auto to_local = [&](std::string_view id) { return local(id, machine); };
  Document out;
  for (const model::Space& space : model.spaces) {
    if (!doc_same_machine(space, machine)) continue;
    SharedSpace shared{local(space.id, machine), space.name, space.folder, {}};
    shared.tabs.reserve(space.tabs.size());
    for (const model::Tab& tab : space.tabs) {
      // The tab's tree is copied into the shared tab first and the copy is renamed, so the model
      // keeps its qualified ids.
      SharedTab t{local(tab.id, machine), tab.name, tab.root};
      map_node(t.root, to_local);
      shared.tabs.push_back(std::move(t));
    }
    out.spaces.push_back(std::move(shared));
  }
  return out;
}

void Document::replace(const Document& document, model::Model& model, std::optional<std::string_view> machine) {
  // Has to happen before the erase: active tabs, focus, zoom and history live in the spaces about
  // to be removed. They are kept by model id and put back by the last line.
  const View saved = View::capture(model);
  auto first = std::find_if(model.spaces.begin(), model.spaces.end(),
                            [&](const model::Space& s) { return doc_same_machine(s, machine); });
  // No space before the first match belongs to the machine, so the erase leaves them all in place
  // and the index stays valid. With spaces A, box/B, box/C, D and machine "box", `at` is 1 and the
  // new spaces go between A and D. With no match it is the old size, and they go to the end.
  const size_t at = static_cast<size_t>(first - model.spaces.begin());
  std::erase_if(model.spaces, [&](const model::Space& s) { return doc_same_machine(s, machine); });

  const auto to_model = [&](std::string_view id) { return qualify(id, machine); };
  std::vector<model::Space> arriving;
  arriving.reserve(document.spaces.size());
  for (const SharedSpace& shared : document.spaces) {
    model::Space space;
    space.id = qualify(shared.id, machine);
    space.name = shared.name;
    space.folder = shared.folder;
    // Without this mark the next build or replace for the machine would take the space for a local
    // one, whatever prefix its id has.
    if (machine) space.machine = std::string(*machine);
    for (const SharedTab& t : shared.tabs) {
      model::Tab tab;
      tab.id = qualify(t.id, machine);
      tab.name = t.name;
      tab.root = t.root;
      map_node(tab.root, to_model);
      space.tabs.push_back(std::move(tab));
    }
    arriving.push_back(std::move(space));
  }
  model.spaces.insert(model.spaces.begin() + static_cast<ptrdiff_t>(at), std::make_move_iterator(arriving.begin()),
                      std::make_move_iterator(arriving.end()));
  // Sorting comes before the view is applied, because `apply` falls back to the first space of the
  // model when the active one is gone.
  model.sort_by_machine();
  saved.apply(model);
}

}  // namespace mirvo_app::mirror
