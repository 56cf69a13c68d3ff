// The model stored in two halves. What is open on a machine (its spaces, their tabs and each
// tab's layout tree) is that machine's shared document, kept in its core and seen alike by every
// screen that shows the machine. How this screen looks at it (active items, focus, zoom, focus
// history, settled marks, recently closed spaces, attention already seen) is the per-screen view
// in view.json.
//
// In the model, ids of another machine's items are qualified: "<machine>/<id>". Inside a
// machine's document every id is bare. The local machine has no name; where a name is needed as
// a key it is the empty text.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/layout/node.h"
#include "src/model/model.h"
#include "src/persist/persist.h"
#include "support/json.h"

namespace mirvo_app::mirror_sync {
struct Slot;
}

namespace mirvo_app::mirror {

// The per-machine slots of the document sync, by machine name ("" for the local machine).
using SlotMap = std::map<std::string, mirror_sync::Slot>;

// "<machine>/<id>" with a machine, the id itself without.
std::string qualify(std::string_view id, std::optional<std::string_view> machine);
// The id without its "<machine>/" prefix; unchanged when it has none.
std::string local(std::string_view id, std::optional<std::string_view> machine);
// The machine a qualified key belongs to: the text before its first "/", "" for the local one.
std::string_view machine_of(std::string_view key);
// The machine of a slot key: none for the local machine's empty name.
std::optional<std::string_view> machine_named(std::string_view name);
// Renames, in place, every id-bearing text of a tree: node ids, terminal references, a stack's
// active child, and floating blocks' ids and terminal references.
void map_node(layout::Node& tree, const std::function<std::string(std::string_view)>& rename);

struct SharedTab {
  std::string id;
  std::string name;
  layout::Node root = layout::Node::empty();
  friend bool operator==(const SharedTab&, const SharedTab&) = default;
};

struct SharedSpace {
  std::string id;
  std::string name;
  std::string folder;
  std::vector<SharedTab> tabs;
  friend bool operator==(const SharedSpace&, const SharedSpace&) = default;
};

// One machine's shared document, the value kept in its core.
struct Document {
  std::vector<SharedSpace> spaces;

  // The whole document or the first failure. Each record is an object or an array of its member
  // values in order; missing members take empty values.
  static layout::ReadResult<Document> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  // The document of one machine as the model shows it, with bare ids.
  static Document build(const model::Model& model, std::optional<std::string_view> machine);
  // Puts the document in place of the machine's spaces, keeping this screen's view of them.
  static void replace(const Document& document, model::Model& model, std::optional<std::string_view> machine);

  friend bool operator==(const Document&, const Document&) = default;
};

struct TabView {
  std::optional<std::string> focused;
  std::vector<std::string> before;
  std::optional<std::string> zoomed;
  std::optional<uint64_t> settled;
  friend bool operator==(const TabView&, const TabView&) = default;
};

struct Seen {
  std::optional<std::string> word;
  bool seen = false;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// This screen's view of every machine it shows; keys are model ids, qualified for other machines.
struct View {
  std::optional<std::string> active;
  std::map<std::string, std::optional<std::string>> spaces;  // space id -> active tab id
  std::map<std::string, TabView> tabs;                       // tab id -> its view
  std::vector<model::Recent> recent;
  std::map<std::string, Seen> attention;  // terminal address -> the attention seen
  // Panes whose terminal ended because its core stopped (or was shown when the connection was
  // lost and not seen since): pane id -> that terminal's address. Kept so that a restart still
  // knows them for what they are.
  std::map<std::string, std::string> ended;

  static View capture(const model::Model& model);
  // Restores active items, focus, zoom, history and settled marks wherever the ids still exist,
  // and adds the attention records the model lacks.
  void apply(model::Model& model) const;
  // Restores the stored state of one machine's spaces and leaves the other machines' alone.
  static void apply_machine(const View& stored, model::Model& model, std::optional<std::string_view> machine);
  // Keeps the previous entries of machines whose document is not there yet.
  void preserve_unloaded(const View& previous, const SlotMap& slots);

  static layout::ReadResult<View> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  // The file's text: two-space indentation, keys of the maps in byte order.
  std::string text() const;
  // view.json as read at start: nothing when it is missing or cannot be read (a file past the
  // limits or unreadable is moved aside as "view.json.bad").
  static std::optional<View> load(const std::string& path);
  [[nodiscard]] std::expected<void, persist::IoError> save(const std::string& path) const;

  friend bool operator==(const View&, const View&) = default;
};

// The file of the per-screen view, in the home folder.
inline constexpr const char* view_file = "view.json";
// Its limits: it names the spaces and tabs of every machine, a few KiB in real use.
inline constexpr persist::StateLimits view_limits{persist::max_file_size, 127};

}  // namespace mirvo_app::mirror
