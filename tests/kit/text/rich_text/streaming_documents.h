// Markdown documents that exercise every kind of block the importer makes, for the tests that
// stream a text in pieces and compare the result with one parse of the whole. Definitions and
// footnotes come before the references to them: a reference made before its definition's block
// is the one thing a stream parses differently.
#pragma once

#include <string_view>

namespace rich_text_test {

using namespace std::string_view_literals;

inline constexpr std::string_view kStreamingDocuments[] = {
    "plain paragraph that goes on\nover a soft break and ends",
    "# Heading\n\nFirst paragraph with *em*, **strong**, `code` and ~~gone~~.\n\nSecond one.\n",
    "Setext heading\n==============\n\nand another\n---\n\ntext",
    "- one\n- two\n  - nested *a*\n  - nested b\n- three\n\n1. first\n2. second\n\n   continued\n",
    "- [x] done\n- [ ] open\n\n> quoted **text**\n> continues\nlazily\n\n> > deeper\n",
    "para\n\n    indented code\n    more code\n\n  ```sh\n  fenced indented\n    kept\n  ```\n\n~~~\ntilde\n~~~\n",
    "| a | b | c |\n|:--|:-:|--:|\n| 1 | **2** | 3 |\n| x | y |\n\nafter the table\n",
    "- one\n\n- two\n-  --x\n\n   - deep\n\nindented:\n\n    code\n\n\n    more code\n\n[^n]: note\n\n    second "
    "paragraph\n\nA ref[^n].\n",
    "Lines before a table\nwith *marks*\n| a | b |\n|---|--:|\n| 1 | 2 |\n\n> quoted\n> | q |\n> |---|\n> | r |\n",
    "[ref]: /url \"Title\"\n[other]: <a b> 'T'\n\nUse [ref] and [text][other] and [ref][] and [missing].\n",
    "Footnote first.\n\n[^note]: The note *text*.\n\nA reference[^note] here.\n",
    "Text <b>bold html</b> and &amp; &copy; \\* escapes.\n\n<div>\nblock html\n</div>\n\nend\n",
    "Math $x^2$ inline.\n\n$$\n\\sum_i i\n$$\n\n***\n\nAutolinks www.example.com and https://a.b/c.\n",
    "Line one  \nhard break\\\nand another\n\n![alt](img.png \"t\") image and [link](http://x \"y\").\n",
    "Unicode: é, ß, 漢字かな, emoji 🙂 and CRLF\r\nlines\r\n\r\nnext\r\n",
    "1. a\n\n   b\n\n       code in item\n\n2. c\n\n- x\n+ y\n\n* z\n",
    " # Title\n\n> a *b* **c**\n> d\n\n- [x] t\n- [ ] u\n\n1. x\n\n| a | b |\n|:-:|--:|\n| 1 |\n\n```sh\necho\n```\n\n"
    "$$\nx\n$$\n\n[r]: /u \"T\"\n\n[^1]: n\n\n[t][r] www.example.com $x$ <b>y</b> &amp; \\* [^1]\n",
    // HTML blocks closed on a line of their own or after a line of spaces, empty headings.
    "a\n \n<?>x\n\n<!--\nc\n-->\n \n #\n> ##\n<?\n?>\n",
    // Definitions at the head of a setext heading and over lines, a footnote of two paragraphs,
    // a reference image.
    "[^n]: one\n\n    two\n\n[foo]: /url\nbar\n===\n[foo] ![foo]\n\n[Foo\n  bar]: /v 'T'\n\n[Baz][Foo bar] and [^n]\n",
    // NUL bytes (three bytes to the parser) before an HTML block closed on its line, and an empty
    // heading after them: found by the stream fuzzer.
    "apnZe\x1fted\x01\0\0\n \n <?>+`uUU`\n \x01\0`\x13" "2\0\n\0\x03#``\n \x01\0h\0\x01# h]<\0\0\0>`h]"sv,
};

}  // namespace rich_text_test
