// The readers of layout trees on arbitrary text: a layout file, a click state, a shared document
// and a view. Never a crash or an exhausted stack; a tree that is read is no deeper than the
// limit, and its canonical text reads back to the same canonical text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/layout/node.h"
#include "src/layout_sync/layout_sync.h"
#include "src/mirror/mirror.h"
#include "support/json.h"

namespace {

void layout_fuzz_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "layout reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace layout = mirvo_app::layout;
  namespace layout_sync = mirvo_app::layout_sync;
  namespace mirror = mirvo_app::mirror;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto node = layout::Node::parse(text)) {
    layout_fuzz_expect(node->depth() <= layout::max_depth, "a tree deeper than the limit was read");
    const std::string canonical = layout_sync::text_of(*node);
    auto again = layout::Node::parse(canonical);
    layout_fuzz_expect(again.has_value(), "a written tree does not read back");
    layout_fuzz_expect(layout_sync::text_of(*again) == canonical, "a written tree reads back differently");
    // Structural edits keep every tree within the limit.
    for (const layout::Node* pane : node->panes()) {
      layout::Node copy = *node;
      copy.split(pane->id, layout::Direction::Down, layout::Node("new", layout::Kind::block({})), "split");
      layout_fuzz_expect(copy.depth() <= layout::max_depth, "a split went deeper than the limit");
      copy.swap(node->id, pane->id);
      copy.remove(pane->id);
    }
  }
  (void)layout_sync::State::parse(text);
  if (auto value = support::json::parse(text)) {
    (void)mirror::Document::deserialize(*value);
    (void)mirror::View::deserialize(*value);
  }
  return 0;
}
