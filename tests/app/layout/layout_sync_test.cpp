/*
 * Checks that what a person changes in a window is held as a click state, apart from the layout
 * file's own tree. State::between takes the difference between the file's tree and the shown one,
 * apply lays it over a tree read from the file, and without_clicks gives a shown tree the file's
 * clickable values back. On disk the state travels with the file tree it was saved against, so
 * that opening can first drop clicks on values the file has since changed and then apply the rest.
 * The tests that touch the disk work in a temporary home folder.
 */
#include "src/layout_sync/layout_sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/layout/tree_fixture.h"

namespace json = support::json;
namespace layout = mirvo_app::layout;
namespace lsync = mirvo_app::layout_sync;
using layout::Node;
using layout_test::tree_of;

namespace {

// A window layout with something of every clickable kind.
constexpr const char* kLayout = R"({
  "id": "root", "type": "row", "theme": "graphite",
  "children": [
    {"id": "side", "type": "stack", "active": "agents", "size": {"px": 240},
     "children": [
       {"id": "agents", "type": "block", "content": {"mod": "agents"}},
       {"id": "files", "type": "block", "content": {"mod": "files"}}
     ]},
    {"id": "main", "type": "block", "size": {"weight": 1}, "background": "canvas",
     "content": {"tab": "active", "pane": {"header": {"content": "tabs", "height": 28}, "border": {"width": 1}}},
     "floating": [{"id": "clippy", "content": {"mod": "win98"}, "edge": "left", "align": "end"}]},
    {"id": "notes", "type": "block", "hidden": true, "content": {"mod": "notes"}}
  ]
})";

// Binary mode keeps the bytes as they were written, since the result is compared with the text
// save_state reports. A file that cannot be opened reads as an empty string.
std::string sync_read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(LayoutClicks, NoClicksNoState) {
  const Node file = tree_of(kLayout);
  lsync::State state = lsync::State::between(file, file);
  EXPECT_FALSE(state.has_clicks());
  // A state without clicks still has a text, an empty object and a newline, so has_clicks and not
  // an empty text tells whether there is anything to keep.
  EXPECT_EQ(state.text(), "{}\n");
  EXPECT_EQ(lsync::without_clicks(file, file), file);
}

TEST(LayoutClicks, BetweenRecordsWhatThePersonChanged) {
  const Node file = tree_of(kLayout);
  Node shown = file;
  shown.find_mut("main")->size = layout::Size::weight(2);  // a divider dragged
  shown.find_mut("notes")->hidden = false;                 // the file hides it, the window shows it
  shown.find_mut("agents")->hidden = true;                 // hidden in the window
  ASSERT_TRUE(shown.select("side", "files"));              // the stack's second tab
  shown.find_mut("side")->size.reset();                    // a size removed: not a click
  shown.find_mut("main")->background = layout::Background{layout::Background::Color{"#101010"}};
  shown.find_mut("main")->look.font_size = 15;
  shown.find_float_mut("clippy")->edge = layout::Edge::Top;
  shown.look.theme = layout::ThemeChoice{layout::ThemeChoice::Pair{"paper", "ink"}};

  lsync::State state = lsync::State::between(file, shown);
  // Entries come sorted by id, not in tree order: agents stands before main although the tree has
  // it inside side. Each entry holds just the members that differ from the file, so side has its
  // tab but nothing about the removed size.
  EXPECT_EQ(state.text(), R"({
  "nodes": {
    "agents": {
      "hidden": true
    },
    "main": {
      "size": {
        "weight": 2.0
      },
      "background": "#101010",
      "font_size": 15.0
    },
    "notes": {
      "hidden": false
    },
    "side": {
      "active": "files"
    }
  },
  "floats": {
    "clippy": {
      "edge": "top"
    }
  },
  "theme": {
    "light": "paper",
    "dark": "ink"
  }
}
)");

  // Applied to the file's tree, the clicks give the shown tree back, but for the removed size,
  // which the file's value replaces.
  Node reopened = file;
  state.apply(reopened);
  Node expected = shown;
  expected.find_mut("side")->size = layout::Size::px(240);
  EXPECT_EQ(reopened, expected);

  // Set back to the file's values, the clicks disappear.
  shown = reopened;
  shown.find_mut("main")->size = layout::Size::weight(1);
  shown.find_mut("main")->background = layout::Background{layout::Background::Color{"canvas"}};
  EXPECT_EQ(lsync::State::between(file, shown).nodes.count("main"), 1u);  // the font size is still a click
  shown.find_mut("main")->look.font_size.reset();                         // removed in the window: not a click either
  // With size and background back at the file's values and no font size left, nothing of main
  // differs, and an entry without members is not made at all.
  EXPECT_EQ(lsync::State::between(file, shown).nodes.count("main"), 0u);
}

TEST(LayoutClicks, PaneFrames) {
  Node file = tree_of(kLayout);
  // The sample's border gives a width of 1 and no color. That equals a default Line, which is why
  // the border is compared with Line{} below.
  auto click = lsync::PaneClick::of(*file.find("main"));
  ASSERT_TRUE(click);
  EXPECT_EQ(click->header_height, 28.0f);
  EXPECT_EQ(click->border, layout::Line{});
  EXPECT_EQ(click->focus, std::nullopt);
  EXPECT_FALSE(lsync::PaneClick::of(*file.find("agents")));  // not a tab
  EXPECT_FALSE(lsync::PaneClick::of(*file.find("root")));

  Node shown = file;
  // The three values are header height, border and focus, and they replace the frame's values
  // together. An empty one clears what the frame had: the height 28 and the border are both gone
  // afterwards.
  lsync::PaneClick{std::nullopt, std::nullopt, layout::Line{2, "accent"}}.apply(*shown.find_mut("main"));
  lsync::State state = lsync::State::between(file, shown);
  // The pane is recorded as a whole, nulls included, because null here means cleared in the
  // window. In the other members of an entry, a missing value means not clicked. The [0]
  // dereferences the pointer that find returns.
  EXPECT_EQ(json::to_string(state.serialize().find("nodes")->find("main")->find("pane")[0]),
            R"({"header_height":null,"border":null,"focus":{"width":2.0,"color":"accent"}})");

  // A frame without a header has no height, and a click cannot give it one.
  Node headless = tree_of(R"({"id":"p","type":"block","content":{"tab":"active","pane":{"gap":2}}})");
  // A tab whose frame has none of the three values still gives a PaneClick, with all of them
  // empty. No PaneClick at all is the answer for a node that is not a tab.
  EXPECT_EQ(lsync::PaneClick::of(headless), (lsync::PaneClick{std::nullopt, std::nullopt, std::nullopt}));
  lsync::PaneClick{40, layout::Line{3, "red"}, std::nullopt}.apply(headless);
  const auto& frame = *std::get<layout::Content::Context>(headless.kind.content.value).pane;
  EXPECT_FALSE(frame.header);
  EXPECT_EQ(frame.border, (layout::Line{3, "red"}));
  // The gap is not part of a PaneClick, so apply has to change the existing frame and not build a
  // new one.
  EXPECT_EQ(frame.gap, 2.0f);

  // On a block that shows a mod there is no frame to change, and apply leaves the node exactly as
  // it was.
  Node not_a_tab = *file.find("agents");
  lsync::PaneClick{40, layout::Line{}, std::nullopt}.apply(not_a_tab);
  EXPECT_EQ(not_a_tab, *file.find("agents"));
}

TEST(LayoutClicks, ApplyPassesOverWhatTheTreeLacks) {
  const Node file = tree_of(kLayout);
  auto state = lsync::State::parse(R"({
    "nodes": {"gone": {"hidden": true}, "side": {"active": "main"}, "files": {"size": {"px": 80}}},
    "floats": {"nowhere": {"hidden": true}, "clippy": {"align": "start", "hidden": true}}
  })");
  ASSERT_TRUE(state) << state.error();
  Node shown = file;
  // Ids are looked up one by one, and an entry that finds nothing does not stop the others: gone
  // and nowhere are skipped, while files and clippy are still changed.
  state->apply(shown);
  EXPECT_EQ(shown.find("side")->kind.active, "agents");  // "main" is no child of the stack
  EXPECT_EQ(shown.find("files")->size, layout::Size::px(80));
  EXPECT_EQ(shown.floating.size(), 0u);
  const layout::Float& clippy = shown.find("main")->floating[0];
  // The entry for clippy has no edge, so the file's left edge stays while align goes from end to
  // start.
  EXPECT_EQ(clippy.edge, layout::Edge::Left);
  EXPECT_EQ(clippy.align, layout::Align::Start);
  EXPECT_TRUE(clippy.hidden);
  // The state computed after the next change no longer holds the entries that matched nothing.
  lsync::State next = lsync::State::between(file, shown);
  // The side entry is gone too. Its tab was never applied, so the shown tree has agents active
  // just as the file does, and only the size of files differs.
  EXPECT_EQ(next.nodes.size(), 1u);
  EXPECT_TRUE(next.nodes.count("files"));
  EXPECT_EQ(next.floats.size(), 1u);
  // The count is checked before this, because operator[] would add an empty entry for a missing
  // id. The values stand for edge, align and hidden, and the edge is empty because it equals the
  // file's.
  EXPECT_EQ(next.floats["clippy"], (lsync::FloatState{std::nullopt, layout::Align::Start, true}));
}

TEST(LayoutClicks, WithoutClicksKeepsOnlyStructuralChanges) {
  const Node file = tree_of(kLayout);
  Node shown = file;
  shown.find_mut("main")->size = layout::Size::weight(3);
  shown.find_mut("notes")->hidden = false;
  shown.select("side", "files");
  shown.find_float_mut("clippy")->hidden = true;
  shown.look.theme = layout::ThemeChoice{layout::ThemeChoice::Name{"ink"}};
  lsync::PaneClick{50, std::nullopt, std::nullopt}.apply(*shown.find_mut("main"));
  EXPECT_EQ(lsync::without_clicks(file, shown), file);

  // A split is structure: it stays, with the file's clickable values around it.
  Node pane = tree_of(R"({"id":"new","type":"block","content":{"terminal":"t9"}})");
  ASSERT_TRUE(shown.split("main", layout::Direction::Down, pane, "split"));
  Node result = lsync::without_clicks(file, shown);
  EXPECT_NE(result, file);
  Node expected = file;
  ASSERT_TRUE(expected.split("main", layout::Direction::Down, pane, "split"));
  // The wrapper took main's clicked weight 3; main itself is now without size, as in the file.
  expected.find_mut("split")->size = layout::Size::weight(3);
  // The id split does not occur in the file, so there is no file value to put back and the wrapper
  // keeps the weight 3. The id main does occur there, with weight 1, and gets that value again.
  expected.find_mut("main")->size = layout::Size::weight(1);
  EXPECT_EQ(result, expected);
}

TEST(LayoutClicks, AHandEditWinsOverAnOlderClick) {
  const Node saved = tree_of(kLayout);
  Node shown = saved;
  shown.find_mut("main")->size = layout::Size::weight(2);
  shown.find_mut("main")->background = layout::Background{layout::Background::Color{"surface"}};
  shown.select("side", "files");
  shown.find_float_mut("clippy")->edge = layout::Edge::Top;
  shown.find_float_mut("clippy")->hidden = true;
  shown.look.theme = layout::ThemeChoice{layout::ThemeChoice::Name{"ink"}};
  lsync::State state = lsync::State::between(saved, shown);

  Node edited = saved;
  edited.find_mut("main")->background = layout::Background{layout::Background::Color{"chrome"}};
  edited.find_mut("side")->kind.active = "files";  // the file now picks the same tab itself
  edited.find_float_mut("clippy")->edge = layout::Edge::Bottom;
  edited.look.theme = layout::ThemeChoice{layout::ThemeChoice::Name{"moss"}};
  // The file before and after the edit are compared value by value. The background of main went
  // from canvas to chrome, so its click is dropped; its size is weight 1 in both, so the clicked
  // weight 2 stays.
  state.forget_edited(saved, edited);

  ASSERT_TRUE(state.nodes.count("main"));
  EXPECT_EQ(state.nodes["main"].size, layout::Size::weight(2));
  EXPECT_FALSE(state.nodes["main"].background);
  EXPECT_FALSE(state.nodes.count("side"));  // emptied, so removed
  // Edge and hidden are judged apart: the edit moved the edge from left to bottom, which drops
  // that click, but did not touch hidden.
  EXPECT_EQ(state.floats["clippy"], (lsync::FloatState{std::nullopt, std::nullopt, true}));
  EXPECT_FALSE(state.theme);
}

TEST(LayoutClicks, ForgetSinceSavedUsesTheSavedTreeInTheState) {
  const Node saved = tree_of(kLayout);
  Node edited = saved;
  edited.find_mut("notes")->hidden = false;

  lsync::State state;
  state.nodes["notes"].hidden = false;
  state.nodes["main"].font_size = 20;
  state.file = saved.serialize();
  // Does the work of forget_edited with the tree stored in the state as the older file, then
  // clears that tree. The file changed hidden on notes from true to false, so that click goes; it
  // has no font size on main either before or after, so 20 stays.
  state.forget_since_saved(edited);
  EXPECT_FALSE(state.file);
  EXPECT_FALSE(state.nodes.count("notes"));
  EXPECT_TRUE(state.nodes.count("main"));

  // A `file` that is no node record is dropped, and every click kept.
  for (const char* bad : {"[1,2]", R"({"type":"nothing"})", "7"}) {
    lsync::State kept;
    kept.nodes["notes"].hidden = false;
    // The three texts are valid JSON, so parsing them succeeds and it is the reading as a node
    // that fails.
    kept.file = *json::parse(bad);
    kept.forget_since_saved(edited);
    EXPECT_FALSE(kept.file) << bad;
    EXPECT_TRUE(kept.nodes.count("notes")) << bad;
  }
}

TEST(LayoutClicks, StateFileForm) {
  // Ids given twice keep the last value; null members are absent; unknown members are passed over.
  auto state = lsync::State::parse(R"({
    "nodes": {"a": {"hidden": true}, "a": {"size": {"weight": 0.5}, "pane": {"header_height": 30}}, "b": {"active": null}},
    "floats": null, "theme": null, "file": null, "later": [1]
  })");
  ASSERT_TRUE(state) << state.error();
  // The second entry for a replaces the first and is not merged with it, so hidden is lost. An
  // entry whose one member is null stays as an empty object, and a pane given with a height alone
  // is written with its other two values as null.
  EXPECT_EQ(
      json::to_string(state->serialize()),
      R"({"nodes":{"a":{"size":{"weight":0.5},"pane":{"header_height":30.0,"border":null,"focus":null}},"b":{}}})");

  // An id may be repeated, but a member within a record may not. Columns count from one and point
  // at the last character of the value read: the second hidden value, false, fills columns 39 to
  // 43, so the error names 43.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"nodes":{"a":{"hidden":true,"hidden":false}}})", "duplicate field `hidden` at line 1 column 43"},
      {R"({"nodes":{},"nodes":{}})", "duplicate field `nodes` at line 1 column 22"},
      {R"({"nodes":{"a":{"hidden":"yes"}}})", "invalid type: string \"yes\", expected a boolean at line 1 column 29"},
      {R"({"floats":{"f":{"edge":"up"}}})",
       "unknown variant `up`, expected one of `top`, `right`, `bottom`, `left` at line 1 column 27"},
      {R"({"nodes":[]})", "invalid type: sequence, expected a map at line 1 column 11"},
      {R"({"nodes":{"a":[true]}})", "invalid type: sequence, expected struct NodeState at line 1 column 20"},
      {R"({"nodes":{"a":{"font_size":1e39}}})",
       "invalid value: floating point `1e39`, expected a number in the 32-bit float range at line 1 column 31"},
      {"[]", "invalid type: sequence, expected struct State at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto bad = lsync::State::parse(c.text);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_EQ(bad.error(), c.message) << c.text;
  }
}

TEST(LayoutClicks, NormalizeMakesWholeDecimalsIntegers) {
  json::Value v =
      *json::parse(R"([3.0, -4.0, 2.5, 1e15, 999999999999999.0, -0.0, 7, {"a": [1.0e2, {"b": 0.0}]}, "3.0"])");
  // Works in place through arrays and objects. A whole number becomes an integer only below 1e15
  // in size: 999999999999999.0 changes and 1e15 keeps its decimal form. Negative zero becomes
  // plain 0, and the string "3.0" is not touched.
  lsync::normalize(v);
  EXPECT_EQ(json::to_string(v), R"([3,-4,2.5,1000000000000000.0,999999999999999,0,7,{"a":[100,{"b":0}]},"3.0"])");
}

// The canonical layout text: stable when read and written again, whole numbers as integers.
TEST(LayoutClicks, CanonicalTextIsStable) {
  Node tree = tree_of(kLayout);
  tree.find_mut("main")->size = layout::Size::weight(0.5);
  tree.find_mut("notes")->look.font_size = 22.857f;
  // A mod's props are free JSON, yet the canonical text covers them too: rows is given as 2.0 and
  // comes out as 2, while 0.1 stays a decimal.
  tree.find_mut("agents")->kind.content =
      layout::Content{layout::Content::Mod{"agents", *json::parse(R"({"rows": 2.0, "x": 0.1})")}};
  const std::string text = lsync::text_of(tree);
  // rfind with position 0 can match only at the start, so this is a prefix check. It also fixes
  // the member order: children comes right after type, although the sample gives theme before it.
  EXPECT_EQ(text.rfind(
                "{\n  \"id\": \"root\",\n  \"type\": \"row\",\n  \"children\": [\n    {\n      \"id\": \"side\",\n", 0),
            0u)
      << text;
  EXPECT_NE(text.find("\"px\": 240\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"weight\": 0.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"rows\": 2,"), std::string::npos) << text;
  // The size is held in 32 bits, and these are the digits of that value widened to 64. Reading
  // them gives the same 32-bit number, so saving again does not change the text.
  EXPECT_NE(text.find("\"font_size\": 22.85700035095215\n"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  auto again = Node::parse(text);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(lsync::text_of(*again), text);

  // In the click state, the same weight keeps its decimal form.
  Node shown = tree;
  shown.find_mut("main")->size = layout::Size::weight(2);
  EXPECT_NE(lsync::State::between(tree, shown).text().find("\"weight\": 2.0\n"), std::string::npos);
  EXPECT_NE(lsync::text_of(shown).find("\"weight\": 2\n"), std::string::npos);
}

class LayoutStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name must end in six X characters, which mkdtemp overwrites in this string with a unique
    // ending. The string therefore has to be writable, and home_ is taken from it only after the
    // call.
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvo-layout-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

TEST_F(LayoutStateFile, PathsStayInsideTheStateFolder) {
  EXPECT_EQ(lsync::state_path("/home/me/.config/mirvo-app", "default"),
            "/home/me/.config/mirvo-app/layouts/.state/default.json");
  // A slash at the end of the home folder is not doubled, and a space in the layout's name is
  // kept.
  EXPECT_EQ(lsync::state_path("/h/", "retro 98"), "/h/layouts/.state/retro 98.json");
  // A layout's name must be a single file name, or there is no path. The length 3 is spelled out
  // because a view made from the bare literal would end at the NUL and hold just "a".
  for (std::string_view bad :
       std::initializer_list<std::string_view>{"", ".", "..", "../x", "a/b", std::string_view("a\0b", 3)})
    EXPECT_EQ(lsync::state_path("/h", bad), std::nullopt) << bad;
}

TEST_F(LayoutStateFile, CreatedOnTheFirstClickAndRemovedAfterTheLast) {
  const std::string path = *lsync::state_path(home_.string(), "default");
  const Node file = tree_of(kLayout);
  // The caller keeps the text last written and hands it to each save. A save compares its new text
  // with it and leaves the disk alone when they are equal.
  std::string last;

  // Nothing clicked: nothing written, and the folder is not even made.
  ASSERT_TRUE(lsync::save_state(path, lsync::State::between(file, file), file, last));
  EXPECT_FALSE(std::filesystem::exists(home_ / "layouts"));

  Node shown = file;
  shown.find_mut("main")->size = layout::Size::weight(2);
  // This save makes the missing folders, stores the file's tree beside the clicks and puts the
  // written text into last.
  ASSERT_TRUE(lsync::save_state(path, lsync::State::between(file, shown), file, last));
  const std::string written = sync_read(path);
  EXPECT_EQ(written, last);
  auto reread = lsync::State::parse(written);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->nodes["main"].size, layout::Size::weight(2));
  ASSERT_TRUE(reread->file);
  EXPECT_EQ(Node::deserialize(*reread->file).value(), file);
  EXPECT_EQ(lsync::load_state(path), *reread);

  // The same text again is not written: a file removed behind our back stays removed.
  std::filesystem::remove(path);
  ASSERT_TRUE(lsync::save_state(path, lsync::State::between(file, shown), file, last));
  EXPECT_FALSE(std::filesystem::exists(path));
  // With last empty, the unchanged state counts as new text and is written again.
  last.clear();
  ASSERT_TRUE(lsync::save_state(path, lsync::State::between(file, shown), file, last));
  EXPECT_TRUE(std::filesystem::exists(path));

  // The last click undone: the file goes.
  shown.find_mut("main")->size = layout::Size::weight(1);
  // The size is back at the file's weight 1, so the state holds no clicks. Saving then removes the
  // file but leaves its folder.
  ASSERT_TRUE(lsync::save_state(path, lsync::State::between(file, shown), file, last));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(home_ / "layouts" / ".state"));
}

TEST_F(LayoutStateFile, AnUnreadableStateIsEmpty) {
  const std::string path = *lsync::state_path(home_.string(), "x");
  // load_state reports no error: a missing file and one that cannot be parsed both give an empty
  // state, so the layout opens as its file has it.
  EXPECT_EQ(lsync::load_state(path), lsync::State{});  // missing
  std::filesystem::create_directories(home_ / "layouts" / ".state");
  for (const char* text : {"", "{", R"({"nodes":{"a":{"hidden":1}}})", "[]"}) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before load_state reads it. Opening it also empties the file of the previous round's text.
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(lsync::load_state(path), lsync::State{}) << text;
  }
}

TEST_F(LayoutStateFile, AFailedWriteIsTriedAgain) {
  // The folder cannot be made where a file stands.
  std::ofstream(home_ / "layouts") << "not a folder";
  const std::string path = *lsync::state_path(home_.string(), "default");
  const Node file = tree_of(kLayout);
  Node shown = file;
  shown.find_mut("notes")->hidden = false;
  std::string last;
  EXPECT_FALSE(lsync::save_state(path, lsync::State::between(file, shown), file, last));
  // A failed save must leave last as it was. Had it stored the new text, the retry below would
  // find the same text and write nothing.
  EXPECT_EQ(last, "");
  std::filesystem::remove(home_ / "layouts");
  ASSERT_TRUE(lsync::save_state(path, lsync::State::between(file, shown), file, last));
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A click survives closing the window and an edit of the layout file, except on the values the
// edit itself changed.
TEST_F(LayoutStateFile, ClicksOutliveTheWindowButNotTheEditsOfTheirValues) {
  const std::string path = *lsync::state_path(home_.string(), "default");
  const Node file = tree_of(kLayout);
  std::string last;
  {
    Node shown = file;
    shown.find_mut("main")->size = layout::Size::weight(2);
    shown.find_mut("main")->background = layout::Background{layout::Background::Color{"surface"}};
    lsync::State state = lsync::State::between(file, shown);
    ASSERT_TRUE(lsync::save_state(path, state, file, last));
  }
  // The file is edited by hand while the window is closed.
  Node edited = file;
  edited.find_mut("main")->background = layout::Background{layout::Background::Color{"chrome"}};

  // Opening again.
  lsync::State state = lsync::load_state(path);
  // This has to come before apply. The stored tree has the canvas background and the edited file
  // has chrome, so the clicked surface is dropped; applied first, it would cover the edit. The
  // size is the same in both files, so its click survives.
  state.forget_since_saved(edited);
  Node shown = edited;
  state.apply(shown);
  EXPECT_EQ(shown.find("main")->size, layout::Size::weight(2));
  EXPECT_EQ(shown.find("main")->background, (layout::Background{layout::Background::Color{"chrome"}}));
  last.clear();
  ASSERT_TRUE(lsync::save_state(path, state, edited, last));
  auto stored = lsync::State::parse(sync_read(path));
  ASSERT_TRUE(stored);
  // Saving stores the edited tree in place of the older one, so the next opening compares against
  // this version of the file.
  EXPECT_EQ(Node::deserialize(*stored->file).value(), edited);
  EXPECT_FALSE(stored->nodes["main"].background);
}

}  // namespace
