// The "Go to…" popup through the harness: its rows, their order and folding, the filter, and the
// keys and wheel that move and act on the selection.
#include "src/mods/shared.h"
#include "tests/app/mod_scripts/fake_programs.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::FakePrograms;
using mod_harness::ModHarness;
namespace json = support::json;

namespace {

// Builds one tab record by pasting strings into JSON with no escaping, so ids and names must hold
// no quotes or backslashes. An empty status becomes null, which is how a quiet tab is written; the
// index is 1 for every tab, so rows can only be told apart by id and name.
std::string tab_json(const std::string& id, const std::string& name, const std::string& status, bool active = false) {
  return R"({"id":")" + id + R"(","index":1,"name":")" + name + R"(","named":true,"active":)" +
         (active ? "true" : "false") + R"(,"status":)" + (status.empty() ? "null" : "\"" + status + "\"") + "}";
}
// `tabs` is pasted between the brackets as it comes: tab_json results joined by commas, or an
// empty string for a space without tabs. The status is given separately and is not worked out from
// the tabs, so a caller must keep the two in step.
std::string space_json(const std::string& id, const std::string& name, const std::string& status, const std::string& tabs,
                  bool active = false) {
  return R"({"id":")" + id + R"(","index":1,"name":")" + name + R"(","named":true,"folder":"","machine":null,)"
         R"("branch":null,"active":)" + (active ? "true" : "false") + R"(,"status":)" +
         (status.empty() ? "null" : "\"" + status + "\"") + R"(,"tabs":[)" + tabs + "]}";
}

// The ids of the rows drawn, in order.
std::vector<std::string> drawn_rows(const std::string& text) {
  std::vector<std::string> out;
  // Matches the printed form of an element id. The prefix is cut off, so `row-tab:t3` comes back
  // as `tab:t3`. If that printed form changes, the result is an empty list, not an error here.
  const std::string mark = ":id[Str(\"row-";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    const size_t start = at + mark.size();
    out.push_back(text.substr(start, text.find('"', start) - start));
  }
  return out;
}

// Runs the picker against a fake `mrc` and a fixed set of records. Tests that only read the drawn
// text load the mod itself; those that press keys use load_probe and press.
class Picker : public ModHarness {
 protected:
  Picker() {
    // One machine of each kind that matters: connected, offline, and connected but temporary. Only
    // `box` passes, which is why the tests expect a single `new-space-on:` row and `machines=1`.
    fake.add("mrc", R"(echo '{"machines":[{"name":"box","state":"connected"},{"name":"gone","state":"offline"},)"
                    R"({"name":"tmp","state":"connected","temporary":true}]}')");
  }
  // A copy whose probe line shows the selected row and the scroll offset.
  void load_probe(json::Value props = {}) {
    // The expression is evaluated in the copy, and its output is what tests search for as
    // `selected=… offset=… machines=…`. Changing its wording or spacing breaks those searches.
    mod_harness::write_probe(std::string(SHIPPED_MODS) + "/picker", path("mods/probe"),
                             "'selected=' + this.selected + ' offset=' + this.offset + ' machines=' + this.machines.length");
    ASSERT_TRUE(load_from(path("mods/probe"), "probe", std::move(props)));
  }
  // Replays one more event and renders.
  std::string press(std::string_view event) {
    auto value = json::parse(event);
    EXPECT_TRUE(value);
    events.push_back(std::move(*value));
    // The store gets the whole history, not just the new event, so `events` must only grow during
    // a test. The text returned comes from the second render, after pending work has run.
    mirvo_app::mods::shared_store()->set("probe.events", json::Value(events));
    (void)render();
    t.run_until_parked();
    return render();
  }
  void world() {
    // s3 is blocked, s2 is working and current, and s1, s4 and s5 have no status. s5 also has no
    // tabs, and the expected rows never include it.
    publish("spaces", "[" + space_json("s1", "quiet", "", tab_json("t1", "notes", "")) + "," +
                          space_json("s2", "work", "working", tab_json("t2", "build", "working", true), true) + "," +
                          space_json("s3", "help", "blocked", tab_json("t3", "review", "blocked") + "," + tab_json("t4", "ship", "done")) +
                          "," + space_json("s4", "old", "", tab_json("t5", "claude chat", "")) + "," +
                          space_json("s5", "empty", "", "") + "]");
    publish("agents", R"([{"address":"a1","tab":"t2","status":"working","program":{"name":"Claude Code"}},
                          {"address":"a2","tab":"t2","status":"idle","program":{"name":"Codex"}},
                          {"address":"a3","tab":"t1","status":"idle","program":{"name":"Claude Code"}}])");
    publish("panes", R"([{"pane":"p2","terminal":"a1","tab":"t2","title":"","focused":true,"zoomed":false}])");
    // c2 hangs below c1 rather than a1, so a count of a1's direct children alone would give 1 live
    // terminal. Going down the tree gives c1 and c2, and c3 is left out as finished.
    publish("terminals", R"([{"address":"a1","state":"live"},{"address":"c1","state":"live","parent":"a1"},
                             {"address":"c2","state":"live","parent":"c1"},{"address":"c3","state":"finished","parent":"a1"}])");
  }

  FakePrograms fake{path("bin")};
  json::Value::Array events;
};

}  // namespace

TEST_F(Picker, SpacesThatNeedThePersonComeFirstAndQuietOnesFold) {
  ASSERT_TRUE(load("picker"));
  world();
  // The machine row depends on the reply of the fake `mrc`, so waiting for its text makes sure the
  // list is complete before the rows are compared.
  const std::string text = render_until("new space on box");
  EXPECT_EQ(drawn_rows(text), (std::vector<std::string>{"space:s3", "tab:t3", "tab:t4", "space:s2", "tab:t2", "earlier",
                                                  "new-tab", "new-space", "new-space-on:box"}))
      << "offline and temporary machines get no row\n" << text;
  // Three spaces have no status but the count is 2: s1 and s4, without the tabless s5.
  EXPECT_NE(text.find("earlier: 2 quiet spaces"), std::string::npos) << text;
  EXPECT_NE(text.find("▾"), std::string::npos) << text;
  EXPECT_NE(text.find("needs you"), std::string::npos) << text;
  EXPECT_NE(text.find("finished"), std::string::npos) << text;
  EXPECT_NE(text.find("Claude Code · Codex"), std::string::npos) << text;
  EXPECT_NE(text.find("\"  +2\""), std::string::npos) << "two live terminals below, the finished one not\n" << text;
  EXPECT_NE(text.find(".h[Number(29.0)]"), std::string::npos) << text;
  EXPECT_NE(text.find(".h[Number(35.0)]"), std::string::npos) << text;
  EXPECT_NE(text.find(".h[Number(36.0)]"), std::string::npos) << text;
}

TEST_F(Picker, ACurrentTabInAQuietSpaceUnfoldsEarlierToShowIt) {
  ASSERT_TRUE(load("picker"));
  publish("spaces", "[" + space_json("s1", "quiet", "", tab_json("t1", "notes", "", true), true) + "]");
  const std::string text = render();
  // No `new-space-on:box` here: this is a plain render that does not wait for the machines.
  EXPECT_EQ(drawn_rows(text), (std::vector<std::string>{"earlier", "space:s1", "tab:t1", "new-tab", "new-space"})) << text;
  // The closing quote in the search rules out the plural "quiet spaces".
  EXPECT_NE(text.find("earlier: 1 quiet space\""), std::string::npos) << text;
  EXPECT_NE(text.find("▴"), std::string::npos) << text;
}

TEST_F(Picker, AFilterShowsQuietSpacesMatchingTabsWithoutUnfolding) {
  load_probe();
  world();
  (void)render_until("new space on box");
  std::string text;
  for (const char* c : {"c", "l", "a", "u"}) text = press(std::string(R"({"key":")") + c + R"(","key_char":")" + c + "\"}");
  // "clau" names the agent program of t2 and t1 and the tab t5; the quiet ones show under "earlier".
  EXPECT_EQ(drawn_rows(text), (std::vector<std::string>{"space:s2", "tab:t2", "earlier", "space:s1", "tab:t1", "space:s4",
                                                  "tab:t5", "new-tab", "new-space", "new-space-on:box"}))
      << text;
  EXPECT_NE(text.find("▴"), std::string::npos) << text;
  // A space's name shows all its tabs.
  for (int i = 0; i < 4; ++i) text = press(R"({"key":"backspace"})");
  for (const char* c : {"h", "e", "l", "p"}) text = press(std::string(R"({"key":")") + c + R"(","key_char":")" + c + "\"}");
  // Neither "review" nor "ship" contains "help", so both tabs are here through their space's name.
  // No quiet space matches, so the "earlier" row goes too.
  EXPECT_EQ(drawn_rows(text), (std::vector<std::string>{"space:s3", "tab:t3", "tab:t4", "new-tab", "new-space",
                                                  "new-space-on:box"}))
      << text;
  // Emptied, the filter leaves "earlier" folded as it was.
  for (int i = 0; i < 4; ++i) text = press(R"({"key":"backspace"})");
  EXPECT_EQ(drawn_rows(text), (std::vector<std::string>{"space:s3", "tab:t3", "tab:t4", "space:s2", "tab:t2", "earlier",
                                                  "new-tab", "new-space", "new-space-on:box"}))
      << text;
}

TEST_F(Picker, KeysMoveWrapGoAndCloseTabs) {
  // The `overlay` prop is the id that the close requests below must carry.
  load_probe(*json::parse(R"({"overlay":"o7"})"));
  world();
  std::string text = render_until("new space on box");
  // The stops, in order, are t3, t4, t2, new-tab, new-space and new-space-on:box. Space headings
  // are not among them, and the key counts below rely on these six.
  EXPECT_NE(text.find("selected=tab:t2"), std::string::npos) << "starts on the current tab\n" << text;
  (void)sent();
  text = press(R"({"key":"down"})");
  EXPECT_NE(text.find("selected=new-tab"), std::string::npos) << "the folded earlier row is skipped\n" << text;
  text = press(R"({"key":"d","modifiers":{"control":true}})");
  EXPECT_TRUE(commands_run().empty()) << "Ctrl-D closes tabs only";
  for (int i = 0; i < 2; ++i) text = press(R"({"key":"down"})");
  EXPECT_NE(text.find("selected=new-space-on:box"), std::string::npos) << text;
  text = press(R"({"key":"down"})");
  EXPECT_NE(text.find("selected=tab:t3"), std::string::npos) << "down from the last row wraps\n" << text;
  text = press(R"({"key":"up"})");
  EXPECT_NE(text.find("selected=new-space-on:box"), std::string::npos) << "and up from the first\n" << text;
  text = press(R"({"wheel":-1})");
  EXPECT_NE(text.find("selected=tab:t3"), std::string::npos) << "the wheel moves the selection along\n" << text;
  text = press(R"({"wheel":1})");
  text = press(R"({"wheel":1})");
  // The trailing " offset" keeps this from matching `new-space-on:box`.
  EXPECT_NE(text.find("selected=new-space offset"), std::string::npos) << text;

  text = press(R"({"key":"down"})");
  text = press(R"({"key":"down"})");
  text = press(R"({"key":"d","modifiers":{"control":true}})");
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(tab.close {"id":"t3"})"});
  text = press(R"({"key":"d","modifiers":{"control":true,"alt":true}})");
  // commands_run reports only what ran since its last call, so empty means that adding Alt to
  // Ctrl-D sent nothing.
  EXPECT_TRUE(commands_run().empty());

  // t3 is still in the published records after its close command, so up wraps from it to the
  // machine row.
  text = press(R"({"key":"up"})");
  text = press(R"({"key":"enter"})");
  std::vector<std::string> ran;
  bool closed = false;
  for (const auto& r : sent()) {
    if (const auto* run = std::get_if<mirvo_app::mods::Request::Run>(&r.what))
      ran.push_back(run->name + " " + json::to_string(run->args));
    if (const auto* close = std::get_if<mirvo_app::mods::Request::CloseOverlay>(&r.what)) closed = close->id == "o7";
  }
  EXPECT_EQ(ran, std::vector<std::string>{R"(space.new {"machine":"box"})"});
  EXPECT_TRUE(closed) << "going closes the popup";
  text = press(R"({"key":"escape"})");
  // Reset so that Escape has to send its own close request.
  closed = false;
  for (const auto& r : sent())
    if (const auto* close = std::get_if<mirvo_app::mods::Request::CloseOverlay>(&r.what)) closed = close->id == "o7";
  EXPECT_TRUE(closed);
}

TEST_F(Picker, TheListScrollsOnlyAsFarAsTheSelectionNeeds) {
  load_probe();
  std::string tabs;
  for (int i = 1; i <= 12; ++i) tabs += (i > 1 ? "," : "") + tab_json("t" + std::to_string(i), "tab " + std::to_string(i), "", i == 1);
  publish("spaces", "[" + space_json("s1", "busy", "working", tabs, true) + "]");
  // With the machine in, there are 15 stops: 12 tabs and 3 rows that create something. The wrap at
  // the end counts on that.
  std::string text = render_until("machines=1");
  EXPECT_NE(text.find("selected=tab:t1 offset=0"), std::string::npos) << text;
  EXPECT_NE(text.find(":id[Str(\"picker-list\")] .h[Number(320.0)]"), std::string::npos) << text;
  // Rows 29 + 9 × 32 = 317 fit; the tenth tab ends at 349: 29 pixels down.
  for (int i = 0; i < 8; ++i) text = press(R"({"key":"down"})");
  EXPECT_NE(text.find("selected=tab:t9 offset=0"), std::string::npos) << text;
  text = press(R"({"key":"down"})");
  EXPECT_NE(text.find("selected=tab:t10 offset=29"), std::string::npos) << text;
  // The heading covers pixels 0 to 29 and t1 29 to 61, so at offset 29 the heading is out and t1
  // comes first.
  EXPECT_EQ(drawn_rows(text).front(), "tab:t1") << "a row partly in view is drawn";
  text = press(R"({"key":"down"})");
  // t11 ends at 29 + 11 × 32 = 381, and 381 - 320 = 61.
  EXPECT_NE(text.find("offset=61"), std::string::npos) << text;
  EXPECT_EQ(drawn_rows(text).front(), "tab:t2") << "rows out of view are not drawn\n" << text;
  // Back up inside the view: nothing moves until the selection leaves it.
  text = press(R"({"key":"up"})");
  // t10 covers 317 to 349, inside the view of 61 to 381.
  EXPECT_NE(text.find("selected=tab:t10 offset=61"), std::string::npos) << text;
  // Wrapping to the first tab scrolls back as far as the tab and its space's heading: the
  // heading shows whole.
  for (int i = 0; i < 6; ++i) text = press(R"({"key":"down"})");
  // Six presses from t10 pass t11, t12 and the three last rows, then reach t1. Scrolling for the
  // tab alone would stop at 29.
  EXPECT_NE(text.find("selected=tab:t1 offset=0"), std::string::npos) << text;
}
