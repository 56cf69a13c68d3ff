// The languages whose grammars ship with the code editor (kit/syntax/grammars/), and finding one
// by what an editor is given as its language: the grammar's name or one of its aliases, else a
// file extension.
#pragma once

#include <span>
#include <string_view>

namespace kit_syntax {

struct Language {
  std::string_view name;        // "javascript"
  std::string_view scope_name;  // "source.js"
  std::string_view file;        // "javascript.json"
  std::span<const std::string_view> aliases;
  std::span<const std::string_view> extensions;  // lower case, without the dot
};

std::span<const Language> shipped_languages();

// By name or alias (exactly), then by the extension after the text's last dot, or the whole text
// when it has none (without regard to case); none when neither is shipped.
const Language* find_language(std::string_view text);
const Language* find_language_by_scope(std::string_view scope_name);

}  // namespace kit_syntax
