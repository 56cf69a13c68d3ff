/*
 * Holds the table of shipped languages and looks entries up by name, alias, file extension or
 * scope name. Lookups return pointers into the one constant table, so they stay valid for the
 * whole run and an entry's position can serve as its index, which the grammar cache relies on.
 * Text that matches nothing gives null.
 */
#include "kit/syntax/languages.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kit_syntax {

namespace {

using V = std::string_view;

// Names and aliases as the grammar package gives them; extensions are ours (".h" goes to C++,
// whose grammar reads C headers too).
constexpr V kJsAliases[] = {"js", "cjs", "mjs"};
constexpr V kJsExt[] = {"js", "cjs", "mjs"};
// Kept out of `kJsExt` because jsx has a grammar of its own; tsx is split from typescript in the
// same way.
constexpr V kJsxExt[] = {"jsx"};
constexpr V kTsAliases[] = {"ts", "cts", "mts"};
constexpr V kTsExt[] = {"ts", "cts", "mts"};
constexpr V kTsxExt[] = {"tsx"};
constexpr V kJsonExt[] = {"json"};
constexpr V kCssExt[] = {"css"};
constexpr V kHtmlExt[] = {"html", "htm", "xhtml"};
constexpr V kMdAliases[] = {"md"};
constexpr V kMdExt[] = {"md", "markdown"};
constexpr V kPyAliases[] = {"py"};
constexpr V kPyExt[] = {"py", "pyi", "pyw"};
constexpr V kRsAliases[] = {"rs"};
constexpr V kRsExt[] = {"rs"};
constexpr V kGoExt[] = {"go"};
constexpr V kCExt[] = {"c"};
constexpr V kCppAliases[] = {"c++"};
constexpr V kCppExt[] = {"cpp", "cc", "cxx", "c++", "h", "hpp", "hh", "hxx", "h++", "ipp", "tpp"};
constexpr V kShAliases[] = {"bash", "sh", "shell", "zsh"};
// "ksh" is not an alias, yet it works as a language name too, since text without a dot is tried as
// an extension.
constexpr V kShExt[] = {"sh", "bash", "zsh", "ksh"};

// The file name must equal the embedded grammar's name exactly, or the language has no grammar.
// "cpp-macro" has neither aliases nor extensions, so it is found by its exact name or scope name.
constexpr Language kLanguages[] = {
    {"javascript", "source.js", "javascript.json", kJsAliases, kJsExt},
    {"jsx", "source.js.jsx", "jsx.json", {}, kJsxExt},
    {"typescript", "source.ts", "typescript.json", kTsAliases, kTsExt},
    {"tsx", "source.tsx", "tsx.json", {}, kTsxExt},
    {"json", "source.json", "json.json", {}, kJsonExt},
    {"css", "source.css", "css.json", {}, kCssExt},
    {"html", "text.html.basic", "html.json", {}, kHtmlExt},
    {"markdown", "text.html.markdown", "markdown.json", kMdAliases, kMdExt},
    {"python", "source.python", "python.json", kPyAliases, kPyExt},
    {"rust", "source.rust", "rust.json", kRsAliases, kRsExt},
    {"go", "source.go", "go.json", {}, kGoExt},
    {"c", "source.c", "c.json", {}, kCExt},
    {"cpp", "source.cpp", "cpp.json", kCppAliases, kCppExt},
    {"cpp-macro", "source.cpp.embedded.macro", "cpp-macro.json", {}, {}},
    {"shellscript", "source.shell", "shellscript.json", kShAliases, kShExt},
};

}  // namespace

std::span<const Language> shipped_languages() { return kLanguages; }

// Names are tried over the whole table before extensions. "main.RS" matches no name, becomes "rs"
// and finds rust; "Markdown" is found through the extension "markdown", while "JavaScript" finds
// nothing.
const Language* find_language(std::string_view text) {
  for (const Language& l : kLanguages)
    if (l.name == text || std::ranges::find(l.aliases, text) != l.aliases.end()) return &l;
  const size_t dot = text.rfind('.');
  std::string extension(dot == std::string_view::npos ? text : text.substr(dot + 1));
  // The cast is needed because `std::tolower` is undefined for negative values, which a plain char
  // may hold for non-ASCII bytes.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Reached with empty text or text that ends in a dot, such as "main.".
  if (extension.empty()) return nullptr;
  for (const Language& l : kLanguages)
    if (std::ranges::find(l.extensions, std::string_view(extension)) != l.extensions.end()) return &l;
  return nullptr;
}

// Compares the whole scope name with regard to case; a '#' part must be cut off first, as
// `resolve_include` does.
const Language* find_language_by_scope(std::string_view scope_name) {
  for (const Language& l : kLanguages)
    if (l.scope_name == scope_name) return &l;
  return nullptr;
}

}  // namespace kit_syntax
