// Layout trees for tests, written as the JSON of a layout file.
#pragma once

#include <gtest/gtest.h>

#include "src/layout/node.h"

namespace layout_test {

inline mirvo_app::layout::Node tree_of(std::string_view text) {
  auto node = mirvo_app::layout::Node::parse(text);
  EXPECT_TRUE(node) << (node ? "" : node.error());
  return node ? *node : mirvo_app::layout::Node::empty();
}

}  // namespace layout_test
