// The grammar engine: what each shipped grammar names in a small program, the constructs grammars
// are built of (back-referenced ends, `while` rules, `\G`, captures with patterns, languages
// inside languages, injections, capture references in names), grammars that would loop or
// backtrack without end, grammars that do not read, and the fast search agreeing with searching
// every list as one regex set.
#include "kit/syntax/grammar.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <regex.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/shell/syntax/syntax_highlighter.h"
#include "kit/syntax/languages.h"
#include "kit/syntax/selector.h"
#include "kit/syntax/testing.h"

namespace {

using kit_syntax::Grammar;
using kit_syntax::Token;
using rizi_vivuz::syntax::SyntaxHighlighter;

// The highlight name at each byte of `code`'s first `piece` (every byte the same), or what differs.
std::string name_of(std::string_view language, const std::string& code, std::string_view piece) {
  // Trouble comes back as text in place of a name, so the caller's EXPECT_EQ prints the reason. A
  // golden can expect such an answer on purpose: "E " yields "mixed type and (none)" because the
  // space after the type has no name.
  auto h = SyntaxHighlighter::make(language);
  if (!h) return "no highlighter";
  // No edit is passed, so the highlighter takes the whole text as new; the last argument leaves
  // fold ranges out.
  h->apply(std::nullopt, dedo_rive::input::Rope(code), false);
  // Only the first occurrence counts, so a golden's piece must not turn up earlier in another
  // role. In the Python program "str" is first met as the type in `name: str`, which is why its
  // string holds "txt".
  const size_t at = code.find(piece);
  if (at == std::string::npos) return "no such piece";
  std::string name = "(none)";
  for (size_t i = at; i < at + piece.size(); ++i) {
    // Starts over for each byte: runs may leave gaps, and a byte in a gap must read "(none)", not
    // keep the name of the byte before it.
    std::string here = "(none)";
    for (const SyntaxHighlighter::Run& r : h->runs())
      if (r.start <= i && i < r.end) here = std::string(r.name);
    // The first byte has nothing to be compared with and only sets the name. For "f(" the second
    // byte differs, giving "mixed function and punctuation".
    if (i > at && here != name) return "mixed " + name + " and " + here;
    name = here;
  }
  return name;
}

// Goes through the highlighter, so it checks the coarse names a style is looked up by. The tests
// further down that call `tokenize` look at the full scopes instead.
TEST(Grammars, EachShippedLanguageNamesWhatItShould) {
  struct Golden {
    const char* language;
    std::string code;
    std::vector<std::pair<std::string_view, std::string_view>> names;  // piece, highlight name
  };
  // Distinct pieces: comments say "cmt", strings hold "str".
  const Golden goldens[] = {
      {"javascript",
       "function greet(name) {\n  const s = \"str\\n\"; // cmt\n  return 42;\n}\nclass Greeter {}\n",
       {{"function", "keyword"}, {"greet", "function"}, {"const", "keyword"}, {"str", "string"},
        {"\\n", "string.escape"}, {"cmt", "comment"}, {"42", "number"}, {"Greeter", "type"}}},
      {"jsx",
       "function App() { return <div className=\"str\">{1}</div>; } // cmt\nconst s = 'x\\ty';\nclass B {}\n",
       {{"function", "keyword"}, {"App", "function"}, {"str", "string"}, {"1", "number"}, {"cmt", "comment"},
        {"\\t", "string.escape"}, {"B ", "mixed type and (none)"}}},
      {"typescript",
       "interface Shape { area(): number }\nfunction f(x: string): number { return 1.5; } // cmt\nconst s = \"txt\\t\";\n",
       {{"interface", "keyword"}, {"Shape", "type"}, {"f(", "mixed function and punctuation"}, {"string", "type"},
        {"1.5", "number"}, {"cmt", "comment"}, {"txt", "string"}, {"\\t", "string.escape"}}},
      {"tsx",
       "function App(p: Props): number { return 2; } // cmt\nconst s = \"str\\n\";\nenum E { A }\n",
       {{"function", "keyword"}, {"App", "function"}, {"Props", "type"}, {"2", "number"}, {"cmt", "comment"},
        {"str", "string"}, {"\\n", "string.escape"}, {"E ", "mixed type and (none)"}}},
      {"json",
       "{\"key\": \"str\\nx\", \"n\": 12, \"b\": true} // cmt\n",
       {{"str", "string"}, {"\\n", "string.escape"}, {"12", "number"}, {"true", "constant"}, {"key", "type"},
        {"cmt", "comment"}}},
      {"css",
       "/* cmt */\n@media screen { .box { color: rgb(1, 2, 3); width: 10px; } }\na::after { content: \"str\\201C\"; }\n",
       {{"cmt", "comment"}, {"media", "keyword"}, {"rgb", "function"}, {"10", "number"}, {"color", "type"},
        {"\\201C", "string.escape"}, {"str", "string"}}},
      {"html",
       "<!-- cmt -->\n<div class=\"str\">&amp;</div>\n<script>var x = \"s\\n\"; function f() { return 1; }</script>\n"
       "<style>p { color: red; }</style>\n",
       {{"cmt", "comment"}, {"str", "string"}, {"amp", "constant"}, {"var", "keyword"}, {"\\n", "string.escape"},
        {"f()", "mixed function and punctuation"}, {"1", "number"}, {"color", "type"}}},
      {"markdown",
       "# Title\n\n> quote\n\n```js\nconst x = 1; // cmt\nfunction f() { return \"str\"; }\n```\n",
       {{"const", "keyword"}, {"1", "number"}, {"cmt", "comment"}, {"f()", "mixed function and punctuation"},
        {"str", "string"}}},
      {"python",
       "import os\ndef greet(name: str) -> int:\n    s = \"txt\\tb\"  # cmt\n    return 42\nclass Greeter(Base):\n    pass\n",
       {{"import", "keyword"}, {"def", "keyword"}, {"greet", "function"}, {"str", "type"}, {"txt", "string"},
        {"\\t", "string.escape"}, {"cmt", "comment"}, {"42", "number"}, {"Greeter", "type"}}},
      {"rust",
       "fn main() {\n    let s = \"str\\n\"; // cmt\n    let n: u32 = 42;\n}\nstruct P;\n",
       {{"fn", "keyword"}, {"main", "function"}, {"let", "keyword"}, {"str", "string"}, {"\\n", "string.escape"},
        {"cmt", "comment"}, {"42", "number"}, {"u32", "type"}}},
      {"go",
       "package main\nfunc Add(a int) int { return 42 } // cmt\nvar s = \"str\\n\"\ntype T struct{}\n",
       {{"package", "keyword"}, {"func", "keyword"}, {"Add", "function"}, {"42", "number"}, {"cmt", "comment"},
        {"str", "string"}, {"\\n", "string.escape"}, {"T ", "mixed type and (none)"}}},
      {"c",
       "#include <stdio.h>\nint main(void) {\n  char* s = \"str\\n\"; /* cmt */\n  return 42;\n}\npoint_t p;\n",
       {{"include", "keyword"}, {"int", "keyword"}, {"main", "function"}, {"str", "string"},
        {"\\n", "string.escape"}, {"cmt", "comment"}, {"42", "number"}, {"point_t", "type"}}},
      {"cpp",
       "namespace n {\nclass Box {\n public:\n  int get() const { return 42; }\n};\n}\nauto s = \"str\\n\"; // cmt\n",
       {{"namespace", "keyword"}, {"Box", "type"}, {"int", "keyword"}, {"get", "function"}, {"42", "number"},
        {"str", "string"}, {"\\n", "string.escape"}, {"cmt", "comment"}}},
      {"cpp-macro",
       "int f() { return 42; } // cmt\nconst char* s = \"str\\n\";\n",
       {{"int", "keyword"}, {"42", "number"}, {"cmt", "comment"}, {"str", "string"}, {"\\n", "string.escape"}}},
      {"shellscript",
       "#!/bin/sh\n# cmt\nif [ -n \"$x\" ]; then echo \"str\\\"b\"; fi\ngreet() { local n=42; }\n",
       {{"cmt", "comment"}, {"if", "keyword"}, {"echo", "function"}, {"str", "string"}, {"\\\"", "string.escape"},
        {"greet", "function"}, {"local", "keyword"}}},
  };
  // Every piece gets a highlighter of its own, so no expectation depends on an earlier one. The
  // message carries language and piece because pieces such as "str" recur across the programs.
  for (const Golden& g : goldens)
    for (const auto& [piece, name] : g.names) EXPECT_EQ(name_of(g.language, g.code, piece), name) << g.language << ": " << piece;
}

// ---- the engine's own view: scopes

struct Tokenized {
  // Scopes are joined by spaces, outermost first. The token texts of a line are in order, and a
  // line the engine gave up on has an empty list.
  std::vector<std::vector<std::pair<std::string, std::string>>> lines;  // per line: text, scopes
  // Indexed like `lines`; true where the engine gave up on the line and left it without tokens.
  std::vector<bool> plain;
};

std::string scopes_text(const kit_syntax::ScopeStack* s) {
  std::string out;
  for (; s; s = s->parent) out = std::string(s->name) + (out.empty() ? "" : " ") + out;
  return out;
}

// Feeds the text to the engine a line at a time, without the line breaks, handing each line the
// state the previous one ended in. Texts and scopes are copied into the result, so the token
// buffer can be used again for the next line.
Tokenized tokenize(const Grammar& g, std::string_view text, const kit_syntax::TokenizeLimits& limits = {}) {
  Tokenized out;
  const kit_syntax::State* state = g.initial_state();
  std::vector<Token> tokens;
  size_t start = 0;
  // `first` holds for the opening line alone, which is what lets `\A` match there and nowhere
  // else. The loop ends only at the break below, after the last line has been read, so an empty
  // text still gives one line and "x\n" gives two, the second empty.
  for (bool first = true;; first = false) {
    const size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    const kit_syntax::LineResult r = g.tokenize_line(line, state, first, tokens, limits);
    auto& pieces = out.lines.emplace_back();
    for (size_t i = 0; i < tokens.size(); ++i) {
      // A token records only where it starts; it runs to the start of the next one, or to the end
      // of the line if it is the last.
      const size_t end = i + 1 < tokens.size() ? tokens[i + 1].start : line.size();
      // A token that starts at the end of the line covers none of its bytes, and `substr` throws
      // for a start beyond the end, so such tokens are dropped.
      if (tokens[i].start < line.size())
        pieces.emplace_back(std::string(line.substr(tokens[i].start, end - tokens[i].start)), scopes_text(tokens[i].scopes));
    }
    out.plain.push_back(r.plain);
    // Carried over for plain lines too: that is how a block opened before a line the engine gave
    // up on is still open after it.
    state = r.end;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// The scopes of the `nth` token on line `row` whose text begins with `piece`; empty if none.
std::string scopes_at(const Tokenized& t, size_t row, std::string_view piece, size_t nth = 0) {
  // Differs from the empty answer for a missing token, so a failed comparison tells a wrong row
  // from a wrong piece.
  if (row >= t.lines.size()) return "no line";
  // The piece need only be a prefix of the token. `nth` is counted down only on tokens that match,
  // since `&&` stops before the decrement otherwise: with `nth` 1 and "<", the first token
  // starting with "<" is passed over and the second answers.
  for (const auto& [text, scopes] : t.lines[row])
    if (text.starts_with(piece) && nth-- == 0) return scopes;
  return "";
}

const Grammar& shipped(std::string_view language) {
  const Grammar* g = Grammar::find(language);
  EXPECT_TRUE(g) << language;
  return *g;
}

// A grammar that does not read is recorded as a failure and comes back as null. GoogleTest's fatal
// assertions work only in functions returning void, so each caller asserts the pointer itself
// before using it.
std::unique_ptr<Grammar> from_json(std::string_view json) {
  auto g = Grammar::from_json(json);
  EXPECT_TRUE(g) << (g ? "" : g.error());
  return g ? std::move(*g) : nullptr;
}

TEST(Grammars, EveryShippedGrammarReadsAndEveryPatternCompiles) {
  for (const kit_syntax::Language& l : kit_syntax::shipped_languages()) {
    const Grammar* g = Grammar::find(l.name);
    ASSERT_TRUE(g) << l.name;
    EXPECT_EQ(g->scope_name(), l.scope_name);
    // A grammar with a pattern that does not compile still reads, so reading alone would not show
    // it. The check answers with an empty string when there is nothing to report.
    EXPECT_EQ(g->check_patterns(), "") << l.name;
  }
}

TEST(Grammars, ThePosixRegexFunctionsStayTheCLibrarys) {
  // Oniguruma defines `regcomp` and `regexec` as well; the engine opens it so that they never
  // stand in for the C library's in the rest of the process.
  ASSERT_TRUE(Grammar::find("javascript"));
  // `dladdr` names the loaded library that holds the `regcomp` this program is bound to. A grammar
  // is looked up first so that the engine has been used by the time the binding is examined.
  Dl_info info{};
  // Zero means failure here, and `dli_fname` may be read only after success, hence the fatal
  // assertion.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&regcomp), &info), 0);
  EXPECT_EQ(std::string(info.dli_fname).find("onig"), std::string::npos) << info.dli_fname;
  regex_t re;
  // With extended syntax `+` is an operator, so "a+b" is found inside "xaab"; both calls answer 0
  // for success.
  ASSERT_EQ(regcomp(&re, "a+b", REG_EXTENDED), 0);
  EXPECT_EQ(regexec(&re, "xaab", 0, nullptr, 0), 0);
  regfree(&re);
}

TEST(Grammars, EndsThatReferToTheirBeginMatch) {
  // A shell heredoc ends only at its own delimiter.
  const Tokenized sh = tokenize(shipped("shellscript"), "cat <<EOT\nEOF \"not a string\nEOT\necho \"s\"\n");
  // "EOF" resembles the delimiter "EOT" but must not close the heredoc, nor may the quote after it
  // open a string. Row 3 is the `echo` line after the real end, where a quote opens an ordinary
  // string again.
  EXPECT_NE(scopes_at(sh, 1, "EOF").find("string.unquoted.heredoc"), std::string::npos) << scopes_at(sh, 1, "EOF");
  EXPECT_EQ(scopes_at(sh, 3, "\"").find("heredoc"), std::string::npos);
  EXPECT_NE(scopes_at(sh, 3, "\"").find("string.quoted.double"), std::string::npos);
  // A C++ raw string ends at its own delimiter, not at the first quote.
  const Tokenized cpp = tokenize(shipped("cpp"), "auto s = R\"xy(a)\" b)xy\"; int n = 1;\n");
  // The piece starts inside the string and runs across `)"`, which lacks the delimiter `xy`.
  // Finding a token that begins with all of it shows that the string was not cut there; `int`
  // being a storage type shows that `)xy"` did close it.
  const std::string raw = scopes_at(cpp, 0, "a)\" b");
  EXPECT_NE(raw.find("string.quoted.double.raw"), std::string::npos) << raw;
  EXPECT_NE(scopes_at(cpp, 0, "int").find("storage.type"), std::string::npos) << scopes_at(cpp, 0, "int");
}

TEST(Grammars, WhileRulesHoldLineByLine) {
  // The third line has no ">", so the rule's condition fails at its start and the quote is
  // dropped, although no blank line comes between.
  const Tokenized md = tokenize(shipped("markdown"), "> quote\n> still\nafter\n");
  EXPECT_NE(scopes_at(md, 0, "quote").find("markup.quote"), std::string::npos);
  EXPECT_NE(scopes_at(md, 1, "still").find("markup.quote"), std::string::npos);
  EXPECT_EQ(scopes_at(md, 2, "after").find("markup.quote"), std::string::npos) << scopes_at(md, 2, "after");
}

TEST(Grammars, AnchorsMatchOnlyWhereTheyMay) {
  // The raw string leaves JSON's own escapes in place, so `\\G` here reaches the engine as `\G`.
  auto g = from_json(R"g({"scopeName": "source.t", "patterns": [
      {"begin": "a", "end": "$", "name": "meta.a", "patterns": [{"match": "\\Gb", "name": "keyword.g"}]},
      {"match": "\\Ax", "name": "keyword.start"}]})g");
  ASSERT_TRUE(g);
  const Tokenized t = tokenize(*g, "xab axb\nx\n");
  // `\G` right where the begin match ended, not later; `\A` on the text's first line only.
  EXPECT_EQ(scopes_at(t, 0, "x"), "source.t keyword.start");
  // In "xab axb", `a` opens the rule and the `b` next to it sits where the begin match ended. From
  // there to the `$` end nothing matches: inside the rule the only pattern is `\Gb`, so the second
  // `a` opens nothing and " axb" stays one token.
  EXPECT_EQ(scopes_at(t, 0, "b"), "source.t meta.a keyword.g");
  EXPECT_EQ(scopes_at(t, 0, " axb"), "source.t meta.a");
  EXPECT_EQ(scopes_at(t, 1, "x"), "source.t");
}

TEST(Grammars, PatternsReadInTheSyntaxGrammarsAreWrittenFor) {
  // `\N` is any character but a line break (not a literal N), `\h` a hexadecimal digit.
  auto g = from_json(R"g({"scopeName": "source.t", "patterns": [
      {"match": "<\\N>", "name": "keyword.n"}, {"match": "#\\h+", "name": "constant.h"}]})g");
  ASSERT_TRUE(g);
  const Tokenized t = tokenize(*g, "<x> <N> #f0a #g\n");
  // This is the case that tells the two readings of `\N` apart: "<N>" would match a literal N as
  // well.
  EXPECT_EQ(scopes_at(t, 0, "<x>"), "source.t keyword.n");
  EXPECT_EQ(scopes_at(t, 0, "<N>"), "source.t keyword.n");
  EXPECT_EQ(scopes_at(t, 0, "#f0a"), "source.t constant.h");
  // `g` is no hexadecimal digit, so `#\h+` fails and the "#" joins the unnamed text around it.
  EXPECT_EQ(scopes_at(t, 0, " #g"), "source.t");
  // Python's grammar marks what a regular expression's character set holds with `\N`.
  const Tokenized py = tokenize(shipped("python"), "p = r'[ab]'\n");
  EXPECT_NE(scopes_at(py, 0, "ab").find("constant.character.set.regexp"), std::string::npos) << scopes_at(py, 0, "ab");
}

TEST(Grammars, CapturesWithPatternsAndNamesFromCaptures) {
  // The delimiter `g` is needed because the patterns contain `)"`, which would end a plain raw
  // string.
  auto g = from_json(R"g({"scopeName": "source.t", "patterns": [
      {"match": "(\\w+)=(\\w+)", "captures": {"1": {"name": "entity.${1:/downcase}.$1"},
                                                "2": {"patterns": [{"match": "\\d+", "name": "constant.numeric"}]}}}]})g");
  ASSERT_TRUE(g);
  const Tokenized t = tokenize(*g, "Key=ab12\n");
  // Group 1 is "Key": `${1:/downcase}` puts in "key" and `$1` puts in "Key" unchanged.
  EXPECT_EQ(scopes_at(t, 0, "Key"), "source.t entity.key.Key");
  // Group 2, "ab12", is searched again with its own patterns, where only the digits match. "="
  // lies outside both groups and "ab" matches nothing, so they share the same scopes and form one
  // token.
  EXPECT_EQ(scopes_at(t, 0, "=ab"), "source.t");
  EXPECT_EQ(scopes_at(t, 0, "12"), "source.t constant.numeric");
}

TEST(Grammars, LanguagesInsideLanguages) {
  const Tokenized html = tokenize(shipped("html"), "<script>var a = 1;</script><style>p { color: red; }</style>\n");
  // Both embedded languages open and close within a single line, so the switch between grammars
  // has to happen mid-line.
  EXPECT_NE(scopes_at(html, 0, "var").find("source.js"), std::string::npos) << scopes_at(html, 0, "var");
  EXPECT_NE(scopes_at(html, 0, "color").find("source.css"), std::string::npos) << scopes_at(html, 0, "color");
  // The grammar's injection: a stray "<" in text is marked, one starting a tag is not.
  const Tokenized stray = tokenize(shipped("html"), "a < b <b>c</b>\n");
  EXPECT_NE(scopes_at(stray, 0, "<").find("invalid.illegal.bad-angle-bracket"), std::string::npos);
  // The second token starting with "<" is the one that opens `<b>`.
  EXPECT_EQ(scopes_at(stray, 0, "<", 1).find("invalid"), std::string::npos) << scopes_at(stray, 0, "<", 1);
  const Tokenized md = tokenize(shipped("markdown"), "```js\nlet x = 1;\n```\n```lua\nlocal y = 2\n```\ntext\n");
  EXPECT_NE(scopes_at(md, 1, "let").find("meta.embedded.block.javascript"), std::string::npos) << scopes_at(md, 1, "let");
  // The block's own scope could be there without the inner grammar running; a JavaScript scope on
  // `let` shows that it does.
  EXPECT_NE(scopes_at(md, 1, "let").find("storage.type.js"), std::string::npos);
  // A fenced language that is not shipped stays a plain fence, and the fence still closes.
  EXPECT_NE(scopes_at(md, 4, "local").find("markup.fenced_code"), std::string::npos) << scopes_at(md, 4, "local");
  EXPECT_EQ(scopes_at(md, 4, "local").find("meta.embedded"), std::string::npos);
  EXPECT_EQ(scopes_at(md, 6, "text").find("fenced"), std::string::npos) << scopes_at(md, 6, "text");
}

TEST(Grammars, IncludesOfWhatIsNotThereMatchNothing) {
  // The missing targets are a whole grammar, an entry of this grammar's repository, an entry of a
  // grammar that does ship, and a grammar named inside a begin/end rule. The last pattern shows
  // that rules listed after them still work.
  auto g = from_json(R"g({"scopeName": "source.t", "patterns": [
      {"include": "source.klingon"}, {"include": "#missing"}, {"include": "source.js#nothing-here"},
      {"begin": "<", "end": ">", "name": "meta.t", "patterns": [{"include": "source.klingon"}]},
      {"match": "x", "name": "keyword.x"}]})g");
  ASSERT_TRUE(g);
  const Tokenized t = tokenize(*g, "ax <x>\n");
  EXPECT_EQ(scopes_at(t, 0, "x"), "source.t keyword.x");
}

TEST(Grammars, GrammarsThatWouldLoopEnd) {
  // Each entry can fail to move forward in its own way: an include that reaches only itself, a
  // match of no characters, a rule whose end matches where it began, a rule that opens another at
  // the same spot, and a capture searched again with the whole grammar that produced it.
  auto g = from_json(R"g({"scopeName": "source.t", "patterns": [
      {"include": "#self-only"},
      {"match": "(?=a)", "name": "meta.empty"},
      {"begin": "(?=b)", "end": "(?=b)", "name": "meta.stuck"},
      {"begin": "(?=c)", "end": "(?=d)", "patterns": [{"begin": "(?=c)", "end": "x"}]},
      {"match": "(e)", "captures": {"1": {"patterns": [{"include": "$self"}]}}}],
    "repository": {"self-only": {"patterns": [{"include": "#self-only"}]}}})g");
  ASSERT_TRUE(g);
  const std::string text = "aaa bbb ccc eee abc\nd";
  const Tokenized t = tokenize(*g, text);
  ASSERT_EQ(t.lines.size(), 2u);
  std::string seen;
  // Joined together, the tokens must give the line back exactly, so breaking out of a loop may
  // neither lose text nor repeat it. The scopes are left open.
  for (const auto& [piece, scopes] : t.lines[0]) seen += piece;
  EXPECT_EQ(seen, "aaa bbb ccc eee abc");
}

TEST(Grammars, APatternThatBacktracksWithoutEndGivesUpOnItsLine) {
  // Each `a` can be taken by either branch, so a run of n of them followed by "!" can be tried in
  // 2^n ways before `$` fails. When the line ends right after the run, as in "{aa", the first try
  // succeeds.
  auto g = from_json(R"g({"scopeName": "source.t", "patterns": [
      {"begin": "\\{", "end": "\\}", "name": "meta.block", "patterns": [{"include": "$self"}]},
      {"match": "(a|a)+$", "name": "keyword.slow"}]})g");
  ASSERT_TRUE(g);
  kit_syntax::TokenizeLimits limits;
  // The largest `size_t` lifts the length limit, so the 100,001-byte line can turn plain only
  // because of its matching.
  limits.max_line_bytes = size_t(-1);
  const std::string line = std::string(100'000, 'a') + "!";
  const Tokenized t = tokenize(*g, "{aa\n" + line + "\naa\n", limits);
  // Three written lines and the empty one after the final line break.
  ASSERT_EQ(t.plain.size(), 4u);
  EXPECT_FALSE(t.plain[0]);
  EXPECT_TRUE(t.plain[1]);
  EXPECT_TRUE(t.lines[1].empty());
  // The state before the line is handed on: the next line is still inside the block.
  EXPECT_FALSE(t.plain[2]);
  EXPECT_EQ(scopes_at(t, 2, "aa"), "source.t meta.block keyword.slow");
}

TEST(Grammars, GrammarsThatDoNotReadAreRefused) {
  for (std::string_view bad : {"", "[", "[]", "{}", R"g({"scopeName": ""})g", R"g({"scopeName": "s", "patterns": 5})g",
                               R"g({"scopeName": "s", "patterns": [3]})g", R"g({"scopeName": "s", "patterns": [{"match": 3}]})g",
                               R"g({"scopeName": "s", "repository": {"a": {"captures": []}}, "injections": 2})g"}) {
    // Calls the grammar's reader directly, because the helper above would record each expected
    // refusal as a failure.
    EXPECT_FALSE(Grammar::from_json(bad)) << bad;
  }
  // A pattern Oniguruma refuses matches nothing and is reported by the check.
  auto g = from_json(R"g({"scopeName": "source.t", "patterns": [{"match": "(", "name": "a"}, {"match": "x", "name": "b"}]})g");
  ASSERT_TRUE(g);
  // The grammar itself is accepted in spite of "(", and the pattern after it still names the "x".
  EXPECT_NE(g->check_patterns(), "");
  EXPECT_EQ(scopes_at(tokenize(*g, "(x"), 0, "x"), "source.t b");
}

TEST(Grammars, TheFastSearchAgreesWithOneSetOfAllPatterns) {
  struct File {
    const char* language;
    const char* path;
  };
  const File files[] = {
      {"javascript", "kit/shell/prelude/elements.js"}, {"python", "tools/gen_layout_fixtures.py"},
      {"c", "terminal/c/key_encode.cpp"},              {"cpp", "zoda/base/shared_string.h"},
      {"shellscript", "scripts/test"},                  {"markdown", "core/README.md"},
      {"json", "tests/zoda_layout/fixtures/json/absolute_min_max.json"},
      {"html", "tests/zoda_layout/fixtures/html/absolute_min_max.html"},
  };
  for (const File& f : files) {
    std::ifstream in(std::string(SYNTAX_TEST_ROOT) + "/" + f.path, std::ios::binary);
    std::string text, line;
    for (int n = 0; n < 150 && std::getline(in, line); ++n) text += line + "\n";
    const Grammar& g = shipped(f.language);
    const Tokenized fast = tokenize(g, text);
    // The switch lies outside the grammar, so it is turned off again right after the second pass;
    // left on, later tests would no longer use the fast search. Both passes start from the
    // grammar's initial state on the same text.
    kit_syntax::search_all_together(true);
    const Tokenized all = tokenize(g, text);
    kit_syntax::search_all_together(false);
    // Compares token texts and spelled-out scopes, not stack pointers, so equal results from
    // separate passes compare equal.
    EXPECT_EQ(fast.lines, all.lines) << f.path;
  }
}

TEST(ScopeSelector, MatchesPathsAlternativesAndExclusions) {
  using kit_syntax::ScopeSelector;
  // `R:` sets the priority and is no part of the match. What follows `-` excludes, commas separate
  // alternatives, and a space asks for one scope inside another: "text.html meta.embedded" rejects
  // the third case even though `source.js` lies deeper still.
  const ScopeSelector html("R:text.html - (comment.block, text.html meta.embedded, meta.tag.*.*.html)");
  EXPECT_EQ(html.priority(), ScopeSelector::Priority::Right);
  struct Case {
    std::vector<std::string_view> scopes;
    bool matches;
  };
  // A name matches by leading segments, so "text.html" accepts `text.html.basic`, and each `*`
  // stands for one segment: `meta.tag.structure.div.html` fills both with "structure" and "div".
  const Case cases[] = {
      {{"text.html.basic"}, true},
      {{"text.html.basic", "comment.block.html"}, false},
      {{"text.html.basic", "meta.embedded.block.html", "source.js"}, false},
      {{"text.html.basic", "meta.tag.structure.div.html"}, false},
      {{"text.html.basic", "meta.tag.div.html"}, true},  // one segment short of the pattern
      {{"source.js"}, false},
      {{}, false},
  };
  // `back()` may not be called on an empty list, so the case without scopes prints an empty text.
  for (const Case& c : cases) EXPECT_EQ(html.matches(c.scopes), c.matches) << (c.scopes.empty() ? "" : c.scopes.back());
  EXPECT_EQ(ScopeSelector("L:source.js").priority(), ScopeSelector::Priority::Left);
  EXPECT_TRUE(ScopeSelector("source.js | source.ts").matches(std::vector<std::string_view>{"source.ts"}));
  // A selector that does not parse matches nothing, not even a scope spelled like the word inside
  // it.
  EXPECT_FALSE(ScopeSelector("(unclosed").matches(std::vector<std::string_view>{"unclosed"}));
}

}  // namespace
