// Element ids: equality, hashing and text forms of the ten variants; global id paths and the
// accessibility node ids derived from them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "support/siphash.h"
#include "zoda/element/identity.h"
#include "zoda/window/frame/element_id.h"
#include "zoda_test/expect_fatal.h"

namespace {

using zoda::ElementId;
using zoda::EntityId;
using zoda::FocusId;
using zoda::GlobalElementId;
using zoda::window::CodeLocation;
using zoda::window::ElementIdHash;

// Hashes through the id's own hash_into with a fresh hasher each time, apart from ElementIdHash,
// so the two are checked separately.
uint64_t zero_key_hash(const ElementId& id) {
  support::siphash::SipHasher13 h;
  id.hash_into(h);
  return h.finish();
}

// All bytes differ, so a dropped or swapped one would show in the text form.
zoda::window::element_id::Uuid sequence16() {
  zoda::window::element_id::Uuid bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Runs from 0 to 19, far enough to include values that take two hexadecimal digits.
zoda::window::element_id::OpaqueBytes sequence20() {
  zoda::window::element_id::OpaqueBytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST(ElementId, EqualityAndHashingAgree) {
  struct Case {
    const char* what;
    ElementId a, b;
    bool equal;
  };
  // Two cases below share this parent object, while the "built apart" case makes a parent for each
  // side. Both must be equal, so a parent is compared by content and not by address.
  auto parent = std::make_shared<const ElementId>(ElementId("list"));
  const Case cases[] = {
      {"digit name vs integer", ElementId("3"), ElementId::integer(3), false},
      {"named integer vs name", ElementId::named_integer("a", 1), ElementId("a-1"), false},
      {"focus ids differ", ElementId::focus_handle({3, 1}), ElementId::focus_handle({3, 3}), false},
      {"same focus id", ElementId::focus_handle({3, 1}), ElementId::focus_handle({3, 1}), true},
      {"views", ElementId::view({5, 1}), ElementId::view({5, 1}), true},
      {"view vs focus with the same words", ElementId::view({5, 1}), ElementId::focus_handle({5, 1}), false},
      {"a/b vs a//b", ElementId::path("a/b"), ElementId::path("a//b"), true},
      {"a/b vs a/./b", ElementId::path("a/b"), ElementId::path("a/./b"), true},
      {"trailing separator", ElementId::path("a/b/"), ElementId::path("a/b"), true},
      {"leading dot counts", ElementId::path("./a"), ElementId::path("a"), false},
      {"absolute vs relative", ElementId::path("/a"), ElementId::path("a"), false},
      {"named children built apart", ElementId(ElementId("list"), "item"), ElementId(ElementId("list"), "item"), true},
      {"same shared parent", ElementId::named_child(parent, "x"), ElementId::named_child(parent, "x"), true},
      {"names differ", ElementId::named_child(parent, "x"), ElementId::named_child(parent, "y"), false},
      {"locations", ElementId::code_location({"f.cpp", 1, 2}), ElementId::code_location({"f.cpp", 1, 3}), false},
      {"uuids", ElementId::uuid(sequence16()), ElementId::uuid(sequence16()), true},
      {"opaque", ElementId::opaque(sequence20()), ElementId::opaque({}), false},
  };
  ElementIdHash map_hash;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    if (c.equal) {
      // Equal ids must hash alike or a hash map would miss them. This matters most for paths,
      // where a/b and a//b are spelled differently and yet are equal.
      EXPECT_EQ(zero_key_hash(c.a), zero_key_hash(c.b));
      EXPECT_EQ(map_hash(c.a), map_hash(c.b));
    } else {
      // Hashing in general allows collisions, but for these fixed pairs the hashes must differ,
      // even for a view and a focus id made of the same words. Nothing is asked of map_hash here.
      EXPECT_NE(zero_key_hash(c.a), zero_key_hash(c.b));
    }
  }
}

TEST(ElementId, TextForms) {
  auto nested = ElementId(ElementId(ElementId("list"), "row"), "cell");
  // A view prints as one number with its second word in the upper 32 bits: 1 * 4294967296 + 5 =
  // 4294967301. Text is no identity, since integer 3 and the name "3" print alike. The byte 0xff
  // is not valid UTF-8 and comes out as the replacement character, EF BF BD.
  const std::pair<ElementId, std::string> cases[] = {
      {ElementId::view({5, 1}), "view-4294967301"},
      {ElementId::integer(3), "3"},
      {ElementId("3"), "3"},
      {ElementId::uuid(sequence16()), "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {ElementId::focus_handle({3, 1}), "FocusHandle"},
      {ElementId::named_integer("a", 1), "a-1"},
      {ElementId::path("dir/f\xffg"), "dir/f\xEF\xBF\xBDg"},
      {ElementId::code_location({"src/x.cpp", 12, 4}), "src/x.cpp:12:4"},
      {nested, "list-row-cell"},
      {ElementId::opaque(sequence20()), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, a, b, c, d, e, f, 10, 11, 12, 13]"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(id.to_string(), text);
  // The debug form names the variant and shows the focus id, which to_string leaves out.
  EXPECT_EQ(ElementId::focus_handle({3, 1}).debug_string(), "FocusHandle(FocusId(3v1))");
  EXPECT_EQ(ElementId::integer(7).debug_string(), "Integer(7)");
}

TEST(ElementId, CopiesShareTheParentChain) {
  ElementId child(ElementId("list"), "item");
  ElementId copy = child;
  const auto& a = std::get<zoda::window::element_id::NamedChild>(child.value());
  const auto& b = std::get<zoda::window::element_id::NamedChild>(copy.value());
  // The same address shows that copying an id does not copy its chain of parents.
  EXPECT_EQ(a.parent.get(), b.parent.get());
  // The third id has a parent object of its own and still falls together with the other two.
  std::unordered_set<ElementId, ElementIdHash> set{child, copy, ElementId(ElementId("list"), "item")};
  EXPECT_EQ(set.size(), 1u);
}

// Paths the independent script (data/node_ids.py) hashed; the same names, built here.
std::map<std::string, GlobalElementId> sample_paths() {
  // The span points into the initializer list's array, which is gone once the calling expression
  // ends, while the path made from it lives on.
  auto path = [](std::initializer_list<ElementId> ids) { return GlobalElementId(std::span(ids.begin(), ids.size())); };
  return {
      {"one_name", path({ElementId("A")})},
      {"two_names", path({ElementId("A"), ElementId("B")})},
      {"integer", path({ElementId::integer(3)})},
      {"view_and_named_integer", path({ElementId::view({5, 1}), ElementId::named_integer("row", 7)})},
      {"child_and_location",
       path({ElementId("root"), ElementId(ElementId("list"), "item"), ElementId::code_location({"src/x.cpp", 12, 4})})},
      {"bytes", path({ElementId::uuid(sequence16()), ElementId::focus_handle({3, 1}), ElementId::opaque(sequence20())})},
      {"path", path({ElementId::path("a//b/./c/")})},
      {"six", path({ElementId("workspace"), ElementId("pane"), ElementId::integer(42), ElementId::named_integer("tab", 3),
                    ElementId::view({7, 1}), ElementId(ElementId("list"), "row")})},
  };
}

TEST(GlobalElementId, NodeIdsMatchTheIndependentVectors) {
  // ZODA_WINDOW_TEST_DATA has to be a string literal, as it is joined with the file name at
  // compile time.
  std::ifstream file(ZODA_WINDOW_TEST_DATA "/node_ids.txt");
  ASSERT_TRUE(file) << "missing node_ids.txt";
  std::map<std::string, GlobalElementId> paths = sample_paths();
  std::string name, hex;
  size_t checked = 0;
  while (file >> name >> hex) {
    SCOPED_TRACE(name);
    // Checked before indexing, because operator[] on a map would insert an empty path for an
    // unknown name.
    ASSERT_TRUE(paths.contains(name));
    EXPECT_EQ(paths[name].accessibility_node_id(), std::stoull(hex, nullptr, 16));
    ++checked;
  }
  // Without this count, an empty or shortened file would pass, having compared too little.
  EXPECT_EQ(checked, paths.size());
}

TEST(GlobalElementId, EqualPathsGiveEqualNodeIds) {
  std::map<std::string, GlobalElementId> a = sample_paths(), b = sample_paths();
  for (const auto& [name, path] : a) {
    EXPECT_EQ(path, b[name]);
    EXPECT_EQ(path.accessibility_node_id(), b[name].accessibility_node_id());
  }
  EXPECT_NE(a["one_name"].accessibility_node_id(), a["two_names"].accessibility_node_id());
  GlobalElementId copy = a["six"];
  EXPECT_EQ(copy, b["six"]);
  // A path one id longer than another, and back.
  const ElementId row(ElementId("list"), "row");
  // The last id of "six" is list-row, so taking it off and adding an equal one gives the same path
  // again.
  EXPECT_EQ(a["six"].parent().child(row), b["six"]);
  EXPECT_EQ(a["six"].parent().size(), 5u);
  EXPECT_TRUE(a["six"].is_child_of(b["six"].parent()));
  EXPECT_FALSE(a["six"].is_child_of(a["two_names"]));
  EXPECT_EQ(a["one_name"].parent(), GlobalElementId());
  // The empty path is its own parent, so walking upwards needs no special case at the end.
  EXPECT_EQ(GlobalElementId().parent(), GlobalElementId());
}

TEST(GlobalElementId, KnownHashesMustBeOnePerId) {
  ElementId ids[] = {ElementId("a"), ElementId::integer(2)};
  // The one hash given is right for the first id, so only the number of hashes can be at fault.
  size_t hashes[] = {ElementIdHash()(ids[0])};
  EXPECT_FATAL((void)GlobalElementId(std::span(ids), std::span(hashes)), "a global id needs one hash per id");
}

// Paths are interned per thread: equal paths are one record, kept while any path holds it.
TEST(GlobalElementId, InternedPathsSurviveTheTableGrowingAndTheirPrefixesGoing) {
  auto path = [](std::initializer_list<ElementId> ids) { return GlobalElementId(std::span(ids.begin(), ids.size())); };
  // Optional, so that the test can let go of this path while its children still exist.
  std::optional<GlobalElementId> root(path({ElementId("root")}));
  std::vector<GlobalElementId> siblings;
  for (uint64_t i = 0; i < 5000; ++i) siblings.push_back(root->child(ElementId::integer(i)));
  const GlobalElementId kept = siblings[1234];
  root.reset();
  siblings.clear();  // only `kept` holds its prefix now
  // Builds the path anew after thousands of records were added and released; the lookup must still
  // find the one that `kept` holds.
  EXPECT_EQ(path({ElementId("root"), ElementId::integer(1234)}), kept);
  EXPECT_NE(path({ElementId("root"), ElementId::integer(1235)}), kept);
  EXPECT_NE(path({ElementId("other"), ElementId::integer(1234)}), kept);
  // The root's own handle was reset above, but its record lives on because `kept` is built on it.
  EXPECT_EQ(kept.parent(), path({ElementId("root")}));
  EXPECT_EQ(kept[0], ElementId("root"));
  EXPECT_EQ(kept.ids(), (std::vector<ElementId>{ElementId("root"), ElementId::integer(1234)}));
  // Equal ids spelled otherwise find the same path.
  EXPECT_EQ(path({ElementId::path("a//b/")}), path({ElementId::path("a/b")}));
}

TEST(GlobalElementId, AVeryDeepPathIsReleasedWithoutRecursing) {
  GlobalElementId deep;
  // Each round makes a path that holds the one before it. Letting go of the last handle frees the
  // whole chain of 200000, and one nested call per link could exhaust the stack.
  for (uint64_t i = 0; i < 200000; ++i) deep = deep.child(ElementId::integer(i));
  EXPECT_EQ(deep.size(), 200000u);
  deep = GlobalElementId();
  EXPECT_TRUE(deep.empty());
}

// A path made on a thread that has ended keeps that thread's records until it is released.
TEST(GlobalElementId, APathOutlivesTheThreadThatMadeIt) {
  std::optional<GlobalElementId> made;
  // The join comes before any use of `made`, so the worker's writes are complete and visible here.
  std::thread([&] { made.emplace(std::vector<ElementId>{ElementId("worker"), ElementId::integer(1)}); }).join();
  EXPECT_EQ(made->size(), 2u);
  EXPECT_EQ(made->back(), ElementId::integer(1));
  EXPECT_EQ(made->parent().back(), ElementId("worker"));
  // Released explicitly, so the last reference goes on a thread other than the one that made the
  // path.
  made.reset();
}

TEST(GlobalElementId, LongPathsAreAccepted) {
  std::vector<ElementId> ids;
  for (uint64_t i = 0; i < 40; ++i) ids.push_back(ElementId::integer(i));
  // All forty ids are handed over at once, unlike the deep path above, which grows one child at a
  // time.
  GlobalElementId path(ids);
  EXPECT_EQ(path.size(), 40u);
  EXPECT_EQ(path.back(), ElementId::integer(39));
}

}  // namespace
