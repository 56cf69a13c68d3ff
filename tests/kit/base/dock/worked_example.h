// A dock layout to test against: the centre split side by side into a fixed 640 px group of two
// panels (the second active) and a free group of one, and an open left dock of 240 px with one
// group. As a person would write it, and as the writer writes it.
#pragma once

#include <string_view>

namespace dock_example {

inline constexpr std::string_view kSpaced = R"({"version": 3,
 "center": {"panel_name": "StackPanel",
   "children": [
     {"panel_name": "TabPanel",
      "children": [
        {"panel_name": "editor", "children": [], "info": {"panel": {"page": 1}}},
        {"panel_name": "editor", "children": [], "info": {"panel": {"page": 2}}}],
      "info": {"tabs": {"active_index": 1}}},
     {"panel_name": "TabPanel",
      "children": [{"panel_name": "preview", "children": [], "info": {"panel": null}}],
      "info": {"tabs": {"active_index": 0}}}],
   "info": {"stack": {"sizes": [640.0, 0.0], "axis": 0}}},
 "left_dock": {"panel": {"panel_name": "TabPanel",
     "children": [{"panel_name": "files", "children": [], "info": {"panel": null}}],
     "info": {"tabs": {"active_index": 0}}},
   "placement": "left", "size": 240.0, "open": true}})";

inline constexpr std::string_view kCompact =
    R"({"version":3,"center":{"panel_name":"StackPanel","children":[{"panel_name":"TabPanel","children":[)"
    R"({"panel_name":"editor","children":[],"info":{"panel":{"page":1}}},)"
    R"({"panel_name":"editor","children":[],"info":{"panel":{"page":2}}}],"info":{"tabs":{"active_index":1}}},)"
    R"({"panel_name":"TabPanel","children":[{"panel_name":"preview","children":[],"info":{"panel":null}}],)"
    R"("info":{"tabs":{"active_index":0}}}],"info":{"stack":{"sizes":[640.0,0.0],"axis":0}}},)"
    R"("left_dock":{"panel":{"panel_name":"TabPanel","children":[{"panel_name":"files","children":[],)"
    R"("info":{"panel":null}}],"info":{"tabs":{"active_index":0}}},"placement":"left","size":240.0,"open":true}})";

}  // namespace dock_example
