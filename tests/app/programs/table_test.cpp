/*
 * Covers the program table: the shipped entries, lookup by key or match name, and the merge with
 * the user's programs.json. defaults() gives the shipped table, which tests change only as a local
 * copy; table() gives the one in use, which load() and reload() replace for the whole process.
 * startable() follows that one too, so tests that load a file must put the shipped table back.
 * reload() also leaves a load error in programs.error, or clears an old one.
 */
#include <gtest/gtest.h>

#include "src/programs/programs.h"
#include "src/settings/text.h"
#include "tests/app/settings/settings_home.h"

namespace programs = mirvo_app::programs;
namespace json = support::json;

namespace {

std::vector<std::string> startable_keys() {
  std::vector<std::string> keys;
  // Held in a variable because the loop walks an array inside it; a temporary could be gone before
  // the first step.
  const json::Value list = programs::startable();
  for (const json::Value& d : *list.as_array()) keys.push_back(*d.find("key")->as_string());
  return keys;
}

TEST(ProgramTable, ShippedTableHoldsWhatTheWindowExpects) {
  programs::Table t = programs::defaults();
  EXPECT_EQ(t.shells, (std::vector<std::string>{"zsh", "bash", "fish", "sh", "dash", "nu", "pwsh", "powershell", "cmd",
                                                "elvish", "xonsh", "tcsh", "csh", "ksh", "ion"}));
  EXPECT_EQ(t.interpreters.size(), 19u);
  EXPECT_EQ(t.interpreters.front(), "node");
  EXPECT_EQ(t.interpreters.back(), "nodemon");
  ASSERT_EQ(t.programs.size(), 122u);
  for (const auto& [key, e] : t.programs) {
    EXPECT_TRUE(e.name && e.tint && e.tile && e.color) << key;
    // The icon path follows from the key; only "R" differs, with its file in lower case.
    EXPECT_EQ(e.icon, "icons/" + (key == "R" ? std::string("r") : key) + ".svg");
  }
  struct Row {
    const char* key;
    const char* name;
    std::vector<std::string> run, match;
    bool tint;
    const char* tile;
    const char* color;
  } rows[] = {
      {"claude", "Claude Code", {"claude"}, {"claude-code"}, false, "#1c1d21", "#ffffff"},
      {"cursor", "Cursor", {"cursor-agent"}, {"cursor-agent"}, true, "#1c1d21", "#ffffff"},
      {"antigravity", "Antigravity", {"agy"}, {"agy"}, false, "#1c1d21", "#ffffff"},
      {"gemini", "Gemini", {"gemini"}, {}, true, "#8e75b2", "#ffffff"},
      {"agent", "Agent", {}, {}, true, "#1c1d21", "#d6d8db"},
      {"shell", "Shell", {}, {}, true, "#16241a", "#4ec95f"},
      {"program", "Program", {}, {}, true, "#1c1d21", "#d6d8db"},
      {"less", "Pager", {}, {"more", "man", "bat"}, true, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    const programs::Entry& e = t.programs.at(r.key);
    EXPECT_EQ(e.name, r.name);
    EXPECT_EQ(e.run, r.run) << r.key;
    EXPECT_EQ(e.match, r.match) << r.key;
    EXPECT_EQ(e.tint, r.tint) << r.key;
    // A null tile or colour in a row means it is not compared here, not that the entry lacks one.
    if (r.tile) {
      EXPECT_EQ(e.tile, r.tile) << r.key;
    }
    if (r.color) {
      EXPECT_EQ(e.color, r.color) << r.key;
    }
  }
}

TEST(ProgramTable, FindPrefersKeysAndIgnoresCase) {
  programs::Table t = programs::defaults();
  // A match name leads to its entry's key: "vi" finds "vim". Case is ignored, so "r" finds the key
  // "R", and an empty name finds nothing.
  struct Case {
    const char* name;
    const char* key;  // nullptr: none
  } cases[] = {{"Claude", "claude"}, {"claude-code", "claude"}, {"vi", "vim"}, {"Rscript", "R"}, {"r", "R"},
               {"NPX", "npm"},       {"bunx", "bun"},           {"nothing", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    auto found = programs::find(t, c.name);
    if (!c.key) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->first, c.key) << c.name;
  }
  // A key wins over another entry's match name.
  t.programs["zeta"].match = {"vim"};
  EXPECT_EQ(programs::find(t, "vim")->first, "vim");
  // Lower-casing is Unicode-wide, not only ASCII.
  t.programs["ärger"].name = "Ärger";
  EXPECT_EQ(programs::find(t, "ÄRGER")->first, "ärger");
  EXPECT_EQ(mirvo_app::settings::lower("ΣΟΦΟΣ"), "σοφος");  // final sigma
}

TEST(ProgramTable, BaseNames) {
  // The folder goes, with either slash, then any leading dashes (login shells are started as
  // "-zsh"); a final ".exe" goes too, in any case, so "C:\Tools\pwsh.EXE" leaves "pwsh". The
  // result may be empty, as for "dir/".
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {{"/usr/local/bin/node", "node"}, {"-zsh", "zsh"},   {"--zsh", "zsh"}, {"C:\\Tools\\pwsh.EXE", "pwsh"},
               {".exe", ""},                    {"a.ExE", "a"},     {"exe", "exe"},   {"dir/", ""},
               {"claude", "claude"},            {"/bin/-sh", "sh"}};
  for (const Case& c : cases) EXPECT_EQ(programs::base(c.path), c.base) << c.path;
}

TEST(ProgramTable, ShownDescribesAnEntry) {
  programs::Entry bare;
  // With neither a label nor a name in the entry, the key serves as the name; an unset tint counts
  // as true. The two flags are shell, then agent.
  EXPECT_EQ(json::to_string(programs::shown("x", bare, std::nullopt, false, true)),
            R"({"key":"x","name":"x","icon":null,"tint":true,"tile":null,"color":null,"shell":false,"agent":true})");
  programs::Entry vim = programs::defaults().programs.at("vim");
  json::Value d = programs::shown("vim", vim, "editor", true, false);
  EXPECT_EQ(*d.find("key")->as_string(), "vim");
  EXPECT_EQ(*d.find("name")->as_string(), "editor");
  EXPECT_EQ(*d.find("icon")->as_string(), "icons/vim.svg");
  EXPECT_EQ(d.find("shell")->as_bool(), true);
}

TEST(ProgramTable, StartableAgentsFavouritesFirst) {
  // The first nine have a fixed rank; from "antigravity" on the order is by key.
  EXPECT_EQ(startable_keys(), (std::vector<std::string>{"claude", "codex", "pi", "opencode", "cursor", "copilot", "amp",
                                                        "gemini", "grok", "antigravity", "crush", "dsh-tui", "hermes",
                                                        "kimi", "kiro", "pig", "qoder"}));
  const json::Value list = programs::startable();
  const json::Value& first = (*list.as_array())[0];
  EXPECT_EQ(json::to_string(*first.find("run")), R"(["claude"])");
  EXPECT_EQ(first.find("agent")->as_bool(), true);
}

TEST(ProgramTable, AgentNames) {
  // Surrounding blanks and case are ignored; a match name gives the entry's key, a name that is no
  // shipped agent gives "other", and a blank one "unknown".
  EXPECT_EQ(programs::agent_name(" Claude-Code\t"), "claude");
  EXPECT_EQ(programs::agent_name("cursor-agent"), "cursor");
  EXPECT_EQ(programs::agent_name("bash"), "other");
  EXPECT_EQ(programs::agent_name(""), "unknown");
  EXPECT_EQ(programs::agent_name(" \n"), "unknown");
  EXPECT_EQ(programs::agent_name(std::nullopt), "unknown");
}

class ProgramsFile : public settings_test::Home {
 protected:
  void TearDown() override {
    // The file has to go first, or load() would read it again.
    std::filesystem::remove(path("programs.json"));
    (void)programs::load();  // the next test starts from the shipped table again
    Home::TearDown();
  }
};

TEST_F(ProgramsFile, MergesFieldByField) {
  // An empty list or a null leaves the shipped value alone, so the file cannot clear a field that
  // way. Shells are added without removing duplicates, which is why "zsh" counts twice below.
  write("programs.json", R"({
    "shells": ["zsh"],
    "programs": {
      "vim": {"tile": "#000000", "match": []},
      "claude": {"run": [], "name": null},
      "mytool": {"name": "My Tool", "run": ["mytool", "--fast"], "unknown": 1},
      "aardvark": {"run": ["aardvark"]}
    },
    "comment": "members of no meaning are ignored"
  })");
  ASSERT_TRUE(programs::load());
  const programs::Table& t = programs::table();
  EXPECT_EQ(std::count(t.shells.begin(), t.shells.end(), "zsh"), 2);
  const programs::Entry& vim = t.programs.at("vim");
  EXPECT_EQ(vim.tile, "#000000");
  EXPECT_EQ(vim.name, "Vim");
  EXPECT_EQ(vim.match, (std::vector<std::string>{"vi", "view"}));
  EXPECT_EQ(t.programs.at("claude").run, std::vector<std::string>{"claude"});
  EXPECT_EQ(t.programs.at("claude").name, "Claude Code");
  EXPECT_EQ(t.programs.at("mytool").icon, std::nullopt);
  std::vector<std::string> keys = startable_keys();
  // These are the 17 shipped keys and two new ones. "aardvark" goes in at index 9, behind the nine
  // ranked keys, and pushes "antigravity" to 10.
  ASSERT_EQ(keys.size(), 19u);
  EXPECT_EQ(keys[9], "aardvark");  // ranked with the others, by key
  EXPECT_EQ(keys[16], "mytool");
  EXPECT_EQ(programs::agent_name("mytool"), "other");  // reports only know shipped names
}

TEST_F(ProgramsFile, InvalidFileKeepsTheShippedTable) {
  // Columns count from 1 and point at the last character of a bad value: in the third text the 3
  // is character 31. A duplicate is reported only after its second value, so the second `shells`
  // gives column 27, where its list ends.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{", "programs.json: EOF while parsing an object at line 1 column 1"},
      {R"({"shells": [], "shells": []})", "programs.json: duplicate field `shells` at line 1 column 27"},
      {R"({"programs": {"vim": {"tile": 3}}})", "programs.json: invalid type: integer `3`, expected a string at line 1 column 31"},
      {R"({"programs": {"vim": {"run": "vim"}}})", "programs.json: invalid type: string \"vim\", expected a list of strings at line 1 column 34"},
      {R"({"programs": {"vim": {"tint": "no"}}})", "programs.json: invalid type: string \"no\", expected a boolean at line 1 column 34"},
      {R"({"programs": {"vim": {"name": "a", "name": "b"}}})", "programs.json: duplicate field `name` at line 1 column 46"},
  };
  for (const Case& c : cases) {
    write("programs.json", c.text);
    auto loaded = programs::load();
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error(), c.error);
    // One bad field drops the whole file; nothing of it is merged.
    EXPECT_EQ(programs::table(), programs::defaults());
  }
  // The last bad text is still on disk, so the message is that of cases[5].
  programs::reload();
  EXPECT_EQ(read("programs.error"), std::string("programs.json was not applied: ") + cases[5].error + "\n");
  write("programs.json", "{}");
  programs::reload();
  EXPECT_FALSE(exists("programs.error"));
}

TEST_F(ProgramsFile, MissingOrUnreadableFileIsNoError) {
  write("programs.error", "programs.json was not applied: an old problem\n");
  programs::reload();  // no programs.json
  EXPECT_EQ(programs::table(), programs::defaults());
  EXPECT_FALSE(exists("programs.error"));
  write("programs.json", R"({"programs": {"vim": {"tile": "#000000"}}})");
  programs::reload();
  // Makes sure a changed table is in place, so the comparison below proves that reload() put the
  // shipped one back.
  ASSERT_NE(programs::table(), programs::defaults());
  write("programs.json", "\xff\xfe");  // not UTF-8: unreadable, the shipped table again
  programs::reload();
  EXPECT_EQ(programs::table(), programs::defaults());
  EXPECT_FALSE(exists("programs.error"));
}

}  // namespace
