// Helpers the window's own files share; not for use outside src/window.
#pragma once

#include <map>
#include <string>

#include "src/layout/node.h"
#include "src/model/model.h"
#include "support/json.h"

namespace mirvo_app::window {

// Props made an object: anything else becomes an empty object.
support::json::Value object_props(const support::json::Value& props);
// What a block shows, when it is that: a mod, a tab, an agent.
const layout::ModCopy* block_mod(const layout::Node& node);
const layout::Content::Context* block_tab(const layout::Node& node);
bool block_shows_agent(const layout::Node& node);
// The mod a tab block's pane frame shows in its header, and a stack's header mod.
const layout::ModCopy* frame_header_mod(const layout::Node& tab_block);
const layout::ModCopy* stack_header_mod(const layout::Node& node);
// The part of a tab that is shown: its zoomed pane while it has one, else its whole tree.
const layout::Node* shown_tab_root(const model::Tab& tab);
// The first visible block of a tree that passes the test.
const layout::Node* first_visible_block(const layout::Node& tree, bool (*wanted)(const layout::Node&));

}  // namespace mirvo_app::window
