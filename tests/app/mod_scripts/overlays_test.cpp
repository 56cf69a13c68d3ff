// The overlay mods through the harness: notifications, the confirmation and text prompts, and
// the key list. Each closes its own overlay; dialogs hold the keyboard from the start.
#include "tests/app/mod_scripts/overlays.h"

using mod_overlays::Overlays;

// Drives the shipped toast, confirm, prompt and help mods from JSON props through to the requests
// they send. A test loads a copy with `load_fresh`, searches the text of a render, gives the copy
// keys, clicks or typed text, and compares what `requested` returns. `requested` empties the
// record as it reads, and `load_fresh` calls it before loading, so a comparison covers only what
// was sent since the last look. The lists are compared whole and in order, so an extra request or
// a swapped pair fails too. Closing is only recorded here: the copy stays loaded until the next
// `load_fresh` or the end of the test.
TEST_F(Overlays, AToastShowsItsLevelAndAClickRunsItsActionThenCloses) {
  struct Case {
    const char* props;
    const char* mark;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {R"({"overlay":"o1","title":"Build failed","body":"see the log","level":"error",
           "action":{"name":"pane.focus","args":{"pane":"p1"}}})",
       "dot-blocked", {R"(run pane.focus {"pane":"p1"})", "close o1"}},
      {R"({"overlay":"o1","title":"Slow","level":"warning"})", "dot-working", {"close o1"}},
      {R"({"overlay":"o1","title":"Done","level":"success"})", "dot-done", {"close o1"}},
      {R"({"overlay":"o1","title":"Hello","level":"info"})", "dot-accent", {"close o1"}},
      // An unknown level draws the accent dot; an action without args runs with none.
      {R"({"overlay":"o1","title":"Odd","level":"shouting","action":{"name":"app.help"}})", "dot-accent",
       {"run app.help {}", "close o1"}},
      {R"({"overlay":"o1","title":"Plain"})", "dot-accent", {"close o1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.props);
    ASSERT_TRUE(load_fresh("toast", c.props));
    const std::string text = render();
    // The quotes are part of the search: the render writes strings quoted, so the mark has to be a
    // whole string and not a piece of a longer one.
    EXPECT_NE(text.find(std::string("\"") + c.mark + "\""), std::string::npos) << text;
    EXPECT_TRUE(click("toast"));
    EXPECT_EQ(requested(), c.requests);
  }
}

TEST_F(Overlays, AToastWithAnIconDrawsItInPlaceOfTheDot) {
  ASSERT_TRUE(load_fresh("toast", R"({"overlay":"o2","title":"Claude","body":"finished","icon":"icons/claude.svg"})"));
  const std::string text = render();
  EXPECT_NE(text.find("svg \"icons/claude.svg\""), std::string::npos) << text;
  // The shared prefix of the marks rules out a dot of whatever level, including the accent dot
  // that a toast without a level otherwise gets.
  EXPECT_EQ(text.find("dot-"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Claude\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"finished\""), std::string::npos) << text;
}

TEST_F(Overlays, ConfirmRunsItsCommandOnlyWhenConfirmed) {
  constexpr const char* props =
      R"({"overlay":"o3","detail":"api — 2 tabs","command":{"name":"space.close","args":{"id":"s1","confirmed":true}}})";
  // The close comes before the command here, the reverse of the toast, whose action goes out
  // first.
  const std::vector<std::string> confirmed = {"close o3", R"(run space.close {"id":"s1","confirmed":true})"};
  struct Case {
    const char* how;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {"enter", confirmed}, {"Confirm", confirmed}, {"escape", {"close o3"}}, {"Cancel", {"close o3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(load_fresh("confirm", props));
    const std::string text = render();
    EXPECT_NE(text.find("\"Are you sure?\""), std::string::npos) << "the default title\n" << text;
    EXPECT_NE(text.find("\"Esc\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"api — 2 tabs\""), std::string::npos) << text;
    const std::string how = c.how;
    // Keys follow the focus path, so they work only if the dialog took the focus without a click.
    // "Confirm" and "Cancel" go to `click`, which looks for an id of that name first and then for
    // the exact text.
    EXPECT_TRUE(how == "enter" || how == "escape" ? key(how) : click(how)) << "the dialog holds the keyboard at once";
    EXPECT_EQ(requested(), c.requests);
    // A second Enter after the dialog closed runs nothing more.
    key("enter");
    // The comparison above already emptied the record, so a request found here could come only
    // from the second Enter.
    EXPECT_EQ(requested(), std::vector<std::string>{});
  }
}

TEST_F(Overlays, ADialogTakesTheKeyboardAgainAfterTheWindowTookIt) {
  ASSERT_TRUE(load_fresh("confirm", R"({"overlay":"o4","title":"Close space?"})"));
  EXPECT_NE(render().find("\"Close space?\""), std::string::npos);
  t.in_window(*window, [](zoda::Window& w, zoda::App&) { w.blur(); });
  EXPECT_FALSE(key("escape")) << "the window took the focus";
  // The harness clock is virtual, so a timer that gives the focus back runs only when time is
  // moved on. The dialog has to hold the keyboard again within these 600 ms.
  advance(600);
  EXPECT_TRUE(key("escape"));
  // The record was not read after the first Escape, so a single close also shows that the
  // unfocused key sent nothing.
  EXPECT_EQ(requested(), std::vector<std::string>{"close o4"});
}

TEST_F(Overlays, PromptSendsTheNameEvenWhenEmpty) {
  constexpr const char* props = R"({"overlay":"o5","title":"rename tab","value":"api","hint":"empty: its number",
                                    "command":{"name":"tab.rename","args":{"id":"t1"}}})";
  struct Case {
    const char* typed;  // null: nothing typed
    const char* how;
    std::vector<std::string> requests;
  };
  // Null and "" differ: null skips typing, so the selected "api" is sent, while "" replaces that
  // selection with nothing and the name goes out empty. The name joins the command's own args:
  // {"id":"t1"} with "web" typed becomes {"id":"t1","name":"web"}.
  const Case cases[] = {
      {nullptr, "enter", {"close o5", R"(run tab.rename {"id":"t1","name":"api"})"}},
      // The value starts selected: typing replaces it.
      {"web", "Save", {"close o5", R"(run tab.rename {"id":"t1","name":"web"})"}},
      {"", "enter", {"close o5", R"(run tab.rename {"id":"t1","name":""})"}},
      {"", "Save", {"close o5", R"(run tab.rename {"id":"t1","name":""})"}},
      {"web", "escape", {"close o5"}},
      {"web", "Cancel", {"close o5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed ? c.typed : "(nothing)") + " " + c.how);
    ASSERT_TRUE(load_fresh("prompt", props));
    const std::string text = render();
    EXPECT_NE(text.find("\"Rename tab\""), std::string::npos) << "first letter upper-cased\n" << text;
    EXPECT_NE(text.find("\"Name\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"empty: its number\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Esc\""), std::string::npos) << text;
    // `type` answers whether a focused field was found, not whether the text changed, so it is
    // true for "" as well.
    if (c.typed) EXPECT_TRUE(type(c.typed)) << "the field holds the keyboard";
    const std::string how = c.how;
    EXPECT_TRUE(how == "enter" || how == "escape" ? key(how) : click(how));
    EXPECT_EQ(requested(), c.requests);
  }
}

TEST_F(Overlays, HelpGroupsTheBindingsAndFiltersThem) {
  // Written before the load, because the first render is searched at once, without `render_until`
  // to wait for bindings that arrive later.
  write("keys.json", R"({
    "global": {"ctrl-shift-t": "tab.new", "ctrl-shift-d": "pane.split:right", "ctrl-shift-n": "space.new",
               "ctrl-shift-]": "agent.next", "ctrl-shift-p": "app.palette", "alt-left": "send:\u001bb"},
    "terminal": {"ctrl-shift-c": "terminal.copy"}
  })");
  ASSERT_TRUE(load_fresh("help", R"({"overlay":"o6"})"));
  std::string text = render();
  EXPECT_NE(text.find("\"Keybinds\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Esc\""), std::string::npos) << text;
  // The groups in their order, each binding under the first that takes it.
  std::vector<size_t> at;
  for (const char* title : {"\"Spaces\"", "\"Tabs\"", "\"Panes\"", "\"Agents\"", "\"Terminal\"", "\"Window\""}) {
    at.push_back(text.find(title));
    // A missing title gives npos, the largest position, which would still count as sorted if it
    // were the last one; so presence is checked apart from order.
    EXPECT_NE(at.back(), std::string::npos) << title << "\n" << text;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
  // Labels come from the command names with "." and ":" turned into spaces: "pane.split:right"
  // reads "pane split right". A "send:" binding shows its text in quotes with the escape character
  // written out, and the render escapes those quotes and the backslash once more.
  for (const char* label : {"\"space new\"", "\"tab new\"", "\"pane split right\"", "\"agent next\"", "\"app palette\"",
                            "\"terminal copy\"", R"("type \"\\u001bb\"")"})
    EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
  EXPECT_NE(text.find("\"Ctrl+Shift+C (terminal)\""), std::string::npos) << "another section in parentheses\n" << text;
  EXPECT_NE(text.find("\"Ctrl+Shift+T\""), std::string::npos) << text;
  EXPECT_GT(text.find("\"terminal copy\""), text.find("\"Terminal\"")) << text;
  EXPECT_GT(text.find("\"type "), text.find("\"Terminal\"")) << "send: goes with the terminal\n" << text;

  // Typing filters by keys or label, lower-cased.
  ASSERT_TRUE(type("SPLIT"));
  text = render();
  EXPECT_NE(text.find("\"pane split right\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"tab new\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"Tabs\""), std::string::npos) << "a group with nothing left goes\n" << text;
  // A fresh copy starts with an empty filter; in the old one the next text would join "SPLIT" and
  // match nothing.
  ASSERT_TRUE(load_fresh("help", R"({"overlay":"o6"})"));
  // The filter takes the notation of keys.json, though the list shows the same keys as
  // "Ctrl+Shift+C".
  ASSERT_TRUE(type("ctrl-shift-c"));
  text = render();
  EXPECT_NE(text.find("\"terminal copy\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"pane split right\""), std::string::npos) << text;

  // The filter still holds text and the focus here, and one Escape must close the list all the
  // same.
  EXPECT_TRUE(key("escape"));
  EXPECT_EQ(requested(), std::vector<std::string>{"close o6"});
}
