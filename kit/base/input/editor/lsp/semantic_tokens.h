// Semantic tokens of a code editor: the language service's relative encoding decoded into
// ranges with type names, and the styles of the tokens a visible byte range shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/base/input/editor/lsp/document_entries.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"
#include "zoda/style/style.h"

namespace dedo_rive::input {

class Rope;
class HighlightStyleResolver;

struct DecodedSemanticTokens {
  std::vector<SemanticToken> tokens;  // sorted by range start, line then character
  size_t dropped = 0;                 // tokens whose type index the legend does not name
};

// Decodes the relative encoding. A token of an unknown type is dropped, but its deltas still
// move the position of the next one; a trailing group of fewer than five numbers is ignored.
DecodedSemanticTokens decode_semantic_tokens(const lsp::SemanticTokens& tokens,
                                             const lsp::SemanticTokensLegend& legend);

// The styles of the tokens that overlap `range` (byte offsets into `text`), each over the
// token's whole byte range, in token order. `tokens` is sorted by range start; positions past a
// line's end or the text's end clamp to it, and a token left empty is not styled.
std::vector<zoda::style::Highlight> semantic_token_styles(const Rope& text, std::span<const SemanticToken> tokens,
                                                          zoda::IndexRange range,
                                                          const HighlightStyleResolver& resolver);

// Replaces `stored` by `decoded` unless the two are equal; true when the editor must redraw.
bool store_semantic_tokens(std::vector<SemanticToken>& stored, std::vector<SemanticToken> decoded);

}  // namespace dedo_rive::input
