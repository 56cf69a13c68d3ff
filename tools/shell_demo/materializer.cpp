#include "tools/shell_demo/materializer.h"

#include <array>
#include <string_view>

#include "kit/shell/description/arena.h"
#include "kit/shell/description/component.h"
#include "kit/shell/style/param_style.h"
#include "kit/shell/style/table.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"

namespace shell_demo {

namespace {

namespace spec = rizi_vivuz::spec;

constexpr std::array<std::string_view, 7> drawn_params = {"w", "h", "size", "p", "gap", "bg", "text_color"};

zoda::AnyElement node_element(const spec::SpecArena& arena, spec::NodeId id, int depth) {
  const spec::SpecNode* node = arena.node(id);
  if (!node || depth > 256) return zoda::element::into_any_element(zoda::div());
  if (node->component.kind == spec::Kind::Text) {
    const auto* text = std::get_if<std::string>(&node->component.payload);
    return zoda::element::into_any_element(zoda::SharedString(text ? *text : std::string()));
  }
  zoda::Div div = zoda::div();
  bool container = node->component.kind == spec::Kind::Div || node->component.kind == spec::Kind::HFlex ||
                   node->component.kind == spec::Kind::VFlex;
  if (!container) return zoda::element::into_any_element(std::move(div));
  if (node->component.kind != spec::Kind::Div) {
    div.style().display = zoda::style::Display::Flex;
    div.style().flex_direction =
        node->component.kind == spec::Kind::HFlex ? zoda::style::FlexDirection::Row : zoda::style::FlexDirection::Column;
  }
  for (const spec::SpecOp& op : node->ops) {
    if (const auto* nullary = std::get_if<spec::NullaryStyle>(&op.op)) {
      rizi_vivuz::style::apply_nullary(nullary->style, div.style());
    } else if (const auto* param = std::get_if<spec::ParamStyle>(&op.op)) {
      bool drawn = std::find(drawn_params.begin(), drawn_params.end(), param->name) != drawn_params.end();
      if (!drawn) continue;
      auto refined = rizi_vivuz::style::apply_param(param->name, std::span(param->args.data(), param->args.size()),
                                                    zoda::style::StyleRefinement{});
      if (refined) div.style().refine(*refined);
    }
  }
  for (spec::NodeId child : node->children) div = std::move(div).child(node_element(arena, child, depth + 1));
  return zoda::element::into_any_element(std::move(div));
}

}  // namespace

zoda::AnyElement materialize(const rizi_vivuz::engine::quickjs::SnapshotInner& snapshot, zoda::Hsla,
                             zoda::Window&, zoda::App&) {
  return node_element(snapshot.description, snapshot.root, 0);
}

}  // namespace shell_demo
