// The grammar files compiled into the library (generated from kit/syntax/grammars/).
#pragma once

#include <span>
#include <string_view>

namespace kit_syntax {

struct EmbeddedGrammar {
  std::string_view name;   // the file's name ("javascript.json")
  std::string_view bytes;  // its JSON text
};

std::span<const EmbeddedGrammar> embedded_grammars();

}  // namespace kit_syntax
