// A model whose one tab is as deep as the window lets a tree become: the newest pane split again
// and again, right and down in turn, until the split is refused; the deepest pane shows a mod
// with props nested as deep as allowed, and the deepest row or column carries a floating block
// with such props too. Whatever the window can write is no deeper than this.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/layout/node.h"
#include "src/model/model.h"
#include "support/json.h"

namespace mirvo_test {

struct Deepest {
  mirvo_app::model::Model model;
  std::string deepest_pane;
  std::optional<std::string> refusal;  // what the refused split said
  int splits = 0;                      // the splits that were made

  Deepest() {
    namespace layout = mirvo_app::layout;
    model.add_space("sp", "deep", "/deep", mirvo_app::model::Tab::with_terminal("tb", "tab", "p0", "local/0"));
    support::json::Value props = 1;
    for (size_t i = 0; i < layout::max_props_depth; ++i) props = support::json::Value(support::json::Value::Array{props});
    const layout::Content mod{layout::ModCopy{"clock", props}};
    deepest_pane = "p0";
    for (int i = 1;; ++i) {
      const auto direction = i % 2 ? layout::Direction::Right : layout::Direction::Down;
      layout::Node pane("p" + std::to_string(i), layout::Kind::block(mod));
      if (auto why = model.split_refusal(deepest_pane, direction, pane)) {
        const mirvo_app::model::Tab before = model.spaces[0].tabs[0];
        EXPECT_FALSE(model.split_with(deepest_pane, direction, pane));
        EXPECT_EQ(model.spaces[0].tabs[0], before) << "a refused split changes nothing";
        refusal = std::move(why);
        break;
      }
      EXPECT_TRUE(model.split_with(deepest_pane, direction, std::move(pane)));
      deepest_pane = "p" + std::to_string(i);
      ++splits;
    }
    layout::Node& root = model.spaces[0].tabs[0].root;
    auto path = root.path_to(deepest_pane);
    layout::Node* container = root.find_mut((*path)[path->size() - 2]);
    container->floating.push_back(layout::Float{"drawer", mod});
    EXPECT_EQ(root.depth(), layout::max_depth);
  }
};

}  // namespace mirvo_test
