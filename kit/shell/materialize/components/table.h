// The table kinds: `Table`, `TableHeader`, `TableBody`, `TableCaption`, `TableRow`, `TableHead` and
// `TableCell`, each the kit's plain box carrying its role and index, identified by the id given to
// its constructor. The grid, the padding and the header weight are the script's.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::table {

zoda::AnyElement table(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement table_header(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement table_body(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement table_caption(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement table_row(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement table_head(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement table_cell(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::table
