// The palette and welcome screens through the harness. Their rules are exported by the screens'
// scripts; a probe mod beside a copy of the script calls them and hands back what they gave in
// the shared value "probe". The screens themselves are loaded as the window opens them.
#include <cmath>
#include <filesystem>

#include "tests/app/mod_scripts/mod_harness.h"

namespace fs = std::filesystem;
namespace json = support::json;

namespace {

// Ends in a slash, so a screen's name is appended directly: screens_source + "palette" is that
// screen's folder.
const std::string screens_source = std::string(SHIPPED_MODS) + "/../frame/";

// Tests reach a screen in two ways. load_screen opens the real screen, for tests that read its
// rendered text or click in it; probe imports its script and calls the exported functions without
// showing the screen. Both work on copies under the test's home, so the sources are never written
// to. Sent requests and shared values carry over between the calls within one test.
class Screens : public mod_harness::ModHarness {
 protected:
  // Loads the screen as the window does: the mod "frame-<screen>" from the home's frame/.
  bool load_screen(const std::string& screen, std::string_view props_text) {
    // The folder sits outside mods/, and the mod's name is passed separately, with the "frame-"
    // prefix that the folder itself does not have.
    const std::string folder = path("frame/" + screen);
    fs::create_directories(path("frame"));
    // Only the parent is created beforehand, because fs::copy makes the screen's folder itself.
    // overwrite_existing matters when one test loads the same screen twice, as the paging test
    // does: without it the second copy would throw on the files already there.
    fs::copy(screens_source + screen, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The parse result is dereferenced unchecked, so props_text has to be valid JSON.
    const bool loaded = load_from(folder, "frame-" + screen, *json::parse(props_text));
    if (load_error) ADD_FAILURE() << *load_error;
    return loaded;
  }

  // Runs `body` (a function body; `s` is the screen's module, `m` the mirvo module) in a probe
  // copy with props {"overlay": "o9"}; what it returns (or {"error": message}).
  json::Value probe(const std::string& screen, const std::string& body) {
    // Only main.js is copied, under the name screen.js, because the probe needs main.js for its
    // own entry point. A screen script that imported another file of its folder would not find it
    // here.
    const std::string folder = path("mods/probe");
    fs::create_directories(folder);
    fs::copy_file(screens_source + screen + "/main.js", folder + "/screen.js", fs::copy_options::overwrite_existing);
    // The body is spliced into an async function that is called at once, so it may use both await
    // and return. A throw becomes {"error": stack}, and undefined becomes null because the answer
    // has to be a JSON value. The body shares its scope with View, div, m and s.
    write("mods/probe/main.js",
          "import { View, div } from 'zoda';\n"
          "import * as m from 'mirvo';\n"
          "import * as s from './screen.js';\n"
          "export default class Probe extends View {\n"
          "  async init() {\n"
          "    let out;\n"
          "    try { out = await (async () => {\n" + body + "\n})(); } catch (e) { out = { error: String(e && e.stack || e) }; }\n"
          "    m.setShared('probe', out === undefined ? null : out);\n"
          "  }\n"
          "  render() { return div().child('probe'); }\n"
          "}\n");
    // Set before the mod loads, so that a second probe in the same test cannot pick up the first
    // one's answer. It also means a body must not return the string "waiting", which would count
    // as no answer yet.
    mirvo_app::mods::shared_store()->set("probe", json::Value("waiting"));
    if (!load_from(folder, "probe", *json::parse(R"({"overlay":"o9"})"))) return json::Value();
    // Each turn runs the work that is ready and then sleeps 2 ms, so that file access and other
    // waits can finish. 3000 turns give a body at least six seconds before the probe is reported
    // as silent.
    for (int i = 0; i < 3000; ++i) {
      t.run_until_parked();
      auto got = mirvo_app::mods::shared_store()->get("probe");
      if (got && !(got->is_string() && *got->as_string() == "waiting")) {
        // A non-fatal check: the script's error is reported with its stack, and the value still
        // goes back to the test.
        EXPECT_FALSE(got->find("error")) << json::to_string(*got);
        return *got;
      }
      ::usleep(2000);
    }
    ADD_FAILURE() << "the probe never answered";
    return json::Value();
  }

  // The requests sent since the last look, as text: "run <name> <args>", "open <request>",
  // "close <id>".
  std::vector<std::string> requests_sent() {
    // Reading the requests uses them up, so a test with several probes sees only what the latest
    // one sent. Other kinds of request are left out: an empty list means that nothing was run,
    // opened or closed, not that nothing at all was sent.
    std::vector<std::string> out;
    for (const auto& r : sent()) {
      if (const auto* run = std::get_if<mirvo_app::mods::Request::Run>(&r.what))
        out.push_back("run " + run->name + " " + json::to_string(run->args));
      else if (const auto* open = std::get_if<mirvo_app::mods::Request::OpenOverlay>(&r.what))
        out.push_back("open " + json::to_string(open->request));
      else if (const auto* close = std::get_if<mirvo_app::mods::Request::CloseOverlay>(&r.what))
        out.push_back("close " + close->id);
    }
    return out;
  }

  // An unset key gives "none", while a key that holds JSON null gives "null", so the two can be
  // told apart.
  std::string shared_text(std::string_view key) {
    auto value = mirvo_app::mods::shared_store()->get(key);
    return value ? json::to_string(*value) : "none";
  }
};

// A value that is not a number becomes NAN, and EXPECT_NEAR fails on NAN, so a missing score
// cannot pass as a close one.
double screen_number(const json::Value& v) { return v.as_f64().value_or(NAN); }

// Joins an array with "|" so that order and neighbours can be checked with plain text searches.
// Strings go in bare and anything else as JSON: ["a", null] gives "a|null". A value that is not an
// array gives the empty string.
std::string screen_texts(const json::Value& list) {
  std::string out;
  if (const auto* items = list.as_array())
    for (const json::Value& item : *items) out += (out.empty() ? "" : "|") + (item.is_string() ? *item.as_string() : json::to_string(item));
  return out;
}

}  // namespace

TEST_F(Screens, TheFuzzyScoreCountsWordStartsRunsSkipsAndLength) {
  struct Case {
    const char* query;
    const char* text;
    double score;  // NAN: no match
  };
  // 1 per character, 6 more at a word start, 3 per matched character right before, 0.3 less per
  // character skipped (at most 6 counted), 0.02 less per character of the text.
  const Case cases[] = {
      {"s", "split right", 7 - 0.22},
      {"r", "split right", 1 + 6 - 0.3 * 6 - 0.22},
      {"b", "a b", 7 - 0.3 * 2 - 0.06},
      {"b", "a:b", 7 - 0.3 * 2 - 0.06},
      {"b", "a.b", 7 - 0.3 * 2 - 0.06},
      {"b", "a-b", 7 - 0.3 * 2 - 0.06},
      {"b", "a_b", 7 - 0.3 * 2 - 0.06},
      {"b", "a/b", 7 - 0.3 * 2 - 0.06},
      {"b", "a+b", 1 - 0.3 * 2 - 0.06},
      {"abc", "abc", 7 + (1 + 3) + (1 + 6) - 0.06},
      {"ac", "abc", 7 + (1 - 0.3) - 0.06},
      {"az", "axxxz", 7 + (1 - 0.3 * 3) - 0.1},
      {"az", "axxxxxxz", 7 + (1 - 0.3 * 6) - 0.16},
      {"az", "axxxxxxxxxxz", 7 + (1 - 0.3 * 6) - 0.24},
      {"a", "a", 7 - 0.02},
      {"a", "abcd", 7 - 0.08},
      {"ba", "ab", NAN},
      {"x", "", NAN},
  };
  // All pairs travel as one JSON array, so a single probe scores the whole table and the answers
  // come back in the order of the cases.
  json::Value list = json::Value::array();
  for (const Case& c : cases) {
    json::Value pair = json::Value::array();
    pair.push_back(c.query);
    pair.push_back(c.text);
    list.push_back(std::move(pair));
  }
  // Inside the arrow function, m is the match and hides the mirvo module of the same name. No
  // match is returned as null, since JSON has no NaN.
  const json::Value got = probe("palette", "return " + json::to_string(list) +
                                               ".map(([q, t]) => { const m = s.fuzzy(q, t); return m ? m.score : null; });");
  ASSERT_TRUE(got.as_array());
  // Fatal, because the loop indexes the answer by case number and would read past the end of a
  // shorter one.
  ASSERT_EQ(got.as_array()->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const json::Value& score = (*got.as_array())[i];
    if (std::isnan(cases[i].score)) EXPECT_TRUE(score.is_null()) << cases[i].query << " in " << cases[i].text;
    else EXPECT_NEAR(screen_number(score), cases[i].score, 1e-9) << cases[i].query << " in " << cases[i].text;
  }
}

// The entry's searchable text is its group, title, command and words, lower-cased and joined by
// spaces; with empty words it still ends in a space, which counts in the length. The expected
// score is therefore computed by calling fuzzy on that same text and taking 4 off, not written as
// a number.
TEST_F(Screens, AQueryMissingFromTheTitleMatchesTheWholeEntryFourPointsLower) {
  const json::Value got = probe("palette", R"(
    const e = { group: "Pane", title: "Split right", command: "pane.split", words: "" };
    const loose = s.fuzzy("pane", "pane split right pane.split ");
    const title = s.scoreEntry("sr", e);
    return { fallback: s.scoreEntry("pane", e), loose: loose.score, title, titleAlone: s.fuzzy("sr", "split right"),
             none: s.scoreEntry("zz", e), marked: s.scoreEntry("splitrq", { group: "Pane", title: "Split right",
               command: "pane.split", words: "quick" }) };)");
  // The lines below follow find() results without checking them, so a wrong shape has to stop the
  // test here, with the whole answer printed.
  ASSERT_TRUE(got.find("fallback") && got.find("fallback")->is_object()) << json::to_string(got);
  EXPECT_NEAR(screen_number(*got.find("fallback")->find("score")), screen_number(*got.find("loose")) - 4, 1e-9);
  EXPECT_EQ(json::to_string(*got.find("fallback")->find("positions")), "[]") << "the matches lie in the group";
  // Compares the complete results, score and positions together, so a title match has to be
  // exactly what fuzzy gives for the lower-cased title.
  EXPECT_EQ(json::to_string(*got.find("title")), json::to_string(*got.find("titleAlone"))) << "a title match counts whole";
  EXPECT_TRUE(got.find("none")->is_null());
  // Through the whole entry the title's own matched characters are still the ones marked.
  EXPECT_EQ(json::to_string(*got.find("marked")->find("positions")), "[0,1,2,3,4,6]");
}

// buildEntries takes the command table, the layout ids, the key bindings and the platform. The ids
// are not what is shown: "main" is listed as "Mirvo", "win98" as "Mirvo 98", and the custom "mine"
// as "Mine". The second list has no layouts and is built for macOS, to compare what the platform
// changes.
TEST_F(Screens, EntriesComeInTheirOrderWithLayoutsTheRestOfTheTableAndTheirKeys) {
  const json::Value got = probe("palette", R"(
    const list = s.buildEntries(m.commands(), ["main", "terminals", "win98", "mine"], m.keys(), "linux");
    const mac = s.buildEntries(m.commands(), [], m.keys(), "macos");
    return { titles: list.map((e) => e.title), keys: list.map((e) => e.title + "=" + e.key),
             groups: list.map((e) => e.title + "@" + e.group), ids: list.map((e) => e.id),
             mac: mac.map((e) => e.title) };)");
  // Only the beginning is fixed in order. The expected text ends in a bar, so the layouts have to
  // be followed by further entries, whose order is left open.
  const std::string titles = screen_texts(*got.find("titles"));
  EXPECT_TRUE(titles.starts_with("New tab|Go to space or tab…|Rename tab|Close tab|Next tab|Previous tab|Split right|"
                                 "Split down|Close pane|Zoom pane|Focus pane left|Focus pane right|Focus pane up|"
                                 "Focus pane down|Swap pane left|Swap pane right|Swap pane up|Swap pane down|New space|"
                                 "Rename space|Close space|Next space|Previous space|Next layout|Reset layout|"
                                 "Duplicate layout|Duplicate mod|New terminal|Copy|Paste|Next agent|Previous agent|"
                                 "Minimize window|Maximize window|Close window|Settings|Keys|Welcome|What's new|"
                                 "Reset to the default screen|Zoom in|Zoom out|Reset zoom|Quit Mirvo|Theme: graphite|"
                                 "Theme: ink|Theme: moss|Theme: atom one dark|Layout: Mirvo|Layout: Terminals|"
                                 "Layout: Mirvo 98|Layout: Mine|"))
      << titles;
  // The rest of the table: the verb and the area, or the words where those would not say it;
  // nothing that acts on something pointed at or needs more than a name.
  for (const char* more : {"|Restart pane", "|Scroll terminal", "|Paste image|", "|Search terminal",
                           "|Send feedback", "|Check for updates", "|Update mirvo-core", "|Restart to update"})
    EXPECT_NE(titles.find(more), std::string::npos) << more;
  // These are what joining verb and area would give for the commands that have their own wording;
  // finding one means that wording was not used.
  for (const char* odd : {"Paste image terminal", "Check updates app", "Feedback app", "Update core app"})
    EXPECT_EQ(titles.find(odd), std::string::npos) << odd;
  for (const char* never : {"Move space", "Select tab", "Palette app", "Peek terminal", "Right click terminal",
                            "Pin terminal", "Open mod", "Theme app", "Settings app", "Hide app", "Close overlay"})
    EXPECT_EQ(titles.find(never), std::string::npos) << never;
  // Title and group are joined with "@", so a match proves that this very entry has the group, not
  // merely that both words occur somewhere.
  const std::string groups = screen_texts(*got.find("groups"));
  for (const char* in : {"Restart pane@Pane", "Search terminal@Terminal", "Send feedback@App", "Layout: Mine@Layout"})
    EXPECT_NE(groups.find(in), std::string::npos) << in;

  // The added bars let the first and last entries match like the others, and the leading bar keeps
  // a title from matching inside a longer one. "Copy=|" ends in a bar to prove that the key is
  // empty; the patterns without one check only how the key begins.
  const std::string keys = screen_texts(*got.find("keys"));
  for (const char* key : {"New tab=Ctrl+Shift+T", "Go to space or tab…=Ctrl+Shift+O", "Split right=Ctrl+Shift+D",
                          "Split down=Ctrl+Alt+Shift+D", "Focus pane up=Ctrl+Shift+Up", "Next layout=Ctrl+Shift+L",
                          "Zoom out=Ctrl+Shift+-", "Next tab=Ctrl+PageDown", "Layout: Mirvo=|", "Copy=|"})
    EXPECT_NE(("|" + keys + "|").find(std::string("|") + key), std::string::npos) << key << "\n" << keys;
  // An id is the command followed by its arguments as JSON, so entries that share a command, such
  // as the pane splits, keep separate ids and separate places among the recent ones.
  EXPECT_NE(screen_texts(*got.find("ids")).find(R"(pane.split {"direction":"down"})"), std::string::npos);

  // The search for "window" alone would also pass on an empty list; the check for Quit Mirvo rules
  // that out.
  const std::string mac = screen_texts(*got.find("mac"));
  EXPECT_EQ(mac.find("window"), std::string::npos) << "a Mac window has its own buttons";
  EXPECT_NE(mac.find("Quit Mirvo"), std::string::npos);
}

// The recent list given holds "gone" and six real ids. Five are shown, so Settings drops out, and
// New tab appears both under Recent and in its own group. The slice of 12 rows is one title, five
// recent entries, the Tab title and five of its entries. For withRecent, e0 to e24 leave the
// newest twenty, e24 down to e5; adding e10 again moves it to the front and the size stays 20.
TEST_F(Screens, RecentEntriesLeadTheEmptyListAndBreakTiesWhileTyping) {
  const json::Value got = probe("palette", R"(
    const list = s.buildEntries(m.commands(), [], m.keys(), "linux");
    const id = (title) => list.find((e) => e.title === title).id;
    const recent = ["Zoom in", "New tab", "Copy", "Keys", "Paste", "Settings"].map(id);
    const shown = (rows) => rows.map((r) => r.entry ? r.entry.title : "[" + r.title + "]");
    let kept = [];
    for (let i = 0; i < 25; i++) kept = s.withRecent(kept, "e" + i);
    kept = s.withRecent(kept, "e10");
    const ran = s.runEntry(list[0], ["gone"], "o9");
    return { empty: shown(s.paletteRows(list, "", ["gone", ...recent])).slice(0, 12),
             groups: s.paletteRows(list, "", []).filter((r) => !r.entry).map((r) => r.title),
             plain: shown(s.paletteRows(list, "fp", [])), tied: shown(s.paletteRows(list, "fp", [id("Focus pane down")])),
             query: s.normalQuery(" F P\t"), kept, ran, stored: s.readRecent() };)");
  EXPECT_EQ(screen_texts(*got.find("empty")),
            "[Recent]|Zoom in|New tab|Copy|Keys|Paste|[Tab]|New tab|Go to space or tab…|Rename tab|Close tab|Next tab")
      << "five recent ones shown, one that no longer exists skipped";
  EXPECT_EQ(screen_texts(*got.find("groups")), "Tab|Pane|Space|Layout|Terminal|Agent|Window|App");
  // "fp": the title matches, the shortest first (left and down score the same, so a recent one
  // goes first), then the entries that match only as a whole, 4 points lower.
  EXPECT_TRUE(screen_texts(*got.find("plain")).starts_with("Focus pane up|Focus pane left|Focus pane down|Focus pane right|"))
      << screen_texts(*got.find("plain"));
  // "fp" matches all four at the same places, so only length counts: "Focus pane up" has 13
  // characters, left and down have 15, right has 16. Up leads left by 0.04. Left and down tie and
  // keep the table's order until down is the recent one; being recent does not lift it over up,
  // which scores higher.
  EXPECT_TRUE(screen_texts(*got.find("tied")).starts_with("Focus pane up|Focus pane down|Focus pane left|Focus pane right|"))
      << screen_texts(*got.find("tied"));
  EXPECT_NE(screen_texts(*got.find("plain")).find("|Send feedback"), std::string::npos) << "f in the title, p in its help line";
  EXPECT_EQ(*got.find("query")->as_string(), "fp");
  const std::string kept = screen_texts(*got.find("kept"));
  EXPECT_TRUE(kept.starts_with("e10|e24|e23|")) << kept;
  EXPECT_EQ(got.find("kept")->as_array()->size(), 20u) << kept;
  // runEntry returns the updated recent list, with the entry just run in front. It does not drop
  // "gone": ids without an entry are skipped when the rows are built.
  EXPECT_EQ(screen_texts(*got.find("ran")), "tab.new {}|gone");
  EXPECT_EQ(screen_texts(*got.find("stored")), "tab.new {}|gone") << "kept in the copy's local storage";
  // The overlay is closed before the command is sent, and the order in this list is part of the
  // check.
  EXPECT_EQ(requests_sent(), (std::vector<std::string>{"close o9", "run tab.new {}"}));
}

// Titles are 26 high, entries 32, and the visible part 320. Row numbers count entries only, from
// 0, so row 10 is the fifth of Pane: 244 + 4 * 32 = 372 to 404, and 404 - 320 gives the offset 84.
// Row 18 ends at 660, which gives 340; its title at 218 cannot be shown with it, as the two span
// 442.
TEST_F(Screens, PagesMoveByTenAndTheListScrollsOnlyAsFarAsNeeded) {
  const json::Value got = probe("palette", R"(
    const rows = s.paletteRows(s.buildEntries(m.commands(), [], m.keys(), "linux"), "", []);
    const count = rows.filter((r) => r.entry).length;
    return { count, moves: [s.moved(0, s.PAGE, count), s.moved(count - 5, s.PAGE, count), s.moved(5, -s.PAGE, count),
                            s.moved(0, -1, count), s.moved(count - 1, 1, count)],
             offsets: [s.scrolledTo(rows, 5, 0), s.scrolledTo(rows, 10, 0), s.scrolledTo(rows, 0, 84),
                       s.scrolledTo(rows, 18, 84), s.scrolledTo(rows, 20, 84), s.scrolledTo(rows, 9, 84),
                       s.scrolledTo(rows, 6, 404)] };)");
  const int count = int(screen_number(*got.find("count")));
  // The clamped moves and the offsets for rows up to 20 make sense only if the list is long
  // enough.
  ASSERT_GT(count, 30);
  // Moves stop at both ends and do not wrap: up from 0 stays at 0, and down from the last stays
  // there. A page from five before the end also lands on the last entry.
  EXPECT_EQ(json::to_string(*got.find("moves")),
            "[10," + std::to_string(count - 1) + ",0,0," + std::to_string(count - 1) + "]");
  // Tab's title 0-26 and six rows to 218, Pane's title to 244 and its thirteen rows to 660,
  // Space's title to 686. Row 5 is in view; row 10 (372-404) scrolls until its bottom shows,
  // its title still in view; back at row 0 the Tab title shows again; row 18 (628-660) is too
  // far from its title to bring it along; row 20 (718-750) brings the Space title; row 9 is in
  // view at 84; row 6 (244-276) brings the Pane title (218) back.
  EXPECT_EQ(json::to_string(*got.find("offsets")), "[0,84,0,340,430,84,218]");
}

// Three entries run in a row, each closing the palette first. While the shared value "layout" is
// unset the copy is made of "main"; once it is set, of the layout it names.
TEST_F(Screens, DuplicatingAModAsksForItAndDuplicatingALayoutTakesTheOneShown) {
  const json::Value got = probe("palette", R"(
    const list = s.buildEntries(m.commands(), [], m.keys(), "linux");
    const find = (title) => list.find((e) => e.title === title);
    s.runEntry(find("Duplicate mod"), [], "o9");
    s.runEntry(find("Duplicate layout"), [], "o9");
    m.setShared("layout", "terminals");
    s.runEntry(find("Duplicate layout"), [], "o9");
    return null;)");
  (void)got;
  // The "open" request is two raw strings with no comma between them, which the compiler joins
  // into one element, so the list has six elements. A comma there would make it seven.
  EXPECT_EQ(requests_sent(),
            (std::vector<std::string>{
                "close o9",
                R"(open {"mod":"prompt","kind":"dialog","width":380,"props":{"title":"Duplicate mod","value":"",)"
                R"("hint":"Mod to copy; creates <name>-copy","command":{"name":"mod.clone","args":{}}}})",
                "close o9", R"(run layout.clone {"name":"main"})", "close o9",
                R"(run layout.clone {"name":"terminals"})"}));
}

// With entries of 32 and titles of 26, Split down ends at 308 and Close pane would take 308 to
// 340, across the list's bottom at 320.
TEST_F(Screens, ThePaletteShowsItsGroupsWithKeysAndBuildsOnlyTheRowsInView) {
  ASSERT_TRUE(load_screen("palette", R"({"overlay":"palette"})"));
  const std::string text = render();
  for (const char* shown : {"Tab", "New tab", "Ctrl+Shift+T", "Pane", "Split right", "Split down"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  // Close pane would be cut by the list's bottom edge: the last row shown is whole, and what lies
  // below is not built.
  for (const char* below : {"Close pane", "Zoom pane", "Settings", "Quit Mirvo"})
    EXPECT_EQ(text.find(below), std::string::npos) << below;
}

TEST_F(Screens, ATypedQueryListsTheMatchesByScoreWithTheirLettersInTheAccentColour) {
  // The palette as it ships, under a copy that takes its query from the props as if typed.
  const std::string folder = path("mods/typed");
  fs::create_directories(folder);
  fs::copy_file(screens_source + "palette/main.js", folder + "/palette.js");
  // The subclass sets the query on every render before the palette builds its rows, so no key has
  // to be sent. "Sp R" goes through normalQuery as typed text would and becomes "spr".
  write("mods/typed/main.js",
        "import Palette, { normalQuery } from './palette.js';\n"
        "import { props } from 'mirvo';\n"
        "export default class Typed extends Palette {\n"
        "  render(cx) { this.query = normalQuery(props().query); return super.render(cx); }\n"
        "}\n");
  ASSERT_TRUE(load_from(folder, "typed", *json::parse(R"({"overlay":"palette","query":"Sp R"})")));
  const std::string text = render();
  // No group titles while typing; the best match first, its matched letters in the accent colour
  // and the others not.
  EXPECT_EQ(text.find("text \"Tab\""), std::string::npos) << text;
  // The text of a div whose one style is the accent colour, up to the line's end, so a div with
  // any further style would not match. The colour is read from the current settings, which keeps
  // the test valid for any theme.
  const std::string accent = "div .text_color[Str(\"" + mirvo_app::settings::colors()->at("accent") + "\")]\n";
  const size_t first = text.find(":id[Str(\"entry-0\")]");
  const size_t second = text.find(":id[Str(\"entry-1\")]");
  ASSERT_NE(first, std::string::npos) << text;
  // The text from the first entry up to the second. If there were only one match, second would be
  // npos and the slice would run to the end of the text.
  const std::string row = text.substr(first, second - first);
  // Neighbouring letters with the same marking are drawn as one text, so "Split right" is split
  // into "Sp", "lit ", "r" and "ight", in that order.
  EXPECT_LT(row.find("text \"Sp\""), row.find("text \"lit \"")) << row;
  EXPECT_LT(row.find("text \"r\""), row.find("text \"ight\"")) << row;
  EXPECT_NE(row.find("Ctrl+Shift+D"), std::string::npos) << "Split right, with its key\n" << row;
  for (const char* marked : {"text \"Sp\"", "text \"r\""}) {
    const size_t at = row.find(marked);
    ASSERT_NE(at, std::string::npos) << marked;
    // The nearest "div" before a text is the element that holds it, so its style is the one
    // compared.
    const size_t line = row.rfind("div", at);
    EXPECT_EQ(row.substr(line, accent.size()), accent) << marked << "\n" << row;
  }
  for (const char* plain : {"text \"lit \"", "text \"ight\""}) {
    const size_t at = row.find(plain);
    // Four characters, "div" and the line break, mean an element without any style.
    EXPECT_EQ(row.substr(row.rfind("div", at), 4), "div\n") << plain << "\n" << row;
  }
}

// The published space list decides. With an empty one, space.new is sent before the overlay
// closes; with one space there, only the close is sent. The second probe checks just the requests,
// since "finished" may still be there from the first.
TEST_F(Screens, FinishingStoresFinishedAndMakesASpaceOnlyWhenThereIsNone) {
  publish("spaces", "[]");
  json::Value got = probe("welcome", "s.finish(); return m.shared('frame.welcomed');");
  EXPECT_EQ(json::to_string(got), R"("finished")");
  EXPECT_EQ(requests_sent(), (std::vector<std::string>{"run space.new null", "close o9"}));

  publish("spaces", R"([{"id":"s1","index":1,"name":"w","named":true,"folder":"","machine":null,"branch":null,
                        "active":true,"status":null,"tabs":[]}])");
  got = probe("welcome", "s.finish(); return m.shared('frame.welcomed');");
  EXPECT_EQ(requests_sent(), (std::vector<std::string>{"close o9"}));
}

// The space list is empty here too, so the missing space.new comes from skipping and not from a
// space that already exists.
TEST_F(Screens, SkippingStoresSkippedAndRunsNothing) {
  publish("spaces", "[]");
  const json::Value got = probe("welcome", "s.skip(); return m.shared('frame.welcomed');");
  EXPECT_EQ(json::to_string(got), R"("skipped")");
  EXPECT_EQ(requests_sent(), (std::vector<std::string>{"close o9"}));
}

// The offer keeps a fixed order, files before changes, whichever was turned on first. Turning a
// panel on selects it in its stack and then shows the side panel; turning one off changes the
// offer only, which is why three choices send just four requests.
TEST_F(Screens, APanelTurnedOnIsOfferedAndShown) {
  publish("layout", R"({"id":"root","children":[{"id":"panel","children":[{"id":"panel-body"}]}]})");
  const json::Value got = probe("welcome", R"(
    m.setShared("workspace.panels", []);
    s.choosePanel("changes", true);
    const one = m.shared("workspace.panels");
    s.choosePanel("files", true);
    const two = m.shared("workspace.panels");
    s.choosePanel("changes", false);
    return [one, two, m.shared("workspace.panels")];)");
  EXPECT_EQ(json::to_string(got), R"([["changes"],["files","changes"],["files"]])");
  EXPECT_EQ(requests_sent(),
            (std::vector<std::string>{R"(run layout.select {"stack":"panel-body","child":"changes"})",
                                      R"(run layout.show {"id":"panel"})",
                                      R"(run layout.select {"stack":"panel-body","child":"files"})",
                                      R"(run layout.show {"id":"panel"})"}));
}

// Paging through the welcome, also when it opens again, shows the panels offered now and changes
// nothing.
TEST_F(Screens, PagingTheWelcomeKeepsThePanelOffer) {
  publish("spaces", "[]");
  publish("layout", R"({"id":"root","children":[{"id":"panel","children":[{"id":"panel-body","active":"files"}]}]})");
  // "none" stands for a key that was never set, the same word shared_text returns for it, so one
  // comparison serves both rounds.
  for (const char* offer : {"none", R"(["files"])"}) {
    if (std::string_view(offer) != "none") mirvo_app::mods::shared_store()->set("workspace.panels", *json::parse(offer));
    ASSERT_TRUE(load_screen("welcome", R"({"overlay":"o3"})"));
    // Two clicks lead from the first page to the third, the one that offers the panels.
    for (int page = 0; page < 2; ++page) ASSERT_TRUE(click("next"));
    const std::string text = render();
    ASSERT_NE(text.find("Choose your panels"), std::string::npos) << text;
    EXPECT_EQ(shared_text("workspace.panels"), offer);
    EXPECT_TRUE(requests_sent().empty());
    // Closed so that the next round opens the welcome afresh, now with a stored offer.
    host->close(*view, 0);
  }
  // Both are offered while nobody chose.
  const json::Value offered = probe("welcome", R"(
    m.setShared("workspace.panels", null);
    const all = s.offeredPanels();
    s.choosePanel("files", false);
    return [all, m.shared("workspace.panels")];)");
  EXPECT_EQ(json::to_string(offered), R"([["files","changes"],["changes"]])");
}

// The file is written anew with two-space indents and a final line break, members keeping their
// places: zoom stays first although it came in on a compact line. Each step works on the file the
// step before left, until the invalid text replaces it.
TEST_F(Screens, TheAppearanceIsWrittenIntoSettingsKeepingTheRest) {
  write("settings.json", "{\"zoom\": 1.1,\n \"appearance\": \"light\"}");
  json::Value got = probe("welcome", "return await s.setAppearance('dark');");
  EXPECT_EQ(json::to_string(got), "true");
  EXPECT_EQ(read("settings.json"), "{\n  \"zoom\": 1.1,\n  \"appearance\": \"dark\"\n}\n");
  got = probe("welcome", "return await s.setAppearance('system');");
  EXPECT_EQ(read("settings.json"), "{\n  \"zoom\": 1.1\n}\n") << "System removes the key";
  write("settings.json", "{not json");
  got = probe("welcome", "return await s.setAppearance('light');");
  EXPECT_EQ(read("settings.json"), "{\n  \"appearance\": \"light\"\n}\n") << "an invalid file counts as empty";
}

// "1 of 4" proves the page as well as the length: a welcome opened further on would show another
// number.
TEST_F(Screens, TheWelcomeOpensOnItsFirstPage) {
  publish("spaces", "[]");
  ASSERT_TRUE(load_screen("welcome", R"({"overlay":"o3"})"));
  const std::string text = render();
  for (const char* shown : {"What runs where", "1 of 4", "Appearance", "System", "Light", "Dark", "Skip", "Next",
                            "The core keeps your terminals"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
}
