// The literal matcher over a rope's chunks and the search session's query and current match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/search.h"

namespace {

using namespace dedo_rive::input;
using Ranges = std::vector<zoda::IndexRange>;

// Every match of a plain scan over one string: what the chunked scan must reproduce.
Ranges reference(std::string_view text, std::string_view query, bool fold) {
  const LiteralMatcher m(query, fold);
  Ranges out;
  size_t pos = 0;
  while (std::optional<size_t> at = m.find(text, pos)) {
    out.push_back({*at, *at + query.size()});
    pos = *at + query.size();
  }
  return out;
}

TEST(LiteralMatcher, Cases) {
  struct Case {
    const char* text;
    const char* query;
    bool fold;
    Ranges expected;
  };
  const Case cases[] = {
      {"aaaa", "aa", true, {{0, 2}, {2, 4}}},  // no overlapping third match
      {"aaa", "aa", false, {{0, 2}}},
      {"Hello hELLo HELLO", "hello", true, {{0, 5}, {6, 11}, {12, 17}}},
      {"Hello hELLo HELLO", "hello", false, {}},
      {"[x] @x `x", "@X", true, {{4, 6}}},  // '@' and '`' differ only in the case bit: not folded
      {"Été été ÉTÉ", "été", true, {{6, 11}}},  // letters outside ASCII match only themselves
      {"abc", "abcd", true, {}},
      {"", "a", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.query);
    EXPECT_EQ(LiteralMatcher(c.query, c.fold).find_all(Rope(c.text)), c.expected);
  }
}

TEST(LiteralMatcher, ChunkEdgesGiveTheSameMatchesAsOneString) {
  // A text over many chunks, edited so that chunks are cut at odd places, and queries that
  // straddle edges, including one longer than a chunk (it spans several edges).
  std::string text;
  for (int i = 0; i < 6000; ++i) text += (i % 7 == 0) ? "abAB" : (i % 3 == 0 ? "a" : "xy");
  Rope rope(text);
  for (size_t at = 37; at < text.size(); at += 611) {
    text.insert(at, "aB");
    rope.insert(at, "aB");
  }
  ASSERT_EQ(rope.to_string(), text);
  const std::string long_query = text.substr(1000, 2500);
  for (const std::string& q : {std::string("ab"), std::string("abab"), std::string("aBaBxy"), std::string("a"),
                               std::string("yabab"), std::string(40, 'x'), long_query}) {
    for (bool fold : {true, false}) {
      SCOPED_TRACE(q.substr(0, 20) + (fold ? " folded" : ""));
      const Ranges expected = reference(text, q, fold);
      EXPECT_EQ(LiteralMatcher(q, fold).find_all(rope), expected);
    }
  }
}

TEST(SearchMatcher, QueryAndText) {
  SearchMatcher m;
  EXPECT_TRUE(m.matches()->empty());
  m.update(Rope("one two one"));
  m.update_query("ONE", true);
  EXPECT_EQ(*m.matches(), (Ranges{{0, 3}, {8, 11}}));
  m.current = 1;
  const SearchMatches held = m.matches();
  m.update(Rope("one two one"));  // the same text: nothing changes
  EXPECT_EQ(m.matches(), held);
  EXPECT_EQ(m.current, 1u);
  m.update(Rope("one two one one"));
  EXPECT_EQ(m.matches()->size(), 3u);
  EXPECT_EQ(m.current, 0u);
  EXPECT_EQ(held->size(), 2u);  // an old list stays as it was
  m.update_query("", true);
  EXPECT_TRUE(m.matches()->empty());
  EXPECT_FALSE(m.has_query());
}

TEST(SearchSession, OpenTakesTheQueryAndTheCurrentMatchFromTheAnchor) {
  std::string s(160, '.');
  s.replace(10, 3, "foo");
  s.replace(98, 3, "FOO");
  s.replace(150, 3, "foo");
  const Rope text(s);
  struct Case {
    const char* name;
    std::optional<size_t> anchor;
    size_t current;
  };
  const Case cases[] = {
      {"a match containing the anchor", 100, 1},
      {"a match ending at the anchor", 101, 1},
      {"all before the anchor", 155, 2},
      {"no layout yet", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchSession session;
    session.open_with("foo", c.anchor, text, false);
    EXPECT_TRUE(session.open && session.highlight);
    EXPECT_EQ(session.query, "foo");
    EXPECT_EQ(session.matcher.matches()->size(), 3u);
    EXPECT_EQ(session.matcher.current, c.current);
  }
}

TEST(SearchSession, SameOrEmptySelectionKeepsTheQuery) {
  const Rope text("ab ab ab");
  SearchSession session;
  session.open_with("", 0, text, false);  // nothing selected, no previous query
  EXPECT_TRUE(session.open);
  EXPECT_TRUE(session.matcher.matches()->empty());

  session.open_with("ab", 4, text, true);
  EXPECT_EQ(session.matcher.current, 1u);
  EXPECT_TRUE(session.replace_offered);
  session.open_with("ab", 0, text, false);  // the same text again: neither query nor current move
  EXPECT_EQ(session.matcher.current, 1u);
  EXPECT_FALSE(session.replace_offered);
  session.open_with("", 0, text, false);
  EXPECT_EQ(session.query, "ab");
  EXPECT_EQ(session.matcher.matches()->size(), 3u);
}

}  // namespace
