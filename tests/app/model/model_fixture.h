// Small models for tests: trees written compactly, spaces and tabs built from them, and the shape
// of a tree as a short text to compare against.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "src/layout/node.h"
#include "src/model/model.h"
#include "support/json.h"
#include "tests/app/layout/tree_fixture.h"

namespace model_test {

namespace layout = mirvo_app::layout;
namespace model = mirvo_app::model;

// JSON of a block showing a terminal, and of one showing a mod.
inline std::string term(std::string_view id, std::string_view address = "", std::string_view more = "") {
  std::string out = R"({"type":"block","id":")" + std::string(id) + R"(","content":{"terminal":")" +
                    std::string(address) + "\"}";
  if (!more.empty()) out += "," + std::string(more);
  return out + "}";
}
inline std::string mod(std::string_view id, std::string_view name = "notes") {
  return R"({"type":"block","id":")" + std::string(id) + R"(","content":{"mod":")" + std::string(name) + "\"}}";
}
inline std::string agent_block(std::string_view id) {
  return R"({"type":"block","id":")" + std::string(id) + R"(","content":{"agent":"a"}})";
}
inline std::string box(std::string_view type, std::string_view id, std::initializer_list<std::string> children,
                       std::string_view more = "") {
  std::string out = R"({"type":")" + std::string(type) + R"(","id":")" + std::string(id) + R"(","children":[)";
  bool first = true;
  for (const std::string& c : children) {
    out += first ? "" : ",";
    out += c;
    first = false;
  }
  out += "]";
  if (!more.empty()) out += "," + std::string(more);
  return out + "}";
}

// A tab whose root row (named like the tab) holds the given nodes.
inline model::Tab tab(std::string_view id, std::initializer_list<std::string> panes, std::string_view name = "") {
  model::Tab t;
  t.id = std::string(id);
  t.name = std::string(name);
  t.root = layout_test::tree_of(box("row", id, panes));
  return t;
}

inline model::Space space(std::string_view id, std::vector<model::Tab> tabs, std::string_view name = "",
                          std::string_view folder = "/work") {
  model::Space s;
  s.id = std::string(id);
  s.name = std::string(name);
  s.folder = std::string(folder);
  s.tabs = std::move(tabs);
  if (!s.tabs.empty()) s.active = s.tabs.front().id;
  return s;
}

// A tree as text: a block by its id, a row as id[...], a column as id{...}, a stack as id<...>.
inline std::string shape(const layout::Node& n) {
  if (n.is_block()) return n.id;
  const char* brackets = n.kind.type == layout::Kind::Type::Row      ? "[]"
                         : n.kind.type == layout::Kind::Type::Column ? "{}"
                                                                     : "<>";
  std::string out = n.id + brackets[0];
  for (size_t i = 0; i < n.children().size(); ++i) out += (i ? "," : "") + shape(n.children()[i]);
  return out + brackets[1];
}

// The ids of the model's spaces in order, as one text "a,b,c".
inline std::string space_ids(const model::Model& m) {
  std::string out;
  for (const model::Space& s : m.spaces) out += (out.empty() ? "" : ",") + s.id;
  return out;
}

inline std::string tab_ids(const model::Space& s) {
  std::string out;
  for (const model::Tab& t : s.tabs) out += (out.empty() ? "" : ",") + t.id;
  return out;
}

// A record read from JSON text and written back compactly, or "error: " and the reader's message.
template <class Record>
std::string read_back(std::string_view text) {
  auto value = support::json::parse(text);
  if (!value) return "parse: " + value.error().to_string();
  auto record = Record::deserialize(*value);
  if (!record) return "error: " + record.error().message;
  return support::json::to_string(record->serialize());
}

}  // namespace model_test
