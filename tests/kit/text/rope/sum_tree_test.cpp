#include "kit/base/input/base/sum_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

using dedo_rive::input::Bias;

// An item of weight w: summaries count items, add weights and keep the greatest weight, which
// does not subtract (as the diagnostics' largest end does not).
struct Summary {
  size_t count = 0;
  size_t total = 0;
  size_t max = 0;
  void add(const Summary& r) {
    count += r.count;
    total += r.total;
    max = std::max(max, r.max);
  }
};
struct Item {
  size_t weight = 0;
  Summary summary() const { return {1, weight, weight}; }
};
// Small leaves make tall trees of few items.
using Tree = dedo_rive::input::SumTree<Item, Summary, 4>;

std::vector<size_t> weights(const Tree& t) {
  std::vector<size_t> out;
  t.for_each([&](const Item& i) { out.push_back(i.weight); });
  return out;
}

Tree tree_of(const std::vector<size_t>& ws) {
  std::vector<Item> items;
  for (size_t w : ws) items.push_back({w});
  return Tree::from_items(items);
}

std::vector<size_t> iota(size_t n, size_t from = 1) {
  std::vector<size_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + i;
  return v;
}

// The height a tree of n items may have with leaves at least half full and inner nodes at least
// half full below the root.
size_t max_height(size_t n) {
  size_t h = 1;
  for (size_t reach = 4; reach < n; reach *= 8) ++h;
  return h + 1;
}

}  // namespace

// Random splices against a vector: items, order, summaries and the height stay right, and a
// copy taken before each splice keeps what it had.
TEST(SumTree, SplicesMatchAVectorAndLeaveCopiesAlone) {
  std::mt19937 rng(7);
  std::vector<size_t> model;
  Tree tree;
  size_t next = 1;
  for (int step = 0; step < 2000; ++step) {
    size_t first = std::uniform_int_distribution<size_t>(0, model.size())(rng);
    size_t last = std::uniform_int_distribution<size_t>(first, std::min(model.size(), first + 40))(rng);
    size_t inserted = std::uniform_int_distribution<size_t>(0, step % 50 == 0 ? 300 : 30)(rng);
    std::vector<Item> items;
    std::vector<size_t> ws;
    for (size_t k = 0; k < inserted; ++k) items.push_back({next}), ws.push_back(next++);
    Tree before = tree;
    std::vector<size_t> model_before = model;
    tree.splice(first, last, items);
    model.erase(model.begin() + long(first), model.begin() + long(last));
    model.insert(model.begin() + long(first), ws.begin(), ws.end());
    ASSERT_EQ(weights(tree), model) << "step " << step;
    ASSERT_EQ(weights(before), model_before) << "step " << step;
    size_t total = 0, max = 0;
    for (size_t w : model) total += w, max = std::max(max, w);
    ASSERT_EQ(tree.summary().count, model.size());
    ASSERT_EQ(tree.summary().total, total);
    ASSERT_EQ(tree.summary().max, max);
    ASSERT_EQ(tree.size(), model.size());
    ASSERT_LE(tree.height(), max_height(model.size())) << model.size() << " items";
  }
}

TEST(SumTree, SplitAndAppendAtEveryIndex) {
  for (size_t n : {0, 1, 3, 4, 5, 17, 64, 65, 300}) {
    std::vector<size_t> all = iota(n);
    Tree t = tree_of(all);
    for (size_t i = 0; i <= n; ++i) {
      auto [a, b] = t.split(i);
      EXPECT_EQ(weights(a), std::vector<size_t>(all.begin(), all.begin() + long(i)));
      EXPECT_EQ(a.size() + b.size(), n);
      a.append(b);
      EXPECT_EQ(weights(a), iota(n)) << n << " split at " << i;
      EXPECT_LE(a.height(), max_height(n));
    }
  }
  // Appending trees of very different heights, both ways round.
  for (size_t small : {1, 2, 5}) {
    Tree big = tree_of(iota(500));
    big.append(tree_of(iota(small, 1000)));
    Tree front = tree_of(iota(small, 1000));
    front.append(tree_of(iota(500)));
    std::vector<size_t> want = iota(500);
    for (size_t w : iota(small, 1000)) want.push_back(w);
    EXPECT_EQ(weights(big), want);
    EXPECT_EQ(weights(front).size(), 500 + small);
    EXPECT_EQ(weights(front).front(), 1000u);
  }
}

// Weights 1..n: the item ending at total t is found with `Left`, the one after it with `Right`.
TEST(SumTree, SeekByADimensionWithABias) {
  Tree t = tree_of(iota(100));
  auto by_total = [](const Summary& s) { return s.total; };
  struct Case {
    size_t target;
    Bias bias;
    size_t index;        // of the item landed on
    size_t start_total;  // of the items before it
  };
  for (Case c : {Case{0, Bias::Left, 0, 0}, {0, Bias::Right, 0, 0}, {1, Bias::Left, 0, 0}, {1, Bias::Right, 1, 1},
                 {2, Bias::Left, 1, 1}, {3, Bias::Left, 1, 1}, {3, Bias::Right, 2, 3}, {5050, Bias::Left, 99, 4950},
                 {5050, Bias::Right, 100, 5050}, {9999, Bias::Left, 100, 5050}}) {
    auto cur = t.seek(by_total, c.target, c.bias);
    EXPECT_EQ(cur.index(), c.index) << c.target;
    EXPECT_EQ(cur.start().total, c.start_total) << c.target;
    EXPECT_EQ(cur.item() ? cur.item()->weight : 0, c.index < 100 ? c.index + 1 : 0);
  }
  EXPECT_EQ(Tree().seek(by_total, size_t(0), Bias::Left).item(), nullptr);
  // Slicing before and taking the suffix from where a seek lands.
  EXPECT_EQ(weights(t.slice(by_total, size_t(3), Bias::Left)), (std::vector<size_t>{1}));
  EXPECT_EQ(weights(t.slice(by_total, size_t(3), Bias::Right)), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(weights(t.suffix(by_total, size_t(4950), Bias::Right)), (std::vector<size_t>{100}));
  EXPECT_EQ(t.suffix(by_total, size_t(9999), Bias::Left).size(), 0u);
}

TEST(SumTree, CursorStepsBothWaysWithItsStart) {
  Tree t = tree_of(iota(150));
  auto c = t.begin_cursor();
  for (size_t i = 0; i < 150; ++i) {
    ASSERT_EQ(c.item()->weight, i + 1);
    ASSERT_EQ(c.index(), i);
    ASSERT_EQ(c.start().total, i * (i + 1) / 2);
    c.next();
  }
  EXPECT_EQ(c.item(), nullptr);
  EXPECT_FALSE(c.next());
  for (size_t i = 150; i-- > 0;) {
    ASSERT_TRUE(c.prev());
    ASSERT_EQ(c.item()->weight, i + 1);
    ASSERT_EQ(c.start().total, i * (i + 1) / 2);
  }
  EXPECT_FALSE(c.prev());
  EXPECT_EQ(c.item()->weight, 1u);
  auto mid = t.at_index(70);
  EXPECT_EQ(mid.item()->weight, 71u);
  EXPECT_EQ(t.at_index(150).item(), nullptr);
}

TEST(SumTree, UpdateItemCopiesOnlyWhatIsShared) {
  Tree t = tree_of(iota(200));
  Tree copy = t;
  t.update_item(123, [](Item& i) { i.weight = 1000; });
  EXPECT_EQ(weights(copy), iota(200));
  EXPECT_EQ(weights(t)[123], 1000u);
  EXPECT_EQ(t.summary().max, 1000u);
  EXPECT_EQ(t.summary().total, 200 * 201 / 2 - 124 + 1000);
  // Unshared now: a second edit changes it in place and the copy still stands.
  t.update_item(0, [](Item& i) { i.weight = 0; });
  EXPECT_EQ(weights(t)[0], 0u);
  EXPECT_EQ(weights(copy)[0], 1u);
}

// The first item whose subtree passes a test that holds for a subtree when it holds for one of
// its items: the descent the diagnostics use with each subtree's largest end.
TEST(SumTree, FindFirstSkipsSubtreesThatCannotHold) {
  std::vector<size_t> ws(300, 1);
  ws[250] = 50;
  ws[260] = 70;
  Tree t = tree_of(ws);
  const Item* found = t.find_first([](const Summary& s) { return s.max >= 40; });
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->weight, 50u);
  EXPECT_EQ(t.find_first([](const Summary& s) { return s.max >= 60; })->weight, 70u);
  EXPECT_EQ(t.find_first([](const Summary& s) { return s.max >= 80; }), nullptr);
}

// A large tree is laid out in slabs that outlive the tree they were built for while a copy or a
// splice still holds some of their nodes; items in them are destroyed like any others.
TEST(SumTree, LargeBuildsKeepTheirItemsThroughCopiesAndEdits) {
  struct Held {
    std::shared_ptr<int> token;
    size_t weight = 0;
    Summary summary() const { return {1, weight, weight}; }
  };
  using Big = dedo_rive::input::SumTree<Held, Summary, 4>;
  auto token = std::make_shared<int>(0);
  constexpr size_t kItems = 150000;  // several slabs' worth of leaves
  auto total_of = [](const Big& t) {
    size_t sum = 0;
    t.for_each([&](const Held& h) { sum += h.weight; });
    return sum;
  };
  {
    Big::Builder b;
    b.reserve(kItems);
    for (size_t i = 0; i < kItems; ++i) b.push(Held{token, i});
    Big tree = std::move(b).finish();
    Big copy = tree;
    // In place where the tree alone holds the nodes, copied where the copy shares them.
    tree.update_item(10, [](Held& h) { h.weight += 1; });
    Big alone = tree.suffix_from(kItems / 2);
    tree.splice(100, kItems - 100, std::vector<Held>{Held{token, 7}});
    EXPECT_EQ(tree.size(), 201u);
    copy.update_item(kItems - 1, [](Held& h) { h.weight = 0; });
    tree = Big();
    EXPECT_EQ(total_of(copy), kItems * (kItems - 1) / 2 - (kItems - 1));
    copy = Big();
    EXPECT_EQ(alone.size(), kItems / 2);
    EXPECT_EQ(total_of(alone), (kItems / 2) * (kItems / 2 + kItems - 1) / 2);
  }
  EXPECT_EQ(token.use_count(), 1) << "items of slab-built leaves were not destroyed";
}

// Versions of one tree taken, edited item by item, spliced and dropped in random order: an edit
// beside a live copy lends the old nodes' children to the new ones, so every version must keep
// its own items whichever of them goes first, and every item must be destroyed exactly once.
TEST(SumTree, VersionsStayApartThroughEditsCopiesAndDrops) {
  struct Held {
    std::shared_ptr<int> token;
    size_t weight = 0;
    Summary summary() const { return {1, weight, weight}; }
  };
  using Versioned = dedo_rive::input::SumTree<Held, Summary, 4>;
  auto token = std::make_shared<int>(0);
  auto weights_of = [](const Versioned& t) {
    std::vector<size_t> out;
    t.for_each([&](const Held& h) { out.push_back(h.weight); });
    return out;
  };
  {
    std::mt19937 rng(11);
    constexpr size_t kVersions = 4;
    std::array<Versioned, kVersions> trees;
    std::array<std::vector<size_t>, kVersions> models;
    std::vector<Held> start;
    for (size_t i = 0; i < 2000; ++i) start.push_back({token, i});
    trees[0] = Versioned::from_items(start);
    models[0] = weights_of(trees[0]);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    size_t next = 100000;
    for (int step = 0; step < 4000; ++step) {
      size_t v = pick(kVersions);
      size_t op = pick(10);
      if (op < 2) {  // a copy of another version
        size_t from = pick(kVersions);
        trees[v] = trees[from];
        models[v] = models[from];
      } else if (op < 3) {  // dropped
        trees[v] = Versioned();
        models[v].clear();
      } else if (op < 9 && !models[v].empty()) {  // several item edits, in place once unshared
        for (int k = 0, n = int(pick(3)) + 1; k < n; ++k) {
          size_t at = pick(models[v].size());
          size_t w = next++;
          trees[v].update_item(at, [&](Held& h) { h.weight = w; });
          models[v][at] = w;
        }
      } else {  // a splice, which moves children between nodes
        size_t first = pick(models[v].size() + 1);
        size_t last = std::min(models[v].size(), first + pick(60));
        std::vector<Held> items;
        std::vector<size_t> ws;
        for (size_t k = 0, n = pick(80); k < n; ++k) items.push_back({token, next}), ws.push_back(next++);
        trees[v].splice(first, last, items);
        models[v].erase(models[v].begin() + long(first), models[v].begin() + long(last));
        models[v].insert(models[v].begin() + long(first), ws.begin(), ws.end());
      }
      for (size_t k = 0; k < kVersions; ++k) {
        ASSERT_EQ(weights_of(trees[k]), models[k]) << "version " << k << ", step " << step;
        size_t total = 0;
        for (size_t w : models[k]) total += w;
        ASSERT_EQ(trees[k].summary().total, total) << "version " << k << ", step " << step;
      }
    }
  }
  EXPECT_EQ(token.use_count(), 1) << "items were kept after every version went";
}
