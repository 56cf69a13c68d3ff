/*
 * Pins how a command line, or a name the program reported for itself, becomes the JSON description
 * of a program. resolve() looks through shells and interpreters to the program they start, and
 * falls back to a generic entry for names the table lacks. The last two tests cover PowerShell
 * quoting: powershell_line() builds a line and powershell_words() takes it apart again.
 */
#include <gtest/gtest.h>

#include "src/programs/programs.h"

namespace programs = mirvo_app::programs;
namespace json = support::json;

namespace {

struct Described {
  std::string key, name;
  bool shell = false, agent = false;
  std::optional<std::string> tile;
};

Described described(const json::Value& d) {
  // These four members must be present with these types; only the tile may be null, which leaves
  // it nullopt.
  Described out{*d.find("key")->as_string(), *d.find("name")->as_string(), *d.find("shell")->as_bool(),
                *d.find("agent")->as_bool(), std::nullopt};
  if (const std::string* tile = d.find("tile")->as_string()) out.tile = *tile;
  return out;
}

const std::string zsh_script = R"(exec "$@")";

TEST(Resolve, LooksThroughWrappers) {
  const programs::Table t = programs::defaults();
  // In the rows that wrap with a script, the first four words are shell, flag, script and the
  // script's $0, so the program is the fifth; the second row goes through two such layers. Behind
  // an interpreter, flags and unknown words are passed over: "uv run pytest" gives pytest, while
  // "node --inspect ./server.js" finds nothing known and stays node.
  struct Case {
    std::vector<std::string> words;
    const char* key;
    const char* name;
    bool shell;
  } cases[] = {
      {{"zsh", "-lc", zsh_script, "zsh", "claude", "--resume"}, "claude", "Claude Code", false},
      {{"/bin/zsh", "-lc", zsh_script, "zsh", "bash", "-ic", "x; \"$@\"", "bash", "claude"}, "claude", "Claude Code", false},
      {{"fish", "-c", "command $argv[2..]; exec $argv[1] -i", "fish", "codex"}, "codex", "Codex", false},
      {{"pwsh", "-NoExit", "-Command", "& 'claude'"}, "claude", "Claude Code", false},
      {{"pwsh", "-NoExit", "-Command", "claude"}, "shell", "pwsh", true},
      {{"npx", "claude"}, "claude", "Claude Code", false},
      {{"node", "--inspect", "./server.js"}, "node", "Node", false},
      {{"python3", "manage.py"}, "python", "Python", false},
      {{"uv", "run", "pytest"}, "pytest", "pytest", false},
      {{"npx", "node", "x.mjs"}, "npm", "npm", false},  // node is itself an interpreter: passed over
      {{"-zsh"}, "shell", "zsh", true},
      {{}, "shell", "Shell", true},
      {{"zsh", "-lc", zsh_script, "zsh"}, "shell", "zsh", true},  // four words are no wrapper
      {{"zsh", "-l", zsh_script, "zsh", "vim"}, "shell", "zsh", true},
      {{"C:\\Program Files\\Git\\usr\\bin\\VIM.EXE", "a.txt"}, "vim", "Vim", false},
  };
  for (const Case& c : cases) {
    Described d = described(programs::resolve(t, std::nullopt, c.words));
    std::string what = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(d.key, c.key) << what;
    EXPECT_EQ(d.name, c.name) << what;
    EXPECT_EQ(d.shell, c.shell) << what;
    EXPECT_FALSE(d.agent) << what;
  }
}

TEST(Resolve, UnknownProgramsGetAStableTile) {
  const programs::Table t = programs::defaults();
  // An unknown label gets a fixed tile, though two labels may share one, as "mytool" and the empty
  // one do. One empty word is an unnamed program; no words at all gave a shell in the test above.
  struct Case {
    std::vector<std::string> words;
    const char* label;
    const char* tile;
  } cases[] = {
      {{"/opt/bin/mytool"}, "mytool", "#3a7d44"},
      {{"abc"}, "abc", "#d9822b"},
      {{"env", "node", "app.js"}, "env", "#c2417d"},  // env resolves to itself, not the script
      {{""}, "", "#3a7d44"},
  };
  for (const Case& c : cases) {
    json::Value d = programs::resolve(t, std::nullopt, c.words);
    Described seen = described(d);
    EXPECT_EQ(seen.key, "program");
    EXPECT_EQ(seen.name, c.label);
    EXPECT_EQ(seen.tile, c.tile) << c.label;
    EXPECT_EQ(*d.find("color")->as_string(), "#ffffff");
    EXPECT_EQ(*d.find("icon")->as_string(), "icons/program.svg");
    EXPECT_FALSE(seen.shell);
  }
}

TEST(Resolve, ReportedProgramNameMakesAnAgent) {
  const programs::Table t = programs::defaults();
  // The reported name is tried before the command line, so these words count only once that name
  // is empty.
  std::vector<std::string> words = {"vim"};
  Described known = described(programs::resolve(t, "Claude-Code", words));
  EXPECT_EQ(known.key, "claude");
  EXPECT_TRUE(known.agent);
  Described unknown = described(programs::resolve(t, "newbot", words));
  EXPECT_EQ(unknown.key, "agent");
  EXPECT_EQ(unknown.name, "newbot");
  EXPECT_TRUE(unknown.agent);
  EXPECT_EQ(described(programs::resolve(t, "", words)).key, "vim");  // an empty name is no name

  programs::Table bare;  // a table without the generic entries still describes
  json::Value d = programs::resolve(bare, "x", {});
  EXPECT_EQ(json::to_string(d),
            R"({"key":"agent","name":"x","icon":null,"tint":true,"tile":null,"color":null,"shell":false,"agent":true})");
}

TEST(PowerShell, QuotingRoundTrips) {
  EXPECT_EQ(programs::powershell_quote("it's"), "'it''s'");
  // PowerShell also takes the typographic quote U+2019 as a single quote, so it is doubled just
  // like the ASCII one.
  EXPECT_EQ(programs::powershell_quote("a\xE2\x80\x99z"), "'a\xE2\x80\x99\xE2\x80\x99z'");
  std::vector<std::string> words = {"claude", "--resume"};
  EXPECT_EQ(programs::powershell_line(words), "& 'claude' '--resume'");
  EXPECT_EQ(programs::powershell_line({}), "& ");
  // An empty word survives as a bare pair of quotes, and the word of two quotes becomes six: four
  // after doubling, plus the enclosing pair.
  for (std::vector<std::string> w : {std::vector<std::string>{"it's", "a b", ""},
                                     std::vector<std::string>{"\xE2\x80\x98q\xE2\x80\x9B", "''"}}) {
    auto back = programs::powershell_words(programs::powershell_line(w));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, w);
  }
}

TEST(PowerShell, WordsOfOtherTextsAreNone) {
  using Words = std::optional<std::vector<std::string>>;
  // nullopt means the text is not a line of this form: no leading "& ", an unquoted word, or text
  // right after a closing quote. "& " alone is a valid line of no words, and a missing last quote
  // is tolerated.
  struct Case {
    const char* text;
    Words words;
  } cases[] = {
      {"& 'it''s' 'a b'", std::vector<std::string>{"it's", "a b"}},
      {"& claude", std::nullopt},
      {"& 'x", std::vector<std::string>{"x"}},
      {"& ", std::vector<std::string>{}},
      {"&  'a'   'b'  ", std::vector<std::string>{"a", "b"}},
      {"'a'", std::nullopt},
      {"& 'a'b", std::nullopt},
      {"& \xE2\x80\x98q\xE2\x80\x99", std::vector<std::string>{"q"}},  // any quote closes
      {"& 'a\xE2\x80\x99'b'", std::vector<std::string>{"a'b"}},         // a mixed pair keeps its second
  };
  for (const Case& c : cases) EXPECT_EQ(programs::powershell_words(c.text), c.words) << c.text;
}

}  // namespace
