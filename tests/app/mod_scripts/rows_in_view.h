// The rows a window shows of a copy's lists, and the sizes it tells them. A lazy or virtual list
// records only its item count, sizes and renderer; the window asks the renderer for the range in
// view while it lays the list out. Here that range is the items from the start that fill `extent`
// pixels (a virtual list's own sizes, a lazy list's rows counted at `lazy_row` pixels each),
// rendered as the window does.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/shell/app/application.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/description/component.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/virtual_items.h"
#include "kit/shell/materialize/resolve.h"
#include "zoda/fwd.h"

namespace mod_rows {

struct ListRows {
  rizi_vivuz::spec::NodeId list = 0;  // the list's node in the copy's description
  uint32_t start = 0, end = 0;
  std::optional<rizi_vivuz::engine::quickjs::VirtualItems> items;  // none when the renderer failed
};

struct View {
  float extent = 440;   // the main layout's spaces and agents blocks in a 1,000 px tall window
  float lazy_row = 22;  // the rows of the Files panel
};

// Every list of the description (depth first from the root) with the items in view rendered.
inline std::vector<ListRows> rows_in_view(rizi_vivuz::engine::quickjs::ShellRuntime& runtime,
                                          const rizi_vivuz::engine::quickjs::SnapshotInner& snapshot, View view,
                                          zoda::Window& window, zoda::App& app) {
  namespace spec = rizi_vivuz::spec;
  std::vector<ListRows> out;
  auto walk = [&](auto& self, spec::NodeId id) -> void {
    const spec::SpecNode* node = snapshot.description.node(id);
    if (!node) return;
    uint64_t renderer = 0, key = 0;
    uint32_t end = 0;
    if (const auto* list = std::get_if<std::shared_ptr<const spec::VirtualListSpec>>(&node->component.payload);
        list && *list && (*list)->item_sizes) {
      double along = 0;
      for (double size : *(*list)->item_sizes) {
        if (along >= view.extent) break;
        along += size;
        ++end;
      }
      renderer = (*list)->render;
      key = (*list)->get_key;
    } else if (const auto* lazy = std::get_if<std::shared_ptr<const spec::ListSpec>>(&node->component.payload);
               lazy && *lazy) {
      const auto rows = static_cast<uint64_t>(std::ceil(view.extent / view.lazy_row));
      end = static_cast<uint32_t>(std::min((*lazy)->item_count, rows));
      renderer = (*lazy)->render;
      key = (*lazy)->get_key;
    }
    if (renderer) {
      out.push_back({id, 0, end, runtime.render_virtual_items(renderer, key, 0, end, window, app)});
      return;
    }
    for (spec::NodeId child : node->children) self(self, child);
  };
  walk(walk, snapshot.root);
  return out;
}

// Every element of the description with a size-change handler told the size the window lays it
// out at: `view.extent` high and `width` wide, as the window tells it after a frame.
inline void tell_laid_out(rizi_vivuz::engine::quickjs::ShellRuntime& runtime,
                          const rizi_vivuz::engine::quickjs::SnapshotInner& snapshot, View view, float width,
                          zoda::Window& window, zoda::App& app) {
  namespace spec = rizi_vivuz::spec;
  auto walk = [&](auto& self, spec::NodeId id) -> void {
    const spec::SpecNode* node = snapshot.description.node(id);
    if (!node) return;
    if (auto callback = rizi_vivuz::materialize::resolve_ops(snapshot.description, *node).behavior.on_size_change)
      runtime.dispatch_size_change(*callback, width, view.extent, window, app);
    for (spec::NodeId child : node->children) self(self, child);
  };
  walk(walk, snapshot.root);
}

// The description as text, each list followed by its rows in view.
inline std::string text_with_rows(const rizi_vivuz::engine::quickjs::SnapshotInner& snapshot,
                                  const std::vector<ListRows>& lists) {
  std::string text;
  snapshot.description.write_tree(snapshot.root, 0, text);
  for (const ListRows& rows : lists) {
    text += "rows " + std::to_string(rows.start) + ".." + std::to_string(rows.end) + " of list node " +
            std::to_string(rows.list) + (rows.items ? "\n" : " failed\n");
    if (rows.items)
      for (rizi_vivuz::spec::NodeId root : rows.items->roots) rows.items->description.write_tree(root, 1, text);
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace mod_rows
