// The settings and what's-new screens through the harness: settings.json changed over a writer that
// gets in between, an invalid file and the text written; the Updates and Privacy pages over the
// readers' values; the release notes the what's-new window shows and records as presented.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/mod_scripts/mod_harness.h"

namespace fs = std::filesystem;
namespace json = support::json;

namespace {

// No slash at the end; callers add it before the screen's name.
const std::string frame_folder() { return std::string(SHIPPED_MODS) + "/../frame"; }

// A mod that runs one change of settings.json with the screen's own code and leaves the outcome
// in result.txt: "ok" or the error. `conflicts`: how many reads another writer follows at once.
constexpr const char* probe_script = R"(
import { View, div } from "zoda";
import { appHome, props, readTextFile, writeTextFile } from "mirvo";
import { changeSettings, withAppearance } from "./screen.js";

const EDITS = {
  dark: (o) => withAppearance(o, "dark"),
  system: (o) => withAppearance(o, "system"),
  font: (o) => { o.font = "Fira Code"; },
};

export default class Probe extends View {
  init(_p, cx) {
    this.cx = cx;
    this.done = false;
    this.go();
  }
  async go() {
    const p = props();
    let reads = 0;
    const files = {
      read: async (path) => {
        const text = await readTextFile(path);
        reads++;
        if (reads <= p.conflicts) await writeTextFile(path, '{"by":"someone else","turn":' + reads + '}\n', text);
        return text;
      },
      write: writeTextFile,
    };
    let outcome;
    try {
      await changeSettings(EDITS[p.edit], files);
      outcome = "ok after " + reads;
    } catch (e) {
      outcome = "failed after " + reads + ": " + e.message;
    }
    await writeTextFile(appHome() + "/result.txt", outcome, null);
    this.done = true;
    this.cx.notify();
  }
  render() { return div().child(this.done ? "probe finished" : "probe running"); }
}
)";

// load_screen opens a shipped screen so that a test can read its pages, while change runs the
// settings code alone and reports how it ended. The readers and the recorder that host_with
// installs stand in for the application's own, so a test decides what the pages are told and sees
// what they report back.
class SettingsScreen : public mod_harness::ModHarness {
 protected:
  // Loads a shipped frame screen as a copy named like the window names it.
  bool load_screen(const std::string& screen, json::Value props = {}) {
    const std::string folder = path("frame/" + screen);
    // Copied once per test: later loads reuse the folder, so a table of cases can open the screen
    // again with other props. fs::copy makes the last folder itself and needs only its parent.
    if (!fs::exists(folder)) {
      fs::create_directories(path("frame"));
      fs::copy(frame_folder() + "/" + screen, folder, fs::copy_options::recursive);
    }
    return load_from(folder, "frame-" + screen, std::move(props));
  }

  // One change through the probe; its outcome.
  std::string change(const std::string& edit, int conflicts = 0) {
    // The whole settings folder is copied, so the files beside the script stay within its reach.
    // Its main.js is renamed to screen.js, which the probe imports, and the probe takes over the
    // name main.js. Calls after the first in a test reuse the folder.
    const std::string folder = path("mods/probe");
    if (!fs::exists(folder)) {
      fs::create_directories(folder);
      fs::copy(frame_folder() + "/settings", folder, fs::copy_options::recursive);
      fs::rename(folder + "/main.js", folder + "/screen.js");
      write("mods/probe/main.js", probe_script);
    }
    // Without this, a probe that never finished would hand back the outcome of the previous
    // change; now it gives "no result".
    fs::remove(path("result.txt"));
    // The probe of an earlier change is closed before the next one loads, so only one view is open
    // at a time.
    if (view) host->close(*view, 0);
    view.reset();
    json::Value props = json::Value::object();
    props.set("edit", edit);
    // After each of the first `conflicts` reads the probe itself writes a different text to the
    // file. The change then tries to replace a text that is no longer there, is refused, and has
    // to start over.
    props.set("conflicts", conflicts);
    if (!load_from(folder, "probe", std::move(props))) return "not loaded";
    (void)render_until("probe finished");
    // The probe writes result.txt before it shows "probe finished", so the file is complete once
    // that text appears. If the text never comes, the file still decides the outcome.
    return read("result.txt").value_or("no result");
  }

  // Either reader may be empty, for tests whose page does not use it. The recorder keeps a pointer
  // to the fixture, so it may be called only while the fixture exists.
  void host_with(std::function<json::Value()> update_status, std::function<json::Value()> usage_status) {
    mirvo_app::mods::set_module_host({.world = world,
                                      .update_status = std::move(update_status),
                                      .usage_status = std::move(usage_status),
                                      .present_update_notes = [this](const std::vector<std::string>& versions) {
                                        // One inner list per call, even an empty one, so tests can
                                        // check the number of calls as well as the versions.
                                        presented.push_back(versions);
                                      }});
  }

  // Malformed JSON in a test is reported with its text, and the test goes on with null instead of
  // dereferencing an empty result.
  static json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
  }
  static bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

  std::vector<std::vector<std::string>> presented;
};

// The number after "ok after" counts reads. With one conflict, the first read sees zoom, the other
// writer replaces the file, and the second read sees turn 1, to which the appearance is added.
// zoom is gone because that writer replaced the whole text, not because of the change. In the same
// way the second change ends without the appearance the first one wrote.
TEST_F(SettingsScreen, AChangeIsRedoneOverAnotherWriterAndGivenUpAfterThreeTries) {
  write("settings.json", "{\n  \"zoom\": 1.2\n}\n");
  // The other writer's text is read again and the change made on it: nothing of theirs is lost.
  EXPECT_EQ(change("dark", 1), "ok after 2");
  EXPECT_EQ(read("settings.json"), "{\n  \"by\": \"someone else\",\n  \"turn\": 1,\n  \"appearance\": \"dark\"\n}\n");
  EXPECT_EQ(change("font", 2), "ok after 3");
  EXPECT_EQ(read("settings.json"), "{\n  \"by\": \"someone else\",\n  \"turn\": 2,\n  \"font\": \"Fira Code\"\n}\n");

  // Three conflicts spoil all three tries, so there is no fourth read and the error reaches the
  // caller.
  const std::string gave_up = change("dark", 3);
  EXPECT_TRUE(gave_up.starts_with("failed after 3: settings.json was not changed: ")) << gave_up;
  EXPECT_TRUE(has(gave_up, "changed outside Mirvo")) << gave_up;
  // Still on one line, without spaces: the change wrote nothing, or the file would be indented.
  EXPECT_EQ(read("settings.json"), "{\"by\":\"someone else\",\"turn\":3}\n") << "the last writer's text stays";
}

// Every row is expected to need a single read, so text that cannot be used is replaced at once and
// not tried again. In the "not JSON" row the zoom is lost with the rest, since nothing is rescued
// from a broken file. The nested row shows that "sounds" is kept whole and appearance is changed
// in place.
TEST_F(SettingsScreen, TheFileIsWrittenPrettyAndAnInvalidOneCountsAsEmpty) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string edit;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "dark", "{\n  \"appearance\": \"dark\"\n}\n"},
      {"not JSON", "{\"zoom\": 1.5,", "font", "{\n  \"font\": \"Fira Code\"\n}\n"},
      {"not an object", "[1, 2]", "dark", "{\n  \"appearance\": \"dark\"\n}\n"},
      {"members kept in order, nested ones indented", "{\"zoom\":1.5,\"sounds\":{\"enabled\":false},\"appearance\":\"light\"}",
       "dark", "{\n  \"zoom\": 1.5,\n  \"sounds\": {\n    \"enabled\": false\n  },\n  \"appearance\": \"dark\"\n}\n"},
      {"System removes the appearance", "{\"appearance\":\"dark\",\"font\":\"Iosevka\"}", "system",
       "{\n  \"font\": \"Iosevka\"\n}\n"},
  };
  for (const Case& c : cases) {
    // Removed before each case, so the row without a file really starts without one and no row
    // sees the result of the one before.
    fs::remove(path("settings.json"));
    if (c.before) write("settings.json", *c.before);
    EXPECT_EQ(change(c.edit), "ok after 1") << c.what;
    EXPECT_EQ(read("settings.json"), c.after) << c.what;
  }

  // A file that cannot be read as text is not written over: there is no text to write it over.
  write("settings.json", std::string("{\"font\": \"\xff\"}"));
  // The byte 0xff never occurs in valid UTF-8, so reading fails before the probe counts it, hence
  // "after 0". This differs from text that is not JSON, which can be read and is replaced.
  EXPECT_TRUE(change("dark").starts_with("failed after 0: settings.json was not changed")) << "an unreadable file";
  EXPECT_EQ(read("settings.json"), std::string("{\"font\": \"\xff\"}"));
}

// Each row pairs a status with texts that have to appear and texts that must not. The second row
// has a core release ready but a core managed by apt, so the page names apt and offers no update
// button. It also has "checking" set, yet shows no check under way, because neither part is
// checked there. In the third row "notes" is a string, which counts as no notes and does not break
// the page.
TEST_F(SettingsScreen, TheUpdatesPageShowsWhatTheUpdateStatusSays) {
  struct Case {
    const char* what;
    const char* status;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  };
  const std::vector<Case> cases = {
      {"an update and a core release waiting",
       R"({"app":{"version":"0.1.13","ready":"0.1.14","updates":true},
           "notes":[{"version":"0.1.14","date":"2027-02-01","spotlight":true,
                     "items":[{"headline":"Faster start","detail":"The window opens sooner.","fixed":false,"media":[]},
                              {"headline":"","detail":"Pasting no longer drops a line.","fixed":true,"media":[]}]}],
           "core":{"version":"0.2.0","managed":null,"ready":"0.2.1","updating":false,"error":null},
           "checked":1767000000,"checks":true,"checking":false})",
       {"Mirvo 0.1.13", "Restart to update", "Mirvo 0.1.14 is ready", "Running 0.2.0", "mirvo-core 0.2.1 is available",
        "Update mirvo-core", "What's new in 0.1.14", "Faster start", "The window opens sooner.", "Fixed",
        "Pasting no longer drops a line.", "Check now", "Last checked"},
       {"Checking…", "not being checked"}},
      {"a build outside a release with a packaged core: nothing to check, and no pass claimed",
       R"({"app":{"version":"0.1.13","ready":null,"updates":false},"notes":[],
           "core":{"version":"0.2.0","managed":"apt","ready":"0.2.1","updating":false,"error":null},
           "checked":1767000000,"checks":true,"checking":true})",
       {"not installed from a release", "nothing else here is checked", "Installed by apt", "What's new"},
       {"Restart to update", "Update mirvo-core", "Release notes", "Check now", "Checking…", "Last checked"}},
      {"a failed core update, before the checker started",
       R"({"app":{"version":"0.1.13","ready":null,"updates":true},"notes":"not a list",
           "core":{"version":null,"managed":null,"ready":null,"updating":false,"error":"no space left"},
           "checked":null,"checks":false,"checking":false})",
       {"Version not known yet", "The last update failed: no space left", "Update mirvo-core", "not being checked"},
       {"Restart to update", "Release notes"}},
  };
  for (const Case& c : cases) {
    const json::Value status = parsed(c.status);
    // The reader holds its own copy of the status, so it does not depend on the loop's variable.
    host_with([status] { return status; }, {});
    // The page of the previous row is closed first, so the new one is built from the new status.
    if (view) host->close(*view, 0);
    json::Value props = json::Value::object();
    // Capitalised here and in lower case in the next test: the page opens for both spellings.
    props.set("section", "Updates");
    ASSERT_TRUE(load_screen("settings", std::move(props))) << c.what;
    const std::string text = render();
    for (const std::string& want : c.shown) EXPECT_TRUE(has(text, want)) << c.what << ": " << want << "\n" << text;
    for (const std::string& not_want : c.not_shown)
      EXPECT_FALSE(has(text, not_want)) << c.what << ": " << not_want << "\n" << text;
  }
}

// "Check now" with no release server to reach: the pass runs, fails and the page says why, keeps
// the time of the last pass that succeeded and never claims to be up to date.
TEST_F(SettingsScreen, AFailedUpdateCheckSaysWhyAndKeepsTheLastSuccessfulTime) {
  json::Value status = parsed(R"({"app":{"version":"0.1.13","ready":null,"updates":false},"notes":[],
      "core":{"version":"0.2.0","managed":null,"ready":null,"updating":false,"error":null},
      "checked":1767000000,"checks":true,"checking":false,"failed":null})");
  // Captured by reference, so each status.set below is what the page reads at its next render. A
  // copy would keep the page at the first status.
  host_with([&status] { return status; }, {});
  json::Value props = json::Value::object();
  props.set("section", "updates");
  ASSERT_TRUE(load_screen("settings", std::move(props)));
  ASSERT_TRUE(has(render(), "Last checked"));
  ASSERT_TRUE(click("check"));
  // The click only sends the command. The test then plays the check itself by changing the status:
  // first running, then ended with an error.
  EXPECT_EQ(commands_run(), std::vector<std::string>{"app.check_updates null"});
  status.set("checking", true);
  EXPECT_TRUE(has(render(), "Checking…"));
  status.set("checking", false);
  // The status no longer holds a time, yet "Last checked" is expected below, so the page has to
  // remember the one it was shown before.
  status.set("checked", json::Value());
  status.set("failed", "core update check: could not reach the release server");
  const std::string text = render();
  EXPECT_TRUE(has(text, "Couldn't check for updates: core update check: could not reach the release server")) << text;
  EXPECT_FALSE(has(text, "Up to date")) << text;
  EXPECT_FALSE(has(text, "just now")) << text;
  EXPECT_TRUE(has(text, "Last checked")) << "the last pass that succeeded\n" << text;
  EXPECT_TRUE(has(text, "Check now")) << text;
}

// The rows cover a running reporter, one switched off by the environment although the setting is
// on, and one that has not started. In the last the status is null and the switch has to follow
// "telemetry" in settings.json. The report is checked in pieces, one per line of the indented
// JSON, because the page shows each line as its own text.
TEST_F(SettingsScreen, ThePrivacyPageShowsTheSettingAndTheReportLineByLine) {
  struct Case {
    const char* what;
    std::optional<std::string> status;  // none: the reporter has not started
    std::optional<std::string> file;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  };
  const std::vector<Case> cases = {
      {"reporting on",
       R"({"enabled":true,"setting":true,"off_because":null,"sends":true,"endpoint":"http://127.0.0.1:9/v1/report",
           "draft":{"day":"2026-12-29","commands":{"tab.new":"1-5"}},"queued":[{"day":"2026-12-28"}],
           "last_sent":null})",
       std::nullopt,
       // The description quotes texts, so their own quotes show escaped.
       {"Send usage data", "On", R"(text "{")", R"(\"day\": \"2026-12-29\",)", R"(\"commands\": {)",
        R"(\"tab.new\": \"1-5\")",
        "1 earlier report waits to be sent."},
       {"Off because", "has not started"}},
      {"off in the environment",
       R"({"enabled":false,"setting":true,"off_because":"DO_NOT_TRACK","sends":true,"endpoint":"x","draft":null,
           "queued":[],"last_sent":null})",
       std::nullopt, {"Off because DO_NOT_TRACK is set", "Nothing is collected while usage data is off."},
       {"earlier report"}},
      {"before the reporter started, off in settings.json", std::nullopt, R"({"telemetry": false})",
       {"The usage reporter has not started yet.", "Off"}, {R"(\"day\")"}},
  };
  for (const Case& c : cases) {
    // Removed so that the "telemetry" member of one row cannot decide the next.
    fs::remove(path("settings.json"));
    if (c.file) write("settings.json", *c.file);
    const json::Value status = c.status ? parsed(*c.status) : json::Value();
    host_with({}, [status] { return status; });
    if (view) host->close(*view, 0);
    json::Value props = json::Value::object();
    props.set("section", "privacy");
    ASSERT_TRUE(load_screen("settings", std::move(props))) << c.what;
    // When settings.json decides the switch, its content may arrive after the first render, so the
    // text is awaited; the other rows take everything from the status.
    const std::string text = c.file ? render_until("Off") : render();
    for (const std::string& want : c.shown) EXPECT_TRUE(has(text, want)) << c.what << ": " << want << "\n" << text;
    for (const std::string& not_want : c.not_shown)
      EXPECT_FALSE(has(text, not_want)) << c.what << ": " << not_want << "\n" << text;
  }
}

TEST_F(SettingsScreen, TheLookPageListsLayoutsThemesAndFonts) {
  // The ids come in a mixed order, with the custom one first, so the order checked below has to be
  // made by the page.
  mirvo_app::mods::set_module_host({.world = world, .layouts = [] {
                                      return std::vector<std::string>{"mine", "win98", "main", "terminals"};
                                    }});
  ASSERT_TRUE(load_screen("settings"));
  const std::string text = render();
  // The quotes match whole texts: a bare Mirvo would also be found in "Mirvo 98" and in longer
  // sentences.
  const size_t mirvo = text.find("\"Mirvo\""), terminals = text.find("\"Terminals\""), retro = text.find("Mirvo 98"),
               mine = text.find("\"Mine\"");
  // A name that is not found gives npos, the largest value, which would pass the last comparison
  // below; so all four are checked first.
  ASSERT_TRUE(mirvo != std::string::npos && terminals != std::string::npos && retro != std::string::npos &&
              mine != std::string::npos)
      << text;
  EXPECT_TRUE(mirvo < terminals && terminals < retro && retro < mine) << "shipped layouts first, then the person's";
  for (const char* want : {"System", "Light", "Dark", "Light or dark, or as your system is now.", "Size and fonts",
                           "100%", "Reset", "Terminal font", "Interface font", "JetBrains Mono", "Geist"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
}

TEST_F(SettingsScreen, TheMachinesPageListsWhatMrcKnowsAndTheAlertsPageTheSounds) {
  // mrc as the page asks it: the machines, a temporary one among them.
  write("bin/mrc", "#!/bin/sh\n[ \"$1 $2 $3\" = \"machine ls --json\" ] || exit 2\n"
                   "echo '{\"machines\":[{\"name\":\"box\",\"target\":\"me@box\",\"state\":\"connected\"},"
                   "{\"name\":\"scratch\",\"target\":\"me@scratch\",\"temporary\":true}]}'\n");
  // A file written as text is not executable by itself, and the script could not be started
  // without this.
  fs::permissions(path("bin/mrc"), fs::perms::owner_all);
  // Saved before PATH is changed, since the environment belongs to the whole process and other
  // tests share it. The test's bin folder goes in front, so this mrc is found before an installed
  // one.
  mirvo_test::RestoreEnv saved{"PATH"};
  ::setenv("PATH", (path("bin") + ":" + std::getenv("PATH")).c_str(), 1);
  json::Value props = json::Value::object();
  props.set("section", "machines");
  ASSERT_TRUE(load_screen("settings", std::move(props)));
  // The list comes from another process and may not be there at the first render.
  const std::string text = render_until("me@box");
  for (const char* want : {"This computer", "box", "me@box · connected", "Update", "Remove machine",
                           "Add a machine"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  // Checked only after "me@box" has appeared, when the list has arrived; on an empty page the
  // absence would prove nothing.
  EXPECT_FALSE(has(text, "scratch")) << "temporary machines stay out\n" << text;

  write("settings.json", R"({"sounds": {"enabled": true}})");
  host->close(*view, 0);
  // The earlier object was moved into the first load, so a new one is built.
  props = json::Value::object();
  props.set("section", "alerts");
  ASSERT_TRUE(load_screen("settings", std::move(props)));
  const std::string alerts = render_until("On");
  for (const char* want : {"Play sounds", "An agent needs you", "An agent finished", "Play"})
    EXPECT_TRUE(has(alerts, want)) << want << "\n" << alerts;
}

// Three notes have four, four and one items. The first is opened in full, the second stops after
// three with "Show all", and the third has nothing to hide. The list ends with a number, a note
// whose version is a number and one without a version; they have to be skipped without disturbing
// the others. Nothing is clicked, so the versions are recorded by showing the window, not by "Got
// it".
TEST_F(SettingsScreen, WhatsNewShowsTheNewestNoteInFullAndRecordsWhatWasShown) {
  host_with({}, {});
  // The headline is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
  auto item = [](const std::string& headline) {
    return R"({"headline":")" + headline + R"(","detail":"about )" + headline + R"(","fixed":false,"media":[]})";
  };
  const std::string notes = "[{\"version\":\"0.1.15\",\"date\":\"d15\",\"spotlight\":true,\"items\":[" + item("one") +
                            "," + item("two") + "," + item("three") + "," + item("four") + "]}," +
                            "{\"version\":\"0.1.14\",\"date\":\"d14\",\"spotlight\":true,\"items\":[" + item("alpha") +
                            "," + item("beta") + "," + item("gamma") + "," + item("delta") + "]}," +
                            "{\"version\":\"0.1.13\",\"date\":\"d13\",\"spotlight\":true,\"items\":[" + item("small") +
                            "]}, 5, {\"version\":7}, {\"items\":[]}]";
  json::Value props = json::Value::object();
  props.set("notes", parsed(notes));
  props.set("overlay", "o7");
  ASSERT_TRUE(load_screen("whatsnew", std::move(props)));
  const std::string text = render();
  for (const char* want : {"What's new", "Mirvo 0.1.15", "d15", "one", "four", "about four", "Mirvo 0.1.14", "alpha",
                           "gamma", "Show all", "Mirvo 0.1.13", "small", "Got it"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  EXPECT_FALSE(has(text, "delta")) << "a note not opened shows its first three items\n" << text;
  // The newest note and one with nothing more to show were shown in full; the other was not.
  EXPECT_EQ(presented, (std::vector<std::vector<std::string>>{{"0.1.15", "0.1.13"}}));
}

// Notes that are not a list count as none. The recorder has to stay untouched: even a call with an
// empty list would add an element and fail the last check.
TEST_F(SettingsScreen, WhatsNewWithoutNotesSaysSoAndPresentsNothing) {
  host_with({}, {});
  json::Value props = json::Value::object();
  props.set("notes", "nothing");
  ASSERT_TRUE(load_screen("whatsnew", std::move(props)));
  EXPECT_TRUE(has(render(), "Nothing new to show"));
  EXPECT_TRUE(presented.empty());
}

// Three calls give three lists. The first loses 5 and null and keeps the order of the rest; a bare
// string and a missing argument both arrive as empty lists, and the call is still passed on.
TEST_F(SettingsScreen, PresentUpdateNotesPassesOnTheStringsOfItsList) {
  host_with({}, {});
  write("mods/present/main.js",
        "import { View, div } from 'zoda';\nimport { presentUpdateNotes } from 'mirvo';\n"
        "export default class P extends View {\n"
        "  init() { presentUpdateNotes(['0.1.13', 5, null, '0.1.12']); presentUpdateNotes('0.1.11'); "
        "presentUpdateNotes(); }\n"
        "  render() { return div().child('presented'); }\n}\n");
  ASSERT_TRUE(load_from(path("mods/present"), "present"));
  EXPECT_EQ(presented, (std::vector<std::vector<std::string>>{{"0.1.13", "0.1.12"}, {}, {}}));
}

}  // namespace

// The Look page offers the side panels as the welcome does: both until someone chose, and each
// switch changes only its own panel.
TEST_F(SettingsScreen, TheLookPageSwitchesTheSidePanelsOffered) {
  ASSERT_TRUE(load_screen("settings"));
  EXPECT_TRUE(has(render(), "Side panels"));
  // "none" means the key is unset, which offers both panels; "[]" means someone turned both off.
  const auto offer = [] {
    auto value = mirvo_app::mods::shared_store()->get("workspace.panels");
    return value ? json::to_string(*value) : std::string("none");
  };
  // Nothing is stored yet, so the first click turns files off from both and stores what is left.
  // After the second click the list is empty but still a choice: the third click gives files
  // alone, where starting again from both would give something else.
  ASSERT_TRUE(click("panel-files"));
  EXPECT_EQ(offer(), R"(["changes"])");
  ASSERT_TRUE(click("panel-changes"));
  EXPECT_EQ(offer(), "[]");
  ASSERT_TRUE(click("panel-files"));
  EXPECT_EQ(offer(), R"(["files"])");
}

// "Change" reveals the font search and gives it the keyboard: what is typed next is searched for.
TEST_F(SettingsScreen, ChangeGivesTheFontSearchTheKeyboard) {
  ASSERT_TRUE(load_screen("settings"));
  ASSERT_TRUE(click("font-change-font"));
  advance(0);
  // The keys go to whatever has the focus, and the test never clicks the search field, so they
  // arrive only if "Change" moved the focus there. The typed name is made up so that no installed
  // font matches it and the page has to say so.
  EXPECT_TRUE(type("zzz-no-such-font")) << "no field took the keys";
  EXPECT_TRUE(has(render(), "No font matches"));
}
